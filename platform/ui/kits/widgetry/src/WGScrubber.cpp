/*
 * Edits an optional number by dragging sideways or by typing. Both ways wrap the change in the
 * same callbacks: begin, then action after the value is set, then end; a drag may send many
 * actions between one begin and one end. Typed text is held apart from the value until it is
 * committed by key, loss of focus or a new click. setObjectValue clamps to the range and calls
 * nobody, so callbacks may use it freely.
 */
#include <widgetry/WGScrubber.h>

#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

WGScrubber::WGScrubber(const ui::Rect& frame) : ui::View(frame) {}

WGScrubber::~WGScrubber() = default;

void WGScrubber::setObjectValue(std::optional<double> value)
{
    // The upper limit is raised to at least _min, since std::clamp needs ordered bounds; with _max
    // below _min the result is _min. An empty value stays empty and is not clamped.
    if (value)
        value = std::clamp(*value, _min, std::max(_min, _max));
    _value = value;
    setNeedsDisplay();
}

void WGScrubber::setEnabled(bool on)
{
    _enabled = on;
    // Disabling discards text being typed without entering it.
    if (!on) {
        _editing = false;
        _editText.clear();
    }
    setNeedsDisplay();
}

namespace {
/// Whether a key can begin a typed value: a digit, a sign, a decimal point
/// or a time separator.
bool startsTypedValue(const std::string& c)
{
    return c.size() == 1 && (std::isdigit(static_cast<unsigned char>(c[0])) || c[0] == '+' || c[0] == '-' ||
                             c[0] == '.' || c[0] == ',' || c[0] == ':' || c[0] == ';');
}
} // namespace

void WGScrubber::commitEdit()
{
    if (!_editing)
        return;
    // Editing ends before the callbacks run, so a further commit during them, such as from a
    // change of focus, does nothing.
    _editing = false;
    const std::string typed = std::move(_editText);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    _editText.clear();
    setNeedsDisplay();
    double value = 0;
    if (_formatter) {
        if (!_formatter->valueForString(typed, value))
            return;
    } else {
        char* end = nullptr;
        value = std::strtod(typed.c_str(), &end);
        // Without a formatter the whole text must be one finite number: "12.5" is taken, while
        // "12:30" is refused because parsing stops at the colon. Refused text leaves the value as
        // it was and sends no callbacks.
        if (end == typed.c_str() || *end != '\0' || !std::isfinite(value))
            return;
    }
    enterValue(value);
}

bool WGScrubber::resignFirstResponder()
{
    commitEdit();
    return true;
}

void WGScrubber::keyDown(const ui::Event& e)
{
    const std::string& c = e.characters;
    if (!_enabled || c.empty()) {
        ui::View::keyDown(e);
        return;
    }
    const WGEditKey key = WGEditKeyOf(c);
    if (!_editing) {
        // Only the first key is checked against the allowed characters. Later ones are appended as
        // they come, and commitEdit judges the finished text.
        if (key == WGEditKey::insert && startsTypedValue(c)) {
            _editing = true;
            _editText = c;
            setNeedsDisplay();
            return;
        }
        ui::View::keyDown(e);
        return;
    }
    switch (key) {
    case WGEditKey::commit: commitEdit(); return;
    case WGEditKey::cancel:
        _editing = false;
        _editText.clear();
        setNeedsDisplay();
        return;
    case WGEditKey::erase:
        WGEraseLastCharacter(_editText);
        setNeedsDisplay();
        return;
    case WGEditKey::insert:
        _editText += c;
        setNeedsDisplay();
        return;
    case WGEditKey::other: ui::View::keyDown(e); return;
    }
}

std::string WGScrubber::stringValue() const
{
    if (!_value)
        return std::string();
    if (_formatter)
        return _formatter->stringForValue(*_value);
    char text[64];
    // This format keeps six significant digits, so 1234567 reads 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", *_value);
    return text;
}

void WGScrubber::enterValue(double value)
{
    if (!_enabled)
        return;
    // The action type is 2 for a typed value and 1 for a drag, and is set before begin so that
    // callbacks can tell them apart.
    _actionType = 2;
    if (_begin)
        _begin(*this);
    setObjectValue(value);
    if (_action)
        _action(*this);
    if (_end)
        _end(*this);
}

void WGScrubber::beginScrub()
{
    if (!_enabled)
        return;
    _actionType = 1;
    _scrubbing = true;
    _scrubbed = 0;
    _modifierSensitivity = _sensitivity;
    if (_begin)
        _begin(*this);
    // The range may change at the start (a relative edit starts from 0).
    _scrubStart = _value.value_or(0);
}

void WGScrubber::scrubBy(double units)
{
    if (!_scrubbing)
        return;
    _actionType = 1;
    _scrubbed += units;
    // The value is worked out from the start and the total movement, not from the last clamped
    // value. From 90 with a maximum of 100 and a sensitivity of 1, moving 20 units shows 100, and
    // moving back 15 shows 95.
    setObjectValue(_scrubStart + _scrubbed * _modifierSensitivity);
    if (_action)
        _action(*this);
}

void WGScrubber::endScrub()
{
    // A click that never became a scrub ends here, so no end is sent without a begin.
    if (!_scrubbing)
        return;
    _scrubbing = false;
    if (_end)
        _end(*this);
}

void WGScrubber::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::rgb(0.12, 0.12, 0.12));
    painter.fillRect(b);
    ui::TextAttributes text;
    text.font = _font;
    text.color = _enabled ? ui::Color::rgb(0.9, 0.9, 0.9) : ui::Color::rgb(0.5, 0.5, 0.5);
    text.alignment = ui::TextAlignment::centre;
    painter.drawText(_editing ? _editText : stringValue(), ui::Rect(b.minX(), b.minY() + 3, b.width(), b.height() - 3), text);
}

void WGScrubber::mouseDown(const ui::Event& e)
{
    // A click ends a typed edit before the scrub.
    commitEdit();
    _downX = convertFromWindow(e.locationInWindow).x;
    _downFlags = e.modifierFlags;
    _pressed = true;
    _scrubbed = 0;
}

void WGScrubber::mouseDragged(const ui::Event& e)
{
    if (!_pressed)
        return;
    const double x = convertFromWindow(e.locationInWindow).x;
    // Takes the whole units moved since the press and subtracts those already applied. Truncation
    // towards zero leaves a dead zone of just under one unit on both sides of the press.
    const double units = std::trunc((x - _downX) / kPointsPerUnit) - _scrubbed;
    if (units == 0)
        return;
    // The scrub (and so the edit) begins with the first step: a click that
    // does not move is no edit.
    if (!_scrubbing) {
        // beginScrub resets the sensitivity to normal, so the modifier must be applied after it.
        // The flags come from the press: changing keys during the drag has no effect, and Shift
        // wins over Option.
        beginScrub();
        if (_downFlags & ui::kShiftKeyMask)
            _modifierSensitivity = _coarseSensitivity;
        else if (_downFlags & ui::kOptionKeyMask)
            _modifierSensitivity = _fineSensitivity;
    }
    scrubBy(units);
}

void WGScrubber::mouseUp(const ui::Event& e)
{
    // Movement since the last drag event is applied before the scrub ends.
    mouseDragged(e);
    _pressed = false;
    endScrub();
}
