/*
 * Marks the scene's drop zones and finds the one under the pointer. enable() stores the flag word,
 * draw() rebuilds the list of zone IDs and marks the zones, and the hit checks walk that same list
 * and record the zone they find, which the next draw outlines during a drag. Zones are kept by ID
 * and looked up at use, so one that is gone is skipped. The floating tip is shared, so it is ended
 * here only while this overlay owns it. Closing hands the overlay to the viewer, which frees it.
 */
#include <Talvex/Viewer/QVDropZonesOverlay.h>

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVOverlayMarks.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWRect.h>
#include <rasterine/RSDrawableTexture.h>
#include <ui/Window.h>

#include <vector>

QVDropZonesOverlay::QVDropZonesOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : QVOverlay(host, view, object, channel), _stringTexture(std::make_unique<RSDrawableTexture>(100, 20))
{
    _drawInFilmSpace = false;
}

// The shared tip records its owner's address, so it must not stay up past this object.
QVDropZonesOverlay::~QVDropZonesOverlay() { endTip(); }

QVGLViewer* QVDropZonesOverlay::viewer() const { return QVOverlaySupport::viewerOf(_viewDelegate); }

bool QVDropZonesOverlay::useDropZones() const
{
    QVGLViewer* v = viewer();
    const QVViewerState* state = v ? v->getViewerState() : nullptr;
    // The viewer's drop-zone setting is needed in every case; on top of it either a drag or bit
    // 0x10 of the OSC options.
    return state && state->getUseDropZones() && (_isDragging || (state->getOSCOptions() & 0x10u));
}

void QVDropZonesOverlay::endTip()
{
    if (QVHUDRovingTip::isTipUp() && QVHUDRovingTip::owner() == this) {
        // hitCheckPoint() made the tip window ignore the mouse; this undoes it before the shared
        // tip is given up.
        if (ui::Window* tip = QVHUDRovingTip::tip())
            tip->setIgnoresMouseEvents(false);
        QVHUDRovingTip::endTip(this);
    }
}

void QVDropZonesOverlay::setIsDragging(bool dragging)
{
    _isDragging = dragging;
    if (!dragging)
        endTip();
}

void QVDropZonesOverlay::enable(int mode, void* pasteboard, void* dropInfo)
{
    // Updated even when the overlay is already open, so a drag that arrives later is noticed; the
    // flag word and the list stay those of the first call.
    _isDragging = pasteboard && dropInfo;
    if (_isEnabled)
        return;
    _flags = static_cast<std::uint32_t>(mode);
    _objectsArray.reset();
    _isEnabled = true;
}

void QVDropZonesOverlay::disable()
{
    if (!_isEnabled)
        return;
    // Cleared before the viewer is called, so a second disable() returns at once. The removal must
    // stay the last statement, as no member may be touched after it.
    _isEnabled = false;
    endTip();
    if (QVGLViewer* v = viewer())
        v->removeOverlay(this); // frees this overlay
}

void QVDropZonesOverlay::updateDropZonesArray(const QVRenderState& state)
{
    // Made before the scene is tested, so the list is never null after this call; draw() relies on
    // that when it asks whether it is empty.
    _objectsArray = std::make_unique<std::vector<std::uint32_t>>();
    _objectsArray->reserve(20);
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!scene)
        return;
    const CMTime t = _delegate ? state.getTime() : kCMTimeZero;
    for (auto it = scene->begin(); it != scene->end(); ++it) {
        auto* layer = dynamic_cast<QVImageElement*>(*it);
        if (!layer || !layer->isDropZone())
            continue;
        if ((_flags & 0x002u) && !layer->isActiveAtTime(t, true, true, true))
            continue;
        _objectsArray->push_back(layer->getObjectID());
    }
}

void QVDropZonesOverlay::draw()
{
    // Reset ahead of the early returns, so a draw that shows nothing also reports nothing.
    _namesDrawn = 0;
    _outlinesDrawn = 0;
    QVGLViewer* v = viewer();
    if (!useDropZones() || !_isEnabled || !v || !v->renderState())
        return;
    QVRenderState& state = *v->renderState();
    updateDropZonesArray(state);
    if (_objectsArray->empty())
        return;
    KWMatrix44Tmpl<double> worldToView;
    QVOverlayMarks::worldToFilmOf(*v, worldToView);
    QVScene* scene = v->getScene();
    for (std::uint32_t id : *_objectsArray) {
        auto* layer = dynamic_cast<QVImageElement*>(scene->getObject(id));
        if (!layer)
            continue;
        KWRect<double> b;
        layer->getUIBounds(&b, state);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, state);
        // Object to world, then world to film; viewPixel() takes the corners the rest of the way.
        const KWMatrix44Tmpl<double> toView = worldToView * m;
        // The zone under a drag gets an outline in place of its name. Another zone gets its name
        // only while it has not been replaced.
        if (_isDragging && id == _hitNodeID) {
            KWVector2<double> c[4] = {QVOverlayMarks::viewPixel(*v, toView, b.x, b.y + b.height), QVOverlayMarks::viewPixel(*v, toView, b.x + b.width, b.y + b.height),
                                      QVOverlayMarks::viewPixel(*v, toView, b.x + b.width, b.y), QVOverlayMarks::viewPixel(*v, toView, b.x, b.y)};
            QVOverlayMarks::drawHighlightOutline(c, ContextSpecificAdditions::qvDropZoneOverlayHighlightColor());
            ++_outlinesDrawn;
        } else if (!layer->isDropZoneReplaced()) {
            QVOverlayMarks::drawName(*_stringTexture, layer->getName().toUTF8(),
                                     QVOverlayMarks::viewPixel(*v, toView, b.x + b.width / 2, b.y + b.height / 2), v->backingScaleFactor(),
                                     ContextSpecificAdditions::qvDropZoneOverlayTextColor(),
                                     ContextSpecificAdditions::qvDropZoneOverlayTextShadowColor());
            ++_namesDrawn;
        }
    }
}

std::int32_t QVDropZonesOverlay::hitCheck(const ui::Event& e)
{
    const KWVector2<float> p = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0.0f, 0.0f);
    return hitCheckPoint(p);
}

// Takes the first zone in listing order that the point hits and returns 0 either way; the result
// is _hitNodeID, which becomes 0 on a miss.
std::int32_t QVDropZonesOverlay::hitCheckPoint(const KWVector2<float>& filmPoint)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (_objectsArray && scene && v->renderState()) {
        const KWPtr<VxCamera> camera = v->QVGLViewerBase::getCamera();
        for (std::uint32_t id : *_objectsArray) {
            auto* layer = dynamic_cast<QVImageElement*>(scene->getObject(id));
            if (!layer)
                continue;
            KWVector3<double> hitPoint;
            if (!layer->hitCheck(filmPoint, *v->renderState(), camera.get(), hitPoint, 0))
                continue;
            if (_isEnabled && _isDragging) {
                if (!QVHUDRovingTip::isTipUp()) {
                    QVHUDRovingTip::startTip(QVHUDRovingTip::kFollowsPointer, this);
                    // The tip is centred on the zone, right where the pointer is, so its window
                    // has to let the pointer through to the canvas.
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
                // From view pixels with y up to points with y down: at scale 2 in a view 400
                // points high, c.y = 200 lies 400 - 100 = 300 points below the top.
                ui::Point w = v->convertToWindow(ui::Point{vb.minX() + c.x / scale, vb.minY() + vb.height() - c.y / scale});
                // Adding the window's frame origin turns window coordinates into screen
                // coordinates for the tip.
                if (const ui::Window* win = v->window())
                    w = ui::Point{w.x + win->frame().minX(), w.y + win->frame().minY()};
                QVHUDRovingTip::updateTip(name, ui::Rect(w.x - size.width / 2, w.y - size.height / 2, size.width,
                                                         size.height));
            } else if (_isEnabled) {
                endTip();
            }
            v->postRedisplay();
            _hitNodeID = id;
            return 0;
        }
    }
    endTip();
    _hitNodeID = 0;
    return 0;
}

QVObjectManipulator* QVDropZonesOverlay::hitCheckNode(const KWVector2<float>& filmPoint)
{
    if (!useDropZones())
        return nullptr;
    QVGLViewer* v = viewer();
    // Before the first draw after enable() there is no list yet, and without one every point would
    // miss.
    if (v && v->renderState() && !_objectsArray)
        updateDropZonesArray(*v->renderState());
    hitCheckPoint(filmPoint);
    QVScene* scene = v ? v->getScene() : nullptr;
    return _hitNodeID && scene ? scene->getObject(_hitNodeID) : nullptr;
}

QV_REGISTER_CANVAS_CLASS(QVDropZonesOverlay);
