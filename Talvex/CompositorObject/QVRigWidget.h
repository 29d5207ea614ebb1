#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannel;
class QVChannelFolder;
class QVChannelUint32;
class QVRigBehavior;
class QVRigSnapshot;

/// A control of a rig (checkbox, pop-up, slider, or the project's aspect
/// ratio). Its value channel (ID 100 in the object folder, named as the
/// widget) is what the user moves; along that value it keeps snapshots
/// (folder 101), of which one is active (the "Hidden" channel, ID 102; 0:
/// none).
///
/// The channels it drives carry rig behaviours, which keep the stored
/// state of each snapshot and register with the widget by object ID; making
/// a snapshot active loads those states into the rigged channels. The
/// snapshots folder and the active snapshot are made with the first kind or
/// snapshot.
class QV_EXPORT QVRigWidget : public QVSceneNode {
public:
    /// The widget kinds; stored in project files.
    enum Kind : std::uint32_t {
        kCheckbox = 1,
        kPopUp = 2,
        kSlider = 3,
        kAspectRatio = 4,
    };

    /// Kind 1, no value channel and no snapshots.
    QVRigWidget(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRigWidget(const QVRigWidget& source, std::uint32_t copyFlags);
    ~QVRigWidget() override;

    std::uint32_t getWidgetType() const { return _kind; }
    /// Stores the kind, makes its value channel and its first snapshots
    /// (checkbox and slider: IDs 1, 2 at 0, 1; pop-up: IDs 1, 2, 3 at 0, 1,
    /// 2; aspect ratio: none) and makes snapshot 1 active.
    void setWidgetType(std::uint32_t kind);
    /// Makes the value channel of a kind (replacing none).
    void createValueChannelForType(std::uint32_t kind);

    /// The value channel; null before a kind is set.
    QVChannel* getValueChannel() const { return _valueChannel; }
    const std::vector<std::unique_ptr<QVRigSnapshot>>& getSnapshots() const { return _snapshots; }
    /// The snapshot with that ID, or null.
    QVRigSnapshot* getSnapshotWithID(std::uint32_t id) const;
    /// Appends a snapshot with that ID at `position`.
    QVRigSnapshot* addSnapshot(std::uint32_t id, double position);
    /// The snapshot whose position equals the value channel at time zero
    /// (within 1e-7), or null.
    QVRigSnapshot* getCurrentSnapshot() const;
    /// The active snapshot's ID; 0 for none.
    std::uint32_t getActiveSnapshotID() const;
    /// Makes snapshot `id` active (0: none): the value channel takes its
    /// position, the scene's running renders stop, and, in a scene, every
    /// registered rig behaviour loads that snapshot's stored state into its
    /// channel; with `keepEdits` the channels' present states are first
    /// saved into the snapshot that was active. Nothing when it already is
    /// active or when the widget has no such snapshot.
    void setActiveSnapshot(std::uint32_t id, bool keepEdits);
    /// Whether the value at `time` sits on the active snapshot's position
    /// (the rigged channels then show their own values).
    bool doPassThrough(const CMTime& time) const;
    /// The snapshots a value selects and the mix between them, by kind; all
    /// 0 without snapshots.
    void getSnapshotIDsForValue(double value, std::uint32_t& lower, std::uint32_t& upper, double& mix) const;
    /// getSnapshotIDsForValue of the value at `time`.
    void getCurrentSnapshotIDs(const CMTime& time, std::uint32_t& lower, std::uint32_t& upper, double& mix) const;

    /// Rigs `channel` to the widget: a new rig behaviour on it, registered,
    /// storing the channel's present state for the snapshot at the widget's
    /// value and `previousCopy` (the present state when null) for the
    /// others. The behaviour, or null outside a scene.
    QVRigBehavior* addChannel(QVChannelBase* channel, const QVChannelBase* previousCopy);
    /// The registry of rig behaviours by object ID, ascending.
    void registerRigBehavior(const QVRigBehavior* behavior);
    void unregisterRigBehavior(const QVRigBehavior* behavior);
    const std::vector<std::uint32_t>& getRigBehaviorIDs() const { return _rigBehaviorIDs; }
    /// The registered rig behaviours found in the widget's scene.
    std::vector<QVRigBehavior*> getRigBehaviors() const;

    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    /// Takes over the channels a copy of the node brought, or makes them.
    void adoptChannels();
    /// Makes the snapshots folder and the active snapshot when missing.
    void makeSnapshotChannels();

    QVChannelFolder* _snapshotsFolder = nullptr;
    QVChannelUint32* _activeSnapshotID = nullptr;
    QVChannel* _valueChannel = nullptr;
    std::vector<std::unique_ptr<QVRigSnapshot>> _snapshots;
    std::vector<std::uint32_t> _rigBehaviorIDs;
    std::uint32_t _kind = kCheckbox;
};
