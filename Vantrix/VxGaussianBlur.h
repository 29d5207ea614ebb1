#pragma once

#include <Vantrix/VxImageFilter.h>

/// A Gaussian blur of its input with horizontal and vertical radii (the
/// graph's blur radius, in pixels of the pixel space the blur is drawn in).
class VX_EXPORT VxGaussianBlur : public VxImageFilter {
public:
    VxGaussianBlur();
    VxGaussianBlur(double radiusX, double radiusY);
    ~VxGaussianBlur() override;
    /// Copies both radii and shares the input (not the priority).
    KWPtr<VxImageSource> clone() const override;
    /// The input's boundary grown by twice the radius on every side.
    /// @throws KWNullPointerException without an input.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    double radiusX = 0.0;
    double radiusY = 0.0;
};
