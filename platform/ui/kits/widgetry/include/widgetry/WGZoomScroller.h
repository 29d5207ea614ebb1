#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <string>

namespace ui {
class Responder;
}

/// The kit's horizontal zoom scroller: a scroll bar whose knob's size is a
/// zoom and whose position is the scroll. Arrows at both ends step, the slot
/// either side of the knob pages, the knob drags, and its two ends drag to
/// change its size (the zoom) keeping the other end where it is. Every step
/// of a press sends the action to the target with the scroller as sender;
/// `hitPart` tells the target which part it was. Values run from the
/// minimum to the maximum value; the knob proportion is the knob's share of
/// the slot, never below the minimum knob proportion.
class WG_EXPORT WGZoomScroller : public ui::View {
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
        kZoomLeft = 7,
        kZoomRight = 8,
    };
    /// The arrows' width and the knob ends that zoom, in points.
    static constexpr double kArrowWidth = 15;
    static constexpr double kZoomEndWidth = 6;

    explicit WGZoomScroller(const ui::Rect& frame = ui::Rect());
    ~WGZoomScroller() override;

    double doubleValue() const { return _value; }
    void setDoubleValue(double value);
    double knobProportion() const { return _knobProportion; }
    void setKnobProportion(double proportion);
    double minKnobProportion() const { return _minKnobProportion; }
    void setMinKnobProportion(double proportion);
    double minValue() const { return _minValue; }
    double maxValue() const { return _maxValue; }
    void setMinValue(double v);
    void setMaxValue(double v);
    /// The play head's place as a value (drawn as a line over the slot); a
    /// value outside the range draws none.
    double playHead() const { return _playHead; }
    void setPlayHead(double value);

    ui::Responder* target() const { return _target; }
    void setTarget(ui::Responder* target) { _target = target; }
    const std::string& action() const { return _action; }
    void setAction(std::string command) { _action = std::move(command); }
    /// Sends the action to the target (or along the chain from this view
    /// when there is none) with the scroller as sender.
    void sendAction();

    /// The part the current (or last) press landed on.
    Part hitPart() const { return _hitPart; }
    /// The part under a point of the scroller's own space.
    Part testPart(ui::Point p) const;
    /// Where the knob stands, in the scroller's own space.
    ui::Rect knobRect() const;
    ui::Rect slotRect() const;
    /// Whether a press is being tracked (from the press to its release).
    bool isTracking() const { return _tracking; }

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    /// The value as a share of the range (0 when the range is empty).
    double fraction() const;
    void setFraction(double f);

    double _value = 0;
    double _knobProportion = 1;
    double _minKnobProportion = 0.05;
    double _minValue = 0;
    double _maxValue = 1;
    double _playHead = -1;
    ui::Responder* _target = nullptr;
    std::string _action;
    Part _hitPart = kNoPart;
    bool _tracking = false;
    // The press: where it was and the knob then.
    double _pressX = 0;
    double _pressKnobStart = 0;
    double _pressKnobEnd = 0;
};
