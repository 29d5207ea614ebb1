#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/TextStyle.h>
#include <ui/Color.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

/// Turns a number into the text a field shows and a typed text back into a
/// number.
class WG_EXPORT WGFormatter {
public:
    virtual ~WGFormatter();
    virtual std::string stringForValue(double value) const = 0;
    /// False (value untouched) when the text names no number.
    virtual bool valueForString(const std::string& text, double& value) const = 0;
};

/// What a key does to a field's edit text while the field is edited in
/// place (the text field and the scrubber): Return or Enter commits it,
/// Escape drops it, Delete takes its last character back, a printable text
/// goes into it; the special keys (arrows, function keys) and control
/// characters do nothing to it.
enum class WGEditKey { commit, cancel, erase, insert, other };
WG_EXPORT WGEditKey WGEditKeyOf(const std::string& characters);
/// Takes the last character (all of its UTF-8 bytes) off `text`.
WG_EXPORT void WGEraseLastCharacter(std::string& text);

/// The kit's one-line text field. With a formatter it holds a number shown
/// through it; without one a plain string. Typing into it (typeText, as
/// the field editor's Return does) takes the text in and sends the action;
/// a text the formatter refuses leaves the value as it was and sends
/// nothing.
class WG_EXPORT WGTextField : public ui::View {
public:
    using Action = std::function<void(WGTextField& sender)>;

    explicit WGTextField(const ui::Rect& frame = ui::Rect());
    ~WGTextField() override;

    const std::string& stringValue() const { return _text; }
    void setStringValue(std::string text);
    /// The number held (the text read through the formatter, else as a
    /// plain number; 0 when it is none).
    double doubleValue() const { return _value; }
    void setDoubleValue(double value);

    const std::shared_ptr<WGFormatter>& formatter() const { return _formatter; }
    void setFormatter(std::shared_ptr<WGFormatter> formatter);

    bool isEditable() const { return _editable; }
    void setEditable(bool on) { _editable = on; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    ui::TextAlignment alignment() const { return _alignment; }
    void setAlignment(ui::TextAlignment alignment) { _alignment = alignment; }
    const ui::Font& font() const { return _font; }
    void setFont(const ui::Font& font) { _font = font; }
    /// The text's colour while enabled: the one set, else the kit's (a
    /// light grey, lighter in the heads-up look).
    ui::Color textColor() const;
    void setTextColor(const ui::Color& color) { _textColor = color; }
    /// A field that wraps breaks its text between words onto as many lines
    /// as its height holds (the last one shown ends in an ellipsis when
    /// more text follows); one that does not shows one line.
    bool wraps() const { return _wraps; }
    void setWraps(bool on) { _wraps = on; }
    /// Shows the text in the heads-up look (lighter, smaller).
    void setHUDLook(bool on) { _hud = on; }
    bool hasHUDLook() const { return _hud; }

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    /// The user typed `text` and pressed Return; answers whether it was
    /// taken (an editable, enabled field whose formatter reads it).
    bool typeText(const std::string& text);

    /// Keyboard editing once the field is the window's first responder:
    /// printable keys go into the edit text (shown in place of the value),
    /// Delete takes the last character back, Return or Enter hands the
    /// edit text to typeText, Escape drops it. Losing the keyboard (the
    /// window ends editing, another view takes it) keeps the edit text as
    /// the field's value; it also sends the action, as Return does, unless
    /// the field is set not to (a search field, say, that acts only on
    /// Return).
    bool acceptsFirstResponder() const override { return _editable && _enabled; }
    void setSendsActionOnEndEditing(bool on) { _sendsActionOnEndEditing = on; }
    bool sendsActionOnEndEditing() const { return _sendsActionOnEndEditing; }
    bool resignFirstResponder() override;
    /// Commits the edit text as Return does (nothing while not editing).
    void commitEditing();
    void keyDown(const ui::Event& e) override;
    bool isEditing() const { return _editing; }
    const std::string& editText() const { return _editText; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// The size that shows the text whole in the field's font: one line as
    /// wide as the text, or for a wrapping field as many lines as the text
    /// breaks into at `maximumWidth` (the field's 3-point side insets are
    /// counted in). Measured with the back-end's painter; without one, 7
    /// points a character and 16-point lines.
    ui::Size fittingSize(double maximumWidth) const;

private:
    ui::TextAttributes textAttributes() const;

    std::string _text;
    double _value = 0;
    std::shared_ptr<WGFormatter> _formatter;
    bool _editable = true;
    bool _enabled = true;
    bool _hud = false;
    std::optional<ui::Color> _textColor;
    bool _wraps = false;
    ui::TextAlignment _alignment = ui::TextAlignment::left;
    ui::Font _font;
    Action _action;
    bool _sendsActionOnEndEditing = true;
    bool _editing = false;
    std::string _editText;
};
