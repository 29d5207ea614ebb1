// The spell checker on the fixture dictionary: which word of a text is the
// first misspelled one (UTF-16 ranges), and a checker without a dictionary.

#include <typeset/TSSpellChecker.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kSpellingFixture = PLEXA_TYPESET_TEST_DATA_DIR "/spelling/plexa";

TEST(TSSpellChecker, FindsTheFirstMisspelledWordOfAText)
{
    TSSpellChecker checker;
    ASSERT_TRUE(checker.setDictionary(kSpellingFixture + ".aff", kSpellingFixture + ".dic"));
    EXPECT_EQ(checker.language(), "plexa");
    struct Case {
        std::u16string text;
        std::size_t start;
        std::size_t location;
        std::size_t length;
    };
    const std::size_t none = TSSpellChecker::npos;
    for (const Case& c : {
             Case{u"the quick brown fox", 0, none, 0},
             Case{u"the quikc brown fox", 0, 4, 5},
             Case{u"hello, wrold!", 0, 7, 5},
             Case{u"helo world", 3, none, 0},    // the start is past the misspelling
             Case{u"worlds foxs don't", 0, none, 0}, // the suffix rule and an inner apostrophe
             Case{u"'hello' 1234 naïve", 0, none, 0}, // quotes are no part of a word; digits alone are not checked
             Case{u"na\u00efvv the", 0, 0, 5},  // a word with a letter beyond ASCII
             Case{u"the\nsecnd line", 0, 4, 5},   // the second paragraph
             Case{u"\U0001D400bc the", 0, 0, 4}, // a letter outside the basic plane counts two units
             Case{u"", 0, none, 0},
         }) {
        const TSSpellChecker::Range r = checker.checkSpelling(c.text, c.start);
        EXPECT_EQ(r.location, c.location) << std::string(c.text.begin(), c.text.end());
        if (c.location != none) {
            EXPECT_EQ(r.length, c.length) << std::string(c.text.begin(), c.text.end());
        }
    }
}

TEST(TSSpellChecker, WithoutADictionaryEveryWordPasses)
{
    TSSpellChecker checker;
    EXPECT_FALSE(checker.setDictionary(kSpellingFixture + ".missing", kSpellingFixture + ".dic"));
    EXPECT_FALSE(checker.hasDictionary());
    EXPECT_FALSE(checker.checkSpelling(u"qqqq zzzz").found());
    // A language names a dictionary in the system folders, never a path.
    EXPECT_FALSE(checker.setLanguage("../../tmp/x"));
    EXPECT_FALSE(checker.setLanguage(kSpellingFixture));
    EXPECT_FALSE(checker.hasDictionary());
}

} // namespace
