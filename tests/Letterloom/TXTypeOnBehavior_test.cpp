// The type-on behaviour: the layer's type-on end across the behaviour's
// extent, the fade-in switch, attachment, removal, copies and batches.

#include "TextBehaviorFixture.h"

#include <Letterloom/TXFadeOnCurveNode.h>
#include <Letterloom/TXTypeOnBehavior.h>
#include <Letterloom/TXTypeOnCurveNode.h>

#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelPercent.h>

#include <memory>
#include <typeinfo>

namespace txtypeonbehavior_test {

// Checks how a type-on behaviour drives two channels of a text layer, its type-on end and its
// fade-in switch, through curve nodes that it adds on attachment. The two helpers read the layer's
// channels at a frame of the 25 fps scene, so a check sees the value after the behaviour has acted
// and not the behaviour's own settings. Most tests attach a behaviour with an extent in frames;
// those on loose behaviours and copies look at what exists before attachment.
class TypeOnTest : public txtest::TextBehaviorFixture {
protected:
    double typeOnEnd(double f) { return layerChannel(TXTextLayout::kTypeOnEndID)->getValueAsDouble(frame(f)); }
    double fadeIn(double f) { return layerChannel(TXTextLayout::kTypeOnFadeInID)->getValueAsDouble(frame(f)); }
};

TEST_F(TypeOnTest, ANewBehaviourCarriesItsChannels)
{
    std::unique_ptr<TXTypeOnBehavior> b(make<TXTypeOnBehavior>());
    struct Row {
        std::uint32_t id;
        double value;
        std::uint64_t flags;
    };
    for (const Row& r : {Row{200, 0.0, 2}, Row{201, 1.0, 2}, Row{202, 0.0, 0}}) {
        auto* c = dynamic_cast<QVChannel*>(b->getRootChannel()->getChildWithID(r.id));
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_EQ(c->getValueAsDouble(kCMTimeZero), r.value) << r.id;
        // Only the low eight bits are compared, so higher flags may differ without failing the
        // test.
        EXPECT_EQ(c->getFlags() & 0xFF, kQVChannelFlagInHUD | r.flags) << r.id;
    }
    EXPECT_FALSE(b->getFadeOnChannel()->isKeyframable());
    EXPECT_EQ(b->getTypeOnNode(), nullptr);
    EXPECT_EQ(b->getLayerTypeOnEndChannel(), nullptr);
}

TEST_F(TypeOnTest, TheTypeOnEndRunsFromStartToEndAcrossTheExtent)
{
    TXTypeOnBehavior* b = attach<TXTypeOnBehavior>(0, 100);
    struct Case {
        double frame, start, end, want;
    };
    // The value is start + (end − start) × frame / 100, so running from 1 to 0 gives 0.01 at frame
    // 99. Frame 100 is tried only with an end of 1, which is also the layer's own value.
    const Case cases[] = {
        {0, 0, 1, 0.0},  {50, 0, 1, 0.5},  {99, 0, 1, 0.99}, {100, 0, 1, 1.0},
        {0, 1, 0, 1.0},  {50, 1, 0, 0.5},  {99, 1, 0, 0.01},
    };
    // The behaviour stays attached while its channels change, so each reading must reflect the new
    // start and end.
    for (const Case& c : cases) {
        b->getStartChannel()->setValue(kCMTimeZero, c.start);
        b->getEndChannel()->setValue(kCMTimeZero, c.end);
        EXPECT_NEAR(typeOnEnd(c.frame), c.want, 1e-12) << "frame " << c.frame << " from " << c.start;
    }
}

TEST_F(TypeOnTest, BeforeTheStartTheStartHoldsAndWhenInactiveTheLayersOwnValuePasses)
{
    layerChannel(TXTextLayout::kTypeOnEndID)->setValue(kCMTimeZero, 0.7);
    TXTypeOnBehavior* b = attach<TXTypeOnBehavior>(10, 50);
    b->getStartChannel()->setValue(kCMTimeZero, 0.2);
    EXPECT_NEAR(typeOnEnd(5), 0.7, 1e-12) << "before the extent the behaviour is not active";
    EXPECT_NEAR(typeOnEnd(10), 0.2, 1e-12);
    // The extent starts at 10 and lasts 50 frames, so it is over by frame 60.
    EXPECT_NEAR(typeOnEnd(70), 0.7, 1e-12) << "after the extent";
    b->getRootChannel()->disable(false);
    // Frame 30 is inside the extent. An active behaviour would give 0.2 + 0.8 × 20 / 50 = 0.52
    // here.
    EXPECT_NEAR(typeOnEnd(30), 0.7, 1e-12) << "switched off";
}

TEST_F(TypeOnTest, FadeOnDecidesTheLayersFadeInSwitch)
{
    ASSERT_EQ(fadeIn(0), 1.0) << "a new layer fades in";
    TXTypeOnBehavior* b = attach<TXTypeOnBehavior>(0, 100);
    // Frame 500 is far past the extent of 100: unlike the type-on end, the switch is overridden at
    // times outside it too.
    for (double f : {0.0, 50.0, 500.0})
        EXPECT_EQ(fadeIn(f), 0.0) << f;
    b->getFadeOnChannel()->setValue(kCMTimeZero, 1.0);
    // The layer's own switch is set to the opposite, so the 1 read below can only come from the
    // behaviour.
    layerChannel(TXTextLayout::kTypeOnFadeInID)->setValue(kCMTimeZero, 0.0);
    for (double f : {0.0, 50.0, 500.0})
        EXPECT_EQ(fadeIn(f), 1.0) << f;
}

TEST_F(TypeOnTest, AttachingMakesEachNodeOnceAndRemovingTakesThemOff)
{
    std::unique_ptr<QVGroup> group(new QVGroup(nullptr, KWString("Group"), 0));
    std::unique_ptr<TXTypeOnBehavior> loose(make<TXTypeOnBehavior>());
    loose->didAddToNode(group.get());
    EXPECT_EQ(loose->getTypeOnNode(), nullptr) << "no node off a text layer";
    EXPECT_TRUE(loose->getCurveNodes().empty());

    TXTypeOnBehavior* b = attach<TXTypeOnBehavior>(0, 100);
    // Attachment has already made the nodes. Loading twice more must find them and not add
    // duplicates, which would apply the behaviour repeatedly.
    b->sceneNodeDidLoad();
    b->sceneNodeDidLoad();
    EXPECT_EQ(b->getCurveNodes().size(), 2u);
    EXPECT_EQ(b->getLayerTypeOnEndChannel(), layerChannel(TXTextLayout::kTypeOnEndID));
    const auto affected = b->getAffectedChannels();
    ASSERT_EQ(affected.size(), 1u);
    EXPECT_EQ(affected.front(), layerChannel(TXTextLayout::kTypeOnFadeInID)) << "the fade-in channel comes last";
    EXPECT_NEAR(typeOnEnd(50), 0.5, 1e-12);

    layer->removeBehavior(b);
    // Once removed, the behaviour no longer belongs to the layer, so the test takes ownership and
    // can still inspect it.
    std::unique_ptr<TXTypeOnBehavior> removed(b);
    EXPECT_EQ(b->getTypeOnNode(), nullptr);
    EXPECT_EQ(b->getFadeOnNode(), nullptr);
    EXPECT_TRUE(b->getCurveNodes().empty());
    EXPECT_NEAR(typeOnEnd(50), 1.0, 1e-12) << "the layer's own end again";
    EXPECT_EQ(fadeIn(50), 1.0);
}

TEST_F(TypeOnTest, ABehaviourOutsideASceneIsInactive)
{
    std::unique_ptr<TXTextLayout> alone(TXTextLayout::create(KWString("Alone"), 0));
    std::unique_ptr<TXTypeOnBehavior> b(make<TXTypeOnBehavior>());
    // Four seconds long, so the time of one second used below is inside the extent and only the
    // missing scene makes the behaviour inactive.
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(4, 1)));
    alone->addBehavior(b.get(), nullptr);
    auto* end = dynamic_cast<QVChannel*>(alone->getObjectFolder().getDescendant(TXTextLayout::kTypeOnEndID));
    EXPECT_EQ(end->getValueAsDouble(CMTimeMake(1, 1)), 1.0);
    // When inactive, the second argument, the incoming value, is returned unchanged.
    EXPECT_EQ(b->getTypeOn(CMTimeMake(1, 1), 0.3), 0.3);
    // The test owns the behaviour and would destroy it before the layer, leaving the layer with a
    // dangling pointer, so it is taken off first.
    alone->removeBehavior(b.get());
}

TEST_F(TypeOnTest, CopiesStartUnattachedAndAssignmentChecksTheType)
{
    TXTypeOnBehavior* b = attach<TXTypeOnBehavior>(0, 100);
    b->getEndChannel()->setValue(kCMTimeZero, 0.4);
    TXTypeOnBehavior copy(*b, 0);
    EXPECT_EQ(copy.getEndChannel()->getValueAsDouble(kCMTimeZero), 0.4);
    EXPECT_EQ(copy.getTypeOnNode(), nullptr);
    EXPECT_EQ(copy.getLayerTypeOnEndChannel(), nullptr);

    std::unique_ptr<TXTypeOnBehavior> target(make<TXTypeOnBehavior>());
    // Assigned through the base class, so this also checks that the derived assignment is the one
    // that runs. Unlike the copy constructor, it takes over the pointer to the layer's channel.
    static_cast<QVBehavior&>(*target) = *b;
    EXPECT_EQ(target->getEndChannel()->getValueAsDouble(kCMTimeZero), 0.4);
    EXPECT_EQ(target->getLayerTypeOnEndChannel(), b->getLayerTypeOnEndChannel());
    EXPECT_EQ(target->getTypeOnNode(), nullptr) << "the nodes stay as they were";

    TXTextBehavior other(nullptr, KWString("Other"), 0);
    // Another kind of text behaviour is accepted by the compiler but fails the cast at run time.
    EXPECT_THROW(*target = other, std::bad_cast);
}

TEST_F(TypeOnTest, ABatchEqualsSingleEvaluations)
{
    TXTypeOnBehavior* b = attach<TXTypeOnBehavior>(10, 40);
    // The 25 samples run from frame 0 to 72 in steps of 3, so they fall before, inside and after
    // the extent of frames 10 to 50, and a batch has to switch between both paths.
    for (QVBehaviorCurveNode* node : b->getCurveNodes())
        expectBatchEqualsSingles(*node, frame(0), frame(3), 25);
}

} // namespace txtypeonbehavior_test
