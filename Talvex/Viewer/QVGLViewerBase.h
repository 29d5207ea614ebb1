#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Viewer/QVGLView.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVCanvasModule;
class QVDocument;
class QVRenderState;
class QVSceneNode;
class QVToolbarModule;
class QVTransformNode;
class QVViewerState;
class VxCamera;

/// The middle layer of the canvas viewer: binds the view to its document
/// and to the viewer state of its canvas pane, and owns the canvas geometry
/// (the object, world, film, image and view spaces and the matrices between
/// them, pan and zoom with their steps and fit rule, the viewer camera at a
/// time, the grouping of camera edits into undo steps) and a row of display
/// switches. Main thread only.
///
/// Film to view is T(pan) · S(zoom, zoom, 1) · T(W / 2, H / 2) · S(p, 1, 1),
/// p the camera's pixel aspect when aspect compensation is on, else 1.
class QV_EXPORT QVGLViewerBase : public QVGLView, public QVNotificationManager::QVInterfaceObserver {
public:
    /// Space numbers of convertPoint.
    enum Space : int { kObjectSpace = 0, kWorldSpace = 1, kFilmSpace = 2, kViewSpace = 3 };

    explicit QVGLViewerBase(const ui::Rect& frame = ui::Rect());
    ~QVGLViewerBase() override;

    // ---- life cycle and accessors ----
    /// Joining a window: the window document's core document, the viewer
    /// state the canvas module keeps for this view, the record flag, and the
    /// registration as a document observer. Leaving one unregisters.
    void viewDidMoveToWindow() override;
    /// Called before the view leaves `window` (or moves to another one).
    virtual void viewWillMoveToWindow(ui::Window* newWindow);
    /// Observer entry (overlays and controls; the viewer reacts in full):
    /// collects the channels an interactive or value change touched while
    /// the record switch is on (a component of a two-part folder adds its
    /// folder), each once, in the order first changed.
    void notify(std::uint32_t flags) override;

    // ---- recording while playing ----
    /// Before a drag step while recording: removes the keys of the next nine
    /// frames the playback will show (in loop mode wrapping to the play
    /// range's start, otherwise stopping at its end; backward the same way
    /// round) of every collected channel, then empties the list.
    void setupChannelsForRecordingAtTime(const CMTime& time, bool playingForward);
    /// After a drag step: holds each collected animated channel's value at
    /// `time` over that frame and the next four.
    void finishRecordingChannelsAtTime(const CMTime& time, bool playingForward);
    /// Thins the keys of the collected channels over the recording range
    /// (tolerance 4.0); posts notification 8 in any case.
    void simplifyChannels();
    const std::vector<QVChannelRef>& getChannelsChanged() const { return _pChannelChanged; }
    bool isRecording() const { return _isRecording; }
    const CMTime& getStartRecordTime() const { return _startRecordTime; }
    const CMTime& getEndRecordTime() const { return _endRecordTime; }
    void setRecordTimes(const CMTime& start, const CMTime& end)
    {
        _startRecordTime = start;
        _endRecordTime = end;
    }

    QVDocument* getDocument() const { return _document; }
    QVViewerState* getViewerState() const { return _pViewerState; }
    /// Binds a document and state directly (the canvas view does it when it
    /// builds its panes; tests do it without a window). Observer
    /// registration follows the document.
    void setDocument(QVDocument* document);
    void setViewerState(QVViewerState* state) { _pViewerState = state; }
    /// The canvas module whose canvas shows this view (set by the canvas
    /// view when it builds its panes); its window controller gives the
    /// document when the view joins a window.
    QVCanvasModule* canvasModule() const { return _canvasModule; }
    void setCanvasModule(QVCanvasModule* module) { _canvasModule = module; }
    QVToolbarModule* toolbarModule() const;
    /// The scene settings' background colour, or null without a scene.
    const KWColor* sceneBackgroundColor() const;
    double getDocumentWidth() const;
    double getDocumentHeight() const;
    double getPanX() const;
    double getPanY() const;
    double getZoom() const;
    bool showToolInfo() const;
    bool getPARCompensation() const;

    /// Time zero, no render state, no isolated node here; the viewer answers.
    virtual CMTime getCurrentTime() const;
    virtual CMTime getTime() const;
    virtual QVRenderState* getRenderState();
    virtual QVSceneNode* getIsolatedNode() const;
    virtual QVSceneNode* getIsolatedIncludeAnimating() const;
    virtual void setIgnoreTransformationsForElement(QVTransformNode* element);
    virtual void zoomToFullScreen();
    /// postRedisplay whatever the argument (the viewer also renders).
    virtual void postRedisplay(bool alsoRender);
    using QVGLView::postRedisplay;

    // Display switches: store (value != 0) into the viewer state; no redraw.
    void setUseDropZones(unsigned long value);
    void setShowMotionBlur(unsigned long value);
    void setShowFrameBlending(unsigned long value);
    void setShowLighting(unsigned long value);
    void setShowReflection(unsigned long value);
    void setShowShadows(unsigned long value);
    void setShowDepthOfField(unsigned long value);
    void setShowRenderFields(unsigned long value);

    // ---- camera and pixel aspect ----
    /// The viewer state's current camera; looking through the scene's active
    /// camera, the adaptor follows camera cuts at `time`.
    KWPtr<VxCamera> getCameraAtTime(const CMTime& time) const;
    KWPtr<VxCamera> getCamera() const;
    double getPixelAspectRatioAtTime(const CMTime& time) const;
    double getPixelAspectRatio() const;
    KWVector2<float> getCenterInFilmCoords() const;
    /// The gate transform hook: the identity.
    void getRenderGateTransform(KWMatrix44Tmpl<double>& out) const;
    void setCameraTransformIntoRenderState(QVRenderState* state) const;
    /// One undo step per camera edit: a snapshot of a simple camera, or a
    /// channel capture of a scene camera.
    void beginCameraAction(const KWString& undoName);
    /// Turns the camera by increments d of its Euler angles (radians about
    /// its x, y and z), corrected for its roll and for an upside-down camera,
    /// about a pivot: the camera's own position in a 360 project, else the
    /// mean world position of the selected transform nodes (the camera
    /// itself left out), else the isolated node, else the focal point.
    /// Nothing happens without a scene or a camera.
    void orbit(const KWVector3<double>& d, const QVRenderState& state);
    void orbit(const KWVector3<double>& d);
    /// The roll correction's cosine and sine of −rz, exact at the quarter turns.
    static void orbitRollCorrection(double rz, double& c, double& s);
    void endCameraAction();

    /// T(panX, panY) · S(zoom, zoom, 1) · T(W / 2, H / 2) · S(p, 1, 1), each
    /// step left out when its factor is neutral: film to view for the given
    /// values (render threads use it on a snapshot of them).
    static KWMatrix44Tmpl<double> filmToViewMatrix(double sceneWidth, double sceneHeight, double zoom, double panX,
                                                   double panY, double pixelAspect);

    // ---- transforms (without a time: at getCurrentTime) ----
    void getFilmToViewTransform(KWMatrix44Tmpl<double>& out) const;
    void getFilmToViewTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const;
    void getViewToFilmTransform(KWMatrix44Tmpl<double>& out) const;
    void getViewToFilmTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const;
    void getWorldToFilmTransform(KWMatrix44Tmpl<double>& out) const;
    void getWorldToFilmTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const;
    void getWorldToViewTransform(KWMatrix44Tmpl<double>& out) const;
    void getWorldToViewTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const;
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const;
    void getImageToViewTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const;
    void getViewToImageTransform(KWMatrix44Tmpl<double>& out) const;
    void getViewToImageTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const;

    // ---- GL set-up: multiply the current GL matrix ----
    void setFilmToViewTransform() const;
    void setWorldToFilmTransform() const;
    void setWorldToViewTransform() const;
    void setDocumentToViewTransform() const;

    // ---- point conversions ----
    KWVector2<float> viewToFilmCoords(float x, float y) const;
    KWVector2<float> viewToFilmCoords(const KWVector2<float>& p) const;
    KWVector2<float> filmToViewCoords(const KWVector2<float>& p) const;
    KWVector2<float> worldToViewCoords(const KWVector2<float>& p) const;
    KWVector2<float> worldToFilmCoords(const KWVector2<float>& p) const;
    KWVector2<float> viewToWorldCoords(const KWVector2<float>& p) const;
    KWVector2<float> filmToWorldCoords(const KWVector2<float>& p) const;
    KWVector3<double> convertPoint(const KWVector3<double>& p, int fromSpace, int toSpace, QVTransformNode* object,
                                   const QVRenderState* state) const;

    // ---- pan and zoom ----
    /// Stores the pan, clears keep-centred, redraws and renders.
    void setPan(double x, double y);
    void panToCenter();
    /// Centres the frame (whole pixels), then shifts by centeringShift.
    void positionAtCenter();
    /// Clamps to [0.01, 1000] and keeps the film point under the centre.
    void setZoom(double zoom);
    /// Puts the film point at the view centre (rint, half to even).
    void setZoom(double zoom, const KWVector2<float>& filmCenter);
    void setZoom(double zoom, double panX, double panY);
    /// Fits the frame with a margin of fitMargin; keeps zoom and pan when the
    /// room left is not positive.
    void fitInWindow();
    void zoomToFitInWindow();
    void zoomToOneHundred();
    bool isFitInWindow() const;
    void zoomInKeepCentered();
    void zoomOutKeepCentered();
    void zoomInCenteredAtPoint(const KWVector2<float>& viewPoint);
    void zoomOutCenteredAtPoint(const KWVector2<float>& viewPoint);
    /// The next zoom level in or out from `zoom`.
    static double nextZoomIn(double zoom);
    static double nextZoomOut(double zoom);
    /// Gesture rectangles in screen coordinates (origin at the top left).
    void zoomFitToFill(const ui::Rect& screenRect);
    void zoomCenteredWithRect(const ui::Rect& screenRect, bool zoomIn);
    void magnifyWithEvent(const ui::Event& e);
    /// Asks the canvas module to refresh its zoom pop-up (not while the
    /// canvas rebuilds its layout).
    void updateZoomPopup();

protected:
    /// The margin of the fit rule: 2 × border here; the rulers add theirs.
    virtual double fitMargin() const;
    /// Added to both pan values after centring: the rulers' shift (0 here).
    virtual KWVector2<double> centeringShift() const;

    QVDocument* _document = nullptr;
    QVViewerState* _pViewerState = nullptr;
    QVCanvasModule* _canvasModule = nullptr;
    double _border = 5.0;
    std::vector<QVChannelRef> _pChannelChanged;
    CMTime _startRecordTime{};
    CMTime _endRecordTime{};
    bool _recordPastBegin = false;
    bool _recordPastEnd = false;
    bool _oldRecordMode = false;
    bool _isRecording = false;
    double _originalPanX = 0.0;
    double _originalPanY = 0.0;
    double _originalZoom = 1.0;

private:
    /// Observes `document` (nothing: none) and makes it the view's.
    void bindDocument(QVDocument* document);

    /// The document given by setDocument: the one a window without a canvas
    /// module shows.
    QVDocument* _boundDocument = nullptr;
    /// The window this view sat in when it last joined one.
    ui::Window* _observedWindow = nullptr;
    bool _observing = false;
};
