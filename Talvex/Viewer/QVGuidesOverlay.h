#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVGuidesOverlayGeometry.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <memory>
#include <string>

class QVGuideSet;
class QVScene;

/// The scene's guides as lines across the visible canvas, each at a whole
/// film unit. A guide is dragged by its line; dragged off the visible area
/// or onto another guide of its orientation and let go, it is deleted with a
/// poof. Locked guides are drawn but never picked. Guides are silent snap
/// candidates.
class QV_EXPORT QVGuidesOverlay : public QVOverlay {
public:
    QVGuidesOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVGuidesOverlay() override;

    int getDrawingOrder() override;
    /// The film rectangle of the viewer's available bounds (the view less
    /// the rulers).
    void getMinX(float& minX, float& minY, float& maxX, float& maxY);
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void updateTip() override;
    std::unique_ptr<QVSnapSet> snapStartWithCenters(bool centers, bool sides, bool selectedOnly) override;

    /// The tip shown while dragging: its text and placement code (empty when
    /// the tip is down).
    const std::string& tipText() const { return _tipText; }
    unsigned tipPlacement() const { return _tipPlacement; }
    bool isMoving() const { return _drag && _drag->moving(); }

private:
    QVScene* scene() const;

    std::unique_ptr<QVGuideDrag> _drag;
    std::string _horizontalCursor = "resizeUpDown";
    std::string _verticalCursor = "resizeLeftRight";
    std::string _tipText;
    unsigned _tipPlacement = 0;
};
