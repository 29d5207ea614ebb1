#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannel;
class QVChannelFolder;
class QVChannelUint32;
class QVRigSnapshot;

/// A control of a rig (checkbox, pop-up, slider, or the project's aspect
/// ratio). Its value channel (ID 100 in the object folder, named as the
/// widget) is what the user moves; along that value it keeps snapshots
/// (folder 101), of which one is active (the "Hidden" channel, ID 102; 0:
/// none).
///
/// This is the widget's core: its kinds and channels, snapshots, the
/// current and active snapshot and its project-file body. The snapshots
/// folder and the active snapshot are made with the first kind or snapshot.
/// Rigged channels and their stored states belong to the rig behaviours,
/// which keep none yet, so making a snapshot active changes the widget
/// alone.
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
    /// Makes snapshot `id` active: the value channel takes its position and
    /// the scene's running renders stop. Nothing when it already is active
    /// or when the widget has no such snapshot.
    void setActiveSnapshot(std::uint32_t id, bool flag);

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
    std::uint32_t _kind = kCheckbox;
};
