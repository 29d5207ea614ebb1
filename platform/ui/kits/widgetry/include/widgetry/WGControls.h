#pragma once

// The kit's smaller controls: the combo box, the multi-line text view, the
// number formatter a scrubbed field uses, and the backing-scale helpers.

#include <widgetry/WGTextField.h>
#include <widgetry/WidgetryExport.h>

#include <ui/Geometry.h>
#include <ui/View.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Window;
}

/// A text field with a list of items to choose from: choosing one puts its
/// text in the field and sends the action; typing takes any text.
class WG_EXPORT WGComboBox : public WGTextField {
public:
    explicit WGComboBox(const ui::Rect& frame = ui::Rect());
    ~WGComboBox() override;
    void addItemWithObjectValue(std::string item) { _items.push_back(std::move(item)); }
    void removeAllItems() { _items.clear(); }
    const std::vector<std::string>& items() const { return _items; }
    int numberOfItems() const { return static_cast<int>(_items.size()); }
    /// -1 when the text is no item.
    int indexOfSelectedItem() const;
    /// Chooses item index (outside the list: nothing) as the user would.
    void selectItemAtIndex(int index);

private:
    std::vector<std::string> _items;
};

/// Editable text of several lines. A change is offered to shouldChangeText
/// first (it may refuse it), then made, then didChangeText is called.
class WG_EXPORT WGTextView : public ui::View {
public:
    explicit WGTextView(const ui::Rect& frame = ui::Rect());
    ~WGTextView() override;
    const std::string& string() const { return _text; }
    void setString(std::string text);
    bool isEditable() const { return _editable; }
    void setEditable(bool on) { _editable = on; }
    /// The selected range of bytes (location, length).
    std::pair<std::size_t, std::size_t> selectedRange() const { return _selection; }
    void setSelectedRange(std::size_t location, std::size_t length);
    /// Replaces the selection with text as typing does; false when not
    /// editable or refused.
    bool insertText(const std::string& text);

    /// Replaces the bytes [location, location + length) with text as an
    /// edit (offered to both change checks first); false when refused.
    bool replaceCharactersInRange(std::size_t location, std::size_t length, const std::string& text);
    /// Deletes the selection, else the character before the caret.
    bool deleteBackward();

    std::function<bool(const std::string& replacement)> shouldChangeText;
    /// The range (bytes) an edit replaces and its replacement; false refuses.
    std::function<bool(std::size_t location, std::size_t length, const std::string& replacement)>
        shouldChangeTextInRange;
    std::function<void()> didChangeText;
    std::function<void()> didChangeSelection;
    /// A command of a key ("insertNewline:", "insertTab:", "insertBacktab:");
    /// true when handled, else the view's own handling runs (a line break,
    /// a tab; nothing for a back-tab).
    std::function<bool(const std::string& command)> doCommand;
    /// The view took or gave up the keyboard focus.
    std::function<void()> didBecomeFirstResponder;
    std::function<void()> didResignFirstResponder;

    // --- Spelling marks ----------------------------------------------------------------------

    enum SpellingState : int { kSpellingStateNone = 0, kSpellingStateSpelling = 1, kSpellingStateGrammar = 2 };
    /// A marked range of bytes and its state.
    struct SpellingMark {
        std::size_t location;
        std::size_t length;
        int state;
        bool operator==(const SpellingMark&) const = default;
    };
    /// Marks [location, location + length) with a state (none clears the
    /// marks there). Marks are drawn as an underline; new text drops them,
    /// an edit drops those it touches and moves the later ones.
    void setSpellingState(int state, std::size_t location, std::size_t length);
    const std::vector<SpellingMark>& spellingMarks() const { return _marks; }
    bool isContinuousSpellCheckingEnabled() const { return _spellChecking; }
    /// Off also removes the spelling marks.
    void setContinuousSpellCheckingEnabled(bool on);
    bool isGrammarCheckingEnabled() const { return _grammarChecking; }
    void setGrammarCheckingEnabled(bool on);

    bool acceptsFirstResponder() const override { return _editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    /// Typing: characters are inserted, Backspace deletes, Return, Tab and
    /// Shift-Tab go through doCommand, the left and right arrows move the
    /// caret.
    void keyDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::string _text;
    std::pair<std::size_t, std::size_t> _selection{0, 0};
    bool _editable = true;
    bool _spellChecking = false;
    bool _grammarChecking = false;
    std::vector<SpellingMark> _marks;
};

/// The formatter of a number field that is scrubbed: numbers shown with a
/// fixed count of decimals (and an optional suffix), read back with or
/// without the suffix, and bounded to a range.
class WG_EXPORT WGScrubbableNumberFormatter : public WGFormatter {
public:
    explicit WGScrubbableNumberFormatter(int decimals = 2, std::string suffix = {});
    std::string stringForValue(double value) const override;
    bool valueForString(const std::string& text, double& value) const override;
    void setMinimum(double v) { _min = v; }
    void setMaximum(double v) { _max = v; }
    double minimum() const { return _min; }
    double maximum() const { return _max; }
    /// The value after a scrub of `points` at `step` per point, bounded.
    double scrubbed(double value, double points, double step) const;

private:
    int _decimals;
    std::string _suffix;
    double _min;
    double _max;
};

// Backing scale: pixels per point of windows, screens and views.
WG_EXPORT double WGWindowBackingScaleFactor(const ui::Window* window);
WG_EXPORT double WGScreenBackingScaleFactor(const ui::Rect& screenFrame);
WG_EXPORT ui::Size WGViewConvertSizeToBacking(const ui::View* view, const ui::Size& size);
WG_EXPORT ui::Size WGViewConvertSizeFromBacking(const ui::View* view, const ui::Size& size);
WG_EXPORT double WGViewConvertDistanceToBacking(const ui::View* view, double distance);
WG_EXPORT ui::Rect WGViewConvertRectToBacking(const ui::View* view, const ui::Rect& rect);

/// Calls back with the window when its backing scale changed (it moved to a
/// screen of another scale): the check runs on WGWindowBackingPropertiesMayHaveChanged,
/// which the back-end calls when a window changes screen. Answers a token
/// for the removal.
WG_EXPORT std::uint64_t WGAddWindowDidChangeBackingPropertiesObserver(ui::Window* window,
                                                                      std::function<void(ui::Window&)> callback);
WG_EXPORT void WGRemoveWindowDidChangeBackingPropertiesObserver(std::uint64_t token);
/// Compares window's backing scale with the one last seen and calls its
/// observers when it changed.
WG_EXPORT void WGWindowBackingPropertiesMayHaveChanged(ui::Window& window);
