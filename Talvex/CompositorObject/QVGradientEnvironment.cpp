/*
 * Supplies an image environment whose picture is computed from a gradient channel instead of
 * pixels. The constructor adds that channel to the generator folder and hides the size channels;
 * didAddToScene later gives a new environment its default start and end points. At render time
 * makeRenderImageSource samples the gradient and both points at the requested time, converts
 * degrees to radians and returns a sphere set up as linear or radial.
 */
#include <Talvex/CompositorObject/QVGradientEnvironment.h>

#include <Talvex/RenderEngine/QVGradient1D.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGradientSphere.h>

#include <paramlink/QVChannelFlags.h>

#include <numbers>

namespace {

constexpr int kLookupSamples = 512;

// Changing the default alone need not move the point, so each axis is also reset to take the new
// default as its value.
void setPoint(QVChannel2D& point, double x, double y)
{
    point.getX().setDefaultValue(x);
    point.getY().setDefaultValue(y);
    point.getX().resetToDefault();
    point.getY().resetToDefault();
}

} // namespace

QVGradientEnvironment::QVGradientEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageEnvironment(factory, name, objectID),
      _gradient("Gradient Environment", &getGeneratorFolder(), kGradientID, 0)
{
    _gradient.setFoldFlag(4);
    _gradient.saveStateAsDefault();
    for (QVChannel* channel :
         {static_cast<QVChannel*>(&getWidthChannel()), static_cast<QVChannel*>(&getHeightChannel()),
          static_cast<QVChannel*>(&getPixelAspectRatioChannel())}) {
        // The flag is set before the state is saved as default, so that the saved default already
        // has the channel hidden.
        channel->setFlag(kQVChannelFlagHidden);
        channel->saveStateAsDefault();
    }
}

QVGradientEnvironment::QVGradientEnvironment(const QVGradientEnvironment& source, std::uint32_t copyFlags)
    : QVImageEnvironment(source, copyFlags), _gradient(source._gradient, &getGeneratorFolder())
{
}

QVGradientEnvironment::~QVGradientEnvironment() = default;

QVSceneNode& QVGradientEnvironment::operator=(const QVSceneNode& other)
{
    QVElement::operator=(other);
    return *this;
}

void QVGradientEnvironment::didAddToScene(QVScene* scene)
{
    // Read before the base step, which may set the time extent itself; read afterwards, a new
    // environment could pass for one already placed and miss its default points.
    const bool wasSet = isTimeExtentSet();
    QVImageEnvironment::didAddToScene(scene);
    if (wasSet)
        return;
    setPoint(_gradient.getStartChannel(), 0.0, 10.0);
    setPoint(_gradient.getEndChannel(), 0.0, -10.0);
}

KWPtr<VxImageSource> QVGradientEnvironment::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState&,
                                                                  bool)
{
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();
    const CMTime& t = params.getTime();
    QVGradient1D gradient(_gradient, kLookupSamples, space);
    // The gradient must be brought to the render time before the lookup row is taken from it
    // below.
    gradient.update(t);
    KWPtr<VxGradientSphere> sphere(new VxGradientSphere(gradient.getNimbrelLUT(space)));
    constexpr double kRadians = std::numbers::pi / 180.0;
    const int type = _gradient.getGradientType(t);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    _gradient.getStartChannel().getValue(t, sx, sy);
    _gradient.getEndChannel().getValue(t, ex, ey);
    // Angles are stored in degrees and the sphere takes radians: the default start (0, 10) becomes
    // about (0, 0.175) and the default end (0, -10) about (0, -0.175).
    const KWVector2<double> start(sx * kRadians, sy * kRadians);
    // Type 0 is linear and every other value is radial. In the radial case only the end point's X
    // counts: 45 gives a radius of about 0.785, whatever its Y is.
    if (type != 0)
        sphere->setRadial(start, ex * kRadians);
    else
        sphere->setLinear(start, KWVector2<double>(ex * kRadians, ey * kRadians));
    return sphere;
}

bool QVGradientEnvironment::shouldDepthClip() { return false; }

bool QVGradientEnvironment::doesTransformFromLocalToScreenSpace() { return true; }

bool QVGradientEnvironment::isLocalized() { return false; }
