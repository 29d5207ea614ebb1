/*
 * Starts the separate window program with the arguments given and turns its ending into an exit
 * code. openCommand answers a help request itself and hands anything else, unchecked, to
 * runWindowProgram, which spawns the program, waits for it and reports a failed start or a death
 * by signal on standard error.
 */
#include "Commands.h"
#include "OpenUsage.h"

#include <runtime/Process.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace plexa {

void openUsage()
{
    open::printUsage();
}

int openCommand(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            openUsage();
            return 0;
        }
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return runWindowProgram("open", arguments);
}

int runWindowProgram(const char* command, const std::vector<std::string>& given)
{
    // The window lives in a program of its own, so that this one never loads
    // the toolkit. It is started from this program's folder with the
    // arguments as they came (no shell in between).
    const std::string self = rt::Process::executablePath();
    if (self.empty()) {
        std::fprintf(stderr, "plexa: %s: cannot find this program's folder\n", command);
        return 3;
    }
    const std::string app = (std::filesystem::path(self).parent_path() / "plexa-app").string();
    std::vector<std::string> arguments{app};
    arguments.insert(arguments.end(), given.begin(), given.end());
    // posix_spawn wants a null-terminated array of writable pointers. They point into arguments,
    // which must not change from here on.
    std::vector<char*> vector;
    for (std::string& argument : arguments)
        vector.push_back(argument.data());
    vector.push_back(nullptr);

    // Text still buffered here would otherwise come out after what the child prints.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = -1;
    // posix_spawn returns the error number itself, so strerror is given failed and not errno.
    const int failed = ::posix_spawn(&child, app.c_str(), nullptr, nullptr, vector.data(), environ);
    if (failed != 0) {
        std::fprintf(stderr, "plexa: %s: cannot start %s: %s\n", command, app.c_str(), std::strerror(failed));
        return 3;
    }
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child still runs, so the wait is
    // repeated.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "plexa: %s: lost %s: %s\n", command, app.c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::fprintf(stderr, "plexa: %s: the window program ended on signal %d (%s)\n", command, signal, strsignal(signal));
    // As shells do it: a child killed by signal 11 gives 139.
    return 128 + signal;
}

} // namespace plexa
