// Ramp on position X: the ramp through its extent, the frame offsets (also
// crossing ones), the ease, and its adaptation to a new target's slider.

#include "ParameterTestKit.h"

#include <paramlink/QVChannelPercent.h>

namespace bhparamtest {
namespace {

class RampTest : public ParameterFixture {};

TEST_F(RampTest, RampsBetweenItsValuesAndHoldsThemAtTheOffsets)
{
    positionX()->setValue(kCMTimeZero, 1.0);
    auto* b = attach<QVRampBehavior>(QVRampBehavior_Factory::_instance, 0, 60);
    b->getStartValueChannel()->setValue(kCMTimeZero, 20);
    b->getEndValueChannel()->setValue(kCMTimeZero, 100);
    struct Case {
        const char* what;
        double startOffset, endOffset, curvature, frame, want;
    };
    const Case cases[] = {
        {"start", 0, 0, 0, 0, 21},
        {"middle", 0, 0, 0, 29.5, 61},
        {"last frame", 0, 0, 0, 59, 101},
        {"after the extent", 0, 0, 0, 60, 1},
        {"eased quarter", 0, 0, 1, 59 * 0.25, 21 + 80 * (1 - std::cos(M_PI / 4)) / 2},
        {"start offset: held", 10, 0, 0, 5, 21},
        {"start offset: ramp begins", 10, 0, 0, 10, 21},
        {"start offset: ramp middle", 10, 0, 0, 34.5, 61},
        {"end offset: ramp ends", 0, 10, 0, 49, 101},
        {"end offset: held", 0, 10, 0, 55, 101},
        {"single frame: before", 30, 29, 0, 29, 21},
        {"single frame: at it", 30, 29, 0, 30, 21},
        {"single frame: after", 30, 29, 0, 31, 101},
        {"crossing: before the ramp's start", 40, 30, 0, 35, 21},
        {"crossing: at it", 40, 30, 0, 40, 101},
        {"crossing: after", 40, 30, 0, 45, 101},
    };
    for (const Case& c : cases) {
        b->getStartOffsetChannel()->setValue(kCMTimeZero, c.startOffset);
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        b->getCurvatureChannel()->setValue(kCMTimeZero, c.curvature);
        EXPECT_NEAR(x(c.frame), c.want, 1e-9) << c.what;
    }
}

TEST_F(RampTest, OffsetsUseTheScenesTruncatingFrameTimes)
{
    // A frame at 30 fps is 5120 ticks of 1/153600 s: 2 frames and 0.6 of a
    // tick become exactly 2 frames' time, so the ramp runs over frames 2
    // to 59.
    auto* b = attach<QVRampBehavior>(QVRampBehavior_Factory::_instance, 0, 60);
    b->getEndValueChannel()->setValue(kCMTimeZero, 57);
    b->getStartOffsetChannel()->setValue(kCMTimeZero, 2 + 0.6 / 5120);
    EXPECT_EQ(x(2), 0.0);
    EXPECT_NEAR(x(3), 1.0, 1e-9); // 57 over frames 2 to 59
}

TEST_F(RampTest, KeepsItsShareOfTheSliderOnANewTarget)
{
    auto* b = dynamic_cast<QVRampBehavior*>(QVRampBehavior_Factory::_instance->createBehavior(KWString("R"), 0));
    std::unique_ptr<QVBehavior> owned(b);
    b->getEndValueChannel()->setValue(kCMTimeZero, 50);
    b->conformToChannel(sliderChannel(0, 100), true);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 50.0);
    b->conformToChannel(sliderChannel(0, 200), true);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    EXPECT_EQ(b->getEndValueChannel()->getSliderMax(), 200.0);
    // An unbounded angle: sliders over a full turn, no rescale.
    b->conformToChannel(sliderChannel(-bhparam::kFloatMax, bhparam::kFloatMax, bhparam::kDegreesScale), true);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    EXPECT_NEAR(b->getStartValueChannel()->getSliderMax(), 2 * M_PI, 1e-12);
    EXPECT_EQ(b->getStartValueChannel()->getSliderMin(), 0.0);
    // A previous target with a zero range gives no factor at all.
    b->conformToChannel(sliderChannel(5, 5), true);
    b->conformToChannel(sliderChannel(0, 300), true);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 100.0);
}

TEST_F(RampTest, LeavesTheTargetWithoutAScene)
{
    auto* b = dynamic_cast<QVRampBehavior*>(QVRampBehavior_Factory::_instance->createBehavior(KWString("R"), 0));
    std::unique_ptr<QVBehavior> owned(b);
    b->getStartValueChannel()->setValue(kCMTimeZero, 5);
    EXPECT_EQ(b->solveNode(0, frame(3), 0, 2.0), 2.0);
}

} // namespace
} // namespace bhparamtest
