/*
 * Outlines and names a list of scene objects given by id, and finds which listed image layer lies
 * under the pointer. Callers enable the overlay and add ids; each draw resolves the ids afresh
 * against the scene, so a mark follows its object and no object pointer is kept between draws. Hit
 * checks walk the same list, leave their answer in _hitNodeID and return 0, and hitCheckNode turns
 * that id back into an object. Disabling ends the roving tip first, since removal from the viewer
 * destroys the overlay.
 */
#include <Talvex/Viewer/QVObjectHighlightOverlay.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVOverlayMarks.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWRect.h>
#include <rasterine/RSDrawableTexture.h>
#include <ui/Window.h>

namespace {

// A missing viewer or viewer state counts as overlays switched off, so a caller that got true may
// use the viewer without another null check.
bool highlightOverlaysShown(QVGLViewer* v)
{
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    return state && (state->getOSCOptions() & 0x10u);
}

} // namespace

QVObjectHighlightOverlay::QVObjectHighlightOverlay(HKHostDelegate* host, HKViewDelegate* view,
                                                   HKObjectDelegate* object, QVChannelBase* channel)
    : QVOverlay(host, view, object, channel), _textTexture(std::make_unique<RSDrawableTexture>(100, 20))
{
    // Corners and name points leave viewPixel in view pixels already, so the film transform must
    // not be applied to them again.
    _drawInFilmSpace = false;
}

QVObjectHighlightOverlay::~QVObjectHighlightOverlay() = default;

QVGLViewer* QVObjectHighlightOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

void QVObjectHighlightOverlay::endTip()
{
    // The tip is shared, so one put up by another owner is left alone. The window gets its mouse
    // events back before the tip ends, undoing what hitCheck set when it started the tip.
    if (QVHUDRovingTip::isTipUp() && QVHUDRovingTip::owner() == this) {
        if (ui::Window* tip = QVHUDRovingTip::tip())
            tip->setIgnoresMouseEvents(false);
        QVHUDRovingTip::endTip(this);
    }
}

void QVObjectHighlightOverlay::enable(int mode, void*, void*)
{
    // A second enable without a disable in between keeps the flags of the first.
    if (_isEnabled)
        return;
    _flags = static_cast<std::uint32_t>(mode);
    _isEnabled = true;
}

void QVObjectHighlightOverlay::disable()
{
    if (!_isEnabled)
        return;
    _isEnabled = false;
    endTip();
    // Must stay the last statement: no member may be touched once the viewer has let go of the
    // overlay.
    if (QVGLViewer* v = viewer())
        v->removeOverlay(this); // frees this overlay
}

// An id added twice is kept twice and marked twice. Ids are not checked against the scene here,
// but when the marks are computed.
void QVObjectHighlightOverlay::highlightObjectWithID(std::uint32_t id, bool clearPrevious)
{
    if (clearPrevious)
        _objectsArray.clear();
    _objectsArray.push_back(id);
    if (QVGLViewer* v = viewer())
        v->postRedisplay();
}

std::vector<QVObjectHighlightOverlay::Mark> QVObjectHighlightOverlay::computeMarks()
{
    std::vector<Mark> marks;
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    QVRenderState* state = v ? v->renderState() : nullptr;
    // Anything missing gives an empty list, so draw paints nothing. Past this test v, scene and
    // state are not null.
    if (!highlightOverlaysShown(v) || !_isEnabled || _objectsArray.empty() || !scene || !state)
        return marks;
    KWMatrix44Tmpl<double> worldToView;
    QVOverlayMarks::worldToFilmOf(*v, worldToView);
    for (std::uint32_t id : _objectsArray) {
        QVObjectManipulator* object = scene->getObject(id);
        Mark mark;
        if (auto* element = dynamic_cast<QVElement*>(object)) {
            KWRect<double> b;
            element->getUIBounds(&b, *state);
            KWMatrix44Tmpl<double> m;
            element->getTransformMatrix(&m, *state);
            // The right-hand matrix applies first: object to world, then world to film. Despite
            // its name toView ends in film space; viewPixel does the last step to view pixels.
            const KWMatrix44Tmpl<double> toView = worldToView * m;
            // The corners run round the quad in order, so the outline does not cross itself, and
            // each is projected on its own, so a turned layer gets its true shape. Bounds of (0,
            // 0, 200, 100) give (0, 100), (200, 100), (200, 0) and (0, 0).
            mark.corners[0] = QVOverlayMarks::viewPixel(*v, toView, b.x, b.y + b.height);
            mark.corners[1] = QVOverlayMarks::viewPixel(*v, toView, b.x + b.width, b.y + b.height);
            mark.corners[2] = QVOverlayMarks::viewPixel(*v, toView, b.x + b.width, b.y);
            mark.corners[3] = QVOverlayMarks::viewPixel(*v, toView, b.x, b.y);
            mark.namePoint = QVOverlayMarks::viewPixel(*v, toView, b.x + b.width / 2, b.y + b.height / 2);
        } else if (dynamic_cast<QVCamera*>(object) || dynamic_cast<QVLight*>(object)) {
            auto* node = dynamic_cast<QVTransformNode*>(object);
            KWMatrix44Tmpl<double> m;
            node->getTransformMatrix(&m, *state);
            KWMatrix44Tmpl<double> toView = worldToView * m;
            if (auto* camera = dynamic_cast<QVCamera*>(object)) {
                const KWPtr<QVSceneCamera> adaptor = camera->cameraAtTime(state->getTime());
                const double f = adaptor ? adaptor->getFocalDistance() : 0.0;
                // Moves the mark along the camera's own z axis to its focal point. Without an
                // adaptor f is 0 and the mark stays at the camera.
                toView.rightTranslate(0.0, 0.0, f);
            }
            KWBox<double> volume;
            node->getLocalVolume(volume, *state);
            // A range whose minimum exceeds its maximum is empty and its midpoint means nothing,
            // so the local origin stands in: -10 to 30 gives a centre of 10, but 5 to -1 gives 0,
            // not 2.
            const bool empty = volume.minX > volume.maxX || volume.minY > volume.maxY;
            const double cx = empty ? 0.0 : (volume.minX + volume.maxX) / 2;
            const double cy = empty ? 0.0 : (volume.minY + volume.maxY) / 2;
            const KWVector2<double> o = QVOverlayMarks::viewPixel(*v, toView, cx, cy);
            // The square is laid out after projection, so it has the same size at any distance: o
            // = (320, 240) gives (270, 190) to (370, 290).
            mark.corners[0] = KWVector2<double>(o.x - 50, o.y + 50);
            mark.corners[1] = KWVector2<double>(o.x + 50, o.y + 50);
            mark.corners[2] = KWVector2<double>(o.x + 50, o.y - 50);
            mark.corners[3] = KWVector2<double>(o.x - 50, o.y - 50);
            mark.namePoint = o;
        } else {
            // Gone, or no element, camera or light: the pass ends here, and
            // what was added after it shows again once the list is cleared.
            break;
        }
        // The else branch has left the loop for a null object, so object is valid here.
        mark.name = object->getName().toUTF8();
        marks.push_back(mark);
    }
    return marks;
}

void QVObjectHighlightOverlay::draw()
{
    // Kept so that lastMarks reports what was painted, even when the list changes before the next
    // draw.
    _lastMarks = computeMarks();
    QVGLViewer* v = viewer();
    for (const Mark& mark : _lastMarks) {
        QVOverlayMarks::drawName(*_textTexture, mark.name, mark.namePoint, v ? v->backingScaleFactor() : 1.0,
                                 ContextSpecificAdditions::qvObjectHighlightOverlayTextColor(),
                                 ContextSpecificAdditions::qvObjectHighlightOverlayTextShadowColor());
        QVOverlayMarks::drawHighlightOutline(mark.corners, ContextSpecificAdditions::qvObjectHighlightOverlayHighlightColor());
    }
}

// Tests the ids in list order and stops at the first image layer hit, so of two overlapping layers
// the one added earlier wins, whatever their stacking. Ids that are no image layer are passed
// over, whereas computeMarks stops at an id it cannot mark.
std::int32_t QVObjectHighlightOverlay::hitCheck(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    const KWVector2<float> p = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0.0f, 0.0f);
    if (scene && v->renderState()) {
        const KWPtr<VxCamera> camera = v->QVGLViewerBase::getCamera();
        for (std::uint32_t id : _objectsArray) {
            auto* layer = dynamic_cast<QVImageElement*>(scene->getObject(id));
            if (!layer)
                continue;
            KWVector3<double> hitPoint;
            if (!layer->hitCheck(p, *v->renderState(), camera.get(), hitPoint, 0))
                continue;
            // Only the tip depends on the overlay being enabled; the hit is recorded either way.
            if (_isEnabled) {
                if (!QVHUDRovingTip::isTipUp()) {
                    QVHUDRovingTip::startTip(QVHUDRovingTip::kFollowsPointer, this);
                    // The tip is centred on the layer and so can lie under the pointer; letting
                    // events through keeps it from taking them from the canvas.
                    if (ui::Window* tip = QVHUDRovingTip::tip())
                        tip->setIgnoresMouseEvents(true);
                }
                KWRect<double> b;
                layer->getUIBounds(&b, *v->renderState());
                KWMatrix44Tmpl<double> toView, m;
                QVOverlayMarks::worldToFilmOf(*v, toView);
                layer->getTransformMatrix(&m, *v->renderState());
                const KWVector2<double> c = QVOverlayMarks::viewPixel(*v, toView * m, b.x + b.width / 2, b.y + b.height / 2);
                const std::string name = layer->getName().toUTF8();
                const ui::Size size = QVHUDRovingTip::tipSize(name);
                const double scale = v->backingScaleFactor() > 0 ? v->backingScaleFactor() : 1.0;
                const ui::Rect vb = v->bounds();
                // From pixels with y up to view points with y down: at scale 2, in a view 300
                // points high with its origin at 0, c = (400, 100) becomes (200, 250).
                ui::Point w = v->convertToWindow(ui::Point{vb.minX() + c.x / scale, vb.minY() + vb.height() - c.y / scale});
                if (const ui::Window* win = v->window())
                    w = ui::Point{w.x + win->frame().minX(), w.y + win->frame().minY()};
                QVHUDRovingTip::updateTip(name, ui::Rect(w.x - size.width / 2, w.y - size.height / 2, size.width,
                                                         size.height));
            }
            v->postRedisplay();
            _hitNodeID = id;
            return 0;
        }
    }
    // Reached on a miss, or without a scene or render state. Forgetting the last hit keeps
    // hitCheckNode from answering with an old object.
    endTip();
    _hitNodeID = 0;
    return 0;
}

QVObjectManipulator* QVObjectHighlightOverlay::hitCheckNode(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    if (!highlightOverlaysShown(v))
        return nullptr;
    // The result is 0 for hit and miss alike, so the answer is read from _hitNodeID, where 0
    // stands for no node.
    hitCheck(e);
    QVScene* scene = v->getScene();
    return _hitNodeID && scene ? scene->getObject(_hitNodeID) : nullptr;
}

QV_REGISTER_CANVAS_CLASS(QVObjectHighlightOverlay);
