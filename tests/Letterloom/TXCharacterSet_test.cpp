// Character classes, the Unicode block table and the shifting of characters
// within their block.

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXTextLayout.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace txcharacterset_test {

// The first three records are a to z, A to Z and 0 to 9; the remaining 268 of the 271 start with
// Latin-1. Shifting a character depends on these records, since a character wraps at the end of
// the record that holds it.
TEST(TXCharacterSetTest, TheBlockTableHoldsTheLetterRangesThenTheUnicode9Blocks)
{
    const std::vector<TXUnicodeBlock>& blocks = TXGetUnicodeBlocks();
    ASSERT_EQ(blocks.size(), 271u);
    EXPECT_EQ(blocks[0], (TXUnicodeBlock{0x61, 0x7A}));
    EXPECT_EQ(blocks[1], (TXUnicodeBlock{0x41, 0x5A}));
    EXPECT_EQ(blocks[2], (TXUnicodeBlock{0x30, 0x39}));
    EXPECT_EQ(blocks[3], (TXUnicodeBlock{0x80, 0xFF}));
    EXPECT_EQ(blocks[4], (TXUnicodeBlock{0x100, 0x17F})) << "Latin Extended-A";
    EXPECT_EQ(blocks.back(), (TXUnicodeBlock{0x2F800, 0x2FA1F})) << "CJK Compatibility Ideographs Supplement";
    // From Latin-1 on: ascending, disjoint, each block a whole number of
    // 16-code-point columns, as every block of the standard is.
    for (std::size_t i = 3; i < blocks.size(); ++i) {
        // Checking starts at index 3 because the first three records follow neither rule: 0x61
        // comes before 0x41, and 0x61 % 16 is 1. For 0x100 to 0x17F the remainders are 0 and 15.
        EXPECT_LE(blocks[i].first, blocks[i].last) << i;
        EXPECT_EQ(blocks[i].first % 16, 0u) << i;
        EXPECT_EQ(blocks[i].last % 16, 15u) << i;
        if (i > 3) {
            EXPECT_GT(blocks[i].first, blocks[i - 1].last) << i;
        }
    }
    // A few blocks of the standard, with gaps and version 9.0's additions.
    struct Row {
        std::uint32_t first, last;
    };
    for (const Row& row : {Row{0x0840, 0x085F}, Row{0x08A0, 0x08FF}, Row{0x1C80, 0x1C8F}, Row{0xD800, 0xDB7F},
                           Row{0xE000, 0xF8FF}, Row{0x104B0, 0x104FF}, Row{0x11700, 0x1173F}, Row{0x17000, 0x187FF},
                           Row{0x1E900, 0x1E95F}, Row{0x2B820, 0x2CEAF}}) {
        bool found = false;
        for (const TXUnicodeBlock& block : blocks)
            found = found || (block.first == row.first && block.last == row.last);
        EXPECT_TRUE(found) << std::hex << row.first;
    }
    // Later versions' blocks and the blocks of planes 14 to 16 are not there.
    for (std::uint32_t c : {0x0860u, 0x1C90u, 0x2CEB0u, 0x30000u, 0xE0000u, 0xF0000u, 0x100000u})
        for (const TXUnicodeBlock& block : blocks)
            EXPECT_FALSE(block.first <= c && c <= block.last) << std::hex << c;
}

// The expected values follow first + (c - first + offset) mod size of the block: 'Z' with 2 is
// position 25, and 27 mod 26 is 1, giving 'B'. A character in no block comes back unchanged.
TEST(TXCharacterSetTest, OffsetsShiftWithinTheBlockAndWrap)
{
    struct Case {
        std::uint32_t c, offset, expected;
    };
    // The rows with huge offsets fail if the sum is taken before the remainder: 'a' plus
    // 0xFFFFFFFF wraps in 32 bits to 0x60, which lies below the block, whereas the offset reduced
    // to 21 gives 'v'.
    const Case cases[] = {
        {'z', 1, 'a'},
        {'a', 25, 'z'},
        {'9', 3, '2'},
        {'Z', 2, 'B'},
        {' ', 7, ' '},           // Basic Latin outside the three ranges is in no record
        {'~', 1, '~'},
        {0xFF, 1, 0x80},         // the Latin-1 record wraps
        {0x3400, 0x19C0, 0x3400}, // a whole turn of CJK Extension A
        {0xE0041, 5, 0xE0041},   // plane 14 is in no record
        {0x110000, 1, 0x110000},
        // Offsets near 2^32 count modulo the block: 0xFFFFFFFF = 21 (mod 26).
        {'a', 0xFFFFFFFFu, 'v'},
        {'z', 0xFFFFFFFFu, 'u'},
        {'0', 0xFFFFFFFCu, '2'}, // 4294967292 = 2 (mod 10)
        {0xFF, 0xFFFFFF80u, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TXOffsetUnicodeChar(c.c, c.offset), c.expected) << std::hex << c.c << " + " << c.offset;
    // Offsets that do not wrap the 32-bit sum give what plain addition does.
    for (std::uint32_t offset = 0; offset < 200; ++offset) {
        // Up to 25 the sum is still a letter; from 26 on the remainder takes over, so 26 gives 'a'
        // again and 199 gives position 17, 'r'.
        const std::uint32_t plain = 'a' + offset <= 'z' ? 'a' + offset : 'a' + (offset % 26);
        EXPECT_EQ(TXOffsetUnicodeChar('a', offset), plain) << offset;
    }
}

TEST(TXCharacterSetTest, NamedRanges)
{
    struct Case {
        std::uint32_t name, first, last;
    };
    // Names 32 and 0xFFFFFFFF give the same range as name 0, so these large names fall back to 0
    // to 0x7F. Name 19 starts at 0x2CEB0, which the block table leaves out: the named ranges are
    // not a subset of that table.
    for (const Case& c : {Case{0, 0x0, 0x7F}, Case{1, 0x20, 0x7E}, Case{2, 0x80, 0xFF}, Case{4, 0x100, 0x17F},
                          Case{12, 0x4E00, 0x9FFF}, Case{19, 0x2CEB0, 0x2EBEF}, Case{31, 0x2800, 0x28FF},
                          Case{32, 0x0, 0x7F}, Case{0xFFFFFFFF, 0x0, 0x7F}})
        EXPECT_EQ(GetTXUnicodeSet(c.name), (TXUnicodeBlock{c.first, c.last})) << c.name;
    // Two named ranges are tied to fixed places in the block table, so inserting a record before
    // index 5 breaks at least one of these lines.
    EXPECT_EQ(GetTXUnicodeSet(kTXUnicodeLatin1Supplement), TXGetUnicodeBlocks()[3]);
    EXPECT_EQ(GetTXUnicodeSet(kTXUnicodeLatinExtendedB), TXGetUnicodeBlocks()[5]);
}

TEST(TXCharacterSetTest, CharacterClassesFollowTheUnicodeCategories)
{
    struct Case {
        std::uint32_t c;
        bool white, punct, lower, whiteOrNewline;
    };
    // The columns separate near neighbours: a tab counts as whitespace but the line breaks count
    // only in the last column, 0x200B counts nowhere, and $ and + are symbols, not punctuation.
    // 0x1D41A needs a 32-bit argument, and a lone surrogate is in no class.
    const Case cases[] = {
        {' ', true, false, false, true},      {'\t', true, false, false, true},
        {'\n', false, false, false, true},    {'\r', false, false, false, true},
        {0x0B, false, false, false, true},    {0x85, false, false, false, true},
        {0xA0, true, false, false, true},     {0x3000, true, false, false, true},
        {0x2028, false, false, false, true},  {0x2029, false, false, false, true},
        {0x200B, false, false, false, false}, {'a', false, false, true, false},
        {0xDF, false, false, true, false},    {'A', false, false, false, false},
        {'.', false, true, false, false},     {'-', false, true, false, false},
        {0xAB, false, true, false, false},    {0x3001, false, true, false, false},
        {'$', false, false, false, false},    {'+', false, false, false, false},
        {0x1D41A, false, false, true, false}, {0xD83D, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TXCharacterSetIsWhitespace(c.c), c.white) << std::hex << c.c;
        EXPECT_EQ(TXCharacterSetIsPunctuation(c.c), c.punct) << std::hex << c.c;
        EXPECT_EQ(TXCharacterSetIsLowercase(c.c), c.lower) << std::hex << c.c;
        EXPECT_EQ(TXCharacterSetIsWhitespaceAndNewline(c.c), c.whiteOrNewline) << std::hex << c.c;
        if (c.c <= 0xFFFF) {
            const auto u = static_cast<char16_t>(c.c);
            EXPECT_EQ(isCFWhiteSpace(u), c.white) << std::hex << c.c;
            EXPECT_EQ(isCFPunctuation(u), c.punct) << std::hex << c.c;
            // Of the line breaks only \n is added here, so \r gives false although
            // TXCharacterSetIsWhitespaceAndNewline accepts it.
            EXPECT_EQ(isWhiteSpaceChar(u), c.white || u == u'\n') << std::hex << c.c;
            EXPECT_EQ(isPunctOrAnyWhiteSpaceChar(u), c.white || c.punct || u == u'\n') << std::hex << c.c;
            EXPECT_EQ(isReturnChar(u), u == u'\n' || u == u'\r') << std::hex << c.c;
        }
    }
}

TEST(TXCharacterSetTest, DiacriticalMarksAndSurrogates)
{
    // Many of these characters sit at the edges of accepted ranges, and the next list holds
    // neighbours that are refused, such as 0x05BE between 0x05BD and 0x05BF. The general combining
    // accent 0x0301 is refused too.
    for (char16_t c : {0x0591, 0x05BD, 0x05BF, 0x05C1, 0x05C2, 0x05C4, 0x05C7, 0x0610, 0x064B, 0x065E, 0x0670,
                       0x0674, 0x06D6, 0x06DF, 0x06E4, 0x06E7, 0x06EA, 0x06ED, 0x0E30, 0x0E3A, 0x0E47, 0x0E4E})
        EXPECT_TRUE(TXTextLayout::isDiacriticalMark(c)) << std::hex << int(c);
    for (char16_t c : {0x0590, 0x05BE, 0x05C0, 0x05C3, 0x05C6, 0x05C8, 0x065F, 0x06DE, 0x06E5, 0x06E6, 0x06E9,
                       0x06EE, 0x0E2F, 0x0E3B, 0x0E46, 0x0E4F, 0x0301})
        EXPECT_FALSE(TXTextLayout::isDiacriticalMark(c)) << std::hex << int(c);
    // Despite the Pair in their names both functions judge a single unit: 0xD800 to 0xDBFF is
    // high, 0xDC00 to 0xDFFF low.
    EXPECT_TRUE(TXTextLayout::isHighSurrogatePair(0xD800));
    EXPECT_TRUE(TXTextLayout::isHighSurrogatePair(0xDBFF));
    EXPECT_FALSE(TXTextLayout::isHighSurrogatePair(0xDC00));
    EXPECT_TRUE(TXTextLayout::isLowSurrogatePair(0xDC00));
    EXPECT_TRUE(TXTextLayout::isLowSurrogatePair(0xDFFF));
    EXPECT_FALSE(TXTextLayout::isLowSurrogatePair(0xDBFF));
}

} // namespace txcharacterset_test
