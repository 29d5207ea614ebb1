// An offline mix of 16 stereo tracks × 60 s at 48 kHz, static levels,
// through the mix engine as the audio mixer drives it (supplier per track,
// level, mute, fade and pan per sample, master level and balance, processing
// in 4,096-frame calls), against a bare loop summing the same decoded buffers
// with the same gains. Goal: within 1.5× the bare loop.
// Resampled: the same with 44.1 kHz sources (the engine converts each track
// with libswresample), against bare conversion of each track plus the sum
// (reported only).
//
// The sources are one 64 MB pool of random stereo floats, each track reading
// from its own offset, so caches and predictors cannot learn them.
//
// Measured (RelWithDebInfo, shared machine under heavy load, CPU time per
// 60 s of sound, three runs): engine 127 ms against the bare loop's 118 ms
// (1.08×: goal met; the engine's blocks of 512 frames take one gain per
// channel when level, mute, pan and fade do not move in the block);
// 44.1 kHz sources 767 ms against bare conversion plus sum 660 ms (1.16×).

#include <sonavel/QXMixer.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kTracks = 16;
constexpr std::uint32_t kChannels = 2;
constexpr std::uint64_t kMixFrames = 60ull * 48000;
constexpr std::uint32_t kStep = 4096;
constexpr std::size_t kPoolFrames = std::size_t(1) << 23; // 64 MB of stereo floats

const std::vector<float>& pool()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(kPoolFrames * kChannels);
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> d(-0.05f, 0.05f);
        for (float& v : s)
            v = d(random);
        return s;
    }();
    return samples;
}

struct Source {
    std::size_t offset;
};

/// Copies n frames of the track's stretch of the pool.
void copyFrames(const Source& s, std::uint64_t at, std::uint32_t n, float* out)
{
    const std::vector<float>& p = pool();
    std::uint32_t done = 0;
    while (done < n) {
        const std::size_t f = (s.offset + at + done) % kPoolFrames;
        const auto chunk = static_cast<std::uint32_t>(std::min<std::size_t>(n - done, kPoolFrames - f));
        std::memcpy(out + std::size_t(done) * kChannels, p.data() + f * kChannels, std::size_t(chunk) * kChannels * 4);
        done += chunk;
    }
}

QXStatus supplier(void* ref, double t, std::uint32_t, std::uint32_t n, float* out)
{
    copyFrames(*static_cast<Source*>(ref), static_cast<std::uint64_t>(t), n, out);
    return kQXNoErr;
}

std::vector<Source> sources()
{
    std::vector<Source> s(kTracks);
    for (std::uint32_t i = 0; i < kTracks; ++i)
        s[i].offset = (std::size_t(i) * 524309u) % kPoolFrames;
    return s;
}

float gainOf(std::uint32_t track) { return 0.5f + 0.03f * track; }

void engineMix(benchmark::State& state, double sourceRate)
{
    pool();
    std::vector<Source> srcs = sources();
    QXCallbackRef handle = nullptr;
    QXCallbackMakeSupplier(&supplier, &handle);
    std::vector<float> buffer(std::size_t(kStep) * kChannels);
    for (auto _ : state) {
        QXMixerRef mixer = nullptr;
        QXMixerCreate(kQXMixerKindStandard, &mixer);
        QXMixerSetMixFormat(mixer, kChannels, 48000.0);
        for (std::uint32_t i = 0; i < kTracks; ++i) {
            QXTrackRef track = nullptr;
            QXMixerCreateTrackInterleavedSupplier(mixer, handle, &srcs[i], kChannels, true, kQXTrackOptionsStandard,
                                                  sourceRate, nullptr, &track);
            QXParameterRef level = nullptr;
            QXTrackGetLevelParameter(track, &level);
            QXParameterPostValueAtTime(level, gainOf(i), 0);
            QXTrackEnable(track, 1, 50, 0);
        }
        QXTransportRef transport = nullptr;
        QXMixerGetTransport(mixer, &transport);
        QXTransportSetStartTime(transport, 0);
        QXTransportSetEndTime(transport, double(kMixFrames));
        QXStreamDescription d;
        QXStreamFormatBuildDescription(kChannels, false, 0, 1, 32, &d, 48000.0);
        QXMixerStartProcessing(mixer, &d, 0);
        double sum = 0;
        for (std::uint64_t done = 0; done < kMixFrames; done += kStep) {
            std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kStep, kMixFrames - done));
            double reached = 0;
            QXMixerProcess(mixer, buffer.data(), &n, &reached);
            sum += buffer[0];
        }
        QXMixerStopProcessing(mixer);
        QXMixerDestroy(mixer);
        benchmark::DoNotOptimize(sum);
    }
    QXCallbackFree(handle);
    state.counters["realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EngineMix48k(benchmark::State& state) { engineMix(state, 48000.0); }
void BM_EngineMix44kSources(benchmark::State& state) { engineMix(state, 44100.0); }

void BM_BareSum(benchmark::State& state)
{
    pool();
    const std::vector<Source> srcs = sources();
    std::vector<float> track(std::size_t(kStep) * kChannels), mix(std::size_t(kStep) * kChannels);
    for (auto _ : state) {
        double sum = 0;
        for (std::uint64_t done = 0; done < kMixFrames; done += kStep) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kStep, kMixFrames - done));
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (std::uint32_t i = 0; i < kTracks; ++i) {
                copyFrames(srcs[i], done, n, track.data());
                const float g = gainOf(i);
                for (std::size_t k = 0; k < std::size_t(n) * kChannels; ++k)
                    mix[k] += g * track[k];
            }
            sum += mix[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareConvertAndSum(benchmark::State& state)
{
    pool();
    const std::vector<Source> srcs = sources();
    std::vector<float> in(std::size_t(kStep) * kChannels), out(std::size_t(kStep) * 2 * kChannels),
        mix(std::size_t(kMixFrames) * kChannels);
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (std::uint32_t i = 0; i < kTracks; ++i) {
            SwrContext* swr = nullptr;
            AVChannelLayout layout;
            av_channel_layout_default(&layout, kChannels);
            swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLT, 160, &layout, AV_SAMPLE_FMT_FLT, 147, 0, nullptr);
            swr_init(swr);
            std::uint64_t written = 0, read = 0;
            const float g = gainOf(i);
            while (written < kMixFrames) {
                copyFrames(srcs[i], read, kStep, in.data());
                read += kStep;
                const std::uint8_t* inp[1] = {reinterpret_cast<const std::uint8_t*>(in.data())};
                std::uint8_t* outp[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
                const int got = swr_convert(swr, outp, kStep * 2, inp, kStep);
                for (int k = 0; k < got && written < kMixFrames; ++k, ++written)
                    for (std::uint32_t c = 0; c < kChannels; ++c)
                        mix[written * kChannels + c] += g * out[std::size_t(k) * kChannels + c];
            }
            swr_free(&swr);
        }
        benchmark::DoNotOptimize(mix[12345]);
    }
    state.counters["realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EngineMix48k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineMix44kSources)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareConvertAndSum)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
