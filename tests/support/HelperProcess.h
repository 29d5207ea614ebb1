#pragma once

// A program a test starts beside itself (a server, a daemon) that must end
// with the test whatever way the test ends: it runs in a process group of
// its own, which stop() (and the destructor) ends, SIGKILL after a grace
// period, and it is told to die with the test process (PR_SET_PDEATHSIG), so
// a test that crashes, is killed or stops in a sanitizer report leaves
// nothing behind. Start it on a thread that lives as long as the test (the
// main thread): the kernel watches the thread that forked. Its standard
// input is /dev/null and its output goes to a log file of its own (log()),
// never to the test's output, which the test runner reads until every
// holder has closed it. Started and stopped by its process id, never by
// name.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plexa::test {

class HelperProcess {
public:
    HelperProcess() = default;
    ~HelperProcess() { stop(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    /// Starts `argv` (argv[0] looked up in PATH unless it holds a slash) with
    /// `environment` ("NAME=value") over this process's; `passed`, when not
    /// negative, becomes its descriptor 3. False with `error` on failure.
    bool start(const std::vector<std::string>& argv, std::string& error,
               const std::vector<std::string>& environment = {}, int passed = -1)
    {
        if (_pid > 0) {
            error = "already started";
            return false;
        }
        const std::string program = argv.empty() ? std::string() : lookUp(argv[0]);
        if (program.empty()) {
            error = (argv.empty() ? std::string("nothing") : argv[0]) + " is not installed";
            return false;
        }
        std::string pattern = (tempFolder() + "/plexa-helper-XXXXXX.log");
        const int log = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (log < 0 || input < 0) {
            if (log >= 0)
                ::close(log);
            if (input >= 0)
                ::close(input);
            error = "cannot open the helper's log or /dev/null";
            return false;
        }
        _log = pattern;
        // Everything the child needs is made before the fork: after it, the
        // child only calls what is safe in a copy of a threaded process.
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& v) {
                return v.compare(0, name.size() + 1, name + "=") == 0;
            });
            if (!replaced)
                variables.push_back(entry);
        }
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& v : variables)
            envp.push_back(const_cast<char*>(v.c_str()));
        envp.push_back(nullptr);

        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) // the test ended before the line above
                ::_exit(127);
            ::dup2(input, STDIN_FILENO);
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            if (passed == 3)
                ::fcntl(3, F_SETFD, 0);
            else if (passed >= 0)
                ::dup2(passed, 3); // dup2 clears close-on-exec on the copy
            ::execve(program.c_str(), args.data(), envp.data());
            ::_exit(127);
        }
        ::close(log);
        ::close(input);
        if (pid < 0) {
            error = "cannot start " + program;
            return false;
        }
        // Both sides set the group, so that it exists whichever runs first.
        ::setpgid(pid, pid);
        _pid = pid;
        return true;
    }

    /// False once the program has ended (it stays unreaped until stop()).
    bool running() const
    {
        if (_pid <= 0)
            return false;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    /// Sends `signal` to the program's whole group. Safe from another thread
    /// while the program is not yet reaped (its group ID cannot be reused).
    void signalGroup(int signal) const
    {
        if (_pid > 0)
            ::kill(-_pid, signal);
    }

    /// Ends the group (SIGTERM, then SIGKILL after `grace`), reaps the
    /// program and removes its log.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(10))
    {
        if (_pid <= 0)
            return;
        signalGroup(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Whatever is left of the group, the program's own children too.
        signalGroup(SIGKILL);
        int status = 0;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
        _pid = -1;
        if (!_log.empty())
            ::unlink(_log.c_str());
        _log.clear();
    }

    pid_t pid() const { return _pid; }

    /// What the program wrote on its standard output and error so far.
    std::string log() const
    {
        std::ifstream in(_log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static std::string tempFolder()
    {
        const char* t = std::getenv("TMPDIR");
        return t && *t ? t : "/tmp";
    }

    static std::string lookUp(const std::string& name)
    {
        if (name.find('/') != std::string::npos)
            return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "/usr/bin:/bin");
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return {};
    }

    pid_t _pid = -1;
    std::string _log;
};

/// Reads up to a newline from `fd` for at most `limit`; false when the time
/// runs out or the descriptor ends first.
inline bool readLineWithin(int fd, std::string& line, std::chrono::milliseconds limit)
{
    line.clear();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

} // namespace plexa::test
