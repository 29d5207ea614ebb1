#pragma once

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWRect.h>

/// Pads its input with transparent black to a rectangle of its image plane
/// and cuts it there.
class VX_EXPORT VxPadImage : public VxImageFilter {
public:
    VxPadImage();
    ~VxPadImage() override;
    /// The rectangle padded to; true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    void SetDOD(const KWRect<double>& rect) { dod = rect; }

    KWRect<double> dod;
};
