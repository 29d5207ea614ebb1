// The signal processing of the audio behaviour on synthetic buffers: chunk
// measures, the band-pass section (and its guard against unstable designs),
// transient detection and the keys derived from an analysis channel.

#include <Talvex/Behaviors/QVAudioAnalysis.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using Analysis = QVAudioAnalysis;

// The six expected values follow the field order of Measures: the RMS of mix, left and right, then
// the peak of mix, left and right.
struct MeasureCase {
    const char* name;
    // Interleaved samples. Their number has to be a multiple of the channel count, because the
    // frame count comes from an integer division that would drop a remainder.
    std::vector<float> samples;
    std::uint32_t channels;
    Analysis::Measures expected;
};

TEST(QVAudioAnalysisTest, MeasuresOfChunks)
{
    const float r2 = std::sqrt(2.0f);
    // The mix RMS divides the squares of both sides by the number of frames, not of samples. In
    // "both" the squares add up to 4 over 2 frames, giving √2, while each side alone gives 1.
    const std::vector<MeasureCase> cases = {
        // Mono: no right channel (RMS 0, peak −1); the mix equals the left.
        {"mono", {0.5f, -0.5f, 0.5f, -0.5f}, 1, {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, -1.0f}},
        // Peaks are signed maxima: only negative samples give a negative peak.
        {"negative", {-0.25f, -0.5f, -0.75f, -1.0f}, 2, {std::sqrt((0.0625f + 0.5625f + 0.25f + 1.0f) / 2.0f),
                                                          std::sqrt((0.0625f + 0.5625f) / 2.0f),
                                                          std::sqrt((0.25f + 1.0f) / 2.0f), -0.25f, -0.25f, -0.5f}},
        // Stereo pairs: left at even positions, right at odd ones.
        {"stereo", {1.0f, 0.0f, 1.0f, 0.0f}, 2, {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f}},
        {"both", {1.0f, 1.0f, -1.0f, -1.0f}, 2, {r2, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        const auto frames = static_cast<std::uint32_t>(c.samples.size() / c.channels);
        const Analysis::Measures m = Analysis::measure(c.samples.data(), frames, c.channels);
        // The float comparison allows a few units in the last place, since the expected roots may
        // round differently from those that measure() takes.
        EXPECT_FLOAT_EQ(m.rmsMix, c.expected.rmsMix) << c.name;
        EXPECT_FLOAT_EQ(m.rmsLeft, c.expected.rmsLeft) << c.name;
        EXPECT_FLOAT_EQ(m.rmsRight, c.expected.rmsRight) << c.name;
        EXPECT_FLOAT_EQ(m.peakMix, c.expected.peakMix) << c.name;
        EXPECT_FLOAT_EQ(m.peakLeft, c.expected.peakLeft) << c.name;
        EXPECT_FLOAT_EQ(m.peakRight, c.expected.peakRight) << c.name;
    }
}

TEST(QVAudioAnalysisTest, NonFiniteMeasuresBecomeZero)
{
    // Mixes NaN and both infinities with two ordinary numbers, so that each field has to be judged
    // by itself: 0.5 and 0.25 must come through although their neighbours are replaced.
    Analysis::Measures m{NAN, INFINITY, 0.5f, -INFINITY, 0.25f, NAN};
    const Analysis::Measures f = Analysis::finite(m);
    EXPECT_EQ(f.rmsMix, 0.0f);
    EXPECT_EQ(f.rmsLeft, 0.0f);
    EXPECT_EQ(f.rmsRight, 0.5f);
    EXPECT_EQ(f.peakMix, 0.0f);
    EXPECT_EQ(f.peakLeft, 0.25f);
    EXPECT_EQ(f.peakRight, 0.0f);
}

// Gives the gain of the section at one frequency. The section is taken by value, so each call
// starts from the state the caller holds and leaves that state alone; several calls can share one
// const section.
double sineRms(Analysis::BandPass section, double frequency, double sampleRate, int count)
{
    std::vector<float> in(count), out(count);
    for (int i = 0; i < count; ++i)
        in[i] = static_cast<float>(std::sin(6.283185307179586 * frequency * i / sampleRate));
    section.run(in.data(), out.data(), in.size());
    double sum = 0;
    for (int i = count / 2; i < count; ++i) // settled half
        sum += double(out[i]) * out[i];
    // A sine of amplitude A has an RMS of A / √2. Multiplying by √2 gives the amplitude back,
    // which is the gain because the input has amplitude 1.
    return std::sqrt(sum / (count / 2)) * std::sqrt(2.0);
}

TEST(QVAudioAnalysisTest, BandPassPassesItsCentreAndCutsFarAway)
{
    const Analysis::BandPass section = Analysis::BandPass::designRange(141, 1778, 48000);
    // The centre is the arithmetic middle of the range: 141 + 818.5 = 959.5 Hz.
    EXPECT_NEAR(sineRms(section, 141 + 0.5 * (1778 - 141), 48000, 48000), 1.0, 0.02);
    EXPECT_LT(sineRms(section, 15000, 48000, 48000), 0.15);
    // At 48000 samples the settled half lasts 0.5 s, which still holds five whole periods of 10
    // Hz, so the RMS is not skewed by a partial one.
    EXPECT_LT(sineRms(section, 10, 48000, 48000), 0.05);
    // With b1 = 0 and b2 = −b0 the numerator is b0 · (1 − z⁻²). It is zero at 0 Hz and at half the
    // sample rate, so both ends of the spectrum are blocked.
    EXPECT_EQ(section.b1, 0.0);
    EXPECT_DOUBLE_EQ(section.b2, -section.b0);
}

TEST(QVAudioAnalysisTest, EqualLowAndHighUseTenHertz)
{
    // A width of 0 would mean dividing the centre by zero to get the quality. A width of 10 Hz
    // stands in, so the quality is 440 / 10 = 44, the second argument of design() below.
    const Analysis::BandPass equal = Analysis::BandPass::designRange(440, 440, 48000);
    const Analysis::BandPass ten = Analysis::BandPass::design(440, 44.0, 48000);
    EXPECT_DOUBLE_EQ(equal.b0, ten.b0);
    EXPECT_DOUBLE_EQ(equal.a1, ten.a1);
    EXPECT_DOUBLE_EQ(equal.a2, ten.a2);
}

TEST(QVAudioAnalysisTest, BandwidthOfHalfTheRateOrMoreStaysStable)
{
    struct Case {
        double low, high, rate;
    };
    // The default range 11..22050 Hz is wider than half of 32 kHz; 0..S/2 exactly
    // is the boundary.
    for (const Case& c : {Case{11, 22050, 32000}, Case{0, 24000, 48000}, Case{11, 22050, 22050}}) {
        Analysis::BandPass section = Analysis::BandPass::designRange(c.low, c.high, c.rate);
        const double f0 = c.low + 0.5 * (c.high - c.low);
        // The width is limited to 0.49 of the rate. For 11..22050 at 32000 the centre is 11030.5
        // and the width 15680 instead of 22039, so the quality is about 0.70.
        const Analysis::BandPass expected = Analysis::BandPass::design(f0, f0 / (0.49 * c.rate), c.rate);
        EXPECT_DOUBLE_EQ(section.a2, expected.a2) << c.high << " at " << c.rate;
        // a2 is the product of the two poles, so a magnitude of 1 or more means that at least one
        // lies on or outside the unit circle. The check is necessary but not sufficient, hence the
        // noise run that follows.
        EXPECT_LT(std::fabs(section.a2), 1.0) << "poles inside the unit circle";
        // A fixed seed keeps the noise the same from run to run, so a failure can be repeated.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> buffer(200000);
        for (float& s : buffer)
            s = noise(random);
        // Input and output are the same buffer, so run() has to read each sample before it
        // overwrites it.
        section.run(buffer.data(), buffer.data(), buffer.size());
        float largest = 0;
        for (float s : buffer) {
            // Has to come before the maximum is taken: std::max(largest, NaN) returns largest, so
            // a NaN would leave no trace in the final check.
            ASSERT_TRUE(std::isfinite(s));
            largest = std::max(largest, std::fabs(s));
        }
        // The input stays within ±1. A section with growing feedback would pass 10 long before
        // 200000 samples are over.
        EXPECT_LT(largest, 10.0f);
    }
}

TEST(QVAudioAnalysisTest, FilterStateCarriesAcrossChunks)
{
    std::vector<float> whole(1000);
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<float>(std::sin(0.05 * i));
    Analysis::BandPass one = Analysis::BandPass::designRange(100, 2000, 44100);
    // Copied before either section has run, so both start with the same coefficients and the same
    // state.
    Analysis::BandPass two = one;
    std::vector<float> a(whole.size()), b(whole.size());
    one.run(whole.data(), a.data(), whole.size());
    two.run(whole.data(), b.data(), 300);
    // Continues at sample 300 with the state that the first call left in the section. If run()
    // cleared its state, b would differ from a from here on.
    two.run(whole.data() + 300, b.data() + 300, 700);
    // Exact equality is right here: both ways perform the same operations in the same order, so
    // there is no rounding difference to allow for.
    EXPECT_EQ(a, b);
}

TEST(QVAudioAnalysisTest, TransientsAtTheirKeyIndexPlusTwo)
{
    // 20 quiet frames with two loud ones; N = 20 frames: segment length 0,
    // so no segment marker.
    std::vector<double> peaks(20, 0.1);
    peaks[5] = 1.0;
    peaks[14] = 2.0;
    const auto entries = Analysis::detectTransients(peaks, 0.5, 20);
    // The two loud frames and a start entry at frame 0 with value 0, which is written although the
    // sound there is quiet.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].frame, 0);
    EXPECT_EQ(entries[0].value, 0.0);
    // The entry sits two frames after the input key it came from, 5 + 2 = 7, while keyIndex still
    // names the input key.
    EXPECT_EQ(entries[1].frame, 7);
    EXPECT_EQ(entries[1].keyIndex, 5);
    EXPECT_EQ(entries[1].marker, 0);
    EXPECT_EQ(entries[1].value, 1.0);
    EXPECT_EQ(entries[2].frame, 16);
    EXPECT_EQ(entries[2].keyIndex, 14);
    EXPECT_EQ(entries[2].value, 2.0);
}

TEST(QVAudioAnalysisTest, TransientEdgeCases)
{
    // Values summing to 0: nothing at all.
    EXPECT_TRUE(Analysis::detectTransients(std::vector<double>(10, 0.0), 0.5, 10).empty());
    // An empty input takes the same way out as one that sums to 0.
    EXPECT_TRUE(Analysis::detectTransients({}, 0.5, 10).empty());
    // Flat sound: nothing found, so the start and the end entry (N) are written.
    const auto flat = Analysis::detectTransients(std::vector<double>(30, 0.5), 0.5, 30);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat[1].frame, 30);
    EXPECT_EQ(flat[1].value, 0.0);
    // N of 64 frames and more gives segments (L = N / 64) and their markers.
    std::vector<double> longPeaks(640, 0.2);
    // L = 640 / 64 = 10, which is where the 10 in the boundary check below comes from.
    const auto marked = Analysis::detectTransients(longPeaks, 0.5, 640);
    int markers = 0;
    for (const auto& e : marked) {
        if (e.marker == 1) {
            ++markers;
            EXPECT_EQ(e.frame % 10, 0) << "markers sit on segment boundaries";
            // Markers come from the segmentation and not from an input key, so they carry −1 in
            // place of an index.
            EXPECT_EQ(e.keyIndex, -1);
        }
    }
    // The checks in the loop run only for markers and would pass if there were none, so their
    // presence is asserted separately.
    EXPECT_GT(markers, 0);
}

// Reduces the keys to one per time, ordered by time. Where several keys share a time the last one
// wins, so the order in which deriveKeys() returns them matters.
std::map<double, Analysis::ValueKey> fold(const std::vector<Analysis::ValueKey>& keys)
{
    std::map<double, Analysis::ValueKey> byTime;
    for (const auto& k : keys)
        byTime[CMTimeGetSeconds(k.time)] = k;
    return byTime;
}

struct DeriveCase {
    const char* name;
    std::int32_t peaks;
    std::int32_t delay;
    // (seconds, value, interpolation) expected after folding.
    std::vector<std::tuple<double, double, int>> keys;
};

TEST(QVAudioAnalysisTest, DerivedTransientKeys)
{
    // Two transients at frames 0 and 10 (10 fps), values 0 and 0.5; attack 2,
    // release 3.
    const std::vector<Analysis::InputKey> input = {{CMTimeMake(0, 10), 0.0}, {CMTimeMake(10, 10), 0.5}};
    // Attack 2 at 10 fps puts the rise at 1.0 − 0.2 = 0.8 s, release 3 puts the fall at 1.0 + 0.3
    // = 1.3 s. The input at frame 0 has value 0 and leaves no key in modes 0 and 1, but does in
    // modes 2 and 3.
    const std::vector<DeriveCase> cases = {
        {"peaks 0", 0, 0, {{0.8, 0.0, -1}, {1.0, 0.5, -1}, {1.3, 0.0, 1}}},
        {"peaks 2", 2, 0, {{0.0, 0.0, 0}, {0.8, 0.5, 0}, {1.3, 0.0, 0}}},
        {"peaks 1", 1, 0, {{0.8, 0.0, 8}, {1.0, 0.5, 7}, {1.3, 0.0, 1}}},
        // Unshaped: one key per input key.
        {"peaks 3", 3, 0, {{0.0, 0.0, -1}, {1.0, 0.5, -1}}},
        // Delay −3 frames: every key three frames earlier.
        {"delay -3", 0, -3, {{0.7, 0.5, -1}, {1.0, 0.0, 1}, {0.5, 0.0, -1}}},
    };
    for (const auto& c : cases) {
        Analysis::DeriveParams params;
        params.property = 1;
        params.peaks = c.peaks;
        params.attack = 2;
        params.release = 3;
        params.delay = c.delay;
        params.framesPerSecond = 10;
        // A maximum of 0 switches the scaling off, so the input value 0.5 appears unchanged in the
        // expected keys.
        params.maximum = 0;
        const auto folded = fold(Analysis::deriveKeys(input, params, {}));
        std::map<double, Analysis::ValueKey> expected;
        for (auto [t, v, interp] : c.keys)
            expected[t] = Analysis::ValueKey{CMTimeMakeWithSeconds(t, 10), v, interp};
        // Equal sizes together with every expected key being found below mean that there is no
        // extra key either.
        ASSERT_EQ(folded.size(), expected.size()) << c.name;
        for (const auto& [t, key] : expected) {
            // Looking up a double works because the times are exact fractions: 8 / 10 rounds to
            // the same double as the literal 0.8.
            auto it = folded.find(t);
            ASSERT_NE(it, folded.end()) << c.name << " at " << t;
            EXPECT_DOUBLE_EQ(it->second.value, key.value) << c.name << " at " << t;
            EXPECT_EQ(it->second.interpolation, key.interpolation) << c.name << " at " << t;
        }
    }
}

TEST(QVAudioAnalysisTest, AttackBeforeZeroAddsNoKey)
{
    Analysis::DeriveParams params;
    params.property = 1;
    params.peaks = 0;
    // Five frames before the transient at frame 2 would be frame −3, so the rising key is left
    // out. Release is not set, and its default puts the falling key one frame later, at frame 3.
    params.attack = 5;
    params.framesPerSecond = 10;
    const auto keys = Analysis::deriveKeys({{CMTimeMake(2, 10), 0.4}}, params, {});
    ASSERT_EQ(keys.size(), 2u); // the transient and its release
    EXPECT_EQ(CMTimeCompare(keys[0].time, CMTimeMake(2, 10)), 0);
    EXPECT_EQ(CMTimeCompare(keys[1].time, CMTimeMake(3, 10)), 0);
}

TEST(QVAudioAnalysisTest, NormalisationBetweenFloorAndCeiling)
{
    struct Case {
        double floor, ceiling, maximum, value, expected;
    };
    const std::vector<Case> cases = {
        {0.0, 1.0, 2.0, 1.0, 0.5},    // divided by the maximum
        {0.0, 1.0, 0.0, 0.25, 0.25},  // a maximum of 0 leaves it unscaled
        {0.0, 1.0, -1.0, 0.25, 0.25}, // and below 0 too
        {0.5, 0.5, 1.0, 0.9, 0.0},    // floor = ceiling gives 0
        {1.0, 0.0, 1.0, 0.25, 0.25},  // swapped limits are ordered
        {0.2, 0.6, 1.0, 0.4, 0.5},
        {0.2, 0.6, 1.0, 0.9, 1.0},    // clamped
        {0.2, 0.6, 1.0, 0.1, 0.0},
    };
    // The value is divided by the maximum, then mapped from floor..ceiling to 0..1: with limits
    // 0.2 and 0.6, 0.4 gives (0.4 − 0.2) / (0.6 − 0.2) = 0.5.
    for (const Case& c : cases) {
        Analysis::DeriveParams params;
        params.property = 0;
        params.maximum = c.maximum;
        params.framesPerSecond = 30;
        const auto keys = Analysis::deriveKeys({{CMTimeMake(3, 30), c.value}}, params,
                                               [&](const CMTime&, double& f, double& cl) {
                                                   // The limits are handed back through the two
                                                   // references. The callback also receives a time, so
                                                   // limits could vary over time; here they are
                                                   // constant.
                                                   f = c.floor;
                                                   cl = c.ceiling;
                                               });
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_DOUBLE_EQ(keys[0].value, c.expected) << c.floor << ".." << c.ceiling << " max " << c.maximum;
        EXPECT_EQ(keys[0].interpolation, -1);
    }
}

} // namespace
