#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <vector>

class QVCamera;
class QVGLViewer;
class QVScene;

/// Draws the scene's cameras (body and frustum) where they stand in a 3D
/// view; a click selects one (Shift adds it). Not drawn: the camera looked
/// through, an inactive camera unless selected, a camera whose volume holds
/// the viewing camera unless selected. The scene's active camera is drawn
/// in the active colour. Added and removed together with the light overlay.
class QV_EXPORT QVCameraOverlay : public QVOverlay {
public:
    QVCameraOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVCameraOverlay() override;

    int getDrawingOrder() override { return 0; }
    bool is3DOSC() override { return true; }
    /// Every camera node in the root world, in tree order; with a node
    /// isolated only that node and the cameras under it.
    void getAllCameraNodes(std::vector<QVCamera*>& out, QVScene* scene);
    /// The cameras the last draw drew (list index each), for tests.
    const std::vector<std::size_t>& lastDrawn() const { return _lastDrawn; }
    /// Of those, the one drawn in the active colour (list index, or −1).
    long lastDrawnActive() const { return _lastDrawnActive; }

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event&) override {}
    void mouseUp(const ui::Event&) override {}

private:
    QVGLViewer* viewer() const;
    std::vector<std::size_t> _lastDrawn;
    long _lastDrawnActive = -1;
};
