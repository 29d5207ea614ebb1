// Overshoot on position X over a 2-second extent: the ramp, the overshoot
// just after it, the ring crossing End Value every sixth of the ring, the
// exact end, the ease-in, equal values, a falling ramp, and settings driven
// to zero.

#include "ParameterTestKit.h"

#include <paramlink/QVChannelPercent.h>

namespace bhparamtest {
namespace {

class OvershootTest : public ParameterFixture {
protected:
    BHOvershootBehavior* overshoot(double from, double to)
    {
        auto* b = attach<BHOvershootBehavior>(BHOvershootBehavior_Factory::_instance, 0, 61);
        b->getStartValueChannel()->setValue(kCMTimeZero, from);
        b->getEndValueChannel()->setValue(kCMTimeZero, to);
        return b;
    }
    /// Position X at u of the span (frames 0 to 60).
    double atU(double u) { return x(60 * u); }
};

TEST_F(OvershootTest, RampsOvershootsAndRingsIntoTheEndValue)
{
    overshoot(0, 100);
    EXPECT_NEAR(atU(0), 0, 1e-9);
    EXPECT_NEAR(atU(0.35 / 2), 50, 1e-9);
    EXPECT_NEAR(atU(0.35), 100, 1e-9);
    // The ring leaves 100 upwards at once.
    EXPECT_GT(atU(0.35 + 0.02), 100.5);
    // Three cycles: End Value at every sixth of the ring, each swing smaller.
    double previousSwing = 1e9;
    for (int k = 0; k <= 6; ++k) {
        const double u = 0.35 + 0.65 * k / 6;
        EXPECT_NEAR(atU(u), 100, 1e-6) << k;
        if (k < 6) {
            const double swing = std::fabs(atU(u + 0.65 / 12) - 100);
            EXPECT_LT(swing, previousSwing) << k;
            EXPECT_GT(swing, 0) << k;
            previousSwing = swing;
        }
    }
    EXPECT_EQ(atU(1), 100.0);
    EXPECT_EQ(x(61), 0.0); // after the extent
}

TEST_F(OvershootTest, AccelerationEasesInAndTheRingFollowsTheArrivalSpeed)
{
    BHOvershootBehavior* b = overshoot(0, 100);
    const double straight = atU(0.35 + 0.65 / 12) - 100;
    b->getAccelerationChannel()->setValue(kCMTimeZero, 0.5);
    // Slow start: below the straight line early on.
    EXPECT_LT(atU(0.35 * 0.2), 20);
    EXPECT_NEAR(atU(0.35), 100, 1e-9);
    // Arrival speed 2 / (2 − 0.5): the first swing grows by that factor.
    EXPECT_NEAR(atU(0.35 + 0.65 / 12) - 100, straight * 2 / 1.5, 1e-6);
}

TEST_F(OvershootTest, EqualValuesFallingRampsAndDegenerateSettings)
{
    BHOvershootBehavior* b = overshoot(30, 30);
    for (double u : {0.0, 0.2, 0.5, 0.9})
        EXPECT_NEAR(atU(u), 30, 1e-9) << u;
    b->getEndValueChannel()->setValue(kCMTimeZero, 0);
    EXPECT_LT(atU(0.35 + 0.02), -0.5);
    b->getStartOffsetChannel()->setValue(kCMTimeZero, 10);
    EXPECT_EQ(x(5), 30.0);
    b->getStartOffsetChannel()->setValue(kCMTimeZero, 0);
    // Driven to 0 past the channels' limits: used as 0.01, finite.
    for (QVChannel* c : {static_cast<QVChannel*>(b->getRingCyclesChannel()),
                         static_cast<QVChannel*>(b->getRampFractionChannel())}) {
        c->setMin(-1);
        c->setValue(kCMTimeZero, 0);
    }
    for (double u : {0.0, 0.005, 0.3, 0.7, 1.0})
        EXPECT_TRUE(std::isfinite(atU(u))) << u;
    // A Ramp Fraction of 1 leaves no ring.
    b->getRampFractionChannel()->setValue(kCMTimeZero, 1);
    EXPECT_NEAR(atU(0.5), 15, 1e-9);
}

// A new target: Start and End Value keep their share of its slider, as a
// Ramp's do; an unbounded angle gives them a slider over a full turn.
TEST_F(OvershootTest, StartAndEndKeepTheirShareOfANewTargetsSlider)
{
    auto* b = dynamic_cast<BHOvershootBehavior*>(
        BHOvershootBehavior_Factory::_instance->createBehavior(KWString("O"), 0));
    std::unique_ptr<QVBehavior> owned(b);
    b->getStartValueChannel()->setValue(kCMTimeZero, 10);
    b->getEndValueChannel()->setValue(kCMTimeZero, 50);
    b->conformToChannel(sliderChannel(0, 100), true);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 50.0);
    b->conformToChannel(sliderChannel(0, 200), true);
    EXPECT_EQ(b->getStartValueChannel()->getValueAsDouble(kCMTimeZero), 20.0);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    for (QVChannel* c : {static_cast<QVChannel*>(b->getStartValueChannel()),
                         static_cast<QVChannel*>(b->getEndValueChannel())}) {
        EXPECT_EQ(c->getSliderMin(), 0.0);
        EXPECT_EQ(c->getSliderMax(), 200.0);
    }
    b->conformToChannel(sliderChannel(-bhparam::kFloatMax, bhparam::kFloatMax, bhparam::kDegreesScale), true);
    EXPECT_EQ(b->getEndValueChannel()->getValueAsDouble(kCMTimeZero), 100.0) << "no rescale from an unbounded one";
    EXPECT_NEAR(b->getStartValueChannel()->getSliderMax(), 2 * M_PI, 1e-12);
}

} // namespace
} // namespace bhparamtest
