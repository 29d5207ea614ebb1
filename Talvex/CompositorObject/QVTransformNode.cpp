#include <Talvex/CompositorObject/QVTransformNode.h>

QVTransformNode::QVTransformNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVTransformNode::QVTransformNode(const QVTransformNode& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVTransformNode::~QVTransformNode() = default;
