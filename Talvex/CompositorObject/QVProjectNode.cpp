#include <Talvex/CompositorObject/QVProjectNode.h>

QVProjectNode::QVProjectNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVProjectNode::QVProjectNode(QVProjectNode& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVProjectNode::~QVProjectNode() = default;
