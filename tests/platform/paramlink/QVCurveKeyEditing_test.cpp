// Key edits of curves: tangents, closing parametric curves, the key reducer.

#include "ChannelTestSupport.h"

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace keyeditingtest {

using channeltest::wholeSec;

// Thirty frames a second: frame(300) is ten seconds, and frame(1) doubles as the sampling step
// handed to simplify.
CMTime frame(std::int64_t n) { return CMTimeMake(n, 30); }

// Keys at frames 0 .. n of the values f gives.
void keyFrames(QVCurve& curve, int n, const std::function<double(int)>& f)
{
    // The bound is inclusive, so n = 300 gives 301 keys. f runs once for each frame in rising
    // order, which matters for functions that draw random numbers: each call moves their generator
    // on.
    std::vector<QVKeyframe> keys;
    for (int i = 0; i <= n; ++i) {
        QVKeyframe k;
        k.time = frame(i);
        k.value = f(i);
        keys.push_back(k);
    }
    curve.setKeyframes(keys);
}

} // namespace keyeditingtest

using namespace keyeditingtest;

TEST(QVCurveKeyEditing, tangents)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::string name;
        double in[2], out[2];
        bool accepted;
    };
    // An in tangent may not point forward in time nor an out tangent backward, while a time of
    // exactly zero is accepted on both sides. Each refused row has one bad number among three good
    // ones, so a missing check on that number shows up by itself.
    const Row rows[] = {
        {"vertical tangents", {0, -5}, {0, 5}, true},
        {"ordinary", {-0.25, -1}, {0.5, 2}, true},
        {"in tangent forward in time", {0.1, 0}, {0.5, 2}, false},
        {"out tangent backward in time", {-0.1, 0}, {-0.5, 2}, false},
        {"not a number", {-0.1, nan}, {0.5, 2}, false},
        {"infinite", {-0.1, 0}, {std::numeric_limits<double>::infinity(), 2}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVCurveDouble curve(0);
        const std::uint64_t key = curve.setKeyframe(wholeSec(1), 3);
        // Known tangents go in first, so that a refused edit can be told from one that was partly
        // applied.
        curve.setKeyframeTangents(key, -0.5, -7, 0.5, 7);
        EXPECT_EQ(curve.setKeyframeTangentsAt(wholeSec(1), row.in[0], row.in[1], row.out[0], row.out[1]),
                  row.accepted);
        double it = 0, iv = 0, ot = 0, ov = 0;
        ASSERT_TRUE(curve.getKeyframeTangents(key, it, iv, ot, ov));
        if (row.accepted) {
            EXPECT_EQ(it, row.in[0]);
            EXPECT_EQ(iv, row.in[1]);
            EXPECT_EQ(ot, row.out[0]);
            EXPECT_EQ(ov, row.out[1]);
        } else {
            // One number from each tangent is compared with the starting ones. In the row with the
            // bad in tangent, the out tangent {0.5, 2} is valid by itself, yet 7 must remain: the
            // edit applies as a whole or not at all.
            EXPECT_EQ(it, -0.5);
            EXPECT_EQ(ov, 7);
        }
    }
    QVCurveDouble curve(0);
    double it = 1;
    // The curve has no keys, so neither a time nor a handle finds one. The same variable is passed
    // for all four results, so it keeps its 1 only if the failing getter leaves its outputs alone.
    EXPECT_FALSE(curve.setKeyframeTangentsAt(wholeSec(1), 0, 0, 0, 0));
    EXPECT_FALSE(curve.getKeyframeTangents(12345, it, it, it, it));
    EXPECT_EQ(it, 1);
}

TEST(QVCurveKeyEditing, closeParametricCurve)
{
    QVCurveDouble curve(0);
    EXPECT_FALSE(curve.closeParametricCurve());
    const std::uint64_t first = curve.setKeyframe(wholeSec(0), 4);
    EXPECT_FALSE(curve.closeParametricCurve()) << "one key";
    // The first key gets an interpolation and tangents of its own, so that the closing key can be
    // seen to copy them along with the value.
    curve.setKeyframeInterpolation(first, kQVInterpolationBezier);
    curve.setKeyframeTangents(first, 0, -2, 0, 2);
    curve.setKeyframe(wholeSec(1), 9);
    curve.setKeyframe(wholeSec(2), -1);
    ASSERT_TRUE(curve.closeParametricCurve());
    const std::vector<QVKeyframe> keys = curve.getKeyframes();
    ASSERT_EQ(keys.size(), 4u);
    const QVKeyframe& closing = keys.back();
    // The keys lie at 0, 1 and 2 s, so the closing key falls one more gap of a second later, at 3
    // s.
    EXPECT_EQ(CMTimeCompare(closing.time, wholeSec(3)), 0);
    EXPECT_EQ(closing.value, 4);
    EXPECT_EQ(closing.interpolation, kQVInterpolationBezier);
    EXPECT_EQ(closing.inTangentValue, -2);
    EXPECT_EQ(closing.outTangentValue, 2);
    // The copy needs a handle of its own; with a shared one, an edit by handle could not tell the
    // two ends apart.
    EXPECT_NE(closing.handle, first);
    EXPECT_EQ(curve.getValue(wholeSec(3)), curve.getValue(wholeSec(0)));
}

namespace keyeditingtest {

// The vectors run in parallel: index i is the same sample in both.
struct Sampled {
    std::vector<double> seconds, values;
};

// The curve's samples every frame from frame a to frame b, smoothed as
// simplify does.
Sampled samples(const QVCurve& curve, int a, int b, unsigned passes)
{
    Sampled s;
    for (int i = a; i <= b; ++i) {
        s.seconds.push_back(i / 30.0);
        s.values.push_back(curve.getValue(frame(i)));
    }
    for (unsigned p = 0; p < passes; ++p) {
        // Each pass reads from a copy, so a mean never mixes in a neighbour already smoothed in
        // the same pass. 0, 6, 0, 0 becomes 0, 2, 2, 0; done in place, the third value would be (2
        // + 0 + 0) / 3. The first and last samples have one neighbour only and stay as they are.
        const std::vector<double> v = s.values;
        for (std::size_t i = 1; i + 1 < v.size(); ++i)
            s.values[i] = (v[i - 1] + v[i] + v[i + 1]) / 3;
    }
    return s;
}

} // namespace keyeditingtest

TEST(QVCurveKeyEditing, simplifyStaysWithinTheTolerance)
{
    // The fixed seed repeats the same draws on each run. Both noisy rows hold this one generator
    // by reference and draw from it inside keyFrames, so the second row's noise goes on where the
    // first one's ended; adding or moving a noisy row changes the data of those after it.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> noise(-3, 3);
    struct Row {
        std::string name;
        std::function<double(int)> f;
        // A percentage of the span between the lowest and highest sample, not an absolute
        // distance.
        double tolerance;
        unsigned smoothing;
        // Zero asks for linear keys, anything above it for Bezier ones.
        double weight;
        bool monotone;
        std::size_t maxKeys; // at most this many keys remain (of 301)
    };
    const Row rows[] = {
        {"noisy sine, smoothed", [&](int i) { return 100 * std::sin(i / 20.0) + noise(random); }, 2, 1, 1.0, true, 150},
        {"noisy sine, raw, linear keys", [&](int i) { return 100 * std::sin(i / 20.0) + noise(random); }, 5, 0, 0, true,
         150},
        {"smooth curve, Catmull–Rom slopes", [](int i) { return std::exp(i / 100.0); }, 0.5, 0, 1.0, false, 30},
        {"straight line", [](int i) { return 3.0 * i - 7; }, 0, 0, 1.0, true, 2},
        {"flat", [](int) { return 5.0; }, 2, 3, 1.0, true, 2},
        {"peaks", [](int i) { return (i % 50) < 3 ? 100.0 : 0.0; }, 1, 0, 1.0, true, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVCurveDouble curve(0);
        keyFrames(curve, 300, row.f);
        // Taken before simplify, which rewrites the keys, and from the curve rather than from
        // row.f, since calling a noisy function again would give other numbers than those keyed.
        const Sampled s = samples(curve, 0, 300, row.smoothing);
        ASSERT_TRUE(curve.simplify(frame(0), frame(300), frame(1), row.tolerance, row.smoothing, row.weight,
                                   row.monotone));
        const std::vector<QVKeyframe> keys = curve.getKeyframes();
        EXPECT_LE(keys.size(), row.maxKeys);
        // The ends are kept, at the (smoothed) samples' values.
        ASSERT_GE(keys.size(), 2u);
        EXPECT_EQ(CMTimeCompare(keys.front().time, frame(0)), 0);
        EXPECT_EQ(CMTimeCompare(keys.back().time, frame(300)), 0);
        EXPECT_DOUBLE_EQ(keys.front().value, s.values.front());
        EXPECT_DOUBLE_EQ(keys.back().value, s.values.back());
        for (const QVKeyframe& k : keys)
            EXPECT_EQ(k.interpolation, row.weight > 0 ? kQVInterpolationBezier : kQVInterpolationLinear);
        // Every sample within the tolerance of the span.
        const auto [lo, hi] = std::minmax_element(s.values.begin(), s.values.end());
        // The peaks span 100, so a tolerance of 1 allows a distance of 1. The straight line has
        // tolerance 0 and the flat row has span 0, which leaves both with only the 1e-9 for
        // rounding.
        const double allowed = row.tolerance / 100 * (*hi - *lo) + 1e-9;
        for (std::size_t i = 0; i < s.values.size(); ++i)
            ASSERT_LE(std::fabs(curve.getValue(frame(int(i))) - s.values[i]), allowed) << "frame " << i;
    }
}

TEST(QVCurveKeyEditing, simplifyKeepsMonotoneDataMonotone)
{
    // Steps with plateaus: rising, never falling.
    QVCurveDouble curve(0);
    // Each block of 40 frames climbs by 10 in its first five frames and then rests: frames 0 to 5
    // give 0, 2, 4, 6, 8, 10, frame 39 still gives 10, and frame 40 starts the next climb from 10.
    keyFrames(curve, 240, [](int i) { return std::floor(i / 40.0) * 10 + (i % 40 < 5 ? (i % 40) * 2.0 : 10.0); });
    ASSERT_TRUE(curve.simplify(frame(0), frame(240), frame(1), 1, 0, 1.0, true));
    double previous = -std::numeric_limits<double>::infinity();
    // Ten steps to a frame, up to frame 240 at 8 s. Looking between the frames matters, because a
    // Bezier span can overshoot there while its keys still rise.
    for (int i = 0; i <= 2400; ++i) {
        const double v = curve.getValue(CMTimeMake(i, 300));
        EXPECT_GE(v, previous - 1e-9) << "at " << i / 300.0 << " s";
        previous = v;
    }
    EXPECT_LE(previous, curve.getValue(frame(240)) + 1e-9);
}

TEST(QVCurveKeyEditing, simplifyLeavesKeysOutsideTheRange)
{
    QVCurveDouble curve(0);
    keyFrames(curve, 90, [](int i) { return i * 2.0; });
    // This key lies off the line of the others and past a gap, so it would be noticed if the
    // reduction reached beyond its end time.
    curve.setKeyframe(frame(95), -50);
    ASSERT_TRUE(curve.simplify(frame(30), frame(60), frame(1), 1, 0, 1.0, true));
    EXPECT_TRUE(curve.hasKeypointAt(frame(10)));
    EXPECT_TRUE(curve.hasKeypointAt(frame(95)));
    EXPECT_TRUE(curve.hasKeypointAt(frame(30)));
    EXPECT_TRUE(curve.hasKeypointAt(frame(60)));
    EXPECT_FALSE(curve.hasKeypointAt(frame(45)));
    // Frames 0 to 29 and 61 to 90 keep their 30 keys each, the straight stretch from 30 to 60
    // shrinks to its two ends, and the key at frame 95 makes 63.
    EXPECT_EQ(curve.getNumberOfKeyframes(), 30u + 30u + 2u + 1u);
}

TEST(QVCurveKeyEditing, simplifyRefusesBadArguments)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::string name;
        CMTime start, end, step;
        double tolerance, weight;
    };
    // Each row spoils one argument of an otherwise valid call. The last one asks for a thousand
    // million seconds at 30 samples each, which has to be refused before any sampling starts.
    const Row rows[] = {
        {"zero step", frame(0), frame(30), kCMTimeZero, 2, 1},
        {"negative step", frame(0), frame(30), frame(-1), 2, 1},
        {"end before start", frame(30), frame(0), frame(1), 2, 1},
        {"invalid start", kCMTimeInvalid, frame(30), frame(1), 2, 1},
        {"negative tolerance", frame(0), frame(30), frame(1), -1, 1},
        {"tolerance not a number", frame(0), frame(30), frame(1), nan, 1},
        {"negative weight", frame(0), frame(30), frame(1), 2, -1},
        {"too many samples", frame(0), CMTimeMake(1'000'000'000, 1), frame(1), 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVCurveDouble curve(0);
        keyFrames(curve, 30, [](int i) { return i * i; });
        EXPECT_FALSE(curve.simplify(row.start, row.end, row.step, row.tolerance, 1, row.weight, true));
        // Frames 0 to 30 are 31 keys; a refusal must come before any of them is touched.
        EXPECT_EQ(curve.getNumberOfKeyframes(), 31u);
    }
}

TEST(QVCurveKeyEditing, channelForwarders)
{
    QVChannelDouble channel(0.0, "Value", nullptr, 1, 0);
    for (int i = 0; i <= 60; ++i)
        channel.getCurve()->setKeyframe(frame(i), i);
    // A straight line at tolerance 0 needs only its two ends, and closing the curve then adds a
    // third key.
    ASSERT_TRUE(channel.simplify(frame(0), frame(60), frame(1), 0, 0, 1.0, true));
    EXPECT_EQ(channel.getNumberOfKeyframes(), 2u);
    EXPECT_TRUE(channel.closeParametricCurve());
    EXPECT_EQ(channel.getNumberOfKeyframes(), 3u);

    // Both edits have just succeeded on this channel, so the lock is what makes them fail now.
    channel.lock(true);
    EXPECT_FALSE(channel.simplify(frame(0), frame(60), frame(1), 0, 0, 1.0, true));
    EXPECT_FALSE(channel.closeParametricCurve());
    EXPECT_EQ(channel.getNumberOfKeyframes(), 3u);
}

TEST(QVCurveKeyEditing, normalsStayWithTheirKeysAndStayOutOfFiles)
{
    QVChannelDouble channel(0.0, KWString("X"), nullptr, 7, 0);
    channel.getCurve()->setKeyframe(wholeSec(1), 3);
    channel.getCurve()->setKeyframe(wholeSec(2), 5);
    // Written while no normal is set, for comparison at the end of the test.
    const std::string before = channeltest::write(channel);
    QVCurve& curve = *channel.getCurve();
    const std::uint64_t key = curve.getKeyframes().front().handle;

    struct Row {
        std::string name;
        std::uint64_t handle;
        double normal;
        bool accepted;
    };
    const Row rows[] = {
        {"a normal", key, -0.75, true},
        {"zero", key, 0.0, true},
        {"not a number", key, std::numeric_limits<double>::quiet_NaN(), false},
        {"infinite", key, std::numeric_limits<double>::infinity(), false},
        {"no such key", 12345, 1.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Put back to 0.5 for each row, so that a refused row is seen to keep it. The check below
        // reads this key even when the row names another handle, which shows that an unknown
        // handle does not change it.
        ASSERT_TRUE(curve.setKeyframeNormal(key, 0.5));
        EXPECT_EQ(curve.setKeyframeNormal(row.handle, row.normal), row.accepted);
        QVKeyframe k;
        ASSERT_TRUE(curve.getKeyframe(key, k));
        EXPECT_EQ(k.normal, row.accepted ? row.normal : 0.5);
    }
    ASSERT_TRUE(curve.setKeyframeNormal(key, 0.25));
    // Edits of the key's value and time keep it; the other key has none.
    curve.setKeyframeValue(key, 4);
    // Moved from 1 s to 0 s, the key is still the first in time order, so keys[0] below is the one
    // with the normal.
    ASSERT_TRUE(curve.moveValue(wholeSec(1), wholeSec(0)));
    const std::vector<QVKeyframe> keys = curve.getKeyframes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].normal, 0.25);
    EXPECT_EQ(keys[1].normal, 0.0);
    // Time and value return to 1 s and 3, leaving the normal of 0.25 as the one difference from
    // the state first written. Equal text then means that the normal is not in it.
    ASSERT_TRUE(curve.moveValue(wholeSec(0), wholeSec(1)));
    curve.setKeyframeValue(key, 3);
    EXPECT_EQ(channeltest::write(channel), before);
}

TEST(QVCurveKeyEditing, aDiscreteChannelHoldsEachKeyAndIsNotWritten)
{
    QVChannelDouble channel(0.0, KWString("X"), nullptr, 7, 0);
    channel.getCurve()->setKeyframe(wholeSec(0), 0);
    channel.getCurve()->setKeyframe(wholeSec(2), 10);
    const std::string before = channeltest::write(channel);
    EXPECT_FALSE(channel.isDiscrete());
    // Halfway between 0 at 0 s and 10 at 2 s, linear interpolation gives 5; once discrete, the
    // channel holds the earlier key's 0 until the next key's own time.
    EXPECT_DOUBLE_EQ(channel.getValueAsDouble(wholeSec(1)), 5.0);
    channel.setDiscrete(true);
    EXPECT_TRUE(channel.isDiscrete());
    EXPECT_DOUBLE_EQ(channel.getValueAsDouble(wholeSec(1)), 0.0);
    EXPECT_DOUBLE_EQ(channel.getValueAsDouble(wholeSec(2)), 10.0);
    // Compared while the setting is still on, since after the reset equal text would prove
    // nothing.
    EXPECT_EQ(channeltest::write(channel), before);
    channel.setDiscrete(false);
    // The 5 comes back because the setting changes how the keys are evaluated and not the keys
    // themselves.
    EXPECT_DOUBLE_EQ(channel.getValueAsDouble(wholeSec(1)), 5.0);
}
