#pragma once

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>

#include <cstdint>
#include <map>
#include <optional>
#include <thread>

class QVChanObjectRefWithPicker;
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
    /// Adds a stored state (the target's) for every widget snapshot that has
    /// none, then sorts them by ID.
    void adjustToSnapshotCount();
    void sortSnapshotChannels();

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
};
