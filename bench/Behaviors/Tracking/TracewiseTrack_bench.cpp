// One track followed through 1080p frames, a frame at a time, as the point
// tracker does in each frame of an analysis:
// - Track: the pattern tracker's setFrameImage and trackFrame for one
//   32 × 32 pattern in a 64 × 64 search area (grey levels of the areas it
//   reads, correlation, sub-pixel peak; scale, rotation and stretch off);
// - BareMatch: cv::matchTemplate (TM_CCOEFF_NORMED) of the same pattern in
//   the same search rectangles of frames already in grey, with the peak.
//   Goal: Track within 1.5× BareMatch.
// Frames: 8 frames of random noise (fixed seed), each the first moved by
// (3, −2) pixels a frame, so the search follows a moving pattern.
//
// Measured (RelWithDebInfo, shared cores, means of three): Track 102 µs
// against BareMatch 103 µs a frame, 1.0× (goal 1.5×: met). The tracker
// converts only the two areas it reads to grey, never the whole frame;
// the correlation itself is the same call.

#include <tracewise/TracewiseAPI.h>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 8;

struct Clip {
    std::vector<std::vector<std::uint8_t>> argb;
    std::vector<cv::Mat> grey;
    Clip()
    {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> level(0, 255);
        cv::Mat base(kH + 64, kW + 64, CV_8U);
        for (int y = 0; y < base.rows; ++y)
            for (int x = 0; x < base.cols; ++x)
                base.at<std::uint8_t>(y, x) = std::uint8_t(level(random));
        cv::GaussianBlur(base, base, cv::Size(5, 5), 1.2);
        for (int f = 0; f < kFrames; ++f) {
            std::vector<std::uint8_t> frame(std::size_t(kW) * kH * 4);
            cv::Mat g(kH, kW, CV_32F);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const std::uint8_t v = base.at<std::uint8_t>(y + 32 + 2 * f, x + 32 - 3 * f);
                    // Stored bottom row first.
                    std::uint8_t* p = frame.data() + (std::size_t(kH - 1 - y) * kW + std::size_t(x)) * 4;
                    p[0] = 255;
                    p[1] = p[2] = p[3] = v;
                    g.at<float>(y, x) = float(v) / 255.0f;
                }
            argb.push_back(std::move(frame));
            grey.push_back(g);
        }
    }
};

const Clip& clip()
{
    static const Clip* made = new Clip();
    return *made;
}

void Track(benchmark::State& state)
{
    const Clip& c = clip();
    TracewiseAPI* tracker = createTracewiseAPIInstance();
    tracker->appendEntry(0, 0);
    tracker->setFrameSize(kW, kH);
    tracker->setPatternRect(0, 0, 16, -16, 32, 32);
    tracker->setSearchRect(0, 0, 32, -32, 64, 64);
    tracker->setFailureTolerance(0, 0.0);
    tracker->setUseScale(0, false);
    tracker->setUseRotation(0, false);
    tracker->setUseStretch(0, false);
    int f = 0;
    tracker->start(0);
    for (auto _ : state) {
        if (f == kFrames) {
            f = 0;
            tracker->start(0);
        }
        tracker->setFrameImage(c.argb[std::size_t(f)].data(), true, float(f) / 30.0f);
        benchmark::DoNotOptimize(tracker->trackFrame(0, true, float(f)));
        ++f;
    }
    releaseTracewiseAPIInstance(tracker);
}

void BareMatch(benchmark::State& state)
{
    const Clip& c = clip();
    const cv::Rect pattern(kW / 2 - 16, kH / 2 - 16, 32, 32);
    cv::Mat reference = c.grey[0](pattern).clone();
    int f = 0;
    cv::Mat scores;
    for (auto _ : state) {
        if (f == kFrames)
            f = 0;
        // The pattern's place in frame f, and the search window around it.
        const cv::Rect window(kW / 2 - 32 + 3 * f, kH / 2 - 32 - 2 * f, 64, 64);
        cv::matchTemplate(c.grey[std::size_t(f)](window), reference, scores, cv::TM_CCOEFF_NORMED);
        double peak = 0;
        cv::Point at;
        cv::minMaxLoc(scores, nullptr, &peak, nullptr, &at);
        benchmark::DoNotOptimize(peak);
        benchmark::DoNotOptimize(at);
        ++f;
    }
}

BENCHMARK(Track);
BENCHMARK(BareMatch);

} // namespace

BENCHMARK_MAIN();
