// plexa render's peak memory does not grow with the frame count: a GL
// render of all 200 frames of a small moving scene peaks within 10 % (and
// the stills' kept pages) of one of every tenth frame up to the last (20 frames over the same motion: the
// layers turn as the scene goes on, so that later frames have larger pages
// and the first twenty frames alone would not be a fair measure). One frame
// at a time, so that the peak does not hang on how frames overlap.

#include "PlexaTestRun.h"

#include "support/LayeredStillsProject.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendermemorytest {

class RenderMemoryTest : public plexatest::ScratchFolderTest {
protected:
    RenderMemoryTest() : ScratchFolderTest("plexa-memory") {}

    /// A small project of four moving stills over 200 frames.
    std::string project()
    {
        plexa::test::LayeredStillsSpec spec;
        spec.width = 640;
        spec.height = 360;
        spec.frames = 200;
        spec.stills = 4;
        spec.stillWidth = 480;
        spec.stillHeight = 270;
        return plexa::test::writeLayeredStillsProject(_folder + "/project", spec);
    }

    struct Peak {
        long kib = 0;
        int exitCode = -1;
    };

    /// The peak resident memory of one plexa render (its own process, so
    /// nothing of another run counts). The allocator keeps one arena for the
    /// render's threads and the software rasteriser two threads, so that how
    /// the threads happen to interleave on a loaded machine (each new arena
    /// keeping pages of its own) does not count as growth.
    static Peak render(const std::string& arguments)
    {
        const std::string command = std::string("MALLOC_ARENA_MAX=1 LP_NUM_THREADS=2 exec '" PLEXA_PROGRAM "' ")
                                        .append(arguments)
                                        .append(" >/dev/null 2>&1");
        Peak peak;
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child > 0 && wait4(child, &status, 0, &usage) == child) {
            peak.kib = usage.ru_maxrss;
            peak.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return peak;
    }
};

TEST_F(RenderMemoryTest, TwoHundredFramesPeakWithinTenPercentOfTwenty)
{
    const std::string p = quoted(project());
    Peak peaks[2];
    const char* ranges[2] = {"9-199:10", "0-199"};
    for (int k = 0; k < 2; ++k) {
        peaks[k] = render("render " + p + " -o " + quoted(_folder + "/out/f.%03d.png") + " --frames " + ranges[k] +
                          " --jobs 1 --overwrite --quiet --gl");
        ASSERT_EQ(peaks[k].exitCode, 0) << ranges[k];
        ASSERT_GT(peaks[k].kib, 0) << ranges[k];
    }
    // The GL renderer keeps each still's converted page between frames (a
    // bounded cache): the longer run may hold up to the four stills' float
    // pages more than the shorter one, which is no growth with the count.
    const double stillPagesKiB = 4.0 * 480 * 270 * 4 * sizeof(float) / 1024;
    EXPECT_LE(static_cast<double>(peaks[1].kib), 1.10 * static_cast<double>(peaks[0].kib) + stillPagesKiB)
        << "peak over 20 frames " << peaks[0].kib << " KiB, over 200 frames " << peaks[1].kib << " KiB";
}

} // namespace rendermemorytest
