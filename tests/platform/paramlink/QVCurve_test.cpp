/*
 * Drives the keyframe curves through their public calls: editing keys by time and by handle,
 * limits, baking, shared states and hashing. Most tests flatten a curve to (seconds, value) pairs
 * and compare the whole list, so a wrong order or a leftover key shows at once. The snapshot tests
 * compare the pointers of published states, so they tell a kept state from an equal copy. The hash
 * tests set a curve's hash against that of a new curve built from the same keys and settings,
 * which has nothing kept from earlier hashing. Random keys come from fixed seeds, so a failing run
 * can be repeated.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurvePercent.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeRange.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using channeltest::wholeSec;

// (seconds, value) of every key, for comparing whole curves.
std::vector<std::pair<double, double>> keyList(const QVCurve& curve)
{
    // Keys are taken in the order the curve gives them, so a comparison also checks sorting. Times
    // become seconds, which makes 60/30 and 2/1 equal. Handles, tangents and interpolation are
    // left out and need checks of their own.
    std::vector<std::pair<double, double>> out;
    for (const QVKeyframe& k : curve.getKeyframes())
        out.emplace_back(CMTimeGetSeconds(k.time), k.value);
    return out;
}

using KeyList = std::vector<std::pair<double, double>>;

TEST(QVCurveKeys, SetInsertsInOrderAndReplacesAtTheSameTime)
{
    QVCurveDouble curve;
    // The keys are set at 2, 1 and 3 s, so the sorted list below can only come from ordering by
    // time, not from the order of the calls.
    const std::uint64_t a = curve.setKeyframe(wholeSec(2), 20);
    const std::uint64_t b = curve.setKeyframe(wholeSec(1), 10);
    const std::uint64_t c = curve.setKeyframe(wholeSec(3), 30);
    EXPECT_EQ(keyList(curve), (KeyList{{1, 10}, {2, 20}, {3, 30}}));
    // Zero is the answer for a key that was not made, as the end of this test shows, so a real
    // handle must differ from it.
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);

    // The same instant in another timescale is the same key.
    EXPECT_EQ(curve.setKeyframe(CMTimeMake(60, 30), 25), a);
    EXPECT_EQ(keyList(curve), (KeyList{{1, 10}, {2, 25}, {3, 30}}));
    EXPECT_TRUE(curve.hasKeypointAt(CMTimeMake(3000, 1000)));
    // 5/2 is 2.5 s, between the keys at 2 and 3 s: the lookup wants the exact time and does not
    // settle for a neighbour.
    EXPECT_FALSE(curve.hasKeypointAt(CMTimeMake(5, 2)));

    // New keys take the curve's interpolation.
    curve.setInterpolation(kQVInterpolationEaseIn);
    QVKeyframe k;
    // The handle returned for the new key goes straight into the lookup, which fills k. The
    // assertion stops the test if it fails, so k is not read unfilled.
    ASSERT_TRUE(curve.getKeyframe(curve.setKeyframe(wholeSec(4), 40), k));
    EXPECT_EQ(k.interpolation, kQVInterpolationEaseIn);

    // Times that are not numbers make no key.
    EXPECT_EQ(curve.setKeyframe(kCMTimeInvalid, 1), 0u);
    EXPECT_EQ(curve.setKeyframe(kCMTimePositiveInfinity, 1), 0u);
    // The four are the keys at 1, 2, 3 and 4 s: setting 2 s twice replaced a key, and the two
    // refused times added none.
    EXPECT_EQ(curve.getNumberOfKeyframes(), 4u);
}

TEST(QVCurveKeys, HandlesFollowTheirKeysThroughEdits)
{
    // Three keys whose handles are kept throughout. The edits below change times, order and
    // values, and each handle must go on naming its own key until that key is removed or replaced.
    QVCurveDouble curve;
    const std::uint64_t h1 = curve.setKeyframe(wholeSec(1), 10);
    const std::uint64_t h2 = curve.setKeyframe(wholeSec(2), 20);
    const std::uint64_t h3 = curve.setKeyframe(wholeSec(3), 30);

    // Move key 1 past key 3: its handle now finds it at 5 s.
    EXPECT_TRUE(curve.moveValue(wholeSec(1), wholeSec(5)));
    QVKeyframe k;
    ASSERT_TRUE(curve.getKeyframe(h1, k));
    EXPECT_EQ(CMTimeGetSeconds(k.time), 5);
    EXPECT_EQ(k.value, 10);
    EXPECT_EQ(keyList(curve), (KeyList{{2, 20}, {3, 30}, {5, 10}}));

    // Moving onto another key replaces it.
    EXPECT_TRUE(curve.moveValue(wholeSec(5), wholeSec(2)));
    // The key that moves keeps its handle and the key it lands on loses its own. A key still
    // stands at 2 s, but it is h1 with value 10, so h2 finds nothing.
    EXPECT_FALSE(curve.getKeyframe(h2, k));
    EXPECT_EQ(keyList(curve), (KeyList{{2, 10}, {3, 30}}));
    // No key stands at 7 s, so there is nothing to move.
    EXPECT_FALSE(curve.moveValue(wholeSec(7), wholeSec(8)));

    // Whole-key replacement re-sorts and keeps the handle.
    ASSERT_TRUE(curve.getKeyframe(h3, k));
    k.time = wholeSec(0);
    k.value = -3;
    k.interpolation = kQVInterpolationBezier;
    k.outTangentTime = 0.5;
    // The handle inside k picks the key to change, not its time. That is why the key can go from 3
    // s to 0 s in one call and end up before the key at 2 s.
    EXPECT_TRUE(curve.setKeyframe(k));
    EXPECT_EQ(keyList(curve), (KeyList{{0, -3}, {2, 10}}));
    QVKeyframe back;
    ASSERT_TRUE(curve.getKeyframe(h3, back));
    EXPECT_EQ(back, k);

    EXPECT_TRUE(curve.setKeyframeValue(h1, 11));
    EXPECT_TRUE(curve.setKeyframeInterpolation(h1, kQVInterpolationConstant));
    // This lookup goes by time, so it confirms that the two edits by handle reached the key now at
    // 2 s.
    ASSERT_TRUE(curve.getKeyframeAt(wholeSec(2), k));
    EXPECT_EQ(k.handle, h1);
    EXPECT_EQ(k.value, 11);
    EXPECT_EQ(k.interpolation, kQVInterpolationConstant);

    // Gone keys answer false everywhere.
    EXPECT_TRUE(curve.removeKeyframe(h1));
    EXPECT_FALSE(curve.removeKeyframe(h1));
    EXPECT_FALSE(curve.setKeyframeValue(h1, 1));
    EXPECT_FALSE(curve.setKeyframeInterpolation(h1, 1));
    // k is still a full key with a usable time, 2 s. With a handle that is gone it must be
    // refused, not inserted anew; a key slipped in here would make the final hasKeypoints check
    // fail.
    k.handle = h1;
    EXPECT_FALSE(curve.setKeyframe(k));
    EXPECT_TRUE(curve.removeValue(wholeSec(0)));
    EXPECT_FALSE(curve.removeValue(wholeSec(0)));
    EXPECT_FALSE(curve.hasKeypoints());
}

TEST(QVCurveKeys, NeighboursAndExtremes)
{
    QVCurveDouble curve;
    CMTime t = wholeSec(1);
    // On an empty curve both the neighbour search and the minimum answer false.
    EXPECT_FALSE(curve.previousKeypoint(t));
    EXPECT_FALSE(curve.getKeyframeMinTime(t));
    curve.setKeyframe(wholeSec(1), 0);
    curve.setKeyframe(wholeSec(4), 0);
    curve.setKeyframe(wholeSec(6), 0);

    // Each row gives a start time and, for both directions, whether a key is found and what the
    // time holds afterwards. The calls use one argument for input and output, so a failed search
    // must leave it alone: from 9 s there is no next key and the time stays 9.
    struct Case {
        double from;
        bool previousFound;
        double previous;
        bool nextFound;
        double next;
    };
    // The search is strict: a key at the start time itself does not count. From 4 s the previous
    // key is at 1 s and the next at 6 s, though a key stands at 4 s.
    for (const Case& c : std::vector<Case>{{0, false, 0, true, 1},
                                           {1, false, 1, true, 4},
                                           {4, true, 1, true, 6},
                                           {5, true, 4, true, 6},
                                           {6, true, 4, false, 6},
                                           {9, true, 6, false, 9}}) {
        CMTime p = CMTimeMakeWithSeconds(c.from, 600), n = p;
        EXPECT_EQ(curve.previousKeypoint(p), c.previousFound) << c.from;
        EXPECT_EQ(CMTimeGetSeconds(p), c.previous) << c.from;
        EXPECT_EQ(curve.nextKeypoint(n), c.nextFound) << c.from;
        EXPECT_EQ(CMTimeGetSeconds(n), c.next) << c.from;
    }
    ASSERT_TRUE(curve.getKeyframeMinTime(t));
    EXPECT_EQ(CMTimeGetSeconds(t), 1);
    ASSERT_TRUE(curve.getKeyframeMaxTime(t));
    EXPECT_EQ(CMTimeGetSeconds(t), 6);
    EXPECT_TRUE(curve.hasMoreThanOneKeypoint());
}

TEST(QVCurveKeys, BulkSetSortsKeepsTheLastOfEqualTimesAndDropsBadTimes)
{
    QVCurveDouble curve;
    // This key is there to be replaced: the bulk set takes over the whole curve, so nothing may
    // remain at 9 s, while its handle is used again for one of the new keys.
    const std::uint64_t existing = curve.setKeyframe(wholeSec(9), 9);
    std::vector<QVKeyframe> keys(5);
    keys[0].time = wholeSec(3);
    keys[0].value = 3;
    keys[1].time = wholeSec(1);
    keys[1].value = 1;
    keys[2].time = CMTimeMake(6, 2);  // 3 s again: wins over keys[0]
    keys[2].value = 33;
    keys[3].time = kCMTimeInvalid;
    keys[3].value = 99;
    keys[4].time = wholeSec(2);
    keys[4].value = 2;
    keys[4].handle = existing;  // a caller's handle is kept
    curve.setKeyframes(keys);

    // Five keys go in and three come out: the invalid time is dropped, and 3/1 and 6/2 are the
    // same instant, where the later entry with value 33 wins.
    EXPECT_EQ(keyList(curve), (KeyList{{1, 1}, {2, 2}, {3, 33}}));
    const std::vector<QVKeyframe> out = curve.getKeyframes();
    EXPECT_EQ(out[1].handle, existing);
    // Keys that arrive without a handle are given one, which must be nonzero and differ both from
    // the other new one and from the handle the caller supplied.
    EXPECT_NE(out[0].handle, 0u);
    EXPECT_NE(out[0].handle, out[2].handle);
    EXPECT_NE(out[0].handle, existing);
    EXPECT_NE(out[2].handle, existing);
    // Later keys get handles no bulk key holds.
    const std::uint64_t fresh = curve.setKeyframe(wholeSec(7), 7);
    for (const QVKeyframe& k : out)
        EXPECT_NE(k.handle, fresh);
}

TEST(QVCurveKeys, LinearTimeWarp)
{
    QVCurveDouble curve;
    QVKeyframe a;
    // Only the out tangent of the first key and the in tangent of the second are set. The other
    // two stay at zero, so after the reversal it is plain which tangent went where.
    a.time = wholeSec(1);
    a.value = 10;
    a.outTangentTime = 0.5;
    a.outTangentValue = 1;
    QVKeyframe b;
    b.time = wholeSec(2);
    b.value = 20;
    b.inTangentTime = -0.25;
    b.inTangentValue = -2;
    curve.setKeyframes({a, b});

    // t → 2t + 1
    curve.linearTimeWarp(2, wholeSec(1));
    // The times follow 2·1 + 1 = 3 and 2·2 + 1 = 5; the values are untouched.
    EXPECT_EQ(keyList(curve), (KeyList{{3, 10}, {5, 20}}));
    // Tangent times are offsets from their key, so they take the scale but not the shift: 0.5
    // becomes 1 and −0.25 becomes −0.5.
    EXPECT_EQ(curve.getKeyframes()[0].outTangentTime, 1);
    EXPECT_EQ(curve.getKeyframes()[1].inTangentTime, -0.5);

    // t → −t + 10 reverses the keys and turns in tangents into out tangents.
    curve.linearTimeWarp(-1, wholeSec(10));
    EXPECT_EQ(keyList(curve), (KeyList{{5, 20}, {7, 10}}));
    const std::vector<QVKeyframe> k = curve.getKeyframes();
    // The key now first is the one with value 20, moved from 5 s to −5 + 10 = 5 s. Its in tangent
    // time −0.5 times −1 gives 0.5 on the out side, and the tangent value −2 goes along without
    // changing sign.
    EXPECT_EQ(k[0].outTangentTime, 0.5);
    EXPECT_EQ(k[0].outTangentValue, -2);
    EXPECT_EQ(k[0].inTangentTime, 0);
    // The key with value 10 goes from 3 s to 7 s, and its out tangent time 1 becomes the in
    // tangent time −1. In tangents thus keep pointing back in time and out tangents forward.
    EXPECT_EQ(k[1].inTangentTime, -1);
    EXPECT_EQ(k[1].inTangentValue, 1);

    // A zero scale would merge the keys: ignored.
    curve.linearTimeWarp(0, wholeSec(0));
    EXPECT_EQ(keyList(curve), (KeyList{{5, 20}, {7, 10}}));
}

TEST(QVCurveValues, ClampedToTheLimits)
{
    // The percent curve holds values from 0 to 1, and the default passed to the constructor is
    // clamped like any key: 2 becomes 1.
    QVCurvePercent curve(2);
    EXPECT_EQ(curve.getDefaultValue(), 1);
    curve.setKeyframe(wholeSec(0), 1.5);
    curve.setKeyframe(wholeSec(1), -0.5);
    EXPECT_EQ(keyList(curve), (KeyList{{0, 1}, {1, 0}}));

    QVCurveDouble d(5);
    d.setKeyframe(wholeSec(0), -10);
    d.setKeyframe(wholeSec(1), 50);
    // New limits apply to the keys already on the curve, not just to later ones: −10 rises to 0
    // and 50 drops to 20. The default of 5 lies inside and stays.
    d.setLimits(0, 20);
    EXPECT_EQ(keyList(d), (KeyList{{0, 0}, {1, 20}}));
    EXPECT_EQ(d.getDefaultValue(), 5);
    // A reversed range is refused.
    d.setLimits(3, 1);
    EXPECT_EQ(d.getMinimum(), 0);
    EXPECT_EQ(d.getMaximum(), 20);

    // Scaling takes in the default as well as the keys: 20 becomes 10 and 5 becomes 2.5.
    d.scaleValues(0.5);
    EXPECT_EQ(keyList(d), (KeyList{{0, 0}, {1, 10}}));
    EXPECT_EQ(d.getDefaultValue(), 2.5);
}

TEST(QVCurveSnapshots, EditsPublishNewStatesAndCopiesAreIndependent)
{
    QVCurveDouble curve;
    curve.setKeyframe(wholeSec(0), 0);
    curve.setKeyframe(wholeSec(2), 10);
    // The snapshot holds on to the state as it is now. An edit publishes another state instead of
    // changing this one, so a reader can go on evaluating it.
    const std::shared_ptr<const QVCurveData> before = curve.snapshot();

    curve.setKeyframe(wholeSec(2), 20);
    // The old state still runs from 0 to 10 over two seconds, which gives 5 halfway; the curve
    // itself now runs to 20 and gives 10.
    EXPECT_EQ(QVCurve::evaluate(*before, wholeSec(1)), 5);
    EXPECT_EQ(curve.getValue(wholeSec(1)), 10);

    std::unique_ptr<QVCurve> copy(curve.getCurveWorkingCopy());
    std::unique_ptr<QVCurve> clone(curve.cloneCurve());
    EXPECT_TRUE(copy->isWorkingCopy());
    EXPECT_FALSE(clone->isWorkingCopy());
    // Cloning through the base class must keep the concrete type, or the clone would lose what the
    // derived curve adds.
    EXPECT_NE(dynamic_cast<QVCurveDouble*>(clone.get()), nullptr);
    copy->deleteAllKeyframes();
    EXPECT_EQ(curve.getNumberOfKeyframes(), 2u);
    EXPECT_EQ(clone->getKeyframes(), curve.getKeyframes());

    QVCurveDouble assigned;
    assigned = curve;
    EXPECT_EQ(assigned.getKeyframes(), curve.getKeyframes());
    // Now the source is edited after the assignment: the assigned curve must still have both keys.
    curve.removeValue(wholeSec(0));
    EXPECT_EQ(assigned.getNumberOfKeyframes(), 2u);
}

TEST(QVCurveSnapshots, SettingTheDefaultItHoldsKeepsTheState)
{
    // Reading a file sets every channel's default: one it already holds must
    // not publish a copy, any other value must.
    struct Case {
        const char* what;
        double start;
        double set;
        // Whether setting the default must leave the very same state object published.
        bool kept;
        double expected;
    };
    const double nan = std::nan("");
    // A plain == cannot decide these cases. It calls zero and minus zero equal, though the sign
    // must be stored, and calls NaN different from itself, though nothing changes. In the third
    // row 99 is clamped to the limit 20, which the curve already holds, so that must not publish
    // either.
    const Case cases[] = {
        {"the same value", 2.5, 2.5, true, 2.5},
        {"another value", 2.5, 3, false, 3},
        {"clamped to what it holds", 20, 99, true, 20},
        {"minus zero for zero", 0, -0.0, false, -0.0},
        {"NaN for NaN", nan, nan, true, nan},
        {"a number for NaN", nan, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVCurveDouble curve(c.start);
        curve.setLimits(-20, 20);
        curve.setDefaultValue(c.start);
        // Alike states without keys are shared between curves, so without this key a state
        // published again could come back as the same pointer and pass for one that was kept.
        curve.setKeyframe(wholeSec(1), 4);
        const std::shared_ptr<const QVCurveData> before = curve.snapshot();
        curve.setDefaultValue(c.set);
        EXPECT_EQ(curve.snapshot() == before, c.kept);
        const double got = curve.getDefaultValue();
        // NaN equals nothing, so it needs its own check. For the other rows the sign bit is
        // compared too, as EXPECT_EQ alone accepts 0 for −0.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got));
        } else {
            EXPECT_EQ(got, c.expected);
            EXPECT_EQ(std::signbit(got), std::signbit(c.expected));
        }
        EXPECT_EQ(curve.getNumberOfKeyframes(), 1u);
    }
}

TEST(QVCurveValues, GetValuesSamplesAtSteps)
{
    QVCurveDouble curve;
    curve.setKeyframe(wholeSec(0), 0);
    curve.setKeyframe(wholeSec(1), 3);
    double out[4] = {};
    // Four samples from 0 s in steps of a third of a second. The curve rises by 3 a second, so
    // they are 0, 1, 2 and 3, the last one exactly on the key at 1 s.
    curve.getValues(CMTimeMake(0, 3), CMTimeMake(1, 3), 4, out);
    EXPECT_DOUBLE_EQ(out[0], 0);
    EXPECT_DOUBLE_EQ(out[1], 1);
    EXPECT_DOUBLE_EQ(out[2], 2);
    EXPECT_DOUBLE_EQ(out[3], 3);
}

TEST(QVCurveBake, ReplacesTheKeysInTheRangeByOneLinearKeyPerFrame)
{
    QVCurveDouble curve;
    curve.setKeyframe(wholeSec(0), 100);
    curve.setKeyframe(CMTimeMake(3, 2), 200);  // inside the range: replaced
    curve.setKeyframe(wholeSec(2), 300);            // at the range's end: kept
    // The curve is set to constant interpolation, so a linear key after the bake can only have got
    // that from bake itself.
    curve.setInterpolation(kQVInterpolationConstant);

    // Range [1, 2) at half-second frames: keys at 1 and 1.5.
    const CMTimeRange range = CMTimeRangeMake(wholeSec(1), wholeSec(1));
    // The function supplies ten times the time in seconds: 10 at 1 s and 15 at 1.5 s. The frame at
    // 2 s is outside the range, so the key there keeps its 300.
    ASSERT_TRUE(curve.bake(range, CMTimeMake(1, 2), [](const CMTime& t) { return CMTimeGetSeconds(t) * 10; }));
    EXPECT_EQ(keyList(curve), (KeyList{{0, 100}, {1, 10}, {1.5, 15}, {2, 300}}));
    for (const QVKeyframe& k : curve.getKeyframes()) {
        if (CMTimeGetSeconds(k.time) == 1) {
            EXPECT_EQ(k.interpolation, kQVInterpolationLinear);
        }
    }

    // Baking the curve onto itself keeps its values at the frames.
    QVCurveDouble self;
    self.setKeyframe(wholeSec(0), 0);
    self.setKeyframe(wholeSec(4), 8);
    // Without a function the curve is sampled itself: 8 over 4 s is 2 a second. Its values must
    // come from the curve as it was before its keys in the range are replaced. The key at 4 s lies
    // at the open end and stays.
    ASSERT_TRUE(self.bake(CMTimeRangeMake(wholeSec(0), wholeSec(4)), wholeSec(1)));
    EXPECT_EQ(keyList(self), (KeyList{{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}}));

    // Refused: no positive frame duration, a range that is not numeric.
    EXPECT_FALSE(self.bake(range, kCMTimeZero));
    EXPECT_FALSE(self.bake(CMTimeRangeMake(kCMTimeInvalid, wholeSec(1)), wholeSec(1)));
    // 100000 s at 1000 frames a second would make 100 million keys, and bake turns that down too.
    EXPECT_FALSE(self.bake(CMTimeRangeMake(wholeSec(0), wholeSec(100000)), CMTimeMake(1, 1000)));
    // A refused bake changes nothing: the five keys are still there.
    EXPECT_EQ(self.getNumberOfKeyframes(), 5u);
}

// ---- Hashing ------------------------------------------------------------------

// n random keys of every interpolation, most with tangents whose text takes
// both the fixed and the scientific form.
std::vector<QVKeyframe> randomKeys(std::mt19937_64& random, int n)
{
    std::uniform_real_distribution<double> unit(0, 1);
    // Powers from −30 to 30 give tangent values both tiny and huge, so the number text takes
    // either form.
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<QVKeyframe> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        QVKeyframe& k = keys[static_cast<std::size_t>(i)];
        // Key i falls within ticks 20·i to 20·i + 19 of 1/600 s; key 2, for one, lies between 40
        // and 59. The times are therefore distinct and rising, and setting n keys leaves n on the
        // curve.
        k.time = CMTimeMake(std::int64_t(i) * 20 + std::int64_t(random() % 20), 600);
        k.value = unit(random) * 200 - 100;
        k.interpolation = std::uint32_t(random() % 4);
        // About one key in four keeps zero tangents, so keys with and without tangents are mixed
        // on one curve.
        if (random() % 4 != 0) {
            k.inTangentTime = -unit(random);
            k.inTangentValue = (unit(random) - 0.5) * std::pow(10.0, exponent(random));
            k.outTangentTime = unit(random);
            k.outTangentValue = (unit(random) - 0.5) * std::pow(10.0, exponent(random));
        }
        k.flags = random() % 5 == 0 ? std::uint32_t(random() % 16) : 0;
        k.enabled = random() % 9 != 0;
        k.locked = random() % 11 == 0;
    }
    return keys;
}

KWHash128 hashOf(QVCurve& curve)
{
    // A new stream for each call, so nothing carries over between hashes. The curve is written
    // into it as header and then body, and the hash covers what was written; two results compare
    // only because the flags and the order are the same here.
    KWHashWriteStream stream;
    curve.writeHeader(stream, false);
    curve.writeBody(stream, false, true, true);
    return stream.getHash();
}

// A curve built afresh from another's keys and settings: a state that was
// never hashed.
KWHash128 freshHashLike(const QVCurve& curve)
{
    // Copies the default, interpolation, spline flag, both extrapolations and the keys. Limits are
    // not copied, so this suits curves that keep the limits a new QVCurveDouble has. A test edit
    // that changes another hashed setting needs that setting copied here.
    QVCurveDouble fresh(curve.getDefaultValue());
    fresh.setInterpolation(curve.getInterpolation());
    fresh.setIsSpline(curve.isSpline());
    fresh.setExtrapolation(curve.getExtrapolation(0), 0);
    fresh.setExtrapolation(curve.getExtrapolation(1), 1);
    fresh.setKeyframes(curve.getKeyframes());
    return hashOf(fresh);
}

// The first hashes of a state race to keep its encoding; the losers use the
// winner's. Every thread gets the hash of the same state hashed alone, the
// first time and every time after.
TEST(QVCurveHashing, ThreadsHashingOneUnchangedCurveAgree)
{
    std::mt19937_64 random(1217);
    constexpr int kThreads = 4;
    for (int round = 0; round < 8; ++round) {
        QVCurveDouble curve;
        curve.setKeyframes(randomKeys(random, 50 + round * 40));
        // The expected hash comes from a separate curve. Hashing the curve itself here would
        // already store its encoding, and the threads would have nothing left to race for.
        const KWHash128 expected = freshHashLike(curve);

        std::atomic<int> ready{0};
        // One list per thread, all made before the threads start. Each thread appends only to its
        // own, so no lock is needed, and the lists are read after the joins.
        std::vector<std::vector<KWHash128>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each thread reports in and then waits until all four have, so that their first
                // hashes overlap as far as possible.
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // The first of the five hashes takes part in the race; the later ones run once an
                // encoding has been kept.
                for (int i = 0; i < 5; ++i)
                    seen[static_cast<std::size_t>(t)].push_back(hashOf(curve));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& hashes : seen)
            for (const KWHash128& h : hashes)
                EXPECT_EQ(h, expected) << "round " << round;
    }
}

// Every edit publishes a state without the kept encoding: the hash after the
// edit is that of a fresh curve with the same keys and settings, and differs
// from the hash before it.
TEST(QVCurveHashing, EditsDropTheKeptEncoding)
{
    struct Edit {
        const char* what;
        std::function<void(QVCurve&)> apply;
    };
    // Each edit must really change the curve, or the check that the hashes differ would fail. The
    // new key, for example, lies at over 200000 s, while the 40 random keys end before 1.4 s, so
    // it cannot land on one of them.
    const Edit edits[] = {
        {"key value", [](QVCurve& c) { c.setKeyframeValue(c.getKeyframes()[3].handle, 42.5); }},
        {"tangent",
         [](QVCurve& c) {
             QVKeyframe k = c.getKeyframes()[5];
             // The small addend matters for a key without tangents: 0·3 would still be 0, while
             // 0·3 + 1e-9 is a change.
             k.outTangentValue = k.outTangentValue * 3 + 1e-9;
             c.setKeyframe(k);
         }},
        {"interpolation of a key",
         [](QVCurve& c) {
             const QVKeyframe k = c.getKeyframes()[2];
             // Picks whichever of the two the key does not have, so the edit changes something for
             // any random key.
             c.setKeyframeInterpolation(k.handle, k.interpolation == kQVInterpolationBezier
                                                      ? kQVInterpolationLinear
                                                      : kQVInterpolationBezier);
         }},
        {"new key", [](QVCurve& c) { c.setKeyframe(CMTimeMake(123456789, 600), 1.0); }},
        {"removed key", [](QVCurve& c) { c.removeKeyframe(c.getKeyframes()[0].handle); }},
        {"extrapolation", [](QVCurve& c) { c.setExtrapolation(kQVExtrapolationLinear, 1); }},
        {"curve interpolation", [](QVCurve& c) { c.setInterpolation(kQVInterpolationConstant); }},
        {"default", [](QVCurve& c) { c.setDefaultValue(-7.25); }},
        {"time warp", [](QVCurve& c) { c.linearTimeWarp(2.0, CMTimeMake(30, 600)); }},
        {"all keys deleted, other settings", [](QVCurve& c) {
             c.setExtrapolation(kQVExtrapolationLinear, 0);
             c.deleteAllKeyframes();
         }},
    };
    std::mt19937_64 random(20261217);
    for (const Edit& edit : edits) {
        QVCurveDouble curve;
        curve.setKeyframes(randomKeys(random, 40));
        // The first hash leaves an encoding on the state and the second must agree with it. Only
        // then does the edit have something to drop.
        const KWHash128 before = hashOf(curve);
        EXPECT_EQ(hashOf(curve), before) << edit.what;
        edit.apply(curve);
        const KWHash128 after = hashOf(curve);
        // A stale encoding would show here as an unchanged hash. The next check also catches an
        // encoding that was only partly renewed.
        EXPECT_NE(after, before) << edit.what;
        EXPECT_EQ(after, freshHashLike(curve)) << edit.what;
        EXPECT_EQ(hashOf(curve), after) << edit.what;
    }
}

// A copy shares the published state and its encoding; an edit of the copy
// leaves the original's hash alone.
TEST(QVCurveHashing, CopiesHashAlikeUntilEdited)
{
    std::mt19937_64 random(77);
    QVCurveDouble original;
    original.setKeyframes(randomKeys(random, 30));
    const KWHash128 hash = hashOf(original);
    QVCurveDouble copy;
    // Assigned after the original was hashed, so the shared state already has its encoding.
    copy = original;
    EXPECT_EQ(hashOf(copy), hash);
    // The random keys start at 0 s or later, so a key at −5/600 s is a new one and not a
    // replacement.
    copy.setKeyframe(CMTimeMake(-5, 600), 3.0);
    EXPECT_NE(hashOf(copy), hash);
    EXPECT_EQ(hashOf(copy), freshHashLike(copy));
    EXPECT_EQ(hashOf(original), hash);
}

TEST(QVCurveSnapshots, AlikeStatesWithoutKeysAreSharedAndStayApartOnEdit)
{
    // Two curves edited the same way without keys publish one state (the
    // channels of a class hold theirs once); any difference, minus zero
    // included, and any key keep them apart.
    using Edit = std::function<void(QVCurve&)>;
    const Edit none = [](QVCurve&) {};
    struct Case {
        const char* what;
        Edit first;
        Edit second;
        bool shared;
    };
    // The second row reaches the same limits and default in a different order, so sharing must go
    // by the final state and not by the edits. In the last row the curve is without keys again and
    // must find the shared state once more.
    const Case cases[] = {
        {"built alike", none, none, true},
        {"the same limits and value", [](QVCurve& c) { c.setLimits(-5, 5); c.setDefaultValue(2); },
         [](QVCurve& c) { c.setDefaultValue(2); c.setLimits(-5, 5); }, true},
        {"other limits", [](QVCurve& c) { c.setLimits(-5, 5); }, none, false},
        {"zero and minus zero", [](QVCurve& c) { c.setDefaultValue(0); }, [](QVCurve& c) { c.setDefaultValue(-0.0); },
         false},
        {"another interpolation", [](QVCurve& c) { c.setInterpolation(kQVInterpolationConstant); }, none, false},
        {"another extrapolation", [](QVCurve& c) { c.setExtrapolation(kQVExtrapolationLinear, 1); }, none, false},
        {"the same key", [](QVCurve& c) { c.setKeyframe(wholeSec(1), 3); },
         [](QVCurve& c) { c.setKeyframe(wholeSec(1), 3); }, false},
        {"a key set and removed", [](QVCurve& c) { c.setKeyframe(wholeSec(1), 3); c.removeValue(wholeSec(1)); },
         none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVCurveDouble a(1);
        QVCurveDouble b(1);
        c.first(a);
        c.second(b);
        // Compares the pointers: equal contents in two separate states would count as not shared.
        EXPECT_EQ(a.snapshot() == b.snapshot(), c.shared);
        // An edit of one leaves the other as it was.
        const double before = b.getValue(wholeSec(1));
        // The step of 1 stays within the limits in every row, 2 to 3 in the row limited to ±5, so
        // clamping cannot swallow the edit. If the shared state were changed in place, the other
        // curve would change with it.
        a.setDefaultValue(a.getDefaultValue() + 1);
        EXPECT_EQ(b.getValue(wholeSec(1)), before);
        EXPECT_NE(a.snapshot(), b.snapshot());
    }
}

TEST(QVCurveSnapshots, ASharedStateOutlivesTheCurveThatPublishedIt)
{
    // Held by pointer so that it can be destroyed while the second curve still uses the state they
    // share.
    auto first = std::make_unique<QVCurveDouble>(0);
    first->setLimits(-3, 3);
    first->setDefaultValue(2.25);
    QVCurveDouble second(0);
    second.setLimits(-3, 3);
    second.setDefaultValue(2.25);
    ASSERT_EQ(first->snapshot(), second.snapshot());
    first.reset();
    EXPECT_EQ(second.getDefaultValue(), 2.25);
    EXPECT_EQ(second.getMaximum(), 3);
    // A curve made alike later finds the state still in use.
    QVCurveDouble third(0);
    third.setLimits(-3, 3);
    third.setDefaultValue(2.25);
    EXPECT_EQ(third.snapshot(), second.snapshot());
}

}  // namespace
