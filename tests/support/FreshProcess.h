#pragma once

// A check that runs in a process of its own, started from the test program
// again: for what a test process cannot show once other tests have run in
// it (which libraries the program has loaded before and after a call), or
// with another environment (the libraries found elsewhere).
//
//     int loadsNothingEarly() { ...; return 0; }   // non-zero: failed
//     const bool registered = plexa::test::registerFreshProcessCheck("Layer.LoadsNothingEarly", loadsNothingEarly);
//
//     TEST(Layer, LoadsNothingEarly)
//     {
//         const plexa::test::FreshProcessRun run = plexa::test::runFreshProcess("Layer.LoadsNothingEarly");
//         EXPECT_EQ(run.status, 0) << run.output;
//     }
//
// The program started again runs the named check instead of its tests, at
// its start (before main), and ends with the check's result; what the check
// prints is the run's output.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plexa::test {

inline constexpr const char* kFreshProcessCheckVariable = "PLEXA_FRESH_PROCESS_CHECK";

/// Runs `check` and ends the process with its result when this process was
/// started to run the check `name`; true otherwise (to initialise a
/// namespace-scope constant with).
inline bool registerFreshProcessCheck(const char* name, int (*check)())
{
    const char* asked = std::getenv(kFreshProcessCheckVariable);
    if (!asked || std::strcmp(asked, name) != 0)
        return true;
    const int status = check();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

struct FreshProcessRun {
    /// The check's result; −1 when the process could not be started or did
    /// not exit.
    int status = -1;
    /// What it wrote on standard output and error.
    std::string output;
};

/// Starts this program again to run the check `name`, with `environment`
/// ("NAME=value") over this process's, and waits for it.
inline FreshProcessRun runFreshProcess(const std::string& name, const std::vector<std::string>& environment = {})
{
    FreshProcessRun run;
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        run.output = "cannot find this program";
        return run;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string logPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/plexa-fresh-process-XXXXXX";
    const int log = ::mkstemp(logPath.data());
    if (log < 0) {
        run.output = "cannot create the output file";
        return run;
    }
    std::vector<std::string> variables = environment;
    variables.push_back(std::string(kFreshProcessCheckVariable) + "=" + name);
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& v : variables)
            replaced = replaced || v.rfind(key, 0) == 0;
        if (!replaced)
            variables.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program(self, std::size_t(length));
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(log);
    if (spawned == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (WIFSIGNALED(status))
            run.output = "ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
    } else {
        run.output = "cannot start " + program + ": " + std::strerror(spawned) + "\n";
    }
    std::ifstream in(logPath);
    run.output += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(logPath.c_str());
    return run;
}

/// The path of the first library this process has mapped whose path holds
/// `fragment`; empty when there is none.
inline std::string mappedLibrary(const std::string& fragment)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.find('/');
        if (slash != std::string::npos && line.find(fragment, slash) != std::string::npos)
            return line.substr(slash);
    }
    return {};
}

} // namespace plexa::test
