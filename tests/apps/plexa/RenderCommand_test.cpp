// plexa render as a program: its refusals, exit codes and files.

#include "PlexaTestRun.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace rendercommandtest {

using plexatest::dataFile;

using plexatest::contents;

/// Runs plexa with the arguments; answers the exit status and fills output
/// with standard output and errors with standard error.
int runPlexa(const std::string& arguments, std::string* output = nullptr, std::string* errors = nullptr)
{
    // popen gives back a single stream, so standard error goes through a temporary file. mkstemp
    // fills in a unique name and creates the file; the descriptor is closed at once because the
    // shell opens the file again by name.
    char errorsFile[] = "/tmp/plexa-render-stderr-XXXXXX";
    const int fd = mkstemp(errorsFile);
    if (fd >= 0)
        ::close(fd);
    // The arguments are handed to the shell as they are, so callers must quote paths and anything
    // with special characters. The redirection comes last and covers the whole command.
    const std::string command = std::string("'" PLEXA_PROGRAM "' ").append(arguments).append(" 2>").append(errorsFile);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    // Reading until the end of the stream before pclose keeps the child from blocking on a full
    // pipe or being cut off while it still writes.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    if (errors)
        *errors = contents(errorsFile);
    std::remove(errorsFile);
    // A child ended by a signal gives -1, as does a failed popen. No test expects that value, so a
    // crash can't pass for an ordinary exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RenderCommandTest : public plexatest::ScratchFolderTest {
protected:
    RenderCommandTest() : ScratchFolderTest("plexa-render") {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // The rendered files get a folder of their own, so that written() doesn't list the
        // projects that tests put in the scratch folder.
        std::filesystem::create_directories(_folder + "/out");
    }
    std::string project(const char* mode = "1") const
    {
        return quoted(dataFile((std::string("Talvex/RenderEngine/background-mode") + mode + ".plxn").c_str()));
    }
    std::string out(const std::string& name) const { return _folder + "/out/" + name; }
    /// The names in the output folder.
    std::set<std::string> written() const
    {
        // Only the top level is listed, and a subfolder counts as a name too. A set makes the
        // comparison independent of the order in which the directory gives its entries.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(_folder + "/out"))
            names.insert(entry.path().filename().string());
        return names;
    }
};

TEST_F(RenderCommandTest, UsageErrorsExitTwoAndWriteNothing)
{
    const std::string o = " -o " + quoted(out("f.%04d.png"));
    // Each row breaks one rule. Chunks are numbered from 0, so the last of eight is 7/8 and 8/8 is
    // out of range; a range can't run backwards or have a step of 0; and options that contradict
    // each other are refused, with neither one winning.
    const std::string cases[] = {
        "render",                                                  // no file
        "render " + project(),                                     // no output
        "render " + project() + " -o " + quoted(out("f.%04d.jpg")), // not PNG
        "render " + project() + " -o " + quoted(out("f.%s.png")),   // a foreign conversion
        "render " + project() + " -o " + quoted(out("f.%d%d.png")), // two numbers
        "render " + project() + o + " --frames 9-3",
        "render " + project() + o + " --frames 1-3:0",
        "render " + project() + o + " --chunk 8/8",
        "render " + project() + o + " --overwrite --skip-existing",
        "render " + project() + o + " --scale 0",
        "render " + project() + o + " --quality ultra",
        "render " + project() + o + " --depth 12",
        "render " + project() + o + " --bogus",
        "render " + project() + o + " --plugin-timeout 0",
        "render " + project() + o + " --plugin-timeout soon",
        "render " + project() + o + " --plugin-timeout",
        "render " + project() + o + " --cpu --gl",
        // No frame number but many frames.
        "render " + project() + " -o " + quoted(out("still.png")) + " --frames 0-1",
        "render " + project() + " -o " + quoted(out("still.png")),
    };
    for (const std::string& arguments : cases) {
        std::string errors;
        EXPECT_EQ(runPlexa(arguments, nullptr, &errors), 2) << arguments;
        // Besides the exit code, each refusal must say something on standard error under the
        // program's name.
        EXPECT_NE(errors.find("plexa: "), std::string::npos) << arguments;
    }
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(runPlexa("render --help"), 0);
}

TEST_F(RenderCommandTest, UnreadableProjectExitsThree)
{
    const std::string damaged = _folder + "/damaged.plxn";
    // The XML stops inside the scene element, so the file exists but can't be parsed. The second
    // run names a file that doesn't exist, and both give the same exit code.
    std::ofstream(damaged) << "<?xml version=\"1.0\"?><qvml version=\"5.10\"><scene>";
    EXPECT_EQ(runPlexa("render " + quoted(damaged) + " -o " + quoted(out("f.%d.png")) + " --frames 0"), 3);
    EXPECT_EQ(runPlexa("render " + quoted(_folder + "/missing.plxn") + " -o " + quoted(out("f.%d.png"))), 3);
    EXPECT_TRUE(written().empty());
}

TEST_F(RenderCommandTest, FramesPastTheProjectsEndAreRenderedOnlyWhenAskedFor)
{
    // The hello sample lasts 300 frames: 0 to 299.
    const std::string hello = quoted(plexatest::sourceFile("samples/hello/hello.plxn"));
    // The ranges pass the end in different ways: far beyond it, by one frame, entirely, and
    // through the step. 299-400:50 starts on the last valid frame, but its next one is 349.
    for (const std::string frames : {"0-999999", "298-300", "300", "299-400:50"}) {
        // A still sequence and a movie are both tried, since neither may leave a file behind when
        // the range is refused.
        for (const std::string output : {"f.%04d.png", "f.mov"}) {
            SCOPED_TRACE(frames + " " + output);
            std::string errors;
            EXPECT_EQ(runPlexa("render " + hello + " -o " + quoted(out(output)) + " --frames " + frames + " --cpu",
                               nullptr, &errors),
                      2);
            EXPECT_NE(errors.find("hello.plxn: --frames " + frames + " goes past the project's last frame, 299"),
                      std::string::npos)
                << errors;
            EXPECT_NE(errors.find("--beyond-end"), std::string::npos) << errors;
            EXPECT_TRUE(written().empty());
        }
    }
    // The last frame itself, and past it when asked for.
    EXPECT_EQ(runPlexa("render " + hello + " -o " + quoted(out("f.%04d.png")) + " --frames 299 --cpu"), 0);
    // Frame 299 exists from the run above, so --skip-existing is needed to get past it and only
    // frame 300 is rendered.
    EXPECT_EQ(runPlexa("render " + hello + " -o " + quoted(out("f.%04d.png")) + " --frames 299-300 --skip-existing" +
                       " --beyond-end --cpu"),
              0);
    EXPECT_EQ(written(), (std::set<std::string>{"f.0299.png", "f.0300.png"}));
    EXPECT_NE(contents(out("f.0300.png")), "");
}

TEST_F(RenderCommandTest, ARefusedRunChangesNothing)
{
    // Frame 5 of 0-9 exists: the run is refused before anything renders, and
    // the existing file keeps its bytes.
    std::ofstream(out("f.0005.png")) << "keep";
    std::string errors;
    EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("f.%04d.png")) + " --frames 0-9", nullptr, &errors),
              4);
    EXPECT_NE(errors.find("f.0005.png"), std::string::npos) << errors;
    EXPECT_EQ(written(), (std::set<std::string>{"f.0005.png"}));
    EXPECT_EQ(contents(out("f.0005.png")), "keep");

    // A folder that cannot be made (a file stands in its way) is refused
    // too, naming the path.
    EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("f.0005.png/sub/f.%04d.png")) + " --frames 0-1",
                       nullptr, &errors),
              4);
    EXPECT_NE(errors.find(out("f.0005.png") + ": exists and is not a folder"), std::string::npos) << errors;
    EXPECT_EQ(written(), (std::set<std::string>{"f.0005.png"}));
    EXPECT_EQ(contents(out("f.0005.png")), "keep");
}

TEST_F(RenderCommandTest, JsonReportsTheDepthUsed)
{
    // The render settings' registered default, PLEXA_BITDEPTH as in the
    // application, and --depth over both.
    struct Case {
        const char* environment;
        const char* option;
        const char* depth;
    };
    // A null environment means that the variable is unset. The rows show the order of precedence:
    // 16 with nothing given, the environment's 8 or 32 over that, and the option over the
    // environment.
    const Case cases[] = {
        {nullptr, "", "\"depth\": 16"},
        {"8", "", "\"depth\": 8"},
        {"32", "", "\"depth\": 32"},
        {"8", " --depth 16", "\"depth\": 16"},
        {nullptr, " --depth 32", "\"depth\": 32"},
    };
    for (const Case& c : cases) {
        // The variable is set in this process and inherited by the child. It is cleared explicitly
        // in the other case, so that a value from the shell that started the tests can't change
        // the result.
        if (c.environment)
            setenv("PLEXA_BITDEPTH", c.environment, 1);
        else
            unsetenv("PLEXA_BITDEPTH");
        std::string output;
        const int code = runPlexa("render " + project() + " -o " + quoted(out("d.png")) + " --frames 0 --json --overwrite" +
                                      c.option,
                                  &output);
        unsetenv("PLEXA_BITDEPTH");
        // Both codes are accepted because only the reported depth matters here, and the report is
        // printed in either case.
        EXPECT_TRUE(code == 0 || code == 1) << code;
        EXPECT_NE(output.find(c.depth), std::string::npos) << output;
        EXPECT_NE(output.find("\"frames\": ["), std::string::npos) << output;
    }
}

TEST_F(RenderCommandTest, TheProcessorRendersByDefaultWhereGLIsASoftwareRasterizerAndJsonSaysWhichRan)
{
    std::string info;
    ASSERT_EQ(runPlexa("gl-info --json", &info), 0) << info;
    // The expectation for the default depends on the machine, so the GL driver's name is read
    // first. [^\"]* keeps the match inside the value of renderer, so that a driver name elsewhere
    // in the report doesn't count.
    const bool software = std::regex_search(
        info, std::regex("\"renderer\": \"[^\"]*(llvmpipe|softpipe|swrast|Software Rasterizer)", std::regex::icase));
    struct Case {
        const char* option;
        const char* renderer;
    };
    // Only the first row depends on the driver; an explicit option is followed on any machine. In
    // this report renderer is cpu or gl, not the driver's name as in gl-info.
    const Case cases[] = {
        {"", software ? "cpu" : "gl"},
        {" --cpu", "cpu"},
        {" --gl", "gl"},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("r.png")) + " --frames 0 --json --overwrite" +
                               c.option,
                           &output),
                  0)
            << c.option;
        EXPECT_NE(output.find(std::string("\"renderer\": \"") + c.renderer + "\""), std::string::npos)
            << c.option << ": " << output;
    }
}

TEST_F(RenderCommandTest, TheWorkerCountFollowsTheMaskThePlexaThreadsSettingAndTheOption)
{
    // The count reported is the one the engine's pools start with.
    unsetenv("PLEXA_THREADS");
    // The number is asked for in this process, and the child inherits the same CPU mask, so both
    // should arrive at the same count.
    const int usable = KWInfo::getUsableCPU();
    // Renders one frame and returns the worker count from its report, or -1 if there is none. An
    // empty environment means that PLEXA_THREADS stays unset, so an empty value of the variable
    // can't be tried through this helper.
    auto threadsOf = [&](const std::string& options, const std::string& environment = "", std::string* errors = nullptr) {
        std::string output;
        const std::string command = "render " + project() + " -o " + quoted(out("w.png")) +
                                    " --frames 0 --cpu --json --overwrite " + options;
        if (environment.empty()) {
            EXPECT_EQ(runPlexa(command, &output, errors), 0) << options;
        } else {
            setenv("PLEXA_THREADS", environment.c_str(), 1);
            EXPECT_EQ(runPlexa(command, &output, errors), 0) << options << " PLEXA_THREADS=" << environment;
            unsetenv("PLEXA_THREADS");
        }
        const std::size_t at = output.find("\"threads\": ");
        // The key with its quotes, colon and space is 11 characters long, so the number starts
        // right after it, and atoi stops at the first character that isn't a digit.
        return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 11);
    };
    EXPECT_EQ(threadsOf(""), usable);
    EXPECT_EQ(threadsOf("--threads 3"), 3);
    EXPECT_EQ(threadsOf("", "2"), 2);
    EXPECT_EQ(threadsOf("--threads 5", "2"), 5) << "the option wins";
    std::string errors;
    // A bad value in the environment is only warned about and the usual count is used, with exit
    // code 0. A bad --threads, tested at the end, is a usage error.
    EXPECT_EQ(threadsOf("", "many", &errors), usable);
    EXPECT_NE(errors.find("PLEXA_THREADS - ignored: \"many\""), std::string::npos) << errors;

    // Under a mask of one CPU (inherited by the child) one worker renders.
    int pinned = -1;
    // sched_setaffinity with 0 changes only the calling thread. Doing it in a short-lived thread
    // leaves the mask of the test process alone, and a child started from that thread inherits the
    // narrow one. The join makes it possible to read pinned afterwards.
    std::thread([&] {
        cpu_set_t all, one;
        CPU_ZERO(&all);
        CPU_ZERO(&one);
        sched_getaffinity(0, sizeof all, &all);
        // The first CPU of the current mask is chosen, because CPU 0 may not be among those this
        // process is allowed to use.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &one);
                break;
            }
        // If the mask can't be set, pinned stays -1 and the check below fails, so the case doesn't
        // pass without having been tried.
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            pinned = threadsOf("");
    }).join();
    EXPECT_EQ(pinned, 1);

    // The list covers zero, a negative number, text, a number followed by text, a number above the
    // limit and nothing at all. The single quotes around the value are what let the empty one
    // reach plexa as an argument.
    for (const char* bad : {"0", "-1", "x", "2x", "1025", ""}) {
        EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("w.png")) + " --threads '" + bad + "'", nullptr,
                           &errors),
                  2)
            << bad;
        EXPECT_NE(errors.find("--threads wants a whole number"), std::string::npos) << errors;
    }
}

TEST_F(RenderCommandTest, ChunksCoverTheFramesOnceAndGiveTheWholeRunsBytes)
{
    // Chunk 3 of 8 over 100 frames is frames 39 to 51.
    EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("c.%04d.png")) + " --frames 0-99 --chunk 3/8 --quiet"),
              0);
    std::set<std::string> expected;
    for (int f = 39; f <= 51; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "c.%04d.png", f);
        expected.insert(name);
    }
    // This has to come before the subfolders are made, since written() would list them as well.
    EXPECT_EQ(written(), expected);

    // Frames 0 to 9 whole, in three chunks, and frame 7 alone: the same bytes.
    std::filesystem::create_directories(_folder + "/out/whole");
    std::filesystem::create_directories(_folder + "/out/chunks");
    ASSERT_EQ(runPlexa("render " + project() + " -o " + quoted(out("whole/f.%02d.png")) + " --frames 0-9"), 0);
    // The three chunks share one folder without --overwrite. That works only if each run checks
    // just its own frames and no frame belongs to two chunks.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(runPlexa("render " + project() + " -o " + quoted(out("chunks/f.%02d.png")) + " --frames 0-9 --chunk " +
                           std::to_string(i) + "/3"),
                  0);
    ASSERT_EQ(runPlexa("render " + project() + " -o " + quoted(out("seven.png")) + " --frames 7"), 0);
    for (int f = 0; f <= 9; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "f.%02d.png", f);
        const std::string whole = contents(out(std::string("whole/") + name));
        // Without this check, two empty results would pass as the same bytes.
        EXPECT_FALSE(whole.empty()) << name;
        EXPECT_EQ(whole, contents(out(std::string("chunks/") + name))) << name;
    }
    EXPECT_EQ(contents(out("seven.png")), contents(out("whole/f.07.png")));

    // A second run refuses, skips or replaces as asked.
    EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("whole/f.%02d.png")) + " --frames 0-9"), 4);
    std::string report;
    // Frames 0 to 9 exist and 10 doesn't, so the run has exactly one frame left to render and its
    // report must name that one.
    EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("whole/f.%02d.png")) +
                           " --frames 0-10 --skip-existing --json",
                       &report),
              0);
    EXPECT_NE(report.find("\"frame\": 10"), std::string::npos) << report;
    EXPECT_EQ(report.find("\"frame\": 9, \"time\""), std::string::npos) << report; // skipped, not rendered
    EXPECT_EQ(runPlexa("render " + project() + " -o " + quoted(out("whole/f.%02d.png")) + " --frames 0-1 --overwrite"),
              0);
}

TEST_F(RenderCommandTest, TheBackgroundFillsTheFrameOnlyInADrawnMode)
{
    // Background sRGB (0.2, 0.4, 0.6): drawn in mode 1 as (51, 102, 153, 255)
    // within 1 at every depth and on both renderers; mode 0 leaves alpha 0.
    const struct {
        const char* mode;
        const char* options;
    } cases[] = {
        {"1", "--depth 16"}, {"1", "--depth 8"}, {"1", "--depth 32"}, {"1", "--depth 16 --cpu"},
        {"0", "--depth 16"}, {"0", "--depth 16 --cpu"},
    };
    // Each case writes to its own file, so an image from an earlier case can't be read by mistake.
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + " " + c.options);
        const std::string name = "t" + std::to_string(index++) + ".png";
        ASSERT_EQ(runPlexa("render " + project(c.mode) + " -o " + quoted(out(name)) + " --frames 3 " + c.options), 0);
        const std::string png = contents(out(name));
        ASSERT_FALSE(png.empty());
        EXPECT_NE(png.find("sRGB"), std::string::npos);
        std::shared_ptr<KWBitmap> bitmap = KWImageIO::decodePNG(png.data(), png.size());
        ASSERT_EQ(bitmap->getWidth(), 64);
        ASSERT_EQ(bitmap->getHeight(), 36);
        // The loop below reads four bytes per pixel with alpha last, so the order has to be
        // settled first.
        ASSERT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kRGBA8);
        const bool drawn = std::string(c.mode) == "1";
        const int expected[4] = {51, 102, 153, 255};
        // Deviations are counted and checked once, because an expectation for each of the 2304
        // pixels would bury the result in messages. 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153.
        int wrong = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t* pixel = bitmap->getRowAddress(y) + 4 * x;
                if (drawn) {
                    for (int k = 0; k < 4; ++k)
                        wrong += std::abs(int(pixel[k]) - expected[k]) > 1;
                } else {
                    // With no background drawn only alpha is checked; the colour of a fully
                    // transparent pixel doesn't matter.
                    wrong += pixel[3] != 0;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RenderCommandTest, AScaleBeyondTheLargestTextureRendersOnGL)
{
    // A 1100 x 1 project at --scale 16 is 17600 x 16 pixels, wider than the
    // device's largest texture (16384 on llvmpipe): the GL renderer draws
    // it in pages and the whole frame is the background (51, 102, 153, 255)
    // within 1.
    std::string text = contents(dataFile("Talvex/RenderEngine/background-mode1.plxn"));
    // The project is made by editing the text of the small one, so the exact tags must be there;
    // the check stops the test if the data file is ever written differently. At scale 16 the new
    // size gives 1100 x 16 = 17600 by 1 x 16 = 16.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<width>64</width>", "<width>1100</width>"},
                                   {"<height>36</height>", "<height>1</height>"}}) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    const std::string thin = _folder + "/thin.plxn";
    std::ofstream(thin, std::ios::binary) << text;
    std::string errors;
    // --gl is needed because the processor is the default on a software rasterizer, and the paging
    // would then not be tried.
    ASSERT_EQ(runPlexa("render " + quoted(thin) + " -o " + quoted(out("wide.png")) + " --frames 0 --scale 16 --gl", nullptr,
                       &errors),
              0)
        << errors;
    const std::string png = contents(out("wide.png"));
    std::shared_ptr<KWBitmap> bitmap = KWImageIO::decodePNG(png.data(), png.size());
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->getWidth(), 17600);
    ASSERT_EQ(bitmap->getHeight(), 16);
    ASSERT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kRGBA8);
    const int expected[4] = {51, 102, 153, 255};
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 17600; ++x) {
            // The row address is asked for on each line, so the loop doesn't depend on how rows
            // are padded.
            const std::uint8_t* pixel = bitmap->getRowAddress(y) + 4 * x;
            for (int k = 0; k < 4; ++k)
                wrong += std::abs(int(pixel[k]) - expected[k]) > 1;
        }
    EXPECT_EQ(wrong, 0);
}

// ---- One object alone (--node) ------------------------------------------------------------------------

/// A project made by importing a gradient still, and the IDs of
/// its objects by class name as `plexa info` lists them.
class RenderNodeTest : public RenderCommandTest {
protected:
    void SetUp() override
    {
        RenderCommandTest::SetUp();
        _project = _folder + "/gradient.plxn";
        // A copy of the still beside the project, so a test can take it away.
        _still = _folder + "/gradient_linear.png";
        std::filesystem::copy_file(dataFile("nimbrel/gradient_linear.png"), _still);
        // The IDs are read from a real import, not written into the tests. The import has to come
        // first, since plexa info reads the project it writes.
        ASSERT_EQ(runPlexa("import " + quoted(_still) + " -o " + quoted(_project)), 0);
        std::string report;
        ASSERT_EQ(runPlexa("info " + quoted(_project), &report), 0);
        std::istringstream lines(report);
        std::string line;
        // A line counts as an object when its first word starts with a digit; the next word is
        // taken as the class name. emplace keeps the first ID of a class, so later objects of the
        // same class are ignored.
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string id, className;
            if (words >> id >> className && !id.empty() && std::isdigit(static_cast<unsigned char>(id[0])))
                _ids.emplace(className, id);
        }
        // A fatal failure in SetUp keeps the test body from running, so node() isn't called for
        // these two classes without an ID. For a class that isn't in the map, at() throws.
        ASSERT_TRUE(_ids.count("QVFootage")) << report;
        ASSERT_TRUE(_ids.count("QVProjectNode")) << report;
    }
    std::string node(const std::string& className) const { return _ids.at(className); }
    std::string render(const std::string& options) const { return "render " + quoted(_project) + " " + options; }

    std::string _project;
    std::string _still;
    std::map<std::string, std::string> _ids;
};

TEST_F(RenderNodeTest, TheFootageItemAndItsImageElementRenderTheStillInPlace)
{
    // Alone and framed by its own bounds, the footage item and the image
    // element showing it both give back the still, pixel for pixel in
    // place, on both renderers. Dark values may come back up to 6/255 off:
    // the footage's frame passes through an 8-bit linear step.
    const std::shared_ptr<KWBitmap> want = KWImageIO::readPNG(KWURL(KWString(_still)));
    ASSERT_TRUE(want);
    for (const char* className : {"QVFootage", "QVImageElement"}) {
        for (const char* renderer : {" --gl", " --cpu"}) {
            SCOPED_TRACE(std::string(className) + renderer);
            std::string errors;
            // The four runs write to the same file, hence --overwrite. No --frames is given: with
            // --node a name without a frame number is accepted and a single frame is rendered.
            ASSERT_EQ(runPlexa(render("--node " + node(className) + renderer + " --overwrite -o " +
                                      quoted(out("f.png"))),
                               nullptr, &errors),
                      0)
                << errors;
            const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(out("f.png"))));
            ASSERT_TRUE(got);
            ASSERT_EQ(got->getWidth(), want->getWidth());
            ASSERT_EQ(got->getHeight(), want->getHeight());
            int worst = 0;
            for (int y = 0; y < got->getHeight(); ++y) {
                // Each bitmap is stepped by its own bytes per row, because the two may pad their
                // rows differently even at the same width.
                const auto* a = static_cast<const unsigned char*>(got->getData()) + y * got->getBytesPerRow();
                const auto* b = static_cast<const unsigned char*>(want->getData()) + y * want->getBytesPerRow();
                for (int i = 0; i < 4 * got->getWidth(); ++i)
                    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            }
            EXPECT_LE(worst, 6);
        }
    }
}

TEST_F(RenderNodeTest, AnObjectWithoutBoundsFailsItsFrameAndWritesNothing)
{
    // A crop wider than the picture leaves the footage item nothing to show,
    // so no bounds. (With its media gone it would keep the size it is
    // remembered at.)
    std::string text;
    {
        // The inner block closes the file before it is opened again for writing below.
        std::ifstream in(_project, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The pattern finds the Left value that comes directly after the opening of Crop, so another
    // parameter named Left isn't touched. The two groups hold the text on either side of the 0,
    // which is the only part replaced.
    const std::regex left("(<parameter name=\"Crop\" id=\"112\"[^>]*>\\s*<parameter name=\"Left\" id=\"1\"[^>]*"
                          "value=\")0(\")");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, left)) << text;
    // The match refers to positions in text. The new string is put together in full before it is
    // assigned, and found must not be used after that.
    text = found.prefix().str() + found[1].str() + "100000" + found[2].str() + found.suffix().str();
    std::ofstream(_project, std::ios::binary | std::ios::trunc) << text;
    std::string json, errors;
    // The arguments are valid and only the frame fails, so the exit code is 1 and not 2, and the
    // JSON report is still written with the reason under failed.
    EXPECT_EQ(runPlexa(render("--node " + node("QVFootage") + " -o " + quoted(out("f.png")) + " --json"), &json,
                       &errors),
              1);
    EXPECT_TRUE(written().empty());
    EXPECT_NE(errors.find("no bounds"), std::string::npos) << errors;
    EXPECT_NE(json.find("\"node\": " + node("QVFootage")), std::string::npos) << json;
    EXPECT_NE(json.find("\"failed\": [\n    {\"frame\": 0,"), std::string::npos) << "the first frame only\n" << json;
}

TEST_F(RenderNodeTest, ObjectsThatCannotRenderAreRefusedByName)
{
    struct Row {
        std::string id;
        int code;
    };
    // The first ID isn't in the project, the second belongs to an object that exists but can't be
    // rendered, and the third isn't a number. In each case the message must repeat what was asked
    // for.
    for (const Row& row : {Row{"99999", 2}, Row{node("QVProjectNode"), 2}, Row{"ten", 2}}) {
        std::string errors;
        EXPECT_EQ(runPlexa(render("--node " + row.id + " -o " + quoted(out("x.png"))), nullptr, &errors), row.code)
            << row.id;
        EXPECT_NE(errors.find(row.id), std::string::npos) << errors;
    }
    EXPECT_TRUE(written().empty());
}

TEST_F(RenderCommandTest, AProjectNamingAnAbsentFontRendersWithTheFallbackSaysSoOnceAndExitsOne)
{
    // The text sample with its font renamed to one no face answers.
    std::string xml = contents(dataFile("../../samples/text/hello.plxn"));
    const std::string asked = "<font>DejaVuSans</font>";
    const std::size_t at = xml.find(asked);
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, asked.size(), "<font>NoFaceAnswersThisName</font>");
    const std::string project = _folder + "/absent-font.plxn";
    std::ofstream(project, std::ios::binary) << xml;
    std::string errors;
    // Both frames are rendered and written, and the exit code is 1 all the same, so a script can
    // tell that the text isn't in the font asked for.
    EXPECT_EQ(runPlexa("render " + quoted(project) + " -o " + quoted(out("t.%d.png")) + " --frames 0-1", nullptr, &errors),
              1);
    const std::string line = "font \"NoFaceAnswersThisName\" not installed, using ";
    const std::size_t first = errors.find(line);
    ASSERT_NE(first, std::string::npos) << errors;
    // Searching again from just past the first hit finds any repetition. Two frames are rendered
    // so that a warning given once per frame would show up here.
    EXPECT_EQ(errors.find(line, first + 1), std::string::npos) << "named once: " << errors;
    EXPECT_EQ(written(), (std::set<std::string>{"t.0.png", "t.1.png"}));
}

} // namespace rendercommandtest
