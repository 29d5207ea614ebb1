#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWWorkingColorVector.h>

/// Fills its input's coverage with a colour, scaled by the input's alpha.
class VX_EXPORT VxImageAlphaFill : public VxImageFilter {
public:
    VxImageAlphaFill();
    ~VxImageAlphaFill() override;
    /// Shares the input and copies the colour (not the priority).
    KWPtr<VxImageSource> clone() const override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    void setColor(const KWWorkingColorVector& value) { color = value; }

    KWWorkingColorVector color;
};
