#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/QVSafeZonesOverlayGeometry.h>

/// The action-safe and title-safe rectangles (preferences
/// "SafeZonesActionPercentage", "SafeZonesTitlePercentage" and
/// "SafeZonesColor"); not drawn while the camera animates or does not crop to
/// the frame; never hit; its edges are silent side snaps.
class QV_EXPORT QVSafeZonesOverlay : public QVOverlay {
public:
    using QVOverlay::QVOverlay;
    ~QVSafeZonesOverlay() override;

    int getDrawingOrder() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    std::unique_ptr<QVSnapSet> snapStartWithCenters(bool centers, bool sides, bool selectedOnly) override;
};
