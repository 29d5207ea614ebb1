#include <Talvex/CompositorObject/QVSceneNode.h>

QVSceneNode::QVSceneNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory, name, objectID)
{
}

QVSceneNode::QVSceneNode(const QVSceneNode& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source, copyFlags)
{
}

QVSceneNode::~QVSceneNode() = default;

void QVSceneNode::didCreateCopyForCopyOnWrite() {}

void QVSceneNode::cloneBehaviorsEffects(const QVSceneNode&, std::uint32_t) {}
