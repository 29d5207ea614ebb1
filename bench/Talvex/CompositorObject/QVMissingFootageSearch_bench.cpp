// The deep search for missing media over a large tree, against a bare walk:
// - DeepSearch: the missing-media search walks a tree of 100,000 files in
//   10,000 folders for five missing names found nowhere (so it walks all of
//   it), on the calling thread;
// - BareWalk: std::filesystem::recursive_directory_iterator over the same
//   tree, comparing every file name with the same five names.
// Goal: the search within 1.3 times the bare walk's time.
//
// The tree: each folder made below a random earlier one (random depth), ten
// files of random names in each, all empty; made once in TMPDIR and removed
// at the end. Both walks read the file system's caches after the first
// iteration.
//
// Measured (RelWithDebInfo, TMPDIR=/dev/shm, a shared machine compiling
// beside it, three repetitions): the search 151 to 161 ms against the bare
// walk's 188 to 204 ms, 0.81 times (goal met). The search takes entry types
// from the listing and asks the file system only about folders (for their
// identity) and links.

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 10'000;
constexpr int kFilesPerFolder = 10;
const char* const kMissing[] = {"gone-a.mov", "gone-b.png", "gone-c.wav", "gone-d.tif", "gone-e.mov"};

struct Tree {
    std::string root;

    Tree()
    {
        const char* tmp = std::getenv("TMPDIR");
        root = std::string(tmp && *tmp ? tmp : "/tmp") + "/plexa-missing-bench-" + std::to_string(::getpid());
        fs::remove_all(root);
        std::mt19937 random(57);
        auto name = [&] {
            std::string text;
            for (int i = 0; i < 10; ++i)
                text += static_cast<char>('a' + random() % 26);
            return text;
        };
        std::vector<std::string> folders{root};
        fs::create_directories(root);
        for (int i = 1; i < kFolders; ++i) {
            const std::string parent = folders[random() % folders.size()];
            folders.push_back(parent + "/" + name());
            fs::create_directory(folders.back());
        }
        for (const std::string& folder : folders)
            for (int f = 0; f < kFilesPerFolder; ++f)
                std::ofstream(folder + "/" + name() + ".png");
    }
    ~Tree() { fs::remove_all(root); }
};

Tree& tree()
{
    static Tree made;
    return made;
}

void DeepSearch(benchmark::State& state)
{
    const std::string root = tree().root;
    std::vector<std::unique_ptr<QVFootage>> items;
    for (const char* name : kMissing) {
        items.push_back(std::make_unique<QVFootage>(nullptr, KWString(name), 0));
        items.back()->openURL(KWURL(KWString(std::string("/nowhere/") + name)));
    }
    QVMissingFootageSearch& search = QVMissingFootageSearch::sharedInstance();
    for (auto _ : state) {
        std::vector<QVFootage*> missing;
        for (const auto& item : items)
            missing.push_back(item.get());
        search.scanForMissingFootage(missing, {root}, QVMissingFootageSearch::kDeepDepth, false);
        benchmark::DoNotOptimize(missing.size());
    }
}

void BareWalk(benchmark::State& state)
{
    const std::string root = tree().root;
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory())
                continue;
            const std::string name = entry.path().filename().string();
            for (const char* missing : kMissing)
                found += name == missing;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeepSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
