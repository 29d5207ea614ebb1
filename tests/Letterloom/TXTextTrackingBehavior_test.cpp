// The tracking behaviour and its grow/shrink node: the rate that fits the
// layer's version, the amount over the extent, removal, and the node adding
// the amount alike for single samples and ranges.

#include "TextBehaviorFixture.h"

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Letterloom/TXGrowShrinkCurveNode1D.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextTrackingBehavior.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>

#include <memory>
#include <typeinfo>
#include <vector>

namespace txtexttrackingbehavior_test {

// Each test reads the layer's tracking channels with the behaviour attached, so a value checked
// here is the channel's own value plus whatever the behaviour's curve node adds at that frame.
class TrackingTest : public txtest::TextBehaviorFixture {
protected:
    // A fraction rather than a whole percentage: 0.1 here is ten percent of tracking. Layers at
    // version 5 are animated through this channel, layers at version 3 through the one below.
    double percent(double f) { return layerChannel(TXTextLayout::kTrackingID)->getValueAsDouble(frame(f)); }
    double absolute(double f) { return layerChannel(TXTextLayout::kOldTrackingID)->getValueAsDouble(frame(f)); }
};

// Before a layer is involved, both rates exist with their own defaults and slider limits. Which
// one is used is settled only against a layer's version, as the next test shows.
TEST_F(TrackingTest, ANewBehaviourCarriesBothRates)
{
    std::unique_ptr<TXTextTrackingBehavior> b(make<TXTextTrackingBehavior>());
    EXPECT_EQ(b->getRateChannel()->getValueAsDouble(kCMTimeZero), 2.0);
    EXPECT_EQ(b->getRateChannel()->getSliderMax(), 10.0);
    EXPECT_EQ(b->getPercentRateChannel()->getValueAsDouble(kCMTimeZero), 0.1);
    EXPECT_EQ(b->getPercentRateChannel()->getSliderMax(), 1.0);
    b->getPercentRateChannel()->setValue(kCMTimeZero, -900.0);
    EXPECT_EQ(b->getPercentRateChannel()->getValueAsDouble(kCMTimeZero), -900.0) << "the range reaches -1000";
    EXPECT_FALSE(b->getEndOffsetChannel()->isKeyframable());
    EXPECT_EQ(b->getEndOffsetChannel()->getSliderMax(), 100.0);
    EXPECT_FALSE(b->isAttached());
}

TEST_F(TrackingTest, TheLayersVersionChoosesTheRateAndTheTrackingChannel)
{
    struct Case {
        double version;
        std::uint32_t channel;
        bool percentHidden;
    };
    for (const Case& c : {Case{5, TXTextLayout::kTrackingID, false}, Case{3, TXTextLayout::kOldTrackingID, true}}) {
        // The version has to be in place before attaching, because the hidden flags and the node's
        // target channel are checked straight afterwards.
        layer->getVersionChannel().setValue(kCMTimeZero, c.version);
        TXTextTrackingBehavior* b = attach<TXTextTrackingBehavior>();
        EXPECT_TRUE(b->isAttached());
        EXPECT_EQ(b->getPercentRateChannel()->testFlag(kQVChannelFlagHidden), c.percentHidden) << c.version;
        // Exactly one rate is visible: version 5 shows the percent rate and hides the absolute
        // one, version 3 does the reverse.
        EXPECT_EQ(b->getRateChannel()->testFlag(kQVChannelFlagHidden), !c.percentHidden) << c.version;
        // A fatal check, since front() on an empty container is undefined.
        ASSERT_EQ(b->getCurveNodes().size(), 1u);
        EXPECT_NE(dynamic_cast<TXGrowShrinkCurveNode1D*>(b->getCurveNodes().front()), nullptr);
        EXPECT_EQ(b->getCurveNodes().front()->getChannel(), layerChannel(c.channel)) << c.version;
        // Removal comes before the delete so that the layer does not keep a pointer to a dead
        // behaviour, and so the next case starts without this one.
        layer->removeBehavior(b);
        delete b;
    }
}

TEST_F(TrackingTest, ThePercentAmountGrowsTenPercentASecondAndHoldsEndOffsetFramesBeforeTheEnd)
{
    TXTextTrackingBehavior* b = attach<TXTextTrackingBehavior>(0, 100);
    struct Case {
        double frame;
        std::uint32_t endOffset;
        double want;
    };
    // At 25 frames a second, frame 25 is one second in and gives 0.1, and frame 99 gives 99 / 25 *
    // 0.1 = 0.396. An end offset of 25 stops growth at frame 100 - 25 = 75, so frames 75, 90 and
    // 99 all give 0.3.
    const Case cases[] = {
        {0, 0, 0.0}, {25, 0, 0.1}, {99, 0, 0.396}, {75, 25, 0.3}, {90, 25, 0.3}, {99, 25, 0.3},
        {150, 0, 0.0},  // not active
    };
    for (const Case& c : cases) {
        // One behaviour serves all cases, so the offset is written every time, including the
        // zeros.
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        EXPECT_NEAR(percent(c.frame), c.want, 1e-12) << "frame " << c.frame << " end offset " << c.endOffset;
    }
}

// The absolute amount is added to the layer's own 1.5 and does not replace it: one second at the
// default rate of 2.0 gives 3.5, two seconds give 5.5.
TEST_F(TrackingTest, AnOlderLayerGrowsItsAbsoluteTrackingByTheAbsoluteRate)
{
    layer->getVersionChannel().setValue(kCMTimeZero, 3.0);
    layerChannel(TXTextLayout::kOldTrackingID)->setValue(kCMTimeZero, 1.5);
    attach<TXTextTrackingBehavior>(0, 100);
    EXPECT_NEAR(absolute(25), 1.5 + 2.0, 1e-12);
    EXPECT_NEAR(absolute(50), 1.5 + 4.0, 1e-12);
}

TEST_F(TrackingTest, BatchesAddTheAmountAsSingleSamplesDo)
{
    TXTextTrackingBehavior* b = attach<TXTextTrackingBehavior>(10, 50);
    QVCurveNode& node = *b->getCurveNodes().front();
    // Forty samples two frames apart run from frame 0 to 78, so the batch crosses both ends of the
    // extent.
    expectBatchEqualsSingles(node, frame(0), frame(2), 40);
    // The layer's own value 0.5 everywhere: each sample is 0.5 + the amount.
    const std::vector<double> out = solveRange(node, frame(35), frame(1), std::vector<double>(3, 0.5));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(out[i], 0.5 + b->getMultiplier(frame(35 + i)), 1e-12) << i;
    // The loop compares the node with getMultiplier() and would miss an error common to both, so
    // this pins a number. Frame 35 is 25 frames after the start at 10, hence 0.1; counting from
    // frame 0 would give 0.14.
    EXPECT_NEAR(out[0], 0.5 + 0.1, 1e-12);
    // Outside the extent the channel keeps its own value in both forms.
    EXPECT_EQ(solveRange(node, frame(70), frame(1), std::vector<double>(2, 0.5)), std::vector<double>(2, 0.5));
    // Frame 5 lies before the extent, while the range above lies after it.
    EXPECT_EQ(node.solveNode(frame(5), 0, 0.5), 0.5);
}

TEST_F(TrackingTest, WhileTrackingIsAnimatedAChangedTextLaysOutEveryParagraph)
{
    // The untracked pass is the control: the same kind of margin change must lay out no paragraph
    // when no behaviour is attached.
    for (const bool tracked : {false, true}) {
        SCOPED_TRACE(tracked ? "tracked" : "not tracked");
        TXTextTrackingBehavior* b = tracked ? attach<TXTextTrackingBehavior>() : nullptr;
        layer->doLayout(QVRenderState(kCMTimeZero));
        // The count is cumulative, so it is read after a first layout has settled the layer and
        // only differences from it are compared.
        const std::uint64_t before = layer->getParagraphLayoutCount();
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getParagraphLayoutCount(), before) << "nothing changed: nothing laid out";
        // A margin changes the text's hash but no paragraph's own.
        layer->getLeftMarginChannel().setValue(kCMTimeZero, tracked ? -7.0 : -3.0);
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getParagraphLayoutCount(), before + (tracked ? layer->getParagraphStyles().size() : 0u));
        if (b) {
            layer->removeBehavior(b);
            delete b;
        }
    }
}

TEST_F(TrackingTest, RemovingLaysTheLayerOutAgainWithEveryParagraphDirty)
{
    layer->doLayout(QVRenderState(kCMTimeZero));
    TXTextTrackingBehavior* b = attach<TXTextTrackingBehavior>();
    layer->doLayout(QVRenderState(kCMTimeZero));
    // The layer must be clean here, otherwise the dirty state checked below could be left over
    // from attaching and prove nothing about removal.
    ASSERT_FALSE(layer->isLayoutDirty());
    layer->removeBehavior(b);
    std::unique_ptr<TXTextTrackingBehavior> removed(b);
    EXPECT_TRUE(layer->isLayoutDirty());
    for (const auto& paragraph : layer->getParagraphStyles())
        EXPECT_TRUE(paragraph->isDirty());
    EXPECT_NEAR(percent(50), 0.0, 1e-12);
}

TEST_F(TrackingTest, ABehaviourOutsideASceneAddsNothing)
{
    std::unique_ptr<TXTextLayout> alone(TXTextLayout::create(KWString("Alone"), 0));
    std::unique_ptr<TXTextTrackingBehavior> b(make<TXTextTrackingBehavior>());
    // The sample at one second falls inside this four second extent, so the zero amount cannot be
    // put down to the behaviour being inactive.
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(4, 1)));
    alone->addBehavior(b.get(), nullptr);
    EXPECT_EQ(b->getMultiplier(CMTimeMake(1, 1)), 0.0);
    auto* tracking = dynamic_cast<QVChannel*>(alone->getObjectFolder().getDescendant(TXTextLayout::kTrackingID));
    EXPECT_EQ(tracking->getValueAsDouble(CMTimeMake(1, 1)), 0.0);
    // The behaviour is declared after the layout and so destroyed first; it is detached here while
    // both still exist.
    alone->removeBehavior(b.get());
}

TEST_F(TrackingTest, AssignmentTakesTheAttachedFlagButNotTheLayer)
{
    TXTextTrackingBehavior* b = attach<TXTextTrackingBehavior>();
    b->getEndOffsetChannel()->setValue(kCMTimeZero, 4u);
    std::unique_ptr<TXTextTrackingBehavior> target(make<TXTextTrackingBehavior>());
    // Assigning through the base reference still has to carry the derived state, which the
    // attached flag and end offset confirm.
    static_cast<QVBehavior&>(*target) = *b;
    EXPECT_TRUE(target->isAttached());
    EXPECT_EQ(target->getTextLayout(), nullptr);
    EXPECT_EQ(target->getEndOffsetChannel()->getValueAsDouble(kCMTimeZero), 4.0);
    TXTextBehavior other(nullptr, KWString("Other"), 0);
    // A source that is only the base text behaviour is rejected with an exception instead of being
    // partly copied.
    EXPECT_THROW(*target = other, std::bad_cast);
}

// A text sequence behaviour lays out every paragraph again when the text
// hash changed, unless both of its tracking channels are switched off.
TEST_F(TrackingTest, ASequenceBehaviourWithTrackingLaysOutEveryParagraph)
{
    layer->setString(KWString(u"ab\ncd\nef"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    // The text is 8 characters long, counting its two line breaks, so this single run spans all
    // three paragraphs.
    layer->getStyleRuns().front()->setRange(0, 8);
    TXTextSequenceBehavior* b = attach<TXTextSequenceBehavior>();
    ASSERT_NE(b, nullptr);
    // The behaviour's tracking channels (a first-generation behaviour may
    // carry only the absolute one).
    QVChannelBase* absolute = b->getSequenceChannels().findChannel(TXSequenceChannels::kTrackingID, 0, 0);
    QVChannelBase* percent = b->getSequenceChannels().findChannel(TXSequenceChannels::kTrackingPercentID, 0, 0);
    ASSERT_NE(absolute, nullptr);
    struct Case {
        const char* what;
        bool absoluteOff, percentOff;
        bool everyParagraph;
    };
    // When the percent channel is absent, percentOff has no effect and the absolute channel alone
    // decides the outcome.
    std::vector<Case> cases = {{"tracking on", false, true, true}, {"tracking off", true, true, false}};
    if (percent)
        cases.push_back({"only the percent one on", true, false, true});
    double margin = -3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        absolute->setFlag(kQVChannelFlagHidden, c.absoluteOff);
        if (percent) {
            percent->setFlag(kQVChannelFlagHidden, c.percentOff);
        }
        ASSERT_EQ(b->affectsTracking(), c.everyParagraph);
        // This layout absorbs the flag changes and anything left from the previous case, so that
        // the count taken next reacts to the margin alone.
        layer->doLayout(QVRenderState(kCMTimeZero));
        const std::uint64_t before = layer->getParagraphLayoutCount();
        // A margin changes the text's hash but no paragraph's own.
        margin -= 1.0;
        // The margin takes a new value in each case (-4, -5, -6), because repeating one would
        // leave the text's hash unchanged.
        layer->getLeftMarginChannel().setValue(kCMTimeZero, margin);
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getParagraphLayoutCount(), before + (c.everyParagraph ? 3u : 0u));
    }
    layer->removeBehavior(b);
    delete b;
}

} // namespace txtexttrackingbehavior_test
