#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWVector2.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ui {
class Image;
struct Event;
}

struct CMTime;
class QVElement;
class QVNBRenderNode;
struct QVRenderResult;
class QVRenderState;
class QVScene;
class QVSceneNode;
class QVTransformNode;
namespace rt {
class RunLoopTimer;
}

/// The select and transform tool, the canvas's default. A press finds the
/// node under the pointer (selected drop zones, selected nodes, unselected
/// drop zones, unselected nodes), replaces the selection with it (Shift adds
/// or removes it), and a press on nothing clears the selection. The nudges
/// move the selection by screen pixels (one undo step each; one snapping
/// session from the first nudge to 1 s after the last, on the main loop's
/// clock); the up and down arrows walk the selection through the scene.
class QV_EXPORT QVEditTool : public QVTool {
public:
    using QVTool::QVTool;
    ~QVEditTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    /// Presses on a control go to the control; the selection shows its controls.
    bool handlesMousingInOnScreenControls() override { return true; }
    bool displayDefaultOnScreenControls() override { return true; }
    /// The node under the pointer (preferring selected ones unless Command
    /// is held), then mouseDownWithNode.
    void mouseDown(const ui::Event& e) override;
    /// A press on node: double-click hand-overs, the selection rules (Shift
    /// toggles; the parent-group preference XOR Command picks the nearest
    /// group or layer) and the start of a move; on nothing, a marquee
    /// (toggling against the selection with Shift or Command).
    void mouseDownWithNode(const ui::Event& e, QVSceneNode* node) override;
    /// Moves the selection by the drag in film units (snapped unless Command
    /// is held, Shift keeping one axis, one undo step), with Option first
    /// duplicating it; or grows the marquee.
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// While moving, the last drag again with the new modifiers.
    bool oscFlagsChanged(const ui::Event& e) override;
    /// The marquee.
    void draw() override;
    /// The transform control becomes the current control class.
    void iconDoubleClick() override;
    /// 0 idle; bit 0 moving; bit 1 marquee; bit 2 the marquee toggles.
    int moving() const { return _moving; }
    bool cloned() const { return _cloned; }

    /// Moves every selected element without a selected ancestor by (dx, dy)
    /// screen pixels (divided by the zoom, then snapped exactly); NO when
    /// both are below 1e-7.
    bool nudgeX(double dx, double dy);
    /// One pixel, or ten when big.
    bool nudgeUp(bool big = false);
    bool nudgeDown(bool big = false);
    bool nudgeLeft(bool big = false);
    bool nudgeRight(bool big = false);
    /// The up and down arrows without modifiers walk the selection.
    bool keyDownOSC(const ui::Event& e) override;
    /// Whether a nudges' snapping session is open.
    bool isNudgeSnapping() const { return _keySnapTimer != nullptr; }

    /// Seconds after the last nudge that its snapping session ends.
    static constexpr double kNudgeSnapSeconds = 1.0;

    /// The drag image's render answers (render-queue threads, while the
    /// drag-out waits for them): the finished bitmap becomes the image
    /// (scale 1); a cancelled render leaves none.
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result);
    void renderNodeCancelled(const CMTime* time, void* userData);
    /// The drag image of element (its bounds at the render state, at most
    /// 128 pixels each way), rendered at once; null when none came.
    std::unique_ptr<ui::Image> renderDragImage(QVElement* element);
    /// Whether this press's copies left the canvas as a drag.
    bool draggedOut() const { return _draggedOut; }

private:
    /// The node a press on node selects by the parent-group rule.
    QVSceneNode* parentGroupChoice(QVSceneNode* node, bool command);
    bool doubleClickHandOver(QVSceneNode* node);
    void duplicateSelection();
    /// The copies leave the canvas: a paste list of them on the drag
    /// pasteboard and a system drag carrying it; the copies themselves are
    /// deleted again and the originals selected, so that the scene is as
    /// before the Option-drag.
    void dragOut(const ui::Event& e);
    void updateSelection(const ui::Event& e, bool duringDrag);

    bool _setUndo = false;
    bool _cloned = false;
    int _moving = 0;
    double _startFilmX = 0.0, _startFilmY = 0.0;
    double _currentX = 0.0, _currentY = 0.0;
    double _currentFilmX = 0.0, _currentFilmY = 0.0;
    bool _capturing = false;
    int _dragConstraint = 0;
    QVTransformNode* _pMouseDownNode = nullptr;
    std::vector<QVSceneNode*> _originalSelection;
    std::unique_ptr<ui::Event> _lastDrag;

    /// The start translations of the selected elements and the bounds of
    /// their snap lines ((0, 0, −1, −1) when there are none).
    void updateStartMap(QVScene* scene, const QVRenderState& state);
    void _snapTimer();

    std::map<QVElement*, KWVector2<double>> _starts;
    double _startBoundsX1 = 0.0, _startBoundsY1 = 0.0, _startBoundsX2 = -1.0, _startBoundsY2 = -1.0;
    std::shared_ptr<rt::RunLoopTimer> _keySnapTimer;

    /// The copies of this press's Option-duplicate with their originals'
    /// identifiers.
    std::vector<std::pair<QVSceneNode*, std::uint32_t>> _duplicates;
    bool _draggedOut = false;
    /// The drag image the render answers hand over (under its lock).
    std::mutex _renderImageLock;
    std::unique_ptr<ui::Image> _renderImageResult;
};
