// Scanning the template folders with every template's header read (what
// the template browser needs for its facts), against a bare walk:
// - ManagerScan: a new TMManager over the roots builds its headers and
//   collections, then every template's header values are read
//   (TMTemplate::attributes, through TBXMLHelper);
// - BareWalk: std::filesystem::recursive_directory_iterator over the same
//   tree and an expat parse of each ".plxn" file, stopped at the end of
//   "sceneSettings".
// The ratio ManagerScan / BareWalk is the model's cost on top of reading
// the files. The fixture: 2,000 templates in 20 collections, each a small
// project header followed by 300 lines of scene content (which neither
// reads), with random sizes, rates and durations.
//
// Measured (shared machine under load, ext4 /tmp, three repetitions of 1 s):
// ManagerScan 80.9 ms, BareWalk 78.4 ms, a ratio of 1.03 (goal: 1.5). The
// walk takes the kind of each entry from the folder listing, so plain
// folders and files cost no stat; before that, and with every collection
// rescanned once more through TMCollection::documents, the ratio was 2.3.

#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>

#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;

constexpr int kCollections = 20;
constexpr int kTemplatesPerCollection = 100;

struct TemplateTree {
    TemplateTree()
    {
        std::string pattern = (fs::temp_directory_path() / "tmscan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        std::mt19937 random(20261230);
        std::uniform_int_distribution<int> size(64, 4096);
        std::uniform_int_distribution<int> frames(10, 9000);
        const double rates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
        const std::string category = root + "/system/Compositions.localized";
        for (int c = 0; c < kCollections; ++c)
            for (int t = 0; t < kTemplatesPerCollection; ++t) {
                const std::string name = "T" + std::to_string(c) + "-" + std::to_string(t);
                const std::string folder = category + "/Collection " + std::to_string(c) + "/" + name;
                fs::create_directories(folder);
                std::ofstream out(folder + "/" + name + ".plxn");
                out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n"
                    << "\t<description>Template " << name << "</description>\n"
                    << "\t<template>\n\t\t<theme>Theme " << (t % 7) << "</theme>\n\t\t<flags>0</flags>\n"
                    << "\t</template>\n\t<scene>\n\t\t<sceneSettings>\n"
                    << "\t\t\t<width>" << size(random) << "</width>\n"
                    << "\t\t\t<height>" << size(random) << "</height>\n"
                    << "\t\t\t<duration>" << frames(random) << "</duration>\n"
                    << "\t\t\t<frameRate>" << rates[random() % 8] << "</frameRate>\n"
                    << "\t\t\t<NTSC>0</NTSC>\n\t\t\t<pixelAspectRatio>1</pixelAspectRatio>\n"
                    << "\t\t\t<fieldRenderingMode>0</fieldRenderingMode>\n"
                    << "\t\t</sceneSettings>\n";
                for (int line = 0; line < 300; ++line)
                    out << "\t\t<layer id=\"" << line << "\"><name>Layer " << random() << "</name></layer>\n";
                out << "\t</scene>\n</qvml>\n";
            }
    }
    ~TemplateTree()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
    std::string root;
};

const TemplateTree& tree()
{
    static const TemplateTree made;
    return made;
}

void ManagerScan(benchmark::State& state)
{
    const std::string root = tree().root;
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    std::size_t read = 0;
    for (auto _ : state) {
        TMManager manager(TMManager::Roots{root + "/system", std::string(), root + "/user/"});
        for (const auto& collection : manager.collectionHeaderOfType(3)->directories())
            for (const auto& document : collection->allDocumentsInCollectionWithTheme(nullptr, false))
                if (const auto attributes = document->attributes())
                    read += attributes->size();
    }
    benchmark::DoNotOptimize(read);
    state.counters["templates"] = kCollections * kTemplatesPerCollection;
}
BENCHMARK(ManagerScan)->Unit(benchmark::kMillisecond);

struct BareParse {
    XML_Parser parser;
    bool inSettings = false;
    std::size_t values = 0;
};

void bareStart(void* data, const XML_Char* name, const XML_Char**)
{
    auto* p = static_cast<BareParse*>(data);
    if (std::strcmp(name, "sceneSettings") == 0)
        p->inSettings = true;
    else if (p->inSettings)
        ++p->values;
}

void bareEnd(void* data, const XML_Char* name)
{
    auto* p = static_cast<BareParse*>(data);
    if (std::strcmp(name, "sceneSettings") == 0)
        XML_StopParser(p->parser, XML_FALSE);
}

void BareWalk(benchmark::State& state)
{
    const std::string root = tree().root;
    std::size_t values = 0;
    std::string bytes;
    for (auto _ : state) {
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".plxn")
                continue;
            std::FILE* file = std::fopen(entry.path().c_str(), "rb");
            if (file == nullptr)
                continue;
            BareParse parse{XML_ParserCreate(nullptr)};
            XML_SetUserData(parse.parser, &parse);
            XML_SetElementHandler(parse.parser, &bareStart, &bareEnd);
            char buffer[64 * 1024];
            for (;;) {
                const std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
                const bool last = size < sizeof buffer;
                if (XML_Parse(parse.parser, buffer, int(size), last) != XML_STATUS_OK || last)
                    break;
            }
            std::fclose(file);
            values += parse.values;
            XML_ParserFree(parse.parser);
        }
    }
    benchmark::DoNotOptimize(values);
    state.counters["templates"] = kCollections * kTemplatesPerCollection;
}
BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond);

} // namespace
