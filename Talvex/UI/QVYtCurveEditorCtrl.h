#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTimebarViewBase.h>

#include <splinery/QVCurveEditorCtrlBase.h>

#include <widgetry/WGSplitView.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVChannelObjectRoot;
class QVCurveEditorModule;
class QVCurveSetListSerializer;
class QVTimeAxis;
class QVTimingMarkers;
class QVCurveEditorState;
class QVDocument;
class QVTimeMarkerSet;
class QVTimingCoordinator;
class QVYtCurveEditorAudioDelegate;
class QVYtCurveEditorView;

namespace rt {
class Pasteboard;
}
namespace ui {
class MenuItem;
struct Event;
}
class WGPopUpButton;
class WGSegmentedControl;

/// The application's curve editor: the automatic sets, the keyboard routing
/// (a digit typed with no keypoint selected goes to the current-frame
/// field), curve-set shortcuts (a set's letter chooses it, digits with
/// Control choose the nth set; with Shift the set's channels join the
/// shown ones), the split between the channel list and the curves, the
/// saved view volume and display range, and the snapshot channels.
///
/// The view volume is stored as (x, top − height, width, height); a stored
/// volume whose width or height is not positive is ignored and the view
/// frames every curve instead.
class QV_EXPORT QVYtCurveEditorCtrl : public QVCurveEditorCtrl,
                                      public QVTimebarSnapsDelegate,
                                      public WGSplitViewDelegate {
public:
    explicit QVYtCurveEditorCtrl(QVCurveEditorAppDelegate* delegate);
    ~QVYtCurveEditorCtrl() override;

    // --- The module and its layout -----------------------------------------------------------
    /// The module holding the editor (not owned; null in a bare editor).
    void setOwnerModule(QVCurveEditorModule* owner) { _pOwner = owner; }
    QVCurveEditorModule* getOwnerModule() const { return _pOwner; }
    /// The narrowest the channel list and the curves side may be.
    static constexpr double kMinimumPaneWidth = 240;
    /// The split between the channel list and the curves (the module's
    /// split view): the list keeps the timing area's divider, the curves
    /// take the rest; a divider dragged by hand stays 240 points from
    /// either edge and is reported to the module's container.
    void splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size oldSize) override;
    double splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider) override;
    double splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider) override;
    void splitViewDidResizeSubviews(WGSplitView& split) override;
    /// The width of the channel list (0 without the module's split view).
    double dividerPosition() const;
    bool externalModuleIsSettingDividerPosition() const { return _externalModuleIsSettingDividerPosition; }
    /// The editor's own time ruler and marker strip (set by the module).
    void setTimeAxis(QVTimeAxis* axis) { _timeAxis = axis; }
    QVTimeAxis* timeAxis() const { return _timeAxis; }
    /// Whether the editor's own time ruler is being scrubbed.
    bool scrubbing() const;
    void setTimingMarkers(QVTimingMarkers* markers) { _timingMarkers = markers; }
    QVTimingMarkers* timingMarkers() const { return _timingMarkers; }
    /// Shown (the timeline is hidden): the ruler and the marker strip over
    /// the curves, which end where the ruler begins, and the curves lead the
    /// coordinator; hidden: the curves take the ruler's place as well.
    void showHideTimeAxis(bool show);
    /// The module's view entered the window: the project's auto-zoom switch
    /// is taken (the snapshot and snapping switches are read from the
    /// project whenever they are asked), the ruler keeps to its place in the
    /// coordinator (in it exactly while shown), its snaps come from this
    /// controller and it draws no markers; the marker strip draws its
    /// markers without the base's background; the toolbar shows the state.
    void moduleViewWasInstalled();
    /// The module's view leaves the window: the ruler leaves the
    /// coordinator (the marker strip takes its time from the curve view and
    /// is never in it).
    void moduleViewWillBeRemoved();

    // --- The document and the coordinator -----------------------------------------------------
    /// The curve view as the application's view (null without one or another kind).
    QVYtCurveEditorView* getYtCurveEditorView() const;
    QVDocument* getQVDocument() const;
    /// The project markers of the scene's own root (null without a scene).
    const QVTimeMarkerSet* getTimeMarkersForScene() const;
    /// The timeline's coordinator the editor scrolls and zooms with (not
    /// owned): the curve view becomes one of its time views (and leaves the
    /// one before), the views are brought up to date and the application
    /// delegate answers the coordinator's range and steps.
    void setTimingCoordinator(QVTimingCoordinator* coordinator);
    /// Another curve view takes the place of the last one among the
    /// coordinator's views.
    void setView(QVCurveEditorViewBase* view) override;
    /// The coordinator the curve view follows; without a curve view, the
    /// one given.
    QVTimingCoordinator* timingCoordinator() const;
    /// A pinch: the coordinator's zoom factor less half the magnification.
    void magnifyGestureWithEvent(const ui::Event& event, double factor);
    /// The view's contents moved sideways by `seconds`: the coordinator's
    /// display range follows and the view takes the range it ends with.
    void didSetViewContentsHorizontalOffset(double seconds);

    /// The library's set-up (the automatic sets made, the first selected).
    void setupController() { setUp(); }
    /// Nothing: the editor keeps its state when its tab is dragged.
    void prepareForDraggingTab() {}
    /// The document's saved state of the editor (null without a document).
    QVCurveEditorState* curveEditorState() const { return documentState(); }
    /// The selected set found again, the coordinator's views brought up to
    /// date, the curves and the waveform refreshed.
    void update();

    // --- Toolbar ----------------------------------------------------------------------------------
    /// The toolbar's segments: 0 clears the custom set, 1 frames every
    /// curve, 2 toggles the snapshot, 3 toggles snapping; others do nothing.
    void curveControl(int segment);
    /// The toolbar control of four segments (clear, fit, snapshot,
    /// snapping; null before the module's view): a click runs its
    /// segment's curveControl, and updateUI shows the switches' states.
    void setCurveControls(std::shared_ptr<WGSegmentedControl> controls);
    WGSegmentedControl* curveControls() const { return _curveControls.get(); }
    /// The toolbar's images, by segment.
    static constexpr const char* kCurveControlImages[4] = {
        "M_KeyframeEditor_ClearKeyframeCurveList", "M_KeyframeEditor_FitKeyframes",
        "M_KeyframeEditor_TakeCurveSnapshot", "M_Timeline_Snapping"};
    /// The clear segment is enabled exactly while a custom set is selected.
    bool clearListButtonEnabled() const { return _clearListEnabled; }
    void refreshClearListButton();
    void refreshFitButton() { updateUI(); }
    /// The library's choice, then the toolbar brought up to date.
    void setSelectedCurveSet(const std::shared_ptr<QVCurveSet>& set) override;
    /// Toggles the view's auto pan.
    void setAutoPan();
    /// Toggles the snapshot of the selected set's curves (kept in the document's state).
    void snapshotChannels();
    bool snapshotChannelsShown() const;
    /// Frames every curve and gives the coordinator the framed time; nothing
    /// without a shown channel.
    void frameAll() override;
    /// Toggles snapping of the edit cursor and of dragged keys (the view's
    /// snapCursor; kept in the document's state).
    void setSnapToTime();
    /// The library's, then the view's snapping taken from the document's state.
    void updateUI() override;
    bool snapToTime() const;
    using QVCurveEditorCtrlBase::setAutoZoom;
    /// Toggles auto zoom (kept in the document's state).
    void setAutoZoom();
    /// Empties the selected custom set, one undo step ("Clear Curve Set"),
    /// posting 0x20000; automatic sets are left alone.
    void clearCustomCurveSet();
    /// Removes a set; the All set is selected afterwards.
    void removeCurveSet(const std::shared_ptr<QVCurveSet>& set) override;

    // --- The time window, through the coordinator -------------------------------------------------
    void setDisplayRange(const KWTimeRange& range);
    /// setDisplayRange, then update.
    void setKWDisplayRange(const KWTimeRange& range);
    void resetDisplayRangeToPlayRange();
    void resetDisplayRangeToProjectDuration();
    void setTimeWindowOrigin(const CMTime& origin, const CMTime& duration);
    void setTimeWindowOffset(const CMTime& offset);
    /// The curves show another time range: the document keeps it.
    void displayRangeChangedTo(const KWTimeRange& range) override;

    // --- Audio ----------------------------------------------------------------------------------
    /// The delegate choosing the waveform's track (it follows the
    /// application delegate's document).
    QVYtCurveEditorAudioDelegate* audioDelegate() const;
    /// Document notifications: 0x8, 0x10 and 0x8000 test whether the
    /// waveform's source changed (0x10 chooses the track again), 0x800 and
    /// 0x1000 have the waveform follow the view's range when there is a
    /// master track, 0x1 and 0x2 scrub or stop scrubbing the audio.
    void notify(std::uint32_t flags);
    /// Marks the shown curves whose channels changed since the last pass
    /// (their curves), or that a changed behaviour drives (a rig: the curve;
    /// any other: the processed curve), and redraws them.
    void updateIfModifiedByBehaviors() override;
    /// Whether the editor's ruler is scrubbing audio (set by the module).
    void setScrubbingAudioQuery(std::function<bool()> query) { _scrubbingAudio = std::move(query); }
    /// Shows or hides the waveform (and keeps the choice in the document).
    void showHideAudio(bool show);
    /// The toolbar's waveform toggle.
    void setShowAudio();
    /// The waveform built again for the shown track.
    void refreshAudio();
    /// The audio pop-up's menu built again, the item of what is shown on.
    void refreshAudioPopUp();
    /// The audio pop-up of the editor's bar (not owned beyond the pointer
    /// it keeps): it shows the track menu, the shown track's item selected;
    /// choosing an item runs it.
    void setWaveformListButton(std::shared_ptr<WGPopUpButton> button);
    WGPopUpButton* waveformListButton() const { return _waveformListButton.get(); }
    /// The item of the pop-up that is on (null before the first build).
    ui::MenuItem* selectedAudioItem() const { return _selectedAudioItem; }
    void menuSetTrackID(ui::MenuItem* item);
    void setTrackID(std::uint32_t id);
    /// The waveform switch, read from the document's state when there is one.
    bool displayAudioWaveform() const;
    void setDisplayAudioWaveform(bool on) override;
    /// How often the waveform was built again (each refresh with a shown
    /// master or track).
    int audioRefreshCount() const { return _audioRefreshes; }

    /// (x, y, width, height) as the project keeps it.
    using StoredVolume = std::array<double, 4>;
    static StoredVolume storedFromVolume(const QVCurveViewVolume& volume);
    static QVCurveViewVolume volumeFromStored(const StoredVolume& stored);
    void currentViewVolumeChangedTo(const QVCurveViewVolume& volume) override;
    std::optional<StoredVolume> savedViewVolume() const { return _saved; }
    /// Restores a stored volume into the view (an unusable one frames all).
    void restoreViewVolume(const StoredVolume& stored);
    /// Shows the volume the document saved with the project (an unusable one
    /// frames every curve); false when it keeps none.
    bool applySavedViewVolume();
    /// The document came: what its project saved of the view (the volume,
    /// the time range) waits for the view's first resize with a size. The
    /// time range is taken only when the editor is shown (shown is true),
    /// once per document: a window opens with the editor hidden, and the
    /// range waits for the first time the user shows it.
    void beginLoading(bool shown);
    bool isLoading() const { return _isLoading; }
    /// The library's resize, then, while loading and once the view has a
    /// size, the saved volume shown and the saved time range given to the
    /// coordinator (so the timeline shows it too).
    void viewDidResize() override;
    /// viewDidResize; true when it showed what the project saved.
    bool viewDidResizeAndRestore();

    /// The current-frame field digits go to (set by the module).
    void setFrameFieldTarget(std::function<void(const std::string&)> target) { _frameField = std::move(target); }
    /// A key of the curve view: true when the editor took it.
    bool handleKey(const std::string& characters, std::uint32_t modifiers);
    /// The clear button (remove every channel of the set) works only on custom sets.
    bool canClearSelectedSet() const;

    // --- Curve sets kept with the project ------------------------------------------------------
    /// Writes the user's curve sets into the scene's list as the project is
    /// saved: a "set" element each, in the editor's order, with its "id",
    /// its "name" and its letter ("shortcut", only when it has one), and a
    /// "curve" child per channel naming the channel's object ("object", the
    /// object ID) and its path below the object's root ("channel"). The
    /// selected set's identifier becomes the list's selection. Elements of
    /// other kinds the list kept from the file stay after the sets.
    void saveCurveSets(QVCurveSetListSerializer& list) const;
    /// Whether the user's sets name their curves relative to their objects
    /// (an object ID and the path below its root), as saveCurveSets writes
    /// them; set from the start and never changed.
    bool useRelativeCurveSets() const { return _useRelativeCurveSets; }
    /// Makes the user's curve sets of a list (those the editor holds are
    /// replaced): each keeps its identifier when no other set has it, its
    /// name, its letter (one lower-case letter; anything else is none) and
    /// the channels that are still found. The list's
    /// selection is selected when a set has that identifier. No undo step.
    void loadCurveSets(const QVCurveSetListSerializer& list);
    /// loadCurveSets with the document's list, once per scene.
    void loadDocumentCurveSets();

    // --- The clipboard --------------------------------------------------------------------------
    /// The channels whose keys are selected, or the shown channels when none
    /// is, in the view's order.
    std::vector<QVChannel*> selectedChannels() const;
    /// The snap targets of a time ruler of the editor: each project marker's
    /// start (coloured only when every target is forced visible) and a
    /// standard marker's last frame (always coloured); the first and last
    /// frame of each shown channel's object; every keyframe time of the
    /// shown channels (coloured when forced visible).
    void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible) override;
    /// The library's automatic sets, with the application's animated and
    /// modified sets (which add the objects behaviours drive).
    void createAutomaticCurveSets() override;
    /// Writes one entry per selected channel to the board: the whole channel
    /// (flags 0x1) without picked keys, else only the picked, enabled keys
    /// (flags 0x9), each clone named with its full display name and found
    /// again through its path below its object's root.
    void copy(rt::Pasteboard& board);
    /// copy and the deletion of the picked keys as one undo step.
    void cut(rt::Pasteboard& board);
    /// Applies the board's entries: to the same parameters of the objects
    /// given (the selected objects), else to the selected channels in order.
    /// Nothing without a selected object in the scene.
    void paste(rt::Pasteboard& board, const std::vector<QVChannelObjectRoot*>& selectedRoots);
    /// Resets the selected channels in one undo step; a retime-frame channel
    /// resets its object's retiming instead.
    void animMenuResetChannel(QVChannel* channel) override;
    void resetSelectedChannels() override;
    /// The editor's channels (those of the All set, then the selected set's)
    /// whose full display names match the keyframe entries on the board,
    /// one a matching entry, in the board's order.
    std::vector<QVChannel*> channelsOnPasteboard(rt::Pasteboard& board) const;
    /// The Edit menu's Paste: on when the drag manager takes the board's
    /// list for one of the selected channels (or, with none, one of the
    /// board's channels).
    bool validatePaste(rt::Pasteboard& board) const;
    /// Menu items of the editor: those of the audio track menu by the audio
    /// delegate, "paste:" as validatePaste, the rest on.
    bool validateMenuItem(ui::MenuItem* item, rt::Pasteboard& board) const;
    /// The keyframe menu's "menuPaste:": off without a selected channel or
    /// as soon as one refuses the board's list.
    bool validateKeyframeMenuItem(ui::MenuItem* item, rt::Pasteboard& board) const;
    /// The editor's default menu's "menuPaste:": the selected channels or,
    /// with none, the board's; off without any, or when one is locked
    /// (its folders' locks count) or refuses the board's list.
    bool validateDefaultMenuItem(ui::MenuItem* item, rt::Pasteboard& board) const;
    /// The context menus' Paste: the board's entries to the selected
    /// channels in order (the list picks channels, not objects).
    void menuPaste(rt::Pasteboard& board);
    /// The curve view's context menus, with the general pasteboard.
    bool validateKeyframeMenuItem(ui::MenuItem* item) override;
    bool validateDefaultMenuItem(ui::MenuItem* item) override;
    void menuPaste() override;

private:
    /// Whether the drag manager takes the board's list for a channel.
    bool acceptsPaste(rt::Pasteboard& board, QVChannel* channel) const;

    QVTimingCoordinator* _timingCoordinator = nullptr;
    QVCurveEditorModule* _pOwner = nullptr;
    QVTimeAxis* _timeAxis = nullptr;
    QVTimingMarkers* _timingMarkers = nullptr;
    bool _externalModuleIsSettingDividerPosition = false;
    bool _clearListEnabled = false;
    std::unique_ptr<QVYtCurveEditorAudioDelegate> _pAudioDelegate;
    std::function<bool()> _scrubbingAudio;
    ui::MenuItem* _selectedAudioItem = nullptr;
    int _audioRefreshes = 0;
    std::shared_ptr<WGPopUpButton> _waveformListButton;
    std::shared_ptr<WGSegmentedControl> _curveControls;

    std::optional<StoredVolume> _saved;
    /// The volume the project saved, read as its document came and shown at
    /// the view's first resize with a size.
    std::optional<StoredVolume> _loadedViewVolume;
    QVCurveEditorState* documentState() const;

    std::function<void(const std::string&)> _frameField;
    /// Whether the project brought a volume along, and whether it was shown.
    bool _stateLookedAt = false;
    bool _projectHadVolume = false;
    bool _savedVolumeShown = false;
    bool _isLoading = false;
    bool _useRelativeCurveSets = true;
    /// The time range the project saved, read as the document came.
    std::optional<KWTimeRange> _loadedDisplayRange;
    const QVCurveEditorState* _rangeReadFrom = nullptr;
    /// The scene whose saved curve sets were read last.
    const void* _curveSetsReadFrom = nullptr;
    /// A module attaches documents (beginLoading): the saved range is read
    /// when the editor is first shown and kept until then.
    bool _loadsSavedRange = false;
};
