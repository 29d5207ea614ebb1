// Rate on position X: growth per second over the extent, its ease, the End
// Frame Offset's hold, spans too short to grow, and the target's units.

#include "ParameterTestKit.h"

#include <paramlink/QVChannelPercent.h>

namespace bhparamtest {
namespace {

class RateTest : public ParameterFixture {
protected:
    // Attaches a Rate to position X unless the test does so itself. The default 60 frames last 2
    // seconds at 30 frames a second.
    QVRateBehavior* rate(double perSecond, double frames = 60, double start = 0)
    {
        auto* b = attach<QVRateBehavior>(QVRateBehavior_Factory::_instance, start, frames);
        b->getRateChannel()->setValue(kCMTimeZero, perSecond);
        return b;
    }
};

TEST_F(RateTest, GrowsOverTheExtentAndLetsGoAfterIt)
{
    positionX()->setValue(kCMTimeZero, 7.0);
    QVRateBehavior* b = rate(10);
    struct Case {
        const char* what;
        double curvature, endOffset, frame, want;
    };
    // Growth is the rate times the active span in seconds, reached at the span's last frame: 10 ×
    // 2 = 20 at frame 59, so 7 becomes 27. The ease replaces the share t by (1 − cos πt) / 2,
    // which leaves a half unchanged but turns a quarter into about 0.146. With an end offset of 10
    // the growth reaches 16.67 at frame 49, takes one more step to about 17.01 at frame 50 and is
    // held there.
    const Case cases[] = {
        {"start", 0, 0, 0, 7},
        {"last frame: 10 per second over 2 s", 0, 0, 59, 27},
        {"the extent's end", 0, 0, 60, 7},
        {"linear middle", 0, 0, 29.5, 17},
        {"eased middle is half too", 1, 0, 29.5, 17},
        {"eased quarter is slower", 1, 0, 59 * 0.25, 7 + 20 * (1 - std::cos(M_PI / 4)) / 2},
        // End offset 10: the active span is 50 frames; its last frame is 11
        // frames before the extent's end.
        {"offset: last active frame", 0, 10, 49, 7 + 10 * 50.0 / 30},
        {"offset: one more step", 0, 10, 50, 7 + 10 * 50.0 / 30 * 50.0 / 49},
        {"offset: held", 0, 10, 59, 7 + 10 * 50.0 / 30 * 50.0 / 49},
        {"offset: after", 0, 10, 60, 7},
        {"offset leaving one frame", 0, 59, 30, 7},
    };
    for (const Case& c : cases) {
        b->getCurvatureChannel()->setValue(kCMTimeZero, c.curvature);
        b->getEndOffsetChannel()->setValue(kCMTimeZero, c.endOffset);
        EXPECT_NEAR(x(c.frame), c.want, 1e-4) << c.what;
    }
    // Rate 0 must return the input exactly, hence the comparison without tolerance.
    b->getRateChannel()->setValue(kCMTimeZero, 0);
    b->getEndOffsetChannel()->setValue(kCMTimeZero, 0);
    for (double f : {0.0, 13.0, 59.0})
        EXPECT_EQ(x(f), 7.0) << "rate 0 at " << f;
}

TEST_F(RateTest, SpansWithoutRoomToGrowLeaveTheTarget)
{
    // In a one-frame extent the first frame is also the last, so there is no distance to grow
    // over.
    QVRateBehavior* one = rate(10, 1);
    EXPECT_EQ(x(0), 0.0);
    // Removed so that the next checks see the zero-length behaviour alone.
    layer()->removeBehavior(one);
    delete one;
    // A zero duration is active everywhere but has no span.
    QVRateBehavior* zero = rate(10);
    zero->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero), true);
    for (double f : {0.0, 30.0, 500.0})
        EXPECT_EQ(x(f), 0.0) << f;
}

TEST_F(RateTest, ShowsTheRateInTheTargetsUnits)
{
    QVChannel* rotationZ = channelOf(layer()->getRotationChannel(), 2);
    auto* b = attach<QVRateBehavior>(QVRateBehavior_Factory::_instance, 0, 60, rotationZ);
    // Rate takes the scale and suffix of the channel it drives, while Curvature keeps its percent
    // scale of 100.
    EXPECT_NEAR(b->getRateChannel()->getDisplayScale(), bhparam::kDegreesScale, 1e-12);
    EXPECT_EQ(b->getRateChannel()->getUnitSuffix(), rotationZ->getUnitSuffix());
    EXPECT_NEAR(b->getCurvatureChannel()->getDisplayScale(), 100, 1e-12);
}

TEST_F(RateTest, CopiesAndAssignsItsSettingsAndRefusesOtherKinds)
{
    QVRateBehavior* b = rate(4);
    b->getCurvatureChannel()->setValue(kCMTimeZero, 0.5);
    QVRateBehavior copy(*b, 0);
    EXPECT_EQ(copy.getRateChannel()->getValueAsDouble(kCMTimeZero), 4.0);
    EXPECT_EQ(copy.getCurvatureChannel()->getValueAsDouble(kCMTimeZero), 0.5);
    // A copied channel keeps its ID, not just its value.
    EXPECT_EQ(copy.getRateChannel()->getID(), QVRateBehavior::kRateID);
    std::unique_ptr<QVBehavior> other(
        QVNegateBehavior_Factory::_instance->createBehavior(KWString("Negate"), 0));
    // Assignment goes through the base class, so a wrong kind shows only at run time, as a bad
    // cast.
    EXPECT_THROW(copy = *other, std::bad_cast);
    // Starts at rate 0, so the 4 below can only come from the assignment.
    QVRateBehavior* fresh = rate(0);
    *fresh = static_cast<const QVBehavior&>(*b);
    EXPECT_EQ(fresh->getRateChannel()->getValueAsDouble(kCMTimeZero), 4.0);
}

} // namespace
} // namespace bhparamtest
