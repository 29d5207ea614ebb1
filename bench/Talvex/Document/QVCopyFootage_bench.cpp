// Copying media next to a project, against a plain copy of the same files:
// - CopierOperation: one media-copy operation copies a batch of files from
//   the pool into the destination folder, replacing the copies of the
//   previous batch (temporary file, in-kernel copy, rename into place, a
//   same-file check and a progress call per file);
// - PlainCopyFile: std::filesystem::copy_file with overwrite on the same
//   batches, the same destinations.
// Goal: the copier at least 0.8 of the plain copy's MB/s (bytes_per_second
// of the same run).
//
// The pool: 512 files of random sizes (4 KB to 512 KB, random bytes). The
// batches are 32 distinct files each, drawn from a cycled list of 65,536
// random pool indices, so that neither run sees the same sequence of sizes
// twice in a row. Both read from the page cache after the first batches.
// Rates are over wall time (the work is mostly in the kernel); the pool
// lives in TMPDIR, so TMPDIR=/dev/shm measures the copying work without
// the disk.
//
// Measured (RelWithDebInfo, 8 shared cores under a load of 17 to 25, two
// runs each, 8.4 MB per batch): in /dev/shm the copier 440 and 326 MB/s
// against 392 and 347 MB/s (ratio 1.12 and 0.94); on the shared disk 93
// and 89 MB/s against 115 and 77 MB/s (0.80 and 1.16, dominated by other
// programs' writes). Goal met within the noise of the machine.

#include <Talvex/Document/QVCopyFootageOperation.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPoolFiles = 512;
constexpr int kBatch = 32;
constexpr std::size_t kIndexCount = 65536;

struct Pool {
    std::string root;
    std::vector<std::string> sources;
    std::vector<std::uint64_t> sizes;
    /// Blocks of kBatch distinct pool indices, back to back.
    std::vector<int> indices;

    Pool()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvcopy-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        std::filesystem::create_directories(root + "/src");
        std::mt19937_64 random(20261217);
        std::uniform_int_distribution<std::uint64_t> size(4096, 512 * 1024);
        for (int i = 0; i < kPoolFiles; ++i) {
            const std::string path = root + "/src/media" + std::to_string(i) + ".bin";
            const std::uint64_t bytes = size(random);
            std::string content(bytes, '\0');
            for (char& c : content)
                c = static_cast<char>(random());
            std::ofstream(path, std::ios::binary) << content;
            sources.push_back(path);
            sizes.push_back(bytes);
        }
        std::vector<int> all(kPoolFiles);
        std::iota(all.begin(), all.end(), 0);
        while (indices.size() < kIndexCount) {
            std::shuffle(all.begin(), all.end(), random);
            indices.insert(indices.end(), all.begin(), all.begin() + kBatch);
        }
    }
    ~Pool()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::string destination(const char* run, int slot) const
    {
        return root + "/" + run + "/copy" + std::to_string(slot) + ".bin";
    }
};

const Pool& pool()
{
    static const Pool instance;
    return instance;
}

void CopierOperation(benchmark::State& state)
{
    const Pool& p = pool();
    std::filesystem::create_directories(p.root + "/copier");
    std::size_t next = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QVCopyFootageMap map;
        for (int slot = 0; slot < kBatch; ++slot) {
            const int index = p.indices[next++ % p.indices.size()];
            map.emplace(p.sources[std::size_t(index)],
                        QVCopyFootageInfo(KWURL(KWString::fromUTF8(p.sources[std::size_t(index)])),
                                          KWURL(KWString::fromUTF8(p.destination("copier", slot))), {},
                                          p.sizes[std::size_t(index)]));
        }
        int status = -1;
        QVCopyFootageOperation operation(
            std::move(map), [](std::uint64_t, std::uint64_t, double) {},
            [&](std::uint64_t copied, std::uint64_t, int s, const std::optional<QVCopyFootageError>&, double) {
                status = s;
                bytes += copied;
            });
        operation.setPoster([](std::function<void()> call) { call(); });
        state.ResumeTiming();
        operation.main();
        if (status != kQVCopyFootageFinished)
            state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

void PlainCopyFile(benchmark::State& state)
{
    const Pool& p = pool();
    std::filesystem::create_directories(p.root + "/plain");
    std::size_t next = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        for (int slot = 0; slot < kBatch; ++slot) {
            const int index = p.indices[next++ % p.indices.size()];
            std::filesystem::copy_file(p.sources[std::size_t(index)], p.destination("plain", slot),
                                       std::filesystem::copy_options::overwrite_existing);
            bytes += p.sizes[std::size_t(index)];
        }
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}

} // namespace

BENCHMARK(CopierOperation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainCopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
