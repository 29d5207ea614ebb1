// Renders, movies, shares, playback and mixes of projects whose media is
// missing, empty or not readable as media: done with problems listed, each
// frame with the file, the reason and the layer, exit status 1; intact
// media: 0.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using plexatest::contents;
using plexatest::PlexaRun;
using plexatest::runPlexa;

namespace fs = std::filesystem;

/// A path as JSON text (the scratch paths hold nothing to escape).
std::string json(const std::string& path) { return "\"" + path + "\""; }

// Every test starts from intact media and projects already imported from it, all in a scratch
// folder. A test then damages the media behind a finished project, so what it sees is how plexa
// copes with media that changed after the import, not an import that failed.
class RenderMediaProblemsTest : public plexatest::ScratchFolderTest {
protected:
    RenderMediaProblemsTest() : ScratchFolderTest("plexa-media-problems") {}

    // The media are made first and imported while still intact, since the projects take their
    // layers from what the import finds. A fatal assertion here makes gtest skip the test's body,
    // so a machine without a working ffmpeg fails at this point and not in some later comparison.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=red:size=64x48 -frames:v 1 " +
                               quoted(at("still.png")))
                                  .c_str()),
                  0);
        // One second of stereo sound, as long as the --seconds 0-1 that the mixes ask for.
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 " +
                               quoted(at("tone.wav")))
                                  .c_str()),
                  0);
        // The 24 pictures are PNG coded, so each stands by itself, and +faststart moves the
        // movie's index to the front of the file. The cut-short test relies on both: with the
        // index at the end, half the file would hold no index and could not be opened at all.
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 24 -c:v png "
                               "-movflags +faststart " +
                               quoted(at("movie.mov")))
                                  .c_str()),
                  0);
        // ffmpeg numbers image files from 1, so this writes seq_0001.png to seq_0006.png. Frame n
        // of a render therefore shows file n + 1.
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 6 " +
                               quoted(at("seq_%04d.png")))
                                  .c_str()),
                  0);
        for (const auto& [media, project] : std::vector<std::pair<std::string, std::string>>{
                 {"still.png", "still.plxn"}, {"tone.wav", "tone.plxn"}, {"movie.mov", "movie.plxn"}})
            ASSERT_EQ(runPlexa("import " + quoted(at(media)) + " -o " + quoted(at(project))).exitCode, 0) << media;
        // The import is given the first file only. The layer it makes is named after the whole
        // run, seq_[0001-0006].png, which the sequence test looks for in the messages.
        ASSERT_EQ(runPlexa("import --sequence " + quoted(at("seq_0001.png")) + " -o " + quoted(at("seq.plxn"))).exitCode,
                  0);
    }

    // The path is returned bare. It needs quoted() in a command line and json() in a JSON pattern,
    // but is used as it stands in the text of a message.
    std::string at(const std::string& name) const { return _folder + "/" + name; }

    /// Standard error and the exit status of a run.
    PlexaRun errors(const std::string& arguments) const { return runPlexa(arguments, true); }

    // Changes the file in place and cannot undo it, so a loop over several states has to begin
    // with "intact", a word that matches no branch and leaves the file alone. "undecodable" writes
    // the eight-byte PNG signature and then 200 letters x: the file looks like a PNG by its first
    // bytes but holds no valid chunk.
    void damage(const std::string& name, const std::string& how) const
    {
        // Removing a file that is already gone is no error: fs::remove then just returns false.
        if (how == "missing")
            fs::remove(at(name));
        else if (how == "empty")
            std::ofstream(at(name), std::ios::binary | std::ios::trunc).close();
        else if (how == "undecodable")
            std::ofstream(at(name), std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\n" << std::string(200, 'x');
    }
};

} // namespace

TEST_F(RenderMediaProblemsTest, AStillMissingEmptyOrUndecodableIsListedByEveryCommandThatDrawsIt)
{
    const std::string project = quoted(at("still.plxn"));
    const std::string still = at("still.png");
    // Each command runs once for every state of the still, so those that write files take
    // --overwrite; otherwise the output of an earlier round could be in the way. play writes no
    // file and needs none.
    const struct {
        const char* command;
        std::string arguments;
    } commands[] = {
        {"render (PNG)", "render " + project + " -o " + quoted(at("out/f.%d.png")) + " --frames 0-1 --cpu --quiet --overwrite"},
        {"render (movie)", "render " + project + " -o " + quoted(at("out/f.mov")) + " --frames 0-1 --cpu --quiet --overwrite"},
        {"share", "share " + project + " --setting 'PNG Sequence' -o " + quoted(at("out/share")) + " --frames 0-1 --overwrite"},
        {"play", "play " + project + " --headless --cpu --quiet --frames 0-1"},
    };
    // The order matters: "intact" must come before any damage, and "missing" must be last because
    // the JSON report after the loop expects the still to be gone.
    for (const char* how : {"intact", "undecodable", "empty", "missing"}) {
        damage("still.png", how);
        for (const auto& c : commands) {
            const PlexaRun run = errors(c.arguments);
            if (std::string(how) == "intact") {
                EXPECT_EQ(run.exitCode, 0) << c.command << "\n" << run.output;
                // The still's path must not occur anywhere in the messages, which rules out a
                // problem worded differently from the lines checked below.
                EXPECT_EQ(run.output.find(still), std::string::npos) << c.command << "\n" << run.output;
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << how << ", " << c.command << "\n" << run.output;
            // The file, the frames and the reason on one line.
            const std::string line = "plexa: " + still + ": frame";
            // The searched text ends at "frame" without a space, so it fits both "frame 0" and
            // "frames 0-1".
            const std::size_t found = run.output.find(line);
            // This has to be a fatal check: substr below would throw if it were given npos as its
            // start.
            ASSERT_NE(found, std::string::npos) << how << ", " << c.command << "\n" << run.output;
            // Cuts out the one line, so that the reason and the frame are known to stand beside
            // this file. If no newline follows, the length comes out huge and substr stops at the
            // end of the text.
            const std::string text = run.output.substr(found, run.output.find('\n', found) - found);
            // The wording for an undecodable file is left open; it only must not be called
            // missing. For the other two states the reason is the very word in `how`.
            if (std::string(how) == "undecodable")
                EXPECT_EQ(text.find(": missing"), std::string::npos) << text;
            else
                EXPECT_NE(text.find(std::string(": ") + how), std::string::npos) << how << ", " << c.command << "\n" << text;
            EXPECT_NE(text.find(" 0"), std::string::npos) << text;
        }
    }
    // With --json: each frame's problems and the media with theirs.
    const PlexaRun report = runPlexa("render " + project + " -o " + quoted(at("json/f.%d.png")) + " --frames 0-1 --cpu --json");
    EXPECT_EQ(report.exitCode, 1);
    // Here the entry closes right after the layer, which is the form listed with a single frame.
    // The next check wants the same entry going on with "frames" and "sound", the summary for the
    // whole run, so one piece of text cannot satisfy both.
    EXPECT_NE(report.output.find("\"mediaProblems\": [{\"file\": " + json(still) +
                               ", \"name\": \"still.png\", \"reason\": \"missing\", \"layer\": \"still.png\"}]"),
              std::string::npos)
        << report.output;
    EXPECT_NE(report.output.find("\"mediaProblems\": [{\"file\": " + json(still) +
                               ", \"name\": \"still.png\", \"reason\": \"missing\", \"layer\": \"still.png\", "
                               "\"frames\": [0, 1], \"sound\": false}]"),
              std::string::npos)
        << report.output;
    EXPECT_TRUE(fs::exists(at("json/f.1.png"))) << "the frames are written, with the offline picture";
}

TEST_F(RenderMediaProblemsTest, SoundMissingOrEmptyIsListedAsMixedAsSilence)
{
    const std::string project = quoted(at("tone.plxn"));
    const std::string tone = at("tone.wav");
    for (const char* how : {"intact", "empty", "missing"}) {
        damage("tone.wav", how);
        const bool intact = std::string(how) == "intact";
        // The state is part of the output's name, so each round writes new files and no
        // --overwrite is needed.
        const PlexaRun mix = runPlexa("audio " + project + " -o " + quoted(at(std::string("mix-") + how + ".wav")) +
                                      " --seconds 0-1 --json");
        EXPECT_EQ(mix.exitCode, intact ? 0 : 1) << how << "\n" << mix.output;
        EXPECT_NE(mix.output.find(intact ? std::string("\"mediaProblems\": []")
                                         : "\"mediaProblems\": [{\"file\": " + json(tone) +
                                               ", \"name\": \"tone.wav\", \"reason\": \"" + how +
                                               "\", \"layer\": \"tone.wav\"}]"),
                  std::string::npos)
            << how << "\n" << mix.output;
        const PlexaRun movie = errors("render " + project + " -o " + quoted(at(std::string("tone-") + how + ".mov")) +
                                      " --frames 0-5 --cpu --quiet");
        EXPECT_EQ(movie.exitCode, intact ? 0 : 1) << how << "\n" << movie.output;
        // Compares two truths: whether the line was found, and whether it should be. For intact
        // sound the line must be absent, for damaged sound present.
        EXPECT_EQ(movie.output.find("plexa: " + tone + ": " + how + " (its sound mixed as silence in track \"tone.wav\")") !=
                      std::string::npos,
                  !intact)
            << how << "\n" << movie.output;
    }
}

TEST_F(RenderMediaProblemsTest, ASequenceWithGapsListsEachFrameAndProbeReportsTheGaps)
{
    // The brackets in the name stand for the range of numbers. The quotes also keep the shell from
    // reading them as a pattern.
    const std::string sequence = quoted(at("seq_[0001-0006].png"));
    const PlexaRun whole = runPlexa("probe --json " + sequence);
    EXPECT_EQ(whole.exitCode, 0) << whole.output;
    EXPECT_NE(whole.output.find("\"missingFrames\": []"), std::string::npos) << whole.output;

    // The two gaps are of different kinds and have an intact file, seq_0004.png, between them, so
    // they can neither share a reason nor run together into one range.
    damage("seq_0003.png", "missing");
    damage("seq_0005.png", "empty");
    const PlexaRun render = errors("render " + quoted(at("seq.plxn")) + " -o " + quoted(at("out/s.%d.png")) +
                                   " --frames 0-5 --cpu --quiet");
    EXPECT_EQ(render.exitCode, 1) << render.output;
    // The layer that draws the sequence is named.
    const std::string layer = " (layer \"seq_[0001-0006].png\")\n";
    // Rendered frames count from 0 and the files from 1: seq_0003.png is frame 2 and seq_0005.png
    // is frame 4.
    EXPECT_NE(render.output.find("plexa: " + at("seq_0003.png") + ": frame 2: missing" + layer), std::string::npos)
        << render.output;
    EXPECT_NE(render.output.find("plexa: " + at("seq_0005.png") + ": frame 4: empty" + layer), std::string::npos)
        << render.output;
    EXPECT_EQ(render.output.find("seq_0004.png"), std::string::npos) << render.output;

    const PlexaRun gaps = runPlexa("probe --json " + sequence);
    EXPECT_EQ(gaps.exitCode, 1) << gaps.output;
    // probe counts by the number in the file's name, so the same two gaps are 3 and 5 here where
    // the render said 2 and 4.
    EXPECT_NE(gaps.output.find("\"missingFrames\": [{\"frame\": 3, \"file\": " + json(at("seq_0003.png")) +
                               ", \"reason\": \"missing\"}, {\"frame\": 5, \"file\": " +
                               json(at("seq_0005.png")) + ", \"reason\": \"empty\"}]"),
              std::string::npos)
        << gaps.output;
    const PlexaRun said = errors("probe " + sequence);
    EXPECT_NE(said.output.find("plexa: " + at("seq_0003.png") + ": frame 3 of the sequence missing"), std::string::npos)
        << said.output;
}

TEST_F(RenderMediaProblemsTest, AMovieCutShortListsTheFramesPastWhatItHolds)
{
    // The whole file is read into memory before the next line opens the same path with trunc,
    // which empties it. That stream is a temporary and closes at the end of its statement, so the
    // shortened file is complete before the render starts.
    const std::string movie = contents(at("movie.mov"));
    std::ofstream(at("movie.mov"), std::ios::binary | std::ios::trunc) << movie.substr(0, movie.size() / 2);
    const PlexaRun run = errors("render " + quoted(at("movie.plxn")) + " -o " + quoted(at("out/m.%d.png")) +
                                " --frames 0-29 --cpu --quiet");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Neither the first lost frame nor the number held is checked, because where half of the bytes
    // ends depends on how large ffmpeg made each picture.
    EXPECT_NE(run.output.find("plexa: " + at("movie.mov") + ": frames "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(": cut short: it holds "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(": frames 0"), std::string::npos) << "the first frames are there\n" << run.output;
}

TEST_F(RenderMediaProblemsTest, AStopDuringTheChecksIsReported)
{
    // Once for a picture sequence and once for a movie. The still is intact here, so the exit
    // status comes from the stop and not from a media problem.
    for (const char* output : {"stop/f.%d.png", "stop/f.mov"}) {
        const PlexaRun run = runPlexa("render " + quoted(at("still.plxn")) + " -o " + quoted(at(output)) +
                                          " --frames 0-3 --cpu",
                                      true, "PLEXA_TEST_RENDER_SIGNAL=TERM:0:checking ");
        // 143 is 128 + 15, the shell's usual status for a process ended by SIGTERM.
        EXPECT_EQ(run.exitCode, 143) << output << "\n" << run.output;
        EXPECT_NE(run.output.find("plexa: render: stopped by SIGTERM: "), std::string::npos) << output << "\n"
                                                                                              << run.output;
    }
    // The stop comes while the media are being checked, so neither the first picture nor the movie
    // may exist afterwards.
    EXPECT_FALSE(fs::exists(at("stop/f.0.png")));
    EXPECT_FALSE(fs::exists(at("stop/f.mov")));
}

TEST_F(RenderMediaProblemsTest, WithAllowMissingMediaTheProblemsAreListedAndTheStatusIsZero)
{
    damage("still.png", "missing");
    damage("tone.wav", "missing");
    const std::string still = at("still.png");
    const std::string tone = at("tone.wav");
    // Each expected line ends in a newline, so nothing may follow the layer or track in the
    // message.
    const struct {
        const char* command;
        std::string arguments;
        std::string line;
    } commands[] = {
        {"render (PNG)",
         "render " + quoted(at("still.plxn")) + " -o " + quoted(at("allow/f.%d.png")) + " --frames 0-1 --cpu --quiet",
         "plexa: " + still + ": frames 0-1: missing (layer \"still.png\")\n"},
        {"render (movie)",
         "render " + quoted(at("still.plxn")) + " -o " + quoted(at("allow/f.mov")) + " --frames 0-1 --cpu --quiet",
         "plexa: " + still + ": frames 0-1: missing (layer \"still.png\")\n"},
        {"audio", "audio " + quoted(at("tone.plxn")) + " -o " + quoted(at("allow/mix.wav")) + " --seconds 0-1 --quiet",
         "plexa: " + tone + ": missing (its sound mixed as silence in track \"tone.wav\")\n"},
    };
    // Each command runs twice on the same damage. The first run shows that the status is 1 without
    // the option; the second adds --overwrite because it writes to the same output, and must list
    // the problem and still return 0.
    for (const auto& c : commands) {
        const PlexaRun refused = errors(c.arguments);
        EXPECT_EQ(refused.exitCode, 1) << c.command << "\n" << refused.output;
        const PlexaRun allowed = errors(c.arguments + " --overwrite --allow-missing-media");
        EXPECT_EQ(allowed.exitCode, 0) << c.command << "\n" << allowed.output;
        EXPECT_NE(allowed.output.find(c.line), std::string::npos) << c.command << "\n" << allowed.output;
    }
    EXPECT_TRUE(fs::exists(at("allow/f.1.png")));
    EXPECT_TRUE(fs::exists(at("allow/f.mov")));
    // The JSON report lists them all the same.
    const PlexaRun report = runPlexa("render " + quoted(at("still.plxn")) + " -o " + quoted(at("allow/j.%d.png")) +
                                     " --frames 0 --cpu --json --allow-missing-media");
    EXPECT_EQ(report.exitCode, 0);
    EXPECT_NE(report.output.find("\"reason\": \"missing\", \"layer\": \"still.png\", \"frames\": [0]"), std::string::npos)
        << report.output;
}

TEST_F(RenderMediaProblemsTest, MediaOrAProjectThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // A named pipe with a media name used to make probe, import and render
    // wait for a writer for ever. Each run is bounded so that a regression
    // fails instead of hanging the suite.
    const std::string bounded = "timeout 120 ";
    const std::string still = at("still.png");
    const std::string tone = at("tone.wav");
    for (const char* kind : {"pipe", "folder", "socket"}) {
        for (const std::string& path : {still, tone}) {
            // In the first round this removes the file made by SetUp. In later rounds the end of
            // the loop has already cleared the path, and removing nothing is no error.
            fs::remove(path);
            const std::string k = kind;
            // Binding a Unix socket creates its node in the file system, and the node stays after
            // python3 has ended. Such a path may be only about a hundred bytes long, so a deep
            // scratch folder would make the bind fail.
            if (k == "pipe")
                ASSERT_EQ(std::system(("mkfifo " + quoted(path)).c_str()), 0);
            else if (k == "folder")
                fs::create_directory(path);
            else
                ASSERT_EQ(std::system(("python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " +
                                       quoted(path))
                                          .c_str()),
                          0);
        }
        // If the time runs out, timeout returns 124, which none of the expected statuses equals,
        // so a run that hangs fails its exit check.
        const PlexaRun probe = runPlexa("probe " + quoted(still), true, bounded);
        EXPECT_EQ(probe.exitCode, 3) << kind << "\n" << probe.output;
        EXPECT_NE(probe.output.find("plexa: " + still + ": not a regular file"), std::string::npos) << probe.output;
        const PlexaRun import =
            runPlexa("import " + quoted(still) + " -o " + quoted(at(std::string("imported-") + kind + ".plxn")), true, bounded);
        EXPECT_EQ(import.exitCode, 3) << kind << "\n" << import.output;
        EXPECT_NE(import.output.find("not a regular file"), std::string::npos) << import.output;
        const PlexaRun render = runPlexa("render " + quoted(at("still.plxn")) + " -o " +
                                             quoted(at(std::string("pipe/") + kind + ".%d.png")) + " --frames 0 --cpu --quiet",
                                         true, bounded);
        // Status 1, not the 3 of probe and import: the project itself can be read, so the render
        // goes through and lists the media as a problem of frame 0.
        EXPECT_EQ(render.exitCode, 1) << kind << "\n" << render.output;
        EXPECT_NE(render.output.find("plexa: " + still + ": frame 0: not a regular file"), std::string::npos)
            << render.output;
        const PlexaRun mix = runPlexa("audio " + quoted(at("tone.plxn")) + " -o " +
                                          quoted(at(std::string("pipe/") + kind + ".wav")) + " --seconds 0-1 --quiet",
                                      true, bounded);
        EXPECT_EQ(mix.exitCode, 1) << kind << "\n" << mix.output;
        EXPECT_NE(mix.output.find("plexa: " + tone + ": not a regular file (its sound mixed as silence in track"),
                  std::string::npos)
            << mix.output;
        // remove_all takes away a pipe, a socket or a folder alike and leaves the path free for
        // the next kind.
        fs::remove_all(still);
        fs::remove_all(tone);
    }
    // The project itself on a pipe: unreadable (3), at once.
    const std::string project = at("pipe.plxn");
    // Nothing ever opens this pipe for writing, so a plain open for reading would block.
    ASSERT_EQ(std::system(("mkfifo " + quoted(project)).c_str()), 0);
    for (const std::string& command :
         {"info " + quoted(project), "info --peek " + quoted(project),
          "render " + quoted(project) + " -o " + quoted(at("pipe/p.%d.png")) + " --frames 0 --cpu",
          "audio " + quoted(project) + " -o " + quoted(at("pipe/p.wav"))}) {
        const PlexaRun run = runPlexa(command, true, bounded);
        EXPECT_EQ(run.exitCode, 3) << command << "\n" << run.output;
    }
}
