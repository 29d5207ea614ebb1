// The glyph a cursor position belongs to: paragraph starts and ends, runs
// of both directions meeting, line feeds, composed characters, and layers
// without glyphs.

#include "TextLayerFixture.h"

#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace txhelperfunctions_test {

class TXHelperFunctionsTest : public txtest::TextLayerFixture {
protected:
    TXHelperFunctionsTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        layer = TXTextInput::create(KWString("Text"), 0);
        window.getDocument()->getScene()->addRootNode(layer);
    }
    ~TXHelperFunctionsTest() override { _app.setCurrentDoc(nullptr); }

    void give(const std::u16string& text)
    {
        layer->setText(kCMTimeZero, KWString(text));
        layer->doLayout(QVRenderState(kCMTimeZero));
    }

    QVObjCDocument window;
    TXTextInput* layer = nullptr;
};

// Hebrew letters alef, bet, gimel: a right-to-left run.
const std::u16string kAlefBetGimel = u"\u05D0\u05D1\u05D2";

TEST_F(TXHelperFunctionsTest, CaretGlyphFollowsDirectionsAndParagraphEnds)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::uint64_t cursor;
        bool alternate;
        std::uint32_t glyphChar;
        bool leftEdge;
    };
    const Case cases[] = {
        {"start of a left-to-right text", u"abc", 0, false, 0, true},
        {"inside a left-to-right run", u"abc", 2, false, 1, false},
        {"end of a left-to-right text", u"abc", 3, false, 2, false},
        {"start of a right-to-left text", kAlefBetGimel, 0, false, 0, false},
        {"inside a right-to-left run", kAlefBetGimel, 2, false, 1, true},
        {"end of a right-to-left text", kAlefBetGimel, 3, false, 2, true},
        {"end of the first paragraph", u"ab\ncd", 2, false, 1, false},
        {"start of the second paragraph", u"ab\ncd", 3, false, 3, true},
        {"end of the second paragraph", u"ab\ncd", 5, false, 4, false},
        // A left-to-right paragraph ending in a right-to-left run: the caret
        // sits right of the run's first letter, or left of its last.
        {"right-to-left run ending the text", u"ab" + kAlefBetGimel, 5, false, 2, false},
        {"same, alternate place", u"ab" + kAlefBetGimel, 5, true, 4, true},
        // A right-to-left paragraph ending in a left-to-right run: its end
        // stands at the left, left of the run's first letter either way.
        {"left-to-right run ending a right-to-left text", kAlefBetGimel + u"ab", 5, false, 3, true},
        {"same, alternate place", kAlefBetGimel + u"ab", 5, true, 3, true},
        // Where the runs meet inside a left-to-right paragraph.
        {"left-to-right meets right-to-left", u"ab" + kAlefBetGimel + u"cd", 2, false, 1, false},
        {"same, alternate place", u"ab" + kAlefBetGimel + u"cd", 2, true, 2, false},
        {"right-to-left meets left-to-right", u"ab" + kAlefBetGimel + u"cd", 5, false, 5, true},
        {"same, alternate place", u"ab" + kAlefBetGimel + u"cd", 5, true, 4, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        give(k.text);
        bool left = !k.leftEdge;
        auto glyph = TXHelperFunctions::GetTextObjectForCursorIndex(*layer, k.cursor, &left, k.alternate);
        ASSERT_TRUE(glyph);
        EXPECT_EQ(glyph->charIndex, k.glyphChar);
        EXPECT_EQ(left, k.leftEdge);
    }
}

TEST_F(TXHelperFunctionsTest, ComposedCharacterPutsTheCaretOnItsFirstOrLastGlyph)
{
    // e with a combining acute accent, then x.
    give(u"e\u0301x");
    auto glyphOf = [&](std::uint64_t o) { return TXHelperFunctions::GetTextObjectContainingCharIndex(*layer, o); };
    ASSERT_TRUE(glyphOf(0) && glyphOf(1));
    const std::uint32_t first = std::min(glyphOf(0)->getID(), glyphOf(1)->getID());
    const std::uint32_t last = std::max(glyphOf(0)->getID(), glyphOf(1)->getID());

    bool left = true;
    auto after = TXHelperFunctions::GetTextObjectForCursorIndex(*layer, 2, &left, false);
    ASSERT_TRUE(after);
    EXPECT_FALSE(left);
    EXPECT_EQ(after->getID(), last);

    left = false;
    auto before = TXHelperFunctions::GetTextObjectForCursorIndex(*layer, 0, &left, false);
    ASSERT_TRUE(before);
    EXPECT_TRUE(left);
    EXPECT_EQ(before->getID(), first);
}

TEST_F(TXHelperFunctionsTest, NoGlyphForAnEmptyOrUnlaidLayer)
{
    bool left = true;
    give(u"");
    EXPECT_FALSE(TXHelperFunctions::GetTextObjectForCursorIndex(*layer, 0, &left, false));
    EXPECT_FALSE(TXHelperFunctions::GetTextObjectForCursorIndex(*layer, 5, &left, true));

    // Before the first layout there are characters but no glyph objects.
    layer->setText(kCMTimeZero, KWString(u"abc"));
    if (layer->getTextObjects().empty()) {
        for (std::uint64_t c = 0; c <= 4; ++c)
            EXPECT_FALSE(TXHelperFunctions::GetTextObjectForCursorIndex(*layer, c, &left, false));
    }

    // A text of line feeds alone lays out no glyph for them.
    give(u"\n\n");
    for (std::uint64_t c = 0; c <= 2; ++c) {
        auto glyph = TXHelperFunctions::GetTextObjectForCursorIndex(*layer, c, &left, false);
        if (glyph) {
            EXPECT_LT(glyph->charIndex, 2u);
        }
    }
}

TEST_F(TXHelperFunctionsTest, TheGlyphObjectAtACharacterOffset)
{
    // Before the first layout there is no glyph object for any offset.
    layer->setText(kCMTimeZero, KWString(u"ab\ncd"));
    if (layer->getTextObjects().empty()) {
        EXPECT_FALSE(layer->getTextObjectWithCharOffset(0));
    }
    give(u"ab\ncd");
    struct Case {
        std::uint64_t offset;
        bool found;
        std::uint32_t charIndex; // of the glyph found
    };
    const Case cases[] = {{0, true, 0}, {1, true, 1}, {3, true, 3}, {4, true, 4}, {5, false, 0}, {99, false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offset);
        const std::shared_ptr<TXTextObject> glyph = layer->getTextObjectWithCharOffset(k.offset);
        ASSERT_EQ(static_cast<bool>(glyph), k.found);
        if (glyph) {
            EXPECT_EQ(glyph->charIndex, k.charIndex);
            EXPECT_EQ(glyph.get(), TXHelperFunctions::GetTextObjectContainingCharIndex(*layer, k.offset).get());
        }
    }
    // The line feed lays out no glyph of its own, or one that holds it.
    if (const std::shared_ptr<TXTextObject> feed = layer->getTextObjectWithCharOffset(2)) {
        EXPECT_LE(feed->charIndex, 2u);
        EXPECT_GT(feed->charIndex + feed->charCount, 2u);
    }
    // Both lines' first glyphs: the second line starts at the left again,
    // below the first.
    const auto a = layer->getTextObjectWithCharOffset(0), b = layer->getTextObjectWithCharOffset(1);
    const auto c = layer->getTextObjectWithCharOffset(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(a->basePosition.x, b->basePosition.x);
    EXPECT_NEAR(c->basePosition.x, a->basePosition.x, 1e-6);
    EXPECT_LT(c->basePosition.y, a->basePosition.y);

    // Both characters of a composed character have a glyph that holds them.
    give(u"e\u0301x");
    for (std::uint64_t o : {0u, 1u, 2u}) {
        const std::shared_ptr<TXTextObject> glyph = layer->getTextObjectWithCharOffset(o);
        ASSERT_TRUE(glyph) << o;
        EXPECT_LE(glyph->charIndex, o);
        EXPECT_GT(glyph->charIndex + std::max<std::uint32_t>(glyph->charCount, 1), o);
    }
    give(u"");
    EXPECT_FALSE(layer->getTextObjectWithCharOffset(0));
}

// The debug line of a glyph object: its address, identifier, characters and
// composed character on standard error, its character code on standard
// output.
TEST_F(TXHelperFunctionsTest, TheDebugLineOfAGlyphObjectNamesItsCharactersAndItsCode)
{
    give(u"ab\u00E9");
    struct Case {
        std::uint64_t offset;
        const char* composed;
        const char* code;
    };
    for (const Case& c : {Case{1, "b", " (char 0x0062) "}, Case{2, "\xC3\xA9", " (char 0x00E9) "}}) {
        SCOPED_TRACE(c.offset);
        const std::shared_ptr<TXTextObject> glyph = layer->getTextObjectWithCharOffset(c.offset);
        ASSERT_NE(glyph, nullptr);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        TXHelperFunctions::PrintTextObjectDebugInfo(*glyph);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        std::ostringstream address;
        address << static_cast<const void*>(glyph.get());
        EXPECT_EQ(err, "TXTextObject " + address.str() + " index " + std::to_string(glyph->getID()) + " charOffset " +
                           std::to_string(c.offset) + ", num chars 1, composed char " + c.composed + "\n");
        EXPECT_EQ(out, c.code);
    }
}

} // namespace txhelperfunctions_test
