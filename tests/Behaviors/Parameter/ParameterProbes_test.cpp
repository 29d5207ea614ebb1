// Settings driven far past their ranges by a behaviour on the setting (the
// channels keep stored values in range, a behaviour on them does not): 10^9
// octaves, a 10^9-frame window, Ring Cycles 0. Each must evaluate at once
// (the ctest timeout bounds them) and give the held setting's result.

#include "ParameterTestKit.h"

#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

namespace bhparamtest {
namespace {

class ProbeTest : public ParameterFixture {
protected:
    /// Drives `setting` to `value` through a behaviour on it.
    void drive(QVChannel* setting, double value)
    {
        AffineBehavior* d = makeAffine("Drive", 0.0, value);
        d->addToChannel(setting);
        ASSERT_EQ(setting->getValueAsDouble(kCMTimeZero), value) << "the drive must reach past the range";
    }
};

TEST_F(ProbeTest, BillionsOfOctavesAreTwenty)
{
    auto* reference = attach<QVWriggleBehavior>(QVWriggleBehavior_Factory::_instance, 0, 300, posY());
    auto* w = attach<QVWriggleBehavior>(QVWriggleBehavior_Factory::_instance, 0, 300);
    for (QVWriggleBehavior* b : {reference, w})
        b->getSeedChannel()->setValue(kCMTimeZero, 99);
    reference->getOctavesChannel()->setValue(kCMTimeZero, 20);
    drive(w->getOctavesChannel(), 1e9);
    for (double f : {3.0, 100.0, 299.0})
        EXPECT_EQ(x(f), posY()->getValueAsDouble(frame(f))) << f;
}

TEST_F(ProbeTest, ABillionFrameWindowIsAHundred)
{
    linearKeys(positionX(), {{0, 0}, {400, 400}});
    auto* a = attach<QVAverageBehavior>(QVAverageBehavior_Factory::_instance, 0, 401);
    drive(a->getWindowChannel(), 1e9);
    // A hundred frames each side, clamped inside the extent at 0.
    double sum = 0;
    for (int j = -100; j <= 100; ++j)
        sum += std::max(0, 50 + j);
    EXPECT_NEAR(x(50), sum / 201, 1e-9);
    EXPECT_NEAR(x(200), 200, 1e-9);
}

TEST_F(ProbeTest, ZeroRingCyclesAndRampFractionStayFinite)
{
    auto* o = attach<BHOvershootBehavior>(BHOvershootBehavior_Factory::_instance, 0, 61);
    o->getEndValueChannel()->setValue(kCMTimeZero, 100);
    drive(o->getRingCyclesChannel(), 0);
    drive(o->getRampFractionChannel(), 0);
    for (double f : {0.0, 0.3, 1.0, 30.0, 59.0, 60.0})
        EXPECT_TRUE(std::isfinite(x(f))) << f;
    EXPECT_NEAR(x(60), 100, 1e-9);
}

} // namespace
} // namespace bhparamtest
