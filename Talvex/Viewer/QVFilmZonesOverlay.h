#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVFilmZonesOverlayGeometry.h>
#include <Talvex/Viewer/QVOverlay.h>

/// Two lines marking a film aspect ratio inside the frame (preferences
/// "FilmZonesAspectRatio", a name of the "AspectRatios" resource or a number,
/// and "FilmZonesColor"); the same camera guards as the safe zones; never
/// hit; its lines are silent side snaps.
class QV_EXPORT QVFilmZonesOverlay : public QVOverlay {
public:
    using QVOverlay::QVOverlay;
    ~QVFilmZonesOverlay() override;

    int getDrawingOrder() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    std::unique_ptr<QVSnapSet> snapStartWithCenters(bool centers, bool sides, bool selectedOnly) override;
};
