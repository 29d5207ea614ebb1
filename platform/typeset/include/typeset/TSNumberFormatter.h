#pragma once

#include <typeset/TSLocale.h>
#include <typeset/TypesetExport.h>

#include <memory>
#include <string>
#include <string_view>

/// Numbers as text in a locale (ICU number formats and rule-based
/// spell-out).
///
/// Styles: 0 plain (no grouping unless asked, ASCII-like digits of the
/// locale), 1 decimal (the locale's decimal pattern), 2 currency, 3 percent
/// (0.5 is "50%"), 4 scientific, 5 spell-out ("five point two five");
/// anything else reads as 0. Outputs are ICU's.
///
/// The settings are those a caller reconfigures before each use: fraction
/// digits, rounding mode (the values of UNumberFormatRoundingMode: 1 toward
/// negative infinity, 6 half up), grouping, a padding character and a
/// format width (padding before the prefix). A formatter is not shared
/// between threads without a lock; formatting is const but ICU caches
/// inside.
class TS_EXPORT TSNumberFormatter {
public:
    enum Style : int { kNone = 0, kDecimal = 1, kCurrency = 2, kPercent = 3, kScientific = 4, kSpellOut = 5 };
    enum RoundingMode : int { kRoundCeiling = 0, kRoundFloor = 1, kRoundDown = 2, kRoundUp = 3, kRoundHalfEven = 4,
                              kRoundHalfDown = 5, kRoundHalfUp = 6 };

    /// Style 0 in the preferred locale.
    TSNumberFormatter();
    ~TSNumberFormatter();
    TSNumberFormatter(const TSNumberFormatter&) = delete;
    TSNumberFormatter& operator=(const TSNumberFormatter&) = delete;

    void setNumberStyle(int style);
    int getNumberStyle() const { return _style; }
    /// Null keeps the preferred locale.
    void setLocale(const TSLocaleRef& locale);
    const TSLocaleRef& getLocale() const { return _locale; }

    void setMaximumFractionDigits(int digits) { _maxFraction = digits; }
    void setMinimumFractionDigits(int digits) { _minFraction = digits; }
    void setRoundingMode(int mode) { _rounding = mode; }
    void setUsesGroupingSeparator(bool on) { _grouping = on; }
    void setGroupingSize(int size) { _groupingSize = size; }
    /// One character (UTF-16); empty is a space.
    void setPaddingCharacter(std::u16string_view padding) { _padding = std::u16string(padding); }
    /// 0: no padding.
    void setFormatWidth(int width) { _width = width; }

    /// The number in the current style and settings; "NaN" and the
    /// infinity sign as ICU writes them; empty when ICU fails.
    std::u16string stringFromNumber(double value) const;

    /// Each word's first letter in title case, the rest in lower case (the
    /// locale's case rules; words as ICU's word breaks find them).
    static std::u16string capitalized(std::u16string_view text, const TSLocaleRef& locale = nullptr);

private:
    int _style = kNone;
    TSLocaleRef _locale;
    int _maxFraction = 0;
    int _minFraction = 0;
    int _rounding = kRoundHalfEven;
    bool _grouping = false;
    int _groupingSize = 3;
    std::u16string _padding;
    int _width = 0;
};
