#include <Talvex/CompositorObject/QVAudioLayer.h>

QVAudioLayer::QVAudioLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVAudioLayer::QVAudioLayer(const QVAudioLayer& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVAudioLayer::~QVAudioLayer() = default;
