// SIGTERM while a frame far longer than any deadline is in flight: plexa
// render (OpenGL, the processor, several frames at once, a movie), plexa
// share and plexa audio give the frame up, remove what is not whole, say
// what they wrote and exit with status 143 long before the frame could have
// been done.
//
// The project is the iris sample with its depth of field keyframed: no
// blur before frame H, and from frame H on the six-sided iris gather, one
// draw of minutes at ten times the size (plexa render), or 64 draws of a
// second a frame through the export's motion blur (plexa share, which
// renders at the project's size). Frames before H take seconds. The
// signal goes once an observable event shows the long frame is in flight:
// the run says it waits inside the frame's render (a test setting), or the
// file of the frame before is whole, or the temporary file of a movie or a
// sound file appears. The times below are guards for a stuck run only.

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" char** environ;

namespace stopinflighttest {

namespace fs = std::filesystem;

using plexatest::contents;

std::string sourceFile(const std::string& name)
{
    return plexatest::sourceFile(name);
}

/// How a stopped child ended.
struct Stopped {
    int status = -1;        // exit status; 128 + the signal when one ended it
    bool signalled = false; // the event came and the signal was sent
    bool stoppedInTime = false;
    std::string errors;
};

class StopInFlightTest : public plexatest::ScratchFolderTest {
protected:
    StopInFlightTest() : ScratchFolderTest("plexa-stop") {}

    /// The iris sample with no depth of field before frame `heavyFrom` and
    /// the iris gather from it on (see the top of the file): the aperture
    /// opens from 0 at frame heavyFrom - 1 to 10 at heavyFrom; `blurred`,
    /// 64 times a frame through the export's motion blur, from heavyFrom
    /// to heavyFrom + 1 (frame heavyFrom - 1's samples see no blur).
    std::string project(int heavyFrom, bool blurred) const
    {
        std::string text = contents(sourceFile("samples/render/iris.plxn"));
        const auto replace = [&text](const std::string& from, const std::string& to) {
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        };
        const auto key = [](int frame, int value) {
            return "<keypoint time=\"" + std::to_string(frame) + " 30 1 0\" value=\"" + std::to_string(value) +
                   "\" interpolation=\"1\"/>";
        };
        // The factory number is the file's own (its factory table's order):
        // the element is found by name and ID and keeps the number it has.
        std::smatch aperture;
        const std::regex apertureElement("<parameter name=\"Aperture\" id=\"207\" flags=\"0\" factoryID=\"([0-9]+)\" "
                                         "value=\"10\" default=\"10\"/>");
        EXPECT_TRUE(std::regex_search(text, aperture, apertureElement)) << "no aperture channel in the iris sample";
        const std::string factory = aperture.empty() ? std::string() : aperture[1].str();
        replace(aperture.empty() ? std::string("<parameter name=\"Aperture\"") : aperture[0].str(),
                "<parameter name=\"Aperture\" id=\"207\" flags=\"0\" factoryID=\"" + factory +
                    "\" value=\"0\" default=\"10\">"
                    "<curve kind=\"0\" extrapolation=\"0\" postExtrapolation=\"0\" spline=\"1\" default=\"0\">" +
                    key(blurred ? heavyFrom : heavyFrom - 1, 0) + key(blurred ? heavyFrom + 1 : heavyFrom, 10) +
                    "</curve></parameter>");
        if (blurred) {
            replace("<motionBlurSamples>8</motionBlurSamples>", "<motionBlurSamples>64</motionBlurSamples>");
            replace("</sceneSettings>", "</sceneSettings><exportSettings><version>1</version>"
                                        "<motionBlurMode>0</motionBlurMode></exportSettings>");
        }
        const std::string path =
            _folder + "/iris-" + std::to_string(heavyFrom) + (blurred ? "-blurred" : "") + ".plxn";
        std::ofstream(path) << text;
        return path;
    }
    std::string out(const std::string& name = "") const { return _folder + "/out" + (name.empty() ? "" : "/" + name); }
    /// The names in the output folder, hidden ones included.
    std::set<std::string> written() const
    {
        std::set<std::string> names;
        if (fs::is_directory(out()))
            for (const auto& entry : fs::directory_iterator(out()))
                names.insert(entry.path().filename().string());
        return names;
    }
    /// Whether a temporary file of `name` (".NAME." and six characters) is
    /// in the output folder.
    bool temporaryOf(const std::string& name) const
    {
        for (const std::string& entry : written())
            if (entry.rfind("." + name + ".", 0) == 0)
                return true;
        return false;
    }

    /// Runs plexa with `arguments` (and the test setting `hook`, none when
    /// empty); once `inFlight` answers true, sends SIGTERM and waits for
    /// the end.
    Stopped stopWhen(std::vector<std::string> arguments, const std::function<bool()>& inFlight,
                     const std::string& hook = "")
    {
        using Clock = std::chrono::steady_clock;
        fs::create_directories(out());
        const std::string errorsFile = _folder + "/stderr";
        arguments.insert(arguments.begin(), PLEXA_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PLEXA_TEST_RENDER_SIGNAL=", 0) != 0)
                environment.emplace_back(*e);
        if (!hook.empty())
            environment.push_back("PLEXA_TEST_RENDER_SIGNAL=" + hook);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        Stopped result;
        EXPECT_EQ(spawned, 0) << PLEXA_PROGRAM;
        if (spawned != 0)
            return result;
        int status = 0;
        bool ended = false;
        const auto reap = [&] {
            const pid_t got = ::waitpid(pid, &status, WNOHANG);
            ended = got == pid || (got < 0 && errno != EINTR);
            return ended;
        };
        // The frames before the long one take seconds; the bound only keeps
        // a broken run from hanging the test.
        const auto started = Clock::now();
        while (!reap() && !inFlight() && Clock::now() - started < std::chrono::minutes(3))
            ::usleep(5000);
        if (!ended && inFlight()) {
            ::kill(pid, SIGTERM);
            result.signalled = true;
            const auto signalled = Clock::now();
            while (!reap() && Clock::now() - signalled < std::chrono::seconds(20))
                ::usleep(5000);
            result.stoppedInTime = ended;
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        result.errors = contents(errorsFile);
        return result;
    }
};

TEST_F(StopInFlightTest, SigtermGivesUpTheFrameInFlightAndExitsAtOnce)
{
    // plexa render: the run waits inside the long frame's render (the test
    // setting "TERM:K:asked", K = H - 1) and says so; the signal comes then,
    // while the frame draws. plexa share renders at the project's size: its
    // frames are the blurred ones, and the signal comes once the frame
    // before the long one is whole (a movie: once its temporary file is
    // there).
    const std::string rendering = "plexa: test: waiting in a render";
    struct Case {
        const char* what;
        int heavyFrom;
        bool blurred;
        std::vector<std::string> options; // after the project
        std::string hook;
        std::vector<std::string> inFlightWhen; // these files are there, or a temporary of each (".NAME.")
        bool temporary;
        std::set<std::string> left;
        std::string said;
    };
    const Case cases[] = {
        {"OpenGL, one frame at a time", 1, false,
         {"render", "", "-o", out("f.%04d.png"), "--frames", "0-3", "--scale", "10", "--jobs", "1"}, "TERM:0:asked",
         {"f.0000.png"}, false, {"f.0000.png"}, "plexa: render: stopped by SIGTERM: 1 frames written, 3 not written"},
        {"the processor, one frame at a time", 1, false,
         {"render", "", "-o", out("f.%04d.png"), "--frames", "0-3", "--scale", "10", "--cpu", "--jobs", "1"},
         "TERM:0:asked", {"f.0000.png"}, false, {"f.0000.png"},
         "plexa: render: stopped by SIGTERM: 1 frames written, 3 not written"},
        {"the processor, two frames in flight", 2, false,
         {"render", "", "-o", out("f.%04d.png"), "--frames", "0-3", "--scale", "10", "--cpu", "--jobs", "2"},
         "TERM:1:asked", {"f.0000.png", "f.0001.png"}, false, {"f.0000.png", "f.0001.png"},
         "plexa: render: stopped by SIGTERM: 2 frames written, 2 not written"},
        {"a movie", 1, false, {"render", "", "-o", out("m.mov"), "--frames", "0-3", "--scale", "10"}, "TERM:0:asked",
         {"m.mov"}, true, {}, "plexa: render: stopped by SIGTERM: no movie written"},
        {"a shared image sequence", 1, true,
         {"share", "", "--setting", "PNG Sequence", "-o", out("s"), "--frames", "0-3"}, "", {"s.0000.png"}, false,
         {"s.0000.png"}, "plexa: share: stopped by SIGTERM: 1 file written, 3 not written"},
        {"a shared movie", 1, true, {"share", "", "--setting", "ProRes 4444", "-o", out("s"), "--frames", "0-3"}, "",
         {"s.mov"}, true, {}, "plexa: share: stopped by SIGTERM: 0 files written, 1 not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out());
        std::vector<std::string> arguments = c.options;
        arguments[1] = project(c.heavyFrom, c.blurred);
        const Stopped stopped = stopWhen(
            arguments,
            [&] {
                if (!c.hook.empty() && contents(_folder + "/stderr").find(rendering) == std::string::npos)
                    return false;
                return std::all_of(c.inFlightWhen.begin(), c.inFlightWhen.end(), [&](const std::string& name) {
                    return c.temporary ? temporaryOf(name) : fs::exists(out(name));
                });
            },
            c.hook);
        ASSERT_TRUE(stopped.signalled) << "the long frame never started: " << stopped.errors;
        EXPECT_TRUE(stopped.stoppedInTime) << "still running 20 s after SIGTERM";
        EXPECT_EQ(stopped.status, 143) << stopped.errors;
        EXPECT_NE(stopped.errors.find(c.said), std::string::npos) << stopped.errors;
        EXPECT_EQ(written(), c.left) << "the frames written before the long one, nothing unfinished";
        for (const std::string& name : c.left) {
            std::ifstream file(out(name), std::ios::binary);
            char signature[8] = {};
            file.read(signature, 8);
            EXPECT_EQ(std::string(signature + 1, 3), "PNG") << name;
        }
    }
}

TEST_F(StopInFlightTest, SigtermStopsASoundMixAndLeavesNoFile)
{
    // Hours of sound at 8 kHz: a run left alone writes for many seconds.
    const Stopped stopped =
        stopWhen({"audio", sourceFile("samples/media/tone.plxn"), "-o", out("a.wav"), "--frames", "0-300000",
                  "--rate", "8000", "--format", "s16", "--quiet"},
                 [&] { return temporaryOf("a.wav"); });
    ASSERT_TRUE(stopped.signalled) << stopped.errors;
    EXPECT_TRUE(stopped.stoppedInTime);
    EXPECT_EQ(stopped.status, 143) << stopped.errors;
    EXPECT_NE(stopped.errors.find("plexa: audio: stopped by SIGTERM"), std::string::npos) << stopped.errors;
    EXPECT_EQ(written(), std::set<std::string>{});
}

} // namespace stopinflighttest
