// Paragraph settings under the cursor: which paragraph's channels the
// getters give, which paragraphs the selection touches, and the alignment
// set on them.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace txtextlayoutparagraphsettings_test {

// Checks how a text layer maps its selection to paragraphs, using one fixed three-paragraph text.
// Each test sets a selection as an anchor and a moving end, in either order, then compares what
// the layer returns with the channels or alignments of the paragraphs read directly from
// getParagraphStyles. Channels are compared by address, so an equal value in the wrong paragraph
// does not pass. The last test also writes alignments through the selection and reads them back,
// so there each step builds on the state left by the one before.
class TXTextLayoutParagraphSettingsTest : public txtest::TextLayerFixture {
protected:
    // Three paragraphs: "one\n" [0, 4), "two\n" [4, 8), "three" [8, 13).
    std::unique_ptr<TXTextInput> makeLayer()
    {
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setText(kCMTimeZero, KWString("one\ntwo\nthree"));
        return layer;
    }
    static std::vector<int> alignments(const TXTextLayout& layer)
    {
        std::vector<int> out;
        for (const auto& p : layer.getParagraphStyles())
            out.push_back(p->getAlignment());
        return out;
    }
    // Turns channels back into paragraph numbers by looking for the paragraph whose getter returns
    // the same object. The result keeps the order of the channels passed in, so the comparisons
    // also pin the order in which the layer lists them. A channel listed twice gives its number
    // twice, and one that belongs to no paragraph is left out.
    template <typename Channel>
    static std::vector<int> indices(const TXTextLayout& layer, const std::vector<Channel*>& channels,
                                    Channel& (TXParagraphStyle::*get)() const)
    {
        std::vector<int> out;
        for (Channel* c : channels)
            for (std::size_t i = 0; i < layer.getParagraphStyles().size(); ++i)
                if (&(layer.getParagraphStyles()[i].get()->*get)() == c)
                    out.push_back(static_cast<int>(i));
        return out;
    }
};

TEST_F(TXTextLayoutParagraphSettingsTest, GettersAnswerForTheParagraphAtTheSelectionsLowEnd)
{
    auto layer = makeLayer();
    ASSERT_EQ(layer->getParagraphStyles().size(), 3u);
    // Only the third paragraph gets a value other than 0, so the value read at the cursor also
    // tells whether the right paragraph answered.
    layer->getParagraphStyles()[2]->setAlignment(2);
    struct Case {
        std::uint32_t anchor, moving;
        unsigned paragraph;
    };
    // The lower of the two offsets decides: 5 and 1 give 1, in paragraph 0. Offset 4 is the start
    // of paragraph 1, not the end of paragraph 0, and 13, the end of the text, still belongs to
    // the last paragraph.
    for (const Case& c : {Case{0, 0, 0}, Case{5, 1, 0}, Case{4, 4, 1}, Case{13, 13, 2}, Case{13, 9, 2}}) {
        layer->setSelection(c.anchor, c.moving);
        EXPECT_EQ(layer->getHardLineAtCursor(), c.paragraph) << c.anchor << "," << c.moving;
        const TXParagraphStyle& p = *layer->getParagraphStyles()[c.paragraph];
        EXPECT_EQ(layer->getLineSpacingChannel(), &p.getLineSpacingChannel());
        EXPECT_EQ(layer->getHorizontalAlignmentChannel(), &p.getAlignmentChannel());
        EXPECT_EQ(layer->getJustificationChannel(), &p.getJustificationChannel());
        EXPECT_EQ(layer->getAlignmentAtCursor(), c.paragraph == 2 ? 2.0 : 0.0);
    }
}

TEST_F(TXTextLayoutParagraphSettingsTest, SelectedParagraphsForLineSpacingAndAlignmentDifferAtABreak)
{
    auto layer = makeLayer();
    struct Case {
        std::uint32_t anchor, moving;
        std::vector<int> spacing, alignment;
    };
    // Alignment takes each paragraph that touches the selection, even at a mere end point, while
    // line spacing leaves out those that only touch it. For 4 to 8, paragraph 0 ends at 4 and
    // paragraph 2 starts at 8, so alignment gives all three and spacing only paragraph 1.
    const Case cases[] = {
        {4, 4, {1}, {0, 1}},       // right after the first break
        {2, 2, {0}, {0}},          // inside the first paragraph
        {1, 6, {0, 1}, {0, 1}},    // across a break
        {4, 8, {1}, {0, 1, 2}},    // the whole second paragraph with its break
        {13, 13, {2}, {2}},        // at the end
        {0, 13, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        layer->setSelection(c.anchor, c.moving);
        std::vector<QVChannelDouble*> spacing;
        std::vector<QVChannelEnum*> alignment;
        layer->getLineSpacingChannels(&spacing);
        layer->getHorizontalAlignmentChannels(&alignment);
        EXPECT_EQ(indices(*layer, spacing, &TXParagraphStyle::getLineSpacingChannel), c.spacing)
            << c.anchor << "," << c.moving;
        EXPECT_EQ(indices(*layer, alignment, &TXParagraphStyle::getAlignmentChannel), c.alignment)
            << c.anchor << "," << c.moving;
    }
}

TEST_F(TXTextLayoutParagraphSettingsTest, SettingTheAlignmentTruncatesAndVisitsEachParagraphOnce)
{
    auto layer = makeLayer();
    layer->setSelection(5, 6);
    EXPECT_TRUE(layer->areAllSelectedAlignmentsEqual(false));
    // The fraction is cut off, not rounded: 2.7 is stored as 2. Offsets 5 to 6 lie inside "two",
    // so its neighbours keep 0.
    layer->setAlignmentAtCursor(2.7, false);
    EXPECT_EQ(alignments(*layer), (std::vector<int>{0, 2, 0}));
    std::vector<int> selected;
    layer->getSelectedAlignments(&selected, false);
    EXPECT_EQ(selected, (std::vector<int>{2}));
    layer->setSelection(2, 9);
    EXPECT_FALSE(layer->areAllSelectedAlignmentsEqual(false));
    selected.clear();
    layer->getSelectedAlignments(&selected, false);
    EXPECT_EQ(selected, (std::vector<int>{0, 2, 0}));
    // Dirty marks are cleared here so that those found afterwards come from the next call.
    for (const auto& p : layer->getParagraphStyles())
        p->dirty(false);
    layer->setAlignmentAtCursor(1.0, true);
    EXPECT_EQ(alignments(*layer), (std::vector<int>{1, 1, 1}));
    for (const auto& p : layer->getParagraphStyles())
        EXPECT_TRUE(p->isDirty());
    EXPECT_TRUE(layer->areAllSelectedAlignmentsEqual(true));

    // A text ending with a break: the empty last paragraph is past the end
    // of the text and is not visited.
    layer->setText(kCMTimeZero, KWString("a\nb\n"));
    ASSERT_EQ(layer->getParagraphStyles().size(), 3u);
    // Puts a known 0 in the empty paragraph (4, 0), so that finding 0 after the call shows it was
    // passed over, whatever alignment it had from the earlier text.
    layer->getParagraphStyles()[2]->setAlignment(0);
    layer->setAlignmentAtCursor(2.0, true);
    EXPECT_EQ(alignments(*layer), (std::vector<int>{2, 2, 0}));
}

} // namespace txtextlayoutparagraphsettings_test
