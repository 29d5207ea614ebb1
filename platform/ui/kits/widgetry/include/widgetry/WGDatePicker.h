#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <functional>
#include <optional>
#include <string>

/// The kit's date picker: a date and time held as seconds since the
/// reference date (1 January 2001, 00:00 UTC), shown as text. The text is
/// the ISO 8601 form in UTC ("2025-01-31T12:00:00Z"); a typed text of that
/// form (seconds, or the whole time, may be left out) sets the date and
/// sends the action. The locale is kept for the back-ends that show the
/// date in it.
class WG_EXPORT WGDatePicker : public ui::View {
public:
    using Action = std::function<void(WGDatePicker& sender)>;
    /// The reference date in seconds since 1 January 1970, 00:00 UTC.
    static constexpr double kReferenceDateUnixSeconds = 978307200.0;

    explicit WGDatePicker(const ui::Rect& frame = ui::Rect());
    ~WGDatePicker() override;

    double dateValue() const { return _date; }
    /// A value that is no finite number is refused (the date stays).
    void setDateValue(double secondsSinceReferenceDate);
    const std::string& localeIdentifier() const { return _locale; }
    void setLocaleIdentifier(std::string identifier);

    /// The ISO 8601 UTC text of a date (seconds since the reference date).
    static std::string isoText(double secondsSinceReferenceDate);
    /// The date of an ISO 8601 UTC text ("YYYY-MM-DD", "…THH:MM", "…THH:MM:SS",
    /// with or without the final "Z"), or nothing for any other text or a
    /// field out of its range.
    static std::optional<double> parseISOText(const std::string& text);
    std::string stringValue() const { return isoText(_date); }
    /// Takes a typed date: false (nothing changed, no action) when the text
    /// is no date.
    bool setStringValue(const std::string& text);

    void setAction(Action action) { _action = std::move(action); }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);
    bool isBordered() const { return _bordered; }
    void setBordered(bool on) { _bordered = on; }
    void setAlignment(ui::TextAlignment alignment) { _alignment = alignment; }
    ui::TextAlignment alignment() const { return _alignment; }
    void setFont(const ui::Font& font) { _font = font; }
    void setTextColor(const ui::Color& color) { _textColor = color; }
    const ui::Color& textColor() const { return _textColor; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    double _date = 0;
    std::string _locale;
    Action _action;
    bool _enabled = true;
    bool _bordered = true;
    ui::TextAlignment _alignment = ui::TextAlignment::left;
    ui::Font _font;
    ui::Color _textColor = ui::Color::white(0.84);
};
