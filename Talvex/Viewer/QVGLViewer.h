#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVPlaybackViewer.h>
#include <Talvex/RenderEngine/QVProxyScrub.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/RenderEngine/QVViewPainterViewer.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWTimer.h>
#include <kernwell/KWVector2.h>
#include <reelbase/RBPMRSimpleTimer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KWBitmap;
class KWColor;
class QVDropTargetInfo;
struct NBGLTexture;
class KWImage;
class QVAudioMixer;
class QVDisplayCallback;
class QVFootageScheduler;
class QVFrameQueue;
class QVGLViewerRenderClient;
class QVHMDRender;
class QVNBBuilderJob;
class QVNimbrelViewPainter;
class QVOnScreenControlComponent;
class QVDefaultOverlayComponent;
class QVOverlayComponent;
class QVPlaybackClock;
class QVPlaybackSession;
class QVRenderManager;
class QVRenderParams;
class QVScene;
class QVTimeStrategy;
class QVToolComponent;
class QVViewerDelegate;
class RSTexture;
struct QVRenderResult;
struct QVOSCColor;
namespace rt {
class RunLoopTimer;
}
class HKScale3D;
namespace ui {
struct Font;
class MenuItem;
}

/// The canvas viewer: one per canvas pane. It asks the render engine for
/// frames of its document's scene at the current time (render parameters
/// from its viewer state, the preferences and the scene settings), shows
/// each result as it arrives (a one-slot mailbox filled on the render
/// threads and emptied on the main loop), reacts to the document's
/// notifications, and hosts the onscreen controls, tools and overlays.
///
/// Main thread, except: results arrive on render-queue threads (through the
/// viewer's render client, which outlives the viewer while jobs hold it),
/// and the request parameters are filled on scheduler threads too, from an
/// immutable snapshot of the viewer's inputs that the main thread publishes
/// whenever they change.
class QV_EXPORT QVGLViewer : public QVGLViewerOSC,
                             public QVViewPainterViewer,
                             public QVPlaybackViewer,
                             public HKHostDelegate,
                             public HKViewDelegate {
public:
    /// What the render-parameter fill reads, published by the main thread.
    struct RenderInputs;
    /// A clock in seconds (the region-of-interest stopwatch reads it).
    using Clock = std::function<double()>;

    /// The texture size assumed for requests not at project resolution.
    static constexpr int kViewerTextureLimit = 3547;
    /// The camera transition's length in seconds.
    static constexpr double kCameraAnimationDuration = 0.6666666666666666;

    explicit QVGLViewer(const ui::Rect& frame = ui::Rect());
    ~QVGLViewer() override;

    // ---- life cycle, drawing and viewport ----
    void viewDidMoveToWindow() override;
    void viewWillMoveToWindow(ui::Window* newWindow) override;
    void prepareGL() override;
    /// The view's context goes: the painter and the overlays let go of
    /// the GL objects they keep there.
    void clearGLContext() override;
    void reshape(int pixelWidth, int pixelHeight) override;
    /// Draws one frame: the rendered image, then tools, controls and the
    /// pane border.
    void drawGL() override;
    bool wantsBestResolutionOpenGLSurface() const { return true; }
    void initOpenGL();
    void initializeOpenGL();
    /// True when the draw must be skipped (no image since ignoreNextDisplay).
    bool isIgnoreNextDisplay();
    void setupRenderableArea();
    void updateViewport();
    void updatePanZoom();
    /// Observed on the window's ui::Window::kDidResize while attached.
    void windowDidResize();
    /// A 360 project's headset renderer on attach: output per the
    /// preference once per headset session, the scene and virtual screen
    /// handed over, mirroring resumed.
    void attachHeadset();
    void adjustProjectView(bool flag);
    void setMaximumWindowSize();
    void setUnrestrictedWindowSize();
    void markNeedingDisplay();
    void drawVideoOutput();
    bool displayQueueEmpty() const;
    QVRenderState* getRenderState() override;
    void setIgnoreTransformationsForElement(QVTransformNode* element) override;
    QVAudioMixer* getAudioMixer() const { return _pAudioMixer; }
    std::uint32_t getResolutionMode() const;
    void setResolutionMode(std::uint32_t mode);
    bool isDynamicResolutionEnabled() const;
    void setDynamicResolutionMode(bool on);
    bool isActiveView() const;
    /// Remembers the pointer for the key events' coordinates.
    void mouseMoved(const ui::Event& e) override;
    /// Where the pointer was last seen, in window coordinates.
    ui::Point lastMouseLocationInWindow() const { return _lastMouseLocationInWindow; }
    /// Where the pointer is now, in the window's coordinates; the last move
    /// seen over the view when there is no window to place it in.
    ui::Point pointerLocationInWindow() const;
    bool fullView() const override;
    bool fullViewAtTime(const CMTime& time) const;
    KWRect<double> getViewGate() const override;
    KWRect<double> getViewGateAtTime(const CMTime& time) const;
    KWRect<double> renderGate() const override { return _renderGate; }
    KWRect<int> roi() const override { return _roi; }
    KWRect<int> renderBounds() const override { return _renderBounds; }
    KWMatrix44Tmpl<double> renderPixelTransform() const override { return _renderPixelTransform; }
    float backingScale() const { return _backingScale; }
    /// Whether vertical sync is forced off for the process
    /// (PLEXA_DISABLE_VSYNC set to a non-zero integer).
    static bool vsyncDisabledByEnvironment();

    // ---- the pointer, drops and the rendered image ----
    /// Records while playing around the event layer's drag handling.
    void mouseDragged(const ui::Event& e) override;
    /// The event layer's record, aimed at the expose tile, the drop zone or
    /// the scene object under the pointer.
    void createDropInfo(QVDropTargetInfo& info, const QVCanvasDragSender& sender) override;
    /// The current frame at project resolution as RGBA 8-bit rows (first row
    /// on top), without the 3D grid; empty without a scene or render manager
    /// or when the render fails.
    std::shared_ptr<KWBitmap> createRenderedImage();
    /// The clock the info bar's throttle reads (seconds; the main loop's by default).
    void setInfoBarClock(Clock clock) { _infoBarClock = std::move(clock); }
    /// Ends a drag; one that recorded thins its keys.
    void mouseUp(const ui::Event& e) override;

    // ---- image sampling ----
    /// The colour shown at a film point: from the displayed bitmap, else by
    /// drawing the displayed texture into a tiny framebuffer; with the
    /// project's background under it when includeBGColor and the project is
    /// transparent. color is left as it is without a picture, for a format
    /// outside the table, an empty bitmap or a point that is not finite.
    void getImageSample(KWColor& color, double filmX, double filmY, bool includeBGColor);
    /// Reads pixel (x, y) of bitmap into color (in the bitmap's colour
    /// space); false (color untouched) for a format outside the table or a
    /// pixel outside the rows.
    static bool getBitmapPixel(const KWBitmap& bitmap, int x, int y, KWColor& color);
    /// Replaces the displayed picture (tests; the display queue sets it).
    void setDisplayedPicture(std::shared_ptr<KWBitmap> bitmap, std::shared_ptr<RSTexture> texture,
                             const KWMatrix44Tmpl<double>& pixelTransform, const KWRect<int>& roi);

    // ---- headset output ----
    bool enableRenderingToHMD();
    void disableRenderingToHMD();
    void disableRenderingToHMDIgnoringPreference();
    /// The toggle notification: only the active view acts.
    void toggleRenderingToHMD(bool on);
    void resetHMDRotation();
    /// The menu command (sender ignored): resetHMDRotation.
    void resetHMDRotationAction(void* sender);
    /// Mirroring on and off; each tells the application's delegate
    /// (setResetViewMenuItemHook) whether its reset-view item now applies.
    void enableMirrorHMD();
    void disableMirrorHMD();
    /// The program's application delegate: hears `updateResetViewMenuItem`
    /// with true when a viewer starts mirroring the headset and false when
    /// it stops. Unset, nobody hears; an empty function unsets it.
    static void setResetViewMenuItemHook(std::function<void(bool mirroring)> hook);
    /// The menu command: mirroring on in a 360 project.
    void mirrorHMD();
    void enableMirrorHMDTimer();
    void disableMirrorHMDTimer();
    void refreshDisplayForMirrorHMD();
    bool hmdIsMirroring() const;
    bool hmdIsActive() const;
    void setActiveViewInHMD();
    bool shareEquirectRenderWithHMD() const;
    bool hmdMirrorTimerRuns() const;
    /// Observes "QVHMDRender::HMDRenderingToggle" (object: a bool, on or
    /// off) and "QVGLViewer::ProjectionModeToNormal" on the default centre.
    void observeHMDNotifications();
    void stopObservingHMDNotifications();

    // ---- render requests and parameters ----
    void postRenderInstruction();
    void postRenderInstructionForViewer();
    void postRenderInstructionForHMD();
    void postRenderInstructionForVideoOutput();
    void postEvalInstruction();
    void postAudioPrefetchInstruction(const CMTime& time);
    void postPrefetchInstruction(const CMTime& time);
    void getRenderParams(QVRenderParams& params, bool forTexture, bool forHMD, const CMTime& time,
                         bool forceFullView, bool mayReduceSpatialQuality, bool renderProjectResolution);
    void getRenderParams(QVRenderParams& params, bool forTexture, const CMTime& time, bool forceFullView,
                         bool mayReduceSpatialQuality, bool renderProjectResolution);
    void getRenderParams(QVRenderParams& params, bool forTexture, const CMTime& time);
    /// Any thread: fills from the published snapshot.
    bool getRenderRequestRenderParams(QVRenderParams& params, const CMTime& time);
    bool getHMDRequestRenderParams(QVRenderParams& params, const CMTime& time);
    /// The render request's parameters for a texture drawn with GL, whatever
    /// renderer the canvas's own frames take (the inset view's preview).
    bool getTextureRenderRequestRenderParams(QVRenderParams& params, const CMTime& time);
    /// The region to render for a requested region and pixel transform:
    /// a margin of m..400 pixels around a region that moves.
    KWRect<int> anticipateROI(const KWRect<int>& roi, const KWMatrix44Tmpl<double>& transform);
    /// The region-of-interest stopwatch's clock (tests inject one).
    void setROIChangedClock(Clock clock);
    bool proxyScrub() const;
    /// The canvas module tells whether its time bar scrubs.
    void setScrubbing(bool on) { _scrubbing.store(on); }
    /// Main thread: the window's main canvas or timeline or curve editor
    /// scrubs, or the main canvas's active view moves its camera (or
    /// setScrubbing said so).
    bool isSomeoneScrubbing() const;
    QVQuality getScrubQuality(QVQuality quality) const;
    QVTextQuality getScrubTextQuality(QVTextQuality quality) const;
    bool getScrubHighQualityResampling(bool on) const;
    bool getScrubShapeAntialiasing(bool on) const;
    bool get3DIntersectionAntialiasing(bool on) const;
    /// Publishes what the parameter fill reads (main thread).
    void publishRenderInputs();
    std::shared_ptr<const RenderInputs> renderInputs() const;

    // Results (render-queue threads, through the render client).
    void renderNodeFinished(const std::shared_ptr<QVRenderResult>& result);
    void renderNodeCancelled(const CMTime* time, void* userData);
    void renderJobFinished(const std::shared_ptr<QVRenderResult>& result);
    /// What the viewer posted to the render queue.
    struct PostCounts {
        int renders = 0;
        int evaluations = 0;
        int audioPrefetches = 0;
    };
    const PostCounts& postCounts() const { return _postCounts; }
    /// Off: posting counts the jobs and enqueues none (the viewer's tests
    /// and a viewer whose document is closing).
    void setRenderQueueEnabled(bool on) { _renderQueueEnabled = on; }
    /// Called with every builder job the viewer posts, before it is queued
    /// (tests deliver the jobs' results in an order of their own).
    void setPostedJobHook(std::function<void(QVNBBuilderJob&)> hook) { _postedJobHook = std::move(hook); }
    /// The serial number a request's result carries in its user data; 0 for
    /// a result no request of this viewer made.
    static std::uint64_t requestSerialOf(const QVRenderResult& result);
    /// The first draw happened (drawGL marks it): the region anticipation
    /// starts after it.
    void layoutOccurred() { _hasLayoutOccurred = true; }
    /// The render client the jobs hold.
    const KWPtr<QVGLViewerRenderClient>& renderClient() const { return _renderClient; }

    // ---- display queue and display ----
    /// Any thread: replaces whatever the mailbox holds. A result of a request
    /// older than the newest one accepted (or displayed synchronously) is
    /// dropped: render threads finish out of order, and an older request was
    /// made for a region the view may no longer have.
    void addRender(const std::shared_ptr<QVRenderResult>& result);
    void updateDisplayFromMainThread();
    void updateDisplayFromDisplayLink(QVRenderResult* result) override;
    double frameDuration() const override;
    void clearDisplayQueue();
    void invalidatePendingRenders();
    void ignoreNextDisplay() { _ignoreNextDisplay = true; }
    bool needsRender() const { return _pNeedsRender.load(); }
    void addVideoOutputRender(std::unique_ptr<QVRenderResult> result);
    void requestNewRender();
    void startDisplayTimer();
    void stopDisplayTimer();
    void updateDisplayFromTimer();
    /// Shows the next result of the display queue. While playing: a catch-up
    /// pass when the timer runs late, and without vertical sync at most one
    /// display every 16 ms and another pass asked for every 3 ms.
    void updateDisplay();
    void updateViewerFPS();
    double getPlaybackFrameRate() const;
    /// Stores the frame-rate limit preference and restarts the measurement.
    void lockFrameRate(bool on);
    void setVSync();
    bool isVSyncOn() const { return _VSyncOn; }
    void postRedisplay(bool alsoRender) override;
    using QVGLView::postRedisplay;
    void abortRenders();
    /// The 60 last frame intervals, newest first (tests).
    std::array<double, 60>& updateTimes() { return _updateTimes; }
    /// Called after every displayed result, with its time (tests and
    /// screenshots wait for it).
    void setFrameDisplayedHook(std::function<void(const CMTime&)> hook);
    std::uint64_t displayedFrameCount() const { return _displayedFrames; }

    // ---- playback control ----
    CMTime getCurrentTime() const override;
    CMTime getTime() const override;
    /// While playing or scrubbing: the scene's time (only in the active
    /// view); ends a pass in play mode 0 at the end of the range.
    void setCurrentTime(const CMTime& time);
    void setCurrentTimeFromDisplayLink(const CMTime& time) { setCurrentTime(time); }
    void updateRenderManager();
    /// Builds the playback machinery once (the shared playback session).
    void setUpPlayback();
    bool isPlaying() const { return _pIsPlaying.load(); }
    /// Whether the playback scheduler runs.
    bool isScheduling() const;
    bool isPlayingForward() const { return _pPlayForward.load(); }
    void setPlayForward(bool forward) { _pPlayForward.exchange(forward); }
    int getPlayMode() const { return _pPlayMode.load(); }
    bool isLooping() const { return getPlayMode() == 1; }
    void setPlayMode(int mode);
    bool playAudio() const;
    void setPlayAudio(bool on) { _playAudio = on; }
    bool didPreroll() const { return _didPreroll; }
    void setDidPreroll(bool on) { _didPreroll = on; }
    QVRenderManager* getRenderManager() const { return _pRenderManager; }
    /// Plays from the current time, or from the other end of the range when
    /// at its end (loop mode); in play mode 0 at the end, pauses at once.
    void doPlay();
    void doPlayFromStart();
    void doPlayFromTime(const CMTime& time);
    void startPlayback(const CMTime& time);
    void stopPlayback();
    void doPause();
    /// When playing, asks the canvas module to pause this viewer; playing
    /// backward becomes forward.
    void stopPause();
    /// The range playback runs in: the play range, or the scene's range when
    /// the play range holds no frame.
    KWTimeRange getEffectivePlayRange() const;
    bool hasReachedEndOfPlayRange(const CMTime& time) const;
    CMTime getNextFrameTime(const CMTime& time) const;
    /// Render-abort handling (the render manager's abort; the display tick).
    void pausePlaybackDuringAbort();
    void resumePlaybackAfterAbort() override;
    void updateAudioPlayback();
    void scrubAudio(bool on);
    /// Thins the keys recorded in the last pass.
    void thinKeyframes();
    /// The machinery shared with the headless player (null before setUpPlayback).
    QVPlaybackSession* getPlaybackSession() const { return _playbackSession.get(); }
    const std::shared_ptr<QVPlaybackClock>& getPlaybackClock() const { return _playbackClock; }
    std::int64_t getPlaybackLoopCount() const { return _playbackLoopCount; }
    /// The mixer's loop count when the sound last (re)started.
    std::int32_t getAudioLoopCount() const { return _audioLoopCount; }
    /// Where playback jobs go (tests keep them; set before setUpPlayback).
    void setPlaybackJobSink(QVPlaybackScheduler::JobSink sink) { _playbackJobSink = std::move(sink); }

    // ---- notifications ----
    void notify(std::uint32_t flags) override;

    // ---- cameras ----
    static KWPtr<VxCamera> getCamera(int type, QVScene* scene, const CMTime& time, QVViewerState* state);
    void selectCamera(int type, bool animate);
    void activeCamera();
    void perspectiveCamera();
    void frontCamera();
    void backCamera();
    void leftCamera();
    void rightCamera();
    void topCamera();
    void bottomCamera();
    void selectNextCamera();
    void selectCurrentCamera();
    void resetCamera();
    void frameAll();
    void frameObject();
    void focusOnObject();
    void handleCameraCommand(int command);
    void animateCamera();
    bool isAnimatingCamera() const { return _pIsAnimatingCamera.load(); }
    KWString getCameraName() const;
    QVSceneNode* getIsolatedNode() const override;
    QVSceneNode* getIsolatedIncludeAnimating() const override;
    /// Shows the node alone: the view looks through it (animated). Asked
    /// again for the node the view already looks through, the view returns
    /// to the camera it used before. Nothing for a null node.
    void isolateObject(QVSceneNode* node, bool animate = true);
    /// Isolates the scene's current object.
    void isolateCurrentObject();
    bool validateMenuItem(const std::string& action, ui::MenuItem* item);
    /// Registers the edit commands the canvas answers as a responder (undo,
    /// redo, cut, copy, paste, paste as plain text, duplicate, delete, select
    /// all, select none), each validated by validateMenuItem; and the
    /// headset's menu commands, mirrorHMD: and resetHMDRotationAction:.
    void addEditCommands();

    // ---- the painter's view of the viewer ----
    QVDocument* getDocument() const override { return QVGLViewerBase::getDocument(); }
    QVViewerState* getViewerState() const override { return QVGLViewerBase::getViewerState(); }
    KWColorSpaceHandle windowColorSpace() const override;
    std::shared_ptr<RSTexture> getRenderTexture() const override { return _pRenderTex; }
    std::shared_ptr<KWBitmap> getRenderBitmap() const override { return _pRenderBitmap; }
    KWRect<double> getPixelBounds() const override { return QVGLView::getPixelBounds(); }
    bool isExposeEnabled() const override { return getExposeOverlay() != nullptr; }
    KWQuat<double> getHMDDefaultRotation() const override;
    KWQuat<double> getCurrentHMDRotation() const override;
    const VxCamera* getCamera() const override;
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const override;
    /// Draws element's outline on the canvas as this viewer's camera sees
    /// it, through viewTransformation (world to view), in color (none: the
    /// default line colour); nothing while picking. Called while the
    /// viewer's GL context is current.
    void drawElementOutline(QVElement* element, const QVRenderState& state,
                            const KWMatrix44Tmpl<double>& viewTransformation, const std::optional<QVOSCColor>& color);

    // ---- host-delegate services ----
    KWVector2<float> viewCoords2DForEvent(const ui::Event* e) override;
    KWVector2<float> filmCoords2DForEvent(const ui::Event* e) override;
    KWVector3<double> viewCoords3DForEvent(const ui::Event* e) override;
    KWVector3<double> filmCoords3DForEvent(const ui::Event* e) override;
    QVRenderState* renderState() override;
    double pixelAspectRatio() override;
    double getSceneWidth() const override;
    double getSceneHeight() const override;
    double scenePixelAspectRatio() const override;
    bool has3DObjects() const override;
    bool applyFlatten() override;
    KWColorSpaceHandle workingColorSpace() const override;
    double blendingGamma() const override;
    void postNotification(std::uint32_t flags) override;
    void notifyChangeDelta() override;
    void notifyChangeDone() override;
    void notifyObjectChange(bool updateTool) override;
    void notifySceneChange() override;
    void notifyInspectorContentsChanged() override;
    void notifyPathChanged() override;
    void notifyShapeChanged() override;
    bool channelChanged(std::uint32_t flags) const override;
    bool sceneListChanged(std::uint32_t flags) const override;
    bool timeRangeChanged(std::uint32_t flags) const override;
    bool objectEnableChanged(std::uint32_t flags) const override;
    void ignoreObserverOnce(void* observer, std::uint32_t flags) override;
    void addObserver(void* observer) override;
    void removeObserver(void* observer) override;
    void aboutToChangeChannel(QVChannelBase* channel) override;
    void abort(bool wait) override;
    void setAnimateFlag(bool on) override;
    void startCaptureModifiedChannels(const KWString& name) override;
    void endCaptureModifiedChannels() override;
    void beginUndoGroup(const KWString& name) override;
    void endUndoGroup() override;
    void clearTemporaryUndoItems() override;
    void beginTemporaryUndo() override;
    void endTemporaryUndo() override;
    bool isInTemporaryUndo() const override;
    void willSetChannel(QVChannelBase*) override {}
    void didSetChannel(QVChannelBase*) override {}
    void undoBegin() override {}
    void undoEnd() override {}
    bool showToolTips() const override;
    void registerOSC(HKOnScreenControl* control, const KWUUID& classID) override;
    void deregisterOSC(HKOnScreenControl* control, const KWUUID& classID) override;
    void getActiveOSCsWithID(const KWUUID& classID, std::vector<HKOnScreenControl*>& list) override;
    bool isPlexa() const override { return true; }
    bool proUI() const override { return true; }

    // ---- view-delegate services ----
    ui::View* getView() override { return this; }
    double backingScaleFactor() const override;
    CMTime getFrameDuration() const override;
    void incProxyRend() override;
    void decProxyRend() override;
    int proxyRendCount() const { return _proxyRendCount; }
    void setTime(const CMTime&) override {}
    void gotoStartOrEndTime(bool) override {}
    void locateViewTimeAtSampleBoundary() override {}
    void jogFrameBy(int frames) override;
    void getWorldToFilm(KWMatrix44Tmpl<double>& out) override;
    void getFilmToView(KWMatrix44Tmpl<double>& out) override;
    void getWorldToView(KWMatrix44Tmpl<double>& out) override;
    void getWorldToViewWithPAR(KWMatrix44Tmpl<double>& out) override;
    void getEyeToWorld(KWMatrix44Tmpl<double>& out) override;
    void getWorldToEye(KWMatrix44Tmpl<double>& out) override;
    HKRay computeRay(const KWVector3<double>& filmPoint) override;
    bool getNearClip(HKPlane& plane) override;
    bool viewIsOrthographic() override;
    KWVector3<double> getWorldSpaceEyePosition() override;
    /// The canvas module's info bar shows the status in place of its
    /// other parts (nothing without a canvas module).
    void updateInfoBarObjectStatus(const char* status) override;
    void updateInfoBarObjectStatusText(const QVInfoBarStatusText& status) override;
    void hideInfoBarObjectStatus() override;
    bool isSnapping() override;
    void startSnappingWithSelectedOnly(bool selectedOnly) override;
    void checkSnapsFor(double x, double y, double width, double height, double& dx, double& dy, bool exact) override;
    void checkSnapsForX(double x, double y, double& dx, double& dy, bool exact) override;
    void dismissSnaps() override;
    void endSnapping() override;
    /// The view less its rulers (view pixels), or the pixel bounds without a rulers overlay.
    KWRect<double> availableBounds();

    // ---- the drawing space of the onscreen-control kit ----
    void filmToViewGLMatrix(double out[16]) override;
    int drawingPixelWidth() override;
    int drawingPixelHeight() override;
    double drawingBackingScale() override { return backingScaleFactor(); }
    ui::View* drawingView() override { return this; }
    void eventToViewPixels(const ui::Event& e, double& x, double& y) override;

    // ---- other services ----
    bool isVideoOutputEnabled() const { return false; }
    void toggleVideoOutput() {}
    /// Renders the current frame synchronously through the render manager's
    /// GL renderer and draws it at once.
    bool updateDisplayAtCurrentFrame();
    QVViewerDelegate* viewerDelegate() const;
    /// Hands the canvas view (or, outside one, this viewer) its delegate;
    /// only the active viewer may.
    void setViewerDelegate(std::shared_ptr<QVViewerDelegate> delegate);
    double getRate() const { return _rate; }
    void setRate(double rate) { _rate = rate; }
    KWColor correctColorForDisplay(const KWColor& color) const;
    /// A control, tool or overlay made by its component for this viewer (host
    /// and view delegate) with a new object delegate that the control keeps;
    /// null when the component makes none. The caller owns the result.
    std::unique_ptr<HKOnScreenControl> createOSCWithComponent(QVOnScreenControlComponent* component,
                                                              QVChannelBase* channel);
    std::unique_ptr<HKOnScreenControl> createToolWithComponent(QVToolComponent* component, QVChannelBase* channel);
    std::unique_ptr<HKOnScreenControl> createOverlayWithComponent(QVOverlayComponent* component);
    /// The same for a built-in overlay's component.
    std::unique_ptr<HKOnScreenControl> createOverlayWithComponent(QVDefaultOverlayComponent* component);
    KWMatrix44Tmpl<double> viewTransformation();
    QVScene* getScene() const;
    /// Restarts the region anticipation (any thread).
    void resetAnticipateROI();
    ui::Window* cachedWindowPtr() const { return _cachedWindowPtr; }
    void setCachedWindowPtr(ui::Window* window) { _cachedWindowPtr = window; }
    /// A font the controls may borrow for a while (not owned).
    const ui::Font* tmpFont() const { return _tmpFont; }
    void setTmpFont(const ui::Font* font) { _tmpFont = font; }
    /// A 3D scale control on `channel` for the given delegates (the caller
    /// owns it).
    std::unique_ptr<HKScale3D> createScaleOSCWithHostDelegate(HKHostDelegate* host, HKViewDelegate* view,
                                                              HKObjectDelegate* object, QVChannelBase* channel);

private:
    friend class QVGLViewerRenderClient;
    struct ROIStopwatch {
        Clock clock;
        bool running = false;
        double start = 0.0;
    };
    bool fillRequestParams(QVRenderParams& params, const CMTime& time, bool forHMD, bool onGL = false);
    KWRect<int> anticipateROILocked(const KWRect<int>& roi, const KWMatrix44Tmpl<double>& transform);
    void fillRenderParams(const RenderInputs& inputs, QVRenderParams& params, bool forTexture, bool forHMD,
                          const CMTime& time, bool forceFullView, bool mayReduceSpatialQuality,
                          bool renderProjectResolution);
    void drawPaneBorder();
    /// Draws the painter's output texture over the pixel bounds.
    void presentTexture(const NBGLTexture& texture);
    /// Adopts a result as the displayed picture (display steps 9 and 10).
    void adoptResult(const QVRenderResult& result);

    QVRenderManager* _pRenderManager = nullptr;
    std::shared_ptr<KWImage> _pRender;
    KWRect<int> _roi{0, 0, -1, -1};
    KWRect<double> _renderGate{0, 0, -1, -1};
    KWRect<int> _renderBounds{0, 0, -1, -1};
    bool _resetAnticipateROI = true;
    std::atomic<bool> _hasLayoutOccurred{false};
    KWRect<int> _lastROI{0, 0, -1, -1};
    KWMatrix44Tmpl<double> _lastPixelTransform;
    ROIStopwatch _roiChangedTimer;
    KWMatrix44Tmpl<double> _renderPixelTransform;
    bool _openGLInitialized = false;
    bool _VSyncOn = false;
    std::deque<std::shared_ptr<QVRenderResult>> _displayQueue;
    mutable KWMutex _displayQueueLock;
    /// The newest request posted (main thread) and the newest whose result
    /// was accepted (under `_displayQueueLock`).
    std::atomic<std::uint64_t> _requestSerial{0};
    std::uint64_t _acceptedSerial = 0;
    std::function<void(QVNBBuilderJob&)> _postedJobHook;
    std::shared_ptr<rt::RunLoopTimer> _pDisplayTimer;
    /// Redraws the canvas while a puff of it plays.
    std::shared_ptr<rt::RunLoopTimer> _pPoofTimer;
    void drawPoofs();
    std::unique_ptr<KWTimer> _pViewerTimer;
    std::atomic<bool> _pNeedsRender{false};
    std::atomic<bool> _pRenderReady{false};
    QVRenderState _renderState;
    std::shared_ptr<RSTexture> _pRenderTex;
    std::shared_ptr<KWBitmap> _pRenderBitmap;
    bool _ignoreNextDisplay = false;
    std::atomic<int> _pPlayMode{0};
    std::atomic<bool> _pIsPlaying{false};
    std::atomic<bool> _pPlayForward{true};
    std::atomic<bool> _pIsAnimatingCamera{false};
    double _animStartZoom = 0.0;
    double _animEndZoom = 0.0;
    KWVector2<double> _animStartPan{0.0, 0.0};
    KWVector2<double> _animEndPan{0.0, 0.0};
    bool _channelDoneChanging = true;
    bool _voPostDisplay = false;
    bool _useMainRenderForVideoOut = false;
    std::deque<std::unique_ptr<QVRenderResult>> _pVODisplayQueue;
    KWMutex _pVODisplayQueueLock;
    QVAudioMixer* _pAudioMixer = nullptr;
    std::int32_t _audioLoopCount = 0;
    bool _playAudio = false;
    std::array<double, 60> _updateTimes{};
    bool _useSceneTimeRangeEnd = false;
    int _nonTimerUpdateDisplayCount = 0;
    /// updateDisplay on the main loop, later, while the viewer lives.
    void postUpdateDisplay();
    /// updateDisplay's steps for a popped result.
    void displayTimerResult(const std::shared_ptr<QVRenderResult>& result, double now);
    int _backgroundWidth = 0;
    int _backgroundHeight = 0;
    int _lastRenderWidth = 0;
    int _lastRenderHeight = 0;
    double _rate = 0.0;
    bool _didPreroll = false;
    /// Started at play; each pass through the play range reports its frame
    /// rate when performance measurement is on.
    RBPMRSimpleTimer _pmrTimer{};
    QVProxyScrub _proxyScrub;
    int _proxyRendCount = 0;
    std::unique_ptr<QVNimbrelViewPainter> _painter;
    float _backingScale = 1.0f;
    std::shared_ptr<QVPlaybackClock> _playbackClock;
    /// The frame queue, time strategy, footage and playback schedulers and
    /// the display timer, shared with the headless player.
    KWPtr<QVPlaybackSession> _playbackSession;
    QVPlaybackScheduler::JobSink _playbackJobSink;
    mutable KWMutex _playbackMutex;
    std::int64_t _playbackLoopCount = 0;
    bool _stopLooping = false;
    double _renderRateFPS = 0.0;
    double _lastInfoBarUpdate = -1.0;
    Clock _infoBarClock;
    std::vector<std::uint64_t> _hmdObservers;
    QVHMDRender* _hmdViewer = nullptr;
    std::shared_ptr<rt::RunLoopTimer> _hmdMirrorTimer;
    ui::Window* _cachedWindowPtr = nullptr;
    const ui::Font* _tmpFont = nullptr;
    std::shared_ptr<QVViewerDelegate> _viewerDelegate;
    /// The full-screen offset added to the pan (adjustProjectView).
    std::uint64_t _windowResizeObserver = 0;
    /// Where the pointer last was in the window (key events answer it).
    ui::Point _lastMouseLocationInWindow;

    /// Guards the region-of-interest anticipation and the scrub proxy, which
    /// the parameter fill uses on any thread.
    mutable KWMutex _roiLock;
    mutable KWMutex _proxyScrubLock;
    /// The displayed result's pixel transform, for the anticipation (under
    /// _roiLock).
    KWMatrix44Tmpl<double> _displayedPixelTransform;
    /// The window's canvas or timeline scrubs (set by the canvas module).
    std::atomic<bool> _scrubbing{false};
    PostCounts _postCounts;
    std::atomic<bool> _renderQueueEnabled{true};
    KWPtr<QVGLViewerRenderClient> _renderClient;
    std::atomic<std::shared_ptr<const RenderInputs>> _renderInputs;
    std::function<void(const CMTime&)> _frameDisplayedHook;
    std::uint64_t _displayedFrames = 0;
};
