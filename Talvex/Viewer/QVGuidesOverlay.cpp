/*
 * Draws the scene's guides, lets the user drag one and shows its position in a roving tip. Drawing
 * gives each guide a selection name counted from 1, and the picked name comes back as the active
 * part, from which mouseDown and the cursor lookup find the guide. The drag object lives from a
 * successful mouseDown to mouseUp and does the editing of the guide set, while the overlay
 * converts events to film coordinates, supplies the visible bounds, and refreshes the tip and the
 * view.
 */
#include <Talvex/Viewer/QVGuidesOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/QVRulersOverlayGeometry.h>

#include <handlewick/HKPoof.h>

#include <kernwell/KWColor.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cstdio>

QVGuidesOverlay::QVGuidesOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
}

// The tip names its owner by plain pointer, so it is ended before this object goes away.
QVGuidesOverlay::~QVGuidesOverlay() { QVHUDRovingTip::endTip(this); }

int QVGuidesOverlay::getDrawingOrder() { return -300; }

QVScene* QVGuidesOverlay::scene() const
{
    QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate);
    return viewer ? viewer->getScene() : nullptr;
}

void QVGuidesOverlay::getMinX(float& minX, float& minY, float& maxX, float& maxY)
{
    QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate);
    // Without a viewer the rectangle collapses to zeros, so the outputs are set on both paths.
    if (!viewer) {
        minX = minY = maxX = maxY = 0;
        return;
    }
    const QVRulerGeometry::Rect b = QVRulersOverlay::availableBoundsOf(viewer);
    // Two opposite corners of the available bounds are converted, so the result follows the
    // current mapping from view to film. The drag code compares against these values as minimum
    // and maximum.
    const KWVector2<float> low = viewer->viewToFilmCoords(static_cast<float>(b.x), static_cast<float>(b.y));
    const KWVector2<float> high =
        viewer->viewToFilmCoords(static_cast<float>(b.x + b.width), static_cast<float>(b.y + b.height));
    minX = low.x;
    minY = low.y;
    maxX = high.x;
    maxY = high.y;
}

void QVGuidesOverlay::draw()
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate))
        return;
    QVScene* s = scene();
    if (!s)
        return;
    const bool locked = (s->getFlags() & QVScene::kFlagGuidesLocked) != 0;
    // Locked guides are skipped only in the selection pass; with no name drawn they cannot be
    // picked, yet they stay visible.
    if (HKIsSelecting() && locked)
        return;
    float minX, minY, maxX, maxY;
    getMinX(minX, minY, maxX, maxY);
    QVOverlaySupport::beginLines(*QVPreferenceManager::Instance()->getGuidesColor());
    Rasterine::GL gl;
    // Zero is kept for "no guide", which is why counting starts at 1. The names follow the set's
    // iteration order, so they hold only while the set is unchanged.
    unsigned i = 1;
    for (const QVGuide& guide : s->getGuides()) {
        const float p = static_cast<float>(qvGuideDrawingPosition(guide.location));
        loadName(i++);
        // Each guide needs its own begin and end, because GL does not allow a name to be loaded
        // between them.
        gl.begin(Rasterine::GLenums::kLines);
        if (guide.vertical) {
            gl.vertex2f(p, minY);
            gl.vertex2f(p, maxY);
        } else {
            gl.vertex2f(minX, p);
            gl.vertex2f(maxX, p);
        }
        gl.end();
    }
    loadName(0);
    QVOverlaySupport::endLines();
}

void QVGuidesOverlay::mouseDown(const ui::Event& e)
{
    QVScene* s = scene();
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !s || !_delegate)
        return;
    auto drag = std::make_unique<QVGuideDrag>(s->getGuides());
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    // When the active part matches no guide, begin fails and the local object is discarded, so
    // _drag is set only for a guide really grabbed.
    if (!drag->begin(_activePart, p.x, p.y))
        return;
    _drag = std::move(drag);
    updateTip();
}

void QVGuidesOverlay::mouseDragged(const ui::Event& e)
{
    if (!_drag || !_drag->moving() || !_delegate)
        return;
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    float minX, minY, maxX, maxY;
    // The bounds are taken anew on each event, so a change of view during the drag is respected.
    getMinX(minX, minY, maxX, maxY);
    _drag->drag(p.x, p.y, minX, minY, maxX, maxY);
    // Must follow the drag step, as the tip reads the location and hidden state which that step
    // has just set.
    updateTip();
    if (QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate))
        viewer->postRedisplay();
}

void QVGuidesOverlay::mouseUp(const ui::Event& e)
{
    if (!_drag || !_drag->moving() || !_delegate)
        return;
    const KWVector2<float> p = _delegate->filmCoords2DForEvent(&e);
    float minX, minY, maxX, maxY;
    getMinX(minX, minY, maxX, maxY);
    // A true result means the guide was not put back into the set, so the poof marks its deletion.
    if (_drag->finish(p.x, p.y, minX, minY, maxX, maxY))
        QVRulersOverlay::poofAtEvent(_delegate, _viewDelegate, e);
    _drag.reset();
    _tipText.clear();
    _tipPlacement = 0;
    QVHUDRovingTip::endTip(this);
    if (QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate))
        viewer->postRedisplay();
}

std::string QVGuidesOverlay::getCursorWithEvent(const ui::Event&)
{
    QVScene* s = scene();
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !s || _activePart == 0)
        return {};
    const QVGuide* guide = QVRulerGeometry::guideAt(s->getGuides(), _activePart);
    if (!guide)
        return {};
    // A vertical guide moves sideways and so gets the left-right cursor; a horizontal one gets the
    // up-down cursor.
    return guide->vertical ? _verticalCursor : _horizontalCursor;
}

void QVGuidesOverlay::updateTip()
{
    // A guide that is currently hidden, off the visible area or on top of another, shows no tip;
    // dragging it back to a free place brings the tip up again.
    if (!_drag || _drag->undisplayed()) {
        _tipText.clear();
        _tipPlacement = 0;
        QVHUDRovingTip::endTip(this);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(_drag->location()));
    _tipText = text;
    _tipPlacement = _drag->vertical() ? 291u : 305u;
    // The tip is started only if none is up or another owner has it; later moves just replace the
    // text.
    if (!QVHUDRovingTip::isTipUp() || QVHUDRovingTip::owner() != this)
        QVHUDRovingTip::startTip(static_cast<int>(_tipPlacement), this);
    QVHUDRovingTip::updateTip(_tipText);
}

std::unique_ptr<QVSnapSet> QVGuidesOverlay::snapStartWithCenters(bool centers, bool sides, bool)
{
    QVScene* s = scene();
    // An empty guide set gives null rather than an empty set of candidates.
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !s || s->getGuides().empty() || !_delegate)
        return nullptr;
    return std::make_unique<QVSnapSet>(
        qvGuideSnapCandidates(s->getGuides(), centers, sides, _delegate->getSceneWidth(), _delegate->getSceneHeight()));
}

QV_REGISTER_CANVAS_CLASS(QVGuidesOverlay);
