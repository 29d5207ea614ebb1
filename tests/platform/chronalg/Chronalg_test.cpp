#include <chronalg/ChannelOutputValuesUtil.h>
#include <chronalg/Chronalg.h>
#include <chronalg/RetimeFunctors.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNodeParam.h>
#include <paramlink/QVKeyframe.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Chronalg;

namespace {

const CMTime kFrame = CMTimeMake(1, 30);

// o = 10, e = 19 for every mapping below.
constexpr double kO = 10, kE = 19;

struct Mapping {
    std::string name;
    std::function<double(double)> function;
    std::function<double(double)> functor;
    std::function<void(const FrameSet&, FrameSet&)> outputs;
};

std::vector<Mapping> mappings()
{
    static QVChannelDouble constantOffset(4.0, "Offset", nullptr, 1, 0);
    return {
        {"hold", [](double l) { return hold(l, kO, kE, 3); }, HoldFunctor(kO, kE, 3),
         [](const FrameSet& in, FrameSet& out) { getHoldOutputValues(in, kO, kE, 3, out); }},
        {"loop", [](double l) { return loop(l, kO, kE, 4); }, LoopFunctor(kO, kE, 4),
         [](const FrameSet& in, FrameSet& out) { getLoopOutputValues(in, kO, kE, 4, out); }},
        {"reverseLoop", [](double l) { return reverseLoop(l, kO, kE, 4); }, ReverseLoopFunctor(kO, kE, 4),
         [](const FrameSet& in, FrameSet& out) { getReverseLoopOutputValues(in, kO, kE, 4, out); }},
        {"pingPong", [](double l) { return pingPong(l, kO, kE, 4); }, PingPongFunctor(kO, kE, 4),
         [](const FrameSet& in, FrameSet& out) { getPingPongOutputValues(in, kO, kE, 4, out); }},
        {"strobe", [](double l) { return strobe(l, kO, kE, 3); }, StrobeFunctor(kO, kE, 3),
         [](const FrameSet& in, FrameSet& out) { getStrobeOutputValues(in, kO, kE, 3, out); }},
        {"reverse", [](double l) { return reverse(l, kO, kE); }, ReverseFunctor(kO, kE),
         [](const FrameSet& in, FrameSet& out) { getReverseOutputValues(in, kO, kE, out); }},
        {"replay0", [](double l) { return replay(l, kO, StartFrom::kStartTime, 1); },
         ReplayFunctor(kO, StartFrom::kStartTime, 1),
         [](const FrameSet& in, FrameSet& out) { getReplayOutputValues(in, kO, StartFrom::kStartTime, 1, out); }},
        {"replay1", [](double l) { return replay(l, kO, StartFrom::kBeforeStartTime, 1); },
         ReplayFunctor(kO, StartFrom::kBeforeStartTime, 1),
         [](const FrameSet& in, FrameSet& out) {
             getReplayOutputValues(in, kO, StartFrom::kBeforeStartTime, 1, out);
         }},
        {"scrub0", [](double l) { return scrub(l, kO, kE, 4, OffsetFrom::kStart); },
         ScrubFunctor(kO, kE, &constantOffset, OffsetFrom::kStart, kFrame),
         [](const FrameSet& in, FrameSet& out) {
             getScrubOutputValues(in, kFrame, kO, kE, &constantOffset, OffsetFrom::kStart, out);
         }},
        {"scrub1", [](double l) { return scrub(l, kO, kE, 4, OffsetFrom::kCurrentFrame); },
         ScrubFunctor(kO, kE, &constantOffset, OffsetFrom::kCurrentFrame, kFrame),
         [](const FrameSet& in, FrameSet& out) {
             getScrubOutputValues(in, kFrame, kO, kE, &constantOffset, OffsetFrom::kCurrentFrame, out);
         }},
    };
}

const Mapping& mapping(const std::string& name)
{
    static const std::vector<Mapping> all = mappings();
    for (const auto& m : all)
        if (m.name == name)
            return m;
    throw std::runtime_error(name);
}

FrameSet setOf(std::initializer_list<std::pair<double, double>> intervals)
{
    FrameSet s;
    for (auto [a, b] : intervals)
        s.insert({a, b});
    return s;
}

} // namespace

TEST(Chronalg, TimesAndFramesConvertUnrounded)
{
    EXPECT_DOUBLE_EQ(timeToFrames(CMTimeMake(1, 60), kFrame), 0.5);
    EXPECT_DOUBLE_EQ(timeToFrames(CMTimeMake(2, 3), kFrame), 20.0);
    EXPECT_EQ(timeToFrames(CMTimeMake(5, 1), kCMTimeZero), 0.0);
    EXPECT_EQ(CMTimeCompare(framesToTime(20, kFrame), CMTimeMake(2, 3)), 0);
    EXPECT_DOUBLE_EQ(timeToFrames(framesToTime(1e12, kFrame), kFrame), 1e12);
}

TEST(Chronalg, EachMappingBeforeAtInsideAtEndAndAfter)
{
    struct Case {
        const char* mapping;
        double l;
        double expected;
    };
    const Case cases[] = {
        {"hold", 5, 5},          {"hold", 10, 13},          {"hold", 12.5, 13},       {"hold", 19, 13},
        {"hold", 21.5, 15.5},    {"loop", 9.5, 9.5},        {"loop", 10, 10},         {"loop", 15.5, 11.5},
        {"loop", 19, 11},        {"loop", 21.5, 13.5},      {"reverseLoop", 10, 13},  {"reverseLoop", 11.5, 11.5},
        {"reverseLoop", 13.5, 10}, {"reverseLoop", 19, 12}, {"reverseLoop", 21, 14},  {"pingPong", 10, 10},
        {"pingPong", 13, 13},    {"pingPong", 14, 12},      {"pingPong", 15.5, 10.5}, {"pingPong", 19, 13},
        {"pingPong", 20, 14},    {"strobe", 10, 10},        {"strobe", 12.9, 10},     {"strobe", 13, 13},
        {"strobe", 19, 19},      {"strobe", 20.5, 20.5},    {"reverse", 9, 9},        {"reverse", 10, 19},
        {"reverse", 12.5, 16.5}, {"reverse", 19, 10},       {"reverse", 22, 13},      {"replay0", 9, 9},
        {"replay0", 10, 1},      {"replay0", 12.5, 3.5},    {"replay0", 100, 91},     {"replay1", 10, 9},
        {"replay1", 12.5, 11.5}, {"replay1", 100, 99},      {"scrub0", 9, 9},         {"scrub0", 10, 14},
        {"scrub0", 12.5, 14},    {"scrub0", 19, 14},        {"scrub0", 25, 20},       {"scrub1", 12.5, 16.5},
        {"scrub1", 19, 23},      {"scrub1", 25, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mapping) + " at " + std::to_string(c.l));
        EXPECT_DOUBLE_EQ(mapping(c.mapping).function(c.l), c.expected);
    }
    EXPECT_EQ(pingPong(15, kO, kE, 1), kO);
    EXPECT_EQ(loop(15, kO, kE, 0), kO);
}

TEST(Chronalg, FunctorsGiveExactlyWhatTheirFunctionsGive)
{
    for (const auto& m : mappings())
        for (double l = -5; l <= 40; l += 0.125)
            ASSERT_EQ(m.functor(l), m.function(l)) << m.name << " at " << l;
}

TEST(Chronalg, OutputSetsAreTheImagesOfTheInputSets)
{
    // Every source frame the mapping yields over the input lies in the
    // output set, and the output reaches no further than the samples do
    // (within one sample's travel).
    const FrameSet inputs[] = {setOf({{0, 10}}), setOf({{0, 3}, {5, 8.5}, {12, 30}}), setOf({{11.25, 17.75}})};
    constexpr double kStep = 1.0 / 64;
    for (const auto& m : mappings()) {
        for (const auto& in : inputs) {
            FrameSet out;
            m.outputs(in, out);
            ASSERT_FALSE(out.isEmpty()) << m.name;
            double lo = INFINITY, hi = -INFINITY;
            for (const auto& iv : in.getIntervals())
                for (double l = iv.begin; l < iv.end; l += kStep) {
                    const double f = m.function(l);
                    ASSERT_TRUE(out.contains(f)) << m.name << " misses f(" << l << ") = " << f;
                    lo = std::min(lo, f);
                    hi = std::max(hi, f);
                }
            EXPECT_GE(out.getIntervals().front().begin, lo - 1.0 - 1e-9) << m.name;
            EXPECT_LE(out.getIntervals().back().end, hi + 1.0 + 1e-9) << m.name;
        }
    }
    // Exact images of a few.
    FrameSet out;
    getHoldOutputValues(setOf({{0, 10}}), 2, 7, 3, out);
    EXPECT_EQ(out, setOf({{0, 2}, {5, 8}}));
    out.clear();
    getLoopOutputValues(setOf({{20, 45}}), 10, 50, 4, out);
    EXPECT_EQ(out, setOf({{10, 14}}));
    out.clear();
    getReverseOutputValues(setOf({{10, 20}}), 10, 19, out);
    EXPECT_EQ(out, setOf({{10, std::nextafter(19.0, 100.0)}}));
}

TEST(Chronalg, InputRangeCoversTheRunAndEverySourceFrame)
{
    QVSplineBuffer ten{CMTimeMake(0, 30), kFrame, 10};
    auto range = computeInputRange(ten, kFrame, [](double) { return 3.0; });
    EXPECT_EQ(range.first, 0.0);
    EXPECT_EQ(range.second, 9.0);
    EXPECT_EQ(inputRunCount(range.first, range.second, 1.0), 10u);
    range = computeInputRange(ten, kFrame, [](double l) { return l; });
    EXPECT_EQ(inputRunCount(range.first, range.second, 1.0), 10u);
    QVSplineBuffer three{kCMTimeZero, kFrame, 3};
    range = computeInputRange(three, kFrame, [](double l) { return l + 0.5; });
    EXPECT_EQ(range.second, 2.5);
    EXPECT_EQ(inputRunCount(range.first, range.second, 1.0), 4u);
    QVSplineBuffer one{CMTimeMake(4, 30), kCMTimeZero, 1};
    range = computeInputRange(one, kFrame, [](double l) { return l; });
    EXPECT_EQ(inputRunCount(range.first, range.second, 0.0), 1u);
    EXPECT_EQ(inputRunCount(0, 1e12, 0.0), 1u);
    EXPECT_EQ(inputRunCount(0, 1e12, 1.0), std::uint64_t(1e12) + 1);
}

TEST(Chronalg, InputIndexRoundsHalfUpAndClamps)
{
    QVCurveNodeParam request;
    request.inputStart = CMTimeMake(2, 30);
    request.inputStep = kFrame;
    request.inputCount = 5;
    struct Case {
        double source;
        std::uint32_t index;
    };
    for (const Case c : {Case{1.4, 0}, Case{2.49, 0}, Case{2.5, 1}, Case{3.6, 2}, Case{6, 4}, Case{100, 4},
                         Case{-1e300, 0}, Case{NAN, 0}}) {
        EXPECT_EQ(objectTimeToInputIndex(c.source, request, kFrame), c.index) << c.source;
    }
    request.inputStep = CMTimeMake(1, 60);
    EXPECT_EQ(objectTimeToInputIndex(3, request, kFrame), 2u);
    request.inputStep = kCMTimeZero;
    EXPECT_EQ(objectTimeToInputIndex(3, request, kFrame), 0u);
}

namespace {

void loadSetSpeed(SetSpeedFunctor& f, double easeFrames, double begin, double duration)
{
    f.setFrameDuration(kFrame);
    f.setEaseInTime(framesToTime(easeFrames, kFrame));
    f.setEaseInCurve(0.5);
    f.setEaseOutTime(framesToTime(easeFrames, kFrame));
    f.setEaseOutCurve(0.5);
    f.setDuration(framesToTime(duration, kFrame));
    f.setBegin(framesToTime(begin, kFrame));
    f.rebuild();
}

} // namespace

TEST(ChronalgSetSpeed, FullSpeedIsTheIdentityAndHalfSpeedHalves)
{
    QVChannelDouble speed(100.0, "Speed", nullptr, 200, 0);
    SetSpeedFunctor f(&speed);
    loadSetSpeed(f, 5, 10, 20);
    for (double l = -3; l < 45; l += 0.25)
        ASSERT_DOUBLE_EQ(f(l), l) << l;
    speed.setInitialValue(50);
    loadSetSpeed(f, 0, 10, 20);
    for (double x = 0; x <= 19; x += 0.5)
        ASSERT_DOUBLE_EQ(f(10 + x), 10 + x / 2) << x;
    EXPECT_DOUBLE_EQ(f(35), 10 + 19.0 / 2 + (35 - 29));
    EXPECT_EQ(CMTimeCompare(framesToTime(20, kFrame), CMTimeMake(2, 3)), 0);
    // Eased: starts at full speed, never decreases, slower than full inside.
    loadSetSpeed(f, 20, 0, 100);
    EXPECT_DOUBLE_EQ(f(1) - f(0), 1.0);
    for (double l = 0; l < 110; l += 0.5)
        ASSERT_LE(f(l), f(l + 0.5));
    EXPECT_LT(f(50), 50.0);
    FrameSet out;
    f.getOutputValues(setOf({{0, 10}, {40, 60}}), out);
    ASSERT_EQ(out.getIntervals().size(), 2u);
    EXPECT_EQ(out.getIntervals()[0].begin, f(0));
    EXPECT_EQ(out.getIntervals()[1].end, f(60));
}

TEST(ChronalgSetSpeed, HugeExtentsBuildOnlyWhatIsAsked)
{
    QVChannelDouble speed(50.0, "Speed", nullptr, 200, 0);
    SetSpeedFunctor f(&speed);
    loadSetSpeed(f, 20, 0, 1e9);
    EXPECT_DOUBLE_EQ(f(0), 0);
    EXPECT_LE(f.tableSize(), 3u);
    f(100);
    EXPECT_LE(f.tableSize(), 103u);
    const double far = f(5e8);
    EXPECT_LE(f.tableSize(), std::size_t(kMaxTableFrames) + 1);
    EXPECT_TRUE(std::isfinite(far));
    EXPECT_NEAR(far - f(5e8 - 2), 1.0, 1e-6); // keeps the last speed, 50 %
}

namespace {

template <class F>
std::vector<double> sweep(F& f, double from, double to)
{
    std::vector<double> v;
    for (double l = from; l < to; l += 0.5)
        v.push_back(f(l));
    return v;
}

void loadStutter(StutterFunctor& f, std::uint32_t seed, double amount = 50, double duration = 300)
{
    f.setDuration(duration);
    f.setStutterAmount(amount);
    f.setDurationRange(6);
    f.setRandomSeed(seed);
    f.setOffset(10);
    f.rebuild();
}

void loadFlash(FlashFrameFunctor& f, std::uint32_t seed, double randomFrames = 30)
{
    f.setDuration(300);
    f.setRandomFrames(randomFrames);
    f.setFrameRange(8);
    f.setSequenceDuration(3);
    f.setRandomSeed(seed);
    f.setBegin(10);
    f.rebuild();
}

} // namespace

TEST(ChronalgStutter, SeedsDecideAndEqualLoadsGiveEqualFrames)
{
    StutterFunctor a, b, c;
    loadStutter(a, 7);
    loadStutter(b, 7);
    loadStutter(c, 8);
    const auto fa = sweep(a, 0, 330);
    EXPECT_EQ(fa, sweep(b, 0, 330));
    EXPECT_NE(fa, sweep(c, 0, 330));
    loadStutter(a, 7); // rebuilt: the same again, also asked backwards
    std::vector<double> backwards;
    for (double l = 329.5; l >= 0; l -= 0.5)
        backwards.insert(backwards.begin(), a(l));
    EXPECT_EQ(fa, backwards);
    // Identity outside [o, e]; frozen frames never run ahead of time.
    for (std::size_t i = 0; i < fa.size(); ++i) {
        const double l = 0.5 * double(i);
        if (l < 10 || l > 309) {
            ASSERT_EQ(fa[i], l);
        }
        ASSERT_LE(fa[i], l);
        ASSERT_GT(fa[i], l - 7);
    }
    loadStutter(a, 7, 0);
    for (double l = 0; l < 330; l += 0.5)
        ASSERT_EQ(a(l), l);
    loadStutter(a, 7, 100);
    EXPECT_EQ(a(10.5), 10.0);
}

TEST(ChronalgStutter, TwoThreadsAndHugeExtentsAgree)
{
    StutterFunctor reference;
    loadStutter(reference, 99, 50, 1e9);
    const auto expected = sweep(reference, 0, 400);
    std::vector<double> got[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&got, i] {
            StutterFunctor f;
            loadStutter(f, 99, 50, 1e9);
            got[i] = sweep(f, 0, 400);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
    EXPECT_EQ(reference(5e8), 5e8); // past the table: identity, nothing built
    EXPECT_LT(reference.runCount(), 400u);
}

TEST(ChronalgFlashFrame, SeedsDecideAndFlashedSequencesHoldNearbyFrames)
{
    FlashFrameFunctor a, b, c;
    loadFlash(a, 3);
    loadFlash(b, 3);
    loadFlash(c, 4);
    const auto fa = sweep(a, 0, 330);
    EXPECT_EQ(fa, sweep(b, 0, 330));
    EXPECT_NE(fa, sweep(c, 0, 330));
    loadFlash(a, 3, 0);
    for (double l = 0; l < 330; l += 0.5)
        ASSERT_EQ(a(l), l);
    loadFlash(a, 3, 100);
    for (double k = 0; k < 99; ++k) { // the sequences wholly inside [10, 309]
        const double start = 10 + 3 * k;
        const double v = a(start);
        ASSERT_EQ(a(start + 2.5), v);
        ASSERT_LE(std::abs(v - start), 8.0);
    }
    EXPECT_EQ(a(5), 5.0);
    EXPECT_EQ(a(400), 400.0);
    loadFlash(a, 3);
    FrameSet out;
    a.getOutputValues(setOf({{0, 10}, {20, 200}}), out);
    for (double l : {0.0, 9.5, 20.0, 57.25, 199.5})
        EXPECT_TRUE(out.contains(a(l))) << l;
    EXPECT_EQ(a(1e12), 1e12);
}

/// The same intervals, ends within 1e-9 (curve values are read through
/// seconds).
void expectNear(const FrameSet& actual, const FrameSet& expected, const char* name)
{
    ASSERT_EQ(actual.getIntervals().size(), expected.getIntervals().size()) << name;
    for (std::size_t i = 0; i < actual.getIntervals().size(); ++i) {
        EXPECT_NEAR(actual.getIntervals()[i].begin, expected.getIntervals()[i].begin, 1e-9) << name << " " << i;
        EXPECT_NEAR(actual.getIntervals()[i].end, expected.getIntervals()[i].end, 1e-9) << name << " " << i;
    }
}

TEST(ChronalgChannelOutputValues, TheValuesALinearlyKeyedCurveTakesOverEachInterval)
{
    // Keys (local frame, value): (0, 11), (10, 21), (20, 1): up, then down.
    QVChannelDouble curve(1.0, "Frame", nullptr, 304, 0);
    for (auto [frame, value] : {std::pair{0.0, 11.0}, {10.0, 21.0}, {20.0, 1.0}}) {
        const std::uint64_t key = curve.getCurve()->setKeyframe(framesToTime(frame, kFrame), value);
        curve.getCurve()->setKeyframeInterpolation(key, kQVInterpolationLinear);
    }
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> in;
        std::vector<std::pair<double, double>> expected;
    };
    const Case cases[] = {
        {"rising part", {{2, 5}}, {{13, 16}}},
        {"fractional ends", {{2.5, 4.25}}, {{13.5, 15.25}}},
        {"across the peak: the key's value is reached", {{8, 12}}, {{17, 21}}},
        {"falling part", {{12, 14}}, {{13, 17}}},
        {"two intervals apart", {{1, 3}, {4, 6}}, {{12, 14}, {15, 17}}},
        {"a rising and a falling interval whose values overlap merge", {{8, 9}, {11, 12}}, {{17, 20}}},
    };
    for (const Case& c : cases) {
        FrameSet in, out, expected;
        for (auto [a, b] : c.in)
            in.insert({a, b});
        for (auto [a, b] : c.expected)
            expected.insert({a, b});
        ChannelOutputValuesUtil::getOutputValues(&curve, in, kFrame, out);
        expectNear(out, expected, c.name);
    }
    // The two-number form is the one interval.
    FrameSet out;
    ChannelOutputValuesUtil::getOutputValues(&curve, 8, 12, kFrame, out);
    expectNear(out, setOf({{17, 21}}), "two numbers");
}

TEST(ChronalgChannelOutputValues, AConstantStretchAndWhatYieldsNothing)
{
    QVChannelDouble constant(7.0, "Frame", nullptr, 304, 0);
    FrameSet out;
    ChannelOutputValuesUtil::getOutputValues(&constant, 0, 100, kFrame, out);
    ASSERT_EQ(out.getIntervals().size(), 1u);
    EXPECT_TRUE(out.contains(7.0));
    EXPECT_FALSE(out.contains(std::nextafter(7.0, 8.0)));
    FrameSet none;
    ChannelOutputValuesUtil::getOutputValues(nullptr, 0, 10, kFrame, none);
    ChannelOutputValuesUtil::getOutputValues(&constant, 0, 10, kCMTimeZero, none);
    ChannelOutputValuesUtil::getOutputValues(&constant, 5, 5, kFrame, none);
    EXPECT_TRUE(none.isEmpty());
}
