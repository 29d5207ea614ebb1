#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWMatrix33Tmpl.h>

/// Turns an equirectangular image on the sphere by a rotation. Always works
/// in film space.
class VX_EXPORT VxEquirectReorient : public VxImageFilter {
public:
    VxEquirectReorient(const KWPtr<VxImageSource>& input, int texW, int texH, const KWMatrix33Tmpl<float>& rotation,
                       bool wrapTexture);
    VxEquirectReorient(const VxEquirectReorient& other);
    ~VxEquirectReorient() override;

    KWPtr<VxImageSource> clone() const override;
    /// False.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Film space, whatever was set.
    ImageSpace imageSpace() override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// The class name with the texture size, the rotation rows and the wrap
    /// switch.
    VxString repr() const override;
    using VxImageSource::getNimbrel;

    int32_t texW = 0;
    int32_t texH = 0;
    KWMatrix33Tmpl<float> rotation;
    bool wrapTexture = false;
};
