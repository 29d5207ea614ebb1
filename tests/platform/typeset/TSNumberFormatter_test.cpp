/*
 * Formats numbers through TSNumberFormatter and compares the exact UTF-16 output. One test runs a
 * table of locales and styles with a new formatter for each row; the other keeps a single
 * formatter and changes it step by step, so its checks depend on the order of the setters.
 */
#include <typeset/TSNumberFormatter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Outputs are ICU's (libicu 72), pinned here.
TEST(TSNumberFormatter, StylesInLocales)
{
    struct Case {
        const char* locale;
        int style;
        double value;
        int fraction;
        const char16_t* expected;
    };
    // The separators come from the locale: German swaps the comma and the point, and French groups
    // with U+202F, a narrow no-break space. Percent multiplies by 100, so 0.25 gives 25%.
    const Case cases[] = {
        {"en_US", TSNumberFormatter::kNone, 1234.5, 1, u"1,234.5"},
        {"en_US", TSNumberFormatter::kDecimal, 1234.5, 1, u"1,234.5"},
        {"de_DE", TSNumberFormatter::kDecimal, 1234.5, 1, u"1.234,5"},
        {"fr_FR", TSNumberFormatter::kDecimal, 1234.5, 1, u"1\u202F234,5"},
        {"en_US", TSNumberFormatter::kCurrency, 12.5, 2, u"$12.50"},
        {"en_US", TSNumberFormatter::kPercent, 0.25, 0, u"25%"},
        {"en_US", TSNumberFormatter::kSpellOut, 42.0, 0, u"forty-two"},
        {"de_DE", TSNumberFormatter::kSpellOut, 5.25, 2, u"fünf Komma zwei fünf"},
        {"fr_FR", TSNumberFormatter::kSpellOut, 5.25, 2, u"cinq virgule deux cinq"},
        {"es_ES", TSNumberFormatter::kSpellOut, 5.25, 2, u"cinco coma dos cinco"},
        {"ja_JP", TSNumberFormatter::kSpellOut, 5.25, 2, u"五・二五"},
    };
    for (const Case& c : cases) {
        TSNumberFormatter f;
        f.setLocale(TSLocale::make(c.locale));
        f.setNumberStyle(c.style);
        // Equal maximum and minimum fix the number of decimals: 12.5 with 2 gives $12.50.
        f.setMaximumFractionDigits(c.fraction);
        f.setMinimumFractionDigits(c.fraction);
        f.setRoundingMode(TSNumberFormatter::kRoundHalfUp);
        f.setUsesGroupingSeparator(true);
        EXPECT_EQ(f.stringFromNumber(c.value), c.expected) << c.locale << " style " << c.style;
    }
}

TEST(TSNumberFormatter, PaddingRoundingAndOddValues)
{
    TSNumberFormatter f;
    f.setLocale(TSLocale::make("en_US"));
    f.setMaximumFractionDigits(2);
    f.setMinimumFractionDigits(2);
    f.setRoundingMode(TSNumberFormatter::kRoundHalfUp);
    f.setPaddingCharacter(u"0");
    // The width counts the whole string: 5.00 has four characters and gets two zeros, -5.00 has
    // five and gets one.
    f.setFormatWidth(6);
    EXPECT_EQ(f.stringFromNumber(5.0), u"005.00");
    EXPECT_EQ(f.stringFromNumber(-5.0), u"0-5.00") << "padding goes before the sign";
    EXPECT_EQ(f.stringFromNumber(123456.789), u"123456.79") << "a longer number is not cut";
    // Width 0 ends the padding; at width 6 the results below would still be filled with zeros.
    f.setFormatWidth(0);
    f.setMaximumFractionDigits(0);
    f.setMinimumFractionDigits(0);
    f.setRoundingMode(TSNumberFormatter::kRoundFloor);
    EXPECT_EQ(f.stringFromNumber(9.99), u"9");
    // Floor rounds towards negative infinity, not towards zero.
    EXPECT_EQ(f.stringFromNumber(-0.5), u"-1");
    EXPECT_EQ(f.stringFromNumber(std::nan("")), u"NaN");
    EXPECT_EQ(f.stringFromNumber(INFINITY), u"∞");
    // An unknown style is not kept: the getter then reports kNone.
    f.setNumberStyle(99);
    EXPECT_EQ(f.getNumberStyle(), TSNumberFormatter::kNone);
    EXPECT_EQ(TSNumberFormatter::capitalized(u"twenty-one point five", TSLocale::make("en_US")),
              u"Twenty-One Point Five");
}
