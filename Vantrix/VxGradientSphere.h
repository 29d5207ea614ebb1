#pragma once

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

/// An environment around the camera painted from a one-row gradient image:
/// each pixel's gradient parameter is the angle of its view ray from `axis`,
/// placed between `startAngle` and `endAngle` (radians).
class VX_EXPORT VxGradientSphere : public VxImageSource {
public:
    explicit VxGradientSphere(const NBRef<NBNode>& gradient);
    ~VxGradientSphere() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Null without a camera in the render parameters.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;

    /// A radial gradient around the direction of `centre` (longitude,
    /// latitude in radians) reaching `radius`.
    void setRadial(const KWVector2<double>& centre, double radius);
    /// A linear gradient from the direction of `a` to that of `b`.
    void setLinear(const KWVector2<double>& a, const KWVector2<double>& b);
    /// The direction of (longitude a, latitude b): (0, 0, −1) turned by b
    /// about x, then by a about y.
    static KWVector3<double> sphereDirection(const KWVector2<double>& point);

    KWVector3<double> axis{0.0, 0.0, 0.0};
    double startAngle = 0.0;
    double endAngle = 0.0;
    NBRef<NBNode> gradient;
};
