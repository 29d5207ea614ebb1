#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVGLViewerBase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HKOnScreenControl;
class QVElement;
class QVViewerSnaps;
namespace ui {
class Menu;
}

/// The event layer of the canvas viewer: it will own the onscreen controls
/// of the selection, the overlays and the snapping object, and route every
/// mouse, scroll and key event to the current tool, a control or an overlay.
/// Until tools and controls exist, presses go to the canvas view (which
/// finds the split dividers) and the scroll wheel pans:
/// pan += (dx × zoom, −dy × zoom).
class QV_EXPORT QVGLViewerOSC : public QVGLViewerBase {
public:
    explicit QVGLViewerOSC(const ui::Rect& frame = ui::Rect());
    ~QVGLViewerOSC() override;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void scrollWheel(const ui::Event& e) override;
    /// A viewer takes the keyboard when pressed, so that the key commands
    /// reach the canvas along its responder chain.
    bool acceptsFirstResponder() const override { return true; }

    bool isMouseDown() const { return _isMouseDown; }
    bool isRightMouseDown() const { return _isRightMouseDown; }
    /// Whether the user moves the camera in this view (orbit, pan or dolly
    /// tools; none yet).
    bool isCameraMoving() const { return false; }
    /// Whether the viewer has a rulers overlay.
    bool hasRulers() const;
    /// The rulers' thickness (16 × the backing scale once rulers have drawn).
    double rulerSize() const;

    // Drawing hooks of the viewer's frame (the overlays and tools fill them).
    void drawDragAndDrop();
    void drawTool();
    void drawOnScreenControls();
    void drawCameraOptionsOSC();

protected:
    double fitMargin() const override;
    KWVector2<double> centeringShift() const override;

    std::vector<HKOnScreenControl*> _pOverlays;
    std::vector<HKOnScreenControl*> _pOnScreenControls;
    HKOnScreenControl* _pHitControl = nullptr;
    std::int32_t _hitActivePart = 0;
    QVViewerSnaps* _pSnaps = nullptr;
    std::string _pOSCCursor;
    bool _isMouseDown = false;
    bool _isRightMouseDown = false;
    bool _handlingControlLeftMouseAsRightMouse = false;
    bool _isRotoOSCActive = false;
    bool _isCameraToolsHit = false;
    bool _isCameraHotKeysDown = false;
    std::shared_ptr<ui::Menu> _nonObjectContextMenu;
    std::shared_ptr<ui::Menu> _objectContextMenu;
    std::shared_ptr<ui::Menu> _objectBlendContextMenu;
    std::shared_ptr<ui::Menu> _behaviorsContextMenu;
    std::shared_ptr<ui::Menu> _filtersContextMenu;
    std::shared_ptr<ui::Menu> _masksContextMenu;
    double _dropRectCenterX = 0.0;
    double _dropRectCenterY = 0.0;
    double _dropRectWidth = 0.0;
    double _dropRectHeight = 0.0;
    bool _dropIntoScene = false;
    bool _dropIntoExpose = false;
    bool _dropCanReplace = false;
    QVElement* _pDropTargetNode = nullptr;
    bool _cursorIsHiddenAndDetached = false;
    int _trackingArea = 0;
    /// The rulers' thickness (16 × the backing scale once rulers exist).
    double _rulerSize = 0.0;
};
