#pragma once

#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <widgetry/WGCursor.h>

class QVShapeBehavior;

/// The canvas control of a selected shape behaviour: it draws the vertices
/// of the behaviour's shape, the ones the behaviour affects as selected, and
/// a click on a vertex takes it out of the behaviour's set or puts it in. It
/// never moves a vertex. The behaviour is found again by its identifier at
/// every use, so a deleted behaviour disables the control.
class QV_EXPORT QVShapeBehaviorOSC : public QVRotoshapeOnscreenControl {
public:
    QVShapeBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVShapeBehaviorOSC() override;

    QVShapeBehavior* getBehavior() const;
    QVRotoshape* getRotoshapeObj() const;
    bool activeOnFullCanvas(const ui::Event&) override { return true; }
    void mouseMoved(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override {}
    void mouseDown(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// Select All and Deselect All act on the behaviour's set: it affects
    /// every vertex, or none; NO without a behaviour.
    bool selectAllInOSC() override;
    bool selectNoneInOSC() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    void draw() override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event&) override;
    std::string getCursorWithEvent(const ui::Event&) override { return WGCursor::JXCursorWithName(JXCursorMove); }
    /// The roving tip's text for vertex index at (x, y): the localised
    /// "Rotoshape On Screen Control Vertex" with the number (index + 1) and
    /// the two coordinates put in (filled here, never used as a format).
    static std::string vertexTipText(std::size_t index, double x, double y);
    /// The class-wide handle image of state (0, 3, 4; 1 and 2 are empty).
    static std::shared_ptr<HKMultiResTexture> behaviorVertexImage(bool selected, int state);
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorMove); }

    /// The roving tip's direction code from the shape's centre towards the
    /// pointer: E 0x123, NE 0x121, N 0x131, NW 0x111, W 0x113, SW 0x112,
    /// S 0x132, SE 0x122.
    static std::uint32_t tipDirection(double dx, double dy);
    /// The code of the last toggle (0 before any).
    std::uint32_t lastTipDirection() const { return _tipDirection; }

protected:
    bool isVertexSelected(std::size_t index) const override;
    /// 4 (disabled) while the behaviour is switched off or its layer's
    /// behaviours are, 3 (inactive) while the current time lies outside the
    /// behaviour's time range, else 0.
    int vertexHandleState(std::size_t index) const override;
    /// The class-wide images into the base's vertex images; no tangent image.
    void setupAssets() override;

private:
    static void loadBehaviorAssets();
    static bool _shapeBehaviorAssetsLoaded;
    static std::array<std::shared_ptr<HKMultiResTexture>, 5> _normalBehaviorVertex;
    static std::array<std::shared_ptr<HKMultiResTexture>, 5> _selectedBehaviorVertex;

    std::uint32_t _behaviorID = 0;
    std::uint32_t _tipDirection = 0;
};
