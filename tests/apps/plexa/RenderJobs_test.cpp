// plexa render --jobs: several frames in flight write the same files as one
// at a time, on the processor and with OpenGL; the count is checked and its
// default follows the CPU mask.

#include "PlexaTestRun.h"

#include "support/GoldenImage.h"

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <thread>

namespace renderjobstest {

using plexatest::contents;

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

// Adds only its own name to the shared fixture; each test below writes its frames under the
// inherited _folder.
class RenderJobsTest : public plexatest::ScratchFolderTest {
protected:
    RenderJobsTest() : ScratchFolderTest("plexa-jobs") {}
};

// Renders each project twice per device, with one job as the reference and then with four, and
// compares the files byte for byte by name.
TEST_F(RenderJobsTest, FourJobsWriteTheBytesOfOneOnTheProcessorAndWithGL)
{
    struct Case {
        const char* project;
        const char* frames;
    };
    // The range "0-47:4" takes every fourth frame, 0, 4, ... 44, so 12 files; "0-7" gives 8. With
    // two devices each, the body runs four times.
    for (const Case c : {Case{"samples/hello/hello.plxn", "0-47:4"}, Case{"samples/render/depth3d.plxn", "0-7"}}) {
        for (const char* device : {" --cpu", " --gl"}) {
            SCOPED_TRACE(std::string(c.project) + device);
            const std::string project = quoted(sourceFile(c.project));
            // All four passes share these two folders, so files left by the pass before would be
            // counted and compared as if this one had written them.
            std::filesystem::remove_all(_folder + "/one");
            std::filesystem::remove_all(_folder + "/four");
            ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(_folder + "/one/f.%04d.png") +
                                          " --frames " + c.frames + " --jobs 1" + device)
                          .exitCode,
                      0);
            ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(_folder + "/four/f.%04d.png") +
                                          " --frames " + c.frames + " --jobs 4" + device)
                          .exitCode,
                      0);
            int files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(_folder + "/one")) {
                const std::string name = entry.path().filename().string();
                const std::string one = contents(entry.path().string());
                // Two empty files would compare equal, so the reference has to hold something
                // first.
                EXPECT_FALSE(one.empty()) << name;
                EXPECT_EQ(one, contents(_folder + "/four/" + name)) << name;
                ++files;
            }
            // An empty folder would pass the loop without one comparison; 8 is the smaller of the
            // two frame counts.
            EXPECT_GE(files, 8);
        }
    }
}

TEST_F(RenderJobsTest, TheDefaultRendersTheGoldenFrame)
{
    // Without --jobs as many frames as CPUs are in flight; the frame is the
    // one the samples' golden image holds.
    const std::string project = quoted(sourceFile("samples/hello/hello.plxn"));
    // "0-12:12" renders frames 0 and 12, so two frames are there to share out; only frame 12 is
    // compared.
    ASSERT_EQ(plexatest::runPlexa("render " + project + " -o " + quoted(_folder + "/h.%04d.png") + " --frames 0-12:12")
                  .exitCode,
              0);
    const std::shared_ptr<KWBitmap> got = KWImageIO::readPNG(KWURL(KWString(_folder + "/h.0012.png")));
    ASSERT_TRUE(got);
    plexa::test::expectGoldenImage(got, std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/samples-hello-0012.png"), "frame 12 at the default job count");
}

TEST_F(RenderJobsTest, AJobCountIsAWholeNumberFromOne)
{
    const std::string project = quoted(sourceFile("samples/hello/hello.plxn"));
    // Covers zero, a sign, a fraction, letters, digits with a trailing letter, one past the upper
    // limit of 1024, and an empty value.
    for (const char* bad : {"0", "-2", "1.5", "x", "4x", "+3", "1025", ""}) {
        const plexatest::PlexaRun run = plexatest::runPlexa(
            "render " + project + " -o " + quoted(_folder + "/b.%04d.png") + " --jobs '" + bad + "'", true);
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_NE(run.output.find("--jobs wants a whole number from 1 to 1024"), std::string::npos) << run.output;
    }
    // Checked once after the loop, since all the refused runs name the same output pattern: none
    // got as far as writing frame 0.
    EXPECT_FALSE(std::filesystem::exists(_folder + "/b.0000.png"));
}

} // namespace renderjobstest
