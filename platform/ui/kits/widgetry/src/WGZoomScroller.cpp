/*
 * Implements a scroller whose knob can be slid and also stretched at either end, so one control
 * sets both a position and a visible share. The value and the knob proportion are the state; the
 * knob's rectangle is worked out from them each time, for drawing as well as for hit testing. A
 * press records the part hit and the knob's edges, and a drag turns the moved edges back into
 * proportion and value before sending the action. Arrow and page presses only send the action,
 * leaving the value to its receiver.
 */
#include <widgetry/WGZoomScroller.h>

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/Responder.h>

#include <algorithm>
#include <cmath>

WGZoomScroller::WGZoomScroller(const ui::Rect& frame) : ui::View(frame) {}

WGZoomScroller::~WGZoomScroller() = default;

void WGZoomScroller::setDoubleValue(double value)
{
    // A NaN would pass through std::clamp unchanged and spoil the knob's geometry.
    if (!std::isfinite(value))
        return;
    // The limits may be given in reverse, while std::clamp needs the lower one first.
    _value = std::clamp(value, std::min(_minValue, _maxValue), std::max(_minValue, _maxValue));
    setNeedsDisplay();
}

void WGZoomScroller::setKnobProportion(double proportion)
{
    if (!std::isfinite(proportion))
        return;
    _knobProportion = std::clamp(proportion, _minKnobProportion, 1.0);
    setNeedsDisplay();
}

void WGZoomScroller::setMinKnobProportion(double proportion)
{
    if (!std::isfinite(proportion))
        return;
    _minKnobProportion = std::clamp(proportion, 0.0, 1.0);
    // Applies the new minimum to the current knob: 0.1 becomes 0.2 when the minimum rises to 0.2.
    // Lowering the minimum later does not bring 0.1 back.
    setKnobProportion(_knobProportion);
}

void WGZoomScroller::setMinValue(double v)
{
    _minValue = v;
    // The value is brought into the new range at once, so changing both limits clamps it twice,
    // the first time against the old other limit.
    setDoubleValue(_value);
}

void WGZoomScroller::setMaxValue(double v)
{
    _maxValue = v;
    setDoubleValue(_value);
}

// Kept as given, without clamping; draw leaves out a play head that lies outside the range.
void WGZoomScroller::setPlayHead(double value)
{
    _playHead = value;
    setNeedsDisplay();
}

void WGZoomScroller::sendAction()
{
    if (_action.empty())
        return;
    if (_target)
        _target->perform(_action, this);
    else
        tryToPerform(_action, this);
}

// Works for reversed limits too: from 10 down to 0, the value 7.5 gives -2.5 / -10 = 0.25. An
// empty range gives 0 instead of a division by zero.
double WGZoomScroller::fraction() const
{
    const double range = _maxValue - _minValue;
    return range != 0 ? (_value - _minValue) / range : 0;
}

void WGZoomScroller::setFraction(double f) { setDoubleValue(_minValue + std::clamp(f, 0.0, 1.0) * (_maxValue - _minValue)); }

ui::Rect WGZoomScroller::slotRect() const
{
    const ui::Rect b = bounds();
    const double width = std::max(0.0, b.width() - 2 * kArrowWidth);
    return ui::Rect(b.minX() + kArrowWidth, b.minY(), width, b.height());
}

// The fraction applies to the room left beside the knob, not to the whole slot. In a slot 200
// wide, a proportion of 0.25 and a fraction of 0.5 give a knob 50 wide, 75 from the slot's start.
ui::Rect WGZoomScroller::knobRect() const
{
    const ui::Rect slot = slotRect();
    const double width = slot.width() * _knobProportion;
    return ui::Rect(slot.minX() + (slot.width() - width) * fraction(), slot.minY(), width, slot.height());
}

WGZoomScroller::Part WGZoomScroller::testPart(ui::Point p) const
{
    const ui::Rect b = bounds();
    if (p.x < b.minX() || p.x >= b.maxX() || p.y < b.minY() || p.y >= b.maxY())
        return kNoPart;
    const ui::Rect slot = slotRect();
    if (p.x < slot.minX())
        return kDecrementLine;
    if (p.x >= slot.maxX())
        return kIncrementLine;
    const ui::Rect knob = knobRect();
    // A knob that fills the slot can only zoom or slide as a whole.
    if (p.x >= knob.minX() && p.x < knob.maxX()) {
        // Capping each end at a third leaves the middle of even a narrow knob free for sliding.
        const double ends = std::min(kZoomEndWidth, knob.width() / 3);
        if (p.x < knob.minX() + ends)
            return kZoomLeft;
        if (p.x >= knob.maxX() - ends)
            return kZoomRight;
        return kKnob;
    }
    if (knob.width() >= slot.width())
        return kKnobSlot;
    return p.x < knob.minX() ? kDecrementPage : kIncrementPage;
}

void WGZoomScroller::mouseDown(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    _hitPart = testPart(p);
    if (_hitPart == kNoPart)
        return;
    _tracking = true;
    _pressX = p.x;
    // Drags are measured from these edges and not from the last event, so clamping adds up no
    // error and the knob follows the pointer when it comes back.
    const ui::Rect knob = knobRect();
    _pressKnobStart = knob.minX();
    _pressKnobEnd = knob.maxX();
    sendAction();
}

void WGZoomScroller::mouseDragged(const ui::Event& e)
{
    if (!_tracking)
        return;
    const ui::Rect slot = slotRect();
    const double dx = convertFromWindow(e.locationInWindow).x - _pressX;
    if (slot.width() <= 0)
        return;
    double start = _pressKnobStart, end = _pressKnobEnd;
    switch (_hitPart) {
    case kKnob:
    case kKnobSlot:
        start += dx;
        end += dx;
        break;
    case kZoomLeft: start = std::min(start + dx, end); break;
    case kZoomRight: end = std::max(end + dx, start); break;
    default: return; // arrows and pages step once per press
    }
    // The knob stays in the slot and no smaller than its least size.
    const double least = slot.width() * _minKnobProportion;
    // Only the dragged end moves. In a slot from 0 to 200 with a least width of 20, pulling the
    // left end of a knob at 50 to 100 right by 40 asks for 90 and gets 80.
    if (_hitPart == kZoomLeft)
        start = std::clamp(start, slot.minX(), end - least);
    else if (_hitPart == kZoomRight)
        end = std::clamp(end, start + least, slot.maxX());
    double width = std::clamp(end - start, least, slot.width());
    // Sliding keeps the width: a knob at 50 to 100 moved right by 130 in that slot stops at 150 to
    // 200.
    if (_hitPart == kKnob || _hitPart == kKnobSlot)
        start = std::clamp(start, slot.minX(), slot.maxX() - width);
    width = std::min(width, slot.maxX() - start);
    // Set directly; the redraw is requested through setFraction below.
    _knobProportion = std::clamp(width / slot.width(), _minKnobProportion, 1.0);
    const double room = slot.width() - width;
    // Inverse of knobRect: a start of 80 with a width of 20 gives 80 / 180, which puts the knob
    // back at 80. A knob that fills the slot has no room, so the value goes to the minimum.
    setFraction(room > 0 ? (start - slot.minX()) / room : 0);
    sendAction();
}

void WGZoomScroller::mouseUp(const ui::Event&)
{
    _tracking = false;
    // The knob is drawn lighter while tracking, so the release needs a redraw.
    setNeedsDisplay();
}

void WGZoomScroller::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::white(0.12));
    painter.fillRect(b);
    // The arrows.
    painter.setFillColor(ui::Color::white(0.6));
    const double midY = b.minY() + b.height() / 2, half = std::min(4.0, b.height() / 3);
    ui::Path left;
    left.moveTo({b.minX() + 5, midY}).lineTo({b.minX() + 10, midY - half}).lineTo({b.minX() + 10, midY + half});
    left.close();
    painter.fill(left);
    ui::Path right;
    right.moveTo({b.maxX() - 5, midY}).lineTo({b.maxX() - 10, midY - half}).lineTo({b.maxX() - 10, midY + half});
    right.close();
    painter.fill(right);
    // The knob with its zoom ends.
    const ui::Rect knob = knobRect().insetBy(0, 2);
    painter.setFillColor(ui::Color::white(_tracking ? 0.5 : 0.4));
    painter.fill(ui::Path::roundedRect(knob, 3, 3));
    painter.setFillColor(ui::Color::white(0.6));
    // Has to match the end width in testPart, or the drawn ends would differ from those that
    // react.
    const double ends = std::min(kZoomEndWidth, knob.width() / 3);
    painter.fillRect(ui::Rect(knob.minX(), knob.minY(), ends, knob.height()));
    painter.fillRect(ui::Rect(knob.maxX() - ends, knob.minY(), ends, knob.height()));
    // The play head.
    const double range = _maxValue - _minValue;
    // A NaN play head fails both comparisons and is not drawn.
    if (range != 0 && _playHead >= std::min(_minValue, _maxValue) && _playHead <= std::max(_minValue, _maxValue)) {
        const ui::Rect slot = slotRect();
        // For a range of 0 to 10 and a slot 200 wide, a play head at 2.5 lands 50 from the slot's
        // start.
        const double x = slot.minX() + slot.width() * (_playHead - _minValue) / range;
        painter.setFillColor(ui::Color::rgb(0.9, 0.2, 0.2));
        painter.fillRect(ui::Rect(std::floor(x), b.minY(), 1, b.height()));
    }
}
