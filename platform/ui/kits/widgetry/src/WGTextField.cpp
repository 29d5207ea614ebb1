/*
 * Shows a line or a wrapped block of text and lets it be edited from the keyboard. The field keeps
 * a text and a number side by side, converted by the formatter if there is one and by plain number
 * parsing otherwise. Typed characters collect in a separate edit buffer, which is drawn in place
 * of the text until a commit key or loss of focus ends the edit. A commit passes the buffer to
 * typeText, which stores the value and sends the action if it is accepted.
 */
#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

WGFormatter::~WGFormatter() = default;

namespace {

// The text broken into lines no wider than `width` between words (at spaces;
// a line break always ends a line). A word wider than the width stands on a
// line of its own.
std::vector<std::string> wrappedTextLines(const ui::Painter& painter, const std::string& text,
                                          const ui::TextAttributes& attrs, double width)
{
    std::vector<std::string> lines;
    std::size_t paragraphStart = 0;
    // The <= makes empty text give one empty line, and a trailing line break give an empty line at
    // the end.
    while (paragraphStart <= text.size()) {
        std::size_t paragraphEnd = text.find('\n', paragraphStart);
        if (paragraphEnd == std::string::npos)
            paragraphEnd = text.size();
        std::string line;
        std::size_t at = paragraphStart;
        while (at < paragraphEnd) {
            std::size_t space = text.find(' ', at);
            if (space == std::string::npos || space > paragraphEnd)
                space = paragraphEnd;
            const std::string word = text.substr(at, space - at);
            at = space + 1;
            // Runs of spaces give empty words; skipping them leaves one space between words and
            // none at a line's ends.
            if (word.empty())
                continue;
            const std::string longer = line.empty() ? word : line + " " + word;
            // The first word is taken without measuring, so an over-wide word cannot hold up the
            // loop. If "aa bb" fits but "aa bb cc" does not, the lines are "aa bb" and "cc".
            if (line.empty() || painter.measureText(longer, attrs).width <= width) {
                line = longer;
            } else {
                lines.push_back(line);
                line = word;
            }
        }
        lines.push_back(line);
        paragraphStart = paragraphEnd + 1;
    }
    return lines;
}

// Reads text that is a number and nothing else, apart from spaces after it: "12 " gives 12, "12a"
// is refused. On failure value is left as it was.
bool plainNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would otherwise
    // be taken for a new one.
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE)
        return false;
    while (*end == ' ')
        ++end;
    if (*end)
        return false;
    value = read;
    return true;
}

} // namespace

WGTextField::WGTextField(const ui::Rect& frame) : ui::View(frame)
{
    _font.size = 11;
}

WGTextField::~WGTextField() = default;

void WGTextField::setStringValue(std::string text)
{
    _text = std::move(text);
    double read = 0;
    // Text that is not a number is still shown, and _value keeps the last number read.
    if (_formatter ? _formatter->valueForString(_text, read) : plainNumber(_text, read))
        _value = read;
    setNeedsDisplay();
}

void WGTextField::setDoubleValue(double value)
{
    _value = value;
    // Without a formatter std::to_string writes six decimals, so 1.5 shows as "1.500000".
    _text = _formatter ? _formatter->stringForValue(value) : std::to_string(value);
    setNeedsDisplay();
}

void WGTextField::setFormatter(std::shared_ptr<WGFormatter> formatter)
{
    _formatter = std::move(formatter);
    if (_formatter)
        _text = _formatter->stringForValue(_value);
    setNeedsDisplay();
}

void WGTextField::setEnabled(bool on)
{
    _enabled = on;
    setNeedsDisplay();
}

// Takes text as if the user had entered it. With a formatter the text must parse, and is then
// rewritten in the formatter's own style by setDoubleValue. Refused text changes nothing and sends
// no action.
bool WGTextField::typeText(const std::string& text)
{
    if (!_editable || !_enabled)
        return false;
    if (_formatter) {
        double read = 0;
        if (!_formatter->valueForString(text, read))
            return false;
        setDoubleValue(read);
    } else {
        setStringValue(text);
    }
    if (_action)
        _action(*this);
    return true;
}

ui::Color WGTextField::textColor() const
{
    return _textColor ? *_textColor : ui::Color::white(_hud ? 0.9 : 0.8);
}

ui::TextAttributes WGTextField::textAttributes() const
{
    ui::TextAttributes attrs;
    attrs.font = _font;
    if (_hud)
        attrs.font.size = 10;
    attrs.color = _enabled ? textColor() : ui::Color::white(0.8, 0.4);
    attrs.alignment = _alignment;
    attrs.lineBreak = ui::LineBreak::truncateTail;
    return attrs;
}

ui::Size WGTextField::fittingSize(double maximumWidth) const
{
    constexpr double kInsets = 6;
    const double room = std::max(1.0, maximumWidth - kInsets);
    // A rough guess of 7 per byte, replaced by real measurements once the callback below runs. For
    // 40 bytes and a room of 200, the guess is 280 wide, hence two lines of 200.
    double width = 7.0 * static_cast<double>(_text.size());
    double lineHeight = 16;
    std::size_t lines = 1;
    if (!_wraps)
        width = std::min(width, room);
    else if (width > room) {
        lines = static_cast<std::size_t>(std::ceil(width / room));
        width = room;
    }
    const ui::TextAttributes attrs = textAttributes();
    // The image is never shown; it only provides a painter to measure text with.
    ui::Image probe(1, 1, 1.0);
    ui::paintIntoImage(probe, [&](ui::Painter& p) {
        lineHeight = p.measureText("Ag", attrs).height();
        if (!_wraps) {
            width = std::min(room, p.measureText(_text, attrs).width);
            lines = 1;
            return;
        }
        const std::vector<std::string> broken = wrappedTextLines(p, _text, attrs, room);
        width = 0;
        for (const std::string& line : broken)
            width = std::max(width, p.measureText(line, attrs).width);
        // A single word wider than the room would otherwise push the width past the maximum.
        width = std::min(width, room);
        lines = std::max<std::size_t>(1, broken.size());
    });
    // The 6 added here is what draw takes off again, 3 on each side.
    return ui::Size{std::ceil(width) + kInsets, std::ceil(lineHeight * static_cast<double>(lines))};
}

void WGTextField::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    if (_editable) {
        painter.setFillColor(ui::Color::white(0.12));
        painter.fill(ui::Path::roundedRect(b, 2, 2));
    }
    const ui::TextAttributes attrs = textAttributes();
    const ui::Rect box(b.minX() + 3, b.minY(), b.width() - 6, b.height());
    if (!_wraps || _editing) {
        painter.drawText(_editing ? _editText : _text, box, attrs);
        return;
    }
    const std::vector<std::string> lines = wrappedTextLines(painter, _text, attrs, box.width());
    const double lineHeight = painter.measureText("Ag", attrs).height();
    const std::size_t shown =
        lineHeight > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(box.height() / lineHeight)) : 1;
    for (std::size_t i = 0; i < lines.size() && i < shown; ++i) {
        std::string line = lines[i];
        // The last line shown takes the rest, so that it ends in an ellipsis.
        for (std::size_t j = i + 1; i + 1 == shown && j < lines.size(); ++j)
            line += " " + lines[j];
        painter.drawText(line, ui::Rect(box.minX(), box.minY() + lineHeight * static_cast<double>(i), box.width(),
                                        lineHeight),
                         attrs);
    }
}

// Sorts a key's characters by what they do to an edit. Return, escape and delete are tested first,
// because the later check for control characters would class codes below 0x20 as other.
WGEditKey WGEditKeyOf(const std::string& c)
{
    if (c.empty())
        return WGEditKey::other;
    const auto first = static_cast<unsigned char>(c[0]);
    if (first == ui::kReturnCharacter || first == 3 || c == "\n")
        return WGEditKey::commit;
    if (first == ui::kEscapeCharacter)
        return WGEditKey::cancel;
    if (first == ui::kDeleteCharacter || first == 8)
        return WGEditKey::erase;
    // The special keys (arrows, function keys: private-use characters) and
    // control characters go nowhere.
    if (first == 0xEF)
        return WGEditKey::other;
    for (const char ch : c)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            return WGEditKey::other;
    return WGEditKey::insert;
}

void WGEraseLastCharacter(std::string& text)
{
    // The last character goes whole: its continuation bytes with it.
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        // In UTF-8, bytes of the form 10xxxxxx continue a character. For C3 A9 the A9 is removed
        // and the loop goes on; C3 is removed and ends it.
        if ((last & 0xC0) != 0x80)
            break;
    }
}

void WGTextField::commitEditing()
{
    if (!_editing)
        return;
    // Cleared before the action can run, so a commit made from within the action, for instance
    // through a loss of focus, returns at once instead of sending it again.
    _editing = false;
    const std::string typed = std::move(_editText);
    _editText.clear();
    typeText(typed);
    setNeedsDisplay();
}

bool WGTextField::resignFirstResponder()
{
    if (_sendsActionOnEndEditing) {
        commitEditing();
        return true;
    }
    if (_editing) {
        // The typed text stays the field's value, without the action.
        _editing = false;
        const std::string typed = std::move(_editText);
        _editText.clear();
        // With a formatter the typed text is dropped here, and the former value shows again.
        if (_editable && _enabled && !_formatter)
            setStringValue(typed);
        setNeedsDisplay();
    }
    return true;
}

void WGTextField::keyDown(const ui::Event& e)
{
    const std::string& c = e.characters;
    if (c.empty() || !_editable || !_enabled)
        return;
    switch (WGEditKeyOf(c)) {
    case WGEditKey::commit:
        commitEditing();
        return;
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
        return;
    case WGEditKey::insert:
        break;
    }
    // The buffer starts empty instead of holding the present text, so the first character typed
    // replaces the value. Until then, erase and commit have no effect on it.
    if (!_editing) {
        _editing = true;
        _editText.clear();
    }
    _editText += c;
    setNeedsDisplay();
}
