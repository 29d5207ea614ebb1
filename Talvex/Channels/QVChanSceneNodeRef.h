#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>

#include <cstdint>

class QVSceneNode;

/// An object reference restricted to scene nodes that keeps the scene's
/// dependency graph in step with its target: while its owner is in a scene
/// and the target is not 0, the graph holds the edge by which the owner
/// depends on the target (the channel is the edge's reason). Every operation
/// that can change the target moves the edge once: setValue, copy, assign,
/// operator= and the reading of the channel's element (parseBegin removes,
/// parseEnd adds).
///
/// The channel refuses the node it belongs to (unless self-reference is
/// allowed), a target that would close a cycle of dependencies (unless
/// allowed), and any candidate when the candidate or the owner has no scene
/// node.
class QV_EXPORT QVChanSceneNodeRef : public QVChanObjectManipRef {
public:
    /// With the class's own factory.
    QVChanSceneNodeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanSceneNodeRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags);
    /// For subclasses with a factory of their own.
    QVChanSceneNodeRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags);
    QVChanSceneNodeRef(QVFactory* factory, double defaultValue, const KWString& name, QVChannelFolder* parent,
                       std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0.
    QVChanSceneNodeRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null; adds the
    /// copied target's edge for the copy's owner.
    QVChanSceneNodeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    /// A fresh channel of `factory` (empty name, next ID, flags 0, no
    /// target) with the option flags of `other`.
    QVChanSceneNodeRef(QVFactory* factory, const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    /// Leaves the edge in the scene: the scene drops the edges of an object
    /// that leaves it.
    ~QVChanSceneNodeRef() override;

    /// Moves the edge: assign (both permission options included), once.
    QVChanSceneNodeRef& operator=(const QVChanSceneNodeRef& other);

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The permission options from a scene-node reference, then the channel
    /// library's copy; the edge moves once.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// The permission options from a scene-node reference, then the channel
    /// library's assign; the edge moves once.
    bool assign(const QVChannelBase* other) override;
    /// Removes the edge of the current target, then reads.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Adds the edge of the target read; answers true.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Stores `value` at time zero whatever `t` is, moving the edge.
    void setValue(const CMTime& t, double value, bool flag = false) override;
    /// Pins the value at t (no change of target).
    void setValue(const CMTime& t) override { QVChanObjectManipRef::setValue(t); }
    /// The value back to the default, moving the edge.
    void reset() override;
    /// Sets the value without keys, moving the edge.
    void setInitialValue(double value, bool announce = false) override;

    /// The general test, then: both the candidate and the owner have a scene
    /// node, the candidate's node is not the owner's (unless self-reference
    /// is allowed), and, in a scene and unless cycles are allowed, the candidate's node does not already
    /// depend on the owner's node.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    /// The target when it is a scene node of the owner's scene, else null.
    QVSceneNode* getNode() const;
    /// setObjectID with the node's ID (0 for null) and flag false.
    void setNode(QVSceneNode* node);

    bool getAllowsCyclicDependencies() const { return _allowsCyclicDependencies; }
    void setAllowsCyclicDependencies(bool allows) { _allowsCyclicDependencies = allows; }
    /// Whether the reference may point at its own object's scene node; off
    /// after construction. Set by owners, copied with the channel.
    bool getAllowsSelfReference() const { return _allowsSelfReference; }
    void setAllowsSelfReference(bool allows) { _allowsSelfReference = allows; }

    /// Adds / removes the edge of the current target (owner in a scene,
    /// target not 0).
    void setDependency();
    void removeDependency();

protected:
    /// Whether the factory that made `object` is of the element kind or of
    /// the footage kind (its own identifier or a parent's).
    static bool isMadeAsElementOrFootage(const QVObjectManipulator* object);

private:
    void takePermissionOptions(const QVChannelBase* other);

    bool _allowsCyclicDependencies = false;
    bool _allowsSelfReference = false;
};
