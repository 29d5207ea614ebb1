// Kernings of files of format 2 and older stood one character later: read
// back, each moves one character to the left, the one at the first
// character is dropped (and not saved again), and the paragraphs that gain
// a kerning are laid out again. The kerning channel the cursor edits is
// the one of the style typing there would use.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>

#include <paramlink/QVChannelDouble.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace txtextlayoutkerningshift_test {

class TXTextLayoutKerningShiftTest : public txtest::TextLayerFixture {
protected:
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        return layer;
    }
};

TEST_F(TXTextLayoutKerningShiftTest, EveryKerningMovesOneCharacterLeftAndTheFirstIsDropped)
{
    struct Case {
        const char* name;
        std::map<std::int64_t, double> before, after;
    };
    const Case cases[] = {
        {"the first goes", {{0, 1.5}, {3, -2.0}}, {{2, -2.0}}},
        {"neighbours keep their order", {{1, 1.0}, {2, 2.0}, {3, 3.0}}, {{0, 1.0}, {1, 2.0}, {2, 3.0}}},
        {"a value too small to keep goes", {{4, 5e-8}, {5, 0.25}}, {{4, 0.25}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(u"ab\ncdef");
        for (const auto& [offset, value] : c.before)
            layer->setKerning(offset, value);
        for (const auto& paragraph : layer->getParagraphStyles())
            paragraph->dirty(false);
        layer->shiftKerningsToLeft();
        EXPECT_EQ(layer->getKernings(), c.after) << c.name;
    }
}

TEST_F(TXTextLayoutKerningShiftTest, TheParagraphsThatGainAKerningAreDirty)
{
    // "ab\n" [0, 3), "cdef" [3, 7): a kerning at 4 moves to 3, both in the
    // second paragraph; one at 3 moves to 2, into the first.
    struct Case {
        std::int64_t offset;
        bool first, second;
    };
    for (const Case& c : {Case{4, false, true}, Case{3, true, false}}) {
        auto layer = makeLayer(u"ab\ncdef");
        ASSERT_EQ(layer->getParagraphStyles().size(), 2u);
        layer->setKerning(c.offset, 1.0);
        for (const auto& paragraph : layer->getParagraphStyles())
            paragraph->dirty(false);
        layer->shiftKerningsToLeft();
        EXPECT_EQ(layer->getParagraphStyles()[0]->isDirty(), c.first) << c.offset;
        EXPECT_EQ(layer->getParagraphStyles()[1]->isDirty(), c.second) << c.offset;
    }
}

TEST_F(TXTextLayoutKerningShiftTest, AFileOfVersionTwoIsNotSavedBackWithAKerningBeforeTheText)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("kern.txt", "abcd")});
    TXTextInput& layer = *textLayers(document).back();
    layer.setKerningAtCharOffset(0.75, 0);
    layer.setKerningAtCharOffset(-1.5, 2);
    std::string xml = save(document);
    const std::string version = "<qvml version=\"";
    const std::size_t at = xml.find(version);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at + version.size(), xml.find('"', at + version.size()) - at - version.size(), "2.0");

    QVDocument& old = read(xml);
    ASSERT_EQ(textLayers(old).size(), 1u);
    const std::map<std::int64_t, double> shifted{{1, -1.5}};
    EXPECT_EQ(textLayers(old).front()->getKernings(), shifted);
    const std::string again = save(old);
    EXPECT_EQ(again.find("<kerning location=\"-1\""), std::string::npos);
    EXPECT_NE(again.find("<kerning location=\"1\" value=\"-1.5\"/>"), std::string::npos);
}

TEST_F(TXTextLayoutKerningShiftTest, TheCursorsKerningChannelIsTheTypingStyles)
{
    // Two runs, "ab" and "cd": at 2 typing continues the first run.
    auto layer = makeLayer(u"abcd");
    layer->getStyleRuns().front()->setRange(0, 4);
    ASSERT_TRUE(layer->splitStyleRunsInRange({2, 2}));
    ASSERT_EQ(layer->getStyleRuns().size(), 2u);
    struct Case {
        std::uint32_t cursor;
        std::size_t run;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{4, 1}}) {
        layer->setSelection(c.cursor, c.cursor);
        EXPECT_EQ(layer->getKerningChannelAtCurrentInsertionPoint(),
                  &layer->getStyleRuns()[c.run]->getStyle()->getKerningChannel())
            << c.cursor;
    }
}

} // namespace txtextlayoutkerningshift_test
