#include <Talvex/CompositorObject/QVGradientEnvironment.h>

#include <paramlink/QVChannelFlags.h>

QVGradientEnvironment::QVGradientEnvironment(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageEnvironment(factory, name, objectID)
{
    for (QVChannel* channel :
         {static_cast<QVChannel*>(&getWidthChannel()), static_cast<QVChannel*>(&getHeightChannel()),
          static_cast<QVChannel*>(&getPixelAspectRatioChannel())}) {
        channel->setFlag(kQVChannelFlagHidden);
        channel->saveStateAsDefault();
    }
}

QVGradientEnvironment::QVGradientEnvironment(const QVGradientEnvironment& source, std::uint32_t copyFlags)
    : QVImageEnvironment(source, copyFlags)
{
}

QVGradientEnvironment::~QVGradientEnvironment() = default;

QVSceneNode& QVGradientEnvironment::operator=(const QVSceneNode& other)
{
    QVTransformNode::operator=(other); // the element's assignment
    return *this;
}

bool QVGradientEnvironment::shouldDepthClip() { return false; }

bool QVGradientEnvironment::doesTransformFromLocalToScreenSpace() { return true; }

bool QVGradientEnvironment::isLocalized() { return false; }
