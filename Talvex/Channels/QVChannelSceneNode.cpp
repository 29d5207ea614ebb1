#include <Talvex/Channels/QVChannelSceneNode.h>

QVChannelSceneNode::QVChannelSceneNode(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRoot(factory, name, id)
{
}

QVChannelSceneNode::QVChannelSceneNode(const QVChannelSceneNode& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent)
{
}

QVChannelSceneNode::~QVChannelSceneNode() = default;

QVChannelBase* QVChannelSceneNode::clone() const
{
    return new QVChannelSceneNode(*this, nullptr);
}
