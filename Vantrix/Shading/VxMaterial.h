#pragma once

#include <Vantrix/VantrixExport.h>

/// A surface material of the 3D renderer.
class VX_EXPORT VxMaterial {
public:
    /// Process-wide: when on, materials print the shader text they generate.
    /// Safe from any thread.
    static void setPrintShaders(bool print);
    static bool getPrintShaders();
};
