/*
 * Holds QVSharedText to two promises: it reads like the KWString it was given, and equal texts
 * held at the same time use one storage, whether copied or built apart. Sharing is checked by
 * comparing the addresses of what text() returns, content by comparing characters. Changing one
 * holder must leave the others as they were.
 */
#include <paramlink/QVSharedText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QVSharedText, CopiesShareTheCharactersUntilOneIsGivenANewText)
{
    const QVSharedText original(KWString("Channel Reflection Falloff Exponent"));
    QVSharedText copy = original;
    EXPECT_EQ(&copy.text(), &original.text()) << "a copy takes no characters of its own";

    // Assigning the text it holds keeps the shared storage.
    copy = KWString("Channel Reflection Falloff Exponent");
    EXPECT_EQ(&copy.text(), &original.text());

    copy = KWString("Renamed");
    EXPECT_EQ(copy.text().toUTF8(), "Renamed");
    EXPECT_EQ(original.text().toUTF8(), "Channel Reflection Falloff Exponent") << "the original never sees the change";

    // The copy no longer shares with the original, so this shows that append builds on the text
    // last assigned.
    copy.append(";More");
    EXPECT_EQ(copy.text().toUTF8(), "Renamed;More");
    EXPECT_EQ(original.text().toUTF8(), "Channel Reflection Falloff Exponent");
}

TEST(QVSharedText, EqualTextsGivenApartShareOneCopy)
{
    // As the channels of one class do in every object made.
    const QVSharedText first(KWString("Channel Drop Shadow Distance"));
    // Built from a separate KWString, so an equal address can only come from matching the
    // characters.
    const QVSharedText second(KWString("Channel Drop Shadow Distance"));
    EXPECT_EQ(&first.text(), &second.text());
    const QVSharedText other(KWString("Channel Drop Shadow Angle"));
    EXPECT_NE(&other.text(), &first.text());

    // A text no longer held is made again when it comes back, and many
    // texts that come and go leave the shared ones as they were.
    {
        const QVSharedText gone(KWString("A text held for a moment"));
        EXPECT_EQ(gone.text().toUTF8(), "A text held for a moment");
    }
    // Each text loses its holder at the end of its round, while first, second and other stay held
    // throughout and must survive the turnover.
    for (int i = 0; i < 20000; ++i) {
        const QVSharedText passing(KWString(("Passing text " + std::to_string(i)).c_str()));
        EXPECT_EQ(passing.text().toUTF8(), "Passing text " + std::to_string(i));
    }
    const QVSharedText back(KWString("A text held for a moment"));
    EXPECT_EQ(back.text().toUTF8(), "A text held for a moment");
    // The temporary lives until the comparison is done, so its address is still valid when
    // compared.
    EXPECT_EQ(&QVSharedText(KWString("Channel Drop Shadow Distance")).text(), &first.text());
    EXPECT_EQ(first.text().toUTF8(), "Channel Drop Shadow Distance");
}

TEST(QVSharedText, BehavesAsTheTextItHolds)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"", "", true},           {"A", "A", true},    {"A", "B", false},
        {"", "A", false},         {"Long name of a channel", "Long name of a channel", true},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", true}, // non-ASCII text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        const QVSharedText a{KWString(c.a)};
        const QVSharedText b{KWString(c.b)};
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        EXPECT_EQ(a == KWString(c.b), c.equal);
        EXPECT_EQ(a.empty(), std::string(c.a).empty());
        EXPECT_EQ(a.text(), KWString(c.a));
        // Binding without a cast needs an implicit conversion; making it explicit would stop this
        // line from compiling.
        const KWString& converted = a;
        EXPECT_EQ(converted, KWString(c.a));
        EXPECT_EQ(a.toUTF8(), c.a);
        // The non-ASCII row has 5 bytes but 3 characters, so the expected size comes from KWString
        // and not from the bytes.
        EXPECT_EQ(a.size(), KWString(c.a).size());
        EXPECT_EQ(a.utf16(), KWString(c.a).utf16());
        // Only equality is checked; the sign for unequal texts is left open.
        EXPECT_EQ(a.compare(KWString(c.b)) == 0, c.equal);
    }

    // No text, an assigned empty text and appending nothing all read empty.
    QVSharedText none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.text().empty());
    none.append("");
    EXPECT_TRUE(none.empty());
    // Appending has to work on a holder that was never given a text.
    none.append("x");
    EXPECT_EQ(none.text().toUTF8(), "x");
    none = KWString();
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, QVSharedText());
}

} // namespace
