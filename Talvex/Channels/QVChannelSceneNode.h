#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>

#include <cstdint>

class QVSceneNode;

/// The root channel folder of a scene node: an object root that also keeps
/// its node, so that the library's questions and the reset of parameters
/// reach the node, and any channel finds the node it belongs to.
///
/// While a node is set the root's owner is the same node (seen as an
/// object); without one there is no owner. Copies carry no node.
class QV_EXPORT QVChannelSceneNode : public QVChannelObjectRoot {
public:
    QVChannelSceneNode(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint32_t flags);
    /// The class's own factory (made on first use).
    QVChannelSceneNode(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t flags);
    /// No parent folder, flags 0.
    QVChannelSceneNode(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (without its node), appended to `parent` unless it
    /// is null.
    QVChannelSceneNode(const QVChannelSceneNode& other, QVChannelFolder* parent);
    /// As the copy above; the children only with `copyChildren`.
    QVChannelSceneNode(const QVChannelSceneNode& other, QVChannelFolder* parent, bool copyChildren);
    ~QVChannelSceneNode() override;
    /// The virtual assign.
    QVChannelSceneNode& operator=(const QVChannelSceneNode& other)
    {
        assign(&other);
        return *this;
    }

    /// A copy of the same class without parent folder and without node.
    QVChannelBase* clone() const override;
    /// Another scene-node root of the same node whose folder content
    /// compares equal (owner and markers are not compared).
    bool compare(const QVChannelBase* other) const override;
    /// With a node: its properties, styles and object folders are reset
    /// (its effects and behaviours keep their parameters). Nothing without.
    void reset() override;
    /// The node's answer (QVSceneNode::channelValueWillBeSet); the value
    /// unchanged without a node.
    double channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value) override;

    QVSceneNode* getSceneNode() const { return _sceneNode; }
    /// Stores the node and makes it the root's owner (null: neither).
    void setSceneNode(QVSceneNode* node);

    /// The node of the nearest scene-node root at or above `channel`; null
    /// for a null channel or a tree without one.
    static QVSceneNode* getSceneNodeFromChan(const QVChannelBase* channel);

private:
    QVSceneNode* _sceneNode = nullptr;
};
