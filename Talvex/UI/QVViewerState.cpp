/*
 * Saves one viewer's settings as tagged elements of a serializer stream and reads them back, and
 * looks after the zoom-and-pan records kept per camera. On saving, writeHeader opens the viewer
 * element and writeBody fills it with the settings, a nested camera and the pan-zoom records. On
 * reading, parseBegin enters the same scope, parseElement stores one element per call by its tag,
 * and parseEnd marks the camera as loaded. The two directions are tied together by the tag and
 * attribute numbers, so a setting added to writeBody needs its own case in parseElement.
 */
#include <Talvex/UI/QVViewerState.h>

#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/UI/detail/QVStateIO.h>

using namespace QVStateIO;

namespace {

// Element numbers as they stand in saved data. Renumbering one would send elements saved earlier
// to another case of parseElement, or to its default, where they are dropped.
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
// Attribute numbers, a separate space from the element tags: 9 is kVSSubview here and
// kVSRenderFields above, and the two don't clash because one goes through writeAttribute and the
// other is an element's tag.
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

// Compares exactly, with no tolerance. Two quaternions of opposite sign, such as (1, 0, 0, 0) and
// (-1, 0, 0, 0), describe the same rotation but compare unequal, and a NaN in any component makes
// a camera unequal even to itself.
bool QVViewerState::Camera::operator==(const Camera& o) const
{
    for (int i = 0; i < 3; ++i)
        if (position[i] != o.position[i])
            return false;
    for (int i = 0; i < 4; ++i)
        if (rotation[i] != o.rotation[i])
            return false;
    return type == o.type && filmback[0] == o.filmback[0] && filmback[1] == o.filmback[1];
}

QVViewerState::QVViewerState(std::uint32_t subview) : _subview(subview) {}
QVViewerState::QVViewerState(const QVViewerState&) = default;
// Assignment takes over the subview number too, so the target then writes the source's number in
// its header; call setSubview afterwards to keep its own. The pan-zoom list is replaced as well,
// which ends references obtained earlier from getPanZoomSettings on the target.
QVViewerState& QVViewerState::operator=(const QVViewerState&) = default;
QVViewerState::~QVViewerState() = default;

// Zoom, pan and the per-camera pan-zoom records stay as they are. With _hasCamera false, the next
// writeBody leaves out the camera element.
void QVViewerState::resetCamera()
{
    _cameraType = 0;
    _cameraName = KWString();
    _hasCamera = false;
    _camera = Camera();
    _applyCamera = false;
    _cameraLoaded = false;
}

// Sets the placement alone: _cameraType, which is stored and written apart from camera.type, and
// the loaded mark don't change.
void QVViewerState::setCamera(const Camera& camera)
{
    _camera = camera;
    _hasCamera = true;
}

void QVViewerState::setPan(double x, double y)
{
    _panX = x;
    _panY = y;
}

// Both axes get the same factor. A mode other than 1 or 2 counts as full: mode 2 gives 0.25, mode
// 7 gives 1.0.
void QVViewerState::getResolution(double& x, double& y) const
{
    const double factor = _resolutionMode == 1 ? 0.5 : _resolutionMode == 2 ? 0.25 : 1.0;
    x = factor;
    y = factor;
}

// The element stays open after the scope is popped, so what writeBody writes next lands inside it.
void QVViewerState::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVViewerStateScope);
    stream.startElement(kVSViewer);
    stream.writeAttribute(kVSSubview, _subview);
    stream.popScope();
}

// The three flags are ignored: the same elements are written whatever they are.
void QVViewerState::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    stream.pushScope(QVViewerStateScope);
    writeElement(stream, kVSZoom, _zoom);
    writeElement(stream, kVSZoomMode, _zoomMode);
    writeElement(stream, kVSResolutionMode, _resolutionMode);
    writeElement(stream, kVSViewMode, _viewMode);
    writeElement(stream, kVSOverlayOptions, _overlayOptions);
    writeElement(stream, kVSOSCOptions, _oscOptions);
    writeFlag(stream, kVSCompensateAspectRatio, _compensateAspectRatio);
    writeFlag(stream, kVSRenderFields, _renderFields);
    writeFlag(stream, kVSShowMotionBlur, _showMotionBlur);
    writeFlag(stream, kVSShowFrameBlending, _showFrameBlending);
    writeFlag(stream, kVSShowLighting, _showLighting);
    writeFlag(stream, kVSShowShadows, _showShadows);
    writeFlag(stream, kVSShowReflection, _showReflection);
    writeFlag(stream, kVSShowDepthOfField, _showDepthOfField);
    writeElement(stream, kVSPanX, _panX);
    writeElement(stream, kVSPanY, _panY);
    writeFlag(stream, kVSKeepCentered, _keepCentered);
    writeFlag(stream, kVSRenderFullView, _renderFullView);
    writeElement(stream, kVSRenderQuality, _renderQuality);
    writeFlag(stream, kVSDynamicResolution, _dynamicResolution);
    writeElement(stream, kVSTextRenderQuality, _textRenderQuality);
    writeFlag(stream, kVSShowHighQualityResampling, _highQualityResampling);
    writeFlag(stream, kVSShowShapeAntialiasing, _shapeAntialiasing);
    writeFlag(stream, kVSShow3DIntersectionAntialiasing, _3DIntersectionAntialiasing);
    writeElement(stream, kVSCameraType, _cameraType);
    // An empty name is left out, so a reader finds no name element and keeps the name it already
    // has.
    if (!_cameraName.empty())
        writeElement(stream, kVSCameraName, _cameraName);
    // Position, rotation and filmback are children of the camera element and must follow its
    // start, because parseElement resets the whole camera when it meets that tag.
    if (_hasCamera) {
        stream.startElement(kVSCamera);
        stream.writeAttribute(kVSCameraTypeAttr, _camera.type);
        stream.startElement(kVSPosition);
        stream.writeAttribute(kVSX, _camera.position[0]);
        stream.writeAttribute(kVSY, _camera.position[1]);
        stream.writeAttribute(kVSZ, _camera.position[2]);
        stream.endElement();
        stream.startElement(kVSRotation);
        stream.writeAttribute(kVSS, _camera.rotation[0]);
        stream.writeAttribute(kVSVX, _camera.rotation[1]);
        stream.writeAttribute(kVSVY, _camera.rotation[2]);
        stream.writeAttribute(kVSVZ, _camera.rotation[3]);
        stream.endElement();
        stream.startElement(kVSFilmback);
        stream.writeAttribute(kVSFilmX, _camera.filmback[0]);
        stream.writeAttribute(kVSFilmY, _camera.filmback[1]);
        stream.endElement();
        stream.endElement();
    }
    for (const PanZoom& pz : _panZooms) {
        stream.startElement(kVSPanZoom);
        stream.writeAttribute(kVSPZCamera, pz.camera);
        stream.writeAttribute(kVSPZZoom, pz.zoom);
        stream.writeAttribute(kVSPZMode, pz.mode);
        stream.writeAttribute(kVSPZPanX, pz.panX);
        stream.writeAttribute(kVSPZPanY, pz.panY);
        stream.writeAttribute(kVSPZCentered, pz.centered);
        stream.endElement();
    }
    writeFlag(stream, kVSMirrorHMD, _mirrorHMD);
    stream.popScope();
}

void QVViewerState::markFactoriesForSerialization(KWSerializerWriteStream&, bool) {}

// The pan-zoom list is emptied because parseElement appends to it; otherwise reading into a used
// state would add the file's records behind the old ones. Other fields keep their present value
// when their element is absent.
bool QVViewerState::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVViewerStateScope);
    _panZooms.clear();
    return true;
}

// The mark is set whether or not a camera element was read.
bool QVViewerState::parseEnd(KWSerializerReadStream&)
{
    // The camera came from the file: it is as good as one the view loaded,
    // and it is written again.
    _cameraLoaded = true;
    return true;
}

// Returns true for every tag; an unknown one changes no field.
bool QVViewerState::parseElement(KWSerializerReadStream& stream, KWStreamElement& e)
{
    switch (e.getTag()) {
    case kVSZoom: read(stream, e, _zoom); break;
    case kVSZoomMode: read(stream, e, _zoomMode); break;
    case kVSResolutionMode: read(stream, e, _resolutionMode); break;
    case kVSViewMode: read(stream, e, _viewMode); break;
    case kVSOverlayOptions: read(stream, e, _overlayOptions); break;
    case kVSOSCOptions: read(stream, e, _oscOptions); break;
    case kVSCompensateAspectRatio: read(stream, e, _compensateAspectRatio); break;
    case kVSRenderFields: read(stream, e, _renderFields); break;
    case kVSShowMotionBlur: read(stream, e, _showMotionBlur); break;
    case kVSShowFrameBlending: read(stream, e, _showFrameBlending); break;
    case kVSShowLighting: read(stream, e, _showLighting); break;
    case kVSShowShadows: read(stream, e, _showShadows); break;
    case kVSShowReflection: read(stream, e, _showReflection); break;
    case kVSShowDepthOfField: read(stream, e, _showDepthOfField); break;
    case kVSPanX: read(stream, e, _panX); break;
    case kVSPanY: read(stream, e, _panY); break;
    case kVSKeepCentered: read(stream, e, _keepCentered); break;
    case kVSRenderFullView: read(stream, e, _renderFullView); break;
    case kVSRenderQuality: read(stream, e, _renderQuality); break;
    case kVSDynamicResolution: read(stream, e, _dynamicResolution); break;
    case kVSTextRenderQuality: read(stream, e, _textRenderQuality); break;
    case kVSShowHighQualityResampling: read(stream, e, _highQualityResampling); break;
    case kVSShowShapeAntialiasing: read(stream, e, _shapeAntialiasing); break;
    case kVSShow3DIntersectionAntialiasing: read(stream, e, _3DIntersectionAntialiasing); break;
    case kVSCameraType: read(stream, e, _cameraType); break;
    case kVSCameraName: read(stream, e, _cameraName); break;
    case kVSMirrorHMD: read(stream, e, _mirrorHMD); break;
    // Starts from a default camera, so nothing of an earlier placement remains before the child
    // elements fill it in.
    case kVSCamera:
        _hasCamera = true;
        _camera = Camera();
        stream.getAttributeAsUInt32(e, kVSCameraTypeAttr, _camera.type);
        break;
    // Fills the camera in place without setting _hasCamera; that is left to the enclosing camera
    // element.
    case kVSPosition:
        stream.getAttributeAsDouble(e, kVSX, _camera.position[0]);
        stream.getAttributeAsDouble(e, kVSY, _camera.position[1]);
        stream.getAttributeAsDouble(e, kVSZ, _camera.position[2]);
        break;
    case kVSRotation:
        stream.getAttributeAsDouble(e, kVSS, _camera.rotation[0]);
        stream.getAttributeAsDouble(e, kVSVX, _camera.rotation[1]);
        stream.getAttributeAsDouble(e, kVSVY, _camera.rotation[2]);
        stream.getAttributeAsDouble(e, kVSVZ, _camera.rotation[3]);
        break;
    case kVSFilmback:
        stream.getAttributeAsDouble(e, kVSFilmX, _camera.filmback[0]);
        stream.getAttributeAsDouble(e, kVSFilmY, _camera.filmback[1]);
        break;
    // Appended without looking for an existing record of the same camera. With duplicates,
    // getPanZoomSettings finds the first.
    case kVSPanZoom: {
        PanZoom pz;
        stream.getAttributeAsUInt32(e, kVSPZCamera, pz.camera);
        stream.getAttributeAsDouble(e, kVSPZZoom, pz.zoom);
        stream.getAttributeAsUInt32(e, kVSPZMode, pz.mode);
        stream.getAttributeAsDouble(e, kVSPZPanX, pz.panX);
        stream.getAttributeAsDouble(e, kVSPZPanY, pz.panY);
        stream.getAttributeAsBool(e, kVSPZCentered, pz.centered);
        _panZooms.push_back(pz);
        break;
    }
    default: break;
    }
    return true;
}

// Searches from the front, then appends a record with default settings. Asking for camera 3 on an
// empty list adds one with zoom 1.0, mode 0, no pan and centered true, which writeBody will then
// save. Appending may move the vector's storage, which is why earlier references can't be kept.
QVViewerState::PanZoom& QVViewerState::getPanZoomSettings(std::uint32_t camera)
{
    for (PanZoom& record : _panZooms)
        if (record.camera == camera)
            return record;
    PanZoom record;
    record.camera = camera;
    _panZooms.push_back(record);
    return _panZooms.back();
}
