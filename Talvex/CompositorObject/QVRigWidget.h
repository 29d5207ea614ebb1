#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTime.h>

#include <Talvex/CompositorObject/QVRigEditModeEntry.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class QVChannel;
class QVChannelDouble;
class QVChannelEnum;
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

    static constexpr std::uint32_t kValueChannelID = 100;
    static constexpr std::uint32_t kSnapshotsFolderID = 101;
    static constexpr std::uint32_t kActiveSnapshotChannelID = 102;
    static constexpr std::uint32_t kOptionsFolderID = 103;
    static constexpr std::uint32_t kSliderMinID = 104;
    static constexpr std::uint32_t kSliderMaxID = 105;
    static constexpr std::uint32_t kInitialValueID = 106;

    /// Kind 1, no value channel and no snapshots.
    QVRigWidget(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The node's copy, then the kind, the edit-mode flag and the rig
    /// behaviour registry; the copy is in no active-snapshot change and has
    /// no edit-mode entries.
    QVRigWidget(const QVRigWidget& source, std::uint32_t copyFlags);
    ~QVRigWidget() override;

    /// A widget of `kind` made through the factory registry (object ID 0: a
    /// fresh one), or null.
    static QVRigWidget* create(const KWString& name, std::uint32_t kind, std::uint32_t objectID);
    /// From another rig widget (anything else is a type error,
    /// std::bad_cast): the node's state, then the value, range and
    /// initial-value channels and the snapshots replaced by copies of the
    /// other's; no snapshot active afterwards.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// Copies the other widget's range, initial-value and value channels,
    /// active snapshot and snapshots into this one (which has none of them).
    void copyWidget(const QVRigWidget& other);

    std::uint32_t getWidgetType() const { return _kind; }
    /// Stores the kind, makes its value channel and its first snapshots
    /// (checkbox and slider: IDs 1, 2 at 0, 1; pop-up: IDs 1, 2, 3 at 0, 1,
    /// 2; aspect ratio: none) and makes snapshot 1 active.
    void setWidgetType(std::uint32_t kind);
    /// Makes the value channel of a kind (replacing none).
    void createValueChannelForType(std::uint32_t kind);

    /// The value channel; null before a kind is set.
    QVChannel* getValueChannel() const { return _valueChannel; }
    QVChannelFolder* getSnapshotsFolder() const { return _snapshotsFolder; }
    QVChannelUint32* getActiveSnapshotChannel() const { return _activeSnapshotID; }
    /// The options folder and its channels; null for kinds without them.
    QVChannelFolder* getOptionsFolder() const { return _optionsFolder; }
    QVChannelDouble* getSliderMin() const { return _sliderMin; }
    QVChannelDouble* getSliderMax() const { return _sliderMax; }
    QVChannelEnum* getInitialValue() const { return _initialValue; }
    /// The value as the user sees it: a slider's stored 0 to 1 value mapped
    /// onto its range, otherwise the value itself.
    double getDisplayedValue(const CMTime& time) const;
    /// The slider's display offset (its minimum) and scale (its span); 0 and
    /// the channel's scale for other kinds.
    double getValueOffset() const { return _valueOffset; }
    double getValueScale() const;
    /// Sets the slider's display offset (its range controllers keep it at
    /// the minimum).
    void setValueOffset(double offset) { _valueOffset = offset; }
    /// Sets the value from what the user sees (see getDisplayedValue).
    void setDisplayedValue(const CMTime& time, double value);
    const std::vector<std::unique_ptr<QVRigSnapshot>>& getSnapshots() const { return _snapshots; }
    /// The snapshot with that ID, or null.
    QVRigSnapshot* getSnapshotWithID(std::uint32_t id) const;
    /// Appends a snapshot with that ID at `position`.
    QVRigSnapshot* addSnapshot(std::uint32_t id, double position);
    /// The snapshot whose position equals the value channel at time zero
    /// (within 1e-7), or null.
    QVRigSnapshot* getCurrentSnapshot() const;
    /// The first snapshot within `tolerance` of `value`, or null.
    QVRigSnapshot* getSnapshotForValue(double value, double tolerance) const;
    std::size_t numberOfSnapshots() const { return _snapshots.size(); }
    /// Adds a snapshot at `position` (sliders, aspect ratios) storing what
    /// the rigged channels show there; appended unsorted.
    QVRigSnapshot* createSnapshotWithValue(double position, const CMTime& time);
    /// Adds a pop-up entry's snapshot after the entry at 1-based `index`,
    /// starting with that entry's stored states; null for an index out of
    /// range.
    QVRigSnapshot* createSnapshotAtIndex(std::uint32_t index);
    /// Deletes the first snapshot at `position`; nothing when none.
    void deleteSnapshot(double position);
    /// Deletes `snapshot` and every stored state of it.
    void deleteSnapshot(QVRigSnapshot* snapshot);
    /// Sorts the snapshots by position; true when the order changed (only
    /// then, with `undoable`, is an undo step recorded).
    bool sortSnapshots(bool undoable);
    /// Takes a snapshot out of the list without deleting it (its folder and
    /// stored states stay); the caller holds it until showSnapshot.
    std::unique_ptr<QVRigSnapshot> hideSnapshot(QVRigSnapshot* snapshot);
    /// Puts a hidden snapshot back and sorts without undo.
    void showSnapshot(std::unique_ptr<QVRigSnapshot> snapshot);
    /// The highest channel ID among `folder`'s children; 0 when none.
    static std::uint32_t getHighestSubchanID(const QVChannelFolder* folder);
    /// Stores the rigged channels' present states into the snapshot at the
    /// widget's value (when there is one).
    void copyTargetChansToCurrentSnapshot();
    /// Stores the rigged channels' present states into the active snapshot.
    void copyTargetChansToActiveSnapshot();
    /// Bracket several setActiveSnapshot calls (a slider drag) as one undo
    /// step of the active snapshot and every rigged channel.
    void willSetActiveSnapshot();
    void didSetActiveSnapshot();
    bool isInActiveSnapshotChange() const { return _inActiveSnapshotChange; }
    /// The active snapshot's ID; 0 for none.
    std::uint32_t getActiveSnapshotID() const;
    /// Makes snapshot `id` active (0: none): the value channel takes its
    /// position, the scene's running renders stop, and, in a scene, every
    /// registered rig behaviour loads that snapshot's stored state into its
    /// channel; with `keepEdits` the channels' present states are first
    /// saved into the snapshot that was active. Nothing when it already is
    /// active or when the widget has no such snapshot.
    void setActiveSnapshot(std::uint32_t id, bool keepEdits);
    /// Whether `channel` may be rigged at all: not rigged already, not a
    /// curve, over-range or rig-behaviour channel, accepted by its object.
    static bool CanRigChannel(const QVChannelBase* channel);
    /// Whether an enabled rig behaviour drives `channel` (a folder: any
    /// channel below it).
    static bool IsChannelRigged(const QVChannelBase* channel);
    /// A widget refuses its own channels except its value channel.
    bool canRigChannel(const QVChannelBase* channel) const override;
    /// IDs of the objects, and of their scene nodes, whose channels the
    /// widget drives (added to `ids`).
    void getRiggedObjectIDs(std::set<std::uint32_t>& ids) const;
    void getRiggedNodeIDs(std::set<std::uint32_t>& ids) const;

    // --- Edit mode ----------------------------------------------------------------------

    /// Opens edit mode: the value channel is switched off and the document
    /// hands every channel about to change to willModifyChannel.
    void willStartEditMode();
    /// Notes a channel about to change in edit mode (a compound's component
    /// notes its whole parent, once) with its state before the change.
    void willModifyChannel(QVChannelBase* channel, std::uint32_t flags);
    /// Ends edit mode: every noted channel that changed is rigged so that the
    /// snapshot at the widget's value holds its new state and the others the
    /// state before.
    void willEndEditMode();
    /// Ends edit mode keeping the changes, rigging nothing.
    void willCancelEditMode();
    /// Leaves edit mode for good when this widget is the document's
    /// edit-mode widget (its scene goes away, the document closes).
    void cancelEditMode();
    /// What closes a widget's edit-mode window, cancelling (the interface
    /// installs it); it answers whether the widget had a window.
    using EditModeWindowCanceller = bool (*)(QVRigWidget* widget);
    static void setEditModeWindowCanceller(EditModeWindowCanceller canceller);
    bool isInEditMode() const { return _inEditMode; }
    const std::vector<QVRigEditModeEntry>& getEditModeEntries() const { return _editModeEntries; }
    /// Whether two channel trees hold equal curves, child by child.
    static bool areChannelValuesEqual(const QVChannelBase* a, const QVChannelBase* b);
    /// Kept for subclasses; a widget has no channels that cannot be cloned.
    virtual void detectNonCloneableChan(QVChannelBase* channel);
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
    /// A slider's value is shown on its range (offset = minimum, scale =
    /// maximum − minimum); the value channel is switched on.
    bool parseEnd(KWSerializerReadStream& stream) override;

    bool canHaveEffects() override { return false; }
    bool canCopy() const override { return false; }
    /// The lists' icons by kind: checkbox, pop-up, else slider.
    KWString getIconName() const override;
    KWString getIconNameBW() const override;
    std::uint32_t getIconID() const override;
    /// Also renames the value channel; with `withUndo` the value channel's
    /// name comes back on undo.
    void setName(const KWString& name, bool withUndo = false) override;
    void dirty() override;
    void didAddToScene(QVScene* scene) override;
    void willRemoveFromScene(QVScene* scene) override;
    void didUndoLastChange() override;
    void restoreStateForUndo(const QVSceneNode& saved) override;
    /// Deleting the widget deletes the rig behaviours it drives, in the same
    /// undo step.
    bool deleteThis(QVChannelBase* channel) override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                 std::uint32_t b) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1, std::uint32_t op2,
                              std::uint32_t op3, std::uint32_t flags, const CMTime& t) override;

protected:
    /// Sets the kind without making channels (the aspect-ratio widget makes
    /// its value channel with its first snapshot or ratio).
    void setKind(std::uint32_t kind) { _kind = kind; }
    /// Makes the snapshots folder and the active snapshot when missing.
    virtual void makeSnapshotChannels();
    /// Removes and deletes the value channel, the active snapshot and the
    /// snapshots folder with every snapshot.
    void dropSnapshotChannels();

private:
    /// Takes over the channels a copy of the node brought, or makes them.
    void adoptChannels();
    /// Makes the options folder when missing.
    QVChannelFolder* makeOptionsFolder();
    /// Removes and deletes the value, range and initial-value channels and
    /// every snapshot.
    void dropWidgetChannels();
    void clearEditModeEntries();
    /// Applies the slider range to the value channel's display.
    void applySliderRange();
    /// The snapshot with that ID's list index, or -1.
    int indexOfSnapshot(const QVRigSnapshot* snapshot) const;

    QVChannel* _valueChannel = nullptr;
    QVChannelFolder* _optionsFolder = nullptr;
    QVChannelDouble* _sliderMin = nullptr;
    QVChannelDouble* _sliderMax = nullptr;
    QVChannelEnum* _initialValue = nullptr;
    QVChannelUint32* _activeSnapshotID = nullptr;
    QVChannelFolder* _snapshotsFolder = nullptr;
    std::vector<std::unique_ptr<QVRigSnapshot>> _snapshots;
    std::vector<std::uint32_t> _rigBehaviorIDs;
    std::uint32_t _kind = kCheckbox;
    double _valueOffset = 0.0;
    bool _inActiveSnapshotChange = false;
    bool _inEditMode = false;
    std::vector<QVRigEditModeEntry> _editModeEntries;
};
