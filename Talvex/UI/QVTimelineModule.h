#pragma once

#include <Talvex/UI/QVProViewModule.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/state/QVTimelineState.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <widgetry/WGSplitView.h>

#include <cmtime/KWTimeRange.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVAudioMixer;
class QVCurrentFrameField;
class QVProScroller;
class QVTimelineContainerView;
class QVTimelineViewMulti;
class QVTimelinePasteSpecialPanel;
class QVTimingControlModule;
class QVTimingMarkers;
class QVTimingVerticalSplitView;
class WGSegmentedControl;

namespace ui {
class Menu;
}

/// The window module that holds the timeline: a row of small controls and
/// the current frame above, then the layer lists on the left and the
/// timelines on the right of a vertical split (the video timeline above the
/// audio one, each list beside its timeline at the same height). The split
/// between lists and timelines follows the divider of the timing area,
/// which the keyframe editor shares.
///
/// While hidden the module holds the document's notifications back and
/// delivers them, OR-ed into one word, when shown again.
class QV_EXPORT QVTimelineModule : public QVProViewModule,
                                   public WGSplitViewDelegate,
                                   public QVTimingCoordinatorDelegate,
                                   public QVTimeAxisRangeSelect,
                                   public QVTimeAxisFrameChangedTarget,
                                   public QVTimebarSnapsDelegate,
                                   public QVTimelineLayerControllerIF {
public:
    /// Neither the layer lists nor the timelines get narrower than this.
    static constexpr double kMinimumPaneWidth = 240;
    /// The least height of a layer list or timeline in its stack.
    static constexpr double kMinimumStackedHeight = 22;
    /// Space kept before the start and after the end of the scene, in
    /// pixels, when the timeline scrolls.
    static constexpr double kTotalRangeMarginPixels = 43;
    /// The band of the controls above the lists and timelines.
    static constexpr double kButtonRowHeight = 22;
    /// The ruler's height, over the top of the upper timeline.
    static constexpr double kTimeAxisHeight = 22;
    /// The width of a timeline's vertical scroller.
    static constexpr double kScrollerWidth = 15;

    QVTimelineModule();
    ~QVTimelineModule() override;

    /// A "+", "-" or digit typed while a timeline has the focus opens the
    /// timing move pop-up below the timelines; a confirmed entry moves the
    /// selected objects to that frame, or by it for a relative entry.
    /// Answers whether the key was taken.
    bool typeTimeForSelection(const ui::Event& e);
    const char* moduleClassName() const override { return "QVTimelineModule"; }

    ui::Size viewMinSize() const override { return {300, 42}; }
    ui::Size viewMaxSize() const override { return {2147483647.0, 2147483647.0}; }
    bool isViewOrderedBelow() const { return false; }
    bool wantsHeaderBar() const { return false; }
    /// The kit's update, then the coordinator's and the layer lists'.
    void update() override;

    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    void hide(WGViewModule* sender) override;
    void show(WGViewModule* sender) override;
    void unhide(WGViewModule* sender) override;
    /// Starts holding notifications back.
    void moduleDidHide();
    /// Delivers what was held back, once.
    void moduleDidUnhide();

    /// What the timeline shows: the document's state once the view is in a
    /// window, else the module's own defaults.
    QVTimelineState& timelineState() const;

    // --- What is shown ---------------------------------------------------
    /// The state's video (audio) flag while the module is visible.
    bool imageTimelineVisible() const;
    bool audioTimelineVisible() const;
    /// Reads segments 0, 1, 2 (video, audio, keyframe editor) of the control
    /// and shows exactly those.
    void timelineContentsTargetAction(const WGSegmentedControl& control);
    void setVisibilityOfImageTimeline(bool video, bool audio, bool curveEditor);
    /// Shows or hides the video (0) or audio (1) timeline.
    void setTimeline(int index, bool displayed);
    /// Builds (tears down) the video (0) timeline: its layer list in the
    /// left split, its view and scroller in a container of the right split.
    /// The audio timeline (1) comes with its own view.
    void addTimeline(int index);
    void removeTimeline(int index);
    /// The timeline view and the layer list of index 0 or 1, or null.
    QVTimelineViewMulti* timelineView(int index) const;
    QVTimelineLayerCoordinator* layerCoordinator(int index) const;
    /// The context menus the timeline of index 0 or 1 and its layer list
    /// show: over empty space (the gutter), over an object, and the video
    /// object menu's blend modes (the audio timeline has none).
    ui::Menu* gutterMenu(int index) const;
    ui::Menu* objectMenu(int index) const;
    ui::Menu* objectBlendMenu() const { return _objectBlendMenu.get(); }
    /// The upper shown timeline's view (the video one when shown), or null.
    QVTimelineViewMulti* upperTimelineView() const;
    /// The time side of the split between lists and timelines (the right
    /// split holding the timelines' containers), or null before the view.
    ui::View* getTimelineView() const;
    /// The video layer list draws its whole frame (around animations).
    void setDirtyEntireLayerListView(bool entire);
    /// NO hides both timelines; YES does nothing.
    void didToggleTimeline(bool flag);
    bool isShowingKeyframes() const { return timelineState().getDisplayKeyframes(); }
    void setShowKeyframes(bool on);
    void toggleShowKeyframes();
    /// The masks (0), behaviours (1) and effects (2) toggles of the layer
    /// lists, from the sender's segments.
    void modifierTypesTargetAction(const WGSegmentedControl& sender);

    // --- Vertical zoom ---------------------------------------------------
    double verticalZoom() const;
    void updateVerticalZoom(double zoom);
    /// Tells the timing strip's size pop-up which preset the zoom is.
    void updateVerticalZoomPopUp();
    /// The pop-up item (1 to 4) of the first preset within 0.01 of the
    /// zoom, else 5; a zoom below 0 (no timeline) gives 5.
    static int verticalZoomPopUpItem(double zoom);

    // --- Dividers --------------------------------------------------------
    /// Where the time area starts, less the divider.
    double dividerPosition() const;
    void setDividerPosition(double position);
    double dividerThickness() const;
    QVTimingVerticalSplitView* splitView() const { return _verticalSplit.get(); }
    WGSplitView* leftSplit() const { return _leftSplit.get(); }
    WGSplitView* rightSplit() const { return _rightSplit.get(); }
    bool externalModuleIsSettingDividerPosition() const { return _externalModuleIsSettingDividerPosition; }
    void setExternalModuleIsSettingDividerPosition(bool on) { _externalModuleIsSettingDividerPosition = on; }
    QVTimingControlModule* timingControlModule() const { return _timingControlModule; }
    void setTimingControlModule(QVTimingControlModule* module) { _timingControlModule = module; }
    /// Each target view (index 0 and 1, where both exist) keeps its x and
    /// width and takes the source's y and height.
    static void copyVerticalLayoutFrom(const std::array<ui::View*, 2>& from, const std::array<ui::View*, 2>& to);

    void splitViewWillResizeSubviews(WGSplitView& split) override;
    void splitViewDidResizeSubviews(WGSplitView& split) override;
    void splitViewResizeSubviewsWithOldSize(WGSplitView& split, ui::Size oldSize) override;
    double splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider) override;
    double splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider) override;

    // --- Time ------------------------------------------------------------
    /// Made when the view is installed, gone when it is removed.
    QVTimingCoordinator* timingCoordinator() const { return _timingCoordinator.get(); }
    QVTimeAxis* timeAxis() const { return _timeAxis.get(); }
    /// The project markers' strip, over the ruler above the timelines.
    QVTimingMarkers* timingMarkers() const { return _timingMarkers.get(); }
    QVCurrentFrameField* currentFrameField() const { return _currentFrameField.get(); }
    /// The range the timeline scrolls over: the scene's, widened by 43
    /// pixels' worth of time on both sides (none without a scene).
    std::optional<KWTimeRange> getTotalRange() override;
    /// Keeps the display range in the document's timeline state.
    void timeDisplayRangeModified() override;
    /// The ruler's range selection (null: none).
    void timeRangeSelection(const KWTimeRange* range, bool done) override;
    /// The ruler changed the current time.
    void currentFrameChanged() override;
    /// Snaps of the project's markers and of the timelines.
    void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible) override;
    /// The time the ruler's play head is dragged to, else the scene's
    /// (none without a scene). Not the coordinator's question: the
    /// coordinator reads the scene's time itself.
    std::optional<CMTime> currentTimeShown() const;
    bool scrubbing() const;
    void resetDisplayRangeToPlayRange();
    void resetDisplayRangeToProjectDuration();
    /// The coordinator's fit toggle: the play range, then the whole project.
    void resetDisplayRangeToggle();
    /// A pinch: the zoom factor less half the magnification.
    void magnifyWithEvent(double magnification);
    void setHorizontalZoomScroller(std::shared_ptr<WGZoomScroller> scroller);
    /// The scene range widened by `pad` on both sides, the end carried
    /// through the scene's last frame (frame duration `frameDuration`).
    static KWTimeRange widenedRange(const KWTimeRange& scene, const CMTime& pad, const CMTime& frameDuration);
    // --- What the layer lists and timelines ask --------------------------
    void updateMinusButton() override {}
    void updateVerticalZoomButton() override { updateVerticalZoomPopUp(); }
    /// The global time range selection, or null.
    KWTimeRange* getTimeRangeSelection() override { return _rangeSelect ? &*_rangeSelect : nullptr; }
    /// Copies (null: deletes) the selection and shows it on the ruler.
    void setTimeRangeSelection(const KWTimeRange* range) override;
    /// Clears the ruler's selection, which reports back.
    void clearGlobalTimeRangeSelection() override;
    void findSnaps(std::vector<QVTimeSnap>* snaps, bool forceAllVisible) override;
    void setSnapped(bool, const CMTime&) override {}
    bool isSnappedAtTime(const CMTime*) override { return false; }

    // --- Edit commands while a timeline has the focus --------------------
    // Each works on the time range selection across the rows, else on the
    // selected keyframes of the timelines; it answers false when the
    // timeline owns nothing for it, and the command goes on to the
    // responders behind the timeline.

    /// The commands below by name ("cut:", "copy:", "paste:", "delete:",
    /// "rippleDelete:", "selectAll:", "insertTime:", "splitLayers:",
    /// "pasteSpecial:", "renderSelectedRange:").
    static bool isEditCommand(const std::string& command);
    bool performEditCommand(const std::string& command, void* sender);
    /// Whether the command can run now; none when the responders behind
    /// the timeline decide.
    std::optional<bool> validateEditCommand(const std::string& command) const;
    /// Whether a timeline has a time range selection.
    bool hasRangeSelection() const;
    /// Copy, then delete the same thing.
    bool cut(void* sender);
    /// The range of the range-selected rows, else the selected keyframes,
    /// to the pasteboard.
    bool copy(void* sender);
    /// The pasteboard at the range's start; without a range, copied
    /// keyframes onto the selected objects at the playhead.
    bool paste(void* sender);
    /// Clears the range (what follows stays), else deletes the selected
    /// keyframes (one step).
    bool deleteSelection(void* sender);
    /// Removes the range and closes the gap, else removes the selected
    /// objects and closes the gaps they leave among their siblings.
    bool rippleDelete(void* sender);
    /// Every row into the range selection, else every object shown selected.
    bool selectAll(void* sender);
    /// Empty time of the range's length at its start.
    bool insertTime(void* sender);
    /// Splits the selected objects at the current time.
    bool splitLayers(void* sender);
    /// Renders the video timeline's range into the RAM cache (the window's
    /// RAM preview).
    bool renderSelectedRange(void* sender);

    // --- Paste special ----------------------------------------------------
    /// Opens the paste-special panel (made on first use) for the module.
    void pasteSpecial(void* sender);
    /// Which ways the general pasteboard can be pasted now.
    void validatePasteSpecialCanInsert(bool* canInsert, bool* canOverwrite, bool* canReplace) const;
    /// Room of the range's length (or the pasted items') at its start, then
    /// the paste there, in one undo group.
    void pasteSpecialInsert();
    /// The range (or the pasted items' time) cleared, then the paste there,
    /// in one undo group.
    void pasteSpecialOverwrite();
    /// The paste exchanges the targeted content (the drag manager's undo).
    void pasteSpecialReplace();
    QVTimelinePasteSpecialPanel* pasteSpecialPanel() const { return _pasteSpecialPanel.get(); }
    /// Appends the identifiers of the scene's selected objects.
    static void saveSelection(std::vector<std::uint32_t>* list, QVScene* scene);
    /// Selects exactly the listed objects that still exist.
    static void restoreSelection(const std::vector<std::uint32_t>* list, QVScene* scene);

    /// The nudge commands while a timeline has the focus ("nudgeLeft:" …
    /// "nudgeDownBig:"): left and right move the selection by one frame (ten
    /// for the big ones) in the video timeline, then in the audio one; up
    /// and down do nothing. Answers false for any other command.
    static bool isNudgeCommand(const std::string& command);
    bool performNudgeCommand(const std::string& command);
    void nudgeLeft() { nudgeFrames(-1); }
    void nudgeRight() { nudgeFrames(1); }
    void nudgeLeftBig() { nudgeFrames(-10); }
    void nudgeRightBig() { nudgeFrames(10); }
    void nudgeUp() {}
    void nudgeDown() {}
    void nudgeUpBig() {}
    void nudgeDownBig() {}

    bool isSnapping() const { return _isSnapped; }
    void toggleSnapping();

    /// The document's notification word: held back while hidden, else
    /// passed to the module's time views.
    void notify(std::uint32_t flags) override;
    /// Called with each word the module passes on (tests watch it).
    std::function<void(std::uint32_t)> notificationDelivered;
    /// Asks the render queue to read the scene's sound ahead from a time.
    void postAudioPrefetchInstruction(const CMTime& time);
    /// Plays the sound while the ruler scrubs with Option held (made on
    /// first use), or null.
    QVAudioMixer* audioMixer() const { return _audioMixer.get(); }

    // The views of the module (made with its view).
    WGSegmentedControl* resetRangeButton() const { return _resetRangeButton.get(); }
    WGSegmentedControl* snappingControl() const { return _snappingControl.get(); }
    WGSegmentedControl* showKeyframesControl() const { return _showKeyframes.get(); }
    WGSegmentedControl* layerListTools() const { return _layerListTools.get(); }

protected:
    std::shared_ptr<ui::View> makeView() override;
    void layoutSubmodules() override;

private:
    /// The document the edit commands work on.
    QVDocument* editDocument() const;
    /// Paste special's insert (else overwrite).
    void pasteSpecialEdit(bool insert);
    std::unique_ptr<QVTimelinePasteSpecialPanel> _pasteSpecialPanel;
    std::unique_ptr<QVAudioMixer> _audioMixer;
    void nudgeFrames(int frames);
    /// A current-time word while the ruler scrubs: the sound follows.
    void scrubAudio();
    void updateLayerListTools();
    bool isSelfOrAbove(const WGViewModule& module) const;
    /// The header and the ruler go to the upper timeline shown; the layer
    /// lists take their rectangles again and the zoom pop-up follows.
    void placeHeaderOnUpperTimeline();
    /// The audio timeline stands while the state's audio flag is on, with or
    /// without sound in the project (empty then): a scene change that finds
    /// the flag and the timeline apart (a state read again, a flag set
    /// behind the module's back) builds or removes it. Run on the main loop
    /// after the change, so that no view is taken down under the event that
    /// changed the scene.
    void followAudioLayer();
    void postFollowAudioLayer();
    bool _followAudioLayerPosted = false;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);

    /// The layer lists of the video (0) and audio (1) timelines, and their
    /// views in the left split.
    std::array<std::shared_ptr<QVTimelineLayerCoordinator>, 2> _layerCoordinators;
    std::array<ui::View*, 2> _leftViews{};
    /// The timelines' containers in the right split, each holding its
    /// timeline view and scroller.
    std::array<std::shared_ptr<QVTimelineContainerView>, 2> _rightViews;
    std::array<std::shared_ptr<QVTimelineViewMulti>, 2> _timelineViews;
    std::array<std::shared_ptr<QVProScroller>, 2> _scrollers;
    /// The context menus: the video timeline's gutter, object and blend
    /// menus, the audio timeline's gutter and object menus. Their layer
    /// lists show the same ones.
    std::shared_ptr<ui::Menu> _menu;
    std::shared_ptr<ui::Menu> _objectMenu;
    std::shared_ptr<ui::Menu> _objectBlendMenu;
    std::shared_ptr<ui::Menu> _audioMenu;
    std::shared_ptr<ui::Menu> _audioObjectMenu;
    void makeMenus();
    std::unique_ptr<QVTimingCoordinator> _timingCoordinator;
    std::shared_ptr<QVTimeAxis> _timeAxis;
    std::shared_ptr<QVTimingMarkers> _timingMarkers;
    std::shared_ptr<QVCurrentFrameField> _currentFrameField;
    QVTimelineState* _timelineState = nullptr;
    std::unique_ptr<QVTimelineState> _ownState;
    KWTimeRange _totalRange;
    std::optional<KWTimeRange> _rangeSelect;
    QVTimingControlModule* _timingControlModule = nullptr;
    bool _isSnapped = false;
    bool _externalModuleIsSettingDividerPosition = false;

    std::shared_ptr<QVTimingVerticalSplitView> _verticalSplit;
    std::shared_ptr<WGSplitView> _leftSplit;
    std::shared_ptr<WGSplitView> _rightSplit;
    std::shared_ptr<ui::View> _timelineButtonView;
    std::shared_ptr<ui::View> _rightSplitHeader;
    std::shared_ptr<WGSegmentedControl> _resetRangeButton;
    std::shared_ptr<WGSegmentedControl> _snappingControl;
    std::shared_ptr<WGSegmentedControl> _showKeyframes;
    std::shared_ptr<WGSegmentedControl> _layerListTools;
};
