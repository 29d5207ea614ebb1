// The crawl and scroll behaviours: the distance Rate × elapsed, held End
// Offset frames before the end, the four directions, a frame of 1/30 s
// without a scene, attachment and batches.

#include "TextBehaviorFixture.h"

#include <Letterloom/TXCrawlCurveNode.h>
#include <Letterloom/TXCrawlLeftBehavior.h>
#include <Letterloom/TXCrawlRightBehavior.h>
#include <Letterloom/TXScrollCurveNode.h>
#include <Letterloom/TXScrollDownBehavior.h>
#include <Letterloom/TXScrollUpBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>

#include <memory>
#include <typeinfo>

namespace txcrawlbehavior_test {

// Reads the layer's position channels back in frames rather than watching the behaviours
// themselves, so a value checked here is what the layer's own X or Y and the attached behaviour's
// curve node yield together.
class CrawlTest : public txtest::TextBehaviorFixture {
public:
    double x(double f) { return layer->getPositionChannel().getX().getValueAsDouble(frame(f)); }
    double y(double f) { return layer->getPositionChannel().getY().getValueAsDouble(frame(f)); }
    // Gives every behaviour class the same signature, a member function without arguments that
    // answers the common base, so the tests below can keep one pointer per class in a table and
    // loop over it. The span is frames 0 to 100, which the expected distances rely on.
    template <class Behavior>
    TXTextBehavior* attachAs()
    {
        return attach<Behavior>(0, 100);
    }
};

TEST_F(CrawlTest, ARightCrawlAddsTenUnitsASecondOnTopOfTheLayersOwnX)
{
    // The layer's own X is not zero, so that adding to it can be told from replacing it; each case
    // subtracts the 12 again.
    layer->getPositionChannel().getX().setValue(kCMTimeZero, 12.0);
    TXCrawlRightBehavior* b = attach<TXCrawlRightBehavior>(0, 100);
    EXPECT_EQ(b->getRateChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_FALSE(b->getEndOffsetChannel()->isKeyframable());
    struct Case {
        double frame, endOffset, added;
    };
    // Five frames add 2.0 at 10 units a second, so a frame lasts 1/25 s. With an End Offset of 10
    // the distance stops growing at frame 100 - 10 = 90: frame 89 still gives 35.6, frame 90 gives
    // 90 / 25 × 10 = 36.0, and frames 95 and 99 keep that value.
    const Case cases[] = {
        {0, 0, 0.0}, {5, 0, 2.0}, {99, 0, 39.6},
        {89, 10, 35.6}, {90, 10, 36.0}, {95, 10, 36.0}, {99, 10, 36.0},
    };
    for (const Case& c : cases) {
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        EXPECT_NEAR(x(c.frame) - 12.0, c.added, 1e-9) << "frame " << c.frame << " end offset " << c.endOffset;
    }
}

// Both families name their three channels after their own axis; the scroll
// family also hands out its Rate, Y Offset and End Offset channels.
TEST_F(CrawlTest, EachFamilyNamesItsChannelsAndTheScrollHandsThemOut)
{
    struct Case {
        const char* what;
        TXTextBehavior* (CrawlTest::*make)();
        const char* keys[3];
    };
    const Case cases[] = {
        {"crawl", &CrawlTest::attachAs<TXCrawlRightBehavior>,
         {"Text Crawl Behavior Rate", "Text Crawl Behavior X Offset", "Text Crawl Behavior End Offset"}},
        {"scroll", &CrawlTest::attachAs<TXScrollUpBehavior>,
         {"Text Scroll Behavior Rate", "Text Scroll Behavior Y Offset", "Text Scroll Behavior End Offset"}},
    };
    for (const Case& c : cases) {
        TXTextBehavior* b = (this->*c.make)();
        for (std::uint32_t i = 0; i < 3; ++i) {
            // The three channels have the consecutive IDs 200, 201 and 202 under the root in both
            // families, in the order of the keys: rate, offset, end offset.
            QVChannelBase* channel = b->getRootChannel()->getChildWithID(200 + i);
            ASSERT_NE(channel, nullptr) << c.what << " " << i;
            EXPECT_EQ(channel->getName(), QVLocalizedString(c.keys[i])) << c.what << " " << i;
        }
        // The cast answers null for the crawl, which therefore skips this block; only the scroll
        // is asked for its accessors, and they must answer the very channels found by ID, not
        // copies.
        if (auto* scroll = dynamic_cast<TXScrollBehavior*>(b)) {
            EXPECT_EQ(scroll->getRateChan(), b->getRootChannel()->getChildWithID(200));
            EXPECT_EQ(scroll->getOffsetChan(), b->getRootChannel()->getChildWithID(201));
            EXPECT_EQ(scroll->getEndOffsetChan(), b->getRootChannel()->getChildWithID(202));
            EXPECT_EQ(scroll->getRateChan()->getValueAsDouble(kCMTimeZero), 10.0) << "nothing changed";
        }
        // The behaviour leaves the layer before it is deleted, or the layer would keep a dangling
        // pointer and the next case would not start on a bare layer.
        layer->removeBehavior(b);
        delete b;
    }
}

TEST_F(CrawlTest, EachDirectionAddsOrSubtractsTheDistanceFromItsOffset)
{
    struct Case {
        const char* what;
        TXTextBehavior* (CrawlTest::*make)();
        bool vertical;
        double want;
    };
    // Frame 50 of 100: 20 units travelled; offset 5.
    const Case cases[] = {
        {"right", &CrawlTest::attachAs<TXCrawlRightBehavior>, false, 25.0},
        {"left", &CrawlTest::attachAs<TXCrawlLeftBehavior>, false, -15.0},
        {"up", &CrawlTest::attachAs<TXScrollUpBehavior>, true, 25.0},
        {"down", &CrawlTest::attachAs<TXScrollDownBehavior>, true, -15.0},
    };
    for (const Case& c : cases) {
        TXTextBehavior* b = (this->*c.make)();
        // The lookup by ID answers the base channel type; the cast gives the double channel whose
        // value can be set.
        auto* offset = dynamic_cast<QVChannelDouble*>(b->getRootChannel()->getChildWithID(201));
        ASSERT_NE(offset, nullptr) << c.what;
        offset->setValue(kCMTimeZero, 5.0);
        EXPECT_NEAR(c.vertical ? y(50) : x(50), c.want, 1e-9) << c.what;
        EXPECT_NEAR(c.vertical ? x(50) : y(50), 0.0, 1e-12) << c.what << ": the other axis stays";
        // Not active: the offset alone.
        EXPECT_NEAR(c.vertical ? y(150) : x(150), 5.0, 1e-9) << c.what;
        layer->removeBehavior(b);
        delete b;
    }
}

// The limit is not clamped at zero. It lies at frame 100 - 200 = -100, which is -4 s or -40 units,
// and the smaller of elapsed time and limit wins, so even frame 0 is already held at -40.
TEST_F(CrawlTest, AnEndOffsetBeyondTheDurationGivesANegativeLimitFromTheStartOn)
{
    TXCrawlRightBehavior* b = attach<TXCrawlRightBehavior>(0, 100);
    b->getEndOffsetChannel()->setValue(kCMTimeZero, 200.0);
    for (double f : {0.0, 10.0, 99.0})
        EXPECT_NEAR(x(f), -40.0, 1e-9) << f;
}

TEST_F(CrawlTest, WithoutASceneAFrameIsAThirtiethOfASecond)
{
    std::unique_ptr<TXTextLayout> alone(TXTextLayout::create(KWString("Alone"), 0));
    // Declared after the layout and so destroyed before it, which is why the test has to detach
    // the behaviour by hand at its end.
    std::unique_ptr<TXScrollUpBehavior> b(make<TXScrollUpBehavior>());
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(4, 1)));
    alone->addBehavior(b.get(), nullptr);
    b->getEndOffsetChan()->setValue(kCMTimeZero, 30.0);
    QVChannelDouble& ay = alone->getPositionChannel().getY();
    // At 2 s the hold has not begun, so this value does not depend on the length of a frame; the
    // check at 3.5 s does.
    EXPECT_NEAR(ay.getValueAsDouble(CMTimeMake(2, 1)), 20.0, 1e-9);
    // The thirtieth is made at the timescale 0x40000 (8738 / 262144 s):
    // the distance holds from 30 of those frames before the end.
    const double frame = 8738.0 / 262144.0;
    // 30 × 8738 / 262144 is 0.9999847 s, so the hold begins at 3.0000153 s and the distance stays
    // at about 30.00015. An exact thirtieth would give 30.0, far outside the tolerance of 1e-9.
    EXPECT_NEAR(ay.getValueAsDouble(CMTimeMakeWithSeconds(3.5, 600)), 10.0 * (4.0 - 30.0 * frame), 1e-9);
    alone->removeBehavior(b.get());
}

TEST_F(CrawlTest, OnlyATextLayerTakesANode)
{
    std::unique_ptr<QVGroup> group(new QVGroup(nullptr, KWString("Group"), 0));
    std::unique_ptr<TXCrawlLeftBehavior> b(make<TXCrawlLeftBehavior>());
    // The hook is called directly, without adding the behaviour to the group: a node that is no
    // text layout leaves it with neither curve node nor layout.
    b->didAddToNode(group.get());
    EXPECT_TRUE(b->getCurveNodes().empty());
    EXPECT_EQ(b->getTextLayout(), nullptr);

    TXScrollDownBehavior* s = attach<TXScrollDownBehavior>();
    // Fatal on purpose, because the next lines take the front of this list.
    ASSERT_EQ(s->getCurveNodes().size(), 1u);
    EXPECT_NE(dynamic_cast<TXScrollCurveNode*>(s->getCurveNodes().front()), nullptr);
    EXPECT_EQ(s->getCurveNodes().front()->getChannel(), &layer->getPositionChannel().getY());
    EXPECT_EQ(s->getRateChan(), s->getRateChannel());
    EXPECT_EQ(s->getOffsetChan(), s->getRootChannel()->getChildWithID(201));
    EXPECT_EQ(s->getEndOffsetChan(), s->getRootChannel()->getChildWithID(202));
}

TEST_F(CrawlTest, AssignmentAcceptsEitherDirectionOfItsFamily)
{
    TXCrawlRightBehavior* right = attach<TXCrawlRightBehavior>();
    right->getRateChannel()->setValue(kCMTimeZero, 3.0);
    std::unique_ptr<TXCrawlLeftBehavior> left(make<TXCrawlLeftBehavior>());
    *left = *right;
    EXPECT_EQ(left->getRateChannel()->getValueAsDouble(kCMTimeZero), 3.0);
    // Assignment takes over the text layout along with the channel values, unlike the copy
    // constructor below, whose result belongs to no layout.
    EXPECT_EQ(left->getTextLayout(), layer);
    std::unique_ptr<TXScrollUpBehavior> up(make<TXScrollUpBehavior>());
    // Crossing the families compiles but is refused at run time by a throwing cast.
    EXPECT_THROW(*left = *up, std::bad_cast);
    TXCrawlRightBehavior copy(*right, 0);
    EXPECT_EQ(copy.getTextLayout(), nullptr);
    EXPECT_EQ(copy.getRateChannel()->getValueAsDouble(kCMTimeZero), 3.0);
}

TEST_F(CrawlTest, ABatchEqualsSingleEvaluations)
{
    TXCrawlLeftBehavior* left = attach<TXCrawlLeftBehavior>(5, 60);
    TXScrollUpBehavior* up = attach<TXScrollUpBehavior>(5, 60);
    // Only the crawl gets an End Offset, so its batch has a held stretch to reproduce as well.
    // Sampling starts at frame 0, before either behaviour begins at frame 5.
    left->getEndOffsetChannel()->setValue(kCMTimeZero, 7.0);
    expectBatchEqualsSingles(*left->getCurveNodes().front(), frame(0), frame(3), 30);
    expectBatchEqualsSingles(*up->getCurveNodes().front(), frame(0), frame(3), 30);
}

} // namespace txcrawlbehavior_test
