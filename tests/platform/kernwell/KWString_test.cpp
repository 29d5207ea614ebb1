/*
 * Checks how the string converts between UTF-8 and UTF-16, what it makes of broken input in either
 * direction, and how it formats, compares and classifies text and filters characters for XML. Most
 * tests walk a table of cases. UTF-8 is written as byte escapes, so the bytes under test do not
 * depend on the encoding of the source.
 */
#include <kernwell/KWString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

TEST(KWString, UTF8RoundTripsAndCountsUTF16CodeUnits)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // without the break, the b after \x9E would become part of the escape.
    const std::vector<Case> cases = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},                              // é: two bytes, one unit
        {"\xE2\x82\xAC", u"\u20AC"},                          // €: three bytes, one unit
        {"\xEF\xBF\xBF", u"\uFFFF"},                          // last BMP code point
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                  // astral: a surrogate pair
        {"a\xF0\x9D\x84\x9E" "b", u"a\U0001D11Eb"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                  // last code point
    };
    for (const Case& c : cases) {
        const KWString s(c.utf8);
        EXPECT_EQ(s.utf16(), c.utf16) << c.utf8;
        // The size counts UTF-16 units, not bytes or characters: a, U+1D11E and b are six bytes in
        // UTF-8 and four units here.
        EXPECT_EQ(s.size(), c.utf16.size()) << c.utf8;
        EXPECT_EQ(s.toUTF8(), std::string(c.utf8));
        EXPECT_EQ(KWString(c.utf16).toUTF8(), std::string(c.utf8));
    }
    EXPECT_EQ(KWString("\xF0\x9F\x98\x80").size(), 2u);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D; its
    // lower ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(KWString("\xF0\x9F\x98\x80")[0], char16_t(0xD83D));
    EXPECT_EQ(KWString("\xF0\x9F\x98\x80")[1], char16_t(0xDE00));
}

TEST(KWString, InvalidUTF8BecomesReplacementCharacters)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // A lead byte and the continuation bytes taken with it become one replacement, even when the
    // sequence is cut short, overlong or out of range. The byte that breaks a sequence is kept, so
    // A survives. 0xF8 is not accepted as a lead byte, so each of the five bytes in the last case
    // is replaced by itself.
    const std::vector<Case> cases = {
        {"\xFF", u"\uFFFD"},                         // never a lead byte
        {"a\x80" "b", u"a\uFFFD" "b"},               // stray continuation byte
        {"\xC3", u"\uFFFD"},                         // truncated at the end
        {"\xC3" "A", u"\uFFFD" "A"},                 // lead byte without continuation
        {"\xE2\x82" "A", u"\uFFFD" "A"},             // truncated three-byte sequence
        {"\xC0\x80", u"\uFFFD"},                     // overlong NUL
        {"\xE0\x80\xAF", u"\uFFFD"},                 // overlong '/'
        {"\xED\xA0\x80", u"\uFFFD"},                 // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},             // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWString(c.utf8).utf16(), c.expected) << testing::PrintToString(c.utf8);
        // The free function must agree with the constructor on the same bytes.
        EXPECT_EQ(KWUTF8ToUTF16(c.utf8), c.expected);
    }
    // Embedded NULs survive a string_view.
    EXPECT_EQ(KWString(std::string_view("a\0b", 3)).size(), 3u);
}

TEST(KWString, UnpairedSurrogatesBecomeReplacementCharactersOnOutput)
{
    struct Case {
        std::u16string utf16;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {u"\xD800", "\xEF\xBF\xBD"},
        {u"a\xDC00", "a\xEF\xBF\xBD"},
        {u"\xD83D" "x", "\xEF\xBF\xBD" "x"},
        {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},                // reversed pair
        {u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},     // high, then a valid pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWString(c.utf16).toUTF8(), c.expected);
        EXPECT_EQ(KWUTF16ToUTF8(c.utf16), c.expected);
    }
}

TEST(KWString, CreateCStrIsMallocedAndTerminated)
{
    const KWString s("caf\xC3\xA9 \xF0\x9F\x98\x80");
    // The caller owns the buffer and must release it with std::free, not delete[].
    char* c = s.createCStr();
    ASSERT_NE(c, nullptr);
    // strlen counts bytes: three letters, two for the accented one, a space and four for the emoji
    // make 10, while the string's own size would be 7.
    EXPECT_EQ(std::strlen(c), s.toUTF8().size());
    EXPECT_STREQ(c, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    std::free(c);

    // An empty string still yields an allocated buffer holding just the terminator, so callers
    // need no null case for it and must free it too.
    char* empty = KWString().createCStr();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    std::free(empty);
}

TEST(KWString, ConstructionFromNullAndAppend)
{
    // The casts pick the overload; a bare nullptr would fit both pointer constructors. Either kind
    // of null gives an empty string.
    EXPECT_TRUE(KWString(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(KWString(static_cast<const char16_t*>(nullptr)).empty());
    KWString s("ab");
    // The calls are chained and must all act on s itself, which the next line checks. Appending
    // null adds nothing.
    s.append(KWString("c")).append("\xC3\xA9").append(static_cast<const char*>(nullptr));
    EXPECT_EQ(s, KWString("abc\xC3\xA9"));
    EXPECT_EQ(KWString("x") + KWString("y"), KWString("xy"));
}

TEST(KWString, Ssprintf)
{
    const KWString name("n\xC3\xA9" "e");
    // A typed null, since %@ takes a pointer to a KWString; it prints as (null).
    const KWString* none = nullptr;
    struct Case {
        std::string expected;
        std::function<KWString()> format;
    };
    // Cases with further conversions after %@ show that the argument list stays in step. Variable
    // arguments are not converted to fit the format, so the long long cases need their LL and ULL
    // suffixes.
    const std::vector<Case> cases = {
        {"42", [] { return KWString::ssprintf("%d", 42); }},
        {"-7|abc", [] { return KWString::ssprintf("%d|%s", -7, "abc"); }},
        {" 3.14", [] { return KWString::ssprintf("%5.2f", 3.14159); }},
        {"ff FF 0x1f", [] { return KWString::ssprintf("%x %X %#x", 255, 255, 31); }},
        {"-9000000000", [] { return KWString::ssprintf("%lld", -9000000000LL); }},
        {"18446744073709551615", [] { return KWString::ssprintf("%llu", ~0ULL); }},
        {"100%", [] { return KWString::ssprintf("%d%%", 100); }},
        {"<n\xC3\xA9" "e>", [&] { return KWString::ssprintf("<%@>", &name); }},
        {"<(null)>", [&] { return KWString::ssprintf("<%@>", none); }},
        {"1 n\xC3\xA9" "e 2.5 x", [&] { return KWString::ssprintf("%d %@ %.1f %s", 1, &name, 2.5, "x"); }},
        {"   42|ab", [] { return KWString::ssprintf("%*d|%s", 5, 42, "ab"); }},
        {"3.142|z", [] { return KWString::ssprintf("%.*f|%c", 3, 3.14159, 'z'); }},
        {"-12 |", [] { return KWString::ssprintf("%-4d|", -12); }},
        {"(null)", [] { return KWString::ssprintf("%s", static_cast<const char*>(nullptr)); }},
        {"no conversions", [] { return KWString::ssprintf("no conversions"); }},
        // A string conversion with a width still consumes its argument.
        {"[   ab]|7", [] {
             const KWString ab("ab");
             // Width 5 puts three spaces before ab. The 7 comes out right only if %5@ has taken
             // its pointer from the arguments.
             return KWString::ssprintf("[%5@]|%d", &ab, 7);
         }},
        {"[ab   ]|x", [] {
             const KWString ab("ab");
             // The minus sign moves the padding behind the text.
             return KWString::ssprintf("[%-5@]|%s", &ab, "x");
         }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format().toUTF8(), c.expected);
}

TEST(KWString, SsprintfLongerThanItsBuffer)
{
    const std::string long600(600, 'q');
    EXPECT_EQ(KWString::ssprintf("[%s]", long600.c_str()).toUTF8(), "[" + long600 + "]");
    // Here a single conversion makes all 700 characters, 699 of them padding, where the case above
    // got its length from the argument.
    EXPECT_EQ(KWString::ssprintf("%700d", 5).toUTF8(), std::string(699, ' ') + "5");
    // The width comes from the arguments, so the star takes 600 before the string; the 3 then
    // shows that both were consumed.
    EXPECT_EQ(KWString::ssprintf("%*s|%d", 600, "x", 3).toUTF8(), std::string(599, ' ') + "x|3");
    const KWString longString(std::string(1000, 'z'));
    EXPECT_EQ(KWString::ssprintf("%@!", &longString).size(), 1001u);
}

TEST(KWString, Compare)
{
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int caseless;
    };
    // Results are exactly -1, 0 or 1, not just a sign. "a" sorts after "B" by code (0x61 against
    // 0x42) but before it once case is ignored. The codes of × and ÷, 0xD7 and 0xF7, lie 0x20
    // apart just as É and é do, so folding by that distance alone would wrongly make them equal.
    const std::vector<Case> cases = {
        {"a", "a", 0, 0},
        {"a", "b", -1, -1},
        {"b", "a", 1, 1},
        {"", "a", -1, -1},
        {"ab", "a", 1, 1},
        {"ABC", "abc", -1, 0},
        {"a", "B", 1, -1},
        {"abc", "ABCD", 1, -1},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", -1, 0},   // ÉTÉ vs été
        {"\xC3\x97", "\xC3\xB7", -1, -1},                     // × and ÷ are not a case pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWString(c.a).compare(KWString(c.b)), c.exact) << c.a << " / " << c.b;
        EXPECT_EQ(KWString(c.a).compareCaseInsensitive(KWString(c.b)), c.caseless) << c.a << " / " << c.b;
    }
}

TEST(KWString, IsAllWhitespace)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // The empty string counts as all white space, while one other character anywhere is enough for
    // false.
    const std::vector<Case> cases = {
        {"", true},
        {" \t\n\r\v\f", true},
        {"\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", true},  // no-break space, ideographic space, line separator
        {" a ", false},
        {"\xE2\x80\x8B", false},                      // zero-width space is not a space separator
        {"_", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWString(c.text).isAllWhitespace(), c.expected) << testing::PrintToString(std::string(c.text));
}

TEST(KWString, CharactersAProjectFileCannotHoldAreReplaced)
{
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string replacement;
        std::u16string want;
    };
    // An empty replacement simply deletes. Each bad unit is replaced separately, so two in a row
    // give two question marks. The NUL case is joined from parts because a string built from a
    // literal would end at the NUL. The lone halves 0xD83D and 0xDE42 are the two units of
    // U+1F642, which stays when they stand together.
    const Case cases[] = {
        {"plain text stays", u"Hello, text", u"", u"Hello, text"},
        {"tab, line feed and return stay", u"a\tb\nc\rd", u"", u"a\tb\nc\rd"},
        {"controls go", u"a\u0001b\u001Fc", u"", u"abc"},
        {"a NUL goes", std::u16string(u"a") + char16_t(0) + u"b", u"", u"ab"},
        {"non-characters go", u"a\uFFFEb\uFFFFc", u"", u"abc"},
        {"a pair stays", u"smile \U0001F642", u"", u"smile \U0001F642"},
        {"a lone high half goes", std::u16string(u"a") + char16_t(0xD83D) + u"b", u"", u"ab"},
        {"a lone low half goes", std::u16string(u"a") + char16_t(0xDE42) + u"b", u"", u"ab"},
        {"a high half at the end goes", std::u16string(u"a") + char16_t(0xD83D), u"", u"a"},
        {"each one replaced", u"a\u0001\uFFFFb", u"?", u"a??b"},
        {"a longer replacement", u"\u0002x", u"<>", u"<>x"},
        {"empty", u"", u"?", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWReplaceUnsupportedXMLChars(KWString(c.text), KWString(c.replacement)).utf16(), c.want) << c.what;
}
