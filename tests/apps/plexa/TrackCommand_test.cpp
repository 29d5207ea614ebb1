// plexa track's choices of what and how to analyse, on the tracking sample
// (samples/tracking/matchmove.plxn: a textured disc moving (1.5, 0.5) pixels
// a frame, y down, from (40, 40) in 128 x 96 frames; an Analyze Motion with
// one track on the disc's centre at frame 0). --track picks one track of a
// tracker, --reverse runs from the last frame back to the first, --method
// picks the point or the dominant-motion tracker; the written values are
// read back with plexa values; each analysed frame's positions and scores
// (or the dominant motion) are printed, in text and in JSON. Options a behaviour cannot follow are usage
// errors that write nothing.

#include "PlexaTestRun.h"

#include <runtime/Json.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace trackcommandtest {
namespace {

constexpr const char* kDiscTrack = "Behaviors/Analyze Motion/Tracking/Tracker/Tracker 1";

/// The disc's centre at frame f in tracker coordinates (origin at the
/// frame's centre, y up).
double discX(int f) { return 40 + 1.5 * f - 64; }
double discY(int f) { return 48 - (40 + 0.5 * f); }

class TrackCommandTest : public plexatest::ScratchFolderTest {
protected:
    TrackCommandTest() : ScratchFolderTest("plexa-track") {}

    static std::string sample(const char* name)
    {
        return plexatest::sourceFile("samples/tracking/") + name;
    }
    std::string at(const std::string& name) const { return _folder + "/" + name; }

    /// `plexa inspect --set` of rows of `object`'s behaviours tab into OUT.
    void set(const std::string& in, const std::string& object, const std::vector<std::string>& rows,
             const std::string& out)
    {
        std::string arguments = "inspect " + quoted(in) + " --object " + quoted(object) + " --tab behaviors";
        for (const std::string& row : rows)
            arguments += " --set " + quoted(row);
        const auto run = plexatest::runPlexa(arguments + " -o " + quoted(out) + " --overwrite");
        ASSERT_EQ(run.exitCode, 0) << arguments;
    }
    /// The sample with the disc's pattern inside the disc (16 pixels: its
    /// corners stay within the radius of 13 however the pattern sits on the
    /// pixels, so that no still background is matched with it).
    std::string discProject()
    {
        const std::string out = at("disc16.plxn");
        set(sample("matchmove.plxn"), "Disc", {std::string(kDiscTrack) + "/Pattern Size=16"}, out);
        return out;
    }
    /// The values of `channel` of `object` at frames 0 to 23.
    std::vector<double> values(const std::string& project, const std::string& object, const std::string& channel)
    {
        const auto run = plexatest::runPlexa("values " + quoted(project) + " " + quoted(object) + " " +
                                             quoted(channel) + " --from 0 --to 23");
        EXPECT_EQ(run.exitCode, 0) << channel;
        std::vector<double> out;
        for (const std::string& line : plexatest::valuesFrameLines(run.output))
            if (!line.empty())
                out.push_back(plexatest::valuesFrameValue(line));
        EXPECT_EQ(out.size(), 24u) << run.output;
        return out;
    }
    plexatest::PlexaRun track(const std::string& in, const std::string& out, const std::string& options)
    {
        return plexatest::runPlexa("track " + quoted(in) + " -o " + quoted(out) + " --overwrite " + options);
    }
    void expectOnTheDiscsPath(const std::string& project, int from, int to)
    {
        const std::vector<double> x = values(project, "Disc", std::string(kDiscTrack) + "/Result/X");
        const std::vector<double> y = values(project, "Disc", std::string(kDiscTrack) + "/Result/Y");
        ASSERT_EQ(x.size(), 24u);
        ASSERT_EQ(y.size(), 24u);
        for (int f = from; f <= to; ++f) {
            SCOPED_TRACE(f);
            EXPECT_NEAR(x[std::size_t(f)], discX(f), 0.2);
            EXPECT_NEAR(y[std::size_t(f)], discY(f), 0.2);
        }
    }
};

TEST_F(TrackCommandTest, ForwardAndBackwardAnalysesFollowTheDiscsPath)
{
    const std::string project = discProject();
    // Forward from frame 0, where the track sits on the disc.
    const std::string forward = at("forward.plxn");
    auto run = track(project, forward, "--json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"frames\": 24"), std::string::npos) << run.output;
    expectOnTheDiscsPath(forward, 0, 23);

    // Backward from frame 23, the track placed on the disc there.
    const std::string atEnd = at("at-end.plxn");
    set(project, "Disc",
        {std::string(kDiscTrack) + "/Position/X=" + std::to_string(discX(23)),
         std::string(kDiscTrack) + "/Position/Y=" + std::to_string(discY(23))},
        atEnd);
    const std::string backward = at("backward.plxn");
    run = track(atEnd, backward, "--reverse --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"frames\": 24"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"start\": {\"seconds\": 0.958333"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"end\": {\"seconds\": 0,"), std::string::npos) << run.output;
    expectOnTheDiscsPath(backward, 0, 23);

    // Six frames backward key frames 23 down to 18 only; before them the
    // result holds at its first key.
    const std::string tail = at("tail.plxn");
    run = track(atEnd, tail, "--reverse --frames 6 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"frames\": 6,"), std::string::npos) << run.output;
    expectOnTheDiscsPath(tail, 18, 23);
    const std::vector<double> x = values(tail, "Disc", std::string(kDiscTrack) + "/Result/X");
    ASSERT_EQ(x.size(), 24u);
    EXPECT_DOUBLE_EQ(x[0], x[18]);
    EXPECT_DOUBLE_EQ(x[17], x[18]);
}

TEST_F(TrackCommandTest, EachOptionChangesWhatIsWritten)
{
    const std::string project = discProject();
    // The square's Match Move with the disc as its own source: a tracker of
    // its own, its Anchor track on the square (on the disc), its
    // Rotation-Scale track disabled.
    const std::string own = at("own.plxn");
    set(project, "Square", {"Behaviors/Match Move/Source=Disc"}, own);
    const std::string anchor = "Behaviors/Match Move/Tracking/Tracker/Anchor/Result/X";
    const std::string rotationScale = "Behaviors/Match Move/Tracking/Tracker/Rotation-Scale/Result/X";
    const auto moves = [](const std::vector<double>& v) { return v.size() == 24 && std::abs(v[23] - v[0]) > 10; };

    struct Case {
        const char* name;
        const char* options;
        bool anchorMoves, rotationScaleMoves;
        int frames;
    };
    const Case cases[] = {
        {"every enabled track", "\"Match Move\"", true, false, 24},
        {"--track 2 alone, though disabled", "\"Match Move\" --track 2", false, true, 24},
        {"--track 1", "\"Match Move\" --track 1", true, false, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = at("tracked.plxn");
        const auto run = track(own, out, std::string(c.options) + " --json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("\"frames\": " + std::to_string(c.frames) + ","), std::string::npos) << run.output;
        EXPECT_EQ(moves(values(out, "Square", anchor)), c.anchorMoves);
        EXPECT_EQ(moves(values(out, "Square", rotationScale)), c.rotationScaleMoves);
    }
    // A track analysed alone leaves the others enabled as they were: a
    // second analysis of the --track 2 result follows the Anchor again.
    const std::string second = at("second.plxn");
    ASSERT_EQ(track(own, second, "\"Match Move\" --track 2").exitCode, 0);
    const std::string third = at("third.plxn");
    ASSERT_EQ(track(second, third, "\"Match Move\"").exitCode, 0);
    EXPECT_TRUE(moves(values(third, "Square", anchor)));

    // --method motion: the Analyze Motion measures the dominant motion and
    // keeps that method; its point track gets no results.
    const std::string motion = at("motion.plxn");
    auto run = track(project, motion, "\"Analyze Motion\" --method motion --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"method\": \"dominant motion\""), std::string::npos) << run.output;
    EXPECT_EQ(values(motion, "Disc", "Behaviors/Analyze Motion/Method"), std::vector<double>(24, 0.0));
    EXPECT_FALSE(moves(values(motion, "Disc", std::string(kDiscTrack) + "/Result/X")));
    // --method points on it again: the point tracker, the method back.
    const std::string points = at("points.plxn");
    run = track(motion, points, "\"Analyze Motion\" --method points --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"method\": \"point\""), std::string::npos) << run.output;
    EXPECT_EQ(values(points, "Disc", "Behaviors/Analyze Motion/Method"), std::vector<double>(24, 1.0));
    EXPECT_TRUE(moves(values(points, "Disc", std::string(kDiscTrack) + "/Result/X")));
}

TEST_F(TrackCommandTest, EachFramesPositionAndScoreArePrintedOnTheDiscsPath)
{
    const std::string project = discProject();
    const std::string out = at("printed.plxn");
    auto run = track(project, out, "--json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json report;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, report, error)) << error << "\n" << run.output;
    const rt::Json* behaviors = report.find("behaviors");
    ASSERT_TRUE(behaviors && behaviors->size() == 1u) << run.output;
    const rt::Json& behavior = behaviors->at(0);
    // The summary fields stay as they were beside the frames.
    EXPECT_EQ(behavior.find("name")->asString(), "Analyze Motion");
    EXPECT_EQ(behavior.find("tracks")->asNumber(), 1);
    EXPECT_EQ(behavior.find("frames")->asNumber(), 24);
    ASSERT_TRUE(behavior.find("motionFrames") && behavior.find("motionFrames")->isArray());
    EXPECT_EQ(behavior.find("motionFrames")->size(), 0u);
    const rt::Json* tracks = behavior.find("trackFrames");
    ASSERT_TRUE(tracks && tracks->size() == 1u) << run.output;
    EXPECT_EQ(tracks->at(0).find("track")->asNumber(), 1);
    EXPECT_EQ(tracks->at(0).find("name")->asString(), "Tracker 1");
    const rt::Json* frames = tracks->at(0).find("frames");
    ASSERT_TRUE(frames && frames->size() == 24u) << run.output;
    for (std::size_t i = 0; i < frames->size(); ++i) {
        SCOPED_TRACE(i);
        const rt::Json& frame = frames->at(i);
        const int f = int(i);
        EXPECT_EQ(frame.find("frame")->asNumber(), f);
        EXPECT_NEAR(frame.find("time")->find("seconds")->asNumber(), f / 24.0, 1e-9);
        EXPECT_NEAR(frame.find("x")->asNumber(), discX(f), 0.2);
        EXPECT_NEAR(frame.find("y")->asNumber(), discY(f), 0.2);
        ASSERT_TRUE(frame.find("score")->isNumber());
        EXPECT_GT(frame.find("score")->asNumber(), 0.9);
        EXPECT_EQ(frame.find("status")->asNumber(), 0);
    }

    // The text form: a line a frame under the behaviour's line, with the
    // same positions and scores.
    run = track(project, out, "");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\"Analyze Motion\" on \"Disc\": point, 1 track, 24 frames\n"), std::string::npos)
        << run.output;
    int lines = 0;
    std::size_t from = 0;
    while ((from = run.output.find("\n  frame ", from)) != std::string::npos) {
        ++from;
        int f = -1, number = 0;
        double seconds = 0, x = 0, y = 0, score = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + from, "  frame %d (%lf s) track %d \"Tracker 1\": %lf, %lf score %lf",
                              &f, &seconds, &number, &x, &y, &score),
                  6)
            << run.output.substr(from, 80);
        SCOPED_TRACE(f);
        EXPECT_EQ(f, lines);
        EXPECT_EQ(number, 1);
        EXPECT_NEAR(x, discX(f), 0.2);
        EXPECT_NEAR(y, discY(f), 0.2);
        EXPECT_GT(score, 0.9);
        ++lines;
    }
    EXPECT_EQ(lines, 24) << run.output;
}

TEST_F(TrackCommandTest, ALostPointIsPrintedWithItsStatusAndWithoutAScore)
{
    // A failure tolerance above the disc's scores after frame 0 loses the
    // point at frame 1: the frames after it keep the last position found.
    const std::string strict = at("strict.plxn");
    set(discProject(), "Disc", {std::string(kDiscTrack) + "/Failure Tolerance=99"}, strict);
    const std::string out = at("lost.plxn");
    auto run = track(strict, out, "--frames 3 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json report;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, report, error)) << error << "\n" << run.output;
    const rt::Json* frames = report.find("behaviors")->at(0).find("trackFrames")->at(0).find("frames");
    ASSERT_TRUE(frames && frames->size() >= 2u) << run.output;
    EXPECT_EQ(frames->at(0).find("status")->asNumber(), 0);
    EXPECT_GT(frames->at(0).find("score")->asNumber(), 0.9);
    for (std::size_t i = 1; i < frames->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames->at(i).find("status")->asNumber(), 4);
        EXPECT_TRUE(frames->at(i).find("score")->isNull());
        EXPECT_NEAR(frames->at(i).find("x")->asNumber(), discX(0), 1e-9);
        EXPECT_NEAR(frames->at(i).find("y")->asNumber(), discY(0), 1e-9);
    }
    run = track(strict, out, "--frames 3");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\n  frame 1 (0.0416667 s) track 1 \"Tracker 1\": -24.0000, 8.0000 lost (status 4)\n"),
              std::string::npos)
        << run.output;
}

TEST_F(TrackCommandTest, TheDominantMotionIsPrintedFrameByFrame)
{
    // The shaking sample moves 8 pixels to the right on every odd frame:
    // the motion of frame k carries it onto frame k + 1, so five frames
    // give the motions of frames 0 to 3.
    const std::string out = at("motion-printed.plxn");
    auto run = track(sample("stabilize.plxn"), out, "--frames 5 --json");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    rt::Json report;
    std::string error;
    ASSERT_TRUE(rt::Json::parse(run.output, report, error)) << error << "\n" << run.output;
    const rt::Json& behavior = report.find("behaviors")->at(0);
    EXPECT_EQ(behavior.find("method")->asString(), "dominant motion");
    EXPECT_EQ(behavior.find("trackFrames")->size(), 0u);
    const rt::Json* frames = behavior.find("motionFrames");
    ASSERT_TRUE(frames && frames->size() == 4u) << run.output;
    const char* names[] = {"dx", "dy", "rotation", "scale", "a00", "a01", "a02",
                           "a10", "a11", "a12", "inliers", "features", "residual"};
    for (std::size_t i = 0; i < frames->size(); ++i) {
        SCOPED_TRACE(i);
        const rt::Json& frame = frames->at(i);
        EXPECT_EQ(frame.find("frame")->asNumber(), double(i));
        for (const char* name : names)
            EXPECT_TRUE(frame.find(name) && frame.find(name)->isNumber()) << name;
        EXPECT_NEAR(frame.find("dx")->asNumber(), i % 2 == 0 ? 8.0 : -8.0, 0.3);
        EXPECT_NEAR(frame.find("dy")->asNumber(), 0.0, 0.3);
        EXPECT_NEAR(frame.find("scale")->asNumber(), 1.0, 0.01);
        EXPECT_GT(frame.find("confidence")->asNumber(), 0.6);
    }
    run = track(sample("stabilize.plxn"), out, "--frames 5");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (int f = 0; f < 4; ++f)
        EXPECT_NE(run.output.find("\n  frame " + std::to_string(f) + " ("), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(") motion: dx 8."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\n  frame 4 ("), std::string::npos) << run.output;
}

TEST_F(TrackCommandTest, ASessionStoppedOnAnyFrameKeepsTheMotionOfEachPairItPlayed)
{
    // The dominant motion is measured two frame pairs at a time, at every
    // second frame: a session stopped one frame after such a step still
    // measures the pair of its last two frames, so N frames played always
    // give the motions of frames 0 to N - 2 (read back from the tracker's
    // channels once the session has ended, as the project keeps them).
    const std::string out = at("motion-stopped.plxn");
    for (int played : {2, 3, 4, 5, 6, 9}) {
        SCOPED_TRACE(played);
        auto run = track(sample("stabilize.plxn"), out, "--frames " + std::to_string(played) + " --json");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        rt::Json report;
        std::string error;
        ASSERT_TRUE(rt::Json::parse(run.output, report, error)) << error << "\n" << run.output;
        const rt::Json* frames = report.find("behaviors")->at(0).find("motionFrames");
        ASSERT_TRUE(frames) << run.output;
        ASSERT_EQ(frames->size(), std::size_t(played - 1)) << run.output;
        for (std::size_t i = 0; i < frames->size(); ++i) {
            SCOPED_TRACE(i);
            const rt::Json& frame = frames->at(i);
            EXPECT_EQ(frame.find("frame")->asNumber(), double(i));
            EXPECT_NEAR(frame.find("dx")->asNumber(), i % 2 == 0 ? 8.0 : -8.0, 0.3);
            EXPECT_NEAR(frame.find("dy")->asNumber(), 0.0, 0.3);
            EXPECT_GT(frame.find("confidence")->asNumber(), 0.6);
        }
    }
}

TEST_F(TrackCommandTest, OptionsABehaviourCannotFollowAreUsageErrorsThatWriteNothing)
{
    const std::string own = at("own.plxn");
    set(sample("matchmove.plxn"), "Square", {"Behaviors/Match Move/Source=Disc"}, own);
    struct Case {
        std::string in, options, error;
    };
    const std::string hint = "Try 'plexa track --help'.\n";
    const Case cases[] = {
        {sample("matchmove.plxn"), "--method sideways",
         "plexa: track: --method wants points or motion, not 'sideways'\n" + hint},
        {sample("matchmove.plxn"), "--track 0", ""},
        {sample("matchmove.plxn"), "--track 2",
         "plexa: track: --track 2: \"Analyze Motion\" has 1 track\n" + hint},
        {own, "\"Match Move\" --track 7", "plexa: track: --track 7: \"Match Move\" has 6 tracks\n" + hint},
        {own, "\"Match Move\" --method motion",
         "plexa: track: --method motion: \"Match Move\" follows points only\n" + hint},
        {sample("stabilize.plxn"), "--track 1",
         "plexa: track: --track 1: \"Stabilize\" measures the dominant motion, which has no tracks\n" + hint},
        {sample("stabilize.plxn"), "--reverse",
         "plexa: track: --reverse: \"Stabilize\" measures the dominant motion, which runs forward only\n" + hint},
        // Every behaviour is checked before any is analysed.
        {own, "--track 2", "plexa: track: --track 2: \"Analyze Motion\" has 1 track\n" + hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = at("refused.plxn");
        const auto run =
            plexatest::runPlexa("track " + quoted(c.in) + " -o " + quoted(out) + " " + c.options, true);
        EXPECT_EQ(run.exitCode, 2);
        if (!c.error.empty())
            EXPECT_EQ(run.output, c.error);
        else
            EXPECT_NE(run.output.find("plexa: track: --track wants"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
} // namespace trackcommandtest
