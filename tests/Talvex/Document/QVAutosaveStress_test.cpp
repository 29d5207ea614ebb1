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

#include <poll.h>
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

/// Waits (at most `seconds`) for the child's "ready" line.
bool waitReady(const Child& child, double seconds)
{
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd fd{child.out, POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0) {
            char c;
            if (::read(child.out, &c, 1) != 1)
                return false;
            seen += c;
            if (seen.find("ready\n") != std::string::npos)
                return true;
        }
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

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(0, 250);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(12);
    int kills = 0;
    for (long run = 0; std::chrono::steady_clock::now() < deadline; ++run) {
        Child child = spawn({program, "run", dir, std::to_string(run)});
        ASSERT_GT(child.pid, 0);
        ASSERT_TRUE(waitReady(child, 20.0)) << "run " << run << " never got through its first round";
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child.pid, SIGKILL);
        std::string ignored;
        EXPECT_EQ(finish(child, ignored), -1) << "run " << run << " ended before it was killed";
        ++kills;

        Child check = spawn({program, "verify", dir});
        std::string report;
        const int status = finish(check, report);
        ASSERT_EQ(status, 0) << "after kill " << kills << ": " << report;
    }
    EXPECT_GE(kills, 5) << "too few kills in the time given";
    std::error_code error;
    fs::remove_all(dir, error);
}
