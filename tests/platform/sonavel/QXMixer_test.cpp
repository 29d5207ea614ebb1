/*
 * Drives the mixer through its C-style API and compares rendered samples with values worked out by
 * hand. Supplier callbacks feed the tracks with constants or with a ramp whose value tells the
 * source position, so gains and speed can be read from the output. The fixture's render helper
 * sets the transport range, starts processing, pulls the frames and stops; the start time takes
 * effect only while stopped, so each render is a full cycle. The transport test instead plays
 * through a null device that the test advances by hand.
 */
#include <sonavel/QXDevice.h>
#include <sonavel/QXMixer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

/// A supplier of constant channel values.
struct Constant {
    std::vector<float> values;
    int calls = 0;
    double lastTime = -1.0;
};

// Channels wrap around the value list, so one value can feed a track of several channels. The list
// must not be empty, as its size is the divisor.
QXStatus constantSupplier(void* ref, double t, std::uint32_t channels, std::uint32_t frames, float* out)
{
    auto* c = static_cast<Constant*>(ref);
    ++c->calls;
    c->lastTime = t;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            out[i * channels + ch] = c->values[ch % c->values.size()];
    return kQXNoErr;
}

/// Sample k of the source is k / 100000 (one channel or the same on all).
QXStatus rampSupplier(void*, double t, std::uint32_t channels, std::uint32_t frames, float* out)
{
    // The time arrives in source samples, so the ramp carries on across calls and doesn't depend
    // on how the range is cut into blocks.
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t ch = 0; ch < channels; ++ch)
            out[i * channels + ch] = static_cast<float>((t + i) / 100000.0);
    return kQXNoErr;
}

float linearValue(void*, double t) { return static_cast<float>(t / 1000.0); }

// GoogleTest builds a new fixture for each test, so tracks, levels and busses don't carry over.
class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QXMixerCreate(kQXMixerKindStandard, &mixer), kQXNoErr);
        ASSERT_EQ(QXMixerSetMixFormat(mixer, 2, 48000.0), kQXNoErr);
        ASSERT_EQ(QXCallbackMakeSupplier(&constantSupplier, &constant), kQXNoErr);
        ASSERT_EQ(QXCallbackMakeSupplier(&rampSupplier, &ramp), kQXNoErr);
        ASSERT_EQ(QXCallbackMakeValueSupplier(&linearValue, &linear), kQXNoErr);
        ASSERT_EQ(QXMixerGetTransport(mixer, &transport), kQXNoErr);
    }
    void TearDown() override
    {
        QXMixerDestroy(mixer);
        QXCallbackFree(constant);
        QXCallbackFree(ramp);
        QXCallbackFree(linear);
    }

    // A null bus sends the track to the main mix. Creation is checked with EXPECT because ASSERT
    // can't be used in a function that returns a value.
    QXTrackRef addTrack(QXCallbackRef supplier, void* ref, std::uint32_t channels, double rate = 48000.0,
                        QXOutputBusRef bus = nullptr, bool limit = false)
    {
        QXTrackRef track = nullptr;
        EXPECT_EQ(QXMixerCreateTrackInterleavedSupplier(mixer, supplier, ref, channels, limit,
                                                        kQXTrackOptionsStandard, rate, bus, &track),
                  kQXNoErr);
        return track;
    }

    /// Offline float mix of [start, start + frames).
    std::vector<float> render(double start, std::uint32_t frames, QXStatus* status = nullptr)
    {
        // The count is asked each time because a downmix changes it: a six-channel mix folded to
        // stereo gives two.
        std::uint32_t channels = 0;
        QXMixerGetOutputChannels(mixer, &channels);
        QXStreamDescription d;
        EXPECT_EQ(QXStreamFormatBuildDescription(channels, false, 0, 1, 32, &d, 48000.0), kQXNoErr);
        QXTransportSetStartTime(transport, start);
        QXTransportSetEndTime(transport, start + frames);
        EXPECT_EQ(QXMixerStartProcessing(mixer, &d, 0), kQXNoErr);
        // The filler is a value no test expects, so a sample the mixer left unwritten shows up.
        std::vector<float> out(std::size_t(frames) * channels, -7.0f);
        std::uint32_t n = frames;
        double reached = 0;
        const QXStatus s = QXMixerProcess(mixer, out.data(), &n, &reached);
        if (status)
            *status = s;
        EXPECT_EQ(n, frames);
        EXPECT_EQ(reached, start + frames);
        EXPECT_EQ(QXMixerStopProcessing(mixer), kQXNoErr);
        return out;
    }

    QXMixerRef mixer = nullptr;
    QXTransportRef transport = nullptr;
    QXCallbackRef constant = nullptr, ramp = nullptr, linear = nullptr;
};

TEST_F(Engine, OfflineMixSumsTracksWithLevelsAndEndsWithEndOfData)
{
    Constant a{{0.25f, 0.5f}}, b{{0.1f, -0.2f}};
    QXTrackRef ta = addTrack(constant, &a, 2);
    addTrack(constant, &b, 2);
    QXParameterRef level;
    ASSERT_EQ(QXTrackGetLevelParameter(ta, &level), kQXNoErr);
    // Left is 0.25 × 0.5 + 0.1 = 0.225 and right 0.5 × 0.5 - 0.2 = 0.05; the second track stays at
    // its default level of one.
    ASSERT_EQ(QXParameterPostValueAtTime(level, 0.5f, 0), kQXNoErr);
    QXStatus status = 0;
    const std::vector<float> out = render(0, 1000, &status);
    EXPECT_EQ(status, kQXEndOfData);
    for (std::uint32_t i = 0; i < 1000; i += 97) {
        EXPECT_FLOAT_EQ(out[i * 2], 0.25f * 0.5f + 0.1f);
        EXPECT_FLOAT_EQ(out[i * 2 + 1], 0.5f * 0.5f - 0.2f);
    }
    // Past the end nothing more renders.
    QXStreamDescription d;
    QXStreamFormatBuildDescription(2, false, 0, 1, 32, &d, 48000.0);
    QXMixerStartProcessing(mixer, &d, 0);
    std::vector<float> more(20);
    std::uint32_t n = 10;
    // The end time is still 1000 from the render above, so starting at 1000 leaves an empty range.
    QXTransportSetStartTime(transport, 1000);
    // The start time follows only while stopped; processing begins at it.
    QXMixerStopProcessing(mixer);
    QXMixerStartProcessing(mixer, &d, 0);
    double reached = 0;
    EXPECT_EQ(QXMixerProcess(mixer, more.data(), &n, &reached), kQXEndOfData);
    EXPECT_EQ(n, 0u);
    QXMixerStopProcessing(mixer);
}

TEST_F(Engine, RampsAreAskedEvery32FramesAndInterpolated)
{
    Constant one{{1.0f}};
    QXTrackRef t = addTrack(constant, &one, 1);
    QXModuleRef panModule;
    QXParameterRef pan0;
    ASSERT_EQ(QXTrackGetPanModule(t, &panModule), kQXNoErr);
    ASSERT_EQ(QXModuleGetIndexedParameter(panModule, 0, &pan0), kQXNoErr);
    QXParameterPostValueAtTime(pan0, 1.0f, 0); // all right: R = level
    QXParameterRef level;
    QXTrackGetLevelParameter(t, &level);
    ASSERT_EQ(QXParameterPostComplexRamp(level, linear, nullptr, 0, 960), kQXNoErr);
    // Starting at 100 puts the first sample inside a slice, which shows that slices lie on
    // multiples of 32 of the timeline, not of the render.
    const std::vector<float> out = render(100, 1000);
    for (std::uint32_t s = 100; s < 1100; ++s) {
        // For s = 100 the slice starts at 96, so v0 = 0.096, v1 = 0.128 and the wanted value is
        // 0.096 + 0.032 × 4 / 32 = 0.1.
        const double slice = std::floor(s / 32.0) * 32.0;
        // The ramp holds its end value (0.96) after its end.
        const double v0 = std::min(slice, 960.0) / 1000.0, v1 = std::min(slice + 32, 960.0) / 1000.0;
        const double want = v0 + (v1 - v0) * (s - slice) / 32.0;
        ASSERT_NEAR(out[(s - 100) * 2 + 1], want, 1e-6) << s;
        if (s % 32 == 0) {
            ASSERT_NEAR(out[(s - 100) * 2 + 1], std::min<double>(s, 960) / 1000.0, 1e-6);
        }
    }
}

TEST_F(Engine, EnableAndDisableFadeOver50Samples)
{
    Constant one{{1.0f, 1.0f}};
    QXTrackRef t = addTrack(constant, &one, 2);
    ASSERT_EQ(QXTrackDisable(t, 1, 50, 0), kQXNoErr);
    ASSERT_EQ(QXTrackEnable(t, 1, 50, 100), kQXNoErr);
    ASSERT_EQ(QXTrackDisable(t, 1, 50, 300), kQXNoErr);
    EXPECT_NE(QXTrackEnable(t, 2, 50, 0), kQXNoErr);
    const std::vector<float> out = render(0, 400);
    // A fade keeps the old gain at its first sample and is linear from there: 110 is 10/50 into
    // the second fade, so 0.2, and 340 is 40/50 into the third, so 1 - 0.8 = 0.2.
    const struct {
        std::uint32_t sample;
        float gain;
    } cases[] = {{0, 1.0f}, {25, 0.5f}, {50, 0.0f}, {99, 0.0f}, {100, 0.0f}, {110, 0.2f},
                 {150, 1.0f}, {299, 1.0f}, {300, 1.0f}, {340, 0.2f}, {350, 0.0f}, {399, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(out[c.sample * 2], c.gain, 1e-6) << c.sample;
}

TEST_F(Engine, PanLawAndBalance)
{
    // A mono track is panned with constant power: the angle is (pan + 1) × pi/4, left is its
    // cosine and right its sine, so -0.5 gives pi/8. A stereo track is balanced instead: the far
    // side drops linearly and the near side keeps full gain, so -0.5 gives 1 and 0.5.
    const struct {
        float pan;
        std::uint32_t channels;
        float left, right;
    } cases[] = {
        {-1.0f, 1, 1.0f, 0.0f},
        {-0.5f, 1, float(std::cos(0.5 * kPi / 4)), float(std::sin(0.5 * kPi / 4))},
        {0.0f, 1, float(std::cos(kPi / 4)), float(std::sin(kPi / 4))},
        {1.0f, 1, 0.0f, 1.0f},
        {-1.0f, 2, 1.0f, 0.0f},
        {-0.5f, 2, 1.0f, 0.5f},
        {0.0f, 2, 1.0f, 1.0f},
        {0.5f, 2, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        Constant one{{1.0f}};
        QXTrackRef t = addTrack(constant, &one, c.channels);
        QXModuleRef panModule;
        QXTrackGetPanModule(t, &panModule);
        for (std::uint32_t p = 0; p < 2; ++p) {
            QXParameterRef param;
            ASSERT_EQ(QXModuleGetIndexedParameter(panModule, p, &param), kQXNoErr);
            QXParameterPostValueAtTime(param, c.pan, 0);
        }
        const std::vector<float> out = render(64, 64);
        EXPECT_NEAR(out[0], c.left, 1e-6) << c.pan << " " << c.channels;
        EXPECT_NEAR(out[1], c.right, 1e-6) << c.pan << " " << c.channels;
        // Removed at once, or the next case would hear this track added to its own.
        QXMixerDestroyTrack(mixer, t);
    }
    // The overall balance acts on the mix as a stereo balance, after the
    // overall level.
    Constant both{{0.5f, 0.5f}};
    addTrack(constant, &both, 2);
    QXModuleRef balanceModule;
    QXParameterRef balance, overall;
    QXMixerGetOverallBalanceModule(mixer, &balanceModule);
    QXModuleGetIndexedParameter(balanceModule, 0, &balance);
    QXMixerGetOverallLevelParameter(mixer, &overall);
    // Left is 0.5 × 2 × (1 - 0.25) = 0.75; right keeps 0.5 × 2 = 1.
    QXParameterPostValueAtTime(balance, 0.25f, 0);
    QXParameterPostValueAtTime(overall, 2.0f, 0);
    const std::vector<float> out = render(0, 32);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[1], 1.0f);
}

TEST_F(Engine, SoloAndMute)
{
    Constant a{{0.25f}}, b{{0.5f}};
    QXTrackRef ta = addTrack(constant, &a, 2);
    QXTrackRef tb = addTrack(constant, &b, 2);
    EXPECT_FLOAT_EQ(render(0, 64)[0], 0.75f);
    ASSERT_EQ(QXTrackSetSoloState(tb, true), kQXNoErr);
    EXPECT_FLOAT_EQ(render(0, 64)[0], 0.5f);
    // Solo has to be cleared first, since it already silences the other track and would hide what
    // mute does.
    QXTrackSetSoloState(tb, false);
    QXParameterRef mute;
    ASSERT_EQ(QXTrackGetMuteParameter(ta, &mute), kQXNoErr);
    QXParameterPostValueAtTime(mute, 1.0f, 0);
    EXPECT_FLOAT_EQ(render(0, 64)[0], 0.5f);
}

TEST_F(Engine, BussesAndDownmix)
{
    ASSERT_EQ(QXMixerSetMixFormat(mixer, 6, 48000.0), kQXNoErr);
    QXOutputBusRef bus = nullptr;
    EXPECT_NE(QXMixerCreateOutputBus(mixer, 5, 2, &bus), kQXNoErr);
    ASSERT_EQ(QXMixerCreateOutputBus(mixer, 2, 4, &bus), kQXNoErr);
    std::uint32_t first = 0, count = 0, busses = 0;
    ASSERT_EQ(QXMixerGetOutputBusInfo(mixer, bus, &first, &count), kQXNoErr);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(count, 4u);
    QXMixerCountOutputBusses(mixer, &busses);
    EXPECT_EQ(busses, 1u);
    Constant six{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}};
    // The bus covers mix channels 2 to 5, so the first four source channels land there in order
    // and the fifth and sixth are dropped.
    addTrack(constant, &six, 6, 48000.0, bus);
    std::vector<float> out = render(0, 32);
    const float want[6] = {0, 0, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_FLOAT_EQ(out[ch], want[ch]) << ch;
    // One row for each output channel, one column for each mix channel. With the mix at 0, 0, 0.1,
    // 0.2, 0.3, 0.4 the left row gives 0.025 + 0.05 + 0.15 = 0.225 and the right 0.025 + 0.05 +
    // 0.2 = 0.275.
    const float rows[12] = {1, 0, 0.25f, 0.25f, 0.5f, 0, 0, 1, 0.25f, 0.25f, 0, 0.5f};
    ASSERT_EQ(QXMixerSetDownMix(mixer, 2, rows), kQXNoErr);
    out = render(0, 32);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_FLOAT_EQ(out[0], 0.25f * 0.1f + 0.25f * 0.2f + 0.5f * 0.3f);
    EXPECT_FLOAT_EQ(out[1], 0.25f * 0.1f + 0.25f * 0.2f + 0.5f * 0.4f);
    // The track outlives its bus and falls back to the main mix, where its six channels start at
    // 0.
    ASSERT_EQ(QXMixerDestroyOutputBus(mixer, bus), kQXNoErr);
    QXMixerSetDownMix(mixer, 0, nullptr);
    out = render(0, 32);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_FLOAT_EQ(out[ch], six.values[ch]) << ch;
}

struct Observed {
    std::vector<float> peaks;
    int blocks = 0;
};

// Buffers are one array per channel, not interleaved like the suppliers' output. Peaks start at 0,
// so only positive samples raise them, and they are replaced with each block.
void observe(void* ref, double, std::uint32_t channels, std::uint32_t frames, const float* const* buffers,
             std::uint32_t flag)
{
    auto* o = static_cast<Observed*>(ref);
    ++o->blocks;
    o->peaks.assign(channels, 0.0f);
    for (std::uint32_t ch = 0; ch < channels; ++ch)
        for (std::uint32_t i = 0; i < frames; ++i)
            o->peaks[ch] = std::max(o->peaks[ch], buffers[ch][i]);
    EXPECT_EQ(flag, 0u);
}

TEST_F(Engine, ObserversSeePostFaderBlocks)
{
    Constant a{{0.5f, 0.25f}};
    QXTrackRef t = addTrack(constant, &a, 2);
    QXParameterRef level, overall;
    QXTrackGetLevelParameter(t, &level);
    QXParameterPostValueAtTime(level, 0.5f, 0);
    QXMixerGetOverallLevelParameter(mixer, &overall);
    QXParameterPostValueAtTime(overall, 2.0f, 0);
    QXCallbackRef observer;
    ASSERT_EQ(QXCallbackMakeObserver(&observe, &observer), kQXNoErr);
    QXModuleRef trackModule, masterModule;
    QXTrackGetLevelModule(t, &trackModule);
    QXMixerGetOverallLevelModule(mixer, &masterModule);
    Observed track, master;
    ASSERT_EQ(QXModuleAddAudioObserver(trackModule, observer, &track), kQXNoErr);
    ASSERT_EQ(QXModuleAddAudioObserver(masterModule, observer, &master), kQXNoErr);
    render(0, 1024);
    // 1024 frames are mixed in two blocks of 512.
    EXPECT_EQ(track.blocks, 2);
    ASSERT_EQ(track.peaks.size(), 2u);
    // The track's observer sees the track level but not the overall one: 0.5 × 0.5 = 0.25. The
    // master's sees the overall level too: 0.25 × 2 = 0.5.
    EXPECT_FLOAT_EQ(track.peaks[0], 0.25f);
    EXPECT_FLOAT_EQ(track.peaks[1], 0.125f);
    ASSERT_EQ(master.peaks.size(), 2u);
    EXPECT_FLOAT_EQ(master.peaks[0], 0.5f);
    EXPECT_FLOAT_EQ(master.peaks[1], 0.25f);
    float current = 0;
    QXParameterGetCurrentValue(level, &current);
    EXPECT_FLOAT_EQ(current, 0.5f);
    ASSERT_EQ(QXModuleRemoveAudioObserver(trackModule, observer, &track), kQXNoErr);
    EXPECT_NE(QXModuleRemoveAudioObserver(trackModule, observer, &track), kQXNoErr);
    render(0, 512);
    EXPECT_EQ(track.blocks, 2);
    // The registration points at a local and at the handle freed next, so it must go before both.
    QXModuleRemoveAudioObserver(masterModule, observer, &master);
    QXCallbackFree(observer);
}

TEST_F(Engine, IntegerOutputsRoundAndClip)
{
    // The list covers clipping and rounding: in 16 bits 1.0 scales to 32768 and clips to 32767,
    // while -1.0 just fits; the sixth value is 0.75 of a step and rounds to 1, the last about 0.33
    // and rounds to 0.
    const float values[] = {0.5f, -0.5f, 1.0f, -1.0f, 1.5f, 0.25f / 32768.0f * 3.0f, -0.99999f, 0.00001f};
    for (float v : values) {
        Constant c{{v, v}};
        QXTrackRef t = addTrack(constant, &c, 2);
        for (std::uint32_t bits : {16u, 24u}) {
            QXStreamDescription d;
            ASSERT_EQ(QXStreamFormatBuildDescription(2, true, 0, 1, bits, &d, 48000.0), kQXNoErr);
            QXTransportSetStartTime(transport, 64);
            QXTransportSetEndTime(transport, 96);
            ASSERT_EQ(QXMixerStartProcessing(mixer, &d, 0), kQXNoErr);
            std::vector<std::uint8_t> bytes(32 * 2 * 3);
            std::uint32_t n = 32;
            double reached;
            EXPECT_EQ(QXMixerProcess(mixer, bytes.data(), &n, &reached), kQXEndOfData);
            QXMixerStopProcessing(mixer);
            const double scale = bits == 16 ? 32768.0 : 8388608.0;
            const double want = std::clamp(std::nearbyint(double(v) * scale), -scale, scale - 1);
            std::int32_t got;
            if (bits == 16) {
                std::int16_t s;
                std::memcpy(&s, bytes.data(), 2);
                got = s;
            } else {
                // 24-bit samples are packed in three bytes, lowest first. Bit 23 is the sign: -0.5
                // arrives as 0xC00000 = 12582912, and taking off 0x1000000 gives -4194304.
                got = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                   std::uint32_t(bytes[2]) << 16);
                if (got & 0x800000)
                    got -= 0x1000000;
            }
            EXPECT_EQ(got, want) << v << " " << bits;
        }
        QXMixerDestroyTrack(mixer, t);
    }
    QXStreamDescription d;
    EXPECT_NE(QXStreamFormatBuildDescription(2, true, 0, 1, 32, &d, 48000.0), kQXNoErr);
    EXPECT_NE(QXStreamFormatBuildDescription(2, false, 0, 1, 16, &d, 48000.0), kQXNoErr);
}

TEST_F(Engine, RangesMixedApartJoinExactly)
{
    addTrack(ramp, nullptr, 2);
    Constant c{{0.125f}};
    QXTrackRef t = addTrack(constant, &c, 1);
    QXParameterRef level;
    QXTrackGetLevelParameter(t, &level);
    QXParameterPostComplexRamp(level, linear, nullptr, 0, 0);
    const std::vector<float> whole = render(0, 3000);
    std::vector<float> joined = render(0, 1234);
    // The cut at 1234 falls inside both a 32-frame slice (38 × 32 + 18) and a 512-frame block (2 ×
    // 512 + 210), so a ramp grid tied to the render's start would show here.
    const std::vector<float> rest = render(1234, 3000 - 1234);
    joined.insert(joined.end(), rest.begin(), rest.end());
    ASSERT_EQ(joined.size(), whole.size());
    EXPECT_EQ(std::memcmp(joined.data(), whole.data(), whole.size() * sizeof(float)), 0);
}

TEST_F(Engine, SupplierRateChangesTheSpeed)
{
    // Half the mix rate: the source plays at half speed, so sample k of the
    // mix is source position k / 2 (after the resampler's settling).
    addTrack(ramp, nullptr, 1, 24000.0);
    const std::vector<float> out = render(0, 8192);
    // A centred mono track reaches the left channel at cos(pi/4), which is divided out. Sample
    // 1000 is then source position 500, or 0.005; the tolerance equals two source samples.
    for (std::uint32_t k = 1000; k < 8000; k += 333)
        EXPECT_NEAR(out[k * 2] / std::cos(kPi / 4), k / 2.0 / 100000.0, 2e-5) << k;
    // 48000 × 0.333 is whole: the track plays at exactly that ratio.
    QXMixerDestroyTrack(mixer, nullptr);
    QXTrackRef slow = nullptr;
    std::uint32_t count = 0;
    QXMixerGetIndexedTrack(mixer, 0, &slow);
    QXMixerDestroyTrack(mixer, slow);
    QXMixerCountTracks(mixer, &count);
    EXPECT_EQ(count, 0u);
    addTrack(ramp, nullptr, 1, 48000.0 * 0.333);
    const std::vector<float> third = render(0, 48000);
    // Sample 47000 is source position 15651, or 0.15651. This late in the run a ratio off by
    // 0.00005 would have drifted 2.35 source samples, past the tolerance of 2.
    EXPECT_NEAR(third[47000 * 2] / std::cos(kPi / 4), 47000 * 0.333 / 100000.0, 2e-5);
}

TEST_F(Engine, LimitedTracksAreNotAskedOutsideTheirWindows)
{
    Constant limited{{1.0f}}, open{{1.0f}};
    QXTrackRef a = addTrack(constant, &limited, 1, 48000.0, nullptr, true);
    QXTrackRef b = addTrack(constant, &open, 1, 48000.0, nullptr, false);
    // Both tracks fade out over the first 50 samples and come back at 2048, just past the rendered
    // range of four 512-frame blocks.
    for (QXTrackRef t : {a, b}) {
        QXTrackDisable(t, 1, 50, 0);
        QXTrackEnable(t, 1, 50, 2048);
    }
    render(0, 2048);
    EXPECT_EQ(limited.calls, 1); // only the block that still fades out
    EXPECT_EQ(open.calls, 4);
}

// Passed as the reference to both callbacks, which record here what they were told. The flag makes
// a scheduled callback stop the transport from inside.
struct Transported {
    QXTransportRef transport = nullptr;
    int stops = 0;
    std::vector<double> scheduled;
    bool stopInCallback = false;
};

void onStop(void* ref) { ++static_cast<Transported*>(ref)->stops; }

void onScheduled(void* ref, double sampleTime, double hostTime, double zero1, double zero2)
{
    auto* t = static_cast<Transported*>(ref);
    t->scheduled.push_back(sampleTime);
    EXPECT_GT(hostTime, 0.0);
    EXPECT_EQ(zero1, 0.0);
    EXPECT_EQ(zero2, 0.0);
    if (t->stopInCallback)
        QXTransportStop(t->transport);
}

TEST_F(Engine, TransportOnTheManualClock)
{
    QXDeviceRef device = nullptr;
    // Frames are pulled from this device only by QXDeviceAdvance, which makes the times below
    // exact.
    ASSERT_EQ(QXDeviceCreateNull(false, &device), kQXNoErr);
    ASSERT_EQ(QXMixerSetOutputDevice(mixer, device), kQXNoErr);
    Constant c{{0.5f}};
    addTrack(constant, &c, 2);
    Transported state;
    state.transport = transport;
    QXCallbackRef stopHandle, scheduledHandle;
    QXCallbackMakeStopNotifier(&onStop, &stopHandle);
    QXCallbackMakeScheduled(&onScheduled, &scheduledHandle);
    ASSERT_EQ(QXTransportAddStopNotifier(transport, stopHandle, &state), kQXNoErr);

    QXTransportSetStartTime(transport, 1000);
    // An end of 0 means no end, as playback runs on past it.
    QXTransportSetEndTime(transport, 0);
    double now = 0;
    QXTransportGetCurrentTime(transport, &now);
    EXPECT_EQ(now, 1000);
    ASSERT_EQ(QXMixerScheduleCallback(mixer, scheduledHandle, &state, 0, 1500), kQXNoErr);
    ASSERT_EQ(QXTransportStart(transport), kQXNoErr);
    EXPECT_NE(QXTransportStart(transport), kQXNoErr);
    bool playing = false;
    QXTransportIsPlaying(transport, &playing);
    EXPECT_TRUE(playing);
    // Reaches 1256, short of the callback at 1500; the next 512 frames run to 1768 and pass it.
    QXDeviceAdvance(device, 256);
    QXTransportGetCurrentTime(transport, &now);
    EXPECT_EQ(now, 1256);
    EXPECT_TRUE(state.scheduled.empty());
    QXDeviceAdvance(device, 512);
    ASSERT_EQ(state.scheduled.size(), 1u);
    EXPECT_EQ(state.scheduled[0], 1500);
    std::uint64_t played = 0;
    QXDeviceGetFramesPlayed(device, &played);
    EXPECT_EQ(played, 768u);

    // A stop from the callback (on the rendering thread) stops the device.
    state.stopInCallback = true;
    // 2000 lies in the block from 1768 to 2280. The stop takes effect after that block, so only
    // 512 of the 4096 frames are played.
    QXMixerScheduleCallback(mixer, scheduledHandle, &state, 0, 2000);
    QXDeviceAdvance(device, 4096);
    QXTransportIsPlaying(transport, &playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(state.stops, 1);
    QXDeviceGetFramesPlayed(device, &played);
    EXPECT_EQ(played, 768u + 512u);

    // Restart with an end: the transport stops by itself there.
    state.stopInCallback = false;
    QXTransportSetStartTime(transport, 0);
    QXTransportSetEndTime(transport, 700);
    ASSERT_EQ(QXTransportStart(transport), kQXNoErr);
    QXTransportGetCurrentTime(transport, &now);
    EXPECT_EQ(now, 0);
    // The end at 700 lies inside a block; the time stops exactly there, not at the next block
    // border.
    QXDeviceAdvance(device, 2048);
    QXTransportGetCurrentTime(transport, &now);
    EXPECT_EQ(now, 700);
    QXTransportIsPlaying(transport, &playing);
    EXPECT_FALSE(playing);
    EXPECT_EQ(state.stops, 2);
    // A stop while stopped still notifies; reset drops schedules.
    QXTransportStop(transport);
    EXPECT_EQ(state.stops, 3);
    QXMixerScheduleCallback(mixer, scheduledHandle, &state, 0, 10);
    QXMixerReset(mixer);
    QXTransportStart(transport);
    QXDeviceAdvance(device, 512);
    // Still the two callbacks from 1500 and 2000; the one scheduled before the reset never came.
    EXPECT_EQ(state.scheduled.size(), 2u);
    QXTransportStop(transport);

    // The mixer lives on until TearDown, so it has to let go of the local state and the device
    // before they are gone.
    ASSERT_EQ(QXTransportRemoveStopNotifier(transport, stopHandle, &state), kQXNoErr);
    QXMixerSetOutputDevice(mixer, nullptr);
    QXDeviceDestroy(device);
    QXCallbackFree(stopHandle);
    QXCallbackFree(scheduledHandle);
}

TEST(QXMixerCreate, RefusesBadArguments)
{
    QXMixerRef m = nullptr;
    // Bad input comes back as kQXParamErr: an unknown mixer kind, zero channels, a rate that isn't
    // a number.
    EXPECT_EQ(QXMixerCreate(4, &m), kQXParamErr);
    ASSERT_EQ(QXMixerCreate(kQXMixerKindStandard, &m), kQXNoErr);
    EXPECT_EQ(QXMixerSetMixFormat(m, 0, 48000), kQXParamErr);
    EXPECT_EQ(QXMixerSetMixFormat(m, 2, std::nan("")), kQXParamErr);
    QXCallbackRef value;
    QXCallbackMakeValueSupplier(&linearValue, &value);
    QXTrackRef t = nullptr;
    // A handle of the wrong kind is no supplier.
    EXPECT_EQ(QXMixerCreateTrackInterleavedSupplier(m, value, nullptr, 2, false, 28, 48000, nullptr, &t), kQXParamErr);
    // A refused handle stays with the caller, who still has to free it.
    QXCallbackFree(value);
    QXMixerDestroy(m);
}

} // namespace
