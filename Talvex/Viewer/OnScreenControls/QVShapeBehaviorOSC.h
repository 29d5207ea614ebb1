#pragma once

#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>

#include <cstdint>

class QVShapeBehavior;

/// The canvas control of a selected shape behaviour: it draws the vertices
/// of the behaviour's shape, the ones the behaviour affects as selected, and
/// a click on a vertex takes it out of the behaviour's set or puts it in. It
/// never moves a vertex. The behaviour is found again by its identifier at
/// every use, so a deleted behaviour disables the control.
class QV_EXPORT QVShapeBehaviorOSC : public QVRotoshapeOnscreenControl {
public:
    /// The control's colour (sRGB 0, 0, 0.9607).
    static constexpr float kColor[4] = {0.0f, 0.0f, 0.9607f, 1.0f};

    QVShapeBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVShapeBehaviorOSC() override;

    QVShapeBehavior* getBehavior() const;
    QVRotoshape* getRotoshapeObj() const;
    bool activeOnFullCanvas(const ui::Event&) override { return true; }
    void mouseMoved(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override {}
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The behaviour affects every vertex, or none.
    bool selectAllVertices();
    bool selectNoVertices();
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event&) override;
    std::string getCursorWithEvent(const ui::Event&) override { return "JXCursorMove"; }
    std::string getDefaultCursor() override { return "JXCursorMove"; }

    /// The roving tip's direction code from the shape's centre towards the
    /// pointer: E 0x123, NE 0x121, N 0x131, NW 0x111, W 0x113, SW 0x112,
    /// S 0x132, SE 0x122.
    static std::uint32_t tipDirection(double dx, double dy);
    /// The code of the last toggle (0 before any).
    std::uint32_t lastTipDirection() const { return _tipDirection; }

protected:
    bool isVertexSelected(std::size_t index) const override;

private:
    std::uint32_t _behaviorID = 0;
    std::uint32_t _tipDirection = 0;
};
