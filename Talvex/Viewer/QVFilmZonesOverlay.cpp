/*
 * Draws the two lines of the preferred film aspect over the frame and offers the same lines as
 * snap targets. Both paths read the scene size and the preferred ratio on each call and hand them
 * to the shared geometry functions, so a change of either shows at the next draw or snap and
 * nothing has to be invalidated here.
 */
#include <Talvex/Viewer/QVFilmZonesOverlay.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <kernwell/KWColor.h>

QVFilmZonesOverlay::~QVFilmZonesOverlay() = default;

// Lower orders come earlier: the expose overlay, drawn after the others, returns 1000, so at -500
// these lines go beneath overlays of a higher order.
int QVFilmZonesOverlay::getDrawingOrder() { return -500; }

std::int32_t QVFilmZonesOverlay::hitCheck(const ui::Event&) { return 0; }

void QVFilmZonesOverlay::draw()
{
    if (!QVOverlaySupport::overlaysShown(_viewDelegate) || !_delegate ||
        QVOverlaySupport::cameraHidesZones(_viewDelegate))
        return;
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const float w = static_cast<float>(_delegate->getSceneWidth());
    const float h = static_cast<float>(_delegate->getSceneHeight());
    QVOverlaySupport::beginLines(*prefs->getFilmZonesColor());
    QVOverlaySupport::drawSegments(qvFilmZoneSegments(w, h, prefs->getFilmZonesAspectRatio()));
    QVOverlaySupport::endLines();
}

std::unique_ptr<QVSnapSet> QVFilmZonesOverlay::snapStartWithCenters(bool, bool sides, bool)
{
    // The lines count as side snaps, so a request for centres alone gets null rather than an empty
    // set. The delegate is tested before its scene size is read below.
    if (!sides || !QVOverlaySupport::overlaysShown(_viewDelegate) || !_delegate)
        return nullptr;
    return std::make_unique<QVSnapSet>(qvFilmZoneSnapCandidates(static_cast<float>(_delegate->getSceneWidth()),
                                                                static_cast<float>(_delegate->getSceneHeight()),
                                                                QVPreferenceManager::Instance()->getFilmZonesAspectRatio(),
                                                                true));
}

QV_REGISTER_CANVAS_CLASS(QVFilmZonesOverlay);
