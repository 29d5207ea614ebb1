/*
 * Offers the frame and the scene's live elements as snap lines, and draws the lines that a move
 * has landed on. Snapping starts with snapStartWithCenters(), which builds a fresh set for the
 * caller and keeps nothing. Later snappedTo() stores a copy of the reported lines in _drawSnaps,
 * draw() shows whatever is stored there, and a null report or snapEnd() empties it.
 */
#include <Talvex/Viewer/QVSmartGuidesOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>

QVSmartGuidesOverlay::~QVSmartGuidesOverlay() = default;

// A null node is refused first, so callers may pass the result of a failed lookup.
bool qvSGOnodeValidator::isValidType(const QVSceneNode* node)
{
    return node && !dynamic_cast<const QVFootageLayer*>(node) && !dynamic_cast<const QVAudioLayer*>(node) &&
           !dynamic_cast<const QVAudioTrackBase*>(node) && !dynamic_cast<const QVGroup*>(node);
}

int QVSmartGuidesOverlay::getDrawingOrder() { return -300; }

std::unique_ptr<QVSnapSet> QVSmartGuidesOverlay::snapStartWithCenters(bool centers, bool sides, bool selectedOnly)
{
    QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate);
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !viewer || !_delegate)
        return nullptr;
    QVScene* scene = viewer->getScene();
    if (!scene)
        return nullptr;
    auto snaps = std::make_unique<QVSnapSet>();
    const double w = _delegate->getSceneWidth(), h = _delegate->getSceneHeight();
    const CMTime t = scene->getCurrentTime();
    const VxCamera* camera = viewer->getCamera();
    QVRenderState state(t);

    // The frame, through the scene's world-to-film matrix for the camera.
    const double hw = std::floor(w / 2 + 0.5 + 1e-7) - 1;
    // Half the size rounded to the nearest whole number, halves upwards, then one unit inwards: a
    // height of 1080 gives 539, one of 1081 gives 540. The 1e-7 keeps a half that arithmetic left
    // slightly low from rounding down.
    const double hh = std::floor(h / 2 + 0.5 + 1e-7) - 1;
    const KWMatrix44Tmpl<double> m = scene->calcWorldToFilmSpaceMatrixForCamera(camera);
    auto map = [&m](double x, double y, double& fx, double& fy) {
        const double wv = m(3, 0) * x + m(3, 1) * y + m(3, 3);
        // The point is divided by wv, so a value near zero has no usable image. The negated
        // comparison turns away NaN as well.
        if (!(std::fabs(wv) > 1e-12))
            return false;
        fx = (m(0, 0) * x + m(0, 1) * y + m(0, 3)) / wv;
        fy = (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / wv;
        return std::isfinite(fx) && std::isfinite(fy);
    };
    double ax, ay, bx, by;
    if (map(-hw, -hh, ax, ay) && map(hw, hh, bx, by)) {
        // The matrix may swap or mirror the corners, so the smaller coordinate is taken as the
        // origin and the size is made positive.
        const double X = std::min(ax, bx), Y = std::min(ay, by);
        const double W = std::fabs(bx - ax), H = std::fabs(by - ay);
        if (centers) {
            // Kind 0x100 marks a line of constant x with its ends in y, 0x200 a line of constant y
            // with its ends in x.
            snaps->insert(QVSnap(0x107, X + W / 2, Y, Y + H));
            snaps->insert(QVSnap(0x207, Y + H / 2, X, X + W));
        }
        if (sides) {
            snaps->insert(QVSnap(0x111, X, Y, Y + H));
            snaps->insert(QVSnap(0x114, X + W, Y, Y + H));
            snaps->insert(QVSnap(0x211, Y, X, X + W));
            snaps->insert(QVSnap(0x214, Y + H, X, X + W));
        }
    }

    // Every element alive now (the selection left out when it moves).
    const CMTime frame = scene->getFrameDuration();
    for (auto it = scene->begin(); it != scene->end(); ++it) {
        QVSceneNode* node = *it;
        auto* element = dynamic_cast<QVElement*>(node);
        if (!element || !qvSGOnodeValidator::isValidType(node))
            continue;
        if (selectedOnly && node->isSelected())
            continue;
        const KWTimeRange extent = node->getTimeExtent();
        // The start of the element's last frame, since start plus duration is already the first
        // moment after it. An element starting at frame 0 and lasting 10 frames counts at frame 9
        // but not at frame 10.
        const CMTime end = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), frame);
        if (CMTimeCompare(extent.start, t) > 0 || CMTimeCompare(t, end) > 0)
            continue;
        element->createSnapSetForCamera(camera, *snaps, state, centers, sides);
    }
    return snaps;
}

void QVSmartGuidesOverlay::snappedTo(const QVSnapSet* snaps)
{
    // A copy is needed because QVViewerSnaps::check() reports from a local set that is gone once
    // the check returns.
    _drawSnaps = snaps ? std::make_unique<QVSnapSet>(*snaps) : nullptr;
}

void QVSmartGuidesOverlay::snapEnd() { _drawSnaps.reset(); }

void QVSmartGuidesOverlay::draw()
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !_drawSnaps)
        return;
    QVOverlaySupport::beginLines(*QVPreferenceManager::Instance()->getSmartGuidesColor());
    Rasterine::GL gl;
    gl.begin(Rasterine::GLenums::kLines);
    for (const QVSnap& c : *_drawSnaps) {
        // Rounded like the frame's half size, so the line sits on a whole coordinate: 99.5 is
        // drawn at 100.
        const float p = static_cast<float>(std::floor(static_cast<double>(c.position) + 0.5 + 1e-7));
        if (c.kind & 0x200) {
            gl.vertex2f(c.minimum, p);
            gl.vertex2f(c.maximum, p);
        } else {
            gl.vertex2f(p, c.minimum);
            gl.vertex2f(p, c.maximum);
        }
    }
    gl.end();
    QVOverlaySupport::endLines();
}

QV_REGISTER_CANVAS_CLASS(QVSmartGuidesOverlay);
