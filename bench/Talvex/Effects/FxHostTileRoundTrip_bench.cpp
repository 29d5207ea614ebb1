// A 1080p float tile through an out-of-process plug-in that copies its
// input to its output (into shared memory, the render call and its answer
// over the socket, back out of shared memory) against one memcpy of the
// same bytes. The overhead of the road per frame is the difference.

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <extenda/ADNPlugInService.h>
#include <extenda/ExtendaAPIRegistry.h>
#include <extenda/FxBundle.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr const char* kPassThroughUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A05";
constexpr int kWidth = 1920, kHeight = 1080;
// Four 32-bit float channels make 16 bytes a pixel, so the tile is 1920 × 1080 × 16 = 33,177,600
// bytes.
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 16;

// The fixed seed gives the same bytes on every run. They are raw bit patterns, some of which are
// NaN when read as floats, so results have to be compared as bytes and not as float values.
std::vector<char> randomBytes()
{
    std::vector<char> bytes(kBytes);
    std::mt19937 random(7);
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// The bitmap points into the vector's storage, so the vector must outlive it and must not be
// resized meanwhile. Rows are packed without padding, 1920 × 16 = 30,720 bytes each.
FxBitmap bitmapOver(std::vector<char>& bytes)
{
    FxBitmap bitmap;
    FxImageInfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.depth = FxImageInfo::kDepth32Float;
    bitmap.setInfo(info);
    bitmap.setBounds(FxRect{0, 0, kWidth, kHeight});
    bitmap.data = bytes.data();
    bitmap.rowBytes = std::int64_t(kWidth) * 16;
    return bitmap;
}

void BM_Memcpy1080pFloat(benchmark::State& state)
{
    std::vector<char> in = randomBytes(), out(kBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kBytes);
        // Together with the clobber below, this makes the compiler treat the copied bytes as read,
        // so the memcpy cannot be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
}
BENCHMARK(BM_Memcpy1080pFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutOfProcessRoundTrip1080pFloat(benchmark::State& state)
{
    ADNAddonry addonry;
    addonry.scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    auto plugIn = addonry.plugInWithUUID(kPassThroughUUID);
    if (!plugIn) {
        state.SkipWithError("the pass-through test bundle is not built");
        return;
    }
    ExtendaAPIRegistry registry;
    std::string why;
    FxPlugIn* object = ADNPlugInService::forPlugIn(*plugIn).createPlugIn(&registry, nullptr, &why);
    if (!object) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<char> in = randomBytes(), out(kBytes);
    FxBitmap input = bitmapOver(in), output = bitmapOver(out);
    FxRenderInfo info;
    info.depth = FxImageInfo::kDepth32Float;
    for (auto _ : state) {
        if (!static_cast<FxFilter*>(object)->renderOutput(&output, &input, info)) {
            state.SkipWithError("the render failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    // Checked once, after the timed loop. The output starts as zeros, so a render that reports
    // success without writing anything is caught here too.
    if (std::memcmp(in.data(), out.data(), kBytes) != 0)
        state.SkipWithError("the output is not the input");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
    // The object is destroyed through the remote class entry first, and only then are the services
    // stopped.
    ADNPlugInService::remoteClassEntry().destroy(object);
    ADNPlugInService::stopAll();
}
// Wall time matters here: the copy runs in another process, whose work this process's CPU time
// would leave out.
BENCHMARK(BM_OutOfProcessRoundTrip1080pFloat)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
