// The host's peek at a project file (QVXGetURLInfo) against reading the
// same file line by line with fgets and nothing else (the bare baseline).
// Goal: within 1.2× of the baseline.
//
// Input: a 10 MB project text: the root element, the scene settings block,
// then random lines (random indent, length 1 to 400, random printable
// characters and element names) and the audio-tracks line last, so that the
// scan reads the whole file. The file is written once to the temporary
// folder and read through the page cache by both.
//
// Measured (RelWithDebInfo, shared machine under a parallel build): 8.2 to
// 8.5 ms CPU against 6.7 to 7.6 ms for the baseline, 1.08× to 1.26× (wall
// time 1.01× to 1.05×). Per line the scan skips the indent and looks at the
// element name's first letter before comparing any tag.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

const std::string& projectFile()
{
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("qvx-url-info-" + std::to_string(::getpid()) + ".plxn")).string();
        std::mt19937 random(7);
        std::uniform_int_distribution<int> length(1, 400), indent(0, 6), printable(32, 126), tag(0, 5);
        const char* tags[] = {"<parameter ", "<scenenode ", "<keypoint ", "<curve>", "</parameter>", "<flags>"};
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n"
                           "\t<sceneSettings>\n\t\t<width>1920</width>\n\t\t<height>1080</height>\n"
                           "\t\t<duration>300</duration>\n\t\t<frameRate>29.97</frameRate>\n\t\t<NTSC>1</NTSC>\n"
                           "\t</sceneSettings>\n";
        while (text.size() < 10u * 1024u * 1024u) {
            text.append(static_cast<std::size_t>(indent(random)), '\t');
            text += tags[tag(random)];
            for (int i = length(random); i > 0; --i)
                text += static_cast<char>(printable(random));
            text += '\n';
        }
        text += "\t<audioTracks>1</audioTracks>\n</qvml>\n";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }();
    return path;
}

void BM_GetURLInfo(benchmark::State& state)
{
    const std::string& file = projectFile();
    for (auto _ : state) {
        _QVXDocInfo info;
        benchmark::DoNotOptimize(QVXGetURLInfo(file.c_str(), &info));
        benchmark::DoNotOptimize(info.width);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

void BM_FgetsBaseline(benchmark::State& state)
{
    const std::string& file = projectFile();
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.c_str(), "r");
        char line[2048];
        long lines = 0;
        while (std::fgets(line, sizeof line, in))
            ++lines;
        std::fclose(in);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(file)));
}

BENCHMARK(BM_GetURLInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetsBaseline)->Unit(benchmark::kMillisecond);

} // namespace
