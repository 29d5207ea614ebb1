// Searching text with case and diacritics ignored.

#include <typeset/TSStringFold.h>

#include <gtest/gtest.h>

namespace tsstringfold_test {

TEST(TSStringFoldTest, ContainsIgnoresWhatItIsToldTo)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool caseInsensitive;
        bool diacriticInsensitive;
        bool expected;
    };
    // The two flags work separately: "elan" finds "Élan" only when marks are ignored as well as
    // case. An empty pattern is found, while an empty text does not contain "a".
    const Case cases[] = {
        {"Voice Over", "over", true, true, true},
        {"Voice Over", "over", false, false, false},
        {"Élan vital", "elan", true, true, true},
        {"Élan vital", "elan", true, false, false},
        {"Élan vital", "Élan", false, false, true},
        {"crème brûlée", "CREME BRULEE", true, true, true},
        // Full case folding: the sharp s folds to "ss".
        {"Straße", "STRASSE", true, false, true},
        {"Music", "", true, true, true},
        {"", "a", true, true, false},
        {"Drums", "bass", true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSStringFold::contains(c.text, c.pattern, c.caseInsensitive, c.diacriticInsensitive), c.expected)
            << c.text << " / " << c.pattern;
}

TEST(TSStringFoldTest, FoldDropsMarksAndCase)
{
    // Dropping marks turns Å into A and ö into o, and leaves the case to the other flag. With case
    // folding alone, Å becomes å and keeps its ring.
    EXPECT_EQ(TSStringFold::fold("Ångström", true, true), "angstrom");
    EXPECT_EQ(TSStringFold::fold("Ångström", false, true), "Angstrom");
    EXPECT_EQ(TSStringFold::fold("Ångström", true, false), "ångström");
}

} // namespace tsstringfold_test
