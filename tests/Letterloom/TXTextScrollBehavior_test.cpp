// The scroll text behaviour on a text layer: its channels, attachment and
// inspector rules, and the offsets its nodes add (current and legacy timing,
// flicker adjustment, hosting), also from four threads at once.

#include "TextLayerFixture.h"

#include <Letterloom/TXParagraphStyle.h>

#include <Letterloom/TXTextLayoutBehaviorNode.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextScrollBehavior_Factory.h>
#include <Letterloom/TXTextScrollCurveNode.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

namespace txtextscrollbehavior_test {

// Flag bit read here as "hidden at present": set means the channel is not shown, clear means it
// is.
constexpr std::uint64_t kHiddenForNow = 0x400000;

// Each test gets a 720 by 540 scene at 30 frames per second with one text layer of two paragraphs.
// "Directed by" takes characters 0 to 10 and the line break 11, so the "N" of the second paragraph
// is character 12. Tests attach behaviours with attach(), pick an offset node with node() and ask
// it for offsets at times made by frame().
class TXTextScrollBehaviorTest : public txtest::TextLayerFixture {
protected:
    TXTextScrollBehaviorTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        scene->getSettings().setFrameRate(30, false);
        scene->getSettings().width = 720;
        scene->getSettings().height = 540;
        layer = TXTextLayout::create(KWString("Credits"), 0);
        layer->setString(KWString(u"Directed by\nNobody"), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // The scene receives the raw pointer and the fixture never deletes the layer. The layout
        // pass that follows gives the layer its glyphs before a behaviour is attached.
        scene->addRootNode(layer);
        layer->doLayout(QVRenderState(kCMTimeZero));
    }
    ~TXTextScrollBehaviorTest() override
    {
        // The application object outlives this class's members. Without this reset it would keep
        // pointing at the document in `window`, which is destroyed right after this body, and a
        // hosted setting could leak into the next test.
        _app.hosted = false;
        _app.setCurrentDoc(nullptr);
    }

    // Turns a frame number, fractions allowed, into a time using the scene's current frame
    // duration. At 30 frames per second one frame is 20000 ticks of 600000. A test that changes
    // the frame rate must do so before it calls this or attach().
    CMTime frame(double f) const { return CMTimeMakeWithSeconds(f * CMTimeGetSeconds(scene->getFrameDuration()), 600000); }

    // Makes a behaviour through its factory, adds it to the layer and then sets its extent. The
    // second argument is a duration, not an end: attach(10, 100) covers frames 10 to 109. A failed
    // cast is only recorded here, because a fatal assertion can't be used in a function that
    // returns a value.
    TXTextScrollBehavior* attach(double start = 0, double frames = 250)
    {
        auto* b = dynamic_cast<TXTextScrollBehavior*>(
            TXTextScrollBehavior_Factory::_instance->createBehavior(KWString("Scroll"), 0));
        EXPECT_NE(b, nullptr);
        layer->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)));
        return b;
    }
    // Finds the offset node for a direction, 0 for horizontal and 1 for vertical. The behaviour's
    // list also holds the node that drives the layout method, hence the cast; null means there is
    // no such node.
    TXTextScrollCurveNode* node(TXTextScrollBehavior* b, unsigned direction)
    {
        for (QVBehaviorCurveNode* n : b->getCurveNodes())
            if (auto* s = dynamic_cast<TXTextScrollCurveNode*>(n); s && s->getDirection() == direction)
                return s;
        return nullptr;
    }
    /// Start and end mode from 0 to `distance`, vertical, flicker k.
    void startAndEnd(TXTextScrollBehavior* b, double distance, int k)
    {
        b->getSpeedControlChan()->setValue(kCMTimeZero, TXTextScrollBehavior::kStartAndEnd);
        b->getStartPositionChan()->setValue(kCMTimeZero, 0.0);
        b->getEndPositionChan()->setValue(kCMTimeZero, distance);
        b->getInterlaceAdjustChan()->setValue(kCMTimeZero, k);
    }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    TXTextLayout* layer = nullptr;
};

// Rows 218 and 219 are the version channels, so a new behaviour starts as 5.10. Major and minor
// are separate numbers: 10 is above 6, which a decimal reading of 5.10 would get wrong.
TEST_F(TXTextScrollBehaviorTest, ANewBehaviourCarriesItsChannelTable)
{
    TXTextScrollBehavior* b = attach();
    struct Row {
        std::uint32_t id;
        double value;
        bool hidden;
    };
    const Row rows[] = {
        {203, 1, false}, {206, 0, false}, {204, 1, true},  {205, 1, false}, {208, 0, true},  {209, 0, true},
        {207, 0, false}, {210, 0, true},  {212, 0, true},  {211, 0, false}, {213, 0, false}, {214, 1, false},
        {215, 0, false}, {216, 0, false}, {217, 1, false}, {218, 5, false}, {219, 10, false}, {220, 0, false},
    };
    for (const Row& r : rows) {
        auto* c = dynamic_cast<QVChannel*>(b->getRootChannel()->getChildWithID(r.id));
        // A missing channel must end the test here, since the lines below use the pointer.
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_EQ(c->getValueAsDouble(kCMTimeZero), r.value) << r.id;
        EXPECT_EQ((c->getFlags() & kHiddenForNow) != 0, r.hidden) << r.id;
    }
    // All three channels must carry both bits. The first bit is looked for again on the minor
    // version channel after a file without it has been read.
    for (std::uint32_t id : {218u, 219u, 220u}) {
        QVChannelBase* c = b->getRootChannel()->getChildWithID(id);
        EXPECT_TRUE(c->getFlags() & 0x100000000) << id;
        EXPECT_TRUE(c->getFlags() & 2) << id;
    }
    EXPECT_FALSE(b->getStartPositionChan()->isKeyframable());
    EXPECT_EQ(b->getScrollFixedRateChan()->getInfo()->getSliderMax(), 200.0);
    EXPECT_EQ(b->getScrollAutoRateChan()->getInfo()->getSliderMax(), 10.0);
    EXPECT_EQ(b->getStartPositionChan()->getInfo()->getSliderMin(), -2000.0);
    EXPECT_FALSE(b->usesLegacyRules());
    EXPECT_FALSE(b->canBake());
}

// The scroll runs across the lines of text: horizontal text scrolls vertically (1) and vertical
// text horizontally (0). A layer already set to crawl is the exception and stays horizontal. A
// paragraph layer is also moved to the scroll method, while scroll and crawl are kept.
TEST_F(TXTextScrollBehaviorTest, AttachingDerivesTheDirectionAndPlacesTheNodes)
{
    struct Case {
        const char* what;
        int textDirection, method, wantDirection, wantMethod;
    };
    const Case cases[] = {
        {"horizontal text, paragraph", 0, TXTextLayout::kLayoutParagraph, 1, TXTextLayout::kLayoutScroll},
        {"horizontal text, crawl", 0, TXTextLayout::kLayoutCrawl, 0, TXTextLayout::kLayoutCrawl},
        {"vertical text, scroll", 1, TXTextLayout::kLayoutScroll, 0, TXTextLayout::kLayoutScroll},
    };
    for (const Case& c : cases) {
        // Both channels are set before attaching, because attaching is the moment at which the
        // direction is derived from them.
        layer->getDirectionChannel().setValue(kCMTimeZero, c.textDirection);
        layer->getLayoutMethodChannel().setValue(kCMTimeZero, c.method);
        TXTextScrollBehavior* b = attach();
        EXPECT_EQ(b->getScrollDirection(), c.wantDirection) << c.what;
        EXPECT_EQ(b->getInitializedChan()->getValueAsInt(kCMTimeZero), 1) << c.what;
        EXPECT_EQ(b->getTextLayout(), layer) << c.what;
        // The three nodes are one offset node for each direction and the one that holds the layout
        // method.
        ASSERT_EQ(b->getCurveNodes().size(), 3u) << c.what;
        EXPECT_NE(node(b, 0), nullptr);
        EXPECT_NE(node(b, 1), nullptr);
        // The method node holds the layer in scroll or crawl.
        EXPECT_EQ(layer->getLayoutMethodChannel().getValueAsInt(kCMTimeZero), c.wantMethod) << c.what;
        // Once glyph animation is allowed, the method node stops forcing scroll or crawl and the
        // channel reads its own initial value again.
        b->getAllowGlyphAnimationChan()->setValue(kCMTimeZero, 1.0);
        EXPECT_EQ(layer->getLayoutMethodChannel().getValueAsInt(kCMTimeZero),
                  static_cast<int>(layer->getLayoutMethodChannel().getInitialValue()))
            << c.what;
        // Removal comes first so that the layer drops its pointer before the object is gone.
        // Removing does not delete the behaviour, so the test has to. The next case then starts
        // with no behaviour on the layer.
        layer->removeBehavior(b);
        delete b;
    }
}

// The speed values are 0 for automatic, 1 for fixed rate and 2 for start and end. Channels that
// don't apply to a speed are hidden, whereas the flicker channels are only disabled, so the two
// states are checked in different ways.
TEST_F(TXTextScrollBehaviorTest, TheInspectorFollowsTheSpeedControl)
{
    TXTextScrollBehavior* b = attach();
    struct Case {
        int speed;
        bool autoRate, fixedRate, flickerEnabled, positions, offScreen;
    };
    const Case cases[] = {
        {1, false, true, false, false, true},
        {2, false, false, true, true, false},
        {0, true, false, true, false, true},
    };
    auto shown = [](QVChannelBase* c) { return (c->getFlags() & kHiddenForNow) == 0; };
    for (const Case& c : cases) {
        b->getSpeedControlChan()->setValue(kCMTimeZero, c.speed);
        // The flags are worked out from the channel values, so this call has to come after the
        // speed is set.
        b->setResetChannelFlags();
        EXPECT_EQ(shown(b->getScrollAutoRateChan()), c.autoRate) << c.speed;
        EXPECT_EQ(shown(b->getScrollFixedRateChan()), c.fixedRate) << c.speed;
        EXPECT_EQ(b->getInterlaceAdjustChan()->isEnabled(), c.flickerEnabled) << c.speed;
        EXPECT_EQ(b->getHorizontalFlickerChan()->isEnabled(), c.flickerEnabled) << c.speed;
        EXPECT_EQ(shown(b->getStartPositionChan()), c.positions) << c.speed;
        EXPECT_EQ(shown(b->getEndPositionChan()), c.positions) << c.speed;
        EXPECT_EQ(shown(b->getStartOffScreenChan()), c.offScreen) << c.speed;
    }
    // Fixed rate: no adaptive spacing even for a vertical scroll.
    b->getInterlaceAdjustChan()->setValue(kCMTimeZero, 2);
    b->getSpeedControlChan()->setValue(kCMTimeZero, 1);
    EXPECT_FALSE(b->canUseAdaptiveLineSpacing());
    b->getSpeedControlChan()->setValue(kCMTimeZero, 0);
    EXPECT_TRUE(b->canUseAdaptiveLineSpacing());
    // A horizontal scroll swaps the two flicker channels in the inspector. It also rules out
    // adaptive line spacing, although the automatic speed set above allowed it for the vertical
    // scroll.
    b->getScrollDirectionChan()->setValue(kCMTimeZero, 0);
    b->setResetChannelFlags();
    EXPECT_FALSE(shown(b->getInterlaceAdjustChan()));
    EXPECT_TRUE(shown(b->getHorizontalFlickerChan()));
    EXPECT_FALSE(b->canUseAdaptiveLineSpacing());
}

// Assignment copies the start position (12) and the speed control (2) but not the end position:
// the target keeps its 7 and the source's 99 is dropped.
TEST_F(TXTextScrollBehaviorTest, AssignmentLeavesTheEndPosition)
{
    TXTextScrollBehavior* a = attach();
    // This behaviour is never added to a layer, so the test owns it, unlike the one from attach().
    std::unique_ptr<TXTextScrollBehavior> other(
        dynamic_cast<TXTextScrollBehavior*>(TXTextScrollBehavior_Factory::_instance->createBehavior(KWString("B"), 0)));
    other->getStartPositionChan()->setValue(kCMTimeZero, 12.0);
    other->getEndPositionChan()->setValue(kCMTimeZero, 99.0);
    other->getSpeedControlChan()->setValue(kCMTimeZero, 2);
    a->getEndPositionChan()->setValue(kCMTimeZero, 7.0);
    // The cast to the base reference selects the overload that takes any behaviour, not the
    // class's own copy assignment.
    a->operator=(static_cast<const QVBehavior&>(*other));
    EXPECT_EQ(a->getStartPosition(), 12.0);
    EXPECT_EQ(a->getEndPosition(), 7.0);
    EXPECT_EQ(a->getSpeedControl(), 2);
}

// Setting 2 rounds the step up to the next even number, 1 up to the next whole number and 0 leaves
// it alone. So 7.0 becomes 8 under setting 2 but stays 7 under 1. The rounded step wins over the
// end position: with 7.3 the travel asked for is 1817.7, yet frame 249 reaches 249 × 8 = 1992.
TEST_F(TXTextScrollBehaviorTest, FlickerAdjustmentRoundsTheStepOfA250FrameScroll)
{
    // 250 frames, end offset 0: 249 frames of travel.
    struct Case {
        double step;
        int k;
        double want;
    };
    const Case cases[] = {
        {7.3, 2, 8}, {7.0, 2, 8}, {7.3, 1, 8}, {7.0, 1, 7}, {7.3, 0, 7.3},
    };
    TXTextScrollBehavior* b = attach(0, 250);
    TXTextScrollCurveNode* y = node(b, 1);
    ASSERT_NE(y, nullptr);
    for (const Case& c : cases) {
        // Multiplying by 249 makes the step before rounding come out as exactly the case's number.
        startAndEnd(b, c.step * 249, c.k);
        for (double f : {0.0, 1.0, 100.0, 249.0}) {
            EXPECT_NEAR(y->getOffset(frame(f)), f * c.want, 1e-6) << c.step << " k " << c.k << " frame " << f;
        }
        EXPECT_NEAR(b->getLastScrollStep(), c.want, 1e-9);
        // The rate is kept for the label; evaluation never writes it.
        EXPECT_NEAR(b->getLastScrollRate(), c.want, 1e-9);
        EXPECT_EQ(b->getScrollRateLabelChan()->getValueAsDouble(kCMTimeZero), 0.0);
    }
    // The whole travel goes through the pan position channel too.
    auto* pan = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kPanPositionID));
    startAndEnd(b, 7.0 * 249, 1);
    // The offset node feeds the layer's own channel, so reading that channel at frame 10 gives 10
    // × 7 with no direct call to the node.
    EXPECT_NEAR(pan->getValueAsDouble(frame(10)), 70.0, 1e-6);
    // The horizontal node adds nothing to a vertical scroll.
    EXPECT_EQ(node(b, 0)->getOffset(frame(10)), 0.0);
    // The label takes the rate kept by the last evaluation of the vertical node, 7 from the pan
    // reading above. The horizontal node's call in between returned 0 and left that rate alone.
    b->refreshScrollRateLabel();
    EXPECT_EQ(b->getScrollRateLabelChan()->getValueAsDouble(kCMTimeZero), 7.0);
}

// The extent starts at frame 10 and lasts 100 frames, so 297 pixels spread over 99 frames of
// travel make 3 pixels a frame.
TEST_F(TXTextScrollBehaviorTest, StartDurationAndFixedRate)
{
    TXTextScrollBehavior* b = attach(10, 100);
    TXTextScrollCurveNode* y = node(b, 1);
    startAndEnd(b, 99 * 3.0, 0);
    b->getStartPositionChan()->setValue(kCMTimeZero, 50.0);
    // Start and end move up by the same 50, so the step remains 3 and only the base changes: frame
    // 20 is 10 frames in, giving 50 + 30.
    b->getEndPositionChan()->setValue(kCMTimeZero, 50.0 + 99 * 3.0);
    // Before the start: 0, not the start position.
    EXPECT_EQ(y->getOffset(frame(5)), 0.0);
    EXPECT_NEAR(y->getOffset(frame(10)), 50.0, 1e-9);
    EXPECT_NEAR(y->getOffset(frame(20)), 50.0 + 30.0, 1e-9);
    // Fixed rate: elapsed frames × the rate per frame (the channel is in
    // pixels per second); flicker adjustment changes nothing.
    b->getSpeedControlChan()->setValue(kCMTimeZero, 1);
    b->getScrollFixedRateChan()->setValue(kCMTimeZero, 75.0);
    // With the off-screen start switched off, a fixed-rate scroll begins at 0. The start position
    // of 50 still set above plays no part in this mode.
    b->getStartOffScreenChan()->setValue(kCMTimeZero, 0.0);
    b->getInterlaceAdjustChan()->setValue(kCMTimeZero, 2);
    // 75 pixels per second at 30 frames per second is 2.5 a frame, and frame 20 is 10 frames into
    // the extent, so the offset is 25.
    EXPECT_NEAR(y->getOffset(frame(20)), 25.0, 1e-9);
    EXPECT_NEAR(b->getLastScrollRate(), 2.5, 1e-12);
    // The rate is read at the time asked: an animated rate changes the travel
    // from that frame on.
    ASSERT_NE(b->getScrollFixedRateChan()->getCurve(), nullptr);
    b->getScrollFixedRateChan()->getCurve()->setKeyframe(frame(0), 75.0);
    b->getScrollFixedRateChan()->getCurve()->setKeyframe(frame(20), 150.0);
    // The offset is the elapsed frames times the rate at the asked time, not a sum over the frames
    // passed. At frame 20 the rate is 150 / 30 = 5, and 10 × 5 = 50, even though the rate was
    // lower on the way there.
    EXPECT_NEAR(y->getOffset(frame(20)), 50.0, 1e-6);
    // The keyframes have to go before the constant 75 is set again, or the cases below would still
    // see the animated rate.
    b->getScrollFixedRateChan()->getCurve()->deleteAllKeyframes();
    b->getScrollFixedRateChan()->setValue(kCMTimeZero, 75.0);
    // Hosted at twice the scene's height the travel is the same.
    _app.hosted = true;
    scene->getSettings().setHostAppProjectHeight(1080);
    EXPECT_NEAR(y->getOffset(frame(20)), 25.0, 1e-9);
    // The kept rate counts in the host's pixels, 2.5 × 1080 / 540 = 5, while the offset returned
    // above is back in scene pixels.
    EXPECT_NEAR(b->getLastScrollRate(), 5.0, 1e-12);
    _app.hosted = false;
    // One frame or less of travel adds nothing.
    b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(1)));
    EXPECT_EQ(y->getOffset(frame(0)), 0.0);
}

TEST_F(TXTextScrollBehaviorTest, HalfFramesAt2997FollowTheFlickerSetting)
{
    // The rate changes before attach() is called, because attach() measures the extent in the
    // scene's current frame duration.
    scene->getSettings().setFrameRate(30, true);
    TXTextScrollBehavior* b = attach(0, 250);
    TXTextScrollCurveNode* y = node(b, 1);
    const CMTime fd = scene->getFrameDuration();
    ASSERT_NEAR(1.0 / CMTimeGetSeconds(fd), 29.97, 0.01);
    auto at = [&](double f) {
        return CMTimeMakeWithSeconds(f * CMTimeGetSeconds(fd), 3000000);
    };
    startAndEnd(b, 8.0 * 249, 1);
    // With flicker adjustment on, a time halfway through a frame keeps that frame's offset, so
    // 40.5 gives the same 320 as 40. With it off, the offset moves on evenly and 40.5 lies midway
    // between its neighbours.
    EXPECT_NEAR(y->getOffset(at(40.5)), y->getOffset(at(40)), 1e-9);
    EXPECT_NEAR(y->getOffset(at(40)), 320.0, 1e-4);
    b->getInterlaceAdjustChan()->setValue(kCMTimeZero, 0);
    EXPECT_NEAR(y->getOffset(at(40.5)), (y->getOffset(at(40)) + y->getOffset(at(41))) / 2, 1e-4);
}

// Automatic mode derives the step from the distance that takes the text right through the frame:
// frame height plus content height, over 249 frames of travel.
TEST_F(TXTextScrollBehaviorTest, AutomaticModeCrossesTheFrameAndHostingRoundsInHostPixels)
{
    TXTextScrollBehavior* b = attach(0, 250);
    TXTextScrollCurveNode* y = node(b, 1);
    b->getStartOffScreenChan()->setValue(kCMTimeZero, 0.0);
    b->getInterlaceAdjustChan()->setValue(kCMTimeZero, 2);
    const KWRect<double> content = b->getContentBounds(QVRenderState(kCMTimeZero));
    ASSERT_GT(content.height, 0.0);
    // Repeats the rounding of flicker setting 2 for the expected values: up to a whole number,
    // then up to an even one. 2.2 goes to 3 and then 4, while 2.0 stays 2.
    auto even = [](double step) {
        auto whole = static_cast<long long>(std::ceil(step));
        return static_cast<double>(whole % 2 ? whole + 1 : whole);
    };
    const double step = even((540 + content.height) / 249);
    EXPECT_NEAR(y->getOffset(frame(100)), 100 * step, 1e-6);
    // Twice the speed.
    b->getScrollAutoRateChan()->setValue(kCMTimeZero, 2.0);
    // The speed factor applies after the rounding, so the offset is exactly double. Rounding the
    // doubled raw step could give another number.
    EXPECT_NEAR(y->getOffset(frame(100)), 200 * step, 1e-6);
    b->getScrollAutoRateChan()->setValue(kCMTimeZero, 1.0);

    // Hosted at 1080 lines for a 540-line scene: H = 2.
    _app.hosted = true;
    scene->getSettings().setHostAppProjectHeight(1080);
    // The step is scaled to host pixels, rounded there and then divided by 2 again. A raw step of
    // 2.6 would become 4 in the scene alone, but hosted it is 5.2, rounds to 6 and comes back as 3
    // scene pixels.
    const double hosted = even((540 + content.height) * 2 / 249);
    EXPECT_NEAR(y->getOffset(frame(100)), 100 * hosted / 2, 1e-6);

    // Starting off screen: the content's top edge sits just below the frame.
    _app.hosted = false;
    b->getStartOffScreenChan()->setValue(kCMTimeZero, 1.0);
    const double top = content.y + content.height;  // the layer sits at the origin
    // The frame's origin is its centre, so its lower edge is at -270. Moving the text by -(270 +
    // top) puts its top edge exactly there.
    EXPECT_NEAR(y->getOffset(frame(0)), -(0.5 * 540 + top), 1e-6);
}

TEST_F(TXTextScrollBehaviorTest, FilesOf56KeepTheirOwnTiming)
{
    // Two fixtures made through the model: the version channels as a file
    // of format 5.6 and of 5.10 leaves them. Under a host conversion of
    // twice the speed the current rules scale the times, the older do not.
    TXTextScrollBehavior* b = attach(0, 250);
    TXTextScrollCurveNode* y = node(b, 1);
    startAndEnd(b, 1743, 0);
    // The conversion applies for as long as this object lives, here to the end of the test, so
    // both versions are evaluated under it.
    QVQFTimeConverterSentry conversion(kCMTimeZero, kCMTimeZero, CMTimeMake(2, 1), CMTimeMake(1, 30));

    b->getMajorVersionChan()->setValue(kCMTimeZero, 5.0);
    b->getMinorVersionChan()->setValue(kCMTimeZero, 10.0);
    EXPECT_FALSE(b->usesLegacyRules());
    // 20 frames elapsed of 499 frames of travel.
    EXPECT_NEAR(y->getOffset(frame(10)), 20 * 1743.0 / 499, 1e-6);

    b->getMajorVersionChan()->setValue(kCMTimeZero, 5.0);
    b->getMinorVersionChan()->setValue(kCMTimeZero, 6.0);
    EXPECT_TRUE(b->usesLegacyRules());
    // The older rules give 10 × 7 = 70, against about 69.86 above. The results are this close, so
    // only the tight tolerance shows which rules were used.
    EXPECT_NEAR(y->getOffset(frame(10)), 10 * 1743.0 / 249, 1e-6);
    EXPECT_NEAR(y->getOffsetPreInception(frame(10)), 10 * 1743.0 / 249, 1e-6);
}

TEST_F(TXTextScrollBehaviorTest, SwitchingTheDirectionRestoresTheCachedMargins)
{
    TXTextScrollBehavior* b = attach();
    ASSERT_TRUE(layer->getMarginCache(TXTextLayout::kScrollMargins).cached);
    // A copy, not a reference, so that switching directions can't change the values expected at
    // the end.
    const TXTextLayout::MarginCache scroll = layer->getMarginCache(TXTextLayout::kScrollMargins);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // Plays the steps of a user's edit: the channel gets its value, the manager records it as
    // modified, and the behaviour is notified. Clearing the record last keeps this edit from being
    // seen again during the next switch.
    auto switchTo = [&](int direction) {
        b->getScrollDirectionChan()->setValue(kCMTimeZero, direction);
        manager->willModifyChannel(b->getScrollDirectionChan(), 1);
        b->notify(8);
        manager->clearLastModifiedChannels();
    };
    switchTo(0);
    EXPECT_TRUE(layer->getMarginCache(TXTextLayout::kCrawlMargins).cached);
    // The margin is altered while the scroll is horizontal, so the switch back passes only if it
    // writes the cached value over this one.
    layer->getLeftMarginChannel().setValue(kCMTimeZero, -5.0);
    switchTo(1);
    EXPECT_EQ(layer->getLeftMarginChannel().getValueAsInt(kCMTimeZero), static_cast<int>(scroll.left));
}

// The expected offsets are worked out on one thread first. Then four threads evaluate both nodes
// while the cached text bounds keep being marked stale, so measuring again has to work during
// other threads' reads.
TEST_F(TXTextScrollBehaviorTest, XAndYNodesEvaluateOnFourThreads)
{
    TXTextScrollBehavior* b = attach(0, 250);
    TXTextScrollCurveNode* x = node(b, 0);
    TXTextScrollCurveNode* y = node(b, 1);
    b->getInterlaceAdjustChan()->setValue(kCMTimeZero, 1);
    std::vector<double> want(250);
    for (int f = 0; f < 250; ++f)
        want[f] = y->getOffset(frame(f));
    // Marked stale before the threads start, so the first evaluations in them can't rely on the
    // measurement made above.
    b->setBoundsDirty();
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread counts into its own slot, and the counts are checked after the joins, so the workers
    // share no counter and need no lock.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round)
                for (int f = i; f < 250; f += 4) {
                    if (std::fabs(y->getOffset(frame(f)) - want[f]) > 1e-9)
                        ++wrong[i];
                    if (x->getOffset(frame(f)) != 0.0)
                        ++wrong[i];
                    // Thread i takes the frames i, i + 4 and so on, which means that only thread 0
                    // meets multiples of 16. One thread marks the bounds stale while the other
                    // three read.
                    if (f % 16 == 0)
                        b->setBoundsDirty();
                }
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(wrong[i], 0) << i;
}

TEST_F(TXTextScrollBehaviorTest, AFileKeepsTheFormatItWasFirstReadWith)
{
    attach(0, 250);
    const std::string xml = save(*window.getDocument());
    // Looks through the behaviours of the root nodes and returns the first scroll behaviour, or
    // null if there is none. The cast on the last return gives both returns the same type, which
    // the lambda needs to deduce its own.
    auto scrollOf = [](QVDocument& document) {
        for (QVSceneNode* node : document.getScene()->getRootNodes())
            for (QVBehavior* behavior : node->getBehaviors())
                if (auto* scroll = dynamic_cast<TXTextScrollBehavior*>(behavior))
                    return scroll;
        return static_cast<TXTextScrollBehavior*>(nullptr);
    };
    // Changes just the version in the document's opening tag; the version channels inside the
    // behaviour are separate and stay as they were saved.
    auto withVersion = [](const std::string& text, const std::string& version) {
        return std::regex_replace(text, std::regex("<qvml version=\"[0-9.]+\">"), "<qvml version=\"" + version + "\">");
    };
    // A file of format 5.6 as an older writer leaves it: no version channels.
    const std::string old = withVersion(
        std::regex_replace(xml, std::regex("[^\n]*id=\"21[89]\"[^\n]*\n"), std::string()), "5.6");
    QVDocument& first = read(old);
    TXTextScrollBehavior* b = scrollOf(first);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getMajorVersionChan()->getValueAsDouble(kCMTimeZero), 5.0);
    EXPECT_EQ(b->getMinorVersionChan()->getValueAsDouble(kCMTimeZero), 6.0);
    EXPECT_TRUE(b->usesLegacyRules());
    EXPECT_TRUE(b->getMinorVersionChan()->getFlags() & 0x100000000);
    // Saved again as the current format, it keeps 5.6.
    QVDocument& second = read(withVersion(save(first), "5.10"));
    ASSERT_NE(scrollOf(second), nullptr);
    EXPECT_TRUE(scrollOf(second)->usesLegacyRules());
    // A new behaviour's file keeps 5.10.
    QVDocument& current = read(xml);
    ASSERT_NE(scrollOf(current), nullptr);
    EXPECT_FALSE(scrollOf(current)->usesLegacyRules());
}

// While glyph animation is off, an enabled scroll behaviour forbids layout changes. Allowing the
// animation, disabling the behaviour or having none at all lifts that.
TEST_F(TXTextScrollBehaviorTest, TheLayerAsksItsScrollBehaviourAndMarksItsBoundsStale)
{
    EXPECT_TRUE(layer->isLayoutChangeAllowed()) << "no behaviour";
    TXTextScrollBehavior* b = attach();
    b->getAllowGlyphAnimationChan()->setValue(kCMTimeZero, 0.0);
    EXPECT_FALSE(layer->isLayoutChangeAllowed());
    b->getAllowGlyphAnimationChan()->setValue(kCMTimeZero, 1.0);
    EXPECT_TRUE(layer->isLayoutChangeAllowed());
    b->getAllowGlyphAnimationChan()->setValue(kCMTimeZero, 0.0);
    b->disable(false);
    EXPECT_TRUE(layer->isLayoutChangeAllowed()) << "a disabled behaviour holds nothing";
    b->enable(false);

    // Every layout pass leaves the behaviour to measure the text again.
    (void)b->getContentBounds(QVRenderState(kCMTimeZero));
    EXPECT_FALSE(b->isBoundsDirty());
    layer->invalidateLayout();
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_TRUE(b->isBoundsDirty());
}

TEST_F(TXTextScrollBehaviorTest, AdaptiveSpacingSpreadsTheSpareScrollOverTheParagraphGaps)
{
    // A vertical scroll from 0 to 5000 in 250 frames with flicker
    // adjustment, spacing per paragraph: the two paragraphs have one gap.
    TXTextScrollBehavior* b = attach(0, 250);
    b->getScrollDirectionChan()->setValue(kCMTimeZero, TXTextScrollBehavior::kVertical);
    // 5000 pixels over 249 frames is about 20.08 a frame, which flicker setting 1 rounds up to 21.
    // The scroll therefore covers 249 × 21 = 5229, and what the frame and the text don't use of it
    // is the slack to spread.
    startAndEnd(b, 5000.0, 1);
    b->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, 2);
    ASSERT_EQ(b->getAdaptiveLineSpacing(), 2);
    auto* spacing = dynamic_cast<QVChannel*>(
        layer->getObjectFolder().getChildWithID(TXTextLayout::kCreditScrollLineSpacingID));
    ASSERT_NE(spacing, nullptr);
    // The distance from the first paragraph's first glyph down to the
    // second paragraph's "N".
    const auto gap = [&] {
        double first = 0.0, second = 0.0;
        for (const auto& g : layer->getTextObjects()) {
            if (g->charIndex == 0)
                first = g->getPosition(kCMTimeZero).y;
            if (g->charIndex == 12)
                second = g->getPosition(kCMTimeZero).y;
        }
        return first - second;
    };
    // The offset node keeps the scroll's rate per frame as it evaluates.
    (void)node(b, 1)->getOffset(frame(10));
    const double rate = b->getLastScrollRate();
    ASSERT_GT(rate, 10.0);
    // The layout works out the spacing from the rate kept by the evaluation above, so the node has
    // to be evaluated before this pass, here and in the cases below.
    layer->invalidateLayout();
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getAdaptiveLineSpacingMode(), 2);
    // (frames − 1) × rate − (frame height + text height), over one gap.
    const double frames = 250.0 - b->getEndOffsetChan()->getValueAsDouble(kCMTimeZero);
    const double text = b->getContentBounds(QVRenderState(kCMTimeZero)).height;
    const double slack = (frames - 1.0) * b->getLastScrollRate() - (540.0 + text);
    ASSERT_GT(slack, 0.0);
    EXPECT_NEAR(spacing->getValueAsDouble(kCMTimeZero), slack, 1e-6);
    const double spread = gap();

    // Without the behaviour's spacing the layer takes its spacing back to 0
    // and the paragraphs close up by it.
    b->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, 0);
    layer->invalidateLayout();
    layer->doLayout(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getAdaptiveLineSpacingMode(), 0);
    EXPECT_EQ(spacing->getValueAsDouble(kCMTimeZero), 0.0);
    // Everything else in the layout is unchanged, so the distance between the paragraphs must
    // shrink by exactly the spacing taken away.
    EXPECT_NEAR(spread - gap(), slack, 1e-6);

    // In a host the frame and the text count in the host project's lines
    // (1080 for the 540-line scene: ratio 2), and a host's time conversion
    // counts the frames in its own frame duration.
    b->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, 2);
    const CMTime sceneFrame = scene->getFrameDuration();
    struct Case {
        const char* what;
        bool hosted;
        bool converting;
        double ratio;
        double framesPerSceneFrame;
    };
    const Case cases[] = {
        {"hosted at 1080 lines", true, false, 2.0, 1.0},
        {"a conversion at twice the scene's frame rate", false, true, 1.0, 2.0},
    };
    // The host height is set for both cases but counts only while the application is hosted, which
    // is why the conversion case has a ratio of 1.
    scene->getSettings().setHostAppProjectHeight(1080);
    for (const Case& c : cases) {
        _app.hosted = c.hosted;
        // Optional, so that a conversion exists only in the case that asks for one and ends with
        // that pass of the loop.
        std::optional<QVQFTimeConverterSentry> sentry;
        // The time scale is doubled for the frame duration alone: times stay as they are, but each
        // frame is half as long, so the 250 scene frames count as 500.
        if (c.converting)
            sentry.emplace(kCMTimeZero, kCMTimeZero, CMTimeMake(1, 1), CMTimeMake(sceneFrame.value, sceneFrame.timescale * 2));
        (void)node(b, 1)->getOffset(frame(10));
        layer->invalidateLayout();
        layer->doLayout(QVRenderState(kCMTimeZero));
        const double hostedFrames =
            250.0 * c.framesPerSceneFrame - b->getEndOffsetChan()->getValueAsDouble(kCMTimeZero);
        const double hostedText = b->getContentBounds(QVRenderState(kCMTimeZero)).height;
        const double hostedSlack =
            (hostedFrames - 1.0) * b->getLastScrollRate() - (540.0 * c.ratio + hostedText * c.ratio);
        ASSERT_GT(hostedSlack, 0.0) << c.what;
        // The slack is counted in host lines while the channel holds scene units, hence the
        // division. At ratio 2, a slack of 100 host lines is a spacing of 50.
        EXPECT_NEAR(spacing->getValueAsDouble(kCMTimeZero), hostedSlack / c.ratio, 1e-6) << c.what;
    }
    _app.hosted = false;
}

// The adaptive spacing per line (mode 1) adds the credit spacing at every
// line change, also inside a paragraph; per paragraph (mode 2) only where a
// paragraph begins.
TEST_F(TXTextScrollBehaviorTest, PerLineSpacingAddsToEveryLineChangeAndPerParagraphOnlyBetweenParagraphs)
{
    const std::u16string text = u"Directed by someone who wrote a line long enough to wrap\nNobody";
    layer->setString(KWString(text), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    // The style run was made for the shorter text, so it is stretched to cover every character of
    // the new one.
    layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
    layer->setLayoutMethod(TXTextLayout::kLayoutScroll);
    layer->unlockMargins();
    // The margins leave a column about 400 wide, narrow enough to wrap the first paragraph.
    // Without a line change inside a paragraph the two modes would look alike; the line count
    // check below guards this.
    layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    layer->getRightMarginChannel().setValue(kCMTimeZero, 399.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 100.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -100.0);
    TXTextScrollBehavior* b = attach(0, 250);
    b->getScrollDirectionChan()->setValue(kCMTimeZero, TXTextScrollBehavior::kVertical);
    startAndEnd(b, 5000.0, 1);
    auto* spacing = dynamic_cast<QVChannel*>(
        layer->getObjectFolder().getChildWithID(TXTextLayout::kCreditScrollLineSpacingID));
    ASSERT_NE(spacing, nullptr);
    const double layerSpacing =
        dynamic_cast<QVChannel*>(layer->getObjectFolder().getChildWithID(TXTextLayout::kLineSpacingID))
            ->getValueAsDouble(kCMTimeZero);
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        b->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, mode);
        (void)node(b, 1)->getOffset(frame(10));
        layer->invalidateLayout();
        layer->doLayout(QVRenderState(kCMTimeZero));
        ASSERT_EQ(layer->getAdaptiveLineSpacingMode(), mode);
        const double extra = spacing->getValueAsDouble(kCMTimeZero);
        // The extra must be far larger than the tolerance, or a line change that wrongly gains or
        // lacks it would go unnoticed.
        ASSERT_GT(extra, 1.0);
        const TXParagraphStyle& first = *layer->getParagraphStyles()[0];
        ASSERT_GE(first.getLineCount(), 2u);
        const TXParagraphStyle& second = *layer->getParagraphStyles()[1];
        // The ordinary spacing between lines: the paragraph's and the layer's line spacing
        // together, times both margin scales. The adaptive extra is added afterwards and is not
        // scaled.
        const double advance = (first.getLineSpacingChannel().getValueAsDouble(kCMTimeZero) + layerSpacing) *
                               layer->getBlockMarginScale() * layer->getBothMarginScale(kCMTimeZero);
        // Gives the height of the glyph for a character. A missing glyph fails the test and
        // returns 0, so the comparison that follows is then meaningless.
        auto y = [&](std::uint64_t c) {
            for (const auto& g : layer->getTextObjects())
                if (g->charIndex == c)
                    return g->getPosition(kCMTimeZero).y;
            ADD_FAILURE() << "no glyph at " << c;
            return 0.0;
        };
        const TXLineMetrics& l0 = first.getLineMetrics()[0];
        const TXLineMetrics& l1 = first.getLineMetrics()[1];
        // Entry 0 of the line breaks is the first character of the second line. The descender is
        // subtracted, so a negative one adds to the distance. Only mode 1 puts the extra at this
        // line change.
        EXPECT_NEAR(y(0) - y(first.getLineBreaks()[0]), l1.ascender - l0.descender + advance + (mode == 1 ? extra : 0.0),
                    1e-9)
            << "inside the first paragraph";
        const TXLineMetrics& last = first.getLineMetrics()[first.getLineCount() - 1];
        // Entry n of the breaks starts line n + 1, so the last line begins at entry count - 2.
        // That needs at least two lines, as asserted above; with exactly two it is entry 0.
        const std::uint64_t lastStart = first.getLineBreaks()[first.getLineCount() - 2];
        // The next paragraph begins here, so both modes add the extra.
        EXPECT_NEAR(y(lastStart) - y(second.getStart()),
                    second.getLineMetrics()[0].ascender - last.descender + advance + extra, 1e-9)
            << "between the paragraphs";
    }
}

// A behaviour of an older project (version below 6.7) spreads what the scroll
// covers beyond the layer's laid-out height and the frame: (frames − 1) ×
// rate − (layer height + frame height), the frames being the extent's whole
// duration (its end offset not counted).
TEST_F(TXTextScrollBehaviorTest, AnOlderBehaviourSpreadsTheScrollBeyondTheLayerAndTheFrame)
{
    TXTextScrollBehavior* b = attach(0, 250);
    b->getScrollDirectionChan()->setValue(kCMTimeZero, TXTextScrollBehavior::kVertical);
    startAndEnd(b, 5000.0, 1);
    const double major = b->getMajorVersionChan()->getValueAsDouble(kCMTimeZero);
    const double minor = b->getMinorVersionChan()->getValueAsDouble(kCMTimeZero);
    // A new behaviour is 5.10: 5 is below 6 but 10 is not below 7, so the condition fails. With
    // 5.6 both parts hold, and that is how the loop makes the behaviour an older one.
    ASSERT_FALSE(major < 6.0 && minor < 7.0) << "a new behaviour is of the current version";
    auto* spacing = dynamic_cast<QVChannel*>(
        layer->getObjectFolder().getChildWithID(TXTextLayout::kCreditScrollLineSpacingID));
    ASSERT_NE(spacing, nullptr);
    for (const double endOffset : {0.0, 30.0}) {
        SCOPED_TRACE(endOffset);
        b->getEndOffsetChan()->setValue(kCMTimeZero, endOffset);
        // The rate the offset node keeps as it evaluates (an older
        // behaviour's node keeps none of its own).
        b->getMajorVersionChan()->setValue(kCMTimeZero, major);
        b->getMinorVersionChan()->setValue(kCMTimeZero, minor);
        (void)node(b, 1)->getOffset(frame(10));
        const double rate = b->getLastScrollRate();
        ASSERT_GT(rate, 10.0);
        b->getMajorVersionChan()->setValue(kCMTimeZero, 5.0);
        b->getMinorVersionChan()->setValue(kCMTimeZero, 6.0);
        // The layer's height without any spread.
        b->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, 0);
        layer->invalidateLayout();
        layer->doLayout(QVRenderState(kCMTimeZero));
        ASSERT_EQ(spacing->getValueAsDouble(kCMTimeZero), 0.0);
        KWRect<double> bounds;
        layer->getTypographicBounds(&bounds, QVRenderState(kCMTimeZero), true, false);
        ASSERT_GT(bounds.height, 10.0);

        b->getAdaptiveLineSpacingChan()->setValue(kCMTimeZero, 2);
        layer->invalidateLayout();
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getAdaptiveLineSpacingMode(), 2);
        // The 249 stays even with an end offset of 30, where the current rules would count 219
        // frames. The offset can therefore affect the result only through the rate.
        const double slack = (250.0 - 1.0) * rate - (bounds.height + 540.0);
        ASSERT_GT(slack, 0.0);
        EXPECT_NEAR(spacing->getValueAsDouble(kCMTimeZero), slack / 1.0, 1e-6) << "one gap between two paragraphs";
    }
}

} // namespace txtextscrollbehavior_test
