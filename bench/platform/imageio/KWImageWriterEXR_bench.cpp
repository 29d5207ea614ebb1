// A sequence of 1080p OpenEXR half frames (RGBA, premultiplied, linear, ZIP)
// through KWImageWriter against bare OpenEXR writes of the same frames with
// the same header, straight to their files. The writer's road: the frame's
// rows as they stand, encoded in memory, then written to a temporary file
// beside the target that is synced and renamed over it.

#include <imageio/KWImageWriter.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <benchmark/benchmark.h>

#include <Imath/half.h>
#include <ImfChannelList.h>
#include <ImfChromaticities.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfStandardAttributes.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Four benchmarks send the same in-memory frames down different roads: bare OpenEXR, the whole
// writer, its encoder alone, and its encoder with a plain file write. Setting the last three side
// by side splits the writer's time into encoding, plain output and the rest. main builds the
// frames before anything is timed and deletes the shared folder afterwards. Output names are
// reused, so each iteration overwrites the files of the one before.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 8;

/// Smooth gradients under seeded noise, different in every frame: about
/// what rendered frames give ZIP to do.
const std::vector<std::unique_ptr<KWBitmap>>& frames()
{
    static const std::vector<std::unique_ptr<KWBitmap>> all = [] {
        std::vector<std::unique_ptr<KWBitmap>> made;
        // One generator runs on through all the frames, so their noise differs, while the fixed
        // seed keeps it the same from run to run.
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
        for (int f = 0; f < kFrames; ++f) {
            auto b = std::make_unique<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBAHalf,
                                                KWColorSpaceCache::linearRec709(), true);
            for (int y = 0; y < kHeight; ++y) {
                auto* row = reinterpret_cast<std::uint16_t*>(b->getRowAddress(y));
                for (int x = 0; x < kWidth; ++x) {
                    // Alpha swings between 0 and 1 about every 628 pixels, and the pattern moves
                    // 40 pixels left with each frame.
                    const float alpha = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(x + f * 40));
                    // Before alpha is multiplied in, blue reaches (1919 * 3 + 1079) / 3000, about
                    // 2.28, in the last corner, so the frames also hold values above 1, which half
                    // floats keep.
                    for (int c = 0; c < 3; ++c)
                        row[4 * x + c] = Imath::half((static_cast<float>(x * (c + 1) + y) / (kWidth + kHeight) +
                                                      noise(random)) * alpha)
                                             .bits();
                    row[4 * x + 3] = Imath::half(alpha).bits();
                }
            }
            made.push_back(std::move(b));
        }
        return made;
    }();
    return all;
}

// Makes the folder on the first call and gives the same path from then on. The process id in the
// name keeps runs apart.
std::string folder()
{
    static const std::string path = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("plexa-exr-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return path;
}

std::string frameName(const char* prefix, int f) { return folder() + "/" + prefix + std::to_string(f) + ".exr"; }

void BM_BareOpenEXRWrites(benchmark::State& state)
{
    const auto& all = frames();
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            const KWBitmap& b = *all[static_cast<std::size_t>(f)];
            Imf::Header header(kWidth, kHeight);
            header.compression() = Imf::ZIP_COMPRESSION;
            // The default chromaticities are the Rec. 709 primaries, which match the bitmaps'
            // colour space.
            Imf::addChromaticities(header, Imf::Chromaticities());
            for (const char* name : {"R", "G", "B", "A"})
                header.channels().insert(name, Imf::Channel(Imf::HALF));
            Imf::FrameBuffer buffer;
            const char* names[4] = {"R", "G", "B", "A"};
            // The slices point straight into the interleaved rows: channel c starts 2 * c bytes in
            // and pixels are 8 bytes apart, so the alpha of pixel 1 lies at byte 6 + 8 = 14. Slice
            // wants a plain char pointer, hence the cast, though writing a file only reads through
            // it.
            for (int c = 0; c < 4; ++c)
                buffer.insert(names[c], Imf::Slice(Imf::HALF, const_cast<char*>(static_cast<const char*>(b.getData())) + 2 * c, 8,
                                                   b.getBytesPerRow()));
            // Destroyed at the end of each pass, so finishing and closing the file are timed too.
            Imf::OutputFile file(frameName("bare", f).c_str(), header);
            file.setFrameBuffer(buffer);
            file.writePixels(kHeight);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ImageWriterEXR(benchmark::State& state)
{
    const auto& all = frames();
    // The three writer benchmarks must keep the same options, or their times cannot be set against
    // each other.
    KWImageWriter::Options options;
    options.format = KWImageFormat::kOpenEXR;
    options.bits = 16;
    for (auto _ : state)
        for (int f = 0; f < kFrames; ++f)
            KWImageWriter::write(*all[static_cast<std::size_t>(f)], frameName("ours", f), options);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

/// Where the writer's time goes: the encoding alone, no file.
void BM_ImageWriterEXREncodeOnly(benchmark::State& state)
{
    const auto& all = frames();
    KWImageWriter::Options options;
    options.format = KWImageFormat::kOpenEXR;
    options.bits = 16;
    for (auto _ : state)
        for (int f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(KWImageWriter::encode(*all[static_cast<std::size_t>(f)], options).data());
    state.SetItemsProcessed(state.iterations() * kFrames);
}

/// And the encoding written to its file plainly: no temporary file, no sync.
void BM_ImageWriterEXRPlainFile(benchmark::State& state)
{
    const auto& all = frames();
    KWImageWriter::Options options;
    options.format = KWImageFormat::kOpenEXR;
    options.bits = 16;
    for (auto _ : state)
        for (int f = 0; f < kFrames; ++f) {
            const std::vector<unsigned char> bytes = KWImageWriter::encode(*all[static_cast<std::size_t>(f)], options);
            std::FILE* file = std::fopen(frameName("plain", f).c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_BareOpenEXRWrites)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageWriterEXR)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageWriterEXREncodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageWriterEXRPlainFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Written out instead of BENCHMARK_MAIN so that frames() runs ahead of the benchmarks and the
// folder is removed after them. Initialize comes first, as it takes the library's own flags out of
// argv.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    frames();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
