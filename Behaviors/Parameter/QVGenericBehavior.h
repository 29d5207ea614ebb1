#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <map>
#include <vector>

class QVGenericCurveNode;

/// The Custom behaviour: parameters of an object animated by keys that
/// belong to the behaviour. Each added parameter is a copy of its target
/// channel inside the behaviour's own folder; a node in the target's chain
/// adds the copy's value to the target's (offset) or replaces it, while the
/// behaviour is active. Targets may be any channel of the object, of its
/// filters or of its other behaviours.
///
/// Targets that are not (or not yet) attached are kept as pending
/// references (owner ID, path, owner's factory), so that a behaviour read
/// from a file, copied, removed from its node or whose target was deleted
/// finds its targets again. Each added channel written to a file is
/// preceded by exactly one "affecting" element naming its target.
///
/// Threads: the nodes read the added channels and the activity on any
/// thread; everything else runs on the main thread.
class BH_EXPORT QVGenericBehavior : public QVChannelBehavior {
public:
    /// A target not attached: its owner's object ID, its path below the
    /// owner's root channel, the owner's factory (zero when unknown) and
    /// the added channel it belongs to (null until paired).
    struct PendingRef {
        std::uint32_t objectID = 0;
        QVChannelRef ref;
        KWUUID factoryID{};
        QVChannelBase* added = nullptr;
    };

    QVGenericBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy whose added channels are clones of the source's, each with a
    /// pending reference to the source's target; attached once added to a
    /// node.
    QVGenericBehavior(const QVGenericBehavior& source, std::uint32_t copyFlags);
    ~QVGenericBehavior() override;

    /// std::bad_cast unless `other` is a Custom behaviour.
    QVGenericBehavior& operator=(const QVBehavior& other) override;

    // --- Parameters ---------------------------------------------------------------------

    /// Adds a parameter driving `target` (a channel or a compound channel);
    /// returns the added channel.
    QVChannelBase* addChannel(QVChannelBase* target);
    /// Removes an added channel with its nodes and deletes it.
    void removeChannel(QVChannelBase* added);
    void addGenericNodes(QVChannelBase* added, QVChannelBase* target);
    void removeGenericNodes(QVChannelBase* added);
    /// Whether `target` is replaced (true) or offset (false) by its node:
    /// enumerations and colour members are replaced.
    virtual bool shouldReplaceValueForChan(QVChannelBase* target);
    /// Whether a reference may attach `added` to `found`: both made by the
    /// same channel factory.
    virtual bool areChannelsCompatible(QVChannelBase* added, QVChannelBase* found);
    /// Resolves the pending references against the node; `final` drops
    /// what stays unresolved (channels and references).
    void genericBehaviorDidLoad(bool final);
    /// The last added channel, or null.
    QVChannelBase* getLastDescendant(QVChannelFolder* folder) const;
    bool affectsBehavior(QVBehavior* other) override;

    /// The target an added channel drives, or null.
    QVChannelBase* getTargetOf(const QVChannelBase* added) const;
    const std::vector<PendingRef>& getPendingRefs() const { return _pending; }
    bool isLoading() const { return _loading; }
    double getReferenceVersion() const { return _referenceVersion; }

    // --- Hooks --------------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void sceneNodeDidLoad() override;
    void willDeleteObject(QVObjectManipulator* object) override;
    void didUndoDeleteOfObject(QVObjectManipulator* object) override;
    void willDeleteChannel(QVChannelBase* channel) override;
    void didUndoDeleteChannel(QVChannelBase* channel) override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;

    // --- Project file -------------------------------------------------------------------

    /// The root channel without its children, then each added channel
    /// preceded by its "affecting" reference.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool parseEnd(KWSerializerReadStream& stream) override;

protected:
    /// The node reading `added` for a target.
    virtual QVGenericCurveNode* makeNode(QVChannelBase* added, QVChannel* target);

private:
    PendingRef pendingFor(QVChannelBase* target, QVChannelBase* added) const;
    void copyAddedChannelsFrom(const QVGenericBehavior& source, bool announce);
    void detachForDeletion(const std::vector<QVChannelBase*>& added);
    void removeAllAddedChannels();

    std::map<QVChannelBase*, QVChannelBase*> _attached;
    std::vector<PendingRef> _pending;
    bool _loading = false;
    double _referenceVersion = 0;
};
