/*
 * Ties a channel folder tree to the scene node it describes. setSceneNode stores the node both
 * here and as the root's manipulator; reset and channelValueWillBeSet then forward to that node,
 * and getSceneNodeFromChan climbs from a channel to its root to find it. The pointer starts null
 * and is not owned, so each forwarding method handles a root without a node.
 */
#include <Talvex/Channels/QVChannelSceneNode.h>

#include <Talvex/Application/Factories/QVChannelSceneNode_Factory.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelRef.h>

QVChannelSceneNode::QVChannelSceneNode(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                       std::uint32_t id, std::uint32_t flags)
    : QVChannelObjectRoot(factory, name, parent, id, flags)
{
}

QVChannelSceneNode::QVChannelSceneNode(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                       std::uint32_t flags)
    : QVChannelSceneNode(QVChannelSceneNode_Factory::getInstance(), name, parent, id, flags)
{
}

QVChannelSceneNode::QVChannelSceneNode(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRoot(factory, name, id)
{
}

// The node is not in the initializer list, so the copy starts with a null one until setSceneNode
// is called.
QVChannelSceneNode::QVChannelSceneNode(const QVChannelSceneNode& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent)
{
}

QVChannelSceneNode::QVChannelSceneNode(const QVChannelSceneNode& other, QVChannelFolder* parent, bool copyChildren)
    : QVChannelObjectRoot(other, parent, copyChildren)
{
}

QVChannelSceneNode::~QVChannelSceneNode() = default;

QVChannelBase* QVChannelSceneNode::clone() const { return new QVChannelSceneNode(*this, nullptr); }

bool QVChannelSceneNode::compare(const QVChannelBase* other) const
{
    // The cast also rejects a null `other`. Nodes are compared by address, so a clone, which has
    // no node, differs from a source that has one, while two roots without nodes go on to the
    // folder comparison.
    const auto* root = dynamic_cast<const QVChannelSceneNode*>(other);
    return root != nullptr && root->_sceneNode == _sceneNode && QVChannelFolder::compare(other);
}

void QVChannelSceneNode::reset()
{
    // The effects and behaviours folders hold other objects' roots: their
    // parameters are theirs to reset.
    if (_sceneNode == nullptr)
        return;
    _sceneNode->getPropertiesFolder().reset();
    _sceneNode->getStylesFolder().reset();
    _sceneNode->getObjectFolder().reset();
}

double QVChannelSceneNode::channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value)
{
    return _sceneNode != nullptr ? _sceneNode->channelValueWillBeSet(channel, t, value) : value;
}

void QVChannelSceneNode::setSceneNode(QVSceneNode* node)
{
    _sceneNode = node;
    setManipulator(node);
}

QVSceneNode* QVChannelSceneNode::getSceneNodeFromChan(const QVChannelBase* channel)
{
    // The search starts at the channel itself and stops at the first root of this class, even if
    // that root's node is null; roots further up are not consulted.
    for (const QVChannelBase* c = channel; c != nullptr; c = c->getParent())
        if (const auto* root = dynamic_cast<const QVChannelSceneNode*>(c))
            return root->_sceneNode;
    return nullptr;
}
