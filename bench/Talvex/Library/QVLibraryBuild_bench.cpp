// Building the library's file-system tree over 20,000 files, against a bare
// std::filesystem walk of the same folders:
// - ColdBuild: a root entry over the folder, every folder read
//   (forceReadOfContents): listing, one attribute read per file, the media
//   reader's look at each file's first bytes, the entries and their sort;
// - WarmStart: the cache key of the folder (one listing and one attribute
//   read per item) and the tree read back from its archive;
// - BareWalk: std::filesystem::recursive_directory_iterator over the same
//   folder, asking each item whether it is a folder.
// Goals: ColdBuild within 3 × BareWalk, WarmStart within 1.5 × BareWalk.
//
// The fixture: 200 folders of 100 files with random names and sizes; a
// fifth of them tiny PNG files (so the reader finds stills), the rest text
// files with random extensions among txt, rtf and bin (bin files are read
// and dropped, as the library drops files no reader takes).
//
// Measured (13 shared cores under load, tmpfs /tmp, three repetitions):
// BareWalk 17.7 ms; ColdBuild 395 ms (22 ×, goal 3 ×); WarmStart 88 ms
// (5.0 ×, goal 1.5 ×), of which CacheKey 45 ms and ReadArchive 43 ms.
// The walk reads no attributes and opens no file. The cold build opens
// every file for the media reader's look at its first bytes (kinds are
// decided by content), reads attributes and access rights and sorts by the
// collation; the key needs one attribute read per item for its times; the
// archive read is a JSON parse and the entries' construction. Meeting the
// goals would take reading kinds lazily (by name first, content when the
// entry is shown), and a binary archive mapped in place.

#include <Talvex/Library/QVFileSystemLibEntry.h>
#include <Talvex/Library/QVLibraryCache.h>

#include <runtime/FileSystem.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

const unsigned char kTinyPNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18,
    0xdd, 0x8d, 0xb0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

struct Fixture {
    std::string folder;
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-library-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::mt19937 random(20260101);
        const char* extensions[] = {"txt", "rtf", "bin"};
        for (int f = 0; f < kFolders; ++f) {
            const std::string sub = folder + "/folder" + std::to_string(random()) + std::to_string(f);
            std::filesystem::create_directories(sub);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const std::string stem = sub + "/item" + std::to_string(random() % 1000000) + "_" + std::to_string(i);
                if (random() % 5 == 0) {
                    std::ofstream(stem + ".png", std::ios::binary)
                        .write(reinterpret_cast<const char*>(kTinyPNG), sizeof kTinyPNG);
                } else {
                    std::ofstream out(stem + "." + extensions[random() % 3]);
                    out << std::string(random() % 200, 'x');
                }
            }
        }
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void BareWalk(benchmark::State& state)
{
    const std::string& folder = fixture().folder;
    for (auto _ : state) {
        std::size_t count = 0;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
            count += item.is_directory() ? 0 : 1;
        benchmark::DoNotOptimize(count);
    }
}

void ColdBuild(benchmark::State& state)
{
    const std::string& folder = fixture().folder;
    for (auto _ : state) {
        auto root = QVFileSystemLibEntry::buildTreeForPath(folder, "Bench", 0, nullptr);
        root->forceReadOfContents();
        benchmark::DoNotOptimize(root->numberOfDescendants());
    }
}

void WarmStart(benchmark::State& state)
{
    const std::string& folder = fixture().folder;
    auto root = QVFileSystemLibEntry::buildTreeForPath(folder, "Bench", 0, nullptr);
    root->forceReadOfContents();
    const std::string archive = folder + "/.cache";
    QVLibraryCache::writeArchive(archive, *root);
    for (auto _ : state) {
        const KWHash128 key = QVLibraryCache::calcCacheKey({folder}, {"en"});
        benchmark::DoNotOptimize(key);
        auto back = QVLibraryCache::readArchive(archive);
        benchmark::DoNotOptimize(back);
    }
}

// The two halves of the warm start, apart.
void CacheKey(benchmark::State& state)
{
    const std::string& folder = fixture().folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(QVLibraryCache::calcCacheKey({folder}, {"en"}));
}

void ReadArchive(benchmark::State& state)
{
    const std::string& folder = fixture().folder;
    auto root = QVFileSystemLibEntry::buildTreeForPath(folder, "Bench", 0, nullptr);
    root->forceReadOfContents();
    const std::string archive = folder + "/.cache";
    QVLibraryCache::writeArchive(archive, *root);
    for (auto _ : state)
        benchmark::DoNotOptimize(QVLibraryCache::readArchive(archive));
}

} // namespace

BENCHMARK(CacheKey)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(ColdBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(WarmStart)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
