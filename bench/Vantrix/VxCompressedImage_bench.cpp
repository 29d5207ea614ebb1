// Writing and reading a 64 MiB compressed image file against bare zlib
// (compress2 at level 9 and uncompress of the same bytes in memory). The
// pixels are random runs, so the stream neither collapses nor stays raw.
// Goal: the file round trip within 1.1x of the bare calls.

#include <Vantrix/VxCompressedImage.h>

#include <kernwell/KWColorSpaceCache.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// 64u << 20 is 67,108,864 bytes, which comes to four bytes for each pixel of the 4096 by 4096
// image in BM_FileWriteRead. Change this size and those dimensions together.
constexpr std::size_t kBytes = 64u << 20;

const std::vector<unsigned char>& pixels()
{
    // Built on the first call and kept for the rest of the process. Both benchmarks call pixels()
    // before their loops, so they work on identical bytes and the generation is not timed.
    static const std::vector<unsigned char> all = [] {
        std::vector<unsigned char> out(kBytes);
        std::mt19937 rng(64);
        std::size_t i = 0;
        while (i < out.size()) {
            // A run is 1 to 16 bytes long: a remainder of 0 gives 1, and 15 gives 16. The second
            // condition of the inner loop cuts the last run short at the end of the buffer.
            const std::size_t run = 1 + rng() % 16;
            const unsigned char v = static_cast<unsigned char>(rng());
            for (std::size_t k = 0; k < run && i < out.size(); ++k)
                out[i++] = v;
        }
        return out;
    }();
    return all;
}

void BM_FileWriteRead(benchmark::State& state)
{
    const std::vector<unsigned char>& data = pixels();
    const VxCompressedImage image(4096, 4096, data.size(), data.data(),
                                  KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB),
                                  static_cast<VxCompressedImage::CompressionType>(1));
    const std::string path = (std::filesystem::temp_directory_path() / "vxcompressed_bench.dxt").string();
    for (auto _ : state) {
        if (writeCompressedImage(path, image) != 0)
            state.SkipWithError("write failed");
        const VxCompressedImage back = loadCompressedImage(path);
        if (back.empty())
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(back.data.get());
    }
    // Each iteration writes to the same path, so one removal after the timed loop is enough.
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_FileWriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareZlib(benchmark::State& state)
{
    const std::vector<unsigned char>& data = pixels();
    // compressBound gives the worst-case packed size, so compress2 cannot run out of room even if
    // the data grows. Both buffers are allocated ahead of the loop to keep allocation out of the
    // timing.
    std::vector<unsigned char> packed(compressBound(data.size()));
    std::vector<unsigned char> unpacked(data.size());
    for (auto _ : state) {
        // In and out argument: it goes in as the buffer's capacity and comes back as the length of
        // the stream, which uncompress then needs. It is set again on each pass, or the next
        // compress2 would be offered only the previous stream's length as room.
        uLongf packedSize = packed.size();
        compress2(packed.data(), &packedSize, data.data(), data.size(), 9);
        uLongf size = unpacked.size();
        uncompress(unpacked.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(unpacked.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_BareZlib)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
