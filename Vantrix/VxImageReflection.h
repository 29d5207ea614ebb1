#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWBlend.h>

/// Mixes a reflected image into its input with a reflectivity and a blend
/// mode, without letting it spill beyond the input's coverage.
class VX_EXPORT VxImageReflection : public VxImageFilter {
public:
    VxImageReflection();
    ~VxImageReflection() override;
    /// Shares both inputs; copies reflectivity and blend mode (no priority).
    KWPtr<VxImageSource> clone() const override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The filter's estimate plus the reflection input's.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    void setReflectionInput(VxImageSource* source);
    void setReflectivity(double value) { reflectivity = value; }
    void setBlendMode(KWBlendMode mode) { blendMode = mode; }

    KWPtr<VxImageSource> reflectionInput;
    double reflectivity = 0.5;
    KWBlendMode blendMode = static_cast<KWBlendMode>(0);
};
