#include <Talvex/CompositorObject/QVSoftGradientGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

namespace {

constexpr double kSoftGradientRadius = 100;

void sgSetDefault(QVChannelDouble& channel, double value)
{
    channel.setDefaultValue(value);
    channel.reset();
}

} // namespace

QVSoftGradientGenerator::QVSoftGradientGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID),
      _color(QVLocalizedString("Soft Gradient Generator Color"), &getGeneratorFolder(), kColorID, 0),
      _radius(kSoftGradientRadius, QVLocalizedString("Soft Gradient Generator Radius"), &getGeneratorFolder(),
              kRadiusID, 0)
{
    sgSetDefault(_color.getRed(), 1);
    sgSetDefault(_color.getGreen(), 1);
    sgSetDefault(_color.getBlue(), 1);
    sgSetDefault(_color.getAlpha(), 1);
    for (QVChannel* channel :
         {static_cast<QVChannel*>(&getWidthChannel()), static_cast<QVChannel*>(&getHeightChannel()),
          static_cast<QVChannel*>(&getPixelAspectRatioChannel())}) {
        channel->setFlag(kQVChannelFlagHidden);
        channel->saveStateAsDefault();
    }
}

QVSoftGradientGenerator::QVSoftGradientGenerator(const QVSoftGradientGenerator& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags), _color(source._color, &getGeneratorFolder()),
      _radius(source._radius, &getGeneratorFolder())
{
}

QVSoftGradientGenerator::~QVSoftGradientGenerator() = default;

QVSceneNode& QVSoftGradientGenerator::operator=(const QVSceneNode& other)
{
    QVTransformNode::operator=(other); // the element's assignment
    return *this;
}

void QVSoftGradientGenerator::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    const double r = _radius.getValueAsDouble(state.getTime());
    rect = KWRect<double>(-r, -r, 2 * r, 2 * r);
}

bool QVSoftGradientGenerator::filteredEdges() { return true; }
