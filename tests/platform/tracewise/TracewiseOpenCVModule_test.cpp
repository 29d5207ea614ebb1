// The tracker's OpenCV module: a program loads it (and OpenCV) with the
// first tracked frame, not at its start nor with a tracker's set-up; when it
// cannot be loaded no frame is followed and the log says why.

#include <tracewise/TracewiseAPI.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <runtime/Log.h>

#include <support/FreshProcess.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using plexa::test::mappedLibrary;

namespace {

constexpr int kSide = 64;

/// A frame with a bright square of 12 pixels whose top left is at (x, y).
std::vector<unsigned char> frameWithSquare(int x, int y)
{
    std::vector<unsigned char> pixels(std::size_t(kSide) * kSide * 4, 0);
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            unsigned char* p = &pixels[(std::size_t(row) * kSide + col) * 4];
            const bool inside = col >= x && col < x + 12 && row >= y && row < y + 12;
            p[0] = 255;
            p[1] = p[2] = p[3] = inside ? 230 : 20;
        }
    return pixels;
}

/// One entry around the square at (20, 20), set up on a first frame.
TracewiseAPI* setUpTracker(const std::vector<unsigned char>& first)
{
    TracewiseAPI* tracker = createTracewiseAPIInstance();
    tracker->appendEntry(0, 0);
    tracker->setFrameRange(0, 1);
    tracker->setFrameSize(kSide, kSide);
    // Tracker coordinates: origin at (32, 32) of the frame, y up.
    tracker->setPatternRect(0, 0, 32 - 16, 16 - 32, 16, 16);
    tracker->setSearchRect(0, 0, 32 - 8, 8 - 32, 32, 32);
    tracker->setFailureTolerance(0, 0.5);
    tracker->setFrameImage(first.data(), false, 0);
    tracker->start(0);
    return tracker;
}

bool backEndLoaded() { return !mappedLibrary("libtracewise-opencv").empty() || !mappedLibrary("libopencv_").empty(); }

int loadedOnTheFirstTrackedFrame()
{
    if (backEndLoaded()) {
        std::printf("loaded at the start: %s\n", mappedLibrary("opencv").c_str());
        return 1;
    }
    const std::vector<unsigned char> first = frameWithSquare(20, 20), second = frameWithSquare(23, 21);
    TracewiseAPI* tracker = setUpTracker(first);
    if (backEndLoaded()) {
        std::printf("a tracker's set-up loaded it\n");
        return 2;
    }
    const bool started = tracker->trackFrame(0, true, 0);
    tracker->setFrameImage(second.data(), false, 1);
    const bool followed = tracker->trackFrame(0, true, 1);
    double x = 0, y = 0;
    tracker->getTranslation(0, 1, &x, &y);
    releaseTracewiseAPIInstance(tracker);
    if (!started || !followed || std::abs(x - 3) > 0.25 || std::abs(y + 1) > 0.25) {
        std::printf("the square was not followed: %d %d (%g, %g)\n", started, followed, x, y);
        return 3;
    }
    if (mappedLibrary("libtracewise-opencv").empty() || mappedLibrary("libopencv_imgproc").empty()) {
        std::printf("the tracker runs without its module\n");
        return 4;
    }
    return 0;
}
const bool kLoadedOnTheFirstTrackedFrame = plexa::test::registerFreshProcessCheck(
    "TracewiseOpenCVModule.LoadedOnTheFirstTrackedFrame", loadedOnTheFirstTrackedFrame);

int missingModule()
{
    rt::LogCapture log;
    const std::vector<unsigned char> first = frameWithSquare(20, 20);
    TracewiseAPI* tracker = setUpTracker(first);
    const bool started = tracker->trackFrame(0, true, 0);
    const bool second = tracker->trackFrame(0, true, 1);
    const bool result = tracker->hasResult(0, 0);
    releaseTracewiseAPIInstance(tracker);
    if (started || second || result) {
        std::printf("tracked without its module\n");
        return 1;
    }
    int said = 0;
    for (const std::string& m : log.messages())
        said += m.find("cannot load ") != std::string::npos && m.find("/libtracewise-opencv.so") != std::string::npos;
    if (said != 1) {
        std::printf("the log does not say once why:\n");
        for (const std::string& m : log.messages())
            std::printf("  %s\n", m.c_str());
        return 2;
    }
    return 0;
}
const bool kMissingModule =
    plexa::test::registerFreshProcessCheck("TracewiseOpenCVModule.MissingModule", missingModule);

} // namespace

TEST(TracewiseOpenCVModule, IsLoadedWithTheFirstTrackedFrameNotAtTheStart)
{
    const plexa::test::FreshProcessRun run =
        plexa::test::runFreshProcess("TracewiseOpenCVModule.LoadedOnTheFirstTrackedFrame");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(TracewiseOpenCVModule, AModuleThatCannotBeLoadedFollowsNoFrameAndIsLogged)
{
    // The library alone in a folder that the loader searches first: no
    // module beside it.
    const std::string library = mappedLibrary("/libtracewise.so");
    ASSERT_FALSE(library.empty());
    rt::test::TempFolder folder;
    std::filesystem::copy_file(library, folder / "libtracewise.so.0");
    const plexa::test::FreshProcessRun run =
        plexa::test::runFreshProcess("TracewiseOpenCVModule.MissingModule", {"LD_LIBRARY_PATH=" + (folder / "")});
    EXPECT_EQ(run.status, 0) << run.output;
}
