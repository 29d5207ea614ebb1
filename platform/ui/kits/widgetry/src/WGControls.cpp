/*
 * Implements a combo box, an editable text view with spelling and grammar marks, a number
 * formatter and helpers for backing scale. The text view keeps its selection and marks as byte
 * offsets into one UTF-8 string, so typing and deleting go through replaceCharactersInRange, which
 * asks the change hooks, edits the string and then moves the marks. The formatter turns numbers
 * into suffixed text and back within a range. The scale helpers convert view sizes to and from
 * backing units, and a table of observers keyed by token is checked when the screens change.
 */
#include <widgetry/WGControls.h>

#include <runtime/NotificationCenter.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

// --- WGComboBox ------------------------------------------------------------------------------

WGComboBox::WGComboBox(const ui::Rect& frame) : WGTextField(frame) {}
WGComboBox::~WGComboBox() = default;

// The selection is not stored but found by comparing the field's text with the items, so typing an
// item's exact text selects it. With duplicate items the first index is returned, and -1 means
// that no item matches.
int WGComboBox::indexOfSelectedItem() const
{
    const auto at = std::find(_items.begin(), _items.end(), stringValue());
    return at == _items.end() ? -1 : static_cast<int>(at - _items.begin());
}

void WGComboBox::selectItemAtIndex(int index)
{
    // An index out of range, including -1 from indexOfSelectedItem, leaves the text as it is.
    if (index < 0 || index >= numberOfItems())
        return;
    typeText(_items[static_cast<std::size_t>(index)]);
}

// --- WGTextView ------------------------------------------------------------------------------

WGTextView::WGTextView(const ui::Rect& frame) : ui::View(frame) {}
WGTextView::~WGTextView() = default;

bool WGTextView::becomeFirstResponder()
{
    if (didBecomeFirstResponder)
        didBecomeFirstResponder();
    return true;
}

bool WGTextView::resignFirstResponder()
{
    if (didResignFirstResponder)
        didResignFirstResponder();
    return true;
}

// Replaces the text without asking the shouldChange hooks or calling didChangeText, and does so
// even when the view is not editable. The caret goes to the end, and the marks are dropped because
// their offsets belong to the old text.
void WGTextView::setString(std::string text)
{
    _text = std::move(text);
    _selection = {_text.size(), 0};
    _marks.clear();
    setNeedsDisplay();
}

// Marks a byte range, or clears it when the state is kSpellingStateNone. A mark that overlaps the
// range is removed whole, not trimmed, so marks set here never overlap each other.
void WGTextView::setSpellingState(int state, std::size_t location, std::size_t length)
{
    // The location is clamped first so that the unsigned subtraction on the next line cannot wrap.
    // In a text of 10 bytes, location 8 with length 5 becomes 8 with length 2.
    location = std::min(location, _text.size());
    length = std::min(length, _text.size() - location);
    std::erase_if(_marks, [&](const SpellingMark& m) {
        return m.location < location + length && location < m.location + m.length;
    });
    if (state != kSpellingStateNone && length > 0) {
        // Inserting before the first mark that starts later keeps the list sorted by location.
        const auto at = std::find_if(_marks.begin(), _marks.end(),
                                     [&](const SpellingMark& m) { return m.location > location; });
        _marks.insert(at, SpellingMark{location, length, state});
    }
    setNeedsDisplay();
}

void WGTextView::setContinuousSpellCheckingEnabled(bool on)
{
    _spellChecking = on;
    // Turning the check off removes only the spelling marks; grammar marks stay. Turning it on
    // adds none until setSpellingState is called.
    if (!on)
        std::erase_if(_marks, [](const SpellingMark& m) { return m.state == kSpellingStateSpelling; });
    setNeedsDisplay();
}

void WGTextView::setGrammarCheckingEnabled(bool on)
{
    _grammarChecking = on;
    if (!on)
        std::erase_if(_marks, [](const SpellingMark& m) { return m.state == kSpellingStateGrammar; });
    setNeedsDisplay();
}

// Clamps the range to the text and calls didChangeSelection every time, even if the range is the
// same. It does not ask for a redraw, so a caller that needs one must do so, as keyDown does.
void WGTextView::setSelectedRange(std::size_t location, std::size_t length)
{
    location = std::min(location, _text.size());
    length = std::min(length, _text.size() - location);
    _selection = {location, length};
    if (didChangeSelection)
        didChangeSelection();
}

bool WGTextView::insertText(const std::string& text)
{
    return replaceCharactersInRange(_selection.first, _selection.second, text);
}

// The common path for typed text and deletions. It returns false, with text, selection and marks
// untouched, when the view is not editable or a hook refuses. On success the caret lands after the
// new text.
bool WGTextView::replaceCharactersInRange(std::size_t location, std::size_t length, const std::string& text)
{
    if (!_editable)
        return false;
    location = std::min(location, _text.size());
    length = std::min(length, _text.size() - location);
    // Both hooks are asked before anything is modified; the second gets the range after clamping,
    // so it sees the bytes that will really be replaced.
    if (shouldChangeText && !shouldChangeText(text))
        return false;
    if (shouldChangeTextInRange && !shouldChangeTextInRange(location, length, text))
        return false;
    _text.replace(location, length, text);
    _selection = {location + text.size(), 0};
    // Marks touching the edit go (a word typed on is checked again); later
    // ones move with their text.
    std::erase_if(_marks, [&](const SpellingMark& m) {
        // The comparisons are inclusive, unlike those in setSpellingState, so a mark that only
        // touches the edit goes too: typing at offset 3 removes a mark over bytes 0 to 3.
        return m.location <= location + length && location <= m.location + m.length;
    });
    // The marks left here lie wholly before or after the replaced range, so subtracting the length
    // cannot wrap. Replacing 2 bytes at offset 4 with 5 bytes moves a mark from 10 to 13.
    for (SpellingMark& m : _marks)
        if (m.location > location)
            m.location = m.location - length + text.size();
    setNeedsDisplay();
    // Called last, so the hook sees the new text, caret and marks.
    if (didChangeText)
        didChangeText();
    return true;
}

namespace {

/// The start of the UTF-8 character that ends before byte `at`.
std::size_t wgTextViewPreviousCharacter(const std::string& text, std::size_t at)
{
    if (at == 0)
        return 0;
    std::size_t i = at - 1;
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx; stepping over them keeps an offset
    // from landing inside a character.
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

std::size_t wgTextViewNextCharacter(const std::string& text, std::size_t at)
{
    if (at >= text.size())
        return text.size();
    std::size_t i = at + 1;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

// Deletes the selection if there is one, otherwise the whole character before the caret, which may
// be several bytes. Returns false at the start of the text or when the edit is refused.
bool WGTextView::deleteBackward()
{
    if (_selection.second > 0)
        return replaceCharactersInRange(_selection.first, _selection.second, std::string());
    if (_selection.first == 0)
        return false;
    const std::size_t from = wgTextViewPreviousCharacter(_text, _selection.first);
    return replaceCharactersInRange(from, _selection.first - from, std::string());
}

void WGTextView::keyDown(const ui::Event& e)
{
    const std::string& c = e.characters;
    if (c.empty() || !_editable)
        return;
    const auto first = static_cast<unsigned char>(c[0]);
    // Offers the named command to doCommand first; only if that is unset or returns false is the
    // default text inserted. Backtab passes null and so has no default.
    auto command = [this](const char* name, const char* text) {
        if (doCommand && doCommand(name))
            return;
        if (text)
            insertText(text);
    };
    if (first == ui::kReturnCharacter || first == 3 || c == "\n") {
        command("insertNewline:", "\n");
        return;
    }
    if (first == 0x19 || (first == '\t' && (e.modifierFlags & ui::kShiftKeyMask))) {
        command("insertBacktab:", nullptr);
        return;
    }
    if (first == '\t') {
        command("insertTab:", "\t");
        return;
    }
    if (first == ui::kDeleteCharacter || first == 8) {
        deleteBackward();
        return;
    }
    // The left and right arrows (U+F702, U+F703 in UTF-8).
    const bool left = c == "\xEF\x9C\x82", right = c == "\xEF\x9C\x83";
    if (left || right) {
        // With a selection, an arrow collapses it to its left or right edge; without one, the
        // caret moves by one character.
        const std::size_t at = left
                                   ? (_selection.second ? _selection.first : wgTextViewPreviousCharacter(_text, _selection.first))
                                   : (_selection.second ? _selection.first + _selection.second
                                                        : wgTextViewNextCharacter(_text, _selection.first));
        setSelectedRange(at, 0);
        setNeedsDisplay();
        return;
    }
    // The other special keys (private-use characters) and control
    // characters go nowhere.
    if (first == 0xEF)
        return;
    // One control character rejects the whole string. The cast matters where char is signed, since
    // bytes of multi-byte characters would otherwise be negative and count as below 0x20.
    for (const char ch : c)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            return;
    insertText(c);
}

void WGTextView::draw(ui::Painter& painter, const ui::Rect&)
{
    ui::TextAttributes attributes;
    attributes.color = ui::Color::bytes(220, 220, 220);
    // One line of text per line break; the caret, while the view takes the
    // keys, after the selection's start.
    const double lineHeight = std::max(1.0, std::ceil(painter.measureText("Xg", attributes).height()));
    const bool caret = window() && window()->firstResponder() == this && _editable;
    std::size_t start = 0;
    // The loop body runs at least once, so an empty text still shows its caret. Drawing stops at
    // the first line that starts below the frame.
    for (int line = 0;; ++line) {
        const std::size_t end = std::min(_text.find('\n', start), _text.size());
        const double y = 2 + line * lineHeight;
        if (y > frame().height())
            break;
        painter.drawText(_text.substr(start, end - start), ui::Rect(2, y, frame().width() - 4, lineHeight), attributes);
        // Misspelled words underlined in red, grammar in green, each mark's
        // part on this line.
        for (const SpellingMark& m : _marks) {
            // Clips the mark to this line, so a mark that spans a line break is drawn in parts,
            // one on each line.
            const std::size_t from = std::max(m.location, start), to = std::min(m.location + m.length, end);
            if (from >= to)
                continue;
            const double x0 = 2 + painter.measureText(_text.substr(start, from - start), attributes).width;
            const double x1 = 2 + painter.measureText(_text.substr(start, to - start), attributes).width;
            painter.setFillColor(m.state == kSpellingStateGrammar ? ui::Color::bytes(60, 200, 60)
                                                                  : ui::Color::bytes(235, 50, 50));
            // Draws dashes 2 wide at steps of 3, the last one cut short at the end of the mark.
            for (double x = std::floor(x0); x < x1; x += 3)
                painter.fillRect(ui::Rect(x, y + lineHeight - 2, std::min(2.0, x1 - x), 2));
        }
        // Both ends are inclusive, yet a caret belongs to one line only, as the next line starts
        // past the break: in "ab\ncd" offset 2 is on the first line and 3 on the second.
        if (caret && _selection.first >= start && _selection.first <= end) {
            const double x = 2 + painter.measureText(_text.substr(start, _selection.first - start), attributes).width;
            painter.setFillColor(attributes.color);
            painter.fillRect(ui::Rect(std::floor(x), y, 1, lineHeight));
        }
        if (end >= _text.size())
            break;
        start = end + 1;
    }
}

// --- WGScrubbableNumberFormatter -------------------------------------------------------------

WGScrubbableNumberFormatter::WGScrubbableNumberFormatter(int decimals, std::string suffix)
    : _decimals(std::clamp(decimals, 0, 9)), _suffix(std::move(suffix)), _min(-HUGE_VAL), _max(HUGE_VAL)
{
}

std::string WGScrubbableNumberFormatter::stringForValue(double value) const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", _decimals, value);
    return std::string(text) + _suffix;
}

// Parses text with or without the suffix and clamps the result to the range. On failure it returns
// false and leaves value unchanged.
bool WGScrubbableNumberFormatter::valueForString(const std::string& text, double& value) const
{
    std::string t = text;
    if (!_suffix.empty() && t.size() >= _suffix.size() && t.compare(t.size() - _suffix.size(), _suffix.size(), _suffix) == 0)
        t.erase(t.size() - _suffix.size());
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str())
        return false;
    // Spaces left before a removed suffix are allowed, so "12 px" with the suffix "px" gives 12;
    // any other trailing text is refused.
    while (end && *end == ' ')
        ++end;
    if (end && *end)
        return false;
    // strtod also accepts "inf" and "nan" and returns an infinity on overflow; these are refused
    // here, before the clamp could turn an infinity into a limit.
    if (!std::isfinite(v))
        return false;
    value = std::clamp(v, _min, _max);
    return true;
}

// Moves the value by step for each point dragged: 10 with 5 points at a step of 0.5 gives 12.5,
// then clamped.
double WGScrubbableNumberFormatter::scrubbed(double value, double points, double step) const
{
    return std::clamp(value + points * step, _min, _max);
}

// --- Backing scale ---------------------------------------------------------------------------

double WGWindowBackingScaleFactor(const ui::Window* window) { return window ? window->backingScale() : 1; }

// Looks the screen up by an exactly equal frame; without an application or a match the scale is 1.
double WGScreenBackingScaleFactor(const ui::Rect& screenFrame)
{
    if (ui::Application* app = ui::Application::shared())
        for (const ui::Screen& s : app->backend().screens())
            if (s.frame == screenFrame)
                return s.backingScale;
    return 1;
}

namespace {

double scaleOf(const ui::View* view) { return view ? view->backingScale() : 1; }

// Holds the window as a plain pointer, so an observer must be removed before its window is
// destroyed. lastScale is the scale last seen for this observer.
struct BackingObserver {
    ui::Window* window;
    std::function<void(ui::Window&)> callback;
    double lastScale;
};

std::map<std::uint64_t, BackingObserver>& backingObservers()
{
    static std::map<std::uint64_t, BackingObserver> observers;
    return observers;
}

} // namespace

ui::Size WGViewConvertSizeFromBacking(const ui::View* view, const ui::Size& size)
{
    const double s = scaleOf(view);
    return {size.width / s, size.height / s};
}

ui::Size WGViewConvertSizeToBacking(const ui::View* view, const ui::Size& size)
{
    const double s = scaleOf(view);
    return {size.width * s, size.height * s};
}

double WGViewConvertDistanceToBacking(const ui::View* view, double distance) { return distance * scaleOf(view); }

// Scales the origin as well as the size, without rounding: at scale 2, a rect at (1, 2) of size 3
// by 4 becomes (2, 4) of size 6 by 8.
ui::Rect WGViewConvertRectToBacking(const ui::View* view, const ui::Rect& rect)
{
    const double s = scaleOf(view);
    return ui::Rect(rect.minX() * s, rect.minY() * s, rect.width() * s, rect.height() * s);
}

// Returns a token for removal. Tokens start at 1, so 0 means that the window or callback was
// missing and nothing was added.
std::uint64_t WGAddWindowDidChangeBackingPropertiesObserver(ui::Window* window, std::function<void(ui::Window&)> callback)
{
    static std::uint64_t next = 0;
    if (!window || !callback)
        return 0;
    // A change of the screens is when a window's scale may change: every
    // observed window is checked then.
    static const rt::NotificationCenter::ObserverToken watch = rt::NotificationCenter::defaultCenter().addObserver(
        ui::Application::kScreenParametersDidChange, nullptr, [](const rt::Notification&) {
            // The windows are gathered first, each once, because callbacks may add or remove
            // observers and so change the table during the checks.
            std::vector<ui::Window*> windows;
            for (const auto& [token, observer] : backingObservers())
                if (std::find(windows.begin(), windows.end(), observer.window) == windows.end())
                    windows.push_back(observer.window);
            for (ui::Window* w : windows)
                WGWindowBackingPropertiesMayHaveChanged(*w);
        });
    (void)watch;
    const std::uint64_t token = ++next;
    backingObservers()[token] = {window, std::move(callback), window->backingScale()};
    return token;
}

void WGRemoveWindowDidChangeBackingPropertiesObserver(std::uint64_t token) { backingObservers().erase(token); }

void WGWindowBackingPropertiesMayHaveChanged(ui::Window& window)
{
    std::vector<std::function<void(ui::Window&)>> calls;
    const double now = window.backingScale();
    for (auto& [token, observer] : backingObservers())
        if (observer.window == &window && observer.lastScale != now) {
            // The new scale is stored before any callback runs, so a repeated or nested check at
            // the same scale calls nobody twice.
            observer.lastScale = now;
            calls.push_back(observer.callback);
        }
    // Copies of the callbacks run after the walk over the table, so they may change it; one
    // removed by an earlier callback in this round is still called.
    for (const auto& call : calls)
        call(window);
}
