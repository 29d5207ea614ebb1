#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWShared.h>

class VxRayHit;

/// Anything a control of the renderer's view can act on: it can be cast
/// against and has a world matrix and bounding boxes.
class VX_EXPORT VxSubject : public virtual KWShared {
public:
    VxSubject() = default;
    VxSubject(const VxSubject&) = default;
    VxSubject& operator=(const VxSubject&) = default;

    // --- Virtual operations, in slot order --------------------------------------
    ~VxSubject() override;
    virtual void cast(const KWRay3<double>& ray, VxRayHit& hit) = 0;
    virtual void worldMatrix(KWMatrix44Tmpl<double>& m) const = 0;
    /// The world matrix inverted (tolerance 0) and transposed: the matrix for
    /// normals. A singular world matrix leaves the inversion's target at the
    /// identity.
    virtual void worldInvTransposeMatrix(KWMatrix44Tmpl<double>& m) const;
    virtual void localBoundingBox(KWBox<double>& box) const = 0;
    /// The local box (starting empty) transformed by the world matrix.
    virtual void worldBoundingBox(KWBox<double>& box) const;
};
