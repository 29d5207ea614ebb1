// The canvas geometry of the viewer base: the object, world, film, image and
// view spaces and the matrices between them, the conversion of points, pan
// and zoom with their steps and fit rule, the viewer camera at a time, the
// undo grouping of camera edits and the display switches.

#include <Talvex/Viewer/QVGLViewerBase.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/ui/QVSimpleCameraUndo.h>
#include <Talvex/Viewer/QVCanvasView.h>

#include <Vantrix/VxSimpleCamera.h>
#include <rasterine/GLMatrix.h>
#include <rasterine/GL.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>

namespace {

// Converts points and matrices between the viewer's spaces and changes the pan and zoom that those
// conversions read. Pan, zoom, zoom mode, display switches and the current camera live in the
// viewer state; the matrix getters and the GL calls build on them, and the point conversions run
// the same mapping forwards or backwards. Film coordinates have their origin at the document's
// centre, while pan is where the document's corner lands in the view. Zoom commands therefore work
// out a new pan from the old pan and zoom before storing either, then request a redisplay and
// refresh the zoom popup.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 1000.0;

// Limits a zoom factor to between 0.01 (1 percent) and 1000. The three setZoom overloads go
// through here; fitInWindow stores its factor directly.
double clampZoom(double zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

// p through m with the projective divide (w = 0 leaves the point as it is).
KWVector3<double> project(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    const KWVector4<double> r = m.transform(KWVector4<double>(p.x, p.y, p.z, 1.0));
    if (r.w == 0)
        return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// Treats the 2D point as lying at z = 0 and drops the depth of the result, so with a perspective
// matrix it answers for that plane only.
KWVector2<float> project2(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    const KWVector3<double> r = project(m, KWVector3<double>(x, y, 0.0));
    return {static_cast<float>(r.x), static_cast<float>(r.y)};
}

KWMatrix44Tmpl<double> scaleMatrix(double sx, double sy, double sz)
{
    // Only three diagonal entries are written, so this relies on a new matrix starting as
    // identity.
    KWMatrix44Tmpl<double> s;
    s(0, 0) = sx;
    s(1, 1) = sy;
    s(2, 2) = sz;
    return s;
}

} // namespace

bool QVGLViewerBase::showToolInfo() const
{
    return _pViewerState && _pViewerState->getShowToolInfo();
}

// ---- display switches ----

void QVGLViewerBase::setUseDropZones(unsigned long value)
{
    // Any nonzero value turns the switch on, and without a viewer state the call does nothing.
    // Like the setters below, it requests no redisplay itself.
    if (_pViewerState)
        _pViewerState->setUseDropZones(value != 0);
}

void QVGLViewerBase::setShowMotionBlur(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setShowMotionBlur(value != 0);
}

void QVGLViewerBase::setShowFrameBlending(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setShowFrameBlending(value != 0);
}

void QVGLViewerBase::setShowLighting(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setShowLighting(value != 0);
}

void QVGLViewerBase::setShowReflection(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setShowReflection(value != 0);
}

void QVGLViewerBase::setShowShadows(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setShowShadows(value != 0);
}

void QVGLViewerBase::setShowDepthOfField(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setShowDepthOfField(value != 0);
}

void QVGLViewerBase::setShowRenderFields(unsigned long value)
{
    if (_pViewerState)
        _pViewerState->setRenderFields(value != 0);
}

// ---- camera and pixel aspect ----

KWPtr<VxCamera> QVGLViewerBase::getCameraAtTime(const CMTime& time) const
{
    if (!_pViewerState)
        return {};
    // With camera type 0 the shared scene camera is pointed at whichever camera node is active at
    // the given time. This changes the object although the method is const: a later call with
    // another time retargets the same camera, so use the result before asking for a different
    // time.
    const KWPtr<VxCamera>& camera = _pViewerState->getCurrentCamera();
    if (_pViewerState->getCameraType() == 0)
        if (auto* sceneCamera = dynamic_cast<QVSceneCamera*>(camera.get()))
            if (QVScene* scene = _document ? _document->getScene() : nullptr)
                sceneCamera->setNodeID(scene->getActiveCamera(time));
    return camera;
}

KWPtr<VxCamera> QVGLViewerBase::getCamera() const
{
    return getCameraAtTime(getCurrentTime());
}

// Falls back to square pixels (1.0) when there is no camera, which also keeps the divisions by the
// aspect in the conversions defined.
double QVGLViewerBase::getPixelAspectRatioAtTime(const CMTime& time) const
{
    const KWPtr<VxCamera> camera = getCameraAtTime(time);
    return camera ? camera->getPixelAspectRatio() : 1.0;
}

double QVGLViewerBase::getPixelAspectRatio() const
{
    return getPixelAspectRatioAtTime(getCurrentTime());
}

KWVector2<float> QVGLViewerBase::getCenterInFilmCoords() const
{
    return viewToFilmCoords(0.5f * _width, 0.5f * _height);
}

// The gate is identity here, so the conversions below take their short path and the GL set-up
// skips the extra multiplication.
void QVGLViewerBase::getRenderGateTransform(KWMatrix44Tmpl<double>& out) const
{
    out.setIdentity();
}

// Uses the camera at the viewer's current time, whatever time the render state was made for.
// Without a camera the state keeps the eye matrix it had.
void QVGLViewerBase::setCameraTransformIntoRenderState(QVRenderState* state) const
{
    const KWPtr<VxCamera> camera = getCamera();
    if (camera && state)
        state->setEyeMatrix(camera.get());
}

// Opens the undo step for a camera edit and must run before the camera changes. A simple camera
// gets an undo item of its own at once; another camera is edited through channels, so the document
// captures channel changes until endCameraAction.
void QVGLViewerBase::beginCameraAction(const KWString& undoName)
{
    const KWPtr<VxCamera> camera = getCamera();
    if (!camera)
        return;
    if (auto* simple = dynamic_cast<VxSimpleCamera*>(camera.get())) {
        if (_document && _pViewerState)
            _document->addToUndo(new QVSimpleCameraUndo(_document, _pViewerState->getSubview(),
                                                        _pViewerState->getCameraType(), *simple),
                                 undoName);
    } else if (_document) {
        _document->startCaptureModifiedChannels(undoName);
    }
}

// Closes the capture begun by beginCameraAction. A simple camera opened no capture, so it returns
// early; the kind of camera must not change between the two calls or the capture is left
// unbalanced.
void QVGLViewerBase::endCameraAction()
{
    const KWPtr<VxCamera> camera = getCamera();
    if (!camera || dynamic_cast<VxSimpleCamera*>(camera.get()))
        return;
    if (_document)
        _document->endCaptureModifiedChannels();
}

// ---- transforms ----

namespace {

// The pixel aspect the canvas draws with: the camera's when compensation is
// on, else 1.
double compensatedAspect(const QVGLViewerBase& viewer, const CMTime& time)
{
    return viewer.getPARCompensation() ? viewer.getPixelAspectRatioAtTime(time) : 1.0;
}

} // namespace

void QVGLViewerBase::getFilmToViewTransform(KWMatrix44Tmpl<double>& out) const
{
    getFilmToViewTransform(out, getCurrentTime());
}

// The gate is the right-hand factor, so it acts on the film point before pan and zoom do. Pan and
// zoom are the current ones; the time matters only through the camera's pixel aspect.
void QVGLViewerBase::getFilmToViewTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const
{
    KWMatrix44Tmpl<double> gate;
    getRenderGateTransform(gate);
    out = filmToViewMatrix(getDocumentWidth(), getDocumentHeight(), getZoom(), getPanX(), getPanY(),
                           compensatedAspect(*this, time)) *
          gate;
}

void QVGLViewerBase::getViewToFilmTransform(KWMatrix44Tmpl<double>& out) const
{
    getViewToFilmTransform(out, getCurrentTime());
}

// Inverts the forward matrix instead of building its own, so the two directions cannot drift apart
// when the forward one is changed.
void QVGLViewerBase::getViewToFilmTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const
{
    KWMatrix44Tmpl<double> filmToView;
    getFilmToViewTransform(filmToView, time);
    out.invert(filmToView, 0.0);
}

void QVGLViewerBase::getWorldToFilmTransform(KWMatrix44Tmpl<double>& out) const
{
    getWorldToFilmTransform(out, getCurrentTime());
}

void QVGLViewerBase::getWorldToFilmTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    const KWPtr<VxCamera> camera = getCameraAtTime(time);
    // Without a scene or camera, world and film space are taken as the same, so callers still get
    // a usable matrix.
    if (!scene || !camera) {
        out.setIdentity();
        return;
    }
    out = scene->calcWorldToFilmSpaceMatrixForCamera(camera.get());
}

void QVGLViewerBase::getWorldToViewTransform(KWMatrix44Tmpl<double>& out) const
{
    getWorldToViewTransform(out, getCurrentTime());
}

void QVGLViewerBase::getWorldToViewTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const
{
    KWMatrix44Tmpl<double> filmToView;
    getFilmToViewTransform(filmToView, time);
    getWorldToFilmTransform(out, time);
    // Left multiplication gives filmToView * worldToFilm: a world point goes to film first, then
    // to the view.
    out.leftMult(filmToView);
}

void QVGLViewerBase::getImageToViewTransform(KWMatrix44Tmpl<double>& out) const
{
    getImageToViewTransform(out, getCurrentTime());
}

void QVGLViewerBase::getImageToViewTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const
{
    getFilmToViewTransform(out, time);
    // Image x is film x times the pixel aspect, so the way back starts by dividing by it. With an
    // aspect of 2, image x 200 becomes film x 100 before the film-to-view step. The camera's real
    // aspect is used even when compensation is off.
    const double inverse = 1.0 / getPixelAspectRatioAtTime(time);
    if (inverse != 1)
        out.rightScale(inverse, 1, 1);
}

void QVGLViewerBase::getViewToImageTransform(KWMatrix44Tmpl<double>& out) const
{
    getViewToImageTransform(out, getCurrentTime());
}

void QVGLViewerBase::getViewToImageTransform(KWMatrix44Tmpl<double>& out, const CMTime& time) const
{
    getViewToFilmTransform(out, time);
    const double r = getPixelAspectRatioAtTime(time);
    // The scale goes on the left because the point must reach film space before its x is stretched
    // to image pixels; this mirrors the right-hand scale in getImageToViewTransform.
    if (r != 1)
        out.leftMult(scaleMatrix(r, 1, 1));
}

// ---- GL set-up ----

void QVGLViewerBase::setFilmToViewTransform() const
{
    // GL applies the last call to a point first, so these calls read backwards: move the film
    // origin from the document's centre to its corner, scale by zoom and aspect, then pan. They
    // multiply onto the current GL matrix without resetting it, and must stay in step with
    // filmToViewCoords.
    const double p = compensatedAspect(*this, getCurrentTime());
    const double z = getZoom();
    Rasterine::GL gl;
    gl.translated(static_cast<float>(getPanX()), static_cast<float>(getPanY()), 0.0f);
    gl.scaled(static_cast<float>(z * p), static_cast<float>(z), 1.0f);
    gl.translated(static_cast<float>(getDocumentWidth() * 0.5 / p), static_cast<float>(getDocumentHeight() * 0.5),
                  0.0f);
    KWMatrix44Tmpl<double> gate;
    getRenderGateTransform(gate);
    if (!gate.isIdentity())
        Rasterine::multMatrix(gl, gate);
}

void QVGLViewerBase::setWorldToFilmTransform() const
{
    KWMatrix44Tmpl<double> worldToFilm;
    getWorldToFilmTransform(worldToFilm);
    Rasterine::GL gl;
    Rasterine::multMatrix(gl, worldToFilm);
}

void QVGLViewerBase::setWorldToViewTransform() const
{
    // The film-to-view part has to be issued first so that GL applies the world-to-film part to
    // the points before it. Swapping the two would pan and zoom in world space.
    setFilmToViewTransform();
    setWorldToFilmTransform();
}

void QVGLViewerBase::setDocumentToViewTransform() const
{
    setWorldToViewTransform();
}

// ---- point conversions ----

KWVector2<float> QVGLViewerBase::viewToFilmCoords(float x, float y) const
{
    // Undoes pan, then zoom, then the shift to the document's centre. With a document 1920 wide,
    // zoom 0.5, pan 100 and aspect 1, view x 580 gives (580 - 100) / 0.5 - 960 = 0, the middle of
    // the document.
    const double p = compensatedAspect(*this, getCurrentTime());
    const double z = getZoom();
    const double w = getDocumentWidth();
    const double h = getDocumentHeight();
    const double fx = (x - getPanX()) / (z * p) - w * 0.5 / p;
    const double fy = (y - getPanY()) / z - h * 0.5;
    KWMatrix44Tmpl<double> gate;
    getRenderGateTransform(gate);
    if (gate.isIdentity())
        return {static_cast<float>(fx), static_cast<float>(fy)};
    // The forward matrix applies the gate before pan and zoom, so its inverse comes last here.
    KWMatrix44Tmpl<double> inverse;
    inverse.invert(gate, 0.0);
    return project2(inverse, fx, fy);
}

KWVector2<float> QVGLViewerBase::viewToFilmCoords(const KWVector2<float>& p) const
{
    return viewToFilmCoords(p.x, p.y);
}

KWVector2<float> QVGLViewerBase::filmToViewCoords(const KWVector2<float>& f) const
{
    const double p = compensatedAspect(*this, getCurrentTime());
    const double z = getZoom();
    // The aspect cancels out of the half-width term: the document's left edge lands on the pan and
    // its centre at pan + width / 2 * zoom, whatever the aspect. Only the distance from the centre
    // is stretched by it.
    const double vx = (getDocumentWidth() * 0.5 / p + f.x) * (z * p) + getPanX();
    const double vy = (getDocumentHeight() * 0.5 + f.y) * z + getPanY();
    KWMatrix44Tmpl<double> gate;
    getRenderGateTransform(gate);
    if (gate.isIdentity())
        return {static_cast<float>(vx), static_cast<float>(vy)};
    return project2(gate, vx, vy);
}

KWVector2<float> QVGLViewerBase::worldToViewCoords(const KWVector2<float>& p) const
{
    KWMatrix44Tmpl<double> m;
    getWorldToViewTransform(m);
    return project2(m, p.x, p.y);
}

KWVector2<float> QVGLViewerBase::worldToFilmCoords(const KWVector2<float>& p) const
{
    KWMatrix44Tmpl<double> m;
    getWorldToFilmTransform(m);
    return project2(m, p.x, p.y);
}

KWVector2<float> QVGLViewerBase::viewToWorldCoords(const KWVector2<float>& p) const
{
    // Inverts the whole world-to-view matrix and feeds in the point at depth 0. No layer is
    // involved; to land on an object's plane, use convertPoint with that object.
    KWMatrix44Tmpl<double> m, inverse;
    getWorldToViewTransform(m);
    inverse.invert(m, 0.0);
    return project2(inverse, p.x, p.y);
}

KWVector2<float> QVGLViewerBase::filmToWorldCoords(const KWVector2<float>& p) const
{
    KWMatrix44Tmpl<double> m, inverse;
    getWorldToFilmTransform(m);
    inverse.invert(m, 0.0);
    return project2(inverse, p.x, p.y);
}

// Converts between any two spaces at the viewer's current time. The input point comes back
// unchanged for equal or out-of-range spaces, for a missing object that the conversion needs, and
// for a ray that misses the object. A given render state affects only the object's matrix and
// projection, not the camera or canvas matrices.
KWVector3<double> QVGLViewerBase::convertPoint(const KWVector3<double>& p, int fromSpace, int toSpace,
                                               QVTransformNode* object, const QVRenderState* state) const
{
    if (fromSpace == toSpace || fromSpace < 0 || toSpace < 0 || fromSpace > kViewSpace || toSpace > kViewSpace)
        return p;
    // A film or view point stands for a whole ray in the world, so going from there to world space
    // needs an object whose plane picks one point on the ray. World to film or view needs none.
    const bool needsObject = fromSpace == kObjectSpace || toSpace == kObjectSpace ||
                             (toSpace == kWorldSpace && (fromSpace == kFilmSpace || fromSpace == kViewSpace));
    if (needsObject && !object)
        return p;
    const QVRenderState defaultState(getCurrentTime());
    const QVRenderState& rs = state ? *state : defaultState;
    KWMatrix44Tmpl<double> objectToWorld;
    if (object)
        object->getTransformMatrix(&objectToWorld, rs);
    const KWPtr<VxCamera> camera = getCamera();
    KWMatrix44Tmpl<double> filmToView, worldToFilm, worldToView;
    getFilmToViewTransform(filmToView);
    getWorldToFilmTransform(worldToFilm);
    getWorldToViewTransform(worldToView);

    // The film point onto the object's plane, in object space; false when
    // the ray misses it.
    auto projectOntoObject = [&](KWVector3<double>& point) {
        return object->projectPointToObject(camera.get(), &point.x, &point.y, &point.z, rs, nullptr);
    };
    // Brings the view point back to film space first, since the projection onto the object starts
    // from a film point.
    auto fromView = [&]() {
        KWMatrix44Tmpl<double> viewToFilm;
        viewToFilm.invert(filmToView, 0.0);
        return project(viewToFilm, p);
    };

    switch (fromSpace) {
    case kObjectSpace:
        switch (toSpace) {
        case kWorldSpace: return project(objectToWorld, p);
        // The right-hand matrix acts first: object to world, then world to film. The view case
        // below follows the same order.
        case kFilmSpace: return project(worldToFilm * objectToWorld, p);
        default: return project(worldToView * objectToWorld, p);
        }
    case kWorldSpace:
        switch (toSpace) {
        case kObjectSpace: {
            // World to object does not use the inverse object matrix. The point is flattened to
            // film and cast back onto the object's plane, so a world point off that plane maps to
            // where the camera's ray through it meets the plane. The variable holds the film point
            // before the call and the object point after it.
            KWVector3<double> film = project(worldToFilm, p);
            return projectOntoObject(film) ? film : p;
        }
        case kFilmSpace: return project(worldToFilm, p);
        default: return project(worldToView, p);
        }
    case kFilmSpace:
        switch (toSpace) {
        case kObjectSpace: {
            // The projection overwrites its argument, so it works on a copy and the original is
            // still there to return when the ray misses.
            KWVector3<double> point = p;
            return projectOntoObject(point) ? point : p;
        }
        case kWorldSpace: {
            KWVector3<double> point = p;
            // The projection ends in object space, so the object's matrix is still needed to reach
            // the world.
            return projectOntoObject(point) ? project(objectToWorld, point) : p;
        }
        default: return project(filmToView, p);
        }
    default: // view
        switch (toSpace) {
        case kObjectSpace: {
            KWVector3<double> point = fromView();
            return projectOntoObject(point) ? point : p;
        }
        case kWorldSpace: {
            KWVector3<double> point = fromView();
            return projectOntoObject(point) ? project(objectToWorld, point) : p;
        }
        default: return fromView();
        }
    }
}

// ---- pan and zoom ----

void QVGLViewerBase::setPan(double x, double y)
{
    // An explicit pan ends keep-centred mode; otherwise the view would still be marked as centred
    // after being moved away.
    if (!_pViewerState)
        return;
    _pViewerState->setPan(x, y);
    _pViewerState->setKeepCentered(false);
    postRedisplay(true);
}

void QVGLViewerBase::panToCenter()
{
    positionAtCenter();
    postRedisplay();
}

void QVGLViewerBase::positionAtCenter()
{
    if (!_pViewerState)
        return;
    const double z = getZoom();
    // Adding 0.5 before floor rounds to the nearest whole pixel, halves upwards, and the tiny
    // extra absorbs rounding error. For a view 1001 wide and a document 1920 wide at zoom 0.5,
    // 500.5 - 480 = 20.5 becomes 21. No aspect appears because the document's drawn width is its
    // width times zoom.
    const double panX = std::floor(_width * 0.5 - getDocumentWidth() * 0.5 * z + 0.5 + 1e-7);
    const double panY = std::floor(_height * 0.5 - getDocumentHeight() * 0.5 * z + 0.5 + 1e-7);
    // A pan that no integer holds (a zoom gone wrong) is not stored.
    if (!std::isfinite(panX) || !std::isfinite(panY))
        return;
    // The shift is added after rounding, so a fractional shift survives in the stored pan.
    const KWVector2<double> shift = centeringShift();
    _pViewerState->setPan(static_cast<int>(panX) + shift.x, static_cast<int>(panY) + shift.y);
}

// Zooms about the middle of the view: the film point there stays there. With a view 1000 wide, pan
// 100 and zoom going from 1 to 2, the new pan is 500 - 400 * 2 = -300. This pan is not rounded.
void QVGLViewerBase::setZoom(double zoom)
{
    if (!_pViewerState)
        return;
    zoom = clampZoom(zoom);
    const float cx = 0.5f * _width;
    const float cy = 0.5f * _height;
    // The old zoom and pan must be read before either is stored, as the new pan is scaled from
    // them.
    const double z = getZoom();
    const double panX = cx - ((cx - getPanX()) / z) * zoom;
    const double panY = cy - ((cy - getPanY()) / z) * zoom;
    _pViewerState->setPan(panX, panY);
    _pViewerState->setZoom(zoom);
    // Mode 1 marks a zoom chosen explicitly, so isFitInWindow stops reporting true.
    _pViewerState->setZoomMode(1);
    postRedisplay(true);
    updateZoomPopup();
}

void QVGLViewerBase::setZoom(double zoom, const KWVector2<float>& filmCenter)
{
    if (!_pViewerState)
        return;
    zoom = clampZoom(zoom);
    const double p = compensatedAspect(*this, getCurrentTime());
    // Solves the film-to-view formula for the pan that puts filmCenter in the middle of the view,
    // rounded to a whole pixel. For a document 1920 wide in a view 1000 wide at zoom 1 with centre
    // 0, it gives 500 - 960 = -460.
    const double panX =
        std::rint(_width * 0.5 - p * zoom * (getDocumentWidth() / p * 0.5 + filmCenter.x));
    const double panY = std::rint(_height * 0.5 - (getDocumentHeight() * 0.5 + filmCenter.y) * zoom);
    _pViewerState->setPan(panX, panY);
    _pViewerState->setZoom(zoom);
    _pViewerState->setZoomMode(1);
    postRedisplay(true);
    updateZoomPopup();
}

void QVGLViewerBase::setZoom(double zoom, double panX, double panY)
{
    if (!_pViewerState)
        return;
    // Takes the pan from the caller and only rounds it down to whole pixels; nothing is recentred.
    _pViewerState->setPan(std::floor(panX), std::floor(panY));
    _pViewerState->setZoom(clampZoom(zoom));
    _pViewerState->setZoomMode(1);
    postRedisplay(true);
    updateZoomPopup();
}

// Picks the zoom at which the document plus margin fits along its tighter side, then centres it.
// With aspect 1, a 1000 by 1000 view, a margin of 40 and a 1920 by 1080 document, the width
// decides and the zoom is 960 / 1920 = 0.5. Zoom mode, redisplay and popup are left to the caller.
void QVGLViewerBase::fitInWindow()
{
    if (!_pViewerState)
        return;
    const double p = compensatedAspect(*this, getCurrentTime());
    const float w = static_cast<float>(getDocumentWidth());
    const float h = static_cast<float>(getDocumentHeight());
    const float a = w / h;
    const double b = (_width / p) / _height;
    const double m = fitMargin();
    // The room the frame may take; a view no larger than the margin (a pane
    // squeezed while the layout changes, a minimised window) leaves zoom and
    // pan as they are rather than storing a zoom of zero or less.
    const bool byWidth = a > b;
    const double room = byWidth ? _width / p - m : _height - m;
    // Written as a negation so that a NaN room is turned away too.
    if (!(room > 0))
        return;
    const float zoom = static_cast<float>(room) / (byWidth ? w : h);
    // Must come before positionAtCenter, which reads the stored zoom to work out the pan.
    _pViewerState->setZoom(zoom);
    positionAtCenter();
}

// Enters fit mode (2) and keep-centred mode, then fits. Both flags are set even when the view is
// too small for fitInWindow to change the zoom.
void QVGLViewerBase::zoomToFitInWindow()
{
    if (!_pViewerState)
        return;
    _pViewerState->setKeepCentered(true);
    _pViewerState->setZoomMode(2);
    fitInWindow();
    postRedisplay(true);
    updateZoomPopup();
}

void QVGLViewerBase::zoomToOneHundred()
{
    // Film point (0, 0) is the document's centre, so the document is centred at full size.
    setZoom(1.0, KWVector2<float>(0.0f, 0.0f));
}

bool QVGLViewerBase::isFitInWindow() const
{
    return _pViewerState && _pViewerState->getZoomMode() == 2;
}

// Climbs the ladder ..., 1/3, 1/2, 2/3, 1, 2, 3, ...: whole factors from 1 upwards and unit
// fractions below, with 2/3 put in between 1/2 and 1. From 1/3, m is 3 and the result 1/2; from
// 1/2, m is 2 and the result 2/3; from 2/3, m is 1 and the result 1.
double QVGLViewerBase::nextZoomIn(double zoom)
{
    const double n = std::floor(zoom + 1e-7);
    // The tolerance keeps fractions on their own step. A zoom of 1/3 held in single precision is
    // about 0.33333334, whose reciprocal falls just under 3 and would otherwise floor to 2.
    const double m = std::floor(1.0 / zoom + 1e-5 + 1e-7);
    if (n >= 1)
        return n + 1;
    if (m == 2)
        return 0.6666666666666666;
    if (m - 1 == 0)
        return 1.0;
    return 1.0 / (m - 1);
}

// Walks the same ladder downwards: 3 gives 2, 1 gives 2/3, 2/3 (m is 1) gives 1/2, and 1/2 (m is
// 2) gives 1/3.
double QVGLViewerBase::nextZoomOut(double zoom)
{
    const double n = std::floor(zoom + 1e-7);
    const double m = std::floor(1.0 / zoom + 1e-5 + 1e-7);
    if (n == 1)
        return 0.6666666666666666;
    if (n > 1)
        return n - 1;
    return 1.0 / (m + 1);
}

void QVGLViewerBase::zoomInKeepCentered()
{
    // Only the size of the pixel bounds is used, giving the middle in view coordinates with the
    // origin at the corner.
    const KWRect<double> pixels = getPixelBounds();
    zoomInCenteredAtPoint(KWVector2<float>(static_cast<float>(pixels.width * 0.5),
                                           static_cast<float>(pixels.height * 0.5)));
}

void QVGLViewerBase::zoomOutKeepCentered()
{
    const KWRect<double> pixels = getPixelBounds();
    zoomOutCenteredAtPoint(KWVector2<float>(static_cast<float>(pixels.width * 0.5),
                                            static_cast<float>(pixels.height * 0.5)));
}

void QVGLViewerBase::zoomInCenteredAtPoint(const KWVector2<float>& viewPoint)
{
    if (!_pViewerState)
        return;
    // The film point must be taken while the old zoom and pan are still in force. The later
    // setZoom then moves that point to the middle of the view; it does not stay under the pointer.
    const KWVector2<float> film = viewToFilmCoords(viewPoint);
    const double zoom = std::max(nextZoomIn(getZoom()), kMinZoom);
    _pViewerState->setZoomMode(1);
    setZoom(zoom, film);
}

void QVGLViewerBase::zoomOutCenteredAtPoint(const KWVector2<float>& viewPoint)
{
    if (!_pViewerState)
        return;
    const KWVector2<float> film = viewToFilmCoords(viewPoint);
    // At zoom 0.01 the next step would be 1/101, so the lower limit holds it at 0.01.
    const double zoom = std::max(nextZoomOut(getZoom()), kMinZoom);
    _pViewerState->setZoomMode(1);
    setZoom(zoom, film);
}

namespace {

// A point of the screen (origin at its top left, y down) in the view's own
// canvas coordinates (origin at the lower left, y up).
bool screenToView(const QVGLViewerBase& view, double x, double y, KWVector2<double>& out)
{
    const ui::Window* window = view.window();
    if (!window)
        return false;
    // Goes from screen to window by the frame's origin, then into the view. Subtracting the result
    // from the height flips y: in a view 600 high, a point 100 below the top gets y 500. Without a
    // window, nothing is written to out.
    const ui::Point inWindow{x - window->frame().origin.x, y - window->frame().origin.y};
    const ui::Point inView = view.convertFromWindow(inWindow);
    out = {inView.x - view.bounds().origin.x, view.bounds().size.height - (inView.y - view.bounds().origin.y)};
    return true;
}

} // namespace

void QVGLViewerBase::zoomFitToFill(const ui::Rect& screenRect)
{
    KWVector2<double> a, b;
    if (!screenToView(*this, screenRect.origin.x, screenRect.origin.y, a) ||
        !screenToView(*this, screenRect.origin.x + screenRect.size.width,
                      screenRect.origin.y + screenRect.size.height, b))
        return;
    const double cx = (a.x + b.x) * 0.5;
    const double cy = (a.y + b.y) * 0.5;
    const ui::Rect own = bounds();
    // A rectangle whose centre lies outside this view is ignored.
    if (cx < 0 || cy < 0 || cx > own.size.width || cy > own.size.height)
        return;
    // The y flip makes the rectangle's top corner the one with the larger y, so the corners are
    // sorted to get positive width and height below.
    const KWVector2<float> d =
        viewToFilmCoords(static_cast<float>(std::min(a.x, b.x)), static_cast<float>(std::min(a.y, b.y)));
    const KWVector2<float> e =
        viewToFilmCoords(static_cast<float>(std::max(a.x, b.x)), static_cast<float>(std::max(a.y, b.y)));
    // The smaller ratio wins, so neither side is enlarged beyond the document's size. For a 1920
    // by 1080 document and a 480 by 540 film rectangle, the ratios are 4 and 2, giving zoom 2.
    const double zoom = std::min(getDocumentWidth() / (e.x - d.x), getDocumentHeight() / (e.y - d.y));
    // An empty rectangle divides by zero on both axes and stops here. If only one side is zero,
    // the minimum takes the other, finite ratio.
    if (!std::isfinite(zoom))
        return;
    setZoom(zoom, KWVector2<float>((d.x + e.x) / 2, (d.y + e.y) / 2));
}

// Moves one ladder step in or out about the rectangle's centre; its size has no influence on the
// zoom.
void QVGLViewerBase::zoomCenteredWithRect(const ui::Rect& screenRect, bool zoomIn)
{
    KWVector2<double> a, b;
    if (!screenToView(*this, screenRect.origin.x, screenRect.origin.y, a) ||
        !screenToView(*this, screenRect.origin.x + screenRect.size.width,
                      screenRect.origin.y + screenRect.size.height, b))
        return;
    const KWVector2<float> c(static_cast<float>((a.x + b.x) * 0.5), static_cast<float>((a.y + b.y) * 0.5));
    if (c.x < 0 || c.y < 0)
        return;
    if (zoomIn)
        zoomInCenteredAtPoint(c);
    else
        zoomOutCenteredAtPoint(c);
}

void QVGLViewerBase::magnifyWithEvent(const ui::Event& e)
{
    if (!_pViewerState)
        return;
    // The pan and zoom at the start of the gesture are the fixed reference for the events that
    // follow, so a gesture has to open with a began event.
    if (e.phase == ui::ScrollPhase::began) {
        _originalPanX = getPanX();
        _originalPanY = getPanY();
        _originalZoom = getZoom();
    }
    const double z = getZoom();
    // Grows the current zoom by a third of the reported magnification: at zoom 1, a magnification
    // of 0.3 gives 1.1.
    const double zoom = z * e.magnification / 3 + z;
    const ui::Point inView = convertFromWindow(e.locationInWindow);
    const double lx = inView.x - bounds().origin.x;
    const double ly = bounds().size.height - (inView.y - bounds().origin.y);
    // Keeps the point under the pointer in place by scaling its distance from the starting pan.
    // With pointer x 500, starting pan 100, starting zoom 1 and new zoom 1.1, the pan is 500 - 400
    // * 1.1 = 60. Working from the start values keeps the rounding in setZoom from adding up over
    // the gesture.
    const double panX = lx - (lx - _originalPanX) * zoom / _originalZoom;
    const double panY = ly - (ly - _originalPanY) * zoom / _originalZoom;
    setZoom(zoom, panX, panY);
}

// The zoom commands call this last, once the new zoom and mode are stored. It does nothing for a
// view without a parent or without a canvas module.
void QVGLViewerBase::updateZoomPopup()
{
    // Not while the split canvas lays its panes out again.
    if (!superview())
        return;
    if (const auto* canvas = dynamic_cast<const QVCanvasView*>(superview()); canvas && canvas->isRebuilding())
        return;
    if (QVCanvasModule* module = canvasModule())
        module->updateZoomPopup();
}
