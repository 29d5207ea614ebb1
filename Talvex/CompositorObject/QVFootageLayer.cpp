#include <Talvex/CompositorObject/QVFootageLayer.h>

QVFootageLayer::QVFootageLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVFootageLayer::QVFootageLayer(const QVFootageLayer& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVFootageLayer::~QVFootageLayer() = default;
