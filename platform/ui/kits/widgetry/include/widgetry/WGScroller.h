#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <string>

namespace ui {
class Responder;
}

/// The kit's scroll bar: a slot with a knob whose position is a value from
/// 0 to 1 and whose length is the knob proportion (the visible share of what
/// scrolls). A press on the knob drags it, a press in the slot either side of
/// it pages, the arrows at both ends step by a line. Every step sends the
/// action to the target with the scroller as sender; `hitPart` tells the
/// target which part was pressed. A disabled scroller draws an empty slot and
/// takes no presses. The bar is vertical when it is taller than wide.
class WG_EXPORT WGScroller : public ui::View {
public:
    /// The parts a press can land on.
    enum Part : int {
        kNoPart = 0,
        kDecrementPage = 1,
        kKnob = 2,
        kIncrementPage = 3,
        kDecrementLine = 4,
        kIncrementLine = 5,
        kKnobSlot = 6,
    };
    /// The length of each arrow, in points.
    static constexpr double kArrowLength = 15;
    /// The knob is never drawn shorter than this, in points.
    static constexpr double kMinKnobLength = 12;
    /// The usual breadth of a scroller, in points.
    static constexpr double kScrollerWidth = 15;

    explicit WGScroller(const ui::Rect& frame = ui::Rect());
    ~WGScroller() override;

    bool isVertical() const { return frame().height() >= frame().width(); }

    /// The knob's position, clamped to [0, 1].
    double doubleValue() const { return _value; }
    void setDoubleValue(double value);
    float floatValue() const { return static_cast<float>(_value); }
    void setFloatValue(float value) { setDoubleValue(value); }
    /// The knob's share of the slot, clamped to [0, 1].
    double knobProportion() const { return _knobProportion; }
    void setKnobProportion(double proportion);

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);

    ui::Responder* target() const { return _target; }
    void setTarget(ui::Responder* target) { _target = target; }
    const std::string& action() const { return _action; }
    void setAction(std::string command) { _action = std::move(command); }
    /// Sends the action to the target (or along the chain from this view
    /// when there is none) with the scroller as sender.
    void sendAction();

    /// The part the current (or last) press landed on.
    Part hitPart() const { return _hitPart; }
    /// The part under a point of the scroller's own space (none while
    /// disabled).
    Part testPart(ui::Point p) const;
    /// Where the knob stands, in the scroller's own space.
    ui::Rect knobRect() const;
    /// The slot between the arrows.
    ui::Rect slotRect() const;
    bool isTracking() const { return _tracking; }

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    bool isOpaque() const override { return true; }

private:
    /// The value that puts the knob's leading edge at a slot coordinate.
    double valueForKnobStart(double start) const;
    double along(ui::Point p) const { return isVertical() ? p.y : p.x; }

    double _value = 0;
    double _knobProportion = 1;
    bool _enabled = true;
    ui::Responder* _target = nullptr;
    std::string _action;
    Part _hitPart = kNoPart;
    bool _tracking = false;
    double _grabOffset = 0;
};
