// The keyframe operations frame curves of timed objects use.

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelRetiming.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace channelretimingtest {

CMTime frame(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

TEST(QVChannelRetiming, FirstAndLastKeysInTimeOrder)
{
    QVChannelDouble channel(0.0, KWString("frame"), nullptr, 1, 0);
    EXPECT_EQ(Paramlink::getFirstKeyframe(channel), 0u);
    EXPECT_EQ(Paramlink::getLastKeyframe(channel), 0u);
    const std::uint64_t late = channel.getCurve()->setKeyframe(frame(20), 2.0);
    const std::uint64_t early = channel.getCurve()->setKeyframe(frame(-4), 1.0);
    channel.getCurve()->setKeyframe(frame(7), 5.0);
    EXPECT_EQ(Paramlink::getFirstKeyframe(channel), early);
    EXPECT_EQ(Paramlink::getLastKeyframe(channel), late);
}

TEST(QVChannelRetiming, SmoothTangentsFollowTheNeighbours)
{
    QVChannelDouble channel(0.0, KWString("frame"), nullptr, 1, 0);
    QVCurve& curve = *channel.getCurve();
    const std::uint64_t a = curve.setKeyframe(frame(0), 0.0);
    const std::uint64_t b = curve.setKeyframe(frame(30), 10.0);
    const std::uint64_t c = curve.setKeyframe(frame(90), 10.0);
    struct Case {
        std::uint64_t key;
        bool flatten;
        double inTime, inValue, outTime, outValue;
    };
    const Case cases[] = {
        // Slope through the neighbours: 10 over 3 s.
        {b, false, -1.0 / 3, -10.0 / 9, 2.0 / 3, 20.0 / 9},
        // An end key aims at its only neighbour, or lies flat.
        {a, false, 0.0, 0.0, 1.0 / 3, 10.0 / 3},
        {a, true, 0.0, 0.0, 1.0 / 3, 0.0},
        {c, false, -2.0 / 3, 0.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(Paramlink::smoothKeyframe(channel, k.key, k.flatten));
        double inTime = 9, inValue = 9, outTime = 9, outValue = 9;
        ASSERT_TRUE(curve.getKeyframeTangents(k.key, inTime, inValue, outTime, outValue));
        EXPECT_NEAR(inTime, k.inTime, 1e-12);
        EXPECT_NEAR(inValue, k.inValue, 1e-12);
        EXPECT_NEAR(outTime, k.outTime, 1e-12);
        EXPECT_NEAR(outValue, k.outValue, 1e-12);
        QVKeyframe key;
        ASSERT_TRUE(curve.getKeyframe(k.key, key));
        EXPECT_EQ(key.interpolation, kQVInterpolationBezier);
    }
    EXPECT_FALSE(Paramlink::smoothKeyframe(channel, 12345, false)) << "no such key";
    // Two keys smoothed stay on their straight line.
    QVChannelDouble line(0.0, KWString("line"), nullptr, 2, 0);
    const std::uint64_t p = line.getCurve()->setKeyframe(frame(0), 1.0);
    const std::uint64_t q = line.getCurve()->setKeyframe(frame(30), 31.0);
    Paramlink::smoothKeyframe(line, p, false);
    Paramlink::smoothKeyframe(line, q, false);
    EXPECT_NEAR(line.getValueAsDouble(frame(12), 0.0), 13.0, 1e-9);
}

TEST(QVChannelRetiming, TwoSmoothedKeysReadAsTheSameKeysJoinedLinearly)
{
    // A frame curve far from time zero: local frames 1000 to 1300 show
    // media frames 1 to 301, once with two smoothed keys and once with two
    // linear keys. The smoothed segment is the straight line and reads as
    // the linear one to the last bit (through the Bézier solve it would
    // land a few units in the last place apart).
    QVChannelDouble smooth(0.0, KWString("smooth"), nullptr, 2, 0);
    QVChannelDouble linear(0.0, KWString("linear"), nullptr, 3, 0);
    const std::uint64_t p = smooth.getCurve()->setKeyframe(frame(1000), 1.0);
    const std::uint64_t q = smooth.getCurve()->setKeyframe(frame(1300), 301.0);
    Paramlink::smoothKeyframe(smooth, p, false);
    Paramlink::smoothKeyframe(smooth, q, false);
    for (const std::uint64_t key :
         {linear.getCurve()->setKeyframe(frame(1000), 1.0), linear.getCurve()->setKeyframe(frame(1300), 301.0)})
        linear.getCurve()->setKeyframeInterpolation(key, kQVInterpolationLinear);
    for (QVChannelDouble* c : {&smooth, &linear}) {
        c->setExtrapolation(kQVExtrapolationLinear, 0);
        c->setExtrapolation(kQVExtrapolationLinear, 1);
    }
    for (std::int64_t f = 990; f <= 1310; ++f) {
        ASSERT_EQ(smooth.getValueAsDouble(frame(f), 0.0), linear.getValueAsDouble(frame(f), 0.0)) << f;
        ASSERT_NEAR(smooth.getValueAsDouble(frame(f), 0.0), static_cast<double>(f - 999), 1e-9) << f;
    }
    // A curved segment is still evaluated as a curve.
    double inTime = 0, inValue = 0, outTime = 0, outValue = 0;
    ASSERT_TRUE(smooth.getCurve()->getKeyframeTangents(p, inTime, inValue, outTime, outValue));
    smooth.getCurve()->setKeyframeTangents(p, inTime, inValue, outTime, 0.0);
    EXPECT_GT(std::abs(smooth.getValueAsDouble(frame(1100), 0.0) - 101.0), 1.0);
}

TEST(QVChannelRetiming, RetimingExtrapolationSwitch)
{
    QVChannelDouble channel(0.0, KWString("frame"), nullptr, 1, 0);
    channel.getCurve()->setKeyframe(frame(10), 11.0);
    channel.getCurve()->setKeyframe(frame(20), 21.0);
    channel.setExtrapolation(kQVExtrapolationRepeat, 1);
    Paramlink::setUseRetimingExtrapolation(channel, true);
    EXPECT_TRUE(Paramlink::useRetimingExtrapolation(channel));
    EXPECT_NEAR(channel.getValueAsDouble(frame(0), 0.0), 1.0, 1e-9) << "plays on before the first key";
    Paramlink::setUseRetimingExtrapolation(channel, false);
    EXPECT_FALSE(Paramlink::useRetimingExtrapolation(channel));
    EXPECT_NEAR(channel.getValueAsDouble(frame(0), 0.0), 11.0, 1e-9) << "holds before the first key";
    EXPECT_EQ(channel.getExtrapolation(1), kQVExtrapolationRepeat) << "the end condition's side stays";
}

} // namespace channelretimingtest
