/*
 * A single-line search box that appends typed characters at the end and deletes from the end. Each
 * edit made by key goes through changed, which redraws and then runs the action with the new text
 * already in place. Setting the text from code redraws but does not run the action. Keys the field
 * has no use for go on to the base view.
 */
#include <widgetry/WGSearchField.h>

#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/Window.h>

WGSearchField::WGSearchField(const ui::Rect& frame) : ui::View(frame) {}

WGSearchField::~WGSearchField() = default;

void WGSearchField::setStringValue(std::string text)
{
    _text = std::move(text);
    setNeedsDisplay();
}

void WGSearchField::changed()
{
    setNeedsDisplay();
    if (action)
        action(*this);
}

void WGSearchField::mouseDown(const ui::Event&)
{
    if (window())
        window()->makeFirstResponder(this);
}

void WGSearchField::keyDown(const ui::Event& e)
{
    // Command and Control combinations are passed on before any text handling, so shortcuts do not
    // end up in the text.
    if (e.modifierFlags & (ui::kCommandKeyMask | ui::kControlKeyMask)) {
        ui::View::keyDown(e);
        return;
    }
    const std::string& c = e.characters;
    if (c == ui::utf8(ui::kDeleteCharacter) || c == "\b") {
        // Deleting in an empty field consumes the key but runs no action.
        if (_text.empty())
            return;
        // Remove the last UTF-8 character.
        std::size_t n = _text.size() - 1;
        // Continuation bytes have the bit pattern 10xxxxxx, so this steps back to the byte that
        // starts the character. For "é", stored as C3 A9, n goes from 1 to 0 and both bytes are
        // erased.
        while (n > 0 && (static_cast<unsigned char>(_text[n]) & 0xC0) == 0x80)
            --n;
        _text.erase(n);
        changed();
        return;
    }
    if (c == ui::utf8(ui::kEscapeCharacter)) {
        // Escape runs the action only when there was text to clear.
        if (!_text.empty()) {
            _text.clear();
            changed();
        }
        return;
    }
    // Bytes below 0x20 are control characters. Function keys start at U+F700, which is EF 9C 80 in
    // UTF-8, hence the tests on the first two bytes.
    const bool printable = !c.empty() && static_cast<unsigned char>(c[0]) >= 0x20 &&
                           !(static_cast<unsigned char>(c[0]) == 0xEF && c.size() == 3 &&
                             static_cast<unsigned char>(c[1]) >= 0x9C); // not a function key
    if (!printable) {
        ui::View::keyDown(e);
        return;
    }
    _text += c;
    changed();
}

void WGSearchField::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect box = bounds().insetBy(0.5, 0.5);
    painter.setFillColor(ui::Color::white(0.12));
    painter.fill(ui::Path::roundedRect(box, 4, 4));
    painter.setStrokeColor(ui::Color::white(0.4));
    painter.setLineWidth(1);
    painter.stroke(ui::Path::roundedRect(box, 4, 4));
    ui::TextAttributes a;
    a.font.size = 11;
    a.lineBreak = ui::LineBreak::truncateTail;
    a.color = _text.empty() ? ui::Color::white(0.5) : ui::Color::white(0.9);
    const ui::Rect textBox(bounds().minX() + 6, bounds().minY() + (bounds().height() - 14) * 0.5, bounds().width() - 12,
                           14);
    painter.drawText(_text.empty() ? _placeholder : _text, textBox, a);
}
