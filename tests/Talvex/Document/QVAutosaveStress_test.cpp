// Kills a program that saves and autosaves a project at random moments and
// checks after every kill that the project file is one whole save, that
// every listed copy reads and round-trips, and that the next autosave sweeps
// what the interrupted writes left.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawn(const std::vector<std::string>& arguments)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

/// Everything the child printed until it exits; its exit status (-1 when killed).
int finish(Child& child, std::string& output)
{
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read(child.out, buffer, sizeof buffer)) > 0)
        output.append(buffer, std::size_t(count));
    ::close(child.out);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Reads until the child's "ready" line; false when its output ends first.
bool waitReady(const Child& child)
{
    std::string seen;
    char c;
    while (::read(child.out, &c, 1) == 1) {
        seen += c;
        if (seen.ends_with("ready\n"))
            return true;
    }
    return false;
}

} // namespace

TEST(AutosaveStress, KilledWhileSavingLeavesWholeFilesAndSoundCopies)
{
    std::string pattern = (fs::temp_directory_path() / "qvautosave-stress-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern;
    const std::string program = PLEXA_AUTOSAVE_STRESS_PROGRAM;

    // A fixed number of kills, each at a random moment of the save loop
    // (the seed is shown on failure): how fast the machine is decides only
    // where the kills land, never how many there are.
    constexpr int kKills = 5;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 250);
    for (int kill = 1; kill <= kKills; ++kill) {
        Child child = spawn({program, "run", dir, std::to_string(kill)});
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(waitReady(child)) << "run " << kill << " ended before its first round was done";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child.pid, SIGKILL);
        std::string ignored;
        EXPECT_EQ(finish(child, ignored), -1) << "run " << kill << " ended before it was killed";

        Child check = spawn({program, "verify", dir});
        std::string report;
        const int status = finish(check, report);
        ASSERT_EQ(status, 0) << "after kill " << kill << ": " << report;
    }
    std::error_code error;
    fs::remove_all(dir, error);
}
