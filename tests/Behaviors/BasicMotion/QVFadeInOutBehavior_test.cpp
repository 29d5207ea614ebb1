// Fade In/Fade Out on a layer's opacity: the ramps of a 100-frame
// behaviour, the offsets, overlapping ramps, fades of zero length, an
// object of opacity 0, nodes that are not elements, batches against single
// reads, copies and cloned nodes.

#include "BasicMotionTestKit.h"

#include <Talvex/CompositorObject/QVCamera.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurveNodeParam.h>

#include <memory>
#include <vector>

namespace bhmotiontest {
namespace {


// Attaches a Fade In/Fade Out behaviour to a node, sets its channels and reads the opacity that
// results at chosen frames. The fade factor scales the object's own opacity, with an exception for
// an object at 0. Ramps are counted from the first and last frames of the extent, so a 100-frame
// behaviour at frame 0 ends its fade-out at frame 99. The remaining tests compare batch with
// single reads and check what copies and cloned curve nodes keep.
class FadeInOutTest : public BasicMotionFixture {
protected:
    QVFadeInOutBehavior* fade(double start, double frames, QVSceneNode* node = nullptr)
    {
        return apply<QVFadeInOutBehavior>(QVFadeInOutBehavior_Factory::_instance, start, frames, node);
    }
};

TEST_F(FadeInOutTest, FactorsFollowTheRampsAndOffsets)
{
    struct Case {
        const char* what;
        double fadeIn, fadeOut, startOffset, endOffset, frame, want;
    };
    // With 20-frame ramps, frame 10 gives 10/20 = 0.5 and frame 89 gives (99 - 89)/20 = 0.5. A
    // start offset of 10 moves the ramp, so frame 20 gives (20 - 10)/20; an end offset of 10 makes
    // 89 the end, so frame 79 gives 10/20. A zero length means no ramp, with full opacity even on
    // the edge frame. Lengths need not be whole: 1/2.5 = 0.4.
    const Case cases[] = {
        {"first frame", 20, 20, 0, 0, 0, 0},
        {"halfway in", 20, 20, 0, 0, 10, 0.5},
        {"in at 20", 20, 20, 0, 0, 20, 1},
        {"held at 79", 20, 20, 0, 0, 79, 1},
        {"halfway out", 20, 20, 0, 0, 89, 0.5},
        {"last frame", 20, 20, 0, 0, 99, 0},
        {"start offset: transparent", 20, 20, 10, 0, 5, 0},
        {"start offset: begins", 20, 20, 10, 0, 10, 0},
        {"start offset: halfway", 20, 20, 10, 0, 20, 0.5},
        {"end offset: halfway out", 20, 20, 0, 10, 79, 0.5},
        {"end offset: out", 20, 20, 0, 10, 89, 0},
        {"end offset: stays out", 20, 20, 0, 10, 95, 0},
        {"no fade-in", 0, 20, 0, 0, 0, 1},
        {"no fade-out", 20, 0, 0, 0, 99, 1},
        {"fractional fade-in", 2.5, 20, 0, 0, 1, 0.4},
    };
    // One behaviour serves all cases, so each case must set all four channels or values from the
    // previous one would carry over.
    auto* b = fade(0, 100);
    for (const Case& c : cases) {
        b->getFadeInTimeChannel()->setValue(kCMTimeZero, c.fadeIn);
        b->getFadeOutTimeChannel()->setValue(kCMTimeZero, c.fadeOut);
        b->getStartOffsetChannel()->setValue(kCMTimeZero, c.startOffset);
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        EXPECT_NEAR(opacity(c.frame), c.want, 1e-12) << c.what;
    }
}

TEST_F(FadeInOutTest, FadeLengthsAreNeverNegative)
{
    QVFadeInOutBehavior* b = fade(0, 100);
    struct Case {
        QVChannelDouble* channel;
        double set, read;
    };
    // A negative length reads back as 0, while a start offset may be negative and keeps its -5.
    // The 12 shows that positive lengths pass unchanged.
    const Case cases[] = {
        {b->getFadeInTimeChannel(), -5, 0},
        {b->getFadeOutTimeChannel(), -1, 0},
        {b->getFadeInTimeChannel(), 12, 12},
        {b->getStartOffsetChannel(), -5, -5},
    };
    for (const Case& c : cases) {
        c.channel->setValue(kCMTimeZero, c.set);
        EXPECT_DOUBLE_EQ(c.channel->getValueAsDouble(kCMTimeZero), c.read) << c.channel->getName().toUTF8() << " " << c.set;
    }
}

TEST_F(FadeInOutTest, OutsideTheBehaviourTheOpacityIsUnchanged)
{
    opacityChannel().setValue(kCMTimeZero, 0.6);
    fade(10, 100);
    // The extent covers frames 10 to 109, so 5 lies before it and 110 is the first frame after it.
    EXPECT_NEAR(opacity(5), 0.6, 1e-12);
    EXPECT_NEAR(opacity(110), 0.6, 1e-12);
    // Ten frames into the default 20-frame fade-in the factor is 0.5, and 0.6 * 0.5 = 0.3.
    EXPECT_NEAR(opacity(20), 0.3, 1e-12);
}

TEST_F(FadeInOutTest, OverlappingRampsNeverReachOne)
{
    fade(0, 30);
    double highest = 0;
    for (int f = 0; f < 30; ++f)
        highest = std::max(highest, opacity(f));
    // The smaller ramp wins; they are not multiplied. At frame 14 the fade-in gives 14/20 = 0.7
    // and the fade-out (29 - 14)/20 = 0.75, and frame 15 mirrors this. A product would give 0.525.
    EXPECT_NEAR(highest, 0.7, 1e-12);
    EXPECT_NEAR(opacity(14), 0.7, 1e-12);
    EXPECT_NEAR(opacity(15), 0.7, 1e-12);
}

TEST_F(FadeInOutTest, AnInvisibleObjectStillFadesIn)
{
    opacityChannel().setValue(kCMTimeZero, 0);
    fade(0, 100);
    // Scaling an opacity of 0 would stay at 0, so during the behaviour such an object fades as if
    // its own opacity were 1.
    EXPECT_NEAR(opacity(10), 0.5, 1e-12);
    EXPECT_EQ(opacity(50), 1.0);
    EXPECT_EQ(opacity(120), 0.0) << "after the behaviour the opacity is its own again";
}

TEST_F(FadeInOutTest, ABatchEqualsSingleReads)
{
    fade(0, 100);
    std::vector<double> batch(100);
    QVCurveNode outside;
    opacityChannel().getSamples(&outside, frame(0), frame(1), 100, nullptr, batch.data());
    // Equality is exact, so the batch path has to do the same arithmetic as the single read and
    // not merely come close.
    for (int f = 0; f < 100; ++f)
        EXPECT_EQ(batch[f], opacity(f)) << f;
}

TEST_F(FadeInOutTest, NodesThatAreNotElementsAreLeftAlone)
{
    auto* camera = dynamic_cast<QVCamera*>(_app.createSceneNode(kCameraClassID, KWString("Camera"), 0));
    ASSERT_NE(camera, nullptr);
    scene().addRootNodeBefore(camera, nullptr);
    auto* b = fade(0, 100, camera);
    // Attaching to a camera succeeds, but without an opacity to drive no curve node is made.
    EXPECT_TRUE(b->getCurveNodes().empty());
    EXPECT_FALSE(b->hasAffectedChannels());
}

TEST_F(FadeInOutTest, CopiesAndClonedNodesKeepTheirBehaviour)
{
    auto* b = fade(0, 100);
    b->getFadeInTimeChannel()->setValue(kCMTimeZero, 5);
    std::unique_ptr<QVBehavior> copy(QVFadeInOutBehavior_Factory::_instance->createBehaviorCopy(b, 0));
    auto* f = dynamic_cast<QVFadeInOutBehavior*>(copy.get());
    ASSERT_NE(f, nullptr);
    // 5 differs from the default of 20, so the value must have come from the source.
    EXPECT_EQ(f->getFadeInTimeChannel()->getValueAsDouble(kCMTimeZero), 5.0);
    ASSERT_EQ(b->getCurveNodes().size(), 1u);
    std::unique_ptr<QVCurveNode> clone(b->getCurveNodes()[0]->cloneNode());
    auto* node = dynamic_cast<QVFadeInOutCurveNode*>(clone.get());
    ASSERT_NE(node, nullptr);
    // The cloned node refers to the same behaviour as its source, not to a copy of it.
    EXPECT_EQ(node->getFadeBehavior(), b);
    std::unique_ptr<QVBehavior> grow(QVGrowShrinkBehavior_Factory::_instance->createBehavior(KWString("G"), 0));
    // Assignment between different kinds of behaviour is refused by an exception, not ignored.
    EXPECT_THROW(*b = *grow, std::bad_cast);
}

} // namespace
} // namespace bhmotiontest
