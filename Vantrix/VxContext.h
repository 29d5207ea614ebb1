#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>

/// The solid renderer's drawing context. Geometry reads the current
/// transform of what it draws (a mesh reverses its front-face winding when
/// the determinant is negative).
class VX_EXPORT VxContext {
public:
    VxContext();
    ~VxContext();

    /// The current transform of the geometry being drawn; the identity when
    /// the context is made.
    KWMatrix44Tmpl<double> transform;
};
