#pragma once

#include <Talvex/TalvexExport.h>

#include <optional>
#include <string>
#include <string_view>

/// The number formatter of the size, pixel-aspect-ratio and frame-rate fields
/// of the project panels. Typing may be limited to a set of characters; a
/// parsed value is clamped to the formatter's minimum and maximum (on by
/// default), in which case parsing always succeeds.
///
/// The base behaviour (format, bounds, parsing) is the usual number
/// formatter's: the format is "positive;zero;negative" patterns such as
/// "0;0;0" or "0.00;0.00;0.00" (the digits after the point of the positive
/// pattern give the number of decimals shown); text is parsed in the C
/// locale, white space around the number allowed.
class QV_EXPORT QVNumberFormatter {
public:
    QVNumberFormatter();
    virtual ~QVNumberFormatter();

    /// The characters (UTF-8 text, each code point one member) typing may
    /// use; none means any character.
    const std::optional<std::u32string>& validCharacterSet() const { return _validCharacterSet; }
    void setValidCharacterSet(std::optional<std::u32string> set) { _validCharacterSet = std::move(set); }
    /// Sets the valid characters from UTF-8 text.
    void setValidCharacters(std::string_view utf8);
    bool shouldClampValue() const { return _clampValue; }
    void setShouldClampValue(bool clamp) { _clampValue = clamp; }

    const std::string& format() const { return _format; }
    void setFormat(std::string format) { _format = std::move(format); }
    /// Unset bounds read as 0 when clamping.
    std::optional<double> minimum() const { return _minimum; }
    std::optional<double> maximum() const { return _maximum; }
    void setMinimum(std::optional<double> v) { _minimum = v; }
    void setMaximum(std::optional<double> v) { _maximum = v; }
    /// The formatter behaviour the callers' format strings are written for.
    int formatterBehavior() const { return _behavior; }

    /// Whether the text being typed is acceptable: with a valid set, text
    /// holding a character outside it (or text that is not UTF-8) sounds
    /// the warning beep and is refused, with no replacement text and no
    /// error description.
    virtual bool isPartialStringValid(std::string_view partial, std::string* newEditingString,
                                      std::string* errorDescription) const;
    /// Parses the text into value. With clamping the number the base parse
    /// left (0 when none) is clamped to [minimum, maximum] and the answer is
    /// success; without, the base parse's value and answer stand.
    virtual bool getObjectValue(std::optional<double>& value, std::string_view text,
                                std::string* errorDescription) const;
    /// The value as the format shows it.
    std::string stringForObjectValue(double value) const;

protected:
    /// The base number formatter's parse: the whole text a finite number
    /// within the bounds that are set. A number outside them is left in
    /// value and refused; text that is no number leaves none.
    bool baseGetObjectValue(std::optional<double>& value, std::string_view text, std::string* errorDescription) const;

private:
    std::optional<std::u32string> _validCharacterSet;
    bool _clampValue = true;
    std::string _format;
    std::optional<double> _minimum;
    std::optional<double> _maximum;
    int _behavior = 0;
};
