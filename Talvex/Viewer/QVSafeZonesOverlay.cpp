/*
 * Draws two outlined rectangles centred on the frame and offers their edges as snap lines. Both
 * paths read the scene size from the delegate and the two percentages from the preferences, and
 * pass them to the same geometry functions, so the drawn outlines and the snap lines agree.
 * Nothing is stored between calls, so a changed preference counts from the next draw or the next
 * start of snapping.
 */
#include <Talvex/Viewer/QVSafeZonesOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <kernwell/KWColor.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

namespace {

// The rectangle outline of the onscreen controls: the current line width
// (already the backing scale) times the backing scale once more.
void drawZoneOutline(const QVSafeZone& zone)
{
    Rasterine::GL gl;
    const float scale = HKGetBackingScaleFactor();
    gl.lineWidth(scale * scale);
    gl.begin(Rasterine::GLenums::kLineLoop);
    gl.vertex2f(-zone.halfWidth, -zone.halfHeight);
    gl.vertex2f(zone.halfWidth, -zone.halfHeight);
    gl.vertex2f(zone.halfWidth, zone.halfHeight);
    gl.vertex2f(-zone.halfWidth, zone.halfHeight);
    gl.end();
    // Line width is GL state that outlives this call, so the single scale goes back before the
    // next zone is drawn.
    gl.lineWidth(scale);
}

} // namespace

QVSafeZonesOverlay::~QVSafeZonesOverlay() = default;

int QVSafeZonesOverlay::getDrawingOrder() { return -400; }

std::int32_t QVSafeZonesOverlay::hitCheck(const ui::Event&) { return 0; }

void QVSafeZonesOverlay::draw()
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !_delegate ||
        QVOverlaySupport::cameraHidesZones(_viewDelegate))
        return;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const float w = static_cast<float>(_delegate->getSceneWidth());
    const float h = static_cast<float>(_delegate->getSceneHeight());
    QVOverlaySupport::beginLines(*prefs->getSafeZonesColor());
    drawZoneOutline(qvActionSafeZone(w, h, prefs->getSafeZonesActionPercentage()));
    drawZoneOutline(qvTitleSafeZone(w, h, prefs->getSafeZonesTitlePercentage()));
    QVOverlaySupport::endLines();
}

std::unique_ptr<QVSnapSet> QVSafeZonesOverlay::snapStartWithCenters(bool, bool sides, bool)
{
    if (!sides || !QVOverlaySupport::overlaysShown(_viewDelegate) || !_delegate)
        return nullptr;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    // The camera test made in draw() is not repeated here: whether lines are offered depends on
    // the sides choice, the overlay switch and the delegate alone.
    return std::make_unique<QVSnapSet>(qvSafeZoneSnapCandidates(
        static_cast<float>(_delegate->getSceneWidth()), static_cast<float>(_delegate->getSceneHeight()),
        prefs->getSafeZonesActionPercentage(), prefs->getSafeZonesTitlePercentage(), true));
}

QV_REGISTER_CANVAS_CLASS(QVSafeZonesOverlay);
