// plexa render of ten moving 1280 x 720 stills over a 1920 x 1080 frame
// (the project made here, no files needed), with OpenGL and on the
// processor (the executor of whole results with PLEXA_CPU_EXECUTOR=plain,
// and the fused one, the default): seconds per frame from the request to the PNG
// file, and the render's peak memory. The baseline is a bare composite of the same ten
// stills into the frame on one thread (inverse-mapped bilinear reads,
// premultiplied over, 8-bit output), so that the ratio says how many bare
// composites one frame of plexa render costs.

#include "support/LayeredStillsProject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 6; // per plexa run: the first frames of the project

plexa::test::LayeredStillsSpec spec()
{
    return plexa::test::LayeredStillsSpec{};
}

/// The project, made once per process.
const std::string& projectPath()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-bench-stills-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return plexa::test::writeLayeredStillsProject(pattern, spec());
    }();
    return path;
}

struct Run {
    double seconds = 0.0;
    long peakKiB = 0;
    bool ok = false;
};

Run runPlexa(const std::string& arguments, const char* executor)
{
    const std::string command = std::string("exec '" PLEXA_PROGRAM "' ").append(arguments).append(" >/dev/null 2>&1");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setenv("PLEXA_CPU_EXECUTOR", executor, 1);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakKiB = usage.ru_maxrss;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return run;
}

void BM_PlexaRender(benchmark::State& state, const char* device, const char* executor)
{
    const std::string project = projectPath();
    const std::string out = std::filesystem::path(project).parent_path().string() + "/out";
    long peak = 0;
    for (auto _ : state) {
        const Run run = runPlexa("render '" + project + "' -o '" + out + "/f.%02d.png' --frames 0-" +
                                 std::to_string(kFrames - 1) + " --overwrite --quiet" + device,
                                 executor);
        if (!run.ok) {
            state.SkipWithError("plexa render failed");
            return;
        }
        state.SetIterationTime(run.seconds / kFrames);
        peak = std::max(peak, run.peakKiB);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["frames_per_run"] = kFrames;
}

/// One layer of the baseline: the still's premultiplied pixels and where
/// it stands in the frame.
struct Layer {
    std::vector<float> rgba; // premultiplied, row-major
    double scale = 1.0, angle = 0.0, x = 0.0, y = 0.0, opacity = 1.0;
};

void BM_BareComposite(benchmark::State& state)
{
    const plexa::test::LayeredStillsSpec s = spec();
    // Stills of seeded noise under a soft alpha, like the project's.
    std::vector<Layer> layers(static_cast<std::size_t>(s.stills));
    std::uint32_t seed = 2463534242u;
    for (int i = 0; i < s.stills; ++i) {
        Layer& l = layers[static_cast<std::size_t>(i)];
        l.rgba.resize(static_cast<std::size_t>(s.stillWidth) * s.stillHeight * 4);
        for (std::size_t p = 0; p < l.rgba.size(); p += 4) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            const float a = static_cast<float>(seed & 255u) / 255.0f;
            for (int c = 0; c < 3; ++c)
                l.rgba[p + c] = a * static_cast<float>((seed >> (8 * c + 8)) & 255u) / 255.0f;
            l.rgba[p + 3] = a;
        }
        const double t = static_cast<double>(i) / (s.stills - 1);
        l.scale = 0.4 + 0.3 * (1.0 - t);
        l.angle = 0.2 * i;
        l.x = s.width * (0.3 + 0.4 * t);
        l.y = s.height * (0.3 + 0.4 * t);
        l.opacity = 0.5 + 0.05 * i;
    }
    std::vector<float> frame(static_cast<std::size_t>(s.width) * s.height * 4);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(s.width) * s.height * 4);
    for (auto _ : state) {
        for (std::size_t p = 0; p < frame.size(); p += 4)
            frame[p] = 0.1f, frame[p + 1] = 0.12f, frame[p + 2] = 0.16f, frame[p + 3] = 1.0f;
        for (const Layer& l : layers) {
            const double c = std::cos(l.angle) / l.scale, sn = std::sin(l.angle) / l.scale;
            const double half = 0.5 * std::hypot(s.stillWidth, s.stillHeight) * l.scale;
            const int x0 = std::max(0, static_cast<int>(l.x - half)), x1 = std::min(s.width, static_cast<int>(l.x + half));
            const int y0 = std::max(0, static_cast<int>(l.y - half)), y1 = std::min(s.height, static_cast<int>(l.y + half));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const double dx = x + 0.5 - l.x, dy = y + 0.5 - l.y;
                    const double u = c * dx + sn * dy + s.stillWidth / 2.0 - 0.5;
                    const double v = -sn * dx + c * dy + s.stillHeight / 2.0 - 0.5;
                    if (u < 0 || v < 0 || u >= s.stillWidth - 1 || v >= s.stillHeight - 1)
                        continue;
                    const int i = static_cast<int>(u), j = static_cast<int>(v);
                    const float fx = static_cast<float>(u - i), fy = static_cast<float>(v - j);
                    const float* a = &l.rgba[(static_cast<std::size_t>(j) * s.stillWidth + i) * 4];
                    const float* b = a + static_cast<std::size_t>(s.stillWidth) * 4;
                    float* d = &frame[(static_cast<std::size_t>(y) * s.width + x) * 4];
                    float px[4];
                    for (int k = 0; k < 4; ++k)
                        px[k] = static_cast<float>(l.opacity) *
                                ((a[k] * (1 - fx) + a[k + 4] * fx) * (1 - fy) + (b[k] * (1 - fx) + b[k + 4] * fx) * fy);
                    for (int k = 0; k < 4; ++k)
                        d[k] = px[k] + d[k] * (1 - px[3]);
                }
        }
        for (std::size_t p = 0; p < frame.size(); ++p)
            bytes[p] = static_cast<unsigned char>(std::lround(std::clamp(frame[p], 0.0f, 1.0f) * 255.0f));
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BareComposite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlexaRender, gl, " --gl", "fused")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PlexaRender, cpu, " --cpu", "plain")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PlexaRender, cpu_fused, " --cpu", "fused")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
