// Grow/Shrink on a layer's scale: the three increment types through the
// driven X and Y components, the clamp at 0, the vanishing target, the
// curvature, spans that are not positive, attaching before a scene, the
// inspector's visibility and the HUD values.

#include "BasicMotionTestKit.h"

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelScale.h>

#include <cmath>
#include <memory>
#include <vector>

namespace bhmotiontest {
namespace {

// Attaches Grow/Shrink to a layer and reads the driven scale at chosen frames. The increment type
// picks the formula: 0 adds a rate per second, 1 eases towards a target, and 2 or more grows
// geometrically. It also decides which channel the HUD reads and writes and which channels the
// inspector shows. Two curve nodes, one for X and one for Y, carry the result and are added once
// the node is in a scene. Copies and clones are checked for what they keep.
class GrowShrinkTest : public BasicMotionFixture {
protected:
    QVGrowShrinkBehavior* grow(double start = 0, double frames = 61)
    {
        return apply<QVGrowShrinkBehavior>(QVGrowShrinkBehavior_Factory::_instance, start, frames);
    }
};

TEST_F(GrowShrinkTest, TheDefaultsChangeNothing)
{
    auto* b = grow();
    EXPECT_EQ(b->getIncrementTypeChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_TRUE(b->areNodesAdded());
    // The default type is geometric, and its default target leaves a factor of 1 at each of these
    // frames.
    for (double f : {0.0, 15.0, 30.0, 60.0}) {
        EXPECT_DOUBLE_EQ(scaleX(f), 1.0) << f;
        EXPECT_DOUBLE_EQ(scaleY(f), 1.0) << f;
    }
}

TEST_F(GrowShrinkTest, ChangesFollowTheIncrementType)
{
    // 61 frames: the last frame is 60, two seconds after the start.
    struct Case {
        const char* what;
        int type;
        double rateX, rateY, destX, destY, curvature, endOffset, frame, wantX, wantY;
    };
    // Frame 15 is a quarter of the 60-frame span. Full curvature turns 0.25 into (1 - cos(π/4))/2,
    // about 0.146, so the scale is about 1.146 where a straight ramp would give 1.25.
    const double quarter = (1 - std::cos(M_PI / 4)) / 2;
    // Type 0 at frame 30 is 1 + 0.5 * 1 s = 1.5, and an end offset of 30 holds that value at frame
    // 45. A rate of -2 would reach -3 after two seconds and is clamped to 0. Type 2 with target 1
    // ends at factor 2, so halfway it is √2. Factors under 0.01 are raised to 0.01 on the way:
    // targets -1 and -0.995 both give √0.01 = 0.1 at half.
    const Case cases[] = {
        {"rate 0.5, one second in", 0, 0.5, 0.5, 0, 0, 0, 0, 30, 1.5, 1.5},
        {"rate 0.5, last frame", 0, 0.5, 0.5, 0, 0, 0, 0, 60, 2.0, 2.0},
        {"rate held after the end offset", 0, 0.5, 0.5, 0, 0, 0, 30, 45, 1.5, 1.5},
        {"rate per axis", 0, 0.5, -0.25, 0, 0, 0, 0, 30, 1.5, 0.75},
        {"negative rate clamped at 0", 0, -2, -2, 0, 0, 0, 0, 60, 0.0, 0.0},
        {"eased target at half", 1, 0, 0, 1, 1, 1, 0, 30, 1.5, 1.5},
        {"eased target at a quarter", 1, 0, 0, 1, 1, 1, 0, 15, 1 + quarter, 1 + quarter},
        {"geometric target 1 at half", 2, 0, 0, 1, 1, 0, 0, 30, std::sqrt(2.0), std::sqrt(2.0)},
        {"geometric target −1 at the end", 2, 0, 0, -1, -1, 0, 0, 60, 0.0, 0.0},
        {"geometric target −1 at half", 2, 0, 0, -1, -0.995, 0, 0, 30, 0.1, 0.1},
        {"type above 2 is geometric", 7, 0, 0, 1, 1, 0, 0, 30, std::sqrt(2.0), std::sqrt(2.0)},
    };
    auto* b = grow();
    for (const Case& c : cases) {
        // The behaviour is shared by all cases, so each of its channels in the table is set every
        // time, including those the type ignores.
        b->getIncrementTypeChannel()->setValue(kCMTimeZero, c.type);
        b->getScaleRateChannel()->setValue(kCMTimeZero, c.rateX, c.rateY);
        b->getScaleDestChannel()->setValue(kCMTimeZero, c.destX, c.destY);
        b->getCurvatureChannel()->setValue(kCMTimeZero, c.curvature);
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        EXPECT_NEAR(scaleX(c.frame), c.wantX, 1e-12) << c.what;
        EXPECT_NEAR(scaleY(c.frame), c.wantY, 1e-12) << c.what;
        // Z has no curve node and must stay at 1 whatever the type does to X and Y.
        EXPECT_EQ(scaleZ(c.frame), 1.0) << c.what;
        EXPECT_EQ(scaleX(61), 1.0) << c.what << ": one frame after the extent";
    }
    // The vanishing target is exactly 0 at the end frame.
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 2);
    b->getScaleDestChannel()->setValue(kCMTimeZero, -1, -1);
    // The 0.01 floor used on the way would leave 0.01 here, so the end frame needs its own exact
    // 0.
    EXPECT_EQ(scaleX(60), 0.0);
}

TEST_F(GrowShrinkTest, ASpanThatIsNotPositiveLeavesTheScale)
{
    struct Case {
        const char* what;
        double frames, endOffset;
    };
    // The span runs from the first frame to the last one less the end offset: 0 - 0 = 0 for a
    // single frame, and 30 - 30 = 0 for 31 frames. With nothing to divide by, the scale is left as
    // it is despite the rate of 1.
    const Case cases[] = {{"one frame", 1, 0}, {"an end offset as long as the behaviour", 31, 30}};
    for (const Case& c : cases) {
        auto* b = grow(0, c.frames);
        b->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
        b->getScaleRateChannel()->setValue(kCMTimeZero, 1, 1);
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        for (double f = 0; f < c.frames; f += 1)
            EXPECT_EQ(scaleX(f), 1.0) << c.what << " " << f;
        // Detached before it is deleted, so the layer keeps no pointer to it and the next case
        // starts without a second behaviour on the same scale.
        layer()->removeBehavior(b);
        delete b;
    }
}

TEST_F(GrowShrinkTest, NodesGoInOnceTheNodeIsInAScene)
{
    QVLayer* outside = makeLayer("Outside");
    auto* b = dynamic_cast<QVGrowShrinkBehavior*>(
        QVGrowShrinkBehavior_Factory::_instance->createBehavior(KWString("G"), 0));
    outside->addBehavior(b, nullptr);
    // The layer is not in a scene yet, so attaching alone adds no nodes.
    EXPECT_FALSE(b->areNodesAdded());
    EXPECT_TRUE(b->getCurveNodes().empty());
    scene().addRootNodeBefore(outside, nullptr);
    EXPECT_TRUE(b->areNodesAdded());
    // One node for X and one for Y; entering the scene is what created them.
    EXPECT_EQ(b->getCurveNodes().size(), 2u);
    b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(61)));
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
    b->getScaleRateChannel()->setValue(kCMTimeZero, 0.5, 0.5);
    EXPECT_NEAR(scaleX(30, outside), 1.5, 1e-12);
    // Joining the scene again adds nothing more.
    b->didAddSceneNodeToScene(&scene());
    // The call repeats the notification by hand. Without the guard behind areNodesAdded() the
    // layer would end up with four nodes and the change applied twice.
    EXPECT_EQ(b->getCurveNodes().size(), 2u);
}

TEST_F(GrowShrinkTest, ACopyAndAClonedNodeKeepWhatTheyHad)
{
    auto* b = grow();
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    b->getScaleDestChannel()->setValue(kCMTimeZero, 0.25, 0.5);
    std::unique_ptr<QVBehavior> copy(QVGrowShrinkBehavior_Factory::_instance->createBehaviorCopy(b, 0));
    auto* g = dynamic_cast<QVGrowShrinkBehavior*>(copy.get());
    ASSERT_NE(g, nullptr);
    // The copy sits on no node, so it does not inherit the source's state of having its nodes
    // added.
    EXPECT_FALSE(g->areNodesAdded());
    EXPECT_EQ(g->getScaleDestChannel()->getY().getValueAsDouble(kCMTimeZero), 0.5);
    for (QVBehaviorCurveNode* n : b->getCurveNodes()) {
        auto* node = dynamic_cast<QVGrowShrinkCurveNode*>(n);
        ASSERT_NE(node, nullptr);
        std::unique_ptr<QVCurveNode> clone(node->cloneNode());
        auto* same = dynamic_cast<QVGrowShrinkCurveNode*>(clone.get());
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(same->getGrowShrinkBehavior(), b);
        // The axis has to survive cloning, since both nodes refer to the same behaviour and only
        // isX() tells which component they drive.
        EXPECT_EQ(same->isX(), node->isX());
    }
    std::unique_ptr<QVBehavior> fade(QVFadeInOutBehavior_Factory::_instance->createBehavior(KWString("F"), 0));
    EXPECT_THROW(*b = *fade, std::bad_cast);
    *g = static_cast<QVBehavior&>(*b);
    // The assignment goes through the base class, as in the throwing case above, but here both
    // sides are Grow/Shrink and it succeeds.
    EXPECT_EQ(g->getScaleDestChannel()->getX().getValueAsDouble(kCMTimeZero), 0.25);
}

TEST_F(GrowShrinkTest, TheInspectorShowsWhatTheTypeUses)
{
    auto* a = grow();
    auto* b = grow();
    auto hidden = [](QVChannelBase* c) { return c->testFlag(0x400000); };
    struct Case {
        int typeA, typeB;
        bool rateHidden, destHidden, curvatureOn;
    };
    // The rate is hidden when no selected behaviour has type 0, and the target when all of them
    // have it. Curvature is on only if none is geometric. The mixed pair 0 and 2 therefore shows
    // both channels and turns curvature off.
    const Case cases[] = {
        {0, 0, false, true, true}, {1, 1, true, false, true}, {2, 2, true, false, false}, {0, 2, false, false, false}};
    for (const Case& c : cases) {
        a->getIncrementTypeChannel()->setValue(kCMTimeZero, c.typeA);
        b->getIncrementTypeChannel()->setValue(kCMTimeZero, c.typeB);
        QVBehaviorPtrList list{a, b};
        // One call on a must update each behaviour in the list, which is why the loop below checks
        // b as well.
        a->updateHiddenFlags(list);
        for (QVGrowShrinkBehavior* g : {a, b}) {
            EXPECT_EQ(hidden(g->getScaleRateChannel()), c.rateHidden) << c.typeA << c.typeB;
            EXPECT_EQ(hidden(g->getScaleDestChannel()), c.destHidden) << c.typeA << c.typeB;
            EXPECT_EQ(g->getCurvatureChannel()->isEnabled(), c.curvatureOn) << c.typeA << c.typeB;
        }
    }
    // Changing the type alters which channels are visible, so it has to rebuild the inspector;
    // changing a rate does not.
    EXPECT_TRUE(a->isRebuildUIChannel(a->getIncrementTypeChannel()));
    EXPECT_FALSE(a->isRebuildUIChannel(a->getScaleRateChannel()));
}

TEST_F(GrowShrinkTest, TheHUDEditsTheChannelOfTheType)
{
    auto* b = grow(0, 60);
    // Values the HUD would not return here, so an output that was never written shows up.
    double x = 7, y = 7;
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
    b->setHUDScaleRates(0.5, 0.25);
    b->getHUDScaleRates(&x, &y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.25);
    EXPECT_EQ(b->getScaleRateChannel()->getX().getValueAsDouble(kCMTimeZero), 0.5);
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 2);
    // Under type 2 the same setter writes the target channel and not the rate.
    b->setHUDScaleRates(1, 2);
    EXPECT_EQ(b->getScaleDestChannel()->getY().getValueAsDouble(kCMTimeZero), 2.0);
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 5);
    x = y = 9;
    b->getHUDScaleRates(&x, &y);
    // For type 5 the getter leaves its outputs alone, so a caller must initialise them. The curve
    // differs here, treating types above 2 as geometric.
    EXPECT_EQ(x, 9.0);
    b->setHUDValueScale(3);
    EXPECT_EQ(b->getHUDValueScale(), 3.0);
    EXPECT_TRUE(b->getHUDValueScaleChannel()->testFlag(kQVChannelFlagHidden));
}

TEST_F(GrowShrinkTest, TheHUDShowsAnEasedTargetAsAChangePerFrameOfSeconds)
{
    // Type 1 divides the target's change by f = seconds of the extent / the
    // scene's frame rate: 60 frames at 30 fps give f = 2/30.
    auto* b = grow(0, 60);
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    struct Case {
        double destX, destY, hudX, hudY;
    };
    // Dividing by 2/30 is multiplying by 15, and the change is measured from scale 1: (1.5 - 1) *
    // 15 = 7.5, (0.25 - 1) * 15 = -11.25 and (2 - 1) * 15 = 15.
    for (const Case& c : {Case{1.5, 1, 7.5, 0}, Case{0.25, 2, -11.25, 15}, Case{1, 1, 0, 0}}) {
        b->getScaleDestChannel()->setValue(kCMTimeZero, c.destX, c.destY);
        double x = 9, y = 9;
        b->getHUDScaleRates(&x, &y);
        EXPECT_NEAR(x, c.hudX, 1e-12) << c.destX;
        EXPECT_NEAR(y, c.hudY, 1e-12) << c.destY;
    }
    b->setHUDScaleRates(3, 0);
    // The setter inverts the formula: 1 + 3 * 2/30 = 1.2, and a HUD value of 0 gives back the
    // unchanged scale 1.
    EXPECT_DOUBLE_EQ(b->getScaleDestChannel()->getX().getValueAsDouble(kCMTimeZero), 1.2);
    EXPECT_EQ(b->getScaleDestChannel()->getY().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(b->getScaleRateChannel()->getX().getValueAsDouble(kCMTimeZero), 0.0) << "the rate is not type 1's";
    // Either output may be left out.
    double y = 9;
    b->getHUDScaleRates(nullptr, &y);
    EXPECT_NEAR(y, 0.0, 1e-12);

    // An extent of no length makes f zero: the HUD shows (0, 0) whatever the
    // target, and setting writes the unchanged scale 1.
    auto* empty = grow(0, 0);
    empty->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    empty->getScaleDestChannel()->setValue(kCMTimeZero, 1.5, 0.5);
    double x = 9;
    y = 9;
    empty->getHUDScaleRates(&x, &y);
    // The starting value of 9 shows that both outputs are really written, unlike for type 5.
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    empty->setHUDScaleRates(4, 4);
    EXPECT_EQ(empty->getScaleDestChannel()->getX().getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_EQ(empty->getScaleDestChannel()->getY().getValueAsDouble(kCMTimeZero), 1.0);
}

TEST_F(GrowShrinkTest, ABatchEqualsSingleReads)
{
    // 70 frames over a 61-frame behaviour that starts at frame 5: samples
    // before, inside and after it, on both driven axes.
    auto* b = grow(5, 61);
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    b->getScaleDestChannel()->setValue(kCMTimeZero, 2, 0.5);
    b->getCurvatureChannel()->setValue(kCMTimeZero, 0.5);
    for (int axis = 0; axis < 2; ++axis) {
        auto& scale = transform()->getScaleChannel();
        QVChannel& c = axis == 0 ? static_cast<QVChannel&>(scale.getX()) : static_cast<QVChannel&>(scale.getY());
        std::vector<double> batch(70);
        QVCurveNode outside;
        c.getSamples(&outside, frame(0), frame(1), 70, nullptr, batch.data());
        // The comparison is exact on both axes, with different targets so that a mix-up of X and Y
        // would show.
        for (int f = 0; f < 70; ++f)
            EXPECT_EQ(batch[f], axis == 0 ? scaleX(f) : scaleY(f)) << axis << " " << f;
        EXPECT_EQ(batch[0], 1.0);
        // Frame 35 lies in the middle of the extent, frames 5 to 65. Without this check the batch
        // would also match if the behaviour drove nothing.
        EXPECT_NE(batch[35], 1.0) << axis;
        EXPECT_EQ(batch[69], 1.0);
    }
}

} // namespace
} // namespace bhmotiontest
