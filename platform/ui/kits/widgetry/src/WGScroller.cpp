/*
 * Draws a scroller with two arrows, a slot and a knob, and turns mouse input into a hit part and a
 * value between 0 and 1. It does not scroll anything itself: sendAction passes the scroller to its
 * target, which reads the hit part and value and decides what to move. The owner then writes the
 * position back with setDoubleValue and setKnobProportion, which send no action and so cannot
 * loop. Hit testing, dragging and drawing share the geometry from slotRect and knobRect, so a
 * change there affects them all.
 */
#include <widgetry/WGScroller.h>

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/Responder.h>

#include <algorithm>
#include <cmath>

WGScroller::WGScroller(const ui::Rect& frame) : ui::View(frame) {}

WGScroller::~WGScroller() = default;

void WGScroller::setDoubleValue(double value)
{
    // Checked before the clamp, because a NaN would pass through std::clamp unchanged and spoil
    // the knob geometry.
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (value == _value)
        return;
    _value = value;
    setNeedsDisplay();
}

void WGScroller::setKnobProportion(double proportion)
{
    if (!std::isfinite(proportion))
        return;
    proportion = std::clamp(proportion, 0.0, 1.0);
    if (proportion == _knobProportion)
        return;
    _knobProportion = proportion;
    setNeedsDisplay();
}

void WGScroller::setEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    // Disabling in the middle of a drag ends it, so later drag events are ignored.
    if (!enabled)
        _tracking = false;
    setNeedsDisplay();
}

void WGScroller::sendAction()
{
    if (_action.empty())
        return;
    if (_target)
        _target->perform(_action, this);
    else
        tryToPerform(_action, this);
}

// The slot is what lies between the two arrows along the scroller's long axis. It shrinks to zero
// length when the arrows take up all the room.
ui::Rect WGScroller::slotRect() const
{
    const ui::Rect b = bounds();
    if (isVertical())
        return ui::Rect(b.minX(), b.minY() + kArrowLength, b.width(), std::max(0.0, b.height() - 2 * kArrowLength));
    return ui::Rect(b.minX() + kArrowLength, b.minY(), std::max(0.0, b.width() - 2 * kArrowLength), b.height());
}

ui::Rect WGScroller::knobRect() const
{
    const ui::Rect slot = slotRect();
    const double length = isVertical() ? slot.height() : slot.width();
    // The knob's length follows the proportion but is held between the minimum and the slot
    // length. A slot of 200 with a proportion of 0.25 gives a knob of 50, if that is above the
    // minimum; at value 0.5 it starts 75 into the slot, half of the 150 left over.
    const double knob = std::min(length, std::max(kMinKnobLength, length * _knobProportion));
    const double start = (length - knob) * _value;
    if (isVertical())
        return ui::Rect(slot.minX(), slot.minY() + start, slot.width(), knob);
    return ui::Rect(slot.minX() + start, slot.minY(), knob, slot.height());
}

// Undoes the placement in knobRect: in a slot of 200 with a knob of 50, a start 75 into the slot
// gives 0.5. Positions beyond either end clamp to 0 or 1, and a knob that fills the slot gives 0.
double WGScroller::valueForKnobStart(double start) const
{
    const ui::Rect slot = slotRect();
    const ui::Rect knob = knobRect();
    const double room = isVertical() ? slot.height() - knob.height() : slot.width() - knob.width();
    const double origin = isVertical() ? slot.minY() : slot.minX();
    return room > 0 ? std::clamp((start - origin) / room, 0.0, 1.0) : 0.0;
}

// Sorts a point by its position along the long axis. Starts are inclusive and ends exclusive, so a
// point on a shared edge belongs to one part.
WGScroller::Part WGScroller::testPart(ui::Point p) const
{
    if (!_enabled)
        return kNoPart;
    const ui::Rect b = bounds();
    if (p.x < b.minX() || p.x >= b.maxX() || p.y < b.minY() || p.y >= b.maxY())
        return kNoPart;
    const ui::Rect slot = slotRect();
    const ui::Rect knob = knobRect();
    const double v = along(p);
    const double slotStart = isVertical() ? slot.minY() : slot.minX();
    const double slotEnd = isVertical() ? slot.maxY() : slot.maxX();
    if (v < slotStart)
        return kDecrementLine;
    if (v >= slotEnd)
        return kIncrementLine;
    const double knobStart = isVertical() ? knob.minY() : knob.minX();
    const double knobEnd = isVertical() ? knob.maxY() : knob.maxX();
    // With everything visible there is nothing to page or drag, so the whole slot is reported as
    // kKnobSlot, which mouseDown ignores. The arrows were tested earlier and keep their own parts.
    if (_knobProportion >= 1)
        return kKnobSlot;
    if (v < knobStart)
        return kDecrementPage;
    if (v >= knobEnd)
        return kIncrementPage;
    return kKnob;
}

void WGScroller::mouseDown(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    _hitPart = testPart(p);
    if (_hitPart == kNoPart || _hitPart == kKnobSlot)
        return;
    _tracking = true;
    const ui::Rect knob = knobRect();
    // Remembers how far into the knob the press landed, so that a drag keeps that spot under the
    // pointer instead of jumping the knob's start to it.
    _grabOffset = along(p) - (isVertical() ? knob.minY() : knob.minX());
    // Arrows and pages act once on the press itself; the knob waits for a drag that changes the
    // value.
    if (_hitPart != kKnob)
        sendAction();
}

void WGScroller::mouseDragged(const ui::Event& e)
{
    if (!_tracking || _hitPart != kKnob)
        return;
    const double v = valueForKnobStart(along(convertFromWindow(e.locationInWindow)) - _grabOffset);
    // Dragging on past an end gives the same clamped value, so no further actions are sent.
    if (v == _value)
        return;
    // The value is stored before the action goes out because the receiver reads it from the
    // scroller.
    setDoubleValue(v);
    sendAction();
}

void WGScroller::mouseUp(const ui::Event&)
{
    // The hit part is left as it was; mouseDragged tests the tracking flag, so the old part has no
    // effect until the next press.
    _tracking = false;
    setNeedsDisplay();
}

void WGScroller::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::white(0.12));
    painter.fillRect(b);
    // A scroller that is disabled or has nothing to scroll shows just its background, without
    // arrows or knob.
    if (!_enabled || _knobProportion >= 1)
        return;
    painter.setFillColor(ui::Color::white(0.6));
    const ui::Point c0 = isVertical() ? ui::Point{(b.minX() + b.width() / 2), b.minY() + kArrowLength / 2}
                                      : ui::Point{b.minX() + kArrowLength / 2, (b.minY() + b.height() / 2)};
    const ui::Point c1 = isVertical() ? ui::Point{(b.minX() + b.width() / 2), b.maxY() - kArrowLength / 2}
                                      : ui::Point{b.maxX() - kArrowLength / 2, (b.minY() + b.height() / 2)};
    const double h = 3.5;
    ui::Path first, second;
    if (isVertical()) {
        first.moveTo({c0.x, c0.y - h}).lineTo({c0.x + h, c0.y + h}).lineTo({c0.x - h, c0.y + h});
        second.moveTo({c1.x, c1.y + h}).lineTo({c1.x + h, c1.y - h}).lineTo({c1.x - h, c1.y - h});
    } else {
        first.moveTo({c0.x - h, c0.y}).lineTo({c0.x + h, c0.y - h}).lineTo({c0.x + h, c0.y + h});
        second.moveTo({c1.x + h, c1.y}).lineTo({c1.x - h, c1.y - h}).lineTo({c1.x - h, c1.y + h});
    }
    first.close();
    second.close();
    painter.fill(first);
    painter.fill(second);
    // The knob is inset more across the scroller than along it, so it looks slimmer than the area
    // that takes hits.
    const ui::Rect knob = isVertical() ? knobRect().insetBy(3, 1) : knobRect().insetBy(1, 3);
    painter.setFillColor(ui::Color::white(_tracking ? 0.5 : 0.4));
    painter.fill(ui::Path::roundedRect(knob, 3, 3));
}
