#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

class QVManipulatorScene;
class QVScene;
class QVObjectManipulator;
class QVChanSceneNodeRef;
class QVSceneNode;
class QVSimulationBehavior;
class QVTimeMarkerSet;
struct KWScope;

/// The root channel folder of an editable object (scene node, behaviour,
/// effect, style, material): the top of its channel tree.
///
/// The root links the tree back to its object (the owner, not owned, set by
/// the object when it attaches itself), owns the object's time-marker set,
/// keeps the ordered list of simulation behaviours acting on the object (not
/// owned: they remove themselves before they go), recomputes a group's time
/// extent from the roots nested below it, renumbers an object's channels
/// after a paste and rewrites the references below it, and answers the
/// channel library's questions from the owner and its scene. Without an
/// owner or a scene those answers fall back to the library's defaults
/// (zero times, 1/30 s, colour space 3, false).
///
/// Its own element, "timemarkerset" (72), comes before the folder's content
/// in writeBody and after the root's own content in serializeSelfOnly.
///
/// An object's identifier is its root's identifier. Identifiers up to 9999
/// are fixed per class; from 10000 on they come from the library's counter.
/// Main thread only, apart from the library's evaluation-time questions.
class QV_EXPORT QVChannelObjectRoot : public QVChannelObjectRootBase {
public:
    using IDMap = std::map<std::uint32_t, std::uint32_t>;
    using SimulationBehaviors = std::list<QVSimulationBehavior*>;
    /// The affecting list as simulation threads read it: an immutable copy.
    using SimulationBehaviorSnapshot = std::shared_ptr<const std::vector<QVSimulationBehavior*>>;

    /// For subclasses with their own factory.
    QVChannelObjectRoot(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint32_t flags);
    /// The class's own factory (made on first use).
    QVChannelObjectRoot(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t flags);
    /// No parent folder, flags 0.
    QVChannelObjectRoot(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// The folder's copy and a deep copy of the marker set; no owner, no
    /// simulation behaviours.
    QVChannelObjectRoot(const QVChannelObjectRoot& other, QVChannelFolder* parent);
    /// As the copy above; the children only with `copyChildren`.
    QVChannelObjectRoot(const QVChannelObjectRoot& other, QVChannelFolder* parent, bool copyChildren);
    /// Deletes the marker set; the behaviours are not the root's.
    ~QVChannelObjectRoot() override;
    /// The virtual assign (value, animation, flags and timing of the tree).
    QVChannelObjectRoot& operator=(const QVChannelObjectRoot& other)
    {
        assign(&other);
        return *this;
    }

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// The base copy; from another object root the marker set too.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// Another object root with the same owner, equal as roots, with equal
    /// marker sets (both absent, or the same markers in order).
    bool compare(const QVChannelBase* other) const override;

    // --- Owner ---------------------------------------------------------------------

    QVObjectManipulator* getManipulator() const override { return _owner; }
    /// Attaches (or, with null, detaches) the object whose root this is.
    void setManipulator(QVObjectManipulator* owner) { _owner = owner; }

    // --- Time markers -----------------------------------------------------------------

    /// Null while the object has no markers.
    QVTimeMarkerSet* getTimeMarkers() const { return _timeMarkers.get(); }
    /// Announces the change (kind 1), deletes the old set and keeps `markers`
    /// (null allowed).
    void setTimeMarkers(QVTimeMarkerSet* markers);

    // --- Simulation behaviours -----------------------------------------------------------

    /// The list itself: main thread only.
    const SimulationBehaviors& getSimulationBehaviors() const { return _behaviors; }
    /// The list as last published, for any thread: every edit publishes a
    /// new copy, and a behaviour taken out is not given back to its caller
    /// while a snapshot that holds it is still read (see removeBehavior).
    SimulationBehaviorSnapshot getSimulationBehaviorSnapshot() const;
    void addBehavior(QVSimulationBehavior* behavior);
    /// Right after the first entry equal to `after`; appended when `after`
    /// is null or not in the list.
    void insertBehaviorAfter(QVSimulationBehavior* behavior, QVSimulationBehavior* after);
    /// Removes the first entry equal to it; nothing when absent. Waits until
    /// no thread holds a snapshot with it any more, so that the caller may
    /// delete the behaviour at once (the caller must not hold one itself).
    void removeBehavior(QVSimulationBehavior* behavior);

    // --- Time range -------------------------------------------------------------------------

    /// Recomputes the time offset and extent from the object roots directly
    /// below (a group spans its children); answers whether any offset or
    /// extent changed. A group never lets its children move their offsets.
    /// Locked roots, roots with fold flag 0x10000 or 0x40000, and roots
    /// without children keep theirs, but still pass the question to their
    /// parent when asked to (propagateToParent). Children without duration
    /// only lower the offset; the master audio track is left out.
    bool recomputeTimeRangeFromChildren(bool recurseIntoChildren, bool propagateToParent, bool adjustTimeOffset,
                                        bool adjustTimeExtent, bool offsetFromExtentStart);
    /// Clears fold flag 0x10000 (time-independent) when the root's extent no
    /// longer differs from the span of its visible nested roots; `descend`
    /// and `ascend` walk down and up the tree.
    void resetTimeIndependentFlagIfNeeded(bool descend, bool ascend) override;

    // --- Identifiers ---------------------------------------------------------------------------

    /// Gives the root (when its identifier is above 9999) and every channel
    /// the objects below allow (QVObjectManipulator::shouldRenumberChannel)
    /// the next identifiers of the counter, recording old → new in `map`
    /// (a local map when null); with `fixReferences` then rewrites the
    /// references below (updateReferenceIDs).
    void renumberIDs(IDMap* map, bool fixReferences);
    /// Points every object reference below at the new identifier of its
    /// target when the map holds it (locked references too, locked again
    /// afterwards); nested objects are handed the map. Nothing for null.
    void updateReferenceIDs(const IDMap* map);

    /// The first scene-node reference below `folder` (depth first, in child
    /// order) that may point at `node`; null when none may.
    static QVChanSceneNodeRef* findNodeRefDescendant(QVSceneNode* node, const QVChannelFolder* folder);

    // --- A scene node dropped on the object ------------------------------------------------------

    /// What dropping the single scene node `node` onto this root may do: the link bit of
    /// `allowedOps` when the node is in `scene` and a node reference below may point at it,
    /// else nothing.
    std::uint32_t getNodeDropOperation(QVSceneNode* node, const QVScene* scene, std::uint32_t allowedOps) const;
    /// Makes that link for `owner`, the object this root belongs to: an undo step of the
    /// reference, the owner's dirty mark, the reference pointed at the node, notification 8.
    /// Answers false (and changes nothing) when the node is not in `scene` or no reference
    /// below may point at it.
    bool linkDroppedNode(QVObjectManipulator& owner, QVSceneNode* node, QVScene* scene);

    // --- Serialisation ---------------------------------------------------------------------------

    /// The marker set element, then the folder's content.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// The root's own content, then the marker set element.
    void serializeSelfOnly(KWSerializerWriteStream& stream, bool flag1, bool flag2);
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// A "timemarkerset" element replaces the markers read before it.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    void markChannelFactoriesForSerialization(KWSerializerWriteStream& stream);
    static const KWScope* getScope();

    // --- The library's questions ------------------------------------------------------------------

    /// Base adjustment, then every marker's time and duration multiplied by
    /// the frame duration (kept as a new set; announced as kind 1).
    void adjustToFrameDuration(const CMTime& frameDuration) override;
    /// For a style: whether its scene node's root carries the selected flag.
    bool isObjectSelected() override;
    /// The scene's current time, local to the root unless `global`.
    CMTime getCurrentTime(bool global = false) override;
    /// The frame duration of the owner's scene (1/30 s without one).
    CMTime getFrameDuration() const override;
    /// The scene's time range (empty without owner or scene).
    KWTimeRange getGlobalTimeRange() override;
    /// The interface colour space of the scene's working gamut (3 without
    /// owner or scene).
    std::uint32_t getDefaultParameterColorSpaceID() const override;
    /// Whether some node of the owner's scene is soloed.
    bool checkSolo() override;
    /// With an owner in a scene that is not playing, for a time other than
    /// the start of the extent.
    bool shouldAddKeypointAt0(const CMTime& t) override;
    /// Marks the owner changed and hands the channel to its scene (capture,
    /// undo, notification); nothing without owner or scene, or while the
    /// scene is loading.
    void willModifyChannel(QVChannelBase* channel, std::uint32_t kind) override;
    /// Whether the document's notification manager saw the channel change
    /// since its last pass, or, for a channel that behaviours drive, one of
    /// those behaviours' own channels (then `byBehaviour` is set true). The
    /// changed channels are those the manager lists, or without a manager
    /// the document's captured ones.
    bool wasChannelModified(QVChannelBase* channel, bool* byBehaviour = nullptr) override;
    /// Whether an enabled behaviour (withSimulations: or a driven
    /// simulation) acts on the channel or on a visible channel below it.
    bool isChannelAffectedByBehaviors(const QVChannelBase* channel, bool withSimulations) const override;
    /// Whether one of the behaviours acting on the channel is selected.
    bool isChannelAffectedBySelectedBehaviors(const QVChannelBase* channel) const override;
    /// Whether a rig widget drives the channel (or one below it).
    bool isChannelRigged(const QVChannelBase* channel) override;
    /// The node that owns the channel is told that an undo brought it back
    /// (QVSceneNode::didUndoDeleteChannel) or is about to remove it
    /// (willDeleteChannel); nothing without a node.
    void rootUndoDidReplace(QVChannelBase* channel) override;
    void rootUndoWillReplace(QVChannelBase* channel) override;
    /// Records one undo step that brings `channel` back to its present
    /// state: a channel of a compound folder that folds its children
    /// (fold flag 0x100000) has the folder recorded instead; nothing for a
    /// channel without object or scene. Outside any undo group (and outside
    /// temporary undo) the document's last-modified list is recorded first.
    /// An empty `description` becomes "Undo Description Text" with the
    /// channel's name.
    void addToUndo(const QVChannelBase* channel, const KWString& description) const override;
    /// Records one undo step for this root and every channel below it, under
    /// `name` (the step above with the root itself as the channel; an empty
    /// name is the root's "Undo Description Text").
    virtual void addToUndo(const KWString& name) const;

protected:
    /// The scene of the owner, or null.
    QVManipulatorScene* getOwnerScene() const;
    /// The same as the scene class, or null (also for scene stand-ins).
    QVScene* getScene() const;

private:
    void writeTimeMarkers(KWSerializerWriteStream& stream, bool flag);
    /// The first master audio track of the scene lasts until the end of an
    /// audio layer's new extent.
    void stretchMasterAudioTrack(const KWTimeRange& extent);
    void enumerateIDs(QVChannelFolder* folder, IDMap& map);
    void updateReferenceIDsRecursive(QVChannelFolder* folder, const IDMap& map);

    QVObjectManipulator* _owner = nullptr;
    std::unique_ptr<QVTimeMarkerSet> _timeMarkers;
    /// Publishes the list and waits until the snapshot it replaces is let go.
    void publishBehaviors(bool waitForReaders);

    SimulationBehaviors _behaviors;
    std::atomic<SimulationBehaviorSnapshot> _behaviorSnapshot;
};
