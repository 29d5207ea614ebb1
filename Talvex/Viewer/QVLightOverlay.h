#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <vector>

class QVGLViewer;
class QVLight;
class QVScene;

/// Draws the scene's lights in a 3D view; a click selects one (Shift adds
/// it) and a drag moves every selected transform node as seen through the
/// current camera, as one undo step. Added and removed together with the
/// camera overlay.
class QV_EXPORT QVLightOverlay : public QVOverlay {
public:
    QVLightOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVLightOverlay() override;

    int getDrawingOrder() override { return 0; }
    /// Every light node in tree order; with a node isolated only the node
    /// and lights under it through transform nodes that do not partition
    /// the world.
    void getAllLightNodes(QVScene* scene, std::vector<QVLight*>& out);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// A drag's capture still open is closed when the overlay leaves the
    /// viewer (the option switched off mid-drag).
    void willBeRemoved() override;

    bool getSetUndo() const { return _setUndo; }
    void setSetUndo(bool on) { _setUndo = on; }
    bool getCapturing() const { return _capturing; }
    void setCapturing(bool on) { _capturing = on; }
    std::size_t lastDrawnCount() const { return _lastDrawnCount; }

private:
    QVGLViewer* viewer() const;
    double _currentFilmX = 0;
    double _currentFilmY = 0;
    bool _setUndo = false;
    bool _capturing = false;
    std::size_t _lastDrawnCount = 0;
};
