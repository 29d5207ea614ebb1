#pragma once

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QVChanObjectRefWithPicker;
class QVPasteList;
class QVChannelFolder;
class QVRigWidget;

/// The selection of a rig widget: the two snapshots a rigged channel blends
/// and how far it is from the lower to the upper one; `passThrough` lets the
/// channel's own value through (the widget sits on its active snapshot).
struct QVRigBehaviorSnapshotID {
    std::uint32_t lower = 0;
    std::uint32_t upper = 0;
    double mix = 0.0;
    bool passThrough = false;
};

/// Drives one channel (its target) from a widget of a rig.
///
/// It keeps one stored state of the target per snapshot of the widget: a
/// clone of the target whose channel ID is the snapshot's, in the snapshot
/// folder (ID 202); the widget is named by the widget reference (ID 200).
/// At evaluation the target's value is replaced by the blend of two stored
/// states that the widget's value selects, unless the widget sits on its
/// active snapshot, when the target's own value goes through.
///
/// A frame build fixes the rig snapshot its rigged channels read: the scene
/// caches it on every rig behaviour before the build and clears it after.
/// Builds of one scene run on several threads at once (frames in flight,
/// playback), each at its own time, so the cache is kept per thread; a
/// thread without an entry reads the live selection.
class QV_EXPORT QVRigBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kWidgetRefID = 200;
    static constexpr std::uint32_t kSnapshotFolderID = 202;

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVRigBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVRigBehavior(const QVRigBehavior& source, std::uint32_t copyFlags);
    ~QVRigBehavior() override;
    /// From another rig behaviour also the widget reference and the stored
    /// states.
    QVRigBehavior& operator=(const QVBehavior& other) override;

    // --- The widget ---------------------------------------------------------------------

    /// Points the behaviour at `widget` (null: none).
    void setWidget(QVRigWidget* widget);
    /// The rig widget the reference resolves to, or null.
    QVRigWidget* getWidget() const;
    QVChanObjectRefWithPicker* getWidgetRef() const { return _widgetRef; }
    /// Registers with / unregisters from the widget; registering needs a
    /// target.
    void registerWithWidget();
    void unregisterWithWidget();

    // --- Stored states ------------------------------------------------------------------

    QVChannelFolder* getSnapshotFolder() const { return _snapshots; }
    /// The stored state of snapshot `id`, or null.
    QVChannelBase* getChannelForSnapshot(std::uint32_t id) const;
    /// Stores a clone of `source` (the target when null) as the state of
    /// snapshot `id`; null without target or source.
    QVChannelBase* createDefaultSnapshot(std::uint32_t id, const QVChannelBase* source);
    /// Adds snapshot `id` holding the blend of `lower` and `upper` at `mix`.
    void createInterpolatingSnapshot(std::uint32_t id, std::uint32_t lower, std::uint32_t upper, double mix,
                                     const CMTime& time);
    /// Removes and deletes the stored state of snapshot `id`.
    void deleteSnapshot(std::uint32_t id);
    /// Stores the target's present state in snapshot `id`.
    void copyTargetToSnapshot(std::uint32_t id);
    /// Loads snapshot `id`'s curves into the target.
    void copySnapshotToTarget(std::uint32_t id);
    /// Makes the stored states match the widget's snapshots: states of
    /// IDs the widget has not are dropped, a state (the target's) is added
    /// for every snapshot without one, then they are sorted by ID.
    void adjustToSnapshotCount();
    void sortSnapshotChannels();
    /// Whether `a` is stored before `b` (ascending channel ID).
    static bool chanIDLessThan(const QVChannelBase* a, const QVChannelBase* b);
    /// The display scales of `from`'s channels onto `to`'s (folders child by
    /// child, as far as the shorter goes).
    static void copyScales(const QVChannelBase* from, QVChannelBase* to);
    /// The curves of `from`'s channels into `to`'s (folders child by child,
    /// as far as the shorter goes).
    static void copyValues(const QVChannelBase* from, QVChannelBase* to);
    /// Files older than 5.10 stored two-component positions where the
    /// target now has three: each stored state is rebuilt as a clone of the
    /// target carrying the stored components.
    void adjustTo2DChannelsPromotedTo3D();
    bool needsAdjustmentTo3D() const { return _needsAdjustmentTo3D; }
    /// Whether the rig animates its channel: the widget's value or the
    /// stored states have more than one key.
    bool doesCreateAnimation() const;

    /// Puts the enabled rig behaviours acting on exactly `object` (a filter
    /// or a behaviour) into `list`: copies of them with `makeCopies`.
    static void AddAffectingRigBehaviorsToPasteList(QVObjectManipulator* object, QVPasteList& list,
                                                    bool makeCopies);
    /// For each enabled rig behaviour acting on exactly `source` (a filter or
    /// a behaviour), a copy driving the same channel of `duplicate` from the
    /// same widget, on the same scene node.
    static void DuplicateAffectingRigBehaviors(QVObjectManipulator* source, QVObjectManipulator* duplicate);

    // --- Evaluation ---------------------------------------------------------------------

    /// The blend of the stored states for the widget's selection, or `value`
    /// without widget or stored states or while passing through.
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    using QVSingleChannelBehavior::solveNode;
    /// Component `index` blended from the stored states `lower` and `upper`
    /// at global time `g`. Seeds, menus and object references are not
    /// blended: they take the lower state.
    double getRiggedValue(unsigned index, std::uint32_t lower, std::uint32_t upper, double mix, const CMTime& g) const;

    /// Caches, for the calling thread, the widget's selection at time.
    virtual void cacheCurrentSnapshotID(const CMTime& time);
    /// Drops the calling thread's cached selection.
    virtual void clearCurrentSnapshotIDCache();
    /// The time whose selection the calling thread cached, or none (the live
    /// selection applies).
    std::optional<CMTime> getCachedSnapshotTime() const;
    /// The calling thread's cached selection; false without one.
    bool getCurrentSnapshotID(QVRigBehaviorSnapshotID& selection) const;

    // --- Overrides ----------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void didFinishLoadingIntoScene() override;
    void willDeleteObject(QVObjectManipulator* object) override;
    void didUndoDeleteOfObject(QVObjectManipulator* object) override;
    void willDeleteChannel(QVChannelBase* channel) override;
    void didUndoDeleteChannel(QVChannelBase* channel) override;
    void willUndoReorder() override;
    void didUndoReorder() override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool canAddToChannelAfterMismatch(QVChannelBase* channel) override;
    void addToSceneNode(QVSceneNode* node) override;
    KWTimeRange getTimeExtent() const override;
    bool canBake() override { return false; }
    bool canApplyToNonkeyframableChannels() const override { return true; }
    void getEvalDepRefs(QVChanObjectManipRefList& refs) override;
    /// The behaviour's hashes, then the widget's value channel: what the
    /// rigged channel shows depends on it.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;

private:
    /// The stored states as render threads read them: clones made on the
    /// main thread after every change, replaced whole.
    using PublishedStates = std::vector<std::pair<std::uint32_t, std::unique_ptr<QVChannelBase>>>;
    void publishStoredStates();
    std::shared_ptr<const PublishedStates> publishedStates() const;

    void makeChannels();
    void bindChannels();
    /// A clone of `source` as the stored state of `id`, appended.
    QVChannelBase* appendStoredState(std::uint32_t id, const QVChannelBase* source);
    bool hasTargetAndWidget() const;

    struct Cached {
        CMTime time;
        QVRigBehaviorSnapshotID selection;
    };

    QVChanObjectRefWithPicker* _widgetRef = nullptr; // child of the root channel
    QVChannelFolder* _snapshots = nullptr;           // child of the root channel
    mutable KWMutex _snapshotMutex;
    std::map<std::thread::id, Cached> _snapshotTimes;
    std::shared_ptr<const PublishedStates> _published; // under _snapshotMutex
    bool _needsAdjustmentTo3D = false;
    bool _undoingReorder = false;
};
