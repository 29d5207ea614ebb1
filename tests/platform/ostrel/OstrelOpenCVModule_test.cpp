// The estimators' OpenCV module: a program loads it (and OpenCV) with its
// first estimator, not at its start, and a stabiliser never needs it; when
// it cannot be loaded there is no estimator and the log says why.

#include <ostrel/JGDominantMotionTrackerInterface.h>
#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <runtime/Log.h>

#include <support/FreshProcess.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using plexa::test::mappedLibrary;

namespace {

// An empty path means that no mapped library matches; either the module or an OpenCV library
// counts as loaded.
bool backEndLoaded() { return !mappedLibrary("libostrel-opencv").empty() || !mappedLibrary("libopencv_").empty(); }

/// Motion 0 of one frame pair: a step of (2, 1) pixels.
void giveMotion(JGDominantMotionTrackerInterface& tracker)
{
    // The first two values are the step, which the checks below expect to see undone.
    double values[JGDominantMotionTrackerInterface::kMotionValues] = {2, 1, 0, 1, 1, 0, 2, 0, 1, 1, 10, 10, 0};
    tracker.SetInputClipFrameInfo(0, 1, 0);
    tracker.SetOriginalMotion(0, 0, values);
    tracker.StabilizeMotion(true, true, true, false);
}

// Runs in a process of its own, since a library already mapped by another test would spoil the
// first check. Each failed step returns its own non-zero code and prints the reason, which the
// test shows with the status.
int loadedOnTheFirstEstimator()
{
    if (backEndLoaded()) {
        std::printf("loaded at the start: %s\n", mappedLibrary("opencv").c_str());
        return 1;
    }
    // The stabiliser has to come before the estimator: once an estimator has loaded the module,
    // nothing could show that the stabiliser did without it.
    auto stabilizer = JGCreateDominantMotionTracker(kJGDominantMotionStabilizerID);
    giveMotion(*stabilizer);
    double matrix[9] = {};
    // The frame moved by 2 in x, so the matrix that steadies it holds -2 as its x shift.
    if (stabilizer->GetStabilizedMotion(1, 0, matrix, 0) != 1 || matrix[2] != -2.0) {
        std::printf("the stabiliser did not stabilise\n");
        return 2;
    }
    if (backEndLoaded()) {
        std::printf("a stabiliser loaded it\n");
        return 3;
    }
    if (!JGCreateOpticalFlowAnalyzer(kJGDISOpticalFlowAnalyzerID)) {
        std::printf("no optical-flow estimator\n");
        return 4;
    }
    if (mappedLibrary("libostrel-opencv").empty() || mappedLibrary("libopencv_video").empty()) {
        std::printf("the estimator runs without its module\n");
        return 5;
    }
    return 0;
}
// The variable exists for its initialiser, which registers the check before the test asks for it
// by the same name.
const bool kLoadedOnTheFirstEstimator =
    plexa::test::registerFreshProcessCheck("OstrelOpenCVModule.LoadedOnTheFirstEstimator", loadedOnTheFirstEstimator);

// Expects to be started with a library path that leads to a copy of the library without its
// module.
int missingModule()
{
    // Capture starts before the first attempt to create an estimator, so that the message about
    // the failed load is not missed.
    rt::LogCapture log;
    if (JGCreateOpticalFlowAnalyzer(kJGDISOpticalFlowAnalyzerID)) {
        std::printf("an optical-flow estimator without its module\n");
        return 1;
    }
    if (JGCreateDominantMotionTracker(kJGDominantMotionEstimatorID)) {
        std::printf("a motion estimator without its module\n");
        return 2;
    }
    // A stabiliser still stabilises, and asked to estimate says it cannot.
    auto stabilizer = JGCreateDominantMotionTracker(kJGDominantMotionStabilizerID);
    giveMotion(*stabilizer);
    double matrix[9] = {};
    if (stabilizer->GetStabilizedMotion(1, 0, matrix, 0) != 1 || matrix[2] != -2.0) {
        std::printf("the stabiliser did not stabilise\n");
        return 3;
    }
    // The stabiliser gets a buffer size and two frames of that size, 32 x 32 pixels of 4 bytes, so
    // the refusal is not down to absent input.
    const std::vector<unsigned char> frame(32 * 32 * 4, 128);
    stabilizer->SetInputBufferInfo(32, 32, 32, 32, 32 * 4, 0, 0);
    if (stabilizer->EstimateMotion(1, frame.data(), frame.data(), nullptr, nullptr, nullptr, nullptr) == 0) {
        std::printf("estimated without its module\n");
        return 4;
    }
    // Counts the messages that hold both texts. Two creations and one estimate have needed the
    // module by now, yet the total must be exactly 1: the failure is reported once, not at each
    // attempt.
    int said = 0;
    for (const std::string& m : log.messages())
        said += m.find("cannot load ") != std::string::npos && m.find("/libostrel-opencv.so") != std::string::npos;
    if (said != 1) {
        std::printf("the log does not say once why:\n");
        for (const std::string& m : log.messages())
            std::printf("  %s\n", m.c_str());
        return 5;
    }
    return 0;
}
const bool kMissingModule = plexa::test::registerFreshProcessCheck("OstrelOpenCVModule.MissingModule", missingModule);

} // namespace

TEST(OstrelOpenCVModule, IsLoadedWithTheFirstEstimatorNotAtTheStart)
{
    // The name must match the registered one exactly.
    const plexa::test::FreshProcessRun run = plexa::test::runFreshProcess("OstrelOpenCVModule.LoadedOnTheFirstEstimator");
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(OstrelOpenCVModule, AModuleThatCannotBeLoadedLeavesNoEstimatorAndIsLogged)
{
    // The library alone in a folder that the loader searches first: no
    // module beside it.
    const std::string library = mappedLibrary("/libostrel.so");
    // Without a path the copy below would throw, so the test stops here instead.
    ASSERT_FALSE(library.empty());
    rt::test::TempFolder folder;
    // The copy must bear the file name that the loader looks for, or the search would pass over
    // this folder and find the usual library.
    std::filesystem::copy_file(library, folder / "libostrel.so.0");
    const plexa::test::FreshProcessRun run =
        plexa::test::runFreshProcess("OstrelOpenCVModule.MissingModule", {"LD_LIBRARY_PATH=" + (folder / "")});
    EXPECT_EQ(run.status, 0) << run.output;
}
