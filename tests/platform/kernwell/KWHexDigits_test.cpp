/*
 * Checks the hexadecimal readers from the single digit up to 128 bits. A digit decodes to 0 to 15
 * or to -1, a word is built from a run of digits at an offset, and four such words in text order
 * make the 128 bits. The tests share no state.
 */
#include <kernwell/KWHexDigits.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Evaluated while compiling, so this also requires decode_hex_digit to be usable in constant
// expressions.
static_assert(KWHex::decode_hex_digit('7') == 7 && KWHex::decode_hex_digit('c') == 12 && KWHex::decode_hex_digit('F') == 15);

TEST(KWHexDigits, digitValuesOfEitherCaseAndNothingElse)
{
    const std::string digits = "0123456789abcdefABCDEF";
    // The capitals start at index 16, so 'A' must give 16 - 6 = 10.
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(KWHex::decode_hex_digit(digits[i]), i < 16 ? int(i) : int(i) - 6) << digits[i];
    // The explicit length 13 keeps the embedded NUL and the byte after it. Several of the others
    // sit directly beside a digit range, such as '/' and ':' around 0 to 9.
    for (char c : std::string("gG/:@`xX -+\0\xC3", 13))
        EXPECT_EQ(KWHex::decode_hex_digit(c), -1) << int(c);
}

TEST(KWHexDigits, aWordReadsItsDigitsMostSignificantFirst)
{
    std::uint32_t value = 99;
    EXPECT_TRUE(KWHex::readWord("--0aF3--", 2, 4, value));
    EXPECT_EQ(value, 0x0AF3u);
    EXPECT_TRUE(KWHex::readWord("FFFFFFFF", 0, 8, value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // Offset 1 is the end of the text, which is valid for a count of 0.
    EXPECT_TRUE(KWHex::readWord("x", 1, 0, value)) << "no digits read as zero";
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(KWHex::readWord("12-4", 0, 4, value));
}

TEST(KWHexDigits, oneHundredAndTwentyEightBitsAreTheFirstThirtyTwoDigits)
{
    struct Case {
        std::string_view text;
        bool read;
        std::uint32_t words[4];
    };
    const Case cases[] = {
        {"0123abcd00000000ffffffff00000009", true, {0x0123ABCD, 0, 0xFFFFFFFF, 9}},
        {"0123ABCD00000000FFFFFFFF00000009.xml", true, {0x0123ABCD, 0, 0xFFFFFFFF, 9}}, // the rest is not read
        {"0123abcd00000000ffffffff0000000", false, {}},                                  // one digit short
        {"g123abcd00000000ffffffff00000009", false, {}},                                 // first word
        {"0123abcd00000000ffffffff0000000z", false, {}},                                 // last digit
        {"0123abcd-0000000ffffffff00000009", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::uint32_t words[4] = {};
        ASSERT_EQ(KWHex::readWords128(c.text, words), c.read) << c.text;
        if (c.read) {
            for (int w = 0; w < 4; ++w)
                EXPECT_EQ(words[w], c.words[w]) << c.text << " word " << w;
        }
    }
}

} // namespace
