#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVGridOverlayGeometry.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <memory>
#include <vector>

class KWColor;
class QVGLViewer;

/// What the canvas overlays share: the viewer they draw in, the switch that
/// shows them, and their line set-up.
namespace QVOverlaySupport {

/// The viewer behind a view delegate, or null.
QV_EXPORT QVGLViewer* viewerOf(HKViewDelegate* view);
/// Whether the viewer state's onscreen-control options show overlays (bit 0x10).
QV_EXPORT bool overlaysShown(HKViewDelegate* view);
/// Whether the view camera animates or does not crop to the frame (the
/// zones are not drawn then).
QV_EXPORT bool cameraHidesZones(HKViewDelegate* view);
/// Pushes the enable and line state and sets a colour, line smoothing off,
/// blending on and a line width of the backing scale. End with endLines.
QV_EXPORT void beginLines(const KWColor& color);
QV_EXPORT void beginLines(float red, float green, float blue, float alpha);
QV_EXPORT void endLines();
/// One GL_LINES batch of film-space segments.
QV_EXPORT void drawSegments(const std::vector<QVOverlaySegment>& segments);

} // namespace QVOverlaySupport

/// A square grid over the project frame (preferences "GridSpacing" and
/// "GridColor"); never hit; its lines are silent snap candidates.
class QV_EXPORT QVGridOverlay : public QVOverlay {
public:
    using QVOverlay::QVOverlay;
    ~QVGridOverlay() override;

    int getDrawingOrder() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    std::unique_ptr<QVSnapSet> snapStartWithCenters(bool centers, bool sides, bool selectedOnly) override;
};
