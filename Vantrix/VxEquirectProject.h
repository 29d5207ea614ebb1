#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWMatrix33Tmpl.h>

/// Turns a flat render into an equirectangular image seen through a
/// rotation, the render lying on an image plane `distance` pixels from the
/// eye.
class VX_EXPORT VxEquirectProject : public VxImageFilter {
public:
    VxEquirectProject(const KWPtr<VxImageSource>& input, int texW, int texH, float distance,
                      const KWMatrix33Tmpl<float>& rotation, bool wrapTexture);
    VxEquirectProject(const VxEquirectProject& other);
    ~VxEquirectProject() override;

    /// The distance from the eye to an image plane `width` pixels wide seen
    /// under `angleOfView` radians.
    static float computeDistanceToImagePlane(float width, float angleOfView);

    KWPtr<VxImageSource> clone() const override;
    /// False.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// The class name with the texture size, the distance, the rotation rows
    /// and the wrap switch.
    VxString repr() const override;
    using VxImageSource::getNimbrel;

    int32_t texW = 0;
    int32_t texH = 0;
    float distance = 0.0f;
    KWMatrix33Tmpl<float> rotation;
    bool wrapTexture = false;
};
