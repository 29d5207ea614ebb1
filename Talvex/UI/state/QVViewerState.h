#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

class QVScene;

/// The camera a viewer looks through: 0 the scene's active camera, 1 the
/// viewer's perspective camera, 2 to 7 the left, right, top, bottom, front
/// and back orthographic cameras, 9 the 360 camera, 10 the 360 free-look
/// camera, 11 and above the identifier of a scene node (8 counts as a node
/// identifier).
using QVViewCameraType = std::uint32_t;
/// The resolution a viewer renders at: 0 full, 1 half, 2 quarter.
using QVResolution = std::uint32_t;

/// The zoom and pan a viewer keeps for one camera type.
struct QV_EXPORT QVViewPanZoomSettings {
    /// Magnification, 1 = 100 %.
    double zoom = 1.0;
    /// 1 explicit zoom, 2 fit in window.
    std::uint32_t zoomMode = 1;
    double panX = 0.0;
    double panY = 0.0;
    /// Keep the canvas centred when the view resizes.
    bool keepCentered = true;
    bool operator==(const QVViewPanZoomSettings& other) const = default;
};

/// The saved state of one viewer of a document's canvas (sub-view 0 to 3):
/// zoom and pan per camera type, resolution and view modes, overlay and
/// onscreen-control options, the display switches, the render qualities,
/// the camera the viewer looks through and the viewer's own free cameras.
///
/// The main thread owns it. Render threads read only the switches marked
/// below, through atomic accesses; the rest reaches them through render
/// parameters filled on the main thread.
///
/// The document writes a state only once a viewer has shown it, or when it
/// was read from the project file (isToBeWritten): saving a project that no
/// viewer opened keeps its viewers.
class QV_EXPORT QVViewerState : public KWSerializer {
public:
    using PanZoom = QVViewPanZoomSettings;
    using PanZoomMap = std::map<QVViewCameraType, QVViewPanZoomSettings>;

    /// The defaults; dynamic resolution, the option words, the tool-info and
    /// aspect switches come from the preferences, except while the
    /// application renders for a host (then off, 0, 0, on, on).
    explicit QVViewerState(std::uint32_t subview = 0);
    /// Copies the display settings (resolution, dynamic resolution, view
    /// mode and the alpha toggle, option words, tool info, aspect
    /// compensation, qualities and switches, full-screen offset, full view,
    /// drop zones) and the sub-view index. Pan and zoom, cameras, camera
    /// type and name and the flags start as in a new state.
    QVViewerState(const QVViewerState& other);
    QVViewerState& operator=(const QVViewerState& other) = delete;
    ~QVViewerState() override;

    std::uint32_t getSubview() const { return _subviewIndex; }
    void setSubview(std::uint32_t subview) { _subviewIndex = subview; }

    /// Copies only the option words, tool info and aspect compensation.
    void cloneSettings(const QVViewerState& other);

    // ---- pan and zoom (of the entry of the current camera type) ----

    /// The entry of a camera type, created with the defaults when missing.
    /// The reference stays valid while the entry exists.
    QVViewPanZoomSettings& getPanZoomSettings(QVViewCameraType camera);
    const PanZoomMap& getPanZoomMap() const { return _panZoomSettings; }
    double getZoom() { return current().zoom; }
    void setZoom(double zoom) { current().zoom = zoom; }
    std::uint32_t getZoomMode() { return current().zoomMode; }
    void setZoomMode(std::uint32_t mode) { current().zoomMode = mode; }
    double getPanX() { return current().panX; }
    double getPanY() { return current().panY; }
    KWVector2<double> getPan() { return {current().panX, current().panY}; }
    void setPan(double x, double y);
    bool getKeepCentered() { return current().keepCentered; }
    void setKeepCentered(bool on) { current().keepCentered = on; }

    // ---- resolution and view mode ----

    /// 0 full, 1 half, 2 quarter resolution.
    QVResolution getResolutionMode() const { return _resolutionMode; }
    void setResolutionMode(QVResolution mode) { _resolutionMode = mode; }
    /// The factor of the mode (1, 0.5, 0.25; 1 for any other mode) in both.
    void getResolution(double& x, double& y) const;
    std::pair<float, float> getResolution() const;
    bool getDynamicResolution() const { return _dynamicResolution; }
    /// Stores the switch without touching the preference.
    void setDynamicResolution(bool on) { _dynamicResolution = on; }
    /// Stores the switch and makes it the preference's default.
    void setDynamicResolutionMode(bool on);
    std::uint32_t getViewMode() const { return _viewMode; }
    void setViewMode(std::uint32_t mode) { _viewMode = mode; }
    /// Switches to the alpha view (mode 7) and back to the mode before.
    void toggleCurrentAlphaViewMode();
    bool isAlphaViewActive() const { return _alphaViewActive; }

    // ---- options ----

    std::uint32_t getOverlayOptions() const { return _overlayOptions; }
    void setOverlayOptions(std::uint32_t options) { _overlayOptions = options; }
    std::uint32_t getOSCOptions() const { return _oscOptions; }
    void setOSCOptions(std::uint32_t options) { _oscOptions = options; }
    /// Makes this state's option words and aspect switch the preferences new
    /// viewers start with.
    void setViewerDefaultState();
    bool getShowToolInfo() const { return _showToolInfo; }
    /// Writes the preference, then stores the switch.
    void setShowToolInfo(bool on);
    /// Overlay bit 16; setting it also stores the overlay word as the
    /// preference.
    void setSnapping(bool on);
    bool isSnapping() const { return (_overlayOptions & (1u << 16)) != 0; }
    /// Overlay bits 15 and 13 both on.
    bool isDisplay3DGrid() const;
    /// Overlay bits 15 and 14 both on.
    bool isDisplaySlivers() const;

    // ---- display switches ----

    bool getCompensateAspectRatio() const { return _compensateAspectRatio; }
    void setCompensateAspectRatio(bool on) { _compensateAspectRatio = on; }
    bool getRenderFields() const { return _renderFields; }
    void setRenderFields(bool on) { _renderFields = on; }
    bool getShowMotionBlur() const { return _showMotionBlur; }
    void setShowMotionBlur(bool on) { _showMotionBlur = on; }
    bool getShowFrameBlending() const { return _showFrameBlending; }
    void setShowFrameBlending(bool on) { _showFrameBlending = on; }
    /// "showLighting" and "showShadows": read by render threads while the
    /// main thread switches them.
    bool getShowLighting() const { return atomicLoad(_showLighting); }
    void setShowLighting(bool on) { atomicStore(_showLighting, on); }
    bool getShowShadows() const { return atomicLoad(_showShadows); }
    void setShowShadows(bool on) { atomicStore(_showShadows, on); }
    bool getShowReflection() const { return _showReflection; }
    void setShowReflection(bool on) { _showReflection = on; }
    bool getShowDepthOfField() const { return _showDepthOfField; }
    void setShowDepthOfField(bool on) { _showDepthOfField = on; }
    /// Read by render threads.
    bool getRenderFullView() const { return atomicLoad(_renderFullView); }
    void setRenderFullView(bool on) { atomicStore(_renderFullView, on); }
    bool getUseDropZones() const { return _useDropZones; }
    void setUseDropZones(bool on) { _useDropZones = on; }
    bool getMirrorHMD() const { return _mirroringHMD; }
    void setMirrorHMD(bool on) { _mirroringHMD = on; }
    void setMirroringHMD(bool on) { _mirroringHMD = on; }
    KWVector2<int> getFullscreenViewOffset() const { return _fullscreenViewOffset; }
    void setFullscreenViewOffset(const KWVector2<int>& offset) { _fullscreenViewOffset = offset; }

    /// Render qualities: 0 draft, 2 normal, 6 best (other values are kept).
    std::uint32_t getRenderQuality() const { return _renderQuality; }
    void setRenderQuality(std::uint32_t quality) { _renderQuality = quality; }
    std::uint32_t getTextRenderQuality() const { return _textRenderQuality; }
    void setTextRenderQuality(std::uint32_t quality) { _textRenderQuality = quality; }
    bool getHighQualityResampling() const { return _highQualityResampling; }
    void setHighQualityResampling(bool on) { _highQualityResampling = on; }
    bool getShapeAntialiasing() const { return _shapeAntialiasing; }
    void setShapeAntialiasing(bool on) { _shapeAntialiasing = on; }
    bool get3DIntersectionAntialiasing() const { return _intersectionAntialiasing3D; }
    void set3DIntersectionAntialiasing(bool on) { _intersectionAntialiasing3D = on; }

    // ---- cameras ----

    /// The camera type; read by render threads (isPrecomposed) while the
    /// main thread sets it.
    QVViewCameraType getCameraType() const { return atomicLoad(_cameraType); }
    void setCameraType(QVViewCameraType type) { atomicStore(_cameraType, type); }
    QVViewCameraType getPreviousCameraType() const { return _previousCameraType; }
    void setPreviousCameraType(QVViewCameraType type) { _previousCameraType = type; }
    const KWString& getCameraName() const { return _cameraName; }
    void setCameraName(const KWString& name) { _cameraName = name; }
    /// A camera type was chosen or read and is to be restored.
    bool getCameraTypeLoaded() const { return _cameraTypeLoaded; }
    void setCameraTypeLoaded(bool on) { _cameraTypeLoaded = on; }
    /// A viewer restored, selected or animated the camera or showed a frame
    /// with this state; only such states are written.
    bool isShownInViewer() const { return _shownInViewer; }
    void setShownInViewer(bool on) { _shownInViewer = on; }
    /// Shown in a viewer or read from a file since the last resetCamera.
    bool isToBeWritten() const { return _shownInViewer || _readFromFile; }

    const KWPtr<VxCamera>& getCurrentCamera() const { return _currentCamera; }
    void setCurrentCamera(const KWPtr<VxCamera>& camera) { _currentCamera = camera; }
    const KWPtr<VxSimpleCamera>& getPerspectiveCamera() const { return _perspectiveCamera; }
    /// The camera kept in the orthographic slot of a type 2 to 7, or null.
    KWPtr<VxSimpleCamera> getOrthoCameraSlot(QVViewCameraType type) const;
    /// The orthographic camera of a type 2 to 7, made and fitted to the
    /// scene when the slot is empty or the scene size changed; null for any
    /// other type. The state keeps it.
    KWPtr<VxSimpleCamera> getOrthoCamera(QVViewCameraType type, QVScene* scene);
    /// The perspective camera becomes current again, type and previous type
    /// 1, not loaded, not shown and not to be written.
    void resetCamera();
    /// Once the state is shown in a viewer: stamps the orthographic cameras
    /// with the scene size, and when a camera type was loaded makes its
    /// camera current, marks the state shown and answers true.
    bool cameraLoaded(QVScene* scene);
    /// Forgets the pan and zoom of node cameras (types 11 and above, not the
    /// current one) whose node is gone from the scene or is not a camera.
    void cleanUp(QVScene* scene);

    /// A new perspective camera: at (0, 0, 1000), frame model, 45 degrees.
    static KWPtr<VxSimpleCamera> makePerspectiveCamera();

    /// Starts "viewer" with its "subview" attribute (the caller ends it).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    // The switches render threads read go through atomic references; the
    // rest of the state is the main thread's.
    template <class T>
    static T atomicLoad(const T& field)
    {
        return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
    }
    template <class T>
    static void atomicStore(T& field, T value)
    {
        std::atomic_ref<T>(field).store(value, std::memory_order_release);
    }

    QVViewPanZoomSettings& current() { return getPanZoomSettings(getCameraType()); }
    void writeCamera(KWSerializerWriteStream& stream, std::uint32_t type, const VxCamera& camera) const;

    PanZoomMap _panZoomSettings;
    QVResolution _resolutionMode = 0;
    bool _dynamicResolution = false;
    std::uint32_t _viewMode = 0;
    std::uint32_t _savedViewMode = 0;
    bool _alphaViewActive = false;
    std::uint32_t _oscOptions = 0;
    std::uint32_t _overlayOptions = 0;
    bool _showToolInfo = true;
    bool _compensateAspectRatio = true;
    std::uint32_t _renderQuality = 2;
    std::uint32_t _textRenderQuality = 2;
    bool _highQualityResampling = false;
    bool _shapeAntialiasing = true;
    bool _intersectionAntialiasing3D = false;
    bool _renderFields = false;
    bool _showMotionBlur = false;
    bool _showFrameBlending = true;
    alignas(std::atomic_ref<bool>::required_alignment) bool _showLighting = true;
    alignas(std::atomic_ref<bool>::required_alignment) bool _showShadows = true;
    bool _showReflection = true;
    // Off until the user turns it on: renders that defer to the viewer (the
    // export settings' "as in canvas") follow it. A file that stores the
    // switch keeps what it stores.
    bool _showDepthOfField = false;
    std::uint32_t _subviewIndex;
    alignas(std::atomic_ref<bool>::required_alignment) bool _renderFullView = false;
    bool _useDropZones = true;
    KWPtr<VxCamera> _currentCamera;
    KWPtr<VxSimpleCamera> _perspectiveCamera;
    KWPtr<VxSimpleCamera> _orthoCameras[6];
    KWPtr<VxCamera> _loadingCamera;
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) QVViewCameraType _cameraType = 1;
    QVViewCameraType _previousCameraType = 1;
    KWString _cameraName;
    bool _cameraTypeLoaded = false;
    bool _shownInViewer = false;
    bool _readFromFile = false;
    bool _mirroringHMD = false;
    KWVector2<int> _fullscreenViewOffset{0, 0};
};
