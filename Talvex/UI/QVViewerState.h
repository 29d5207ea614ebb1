#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <atomic>
#include <cstdint>
#include <vector>

/// The saved state of one viewer of a document's canvas (subview 0 to 3):
/// zoom and pan, resolution and view modes, overlays, the display switches,
/// the render qualities, and the camera the viewer looks through. Plain data:
/// the canvas reads it when it shows the document and writes it back.
///
/// The document writes a viewer's "viewer" element only once the viewer has
/// loaded its camera (cameraLoaded) since the state was made or its camera
/// last reset; a state read from a file counts as loaded.
class QV_EXPORT QVViewerState : public KWSerializer {
public:
    /// The camera the viewer looks through: a camera type (0 the scene's
    /// active camera, 1 the viewer's perspective camera, 2 to 7 orthographic
    /// views, 9 and 10 the 360 views) and its placement.
    struct QV_EXPORT Camera {
        std::uint32_t type = 0;
        double position[3] = {0.0, 0.0, 0.0};
        /// Quaternion: s, vx, vy, vz.
        double rotation[4] = {1.0, 0.0, 0.0, 0.0};
        double filmback[2] = {0.0, 0.0};
        bool operator==(const Camera& other) const;
    };
    /// Zoom and pan kept per camera.
    struct QV_EXPORT PanZoom {
        std::uint32_t camera = 0;
        double zoom = 1.0;
        std::uint32_t mode = 0;
        double panX = 0.0;
        double panY = 0.0;
        bool centered = true;
        bool operator==(const PanZoom& other) const = default;
    };

    explicit QVViewerState(std::uint32_t subview = 0);
    QVViewerState(const QVViewerState& other);
    QVViewerState& operator=(const QVViewerState& other);
    ~QVViewerState() override;

    std::uint32_t getSubview() const { return _subview; }
    void setSubview(std::uint32_t subview) { _subview = subview; }

    /// Forgets the camera: type 0, no placement, not loaded.
    void resetCamera();
    void cameraLoaded() { _cameraLoaded = true; }
    bool isCameraLoaded() const { return _cameraLoaded; }
    /// The view-camera kind; read by render threads (isPrecomposed) while
    /// the main thread sets it.
    std::uint32_t getCameraType() const { return atomicLoad(_cameraType); }
    void setCameraType(std::uint32_t type) { atomicStore(_cameraType, type); }
    bool getApplyCamera() const { return _applyCamera; }
    void setApplyCamera(bool apply) { _applyCamera = apply; }
    const KWString& getCameraName() const { return _cameraName; }
    void setCameraName(const KWString& name) { _cameraName = name; }
    bool hasCamera() const { return _hasCamera; }
    const Camera& getCamera() const { return _camera; }
    void setCamera(const Camera& camera);
    const std::vector<PanZoom>& getPanZooms() const { return _panZooms; }
    void setPanZooms(const std::vector<PanZoom>& panZooms) { _panZooms = panZooms; }
    /// The zoom-and-pan record kept for a view-camera kind, created when
    /// missing. The reference holds until the next record is created.
    PanZoom& getPanZoomSettings(std::uint32_t camera);

    double getZoom() const { return _zoom; }
    void setZoom(double zoom) { _zoom = zoom; }
    std::uint32_t getZoomMode() const { return _zoomMode; }
    void setZoomMode(std::uint32_t mode) { _zoomMode = mode; }
    double getPanX() const { return _panX; }
    double getPanY() const { return _panY; }
    void setPan(double x, double y);
    bool getKeepCentered() const { return _keepCentered; }
    void setKeepCentered(bool on) { _keepCentered = on; }
    /// The resolution mode: 0 full, 1 half, 2 quarter. The factors of the
    /// mode (1, 0.5, 0.25) in x and y.
    std::uint32_t getResolutionMode() const { return _resolutionMode; }
    void setResolutionMode(std::uint32_t mode) { _resolutionMode = mode; }
    void getResolution(double& x, double& y) const;
    std::uint32_t getViewMode() const { return _viewMode; }
    void setViewMode(std::uint32_t mode) { _viewMode = mode; }
    std::uint32_t getOverlayOptions() const { return _overlayOptions; }
    void setOverlayOptions(std::uint32_t options) { _overlayOptions = options; }
    std::uint32_t getOSCOptions() const { return _oscOptions; }
    void setOSCOptions(std::uint32_t options) { _oscOptions = options; }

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
    bool getRenderFullView() const { return atomicLoad(_renderFullView); }
    void setRenderFullView(bool on) { atomicStore(_renderFullView, on); }
    bool getDynamicResolution() const { return _dynamicResolution; }
    void setDynamicResolution(bool on) { _dynamicResolution = on; }
    bool getMirrorHMD() const { return _mirrorHMD; }
    void setMirrorHMD(bool on) { _mirrorHMD = on; }

    /// Render qualities: 0 draft, 2 normal, 6 best (other values are kept).
    std::uint32_t getRenderQuality() const { return _renderQuality; }
    void setRenderQuality(std::uint32_t quality) { _renderQuality = quality; }
    std::uint32_t getTextRenderQuality() const { return _textRenderQuality; }
    void setTextRenderQuality(std::uint32_t quality) { _textRenderQuality = quality; }
    bool getHighQualityResampling() const { return _highQualityResampling; }
    void setHighQualityResampling(bool on) { _highQualityResampling = on; }
    bool getShapeAntialiasing() const { return _shapeAntialiasing; }
    void setShapeAntialiasing(bool on) { _shapeAntialiasing = on; }
    bool get3DIntersectionAntialiasing() const { return _3DIntersectionAntialiasing; }
    void set3DIntersectionAntialiasing(bool on) { _3DIntersectionAntialiasing = on; }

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

    std::uint32_t _subview;
    double _zoom = 1.0;
    std::uint32_t _zoomMode = 0;
    std::uint32_t _resolutionMode = 0;
    std::uint32_t _viewMode = 0;
    std::uint32_t _overlayOptions = 0;
    std::uint32_t _oscOptions = 0;
    bool _compensateAspectRatio = true;
    bool _renderFields = false;
    bool _showMotionBlur = false;
    bool _showFrameBlending = false;
    alignas(std::atomic_ref<bool>::required_alignment) bool _showLighting = true;
    alignas(std::atomic_ref<bool>::required_alignment) bool _showShadows = true;
    bool _showReflection = true;
    bool _showDepthOfField = true;
    double _panX = 0.0;
    double _panY = 0.0;
    bool _keepCentered = true;
    alignas(std::atomic_ref<bool>::required_alignment) bool _renderFullView = false;
    std::uint32_t _renderQuality = 2;
    bool _dynamicResolution = false;
    std::uint32_t _textRenderQuality = 2;
    bool _highQualityResampling = false;
    bool _shapeAntialiasing = true;
    bool _3DIntersectionAntialiasing = false;
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t _cameraType = 0;
    KWString _cameraName;
    bool _hasCamera = false;
    Camera _camera;
    std::vector<PanZoom> _panZooms;
    bool _mirrorHMD = false;
    bool _applyCamera = false;
    bool _cameraLoaded = false;
};
