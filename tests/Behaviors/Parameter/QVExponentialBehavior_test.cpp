// Exponential and Logarithmic on position X: their ends and middles, a
// falling ramp, a tiny one, the start offset (a time × a real), and their
// hidden Curvature.

#include "ParameterTestKit.h"

#include <Behaviors/Parameter/QVExponentialCurveNode.h>
#include <Behaviors/Parameter/QVLogarithmicCurveNode.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>

namespace bhparamtest {
namespace {

class CurveRampTest : public ParameterFixture {
protected:
    template <class B>
    B* ramp(QVBehaviorFactory* factory, double from, double to)
    {
        auto* b = attach<B>(factory, 0, 61); // the span is frames 0 to 60
        b->getStartValueChannel()->setValue(kCMTimeZero, from);
        b->getEndValueChannel()->setValue(kCMTimeZero, to);
        return b;
    }
};

TEST_F(CurveRampTest, ExponentialStartsSlowlyAndEndsSteeply)
{
    auto* b = ramp<QVExponentialBehavior>(QVExponentialBehavior_Factory::_instance, 0, 100);
    ASSERT_NE(dynamic_cast<QVExponentialCurveNode*>(positionX()->enumerateCurveProcessingNodes().back()), nullptr);
    EXPECT_NEAR(x(0), 0, 1e-9);
    EXPECT_NEAR(x(30), 0.0001 * std::sqrt(100.0001 / 0.0001) - 0.0001, 1e-9);
    EXPECT_NEAR(x(60), 100, 1e-9);
    EXPECT_EQ(x(61), 0.0);
    b->getStartValueChannel()->setValue(kCMTimeZero, 100);
    b->getEndValueChannel()->setValue(kCMTimeZero, 0);
    EXPECT_NEAR(x(0), 100, 1e-9);
    EXPECT_NEAR(x(30), 100 - (0.0001 * std::sqrt(100.0001 / 0.0001) - 0.0001), 1e-9);
    EXPECT_NEAR(x(60), 0, 1e-9);
    b->getEndValueChannel()->setValue(kCMTimeZero, 100.00005);
    for (double f : {0.0, 20.0, 40.0, 60.0}) {
        EXPECT_TRUE(std::isfinite(x(f))) << f;
        EXPECT_NEAR(x(f), 100, 1e-4) << f;
    }
    // Curvature is hidden and changes nothing.
    EXPECT_TRUE(b->getCurvatureChannel()->testFlag(kQVChannelFlagHidden));
    b->getEndValueChannel()->setValue(kCMTimeZero, 0);
    const double mid = x(30);
    b->getCurvatureChannel()->setValue(kCMTimeZero, 1);
    EXPECT_EQ(x(30), mid);
}

TEST_F(CurveRampTest, LogarithmicStartsSteeplyAndEndsSlowly)
{
    auto* b = ramp<QVLogarithmicBehavior>(QVLogarithmicBehavior_Factory::_instance, 0, 100);
    EXPECT_NEAR(x(0), 0, 1e-9);
    EXPECT_NEAR(x(30), 100 * std::log(500.5) / std::log(1000.0), 1e-9);
    EXPECT_NEAR(x(60), 100, 1e-9);
    // Start offset 10 frames: held, then the curve from frame 10.
    b->getStartOffsetChannel()->setValue(kCMTimeZero, 10);
    EXPECT_NEAR(x(5), 0, 1e-12);
    EXPECT_NEAR(x(35), 100 * std::log(500.5) / std::log(1000.0), 1e-9);
    // Both forms agree.
    const std::vector<double> batch = batchX(0, 61);
    for (std::uint32_t i = 0; i < batch.size(); ++i)
        EXPECT_NEAR(batch[i], x(i), 1e-12) << i;
}

} // namespace
} // namespace bhparamtest
