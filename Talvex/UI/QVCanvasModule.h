#pragma once

#include <Talvex/UI/QVProViewModule.h>
#include <Talvex/Viewer/QVInfoBarStatusText.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWUUID.h>
#include <ui/Color.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HKOnScreenControl;
class KWBitmap;
class QVAudioMasterTrack;
class QVAudioMixer;
class QVDropTargetInfo;
class QVOnScreenControlComponent;
class QVOverlay;
class QVRenderParams;
class QVRenderState;
class QVTransformNode;
class VxCamera;
class QVCacheDisplayCanvas;
class QVCacheDisplayManager;
class QVCanvasState;
class QVCanvasView;
class QVDocumentKeyResponder;
class QVTimelineViewForViewer;
class QVTimebarView;
class QVCanvasInfoBarView;
class QVBorderedView;
class QVCanvasInactiveRangeView;
class QVCanvasTimingContainerView;
class QVClickableProgressIndicator;
class QVGLViewer;
class QVScene;
class QVSceneNode;
class QVChannelBase;
class QVTool;
class QVToolbarModule;
class QVToolbarSegmentedControl;
struct QVToolbarSegmentObject;
struct QVToolbarSegmentItem;
class QVViewerState;
class WGPopUpButton;
class WGSegmentedControl;
namespace ui {
class Image;
struct Event;
struct Rect;
}

namespace rt {
class Pasteboard;
class RunLoopTimer;
}
namespace ui {
class Menu;
class MenuItem;
class View;
}

/// The canvas area of the project window. It owns the split canvas view
/// (one to four viewers, each showing one of the document's four viewer
/// states), keeps which viewer is active and the layout of the sub-views,
/// moves the scene's current time, forwards the canvas operations of the
/// menus and key commands to the active viewer or to every viewer, carries
/// the view menus (zoom, view mode, resolution, quality, overlays and
/// display switches) and validates their items, and positions the playhead
/// (go to start or end, step by frames). It also carries the transport's
/// state: playing (no frames are played yet), the loop mode, the master
/// track's mute and the record switch.
class QV_EXPORT QVCanvasModule : public QVProViewModule {
public:
    QVCanvasModule();
    ~QVCanvasModule() override;
    const char* moduleClassName() const override { return "QVCanvasModule"; }
    ui::Size viewMinSize() const override { return {540, 360}; }

    /// The canvas background colour: sRGB 31/255 grey, opaque.
    static ui::Color qvCanvasBackgroundColor();

    // Installation.
    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;

    // Layout and active viewer.
    /// Rebuilds the canvas in layout 1 to 7 (other numbers lay out as 1);
    /// nothing when the layout is shown already and a viewer is active.
    void setSubViewLayout(int layout);
    int getSubViewLayout() const;
    /// The sub-view menu's action: the item's tag is the layout.
    void setSubViews(ui::MenuItem* item);
    void setActiveView(QVGLViewer* viewer);
    QVGLViewer* activeView() const { return _activeView.get(); }
    /// The active viewer, kept alive for a holder on another thread.
    std::shared_ptr<QVGLViewer> activeViewShared() const { return _activeView; }
    /// Which frames of the project are in the RAM cache (made on first use;
    /// it renders with the active viewer's parameters).
    QVCacheDisplayManager* cacheDisplayManager();
    /// The viewer state of the active viewer, and of a given viewer.
    QVViewerState* activeViewerState() const;
    QVViewerState* getViewerStateForView(const ui::View* viewer) const;
    QVCanvasView* canvasView() const { return _canvasView.get(); }
    /// The mini timeline under the canvas: the selected objects' bars over
    /// the whole scene.
    QVTimelineViewForViewer* miniTimeline() const { return _timeline.get(); }
    /// The mini timeline's height in points.
    static constexpr double kMiniTimelineHeight = 16;
    /// The time bar over the mini timeline: the play range, its handles and
    /// the current time over the whole scene, shown with the mini timeline.
    QVTimebarView* timebar() const { return _timebar.get(); }
    /// Whether the current time is being dragged in the time bar.
    bool isScrubbingInTimebar() const;
    /// Shows the mini timeline with its time bar under the canvas (the
    /// canvas gives up their height) or hides them; hidden until asked for,
    /// so the canvas keeps the whole module.
    void setShowsMiniTimeline(bool show);
    bool showsMiniTimeline() const { return _showsMiniTimeline; }
    /// The canvas view's viewers, in sub-view order.
    std::vector<QVGLViewer*> viewers() const;

    // The header bar over the canvas and the footer under it.
    /// The header bar's height in points.
    static constexpr double kHeaderBarHeight = 22;
    /// The bar over the canvas that holds the five view pop-ups: zoom, view
    /// mode, resolution, layout and the view options.
    ui::View* moduleHeaderAccessoryView() const;
    WGPopUpButton* zoomPopUpControl() const { return _zoomPopUpControl.get(); }
    WGPopUpButton* viewPopUpControl() const { return _viewPopUpControl.get(); }
    WGPopUpButton* viewModePopUpControl() const { return _viewModePopUpControl.get(); }
    WGPopUpButton* resolutionPopUpControl() const { return _resolutionPopUpControl.get(); }
    WGPopUpButton* subviewPopUpControl() const { return _subviewPopUpControl.get(); }
    /// The footer under the canvas: while the mini timeline shows, its
    /// ground with the time bar, the mini timeline and the transparent
    /// layer over it.
    QVBorderedView* footerControlsView() const { return _footerControlsView.get(); }
    QVCanvasTimingContainerView* timingContainerView() const { return _timingContainerView.get(); }
    QVCanvasInactiveRangeView* inactiveRangeView() const { return _inactiveRangeView.get(); }
    /// The pop-ups show what they choose: the zoom (or the fit with its
    /// value, or the custom percentage), the view mode, the resolution and
    /// the layout of the active viewer's state; the view options pop-up
    /// keeps its own title.
    void updateHeaderPopUps();
    /// An item of a header pop-up's menu was chosen: its state is brought
    /// up to date and its action performed, then the pop-ups follow.
    void performHeaderMenuItem(ui::MenuItem* item);

    // Notifications.
    void notify(std::uint32_t flags) override;
    /// With 0x20 in `flags`, a selection change first sets whether it resets
    /// the tool; then posts the flags to the document.
    void postNotification(std::uint32_t flags, bool updateToolOnSelectionChanged);
    void setUpdateToolOnSelectionChanged(bool on) { _updateToolOnSelectionChanged = on; }
    bool updateToolOnSelectionChanged() const { return _updateToolOnSelectionChanged; }
    bool inhibitOSCUpdate() const { return _inhibitOSCUpdate; }
    void setInhibitOSCUpdate(bool inhibit) { _inhibitOSCUpdate = inhibit; }
    std::uint32_t OSCState() const { return _OSCState; }
    void setOSCState(std::uint32_t state) { _OSCState = state; }

    // The current canvas tool and onscreen-control class.
    QVTool* getCurrentTool() const { return _pCurrentTool.get(); }
    /// A reference that keeps the current tool alive across a switch.
    std::shared_ptr<QVTool> getCurrentToolShared() const { return _pCurrentTool; }
    QVTool* getLastTool() const { return _pLastTool.get(); }
    std::shared_ptr<QVTool> getLastToolShared() const { return _pLastTool; }
    void setLastTool(std::shared_ptr<QVTool> tool) { _pLastTool = std::move(tool); }
    /// Makes tool current: with notify the old tool ends first and 0x40 is
    /// posted after; the new tool begins, the tool timer follows its refresh
    /// interval and the canvas's cursor rectangles are reset.
    void setCurrentTool(std::shared_ptr<QVTool> tool, QVChannelBase* channel, bool notify = true);
    /// The first registered tool component with classID makes the tool
    /// through the active viewer; answers whether a tool became current.
    bool setCurrentToolID(const KWUUID& classID, QVChannelBase* channel, bool notify = true);
    const KWUUID& getCurrentOSCClass() const { return _pCurrentOSCClass; }
    void setCurrentOSCClass(const KWUUID& classID) { _pCurrentOSCClass = classID; }
    /// The tool timer redisplays the active viewer every refresh interval.
    void startToolTimer();
    void stopToolTimer();
    bool toolTimerRunning() const { return _pToolTimer != nullptr; }

    // The canvas tool bar: the left control (edit modes, 3-D transform,
    // navigation) and the right one (shapes, paint, text, masks).
    /// Builds both controls (once; again after a rebuild of the viewers).
    void buildToolControls();
    /// The left control and the right one: one segment per item, one
    /// selected at a time, then the items' segments.
    void qv_buildUpCanvasSegmentedControl(QVToolbarSegmentedControl& control,
                                          const std::vector<QVToolbarSegmentItem>& items);
    void qv_buildUpToolbarSegmentedControl(QVToolbarSegmentedControl& control,
                                           const std::vector<QVToolbarSegmentItem>& items);
    /// Each item's segment: a single choice, or a menu of the choices whose
    /// tool can be made (the others are dropped) showing the first.
    void qv_buildUpSegmentedControl(QVToolbarSegmentedControl& control, const std::vector<QVToolbarSegmentItem>& items);
    /// The segment's image and tool tip from a choice (the tool's own tool
    /// tip when the choice has none).
    void qv_setupSegmentedControl(QVToolbarSegmentedControl& control, int segment, const QVToolbarSegmentObject& object);
    /// The image of a glyph number (read once per process).
    static const ui::Image& toolGlyphImage(std::uint64_t glyph);
    /// The size of a tool segment without a menu (one with a menu is wider
    /// by its menu zone).
    static constexpr double kToolSegmentWidth = 28;
    static constexpr double kToolSegmentHeight = 24;
    /// The control one of whose segments shows `menu`, or none.
    QVToolbarSegmentedControl* qv_segmentedControlHostingMenu(const ui::Menu* menu) const;
    QVToolbarSegmentedControl* viewToolControl() const { return _viewSegmentedControl.get(); }
    QVToolbarSegmentedControl* shapeToolControl() const { return _shapeSegmentedControl.get(); }
    /// Both controls, left then right (null before they are built), for
    /// the toolbar that shows them.
    std::vector<std::shared_ptr<QVToolbarSegmentedControl>> toolControls() const
    {
        return {_viewSegmentedControl, _shapeSegmentedControl};
    }
    /// A click on a segment of either control (menuItem none), or on an
    /// item of a segment's menu; doubleClick: the current event is one.
    void qv_segmentedControlPressed(QVToolbarSegmentedControl* control, ui::MenuItem* menuItem, bool doubleClick);
    void qv_setEditToolWithSegmentObject(const QVToolbarSegmentObject& object);
    void qv_setToolWithSegmentObject(const QVToolbarSegmentObject& object);
    void qv_setShapeOrMaskToolWithSegmentObject(const QVToolbarSegmentObject& object);
    /// The menu item of a segment's menu standing for entry (or none).
    ui::MenuItem* menuItemForSegment(QVToolbarSegmentedControl* control, int segment, std::size_t entry) const;
    /// The tool bar's add-layer control: segment 1 adds an emitter, any
    /// other a replicator, through the document's key responder.
    void addLayerSegmentControlAction(WGSegmentedControl& control);
    /// The key and menu responder of the window's document (none outside a
    /// project window).
    QVDocumentKeyResponder* documentKeyResponder() const;
    bool canUseToolWithClassID(const KWUUID& classID);
    bool canUseAdjustTool();
    bool canUseShapeTool();
    bool canWalk3D();
    bool isOSCActive(const KWUUID& classID);

    // Time.
    /// Moves every viewer and the scene to `time` and posts notification 2;
    /// nothing when the active viewer is there already. While playing, the
    /// toolbars' frame number follows at most every 0.2 s.
    void setCurrentTime(const CMTime& time);
    void updateDisplayAtCurrentFrame();
    /// Seconds of the clock the frame-number throttle reads (wall clock).
    void setClock(std::function<double()> clock) { _clock = std::move(clock); }

    // Maximise button.
    void setFullScreenControlState();
    void fullscreenSegmentedControlAction(void* sender);
    WGSegmentedControl* fullscreenControl() const { return _canvasFullscreenControl.get(); }

    // Other operations.
    /// An alert sheet: "title", "ok" (the button) and "info" (the message).
    void showAlert(const std::map<std::string, std::string>& alert);
    /// The last alert shown (title, button, message), for hosts without sheets.
    const std::map<std::string, std::string>& lastAlert() const { return _lastAlert; }
    void startProgressSpinner();
    void stopProgressSpinner();
    bool isProgressSpinnerAnimating() const;
    QVClickableProgressIndicator* progressIndicator() const { return _progressIndicator.get(); }
    void undoAction();
    void redoAction();
    void resetAnticipateROI();
    void postRedisplayToSubViews();

    // Forwarded to the active viewer.
    void selectCamera(std::uint32_t type, bool animate);
    /// The active view shows the node alone, or returns from it.
    void isolateObject(QVSceneNode* node);
    void resetCamera(void* sender);
    void selectNextCamera(void* sender);
    void selectCurrentCamera(void* sender);
    void frameAll(void* sender);
    void frameObject(void* sender);
    void setZoom(double zoom, double centerX, double centerY);
    double getZoom() const;
    void fitInWindow();
    void zoomToOneHundred();
    void zoomToFitInWindow();
    void zoomInKeepCentered();
    void zoomOutKeepCentered();
    /// Expose in the active view, opened or, when open, closed: every layer,
    /// the layers at the current time, every object, the objects at the
    /// current time.
    void enableExposeAllLayers();
    void enableExposeLayers();
    void enableExposeAllObjects();
    void enableExposeObjects();
    /// The expose overlay's word of an expose command ("enableExposeLayers:"
    /// ...), 0 for another action.
    static std::uint32_t exposeWordOf(const std::string& action);
    bool isPlaying() const;
    /// The active viewer's did-preroll flag.
    void setDidPreroll(bool didPreroll);
    void focusOnObject(void* sender);
    void zoomToFullScreen();
    void zoomFitToFill(const ui::Rect& screenRect);
    void zoomCenteredWithRect(const ui::Rect& screenRect, bool zoomIn);
    /// The nudges answer whether the active viewer's controls or tool moved
    /// anything (false without an active viewer).
    bool nudgeUp(void* sender);
    bool nudgeDown(void* sender);
    bool nudgeLeft(void* sender);
    bool nudgeRight(void* sender);
    bool nudgeUpBig(void* sender);
    bool nudgeDownBig(void* sender);
    bool nudgeLeftBig(void* sender);
    bool nudgeRightBig(void* sender);
    void toggleSnapping(void* sender);
    void cycleOSCsForward(void* sender);
    void cycleOSCsBackward(void* sender);
    void commonOnScreenControls(std::vector<QVOnScreenControlComponent*>& list);
    bool customKeyEquivalent(const ui::Event& e);
    void enableExposeForDrop(rt::Pasteboard* board, QVDropTargetInfo* info);
    bool isExposeEnabled() const;
    QVOverlay* getExposeOverlay() const;
    void disableExpose();
    QVOverlay* getObjectHighlightOverlay() const;
    void enableObjectHighlight();
    void disableObjectHighlight();
    QVRenderState* getRenderState();
    void getRenderParams(QVRenderParams& params, bool forTexture, const CMTime& time);
    /// The active viewer's last picture; none without an active viewer.
    std::shared_ptr<KWBitmap> createRenderedImage();
    const VxCamera* getCamera() const;
    QVSceneNode* getIsolatedNode() const;
    QVSceneNode* getIsolatedIncludeAnimating() const;
    void setIgnoreTransformationsForElement(QVTransformNode* element);
    /// The onscreen controls of the active viewer transform their selected
    /// points at the time.
    void transformPointsWithTime(const CMTime& time);
    /// The menu command: at the scene's current time.
    void transformPoints(void* sender);
    QVAudioMixer* getAudioMixer() const;
    bool isVideoOutputEnabled() const;
    bool didPreroll() const;

    // Forwarded to every viewer.
    void invalidatePendingRenders();
    void updateRenderManager();
    void updateOnScreenControls();
    void postRenderInstruction();
    void toggleVideoOutput();
    /// The window lost the keyboard: no viewer keeps a space-bar quick
    /// switch (the module calls it when its window resigns key).
    void doResignKeyWindow();

    /// A command performed by the active viewer (false without one or when
    /// it has no such command).
    bool activeViewPerformSelector(const std::string& command, void* object = nullptr);
    /// A command performed by every sub-view of the canvas, in order.
    void allViewsPerformSelector(const std::string& command, void* object = nullptr);
    void performTimebasedSelector(const std::string& command, void* object = nullptr);
    /// The control's part under the event, and its selection by the event.
    static std::int32_t performHitCheckForEvent(const ui::Event& e, HKOnScreenControl& osc);
    static void performSelectForEvent(const ui::Event& e, HKOnScreenControl& osc);

    /// Shows or hides the HUD.
    void toggleMiniInspector(void* sender);
    /// The progress button: shows or hides the optical-flow analysis window.
    void progressClicked(void* sender);
    /// Whether the time bar is being scrubbed.
    bool scrubbing() const { return isScrubbingInTimebar(); }
    /// The project window's tool bars (the second may be missing).
    QVToolbarModule* qv_toolbarModule() const;
    QVToolbarModule* qv_secondaryToolbarModule() const;
    /// The observer of pane visibility changes.
    void qv_paneVisibilityChanged();

    // View options and menus.
    ui::Menu* zoomMenu() const { return _zoomMenu.get(); }
    ui::Menu* viewModeMenu() const { return _viewModeMenu.get(); }
    ui::Menu* resolutionMenu() const { return _resolutionMenu.get(); }
    ui::Menu* viewMenu() const { return _viewMenu.get(); }
    ui::Menu* subviewMenu() const { return _subviewMenu.get(); }
    /// The zoom menu's item tags: a positive tag is a percentage (its base
    /// value times the display's backing scale), 0 fits the view, -1235 is
    /// the custom item showing a zoom no item has and -1234 its separator.
    static constexpr long kZoomFitTag = 0;
    static constexpr long kZoomCustomTag = -1235;
    static constexpr long kZoomCustomSeparatorTag = -1234;
    /// The zoom menu's base percentages, in item order.
    const std::vector<std::int32_t>& zoomMenuTags() const { return _zoomMenuTags; }
    /// The tag of a zoom item of base `base` on a display of backing scale
    /// `scale`.
    static long zoomTagForScale(std::int32_t base, double scale);
    void setZoom(ui::MenuItem* item);
    void updateZoomPopup();
    void updateZoomPopupTags(float scale);
    /// The zoom pop-up's selected item, and whether the custom item (and its
    /// separator) show.
    ui::MenuItem* zoomPopUpSelection() const { return _zoomSelection; }
    bool isZoomCustomItemShown() const { return _zoomCustomShown; }
    /// The fit item's title and, when it shows a value, how many of its
    /// first characters are drawn in the regular (not the inactive) style.
    std::size_t zoomFitTitleRegularLength() const { return _zoomFitRegularLength; }

    void setViewMode(ui::MenuItem* item);
    void toggleCurrentAlphaViewMode(void* sender);
    void setViewModePopUpControlGlyph();
    /// The image the view-mode pop-up shows for a view mode.
    static const char* viewModeGlyph(std::uint32_t mode);
    const std::string& viewModePopUpGlyph() const { return _viewModeGlyph; }

    void setResolution(ui::MenuItem* item);
    void setDynamicResolution(ui::MenuItem* item);
    void setResolutionMode(std::uint32_t mode);
    std::uint32_t getResolutionMode() const;

    void setRenderQuality(ui::MenuItem* item);
    /// Quality 0 to 6 to all four viewer states of the document.
    void setRenderQVQuality(int quality);
    std::uint32_t getRenderQuality() const;
    /// Sets a viewer state to a quality: quality and text quality, best
    /// resampling only at 6, shape anti-aliasing above 0, 3-D intersection
    /// anti-aliasing only at 6.
    static void applyRenderQuality(QVViewerState& state, int quality);
    /// Whether the three quality switches differ from what the state's text
    /// quality sets.
    static bool hasCustomRenderQuality(const QVViewerState& state);

    // ---- the info bar under the canvas ----
    /// The strip's parts, laid out from x = 0 at y = 1.
    enum class InfoBarPart { rgbFloat, rgbPercent, hsv, position, fps, objectStatus };
    struct InfoBarPlacement {
        InfoBarPart part;
        double x = 0.0;
        double y = 1.0;
        double width = 0.0;
    };
    /// What the strip shows: the value fields by part, the swatch and whether
    /// the numbers take the out-of-gamut warning colour.
    struct InfoBarContent {
        std::string red, green, blue, alpha;
        std::string x, y;
        std::string fps;
        std::string status;
        /// The status text's coloured stretches (none: the strip's colour).
        std::vector<QVInfoBarStatusText::Run> statusRuns;
        float swatch[4] = {0, 0, 0, 0};
        bool outOfGamut = false;
        int redraws = 0;
        int samples = 0;
    };
    static double infoBarPartWidth(InfoBarPart part);
    /// The event's film point (x times the pixel aspect ratio) to
    /// updateInfoBarWithFilm.
    void updateInfoBarWithEvent(const ui::Event& e, QVGLViewer* viewer);
    void updateInfoBarWithFilm(const double point[2], QVGLViewer* viewer);
    /// The periodic frame-rate update while playing (rounded).
    void updateInfoBarFrameRate();
    void displayObjectStatusView();
    /// The status text (none keeps the old one) in place of the other parts.
    void updateInfoBarObjectStatus(const std::string* status);
    /// The same with coloured stretches.
    void updateInfoBarObjectStatus(const QVInfoBarStatusText& status);
    void hideInfoBarObjectStatus();
    const std::vector<InfoBarPlacement>& infoBarParts() const { return _infoBarParts; }
    const InfoBarContent& infoBarContent() const { return _infoBar; }
    /// The strip that draws the info bar along the foot of the canvas.
    QVCanvasInfoBarView* infoBarView() const { return _infoBarView.get(); }
    /// Shows the strip while it has parts and redraws it.
    void refreshInfoBarView();
    /// Wall-clock seconds the frame-rate throttle reads.
    void setInfoBarClock(std::function<double()> clock) { _infoBarClock = std::move(clock); }
    /// The HSV readout's rule: hue in degrees, saturation and value in
    /// percent, each truncated.
    static void infoBarHSV(float red, float green, float blue, int& hue, int& saturation, int& value);
    /// A pointer coordinate as the position part shows it: truncated, far
    /// values clamped to the int range first.
    static int infoBarCoordinate(double v);

    void setViewGamut(ui::MenuItem* item);
    int getViewGamut() const;
    int getSanitizedViewGamut() const;
    KWColorSpaceHandle getColorSpaceForViewGamut() const;

    void setOSCOption(ui::MenuItem* item);
    void setOverlayOption(ui::MenuItem* item);
    void setOverlayOption(int bit, bool on);
    void setOverlayOptionForAllViews(int bit, bool on);

    void toggleShowMotionBlur(ui::MenuItem* item);
    void toggleShowFrameBlending(ui::MenuItem* item);
    void toggleShowLighting(ui::MenuItem* item);
    void toggleShowShadows(ui::MenuItem* item);
    void toggleShowReflection(ui::MenuItem* item);
    void toggleShowDepthOfField(ui::MenuItem* item);
    void toggleUseDropZones(ui::MenuItem* item);
    void toggleShowRenderFields(ui::MenuItem* item);
    bool getShowFrameBlending() const;
    bool getShowLighting() const;
    bool getShowShadows() const;
    bool getShowReflection() const;
    bool getShowDepthOfField() const;
    bool getDoRenderFields() const;
    void setDoRenderFields(bool on);

    /// The show-tool-info switch takes the item's state.
    void showToolInfo(ui::MenuItem* item);
    void compensateAspectRatio(ui::MenuItem* item);
    void setViewerDefaultState(void* sender);
    void updateViewOptions();
    /// Whether the item is enabled; sets its check mark.
    bool validateMenuItem(ui::MenuItem& item);
    /// The same for an item of the action (null: only the answer).
    bool validateMenuItem(const std::string& action, ui::MenuItem* item);
    /// The canvas tool bar follows the current tool and selection.
    void updateToolbarState();

    // Positioning.
    /// To the scene's start, or with Shift held the play range's start.
    void goToStart(void* sender);
    /// To the last frame of the scene, or with Shift of the play range.
    void goToEnd(void* sender);
    void gotoHeadOfProject();
    void gotoTailOfProject();
    /// Steps `frames` frames from the active viewer's time, landing on a
    /// frame (rounded up going back, down going forward) within the scene.
    void jogFrameBy(double frames);
    /// The modifier flags of the event being handled (Shift selects the
    /// play range); the application sets them while it dispatches.
    void setCurrentModifierFlags(std::uint32_t flags) { _modifierFlags = flags; }

    // The transport: the active viewer plays; a successful start sets scene
    // flag 128, pausing clears it. Every operation but play-around first
    // gives back the loop mode a play-around took.
    void stopPause();
    void play(void* sender);
    /// From the play range's start.
    void playFromStart(void* sender);
    /// Loops over the selected objects' time (or the play range), then
    /// gives the loop setting back at the next transport operation.
    void playAround(void* sender);
    void restoreLoopModeFromPlayAround();
    void togglePlayPause(void* sender);
    /// Sets the direction; plays when the active viewer does not.
    void playOrStop(bool forward);
    void togglePlayMode(void* sender);
    void pause(void* sender);
    /// Performs a play operation of the viewer (doPlay, doPlayFromStart, …)
    /// on the viewer that plays for the module; answers that viewer, or
    /// null when there is none (nothing is performed).
    QVGLViewer* _performPlaySelector(void (QVGLViewer::*selector)());
    void setPlayForward(bool forward);
    bool isPlayingForward() const;
    /// On every viewer (the preference is the caller's).
    void setPlayMode(int mode);
    int getPlayMode() const;
    /// The record switch, while playing only where the scene allows it.
    void record(void* sender);
    bool isRecording() const;
    /// Flips the master track's mute; nothing without one.
    void muteButtonPressed(void* sender);

    // The buttons under the canvas.
    void goToStartControlAction(void* sender);
    /// Segment 1 steps forward, any other back.
    void previousNextFrameSegmentedControlAction(int segment);
    /// Segment 1 goes to the end, any other to the start.
    void startEndSegmentedControlAction(int segment);
    /// Plays or pauses.
    void playRecordSegmentedControlAction(void* sender);
    /// Switches the play mode between once (0) and loop (1).
    void loopSegmentedControlAction(void* sender);
    /// Mutes or unmutes the scene's master track.
    void muteSegmentedControlAction(void* sender);
    /// Turns the record switch (the scene settings' animate flag) over.
    void recordControlAction(void* sender);

    /// The first master audio track of the window's scene, or null.
    QVAudioMasterTrack* masterAudioTrack() const;
    /// Whether the master track is muted: its mute channel (at time zero).
    static bool isMuted(const QVAudioMasterTrack& track);
    static void setMuted(QVAudioMasterTrack& track, bool muted);

    /// Scene flag set while the canvas plays.
    static constexpr std::uint32_t kPlayingSceneFlag = 128;

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    void registerCommands(ui::View& view);
    /// A tool of the choice's kind made by the active viewer, or none.
    std::shared_ptr<QVTool> toolForSegmentObject(const QVToolbarSegmentObject& object) const;
    /// The active viewer plays the sound exactly while the scene's master
    /// track is there, not muted and enabled; a playing viewer takes a
    /// change of the sound at once.
    void followSceneAudio(QVScene& s, std::uint32_t flags);
    QVScene* scene() const;
    void buildMenus();
    void updateFrameText(const CMTime& time);
    void markViewModeItems();
    void viewOptionsChanged();
    /// Flips the item's state and hands the new state to every viewer.
    void toggleDisplaySwitch(ui::MenuItem* item, void (*apply)(QVGLViewer&, bool));
    /// Play mode on every viewer and in the preferences; the loop button follows.
    void setPlayModeEverywhere(int mode);
    /// Flag 128, the play buttons.
    void startedPlaying();
    /// The active viewer when it shows a scene (it plays), else null.
    QVGLViewer* playingView() const;
    void positionAt(const CMTime& time);
    void stopObservingPanes();
    /// Hands the current and the last tool to the active viewer.
    void handToolsToActiveView();
    /// The header bar and its pop-ups, with their menus.
    void buildHeaderBar();
    void layoutHeaderBar();
    /// Validates the items of a header pop-up's menu as it opens.
    void validateHeaderMenu(ui::Menu& menu);

    std::shared_ptr<QVCanvasView> _canvasView;
    std::shared_ptr<QVTimelineViewForViewer> _timeline;
    std::shared_ptr<QVTimebarView> _timebar;
    std::shared_ptr<QVCanvasInfoBarView> _infoBarView;
    std::shared_ptr<QVBorderedView> _accessoryView;
    std::shared_ptr<WGPopUpButton> _zoomPopUpControl, _viewPopUpControl, _viewModePopUpControl,
        _resolutionPopUpControl, _subviewPopUpControl;
    /// The zoom pop-up's vertical centring in the header bar, in points
    /// (negative: higher).
    double _zoomPopUpControlCenterYLayoutConstraint = 0;
    std::shared_ptr<QVBorderedView> _footerControlsView;
    std::shared_ptr<QVCanvasTimingContainerView> _timingContainerView;
    std::shared_ptr<QVCanvasInactiveRangeView> _inactiveRangeView;
    void layoutCanvasAndMiniTimeline();
    bool _showsMiniTimeline = false;
    std::shared_ptr<ui::View> _moduleView;
    std::shared_ptr<QVGLViewer> _activeView;
    std::unique_ptr<QVCacheDisplayCanvas> _cacheCanvas;
    std::unique_ptr<QVCacheDisplayManager> _pCacheDisplayManager;
    /// The document's notifications reach the RAM-cache display while it
    /// observes (it starts once it shows a cached range).
    void notifyCacheDisplay(std::uint32_t flags);
    QVCanvasState* _canvasState = nullptr;
    bool _donePostLoad = false;
    std::uint32_t _OSCState = 0;
    std::shared_ptr<QVTool> _pCurrentTool;
    std::shared_ptr<QVTool> _pLastTool;
    std::vector<InfoBarPlacement> _infoBarParts;
    InfoBarContent _infoBar;
    std::function<double()> _infoBarClock;
    int _infoLastMouseX = INT32_MIN;
    int _infoLastMouseY = INT32_MIN;
    float _infoLastColor[4] = {-1e30f, -1e30f, -1e30f, -1e30f};
    int _infoLastRate = -1;
    KWUUID _pCurrentOSCClass;
    std::shared_ptr<rt::RunLoopTimer> _pToolTimer;
    std::shared_ptr<QVToolbarSegmentedControl> _viewSegmentedControl;
    std::shared_ptr<QVToolbarSegmentedControl> _shapeSegmentedControl;
    /// Per control and segment, the menu entries kept (the index of each
    /// item's object in its segment's list; dropped tools leave gaps).
    std::vector<std::vector<std::vector<std::size_t>>> _toolMenuEntries;
    std::shared_ptr<WGSegmentedControl> _canvasFullscreenControl;
    bool _updateToolOnSelectionChanged = true;
    bool _inhibitOSCUpdate = false;
    double _lastFPSUpdateTime = 0;
    double _lastFrameTextUpdateTime = 0;
    std::function<double()> _clock;
    std::shared_ptr<ui::Menu> _zoomMenu, _viewMenu, _viewModeMenu, _resolutionMenu, _subviewMenu;
    std::vector<std::int32_t> _zoomMenuTags;
    ui::MenuItem* _zoomSelection = nullptr;
    bool _zoomCustomShown = false;
    std::size_t _zoomFitRegularLength = 0;
    std::string _viewModeGlyph;
    std::map<std::string, std::string> _lastAlert;
    std::shared_ptr<QVClickableProgressIndicator> _progressIndicator;
    std::uint32_t _modifierFlags = 0;
    bool _playing = false;
    std::uint64_t _paneObserver = 0;
    std::uint64_t _resignKeyObserver = 0;
};
