// Text boundaries, directional runs, character properties, character set
// conversion and collation, against values worked out by hand from the Unicode data.

#include <typeset/TSCharacters.h>
#include <typeset/TSCollation.h>
#include <typeset/TSTextBoundaries.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::int32_t> allBoundaries(TSTextBoundaries::Kind kind, const std::u16string& text)
{
    TSTextBoundaries boundaries(kind, text);
    std::vector<std::int32_t> out;
    for (std::int32_t b = boundaries.first(); b != TSTextBoundaries::kDone; b = boundaries.next())
        out.push_back(b);
    return out;
}

} // namespace

TEST(TSTextBoundaries, CharactersWordsSentencesAndLinesBreakWhereTheUnicodeRulesSay)
{
    struct Case {
        TSTextBoundaries::Kind kind;
        std::u16string text;
        std::vector<std::int32_t> expected;
    };
    const Case cases[] = {
        // e + combining acute is one character; a surrogate pair is one.
        {TSTextBoundaries::Kind::characters, u"e\u0301x\U0001F600", {0, 2, 3, 5}},
        {TSTextBoundaries::Kind::words, u"ab, cd", {0, 2, 3, 4, 6}},
        {TSTextBoundaries::Kind::lines, u"ab cd", {0, 3, 5}},
        // A sentence keeps the spaces after its full stop or mark.
        {TSTextBoundaries::Kind::sentences, u"It rains.  Li waits! Ok", {0, 11, 21, 23}},
        {TSTextBoundaries::Kind::words, u"", {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allBoundaries(c.kind, c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

TEST(TSTextBoundaries, FollowingPrecedingAndWhetherAPieceIsAWord)
{
    TSTextBoundaries words(TSTextBoundaries::Kind::words, u"ab, cd");
    ASSERT_TRUE(words.isValid());
    EXPECT_EQ(words.preceding(1), 0);
    EXPECT_EQ(words.following(0), 2);
    EXPECT_EQ(words.following(6), TSTextBoundaries::kDone);
    std::vector<bool> isWord;
    words.first();
    for (std::int32_t end = words.next(); end != TSTextBoundaries::kDone; end = words.next())
        isWord.push_back(words.endsWord());
    EXPECT_EQ(isWord, (std::vector<bool>{true, false, false, true})); // "ab" "," " " "cd"
}

TEST(TSBidi, VisualRunsFollowTheFirstStrongCharacter)
{
    using Runs = std::vector<std::tuple<std::int32_t, std::int32_t, bool>>;
    auto runs = [](const std::u16string& text) {
        Runs out;
        for (const TSBidi::Run& r : TSBidi::visualRuns(text))
            out.emplace_back(r.start, r.length, r.leftToRight);
        return out;
    };
    EXPECT_EQ(runs(u"abc"), (Runs{{0, 3, true}}));
    // Hebrew after Latin in a left-to-right paragraph.
    EXPECT_EQ(runs(u"ab \u05D0\u05D1"), (Runs{{0, 3, true}, {3, 2, false}}));
    // A right-to-left paragraph shows its Latin run first on the right.
    EXPECT_EQ(runs(u"\u05D0\u05D1 ab"), (Runs{{3, 2, true}, {0, 3, false}}));
    EXPECT_EQ(runs(u"123"), (Runs{{0, 3, true}})); // no strong character: left to right
}

TEST(TSCharacters, CategoriesCaseMappingsAndCodePoints)
{
    EXPECT_TRUE(TSCharacters::isSpaceSeparator(0x20));
    EXPECT_TRUE(TSCharacters::isSpaceSeparator(0x3000));
    EXPECT_FALSE(TSCharacters::isSpaceSeparator(0x09)); // a control, not a separator
    EXPECT_TRUE(TSCharacters::isPunctuation(u','));
    EXPECT_TRUE(TSCharacters::isPunctuation(0x300C)); // 「
    EXPECT_FALSE(TSCharacters::isPunctuation(u'+'));  // a symbol
    EXPECT_TRUE(TSCharacters::isLowercaseLetter(u'\u00DF'));
    EXPECT_FALSE(TSCharacters::isLowercaseLetter(u'A'));
    EXPECT_TRUE(TSCharacters::isSeparator(0x2028)); // line separator
    EXPECT_FALSE(TSCharacters::isSeparator(0x110000));
    EXPECT_FALSE(TSCharacters::isPunctuation(0xFFFFFFFF));

    EXPECT_EQ(TSCharacters::foldCaseUnits(u"AbC\u00C9\xD83D\xDE00"), u"abc\u00E9\xD83D\xDE00");
    EXPECT_EQ(TSCharacters::upperCase(u"stra\u00DFe"), u"STRASSE");

    const std::u16string mixed = u"a\U0001F600\xD800z"; // a pair and a lone lead surrogate
    EXPECT_EQ(TSCharacters::codePointCount(mixed), 4u);
    EXPECT_EQ(TSCharacters::codePointAt(mixed, 1), 0x1F600u);
    EXPECT_EQ(TSCharacters::codePointAt(mixed, 2), 0x1F600u); // the trail unit names the same pair
    EXPECT_EQ(TSCharacters::codePointAt(mixed, 3), 0xD800u);
    std::u16string out;
    TSCharacters::appendCodePoint(out, 0x41);
    TSCharacters::appendCodePoint(out, 0x1F600);
    EXPECT_EQ(out, u"A\U0001F600");
}

TEST(TSCharsets, KnownSetsConvertAndUnknownOnesAreRefused)
{
    EXPECT_TRUE(TSCharsets::isKnown("windows-1252"));
    EXPECT_TRUE(TSCharsets::isKnown("Shift_JIS"));
    EXPECT_FALSE(TSCharsets::isKnown("no-such-charset"));
    std::u16string out = u"stale";
    ASSERT_TRUE(TSCharsets::toUTF16("\x80 caf\xE9", "windows-1252", out));
    EXPECT_EQ(out, u"\u20AC caf\u00E9");
    ASSERT_TRUE(TSCharsets::toUTF16("\x82\xA0", "Shift_JIS", out));
    EXPECT_EQ(out, u"\u3042"); // あ
    out = u"stale";
    EXPECT_FALSE(TSCharsets::toUTF16("abc", "no-such-charset", out));
    EXPECT_TRUE(out.empty());
}

// The detector names the set of bytes without a mark: plain ASCII, UTF-8,
// and a Latin set the converters take for accented French in one byte each.
TEST(TSCharsets, TheDetectorNamesTheSetOfUnmarkedBytes)
{
    EXPECT_EQ(TSCharsets::detect("Plain words, nothing else."), "ASCII");
    EXPECT_EQ(TSCharsets::detect("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e et caf\xC3\xA9 au lait, s'il vous pla\xC3\xAEt."),
              "UTF-8");
    const std::string latin = TSCharsets::detect(
        "Cr\xE8me br\xFBl\xE9" "e et caf\xE9 au lait, s'il vous pla\xEEt. D\xE9j\xE0 vu, \xE0 la fran\xE7" "aise.");
    EXPECT_TRUE(latin == "WINDOWS-1252" || latin == "ISO-8859-1" || latin == "ISO-8859-15") << latin;
    EXPECT_TRUE(TSCharsets::isKnown(latin)) << "a set the converters take";
    EXPECT_EQ(TSCharsets::detect(""), "");
}

TEST(TSCollation, NamesSortIgnoringCaseWithAccentsCounting)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"apple", "Banana", -1}, // case ignored: not every capital first
        {"Zoo", "apple", 1},
        {"Report", "report", 0},
        {"resume", "r\xC3\xA9sum\xC3\xA9", -1}, // the accent counts
        {"Item 10", "Item 9", -1},               // digits as characters
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        const int r = TSCollation::compare(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}
