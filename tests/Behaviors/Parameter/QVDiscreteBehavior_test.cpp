// Discrete and Clamp on position X: their tables, and the Discrete step in
// an angle's units.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVClampBehavior.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

namespace bhparamtest {
namespace {

// Attaches Discrete or Clamp to a channel over frames 0 to 29, sets the behaviour's parameters and
// the channel's own value, and reads the result at a frame inside the extent. The case tables
// reuse one attached behaviour, so a row has to write every value its result depends on. The last
// test reads no values and checks which bounds the interface shows.
class ReshapeTest : public ParameterFixture {};

TEST_F(ReshapeTest, DiscreteSnapsToItsGrid)
{
    auto* b = attach<QVDiscreteBehavior>(QVDiscreteBehavior_Factory::_instance, 0, 30);
    struct Case {
        double step, offset, input, want;
    };
    // The result is the highest grid line offset + n × step not above the input, so it rounds
    // down, not towards zero: step 10, offset 3, input 2 gives n = -1 and -7. An input a hair
    // below a line counts as on it. Steps of 0.0005, 0 and -3 leave the input as it is.
    const Case cases[] = {
        {10, 0, 0, 0},    {10, 0, 9.99, 0},  {10, 0, 10, 10},      {10, 0, 15, 10},
        {10, 0, -0.5, -10}, {10, 3, 12, 3},  {10, 3, 13, 13},      {10, 3, 2, -7},
        {10, 23, 12, 3},  {10, 0, 9.9999999999, 10}, {0.0005, 0, 1.23456, 1.23456}, {0, 0, 4.5, 4.5},
        {-3, 0, 4.5, 4.5},
    };
    for (const Case& c : cases) {
        b->getStepChannel()->setMin(-10);
        b->getStepChannel()->setValue(kCMTimeZero, c.step);
        b->getOffsetChannel()->setValue(kCMTimeZero, c.offset);
        positionX()->setValue(kCMTimeZero, c.input);
        EXPECT_NEAR(x(10), c.want, 1e-9) << c.step << " " << c.offset << " " << c.input;
    }
    // Outside the extent the input.
    EXPECT_EQ(x(40), positionX()->getCurveValueForNode(frame(40), nullptr));
}

TEST_F(ReshapeTest, DiscreteOnAnAngleStepsInItsUnits)
{
    QVChannel* rotationZ = channelOf(layer()->getRotationChannel(), 2);
    auto* b = attach<QVDiscreteBehavior>(QVDiscreteBehavior_Factory::_instance, 0, 30, rotationZ);
    EXPECT_NEAR(b->getStepChannel()->getDisplayScale(), bhparam::kDegreesScale, 1e-12);
    b->getStepChannel()->setValue(kCMTimeZero, M_PI / 4); // 45°
    // In radians: 1.0 / (π/4) is about 1.27, so one whole step remains.
    rotationZ->setValue(kCMTimeZero, 1.0);
    EXPECT_NEAR(rotationZ->getValueAsDouble(frame(1)), M_PI / 4, 1e-12);
}

TEST_F(ReshapeTest, ClampKeepsTheValueInsideItsBounds)
{
    auto* b = attach<QVClampBehavior>(QVClampBehavior_Factory::_instance, 0, 30);
    struct Case {
        int op;
        double lo, hi, input, want;
    };
    // Operation 0 applies the lower bound, 1 the upper, 2 both, and the unknown 5 neither. With
    // crossed bounds (10, 0) the upper one wins, since it is applied last: 5 is raised to 10, then
    // cut to 0.
    const Case cases[] = {
        {2, 0, 10, -5, 0}, {2, 0, 10, 5, 5}, {2, 0, 10, 15, 10}, {0, 0, 10, 15, 15}, {0, 0, 10, -5, 0},
        {1, 0, 10, -5, -5}, {1, 0, 10, 15, 10}, {2, 10, 0, -5, 0}, {2, 10, 0, 5, 0}, {2, 10, 0, 15, 0},
        {0, 10, 0, 5, 10}, {5, 0, 10, 15, 15},
    };
    for (const Case& c : cases) {
        b->getOperationChannel()->setValue(kCMTimeZero, c.op);
        b->getMinChannel()->setValue(kCMTimeZero, c.lo);
        b->getMaxChannel()->setValue(kCMTimeZero, c.hi);
        positionX()->setValue(kCMTimeZero, c.input);
        EXPECT_EQ(x(10), c.want) << c.op << " " << c.lo << " " << c.hi << " " << c.input;
    }
}

TEST_F(ReshapeTest, ClampShowsTheBoundsItsSelectionUses)
{
    auto* a = attach<QVClampBehavior>(QVClampBehavior_Factory::_instance, 0, 30);
    auto* b = attach<QVClampBehavior>(QVClampBehavior_Factory::_instance, 0, 30);
    a->getOperationChannel()->setValue(kCMTimeZero, 0);
    b->getOperationChannel()->setValue(kCMTimeZero, 1);
    // A bound stays visible for the whole selection if one selected behaviour uses it.
    QVBehaviorPtrList both{a, b};
    a->updateHiddenFlags(both);
    for (QVClampBehavior* c : {a, b}) {
        EXPECT_FALSE(c->getMinChannel()->testFlag(kQVChannelFlagHiddenForNow));
        EXPECT_FALSE(c->getMaxChannel()->testFlag(kQVChannelFlagHiddenForNow));
    }
    QVBehaviorPtrList one{a};
    a->updateHiddenFlags(one);
    EXPECT_FALSE(a->getMinChannel()->testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(a->getMaxChannel()->testFlag(kQVChannelFlagHiddenForNow));
    EXPECT_TRUE(a->isRebuildUIChannel(a->getOperationChannel()));
}

} // namespace
} // namespace bhparamtest
