// The audio behaviour's analysis of 60 s of stereo sound at 48 kHz, chunk by
// chunk as the analysis jobs do it (one 25 fps video frame, 1,920 frames of
// two channels, per chunk), against a bare loop over the same samples:
// - Frequency: the band-pass section (kept across chunks) and the measures
//   of each chunk, as every analysis of a frequency range does;
// - FrequencyAndGraph: the same plus the eleven octave bands of the graph
//   pass, as the first analysis of a source does;
// - Amplitude: the measures of the unfiltered chunk (full-range analysis);
// - BareSumOfSquares: one plain pass summing squares of the same samples.
// The input is random noise (5.76 million samples), so nothing is learnt
// between chunks. Goal: 20x real time on one core, that is one run of 60 s
// of sound within 3 s (the "realtime" counter: seconds of sound per second).
//
// Measured (RelWithDebInfo, 8 shared cores under a load of about 18, one
// run, per 60 s of sound): Frequency 19.5 ms (3,200x real time, 3.3x the
// bare pass of 5.9 ms); FrequencyAndGraph 237 ms (270x real time, 40x the
// bare pass: eleven more filters per chunk); Amplitude 3.9 ms. Goal met.

#include <Talvex/Behaviors/QVAudioAnalysis.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kChunkFrames = 1920;
constexpr std::uint32_t kChannels = 2;
constexpr std::size_t kFrames = 60 * 48000;

const std::vector<float>& noise()
{
    static const std::vector<float> samples = [] {
        std::vector<float> s(kFrames * kChannels);
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (float& v : s)
            v = d(random);
        return s;
    }();
    return samples;
}

void analyse(benchmark::State& state, bool filter, bool graph)
{
    const std::vector<float>& samples = noise();
    std::vector<float> scratch;
    for (auto _ : state) {
        QVAudioAnalysis::BandPass section = QVAudioAnalysis::BandPass::designRange(141, 1778, kRate);
        float total = 0;
        for (std::size_t frame = 0; frame + kChunkFrames <= kFrames; frame += kChunkFrames) {
            const float* chunk = samples.data() + frame * kChannels;
            const std::size_t count = std::size_t(kChunkFrames) * kChannels;
            QVAudioAnalysis::Measures m;
            if (filter) {
                scratch.resize(count);
                section.run(chunk, scratch.data(), count);
                m = QVAudioAnalysis::measure(scratch.data(), kChunkFrames, kChannels);
            } else {
                m = QVAudioAnalysis::measure(chunk, kChunkFrames, kChannels);
            }
            total += m.rmsMix + m.peakMix;
            if (graph) {
                for (const auto& band : QVAudioAnalysis::octaveBands()) {
                    const auto b = QVAudioAnalysis::measureBand(band, chunk, kChunkFrames, kChannels, kRate, scratch);
                    total += b.rmsMix;
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["realtime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frequency(benchmark::State& state) { analyse(state, true, false); }
void BM_FrequencyAndGraph(benchmark::State& state) { analyse(state, true, true); }
void BM_Amplitude(benchmark::State& state) { analyse(state, false, false); }

void BM_BareSumOfSquares(benchmark::State& state)
{
    const std::vector<float>& samples = noise();
    for (auto _ : state) {
        float sum = 0;
        for (float s : samples)
            sum += s * s;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["realtime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Frequency)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyAndGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Amplitude)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSumOfSquares)->Unit(benchmark::kMillisecond);

} // namespace


