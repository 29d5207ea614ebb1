// plexa render stopped by SIGTERM or SIGINT, and reruns after a run that was
// killed outright: no temporary file stays behind, and --skip-existing
// completes the sequence.
//
// The child signals itself at a chosen point through the test setting
// PLEXA_TEST_RENDER_SIGNAL ("TERM:K:written" right after frame K is written,
// "INT:K:writing" while frame K's temporary file is open), or waits at one
// ("TERM:K:wait") until this process sends the signal: never a sleep. The
// other writers (convert, text --set, share) take PLEXA_TEST_WRITE_SIGNAL
// ("TERM:raise" the first time a file write asks whether to go on,
// "TERM:wait" to say so on standard error and wait there for a signal);
// any command, PLEXA_TEST_ANY_WRITE_SIGNAL ("TERM:wait", in its first file
// write).

#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <functional>
#include <set>
#include <spawn.h>
#include <sys/file.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern "C" char** environ;

namespace renderinterruptiontest {

namespace fs = std::filesystem;

using plexatest::dataFile;

using plexatest::contents;

/// What a child run left: its exit status (128 + the signal when one ended
/// it), standard output and standard error.
struct Child {
    int status = -1;
    std::string output;
    std::string errors;
};

class RenderInterruptionTest : public plexatest::ScratchFolderTest {
protected:
    RenderInterruptionTest() : ScratchFolderTest("plexa-interrupt") {}

    std::string project() const { return dataFile("Talvex/RenderEngine/background-mode1.plxn"); }
    std::string out(const std::string& name) const { return _folder + "/out/" + name; }
    static std::string frameName(int frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "f.%04d.png", frame);
        return name;
    }
    /// The names in the output folder, hidden ones included.
    std::set<std::string> written() const
    {
        std::set<std::string> names;
        if (fs::is_directory(_folder + "/out"))
            for (const auto& entry : fs::directory_iterator(_folder + "/out"))
                names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> frames(int first, int last) const
    {
        std::set<std::string> names;
        for (int f = first; f <= last; ++f)
            names.insert(frameName(f));
        return names;
    }

    /// Starts plexa render on frames 0..last of the project into out/, with
    /// the test setting hook (none when empty). When waitFor is not empty,
    /// waits until that file appears, then sends signal to the child.
    Child render(int last, const std::string& hook, const std::vector<std::string>& options,
                 const std::string& waitFor = "", int signal = 0)
    {
        std::vector<std::string> arguments = {"render", project(), "-o", out("f.%04d.png"),
                                              "--frames", "0-" + std::to_string(last)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> environment;
        if (!hook.empty())
            environment.push_back("PLEXA_TEST_RENDER_SIGNAL=" + hook);
        std::function<bool()> reached;
        if (!waitFor.empty())
            reached = [waitFor] { return fs::exists(waitFor); };
        return run(arguments, environment, reached, signal);
    }

    /// Starts plexa with arguments, this process's environment (without the
    /// test hooks) and `environment` over it. When reached is given, waits
    /// until it holds (the child reports the point it waits at), then sends
    /// signal to the child.
    Child run(const std::vector<std::string>& plexaArguments, const std::vector<std::string>& extraEnvironment,
              const std::function<bool()>& reached = {}, int signal = 0)
    {
        const std::string stdoutFile = _folder + "/" + _streams + "out", stderrFile = _folder + "/" + _streams + "err";
        std::vector<std::string> arguments = {PLEXA_PROGRAM};
        arguments.insert(arguments.end(), plexaArguments.begin(), plexaArguments.end());
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PLEXA_TEST_RENDER_SIGNAL=", 0) != 0 &&
                std::string(*e).rfind("PLEXA_TEST_WRITE_SIGNAL=", 0) != 0 &&
                std::string(*e).rfind("PLEXA_TEST_ANY_WRITE_SIGNAL=", 0) != 0)
                environment.emplace_back(*e);
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> argv, envp;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(spawned, 0) << PLEXA_PROGRAM;
        if (spawned != 0)
            pid = -1;
        Child child;
        if (pid < 0)
            return child;
        if (reached) {
            // Bounded only so that a broken child fails the test instead of
            // hanging it; the child waits at its point for the signal.
            bool appeared = false;
            for (int i = 0; i < 60000 && !appeared; ++i) {
                appeared = reached();
                if (!appeared) {
                    int status = 0;
                    if (::waitpid(pid, &status, WNOHANG) == pid) {
                        ADD_FAILURE() << "the child ended before it reached its point";
                        child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                        child.output = contents(stdoutFile);
                        child.errors = contents(stderrFile);
                        return child;
                    }
                    ::usleep(5000);
                }
            }
            EXPECT_TRUE(appeared) << "the child's point";
            ::kill(pid, signal);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        child.output = contents(stdoutFile);
        child.errors = contents(stderrFile);
        fs::remove(stdoutFile);
        fs::remove(stderrFile);
        return child;
    }

    /// The first part of the names of the files that take a child's
    /// standard output and error ("std": stdout, stderr): another for a run
    /// started while one runs.
    std::string _streams = "std";

    /// Whether the running child said it waits in a write.
    std::function<bool()> waitingInAWrite() const
    {
        const std::string errors = _folder + "/stderr";
        return [errors] { return contents(errors).find("plexa: test: waiting in a write") != std::string::npos; };
    }
};

TEST_F(RenderInterruptionTest, AStoppedRunKeepsWholeFramesOnlyAndARerunCompletesThem)
{
    // Stopped right after a frame is written: that frame stays. Stopped while
    // a frame's temporary file is open: that frame is abandoned and its
    // temporary file removed. Either way the report lists what was written
    // and what was not, and the exit status is the shell's for the signal.
    const struct {
        const char* hook;
        int status;
        const char* signalName;
        int lastWritten;
    } cases[] = {
        {"TERM:3:written", 143, "SIGTERM", 3},
        {"INT:5:writing", 130, "SIGINT", 4},
        {"TERM:0:writing", 143, "SIGTERM", -1},
    };
    constexpr int kLast = 11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        fs::remove_all(_folder + "/out");
        // One frame at a time: which frames are written is then exact.
        const Child stopped = render(kLast, c.hook, {"--json", "--jobs", "1"});
        EXPECT_EQ(stopped.status, c.status) << stopped.errors;
        EXPECT_EQ(written(), frames(0, c.lastWritten)) << "no temporary file, no partial frame";
        EXPECT_NE(stopped.output.find(std::string("\"interrupted\": \"") + c.signalName + "\""), std::string::npos)
            << stopped.output;
        for (int f = 0; f <= kLast; ++f) {
            const std::string entry = "{\"frame\": " + std::to_string(f) + ", \"file\": " + "\"" + out(frameName(f)) + "\"}";
            const bool listedAsNotRendered = stopped.output.find(entry) != std::string::npos;
            EXPECT_EQ(listedAsNotRendered, f > c.lastWritten) << f << "\n" << stopped.output;
            EXPECT_EQ(stopped.output.find("{\"frame\": " + std::to_string(f) + ", \"time\"") != std::string::npos,
                      f <= c.lastWritten)
                << f;
        }
        EXPECT_NE(stopped.errors.find(std::string("stopped by ") + c.signalName + ": " +
                                      std::to_string(c.lastWritten + 1) + " frames written"),
                  std::string::npos)
            << stopped.errors;

        const Child rerun = render(kLast, "", {"--skip-existing", "--json"});
        EXPECT_EQ(rerun.status, 0) << rerun.errors;
        EXPECT_EQ(written(), frames(0, kLast));
        EXPECT_NE(rerun.output.find("\"interrupted\": null"), std::string::npos);
        EXPECT_NE(rerun.output.find("\"notRendered\": []"), std::string::npos) << rerun.output;
    }
}

TEST_F(RenderInterruptionTest, AStopWithFramesInFlightLeavesOnlyWholeFramesInOrder)
{
    // Four frames in flight when frame 5's write is interrupted: the frames
    // in flight are abandoned, every file left is a whole PNG of one of the
    // frames, the report lists them in frame order, and a rerun completes.
    constexpr int kLast = 11;
    const Child stopped = render(kLast, "INT:5:writing", {"--json", "--jobs", "4"});
    EXPECT_EQ(stopped.status, 130) << stopped.errors;
    const std::set<std::string> left = written();
    EXPECT_EQ(left.count(frameName(5)), 0u);
    const std::set<std::string> all = frames(0, kLast);
    for (const std::string& name : left) {
        EXPECT_EQ(all.count(name), 1u) << name << ": no temporary file";
        std::ifstream file(out(name), std::ios::binary);
        char signature[8] = {};
        file.read(signature, 8);
        EXPECT_EQ(std::string(signature + 1, 3), "PNG") << name;
    }
    long long previous = -1;
    for (std::size_t at = stopped.output.find("{\"frame\": "); at != std::string::npos;
         at = stopped.output.find("{\"frame\": ", at + 1)) {
        const long long frame = std::atoll(stopped.output.c_str() + at + 10);
        if (stopped.output.compare(at + 10 + std::to_string(frame).size(), 10, ", \"time\": ") == 0) {
            EXPECT_GT(frame, previous) << "frames in order";
            previous = frame;
        }
    }
    const Child rerun = render(kLast, "", {"--skip-existing", "--quiet", "--jobs", "4"});
    EXPECT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_EQ(written(), all);
}

TEST_F(RenderInterruptionTest, ASignalFromOutsideStopsTheRunBetweenFrames)
{
    // The child waits after frame 2 until it is told to stop; this process
    // sends SIGTERM once frame 2's file is there.
    const Child stopped = render(30, "TERM:2:wait", {"--quiet", "--jobs", "1"}, out(frameName(2)), SIGTERM);
    EXPECT_EQ(stopped.status, 143) << stopped.errors;
    EXPECT_EQ(written(), frames(0, 2));
    EXPECT_NE(stopped.errors.find("stopped by SIGTERM: 3 frames written, 28 not written"), std::string::npos)
        << stopped.errors;
    const Child rerun = render(30, "", {"--skip-existing", "--quiet"});
    EXPECT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_EQ(written(), frames(0, 30));
}

TEST_F(RenderInterruptionTest, AStopDuringTheNameChecksEndsThemAtOnce)
{
    // The stop comes as frame 0's name is about to be checked: no later
    // name is looked at (frame 2's existing file would refuse the run),
    // nothing is made on disk, and every frame is reported as not written.
    fs::create_directories(_folder + "/out");
    std::ofstream(out(frameName(2))) << "in the way";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        const Child stopped = render(3, "TERM:0:checking", json ? std::vector<std::string>{"--json"}
                                                                 : std::vector<std::string>{"--quiet"});
        EXPECT_EQ(stopped.status, 143) << stopped.errors;
        EXPECT_EQ(stopped.errors.find("exists"), std::string::npos) << stopped.errors;
        EXPECT_NE(stopped.errors.find("plexa: render: stopped by SIGTERM: 0 frames written, 4 not written\n"),
                  std::string::npos)
            << stopped.errors;
        EXPECT_EQ(written(), std::set<std::string>{frameName(2)});
        if (json) {
            EXPECT_NE(stopped.output.find("\"interrupted\": \"SIGTERM\""), std::string::npos) << stopped.output;
            for (int f = 0; f <= 3; ++f)
                EXPECT_NE(stopped.output.find("{\"frame\": " + std::to_string(f) + ", \"file\": \"" +
                                              out(frameName(f)) + "\"}"),
                          std::string::npos)
                    << f << "\n" << stopped.output;
        }
    }
}

TEST_F(RenderInterruptionTest, ARerunRemovesStaleTemporaryFilesOfItsFramesOnly)
{
    // What a SIGKILL during writes leaves (".NAME." and six letters or
    // digits beside the frame, empty or partial) goes; other hidden files,
    // links of that form, and the temporaries of frames outside the run
    // stay.
    fs::create_directories(_folder + "/out");
    std::ofstream(out(frameName(0))) << "kept frame";
    const std::string stale[] = {".f.0000.png.B2EJ8n", ".f.0002.png.a1b2C3"};
    std::ofstream(out(stale[0])) << "";
    std::ofstream(out(stale[1])) << "\x89PNG partial";
    const std::set<std::string> others = {
        ".f.0002.png.a1b2C",     // five characters
        ".f.0002.png.a1b2C3d",   // seven
        ".f.0002.png.a1-2C3",    // not a letter or digit
        ".f.0009.png.Q9w8E7",    // a frame outside the run
        ".f.%04d.png.Q9w8E7",    // the pattern, not a frame
        "f.0002.png.a1b2C3",     // not hidden
        ".hidden",               // someone else's
    };
    for (const std::string& name : others)
        std::ofstream(out(name)) << "not ours";
    std::ofstream(_folder + "/target") << "a link's target";
    fs::create_symlink(_folder + "/target", out(".f.0001.png.L1nk00"));

    const Child rerun = render(3, "", {"--skip-existing", "--json"});
    EXPECT_EQ(rerun.status, 0) << rerun.errors;
    std::set<std::string> expected = others;
    expected.insert(".f.0001.png.L1nk00");
    for (const std::string& f : frames(0, 3))
        expected.insert(f);
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(contents(out(frameName(0))), "kept frame");
    EXPECT_EQ(contents(_folder + "/target"), "a link's target");
    for (const std::string& name : stale) {
        EXPECT_NE(rerun.output.find("\"" + out(name) + "\""), std::string::npos) << name << "\n" << rerun.output;
        EXPECT_NE(rerun.errors.find(out(name) + ": removed"), std::string::npos) << rerun.errors;
    }
}

/// The other commands that write files, stopped the same way.
class StoppedWriterTest : public RenderInterruptionTest {
protected:
    /// The names in out/ that are hidden temporaries of name.
    std::set<std::string> temporariesOf(const std::string& name) const
    {
        std::set<std::string> found;
        for (const std::string& entry : written())
            if (entry.rfind("." + name + ".", 0) == 0)
                found.insert(entry);
        return found;
    }
    /// The command writing out/NAME, with extra options.
    std::vector<std::string> writer(const std::string& command, const std::string& name) const
    {
        if (command == "convert")
            return {"convert", dataFile("Talvex/RenderEngine/background-mode1.plxn"), out(name)};
        if (command == "quality") // one of the commands saving through the shared project save
            return {"quality", dataFile("Talvex/RenderEngine/background-mode1.plxn"), "--level", "draft", "-o",
                    out(name)};
        if (command == "new")
            return {"new", out(name)};
        if (command == "text")
            return {"text",  dataFile("../../samples/text/hello.plxn"), "--layer", "hello.txt", "--set", "Evening",
                    "-o",    out(name)};
        return {"audio", project(), "-o", out(name), "--frames", "0-9"};
    }
};

TEST_F(StoppedWriterTest, SIGTERMDuringTheWriteRemovesTheTemporaryAndLeavesTheOutputAsItWas)
{
    struct Case {
        const char* command;
        const char* name;
        bool outputExisted; // with --overwrite: the old file stays whole
    };
    const Case cases[] = {{"convert", "c.plxn", false}, {"convert", "c2.plxn", true}, {"text", "t.plxn", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.name);
        fs::create_directories(_folder + "/out");
        std::vector<std::string> arguments = writer(c.command, c.name);
        if (c.outputExisted) {
            std::ofstream(out(c.name)) << "the old file";
            arguments.push_back("--overwrite");
        }
        // Raised inside the write, and sent from here while the child waits
        // in it.
        for (const bool fromOutside : {false, true}) {
            SCOPED_TRACE(fromOutside ? "sent from outside" : "raised inside");
            const Child stopped =
                fromOutside ? run(arguments, {"PLEXA_TEST_WRITE_SIGNAL=TERM:wait"}, waitingInAWrite(), SIGTERM)
                            : run(arguments, {"PLEXA_TEST_WRITE_SIGNAL=TERM:raise"});
            EXPECT_EQ(stopped.status, 143) << stopped.errors;
            EXPECT_NE(stopped.errors.find(std::string("plexa: ") + c.command + ": stopped by SIGTERM: " + out(c.name) +
                                          " not written"),
                      std::string::npos)
                << stopped.errors;
            EXPECT_EQ(temporariesOf(c.name), std::set<std::string>{});
            if (c.outputExisted)
                EXPECT_EQ(contents(out(c.name)), "the old file");
            else
                EXPECT_FALSE(fs::exists(out(c.name)));
        }
    }
}

TEST_F(StoppedWriterTest, AWriterKilledDuringItsWriteLeavesATemporaryTheNextRunRemoves)
{
    // Killed where it waits inside its write: the temporary stays, the
    // next run of the same command removes it and writes the file.
    for (const char* command : {"convert", "text"}) {
        SCOPED_TRACE(command);
        const std::string name = std::string(command) + ".plxn";
        const std::vector<std::string> arguments = writer(command, name);
        const Child killed = run(arguments, {"PLEXA_TEST_WRITE_SIGNAL=TERM:wait"}, waitingInAWrite(), SIGKILL);
        EXPECT_EQ(killed.status, 128 + SIGKILL);
        const std::set<std::string> left = temporariesOf(name);
        ASSERT_EQ(left.size(), 1u);
        const Child rerun = run(arguments, {});
        EXPECT_EQ(rerun.status, 0) << rerun.errors;
        EXPECT_NE(rerun.errors.find(out(*left.begin()) + ": removed (the temporary file of an interrupted write)"),
                  std::string::npos)
            << rerun.errors;
        EXPECT_EQ(temporariesOf(name), std::set<std::string>{});
        EXPECT_TRUE(fs::exists(out(name)));
    }
}

TEST_F(StoppedWriterTest, EveryWriterRemovesTheStaleTemporariesOfItsOutputOnly)
{
    // What a kill leaves, planted beside each command's output (and one of
    // another file's, which stays).
    for (const char* command : {"convert", "text", "audio", "quality", "new"}) {
        SCOPED_TRACE(command);
        const std::string name = std::string("stale-") + command + (std::string(command) == "audio" ? ".wav" : ".plxn");
        fs::create_directories(_folder + "/out");
        std::ofstream(out("." + name + ".Ab12Cd")) << "partial";
        std::ofstream(out(".other.plxn.Ab12Cd")) << "another file's";
        const Child rerun = run(writer(command, name), {});
        EXPECT_EQ(rerun.status, 0) << rerun.errors;
        EXPECT_NE(rerun.errors.find(out("." + name + ".Ab12Cd") + ": removed"), std::string::npos) << rerun.errors;
        EXPECT_EQ(temporariesOf(name), std::set<std::string>{});
        EXPECT_TRUE(fs::exists(out(".other.plxn.Ab12Cd")));
        EXPECT_TRUE(fs::exists(out(name)));
    }
}

TEST_F(StoppedWriterTest, ATemporaryALivingWriterHoldsOrChangedSinceTheRunBeganStays)
{
    // Beside each output: one held locked by a process that lives (this
    // one, as a writer holds its own), one changed after the run began
    // (set an hour ahead), and one abandoned, which alone goes.
    for (const char* command : {"convert", "text", "audio"}) {
        SCOPED_TRACE(command);
        const std::string name = std::string("live-") + command + (std::string(command) == "audio" ? ".wav" : ".plxn");
        fs::create_directories(_folder + "/out");
        const std::string held = out("." + name + ".He1d00"), later = out("." + name + ".Later0"),
                          abandoned = out("." + name + ".Ab12Cd");
        for (const std::string& path : {held, later, abandoned})
            std::ofstream(path) << "partial";
        fs::last_write_time(later, fs::file_time_type::clock::now() + std::chrono::hours(1));
        const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        const Child rerun = run(writer(command, name), {});
        ::close(lock);
        EXPECT_EQ(rerun.status, 0) << rerun.errors;
        EXPECT_NE(rerun.errors.find(abandoned + ": removed"), std::string::npos) << rerun.errors;
        EXPECT_EQ(temporariesOf(name), (std::set<std::string>{"." + name + ".He1d00", "." + name + ".Later0"}));
        EXPECT_EQ(rerun.errors.find(held), std::string::npos) << rerun.errors;
        EXPECT_EQ(rerun.errors.find(later), std::string::npos) << rerun.errors;
        EXPECT_TRUE(fs::exists(out(name)));
    }
}

TEST_F(StoppedWriterTest, ASecondWriterOfTheSameFileLeavesTheFirstsTemporary)
{
    // The first convert waits inside its write; a second one writes the
    // same file to the end meanwhile and leaves the first's temporary; the
    // first, stopped, removes it itself.
    const std::string name = "both.plxn";
    const std::vector<std::string> arguments = writer("convert", name);
    std::set<std::string> whileWaiting, afterSecond;
    Child second;
    const std::function<bool()> waiting = waitingInAWrite();
    const Child first = run(arguments, {"PLEXA_TEST_WRITE_SIGNAL=TERM:wait"}, [&] {
        if (!waiting())
            return false;
        whileWaiting = temporariesOf(name);
        _streams = "second-std";
        second = run(arguments, {});
        _streams = "std";
        afterSecond = temporariesOf(name);
        return true;
    }, SIGTERM);
    EXPECT_EQ(whileWaiting.size(), 1u);
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.errors.find("removed"), std::string::npos) << second.errors;
    EXPECT_EQ(afterSecond, whileWaiting);
    EXPECT_EQ(first.status, 143) << first.errors;
    EXPECT_EQ(temporariesOf(name), std::set<std::string>{});
    EXPECT_TRUE(fs::exists(out(name)));
}

TEST_F(StoppedWriterTest, ACommandWithoutStopHandlingOfItsOwnStoppedInItsWriteLeavesNoTemporary)
{
    // Commands that do not look for a stop request end at the signal as by
    // default, after removing the temporary file they were writing.
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        int signal;
    };
    const Case cases[] = {
        {"n.plxn", {"new", out("n.plxn")}, SIGTERM},
        {"n2.plxn", {"new", out("n2.plxn")}, SIGINT},
        {"i.plxn", {"import", dataFile("../../samples/hello/hello.png"), "-o", out("i.plxn")}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.name);
        std::set<std::string> whileWaiting;
        const std::function<bool()> waiting = waitingInAWrite();
        const Child stopped = run(c.arguments, {"PLEXA_TEST_ANY_WRITE_SIGNAL=TERM:wait"}, [&] {
            if (!waiting())
                return false;
            whileWaiting = temporariesOf(c.name);
            return true;
        }, c.signal);
        EXPECT_EQ(stopped.status, 128 + c.signal) << stopped.errors;
        EXPECT_EQ(whileWaiting.size(), 1u) << "it waits in the write of its output";
        EXPECT_EQ(temporariesOf(c.name), std::set<std::string>{});
        EXPECT_FALSE(fs::exists(out(c.name)));
    }
}

TEST_F(StoppedWriterTest, ACollectStoppedInACopyLeavesNoTemporaryAndARerunCompletesIt)
{
    // Two stills; the run waits in its first copy (the temporary beside
    // out/in/Media/a.png is there) until SIGTERM ends it. The temporary
    // goes with it; the rerun copies what is missing and names each copy
    // as the source is named.
    fs::create_directories(_folder + "/src");
    for (const char* name : {"a.png", "b.png"})
        fs::copy_file(dataFile("../../samples/hello/hello.png"), _folder + "/src/" + name);
    const std::string in = _folder + "/src/in.plxn";
    ASSERT_EQ(run({"import", _folder + "/src/a.png", _folder + "/src/b.png", "-o", in}, {}).status, 0);
    const std::string media = out("in/Media");
    auto entries = [&media] {
        std::set<std::string> names;
        if (fs::is_directory(media))
            for (const auto& entry : fs::directory_iterator(media))
                names.insert(entry.path().filename().string());
        return names;
    };
    std::set<std::string> whileWaiting;
    const std::function<bool()> waiting = waitingInAWrite();
    const Child stopped = run({"collect", "--quiet", in, _folder + "/out"}, {"PLEXA_TEST_ANY_WRITE_SIGNAL=TERM:wait"},
                              [&] {
                                  if (!waiting())
                                      return false;
                                  whileWaiting = entries();
                                  return true;
                              },
                              SIGTERM);
    EXPECT_EQ(stopped.status, 143) << stopped.errors;
    ASSERT_EQ(whileWaiting.size(), 1u) << "it waits in its first copy";
    EXPECT_EQ(whileWaiting.begin()->rfind(".a.png.", 0), 0u) << *whileWaiting.begin();
    EXPECT_EQ(entries(), std::set<std::string>{}) << "the copy's temporary went with the run";

    const Child rerun = run({"collect", "--quiet", in, _folder + "/out"}, {});
    EXPECT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_EQ(entries(), (std::set<std::string>{"a.png", "b.png"}));
}

/// plexa share in a temporary folder of its own ($XDG_RUNTIME_DIR/plexa).
class StoppedShareTest : public StoppedWriterTest {
protected:
    std::string runtime() const { return _folder + "/runtime"; }
    std::vector<std::string> environment(const std::string& hook = "") const
    {
        std::vector<std::string> e = {"XDG_RUNTIME_DIR=" + runtime()};
        if (!hook.empty())
            e.push_back("PLEXA_TEST_WRITE_SIGNAL=" + hook);
        return e;
    }
    std::vector<std::string> share() const
    {
        return {"share", project(), "--setting", "PNG Sequence", "-o", out("s"), "--frames", "0-2", "--overwrite"};
    }
    /// The share-XXXXXX folders in the program's temporary folder.
    std::set<std::string> privateFolders() const
    {
        std::set<std::string> found;
        if (fs::is_directory(runtime() + "/plexa"))
            for (const auto& entry : fs::directory_iterator(runtime() + "/plexa"))
                if (entry.path().filename().string().rfind("share-", 0) == 0)
                    found.insert(entry.path().string());
        return found;
    }
    void SetUp() override
    {
        StoppedWriterTest::SetUp();
        fs::create_directories(runtime());
        fs::permissions(runtime(), fs::perms::owner_all);
        fs::create_directories(_folder + "/out");
    }
};

TEST_F(StoppedShareTest, SIGTERMLeavesNeitherItsFolderNorATemporary)
{
    const Child stopped = run(share(), environment("TERM:wait"), waitingInAWrite(), SIGTERM);
    EXPECT_EQ(stopped.status, 143) << stopped.errors;
    EXPECT_NE(stopped.errors.find("plexa: share: stopped by SIGTERM"), std::string::npos) << stopped.errors;
    EXPECT_EQ(privateFolders(), std::set<std::string>{});
    for (const std::string& name : written())
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(StoppedShareTest, AKilledShareLeavesItsFolderAndTheNextShareRemovesIt)
{
    const Child killed = run(share(), environment("TERM:wait"), waitingInAWrite(), SIGKILL);
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    const std::set<std::string> left = privateFolders();
    ASSERT_EQ(left.size(), 1u);
    // Another user's folder of that name, or a link, is never touched; a
    // folder counts as stale a second after its last change (here set back
    // an hour, so the test waits for nothing).
    const std::string link = runtime() + "/plexa/share-L1nk00";
    fs::create_symlink(*left.begin(), link);
    fs::last_write_time(*left.begin(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const Child rerun = run(share(), environment());
    EXPECT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_FALSE(fs::exists(*left.begin()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(privateFolders(), std::set<std::string>{link});
    for (const std::string& name : written())
        EXPECT_NE(name[0], '.') << name;
    EXPECT_TRUE(fs::exists(out("s.0002.png")));
}

} // namespace renderinterruptiontest
