#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/TextStyle.h>
#include <ui/View.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class WGFormatter;

/// A number field that is scrubbed by dragging across it and takes a typed
/// value: its value (none shows the mixed state, an empty field), its
/// range, and the kind of the last change (action type 2: a value committed
/// at once, typed; 1: a step of a scrub). A scrub runs begin, one action per
/// step, end; a typed value runs all three at once.
class WG_EXPORT WGScrubber : public ui::View {
public:
    using Callback = std::function<void(WGScrubber& sender)>;
    /// Points of drag for one unit of value.
    static constexpr double kPointsPerUnit = 4;

    explicit WGScrubber(const ui::Rect& frame = ui::Rect());
    ~WGScrubber() override;

    const std::optional<double>& objectValue() const { return _value; }
    /// A value clamped to the range; none empties the field.
    void setObjectValue(std::optional<double> value);
    double doubleValue() const { return _value.value_or(0); }
    double minValue() const { return _min; }
    double maxValue() const { return _max; }
    void setMinValue(double v) { _min = v; }
    void setMaxValue(double v) { _max = v; }
    int actionType() const { return _actionType; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);

    void setFormatter(std::shared_ptr<WGFormatter> formatter) { _formatter = std::move(formatter); }
    const std::shared_ptr<WGFormatter>& formatter() const { return _formatter; }
    std::string stringValue() const;
    /// The font the value is drawn in: 11 points with digits of equal
    /// width until set.
    const ui::Font& font() const { return _font; }
    void setFont(const ui::Font& font) { _font = font; }

    void setAction(Callback action) { _action = std::move(action); }
    void setBeginAction(Callback begin) { _begin = std::move(begin); }
    void setEndAction(Callback end) { _end = std::move(end); }

    /// A typed value: begin, the value, the action and end, with action type 2.
    void enterValue(double value);
    /// One scrub step by a number of units (between beginScrub and endScrub).
    void beginScrub();
    void scrubBy(double units);
    void endScrub();

    /// Value units per scrubbed unit: normal, with the coarse modifier
    /// (Shift) and with the fine one (Alt); 1, 1 and 1 until set.
    void setSensitivities(double normal, double coarse, double fine)
    {
        _sensitivity = normal;
        _coarseSensitivity = coarse;
        _fineSensitivity = fine;
    }
    double sensitivity() const { return _sensitivity; }
    double coarseSensitivity() const { return _coarseSensitivity; }
    double fineSensitivity() const { return _fineSensitivity; }
    /// The look (0 plain … 3 revealed, an inspector's field that shows it is
    /// scrubbed) and whether a background is drawn.
    void setScrubberStyle(int style) { _style = style; }
    int scrubberStyle() const { return _style; }
    void setDrawsBackground(bool on) { _drawsBackground = on; }
    bool drawsBackground() const { return _drawsBackground; }

    /// Typing once the scrubber is the window's first responder (a click on
    /// it, or Tab along its window's key views): a digit, sign or time
    /// separator starts an edit text shown in place of the value; while
    /// editing every printable key goes into it, Delete takes the last
    /// character back, Return or Enter hands it to the formatter (else it
    /// is read as a plain number) and enters the value, Escape drops it. A
    /// text that names no number leaves the value as it was. Losing the
    /// keyboard (Tab to the next field) commits the edit as Return does.
    /// Other keys go on along the responder chain.
    bool acceptsFirstResponder() const override { return _enabled; }
    bool resignFirstResponder() override;
    void keyDown(const ui::Event& e) override;
    bool isEditing() const { return _editing; }
    const std::string& editText() const { return _editText; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// A press and drag scrubs: the scrub begins at the first whole unit of
    /// travel (with the coarse or fine sensitivity when Shift or Option was
    /// down at the press) and ends at the release; a click that does not
    /// move begins no scrub.
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

private:
    std::optional<double> _value;
    double _min = -1e300;
    double _max = 1e300;
    int _actionType = 0;
    bool _enabled = true;
    std::shared_ptr<WGFormatter> _formatter;
    ui::Font _font = defaultFont();
    static ui::Font defaultFont()
    {
        ui::Font f;
        f.size = 11;
        f.monospacedDigits = true;
        return f;
    }
    Callback _action;
    Callback _begin;
    Callback _end;
    double _downX = 0;
    double _scrubbed = 0;
    double _scrubStart = 0;
    bool _scrubbing = false;
    double _sensitivity = 1;
    double _coarseSensitivity = 1;
    double _fineSensitivity = 1;
    double _modifierSensitivity = 1;
    int _style = 0;
    bool _drawsBackground = true;
    bool _editing = false;
    std::string _editText;
    bool _pressed = false;
    ui::ModifierFlags _downFlags = 0;

    void commitEdit();
};
