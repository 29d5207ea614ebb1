/*
 * Holds the settings of one viewer: display options, render quality, its cameras, and a zoom and
 * pan entry per camera type. A new state starts from the preferences, or from fixed values when
 * the application is hosted. Loading has two stages: the parse methods collect values and cameras
 * without knowing the scene, then cameraLoaded gives the orthographic cameras their size and picks
 * the current camera. Types 2 to 7 are orthographic and kept in six slots, 1 is the viewer's own
 * perspective camera, and 11 and above are looked up as scene nodes.
 */
#include <Talvex/UI/state/QVViewerState.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/detail/QVStateIO.h>

#include <cmath>
#include <vector>

using namespace QVStateIO;

namespace {

// Used by both writeBody and parseElement. The nested elements of a camera (position, rotation,
// film back) share this list because they arrive at the same parseElement.
enum VSTag : std::uint32_t {
    kVSViewer = 83,
    kVSZoom = 1,
    kVSZoomMode = 2,
    kVSResolutionMode = 3,
    kVSViewMode = 4,
    kVSOverlayOptions = 5,
    kVSOSCOptions = 6,
    kVSCompensateAspectRatio = 7,
    kVSShowLighting = 8,
    kVSRenderFields = 9,
    kVSShowMotionBlur = 10,
    kVSShowFrameBlending = 11,
    kVSPanX = 12,
    kVSPanY = 13,
    kVSKeepCentered = 14,
    kVSRenderFullView = 16,
    kVSRenderQuality = 17,
    kVSTextRenderQuality = 20,
    kVSShowHighQualityResampling = 21,
    kVSShowShapeAntialiasing = 22,
    kVSShow3DIntersectionAntialiasing = 23,
    kVSShowShadows = 26,
    kVSShowReflection = 27,
    kVSShowDepthOfField = 28,
    kVSCameraType = 29,
    kVSCameraName = 30,
    kVSCamera = 31,
    kVSPosition = 33,
    kVSRotation = 37,
    kVSFilmback = 42,
    kVSPanZoom = 45,
    kVSDynamicResolution = 52,
    kVSMirrorHMD = 53,
};
// Passed only to the attribute calls, so kVSSubview may share the number 9 with the element
// kVSRenderFields.
enum VSAttribute : std::uint32_t {
    kVSSubview = 9,
    kVSCameraTypeAttr = 32,
    kVSX = 34,
    kVSY = 35,
    kVSZ = 36,
    kVSS = 38,
    kVSVX = 39,
    kVSVY = 40,
    kVSVZ = 41,
    kVSFilmX = 43,
    kVSFilmY = 44,
    kVSPZCamera = 46,
    kVSPZZoom = 47,
    kVSPZMode = 48,
    kVSPZPanX = 49,
    kVSPZPanY = 50,
    kVSPZCentered = 51,
};

} // namespace

namespace {

// Also guards the array access: type - 2 then lies between 0 and 5, the six slots of
// _orthoCameras.
bool isOrthoType(QVViewCameraType type) { return type >= 2 && type <= 7; }

// The scene size as the orthographic cameras are stamped with it: integers
// through single precision.
KWVector2<double> sceneSize(QVScene& scene)
{
    const QVSceneSettings& settings = scene.getSettings();
    // getOrthoCamera compares sizes exactly, so every size given to a camera must take this same
    // path. Above 16777216 a float no longer holds every integer: 16777217 becomes 16777216.
    return {static_cast<double>(static_cast<float>(settings.width)),
            static_cast<double>(static_cast<float>(settings.height))};
}

// A zoom that is not positive and finite would divide by zero or loop in
// every view conversion: it reads as 1. Positive zooms stay as read.
double readableZoom(double zoom) { return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0; }
// Zero and negative pans are valid, so only infinities and NaN are replaced.
double readablePan(double pan) { return std::isfinite(pan) ? pan : 0.0; }

} // namespace

QVViewerState::QVViewerState(std::uint32_t subview) : _subviewIndex(subview)
{
    // A hosted application does not consult the preferences here: it starts with no overlays or
    // on-screen options switched on and a fixed resolution setting.
    if (theApp && theApp->hosted) {
        _dynamicResolution = false;
        _oscOptions = 0;
        _overlayOptions = 0;
        _showToolInfo = true;
        _compensateAspectRatio = true;
    } else {
        QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        _dynamicResolution = preferences->getDynamicResolution();
        _oscOptions = preferences->getOSCOptions();
        _overlayOptions = preferences->getOverlayOptions();
        _showToolInfo = preferences->getShowToolInfo();
        _compensateAspectRatio = preferences->getCompensateAspectRatio();
    }
    _perspectiveCamera = makePerspectiveCamera();
    // Both pointers share one camera object, so a pose loaded into the perspective camera shows up
    // in the current one as well.
    _currentCamera = _perspectiveCamera;
}

// Copies the display and quality settings but not the cameras, the zoom and pan entries, or the
// camera name. The copy gets a perspective camera of its own, so moving one viewer's camera does
// not move the other's.
QVViewerState::QVViewerState(const QVViewerState& other)
    : KWSerializer(other), _resolutionMode(other._resolutionMode), _dynamicResolution(other._dynamicResolution),
      _viewMode(other._viewMode), _savedViewMode(other._savedViewMode), _alphaViewActive(other._alphaViewActive),
      _oscOptions(other._oscOptions), _overlayOptions(other._overlayOptions), _showToolInfo(other._showToolInfo),
      _compensateAspectRatio(other._compensateAspectRatio), _renderQuality(other._renderQuality),
      _textRenderQuality(other._textRenderQuality), _highQualityResampling(other._highQualityResampling),
      _shapeAntialiasing(other._shapeAntialiasing), _intersectionAntialiasing3D(other._intersectionAntialiasing3D),
      _renderFields(other._renderFields), _showMotionBlur(other._showMotionBlur),
      _showFrameBlending(other._showFrameBlending), _showLighting(other.getShowLighting()),
      _showShadows(other.getShowShadows()), _showReflection(other._showReflection),
      _showDepthOfField(other._showDepthOfField), _subviewIndex(other._subviewIndex),
      _renderFullView(other.getRenderFullView()), _useDropZones(other._useDropZones),
      _fullscreenViewOffset(other._fullscreenViewOffset)
{
    _perspectiveCamera = makePerspectiveCamera();
    _currentCamera = _perspectiveCamera;
}

QVViewerState::~QVViewerState() = default;

KWPtr<VxSimpleCamera> QVViewerState::makePerspectiveCamera()
{
    KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
    // writeBody compares against this position and an unturned camera to decide whether the camera
    // needs saving. Change the 1000 here and the test there must change with it.
    camera->setTranslation(KWVector3<double>(0, 0, 1000));
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(45);
    return camera;
}

// Takes over just the four options that the constructor also reads from the preferences, apart
// from dynamic resolution; the preferences themselves are not touched.
void QVViewerState::cloneSettings(const QVViewerState& other)
{
    _oscOptions = other._oscOptions;
    _overlayOptions = other._overlayOptions;
    _showToolInfo = other._showToolInfo;
    _compensateAspectRatio = other._compensateAspectRatio;
}

QVViewPanZoomSettings& QVViewerState::getPanZoomSettings(QVViewCameraType camera)
{
    // A missing entry is created with default values, so merely asking for a type adds it to the
    // map, and writeBody will save it. The reference must not be kept across a cleanUp that erases
    // the entry.
    return _panZoomSettings.try_emplace(camera).first->second;
}

void QVViewerState::setPan(double x, double y)
{
    QVViewPanZoomSettings& entry = current();
    entry.panX = x;
    entry.panY = y;
}

void QVViewerState::getResolution(double& x, double& y) const
{
    // Mode 1 halves each axis and mode 2 quarters it, so mode 2 covers a sixteenth of the pixels.
    // Every other mode means full resolution.
    const double factor = _resolutionMode == 1 ? 0.5 : _resolutionMode == 2 ? 0.25 : 1.0;
    x = factor;
    y = factor;
}

std::pair<float, float> QVViewerState::getResolution() const
{
    double x = 1, y = 1;
    getResolution(x, y);
    // Narrowing to float loses nothing, as 1, 0.5 and 0.25 are exact in both types.
    return {static_cast<float>(x), static_cast<float>(y)};
}

void QVViewerState::setDynamicResolutionMode(bool on)
{
    _dynamicResolution = on;
    QVPreferenceManager::Instance()->setDynamicResolution(on);
}

void QVViewerState::toggleCurrentAlphaViewMode()
{
    // The flag makes the two calls a pair. From mode 1 the first call saves 1 and sets 7; the
    // second puts 1 back. Without the flag, a second call would save 7 and the earlier mode would
    // be gone.
    if (!_alphaViewActive) {
        _savedViewMode = _viewMode;
        _viewMode = 7;
        _alphaViewActive = true;
    } else {
        _viewMode = _savedViewMode;
        _alphaViewActive = false;
    }
}

// Makes this viewer's options the starting point for new ones. Tool info and dynamic resolution
// are left out because their setters store the preference at once.
void QVViewerState::setViewerDefaultState()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    preferences->setOSCOptions(_oscOptions);
    preferences->setOverlayOptions(_overlayOptions);
    preferences->setCompensateAspectRatio(_compensateAspectRatio);
}

void QVViewerState::setShowToolInfo(bool on)
{
    QVPreferenceManager::Instance()->setShowToolInfo(on);
    _showToolInfo = on;
}

void QVViewerState::setSnapping(bool on)
{
    constexpr std::uint32_t snapping = 1u << 16;
    _overlayOptions = on ? (_overlayOptions | snapping) : (_overlayOptions & ~snapping);
    // The preference receives the whole mask, so other overlay bits changed in this viewer are
    // stored along with snapping.
    QVPreferenceManager::Instance()->setOverlayOptions(_overlayOptions);
}

bool QVViewerState::isDisplay3DGrid() const
{
    constexpr std::uint32_t bits = (1u << 15) | (1u << 13);
    // Both bits are needed, bit 15 being shared with isDisplaySlivers. Options 0x2000 alone give
    // false, while 0xA000 gives true.
    return (_overlayOptions & bits) == bits;
}

bool QVViewerState::isDisplaySlivers() const
{
    constexpr std::uint32_t bits = (1u << 15) | (1u << 14);
    return (_overlayOptions & bits) == bits;
}

KWPtr<VxSimpleCamera> QVViewerState::getOrthoCameraSlot(QVViewCameraType type) const
{
    // Only looks: an orthographic camera that has not been made yet gives null, as does any other
    // type. getOrthoCamera is the one that creates.
    return isOrthoType(type) ? _orthoCameras[type - 2] : KWPtr<VxSimpleCamera>();
}

KWPtr<VxSimpleCamera> QVViewerState::getOrthoCamera(QVViewCameraType type, QVScene* scene)
{
    if (!isOrthoType(type) || !scene)
        return {};
    const KWVector2<double> size = sceneSize(*scene);
    // A reference into the array, so the assignment below replaces the stored camera, not a local
    // copy.
    KWPtr<VxSimpleCamera>& slot = _orthoCameras[type - 2];
    if (slot) {
        auto* ortho = dynamic_cast<QVOrthoCamera*>(slot.get());
        // A camera of another class carries no scene size to compare, so it is returned as it is.
        if (!ortho)
            return slot;
        // A camera with the scene's size is reused with its pose. Any other size falls through to
        // a new camera, and the old pose is lost; cameraLoaded therefore resizes loaded cameras
        // before this test can see them.
        if (ortho->getSize().x == size.x && ortho->getSize().y == size.y)
            return slot;
    }
    KWPtr<QVOrthoCamera> camera = KWMakePtr<QVOrthoCamera>(static_cast<int>(type), size);
    slot = camera;
    // Framing uses the scene at its current time and with its pixel aspect ratio. It runs only for
    // a newly made camera, so a view the user has moved is not framed again on the next call.
    QVRenderState state(scene->getCurrentTime());
    state.setPixelAspectRatio(scene->getPixelAspectRatio());
    scene->fitToView(camera.get(), state, 8, 1.25, 0, 0);
    return slot;
}

void QVViewerState::resetCamera()
{
    // Selects the perspective camera again but leaves its pose alone. The cleared flags also drop
    // the result of a load, so a following cameraLoaded changes no camera choice.
    _currentCamera = _perspectiveCamera;
    setCameraType(1);
    _previousCameraType = 1;
    _cameraTypeLoaded = false;
    _shownInViewer = false;
    _readFromFile = false;
}

bool QVViewerState::cameraLoaded(QVScene* scene)
{
    if (scene) {
        const KWVector2<double> size = sceneSize(*scene);
        // Loaded cameras were made with size 0 by 0 because the parser has no scene. Setting the
        // size here keeps their loaded pose; otherwise getOrthoCamera would find a mismatch and
        // replace them. Empty slots are skipped by the cast.
        for (KWPtr<VxSimpleCamera>& slot : _orthoCameras)
            if (auto* ortho = dynamic_cast<QVOrthoCamera*>(slot.get()))
                ortho->setSize(size);
    }
    // False tells the caller that the file chose no camera. The sizes above are set even then,
    // since orthographic cameras may have been loaded without a choice.
    if (!_cameraTypeLoaded)
        return false;
    const QVViewCameraType type = getCameraType();
    // Type 1 uses the viewer's own camera and 2 to 7 use a slot; the rest, including 0 for the
    // active camera, go through a QVSceneCamera bound to the scene and the type.
    if (type == 1)
        _currentCamera = _perspectiveCamera;
    else if (isOrthoType(type))
        _currentCamera = getOrthoCamera(type, scene);
    else
        _currentCamera = KWMakePtr<QVSceneCamera>(scene, type);
    // An orthographic type without a scene yields null, and the viewer must still have a camera to
    // look through.
    if (!_currentCamera)
        _currentCamera = _perspectiveCamera;
    _shownInViewer = true;
    return true;
}

void QVViewerState::cleanUp(QVScene* scene)
{
    if (!scene)
        return;
    const QVViewCameraType currentType = getCameraType();
    std::vector<QVViewCameraType> gone;
    for (const auto& [type, entry] : _panZoomSettings) {
        // Types below 11 do not name scene nodes, so their entries stay. The current type stays
        // even if its node is gone, because the viewer is still using that entry.
        if (type < 11 || type == currentType)
            continue;
        // Both a missing node and a node that is not a camera give null here, so either one drops
        // the entry.
        if (!dynamic_cast<QVCamera*>(scene->getNode(type)))
            gone.push_back(type);
    }
    // Erased in a second pass, because erasing an entry while the loop above stands on it would
    // invalidate its iterator.
    for (QVViewCameraType type : gone)
        _panZoomSettings.erase(type);
}

void QVViewerState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVViewerStateScope);
    // The element stays open for the body; whoever calls the two writers has to end it.
    stream.startElement(kVSViewer);
    stream.writeAttribute(kVSSubview, _subviewIndex);
    stream.popScope();
}

void QVViewerState::writeCamera(KWSerializerWriteStream& stream, std::uint32_t type, const VxCamera& camera) const
{
    KWVector3<double> t;
    camera.getTranslation(&t);
    KWQuat<double> q;
    camera.getRotation(&q);
    const KWVector2<double> filmback = camera.getFilmback();
    // The camera element stays open around its three children. The reader depends on this order:
    // the camera element selects the camera that the following position, rotation and film back
    // are applied to.
    stream.startElement(kVSCamera);
    stream.writeAttribute(kVSCameraTypeAttr, type);
    stream.startElement(kVSPosition);
    stream.writeAttribute(kVSX, t.x);
    stream.writeAttribute(kVSY, t.y);
    stream.writeAttribute(kVSZ, t.z);
    stream.endElement();
    stream.startElement(kVSRotation);
    // The scalar part goes first, then the vector part; an unturned camera writes 1, 0, 0, 0.
    stream.writeAttribute(kVSS, q.w);
    stream.writeAttribute(kVSVX, q.x);
    stream.writeAttribute(kVSVY, q.y);
    stream.writeAttribute(kVSVZ, q.z);
    stream.endElement();
    stream.startElement(kVSFilmback);
    stream.writeAttribute(kVSFilmX, filmback.x);
    stream.writeAttribute(kVSFilmY, filmback.y);
    stream.endElement();
    stream.endElement();
}

void QVViewerState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVViewerStateScope);
    writeElement(stream, kVSResolutionMode, _resolutionMode);
    writeFlag(stream, kVSDynamicResolution, _dynamicResolution);
    // The analysis modes (2 and above) are not saved.
    if (_viewMode <= 1)
        writeElement(stream, kVSViewMode, _viewMode);
    writeElement(stream, kVSOverlayOptions, _overlayOptions);
    writeElement(stream, kVSOSCOptions, _oscOptions);
    writeFlag(stream, kVSCompensateAspectRatio, _compensateAspectRatio);
    writeFlag(stream, kVSRenderFields, _renderFields);
    writeFlag(stream, kVSShowMotionBlur, _showMotionBlur);
    writeFlag(stream, kVSShowFrameBlending, _showFrameBlending);
    writeFlag(stream, kVSShowLighting, getShowLighting());
    writeFlag(stream, kVSShowShadows, getShowShadows());
    writeFlag(stream, kVSShowReflection, _showReflection);
    writeFlag(stream, kVSShowDepthOfField, _showDepthOfField);
    writeFlag(stream, kVSRenderFullView, getRenderFullView());
    writeElement(stream, kVSRenderQuality, _renderQuality);
    writeElement(stream, kVSTextRenderQuality, _textRenderQuality);
    writeFlag(stream, kVSShowHighQualityResampling, _highQualityResampling);
    writeFlag(stream, kVSShowShapeAntialiasing, _shapeAntialiasing);
    writeFlag(stream, kVSShow3DIntersectionAntialiasing, _intersectionAntialiasing3D);
    writeElement(stream, kVSCameraType, getCameraType());
    // Written even when empty; parseEnd uses an empty name as one of its signs that the file holds
    // no real camera choice.
    writeElement(stream, kVSCameraName, _cameraName);
    writeFlag(stream, kVSMirrorHMD, _mirroringHMD);
    if (_perspectiveCamera) {
        KWVector3<double> t;
        _perspectiveCamera->getTranslation(&t);
        KWQuat<double> q;
        _perspectiveCamera->getRotation(&q);
        // The comparison is exact against the pose from makePerspectiveCamera: no rotation and
        // position 0, 0, 1000. A camera still in that pose is left out, since a new state creates
        // it there anyway.
        const bool moved = q.w != 1 || q.x != 0 || q.y != 0 || q.z != 0 || t.x != 0 || t.y != 0 || t.z != 1000;
        if (moved)
            writeCamera(stream, 1, *_perspectiveCamera);
    }
    for (std::uint32_t type = 2; type <= 7; ++type)
        if (const auto* ortho = dynamic_cast<const QVOrthoCamera*>(_orthoCameras[type - 2].get()))
            if (ortho->isModified())
                writeCamera(stream, type, *ortho);
    for (const auto& [type, entry] : _panZoomSettings) {
        stream.startElement(kVSPanZoom);
        stream.writeAttribute(kVSPZCamera, type);
        stream.writeAttribute(kVSPZZoom, entry.zoom);
        stream.writeAttribute(kVSPZPanX, entry.panX);
        stream.writeAttribute(kVSPZPanY, entry.panY);
        stream.writeAttribute(kVSPZMode, entry.zoomMode);
        stream.writeAttribute(kVSPZCentered, entry.keepCentered);
        stream.endElement();
    }
    stream.popScope();
}

void QVViewerState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

bool QVViewerState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVViewerStateScope);
    return true;
}

bool QVViewerState::parseEnd(KWSerializerReadStream&)
{
    // A camera type alone is not enough. Without any camera element of type 1 to 7 and without a
    // name, the choice is withdrawn, so cameraLoaded returns false and leaves the current camera
    // as it is.
    if (_cameraTypeLoaded && !_loadingCamera && _cameraName.empty())
        _cameraTypeLoaded = false;
    // The loading camera is meaningful only between the camera elements of one read; clearing it
    // keeps a later read from changing a camera of this one.
    _loadingCamera = nullptr;
    _readFromFile = true;
    return true;
}

bool QVViewerState::parseElement(KWSerializerReadStream& stream, KWStreamElement& e)
{
    switch (e.getTag()) {
    case kVSResolutionMode:
        read(stream, e, _resolutionMode);
        // Unknown modes become the lowest resolution: 5 turns into 2, a factor of 0.25. Left
        // alone, getResolution would treat it as full resolution.
        if (_resolutionMode >= 3)
            _resolutionMode = 2;
        break;
    case kVSViewMode: read(stream, e, _viewMode); break;
    case kVSOverlayOptions: read(stream, e, _overlayOptions); break;
    case kVSOSCOptions: read(stream, e, _oscOptions); break;
    case kVSCompensateAspectRatio: read(stream, e, _compensateAspectRatio); break;
    case kVSRenderFields: read(stream, e, _renderFields); break;
    case kVSShowMotionBlur: read(stream, e, _showMotionBlur); break;
    case kVSShowFrameBlending: read(stream, e, _showFrameBlending); break;
    case kVSShowLighting: {
        // Read through a local because the value goes through its setter. Starting from the
        // current setting means a read that leaves the local untouched changes nothing.
        bool on = getShowLighting();
        read(stream, e, on);
        setShowLighting(on);
        break;
    }
    case kVSShowShadows: {
        bool on = getShowShadows();
        read(stream, e, on);
        setShowShadows(on);
        break;
    }
    case kVSShowReflection: read(stream, e, _showReflection); break;
    case kVSShowDepthOfField: read(stream, e, _showDepthOfField); break;
    case kVSRenderFullView: {
        bool on = getRenderFullView();
        read(stream, e, on);
        setRenderFullView(on);
        break;
    }
    case kVSRenderQuality: read(stream, e, _renderQuality); break;
    case kVSDynamicResolution:
        read(stream, e, _dynamicResolution);
        // Loading reaches beyond this object here: the preference manager is told of the value as
        // soon as it is read.
        QVPreferenceManager::Instance()->adjustDynamicResolution(_dynamicResolution);
        break;
    case kVSTextRenderQuality: read(stream, e, _textRenderQuality); break;
    case kVSShowHighQualityResampling: read(stream, e, _highQualityResampling); break;
    case kVSShowShapeAntialiasing: read(stream, e, _shapeAntialiasing); break;
    case kVSShow3DIntersectionAntialiasing: read(stream, e, _intersectionAntialiasing3D); break;
    case kVSCameraType: {
        std::uint32_t type = getCameraType();
        read(stream, e, type);
        // A node camera is not restored: the viewer opens on the active
        // camera.
        setCameraType(type >= 11 ? 0 : type);
        // Set even when a node type was turned into 0, since the file did state a type; parseEnd
        // decides whether it counts.
        _cameraTypeLoaded = true;
        break;
    }
    case kVSCameraName: read(stream, e, _cameraName); break;
    case kVSMirrorHMD: read(stream, e, _mirroringHMD); break;
    case kVSCamera: {
        std::uint32_t type = 0;
        stream.getAttributeAsUInt32(e, kVSCameraTypeAttr, type);
        if (isOrthoType(type)) {
            // cameraLoaded gives it the scene's size.
            KWPtr<QVOrthoCamera> camera = KWMakePtr<QVOrthoCamera>(static_cast<int>(type), KWVector2<double>(0, 0));
            // Replaces whatever camera was in the slot. The loading pointer shares the object, so
            // the child elements that follow fill the camera in the slot.
            _orthoCameras[type - 2] = camera;
            _loadingCamera = camera;
        } else if (type == 1) {
            // The existing camera is reused, not replaced, because _currentCamera may point to the
            // same object. Model and angle return to their starting values, since the file holds
            // only the pose and film back.
            _perspectiveCamera->setCameraModel(kCameraModelFrame);
            _perspectiveCamera->setAngleOfView(45);
            _loadingCamera = _perspectiveCamera;
        }
        break;
    }
    case kVSPosition: {
        // Starts at zero, not at the camera's present position, so an attribute that is absent
        // does not mix in an old coordinate.
        KWVector3<double> t(0, 0, 0);
        stream.getAttributeAsDouble(e, kVSX, t.x);
        stream.getAttributeAsDouble(e, kVSY, t.y);
        stream.getAttributeAsDouble(e, kVSZ, t.z);
        if (_loadingCamera)
            _loadingCamera->setTranslation(t);
        break;
    }
    case kVSRotation: {
        // Starts as the identity rotation; four zeros would not be a rotation at all.
        KWQuat<double> q(1, 0, 0, 0);
        stream.getAttributeAsDouble(e, kVSS, q.w);
        stream.getAttributeAsDouble(e, kVSVX, q.x);
        stream.getAttributeAsDouble(e, kVSVY, q.y);
        stream.getAttributeAsDouble(e, kVSVZ, q.z);
        if (_loadingCamera)
            _loadingCamera->setRotation(q);
        break;
    }
    case kVSFilmback: {
        KWVector2<double> filmback(0, 0);
        stream.getAttributeAsDouble(e, kVSFilmX, filmback.x);
        stream.getAttributeAsDouble(e, kVSFilmY, filmback.y);
        if (_loadingCamera)
            _loadingCamera->setFilmback(filmback);
        break;
    }
    case kVSPanZoom: {
        std::uint32_t type = 0;
        stream.getAttributeAsUInt32(e, kVSPZCamera, type);
        // Creates the entry if needed and fills it in place. Attributes that are not in the file
        // keep the values the entry already has.
        QVViewPanZoomSettings& entry = getPanZoomSettings(type);
        stream.getAttributeAsDouble(e, kVSPZZoom, entry.zoom);
        stream.getAttributeAsDouble(e, kVSPZPanX, entry.panX);
        stream.getAttributeAsDouble(e, kVSPZPanY, entry.panY);
        stream.getAttributeAsUInt32(e, kVSPZMode, entry.zoomMode);
        stream.getAttributeAsBool(e, kVSPZCentered, entry.keepCentered);
        // Cleaned after all attributes are read, so bad numbers from a file do not stay in the
        // map. A zoom of 0 or -2 becomes 1, and 0.01 stays.
        entry.zoom = readableZoom(entry.zoom);
        entry.panX = readablePan(entry.panX);
        entry.panY = readablePan(entry.panY);
        break;
    }
    // The single-view elements of old files: the active camera's entry.
    case kVSZoom: {
        // Entry 0 is the one used for the active camera. The old elements arrive one by one, so
        // each case fetches the same entry and changes a single field.
        QVViewPanZoomSettings& entry = getPanZoomSettings(0);
        read(stream, e, entry.zoom);
        entry.zoom = readableZoom(entry.zoom);
        break;
    }
    case kVSZoomMode: read(stream, e, getPanZoomSettings(0).zoomMode); break;
    case kVSPanX: {
        QVViewPanZoomSettings& entry = getPanZoomSettings(0);
        read(stream, e, entry.panX);
        entry.panX = readablePan(entry.panX);
        break;
    }
    case kVSPanY: {
        QVViewPanZoomSettings& entry = getPanZoomSettings(0);
        read(stream, e, entry.panY);
        entry.panY = readablePan(entry.panY);
        break;
    }
    case kVSKeepCentered: read(stream, e, getPanZoomSettings(0).keepCentered); break;
    default: break;
    }
    // Unknown elements are passed over without ending the read, so a file with elements this
    // switch does not list still loads the rest.
    return true;
}
