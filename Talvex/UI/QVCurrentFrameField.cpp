/*
 * Shows a frame number and lets the user type another. Keys collect in _editText until a commit
 * hands the text to typeText, which reads it through the formatter, rounds it, stores it with
 * setDoubleValue and runs the action. setDoubleValue alone only redraws, so code that pushes the
 * current time in does not trigger the action.
 */
#include <Talvex/UI/QVCurrentFrameField.h>

#include <Talvex/UI/QVTimecodeFormatter.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <cmath>
#include <optional>

QVCurrentFrameField::QVCurrentFrameField() : _formatter(std::make_unique<QVTimecodeFormatter>())
{
    _formatter->setUseSceneTimes(true);
}

QVCurrentFrameField::~QVCurrentFrameField() = default;

void QVCurrentFrameField::setDoubleValue(double value)
{
    if (!std::isfinite(value))
        return;
    // The upper bound is never let below the lower one, which std::clamp requires. With a minimum
    // of 10 and a maximum of 5 the field holds 10.
    const double held = std::clamp(value, _minimum, std::max(_minimum, _maximum));
    if (held == _value)
        return;
    _value = held;
    setNeedsDisplay();
}

void QVCurrentFrameField::setMinimumValue(double value)
{
    _minimum = value;
    // Storing the value again applies the new limit to it; setMaximumValue does the same, so a
    // value of 50 becomes 30 when the maximum drops to 30.
    setDoubleValue(_value);
}

void QVCurrentFrameField::setMaximumValue(double value)
{
    _maximum = value;
    setDoubleValue(_value);
}

void QVCurrentFrameField::sendAction()
{
    if (_action)
        _action();
}

std::string QVCurrentFrameField::stringValue() const
{
    if (_editing)
        return _editText;
    return _formatter->stringForObjectValue(_value).value_or(std::string());
}

void QVCurrentFrameField::mouseDown(const ui::Event& /*e*/)
{
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
}

void QVCurrentFrameField::startEditing(const std::string& typed)
{
    _editing = true;
    _editText = typed;
    setNeedsDisplay();
}

void QVCurrentFrameField::keyDown(const ui::Event& e)
{
    const std::string& c = e.characters;
    if (c.empty())
        return;
    switch (WGEditKeyOf(c)) {
    case WGEditKey::commit: {
        if (!_editing)
            return;
        // The entry is closed before typeText runs the action, so a callback that asks for
        // stringValue() gets the committed value and not the typed text.
        const std::string typed = std::move(_editText);
        _editing = false;
        _editText.clear();
        typeText(typed);
        setNeedsDisplay();
        return;
    }
    case WGEditKey::cancel:
        _editing = false;
        _editText.clear();
        setNeedsDisplay();
        return;
    case WGEditKey::erase:
        if (_editing)
            WGEraseLastCharacter(_editText);
        setNeedsDisplay();
        return;
    case WGEditKey::other:
        ui::View::keyDown(e);
        return;
    case WGEditKey::insert:
        break;
    }
    if (!_editing) {
        // Only a time starts an entry; other keys (the space bar's play,
        // say) go on as if the field had not taken the focus.
        if (c.find_first_not_of("0123456789+-=:;.,") != std::string::npos) {
            ui::View::keyDown(e);
            return;
        }
        startEditing(c);
    } else {
        // Characters inside an entry are not filtered; the formatter judges the whole text at
        // commit.
        _editText += c;
        setNeedsDisplay();
    }
}

bool QVCurrentFrameField::resignFirstResponder()
{
    _editing = false;
    _editText.clear();
    setNeedsDisplay();
    return true;
}

void QVCurrentFrameField::typeText(const std::string& text)
{
    if (text.empty())
        return;
    std::optional<double> value;
    _formatter->getObjectValue(value, text, nullptr);
    // Text that cannot be read leaves the value alone and does not run the action.
    if (!value || !std::isfinite(*value))
        return;
    // Rounds to the nearest whole frame, halves upwards. The small extra term absorbs
    // floating-point error just under a half: 11.49999999 becomes 12.00000009 before the floor,
    // giving 12.
    setDoubleValue(std::floor(*value + 0.5 + 1e-7));
    sendAction();
}

void QVCurrentFrameField::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::white(26 / 255.0));
    painter.fill(ui::Path::roundedRect(b, 3, 3));
    if (_editing) {
        // An entry under way: the field is outlined.
        painter.setStrokeColor(ui::Color::white(0.55));
        painter.setLineWidth(1);
        // The half-unit inset keeps the one-unit line inside the bounds.
        painter.stroke(ui::Path::roundedRect(ui::Rect(b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1), 3, 3));
    }
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.font.monospacedDigits = true;
    attrs.color = ui::Color::white(0.85);
    attrs.alignment = ui::TextAlignment::centre;
    painter.drawText(stringValue(), ui::Rect(b.minX(), b.minY() + (b.height() - 13) / 2, b.width(), 14), attrs);
}
