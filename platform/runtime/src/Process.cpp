/*
 * Answers questions about the running process and its machine, and starts other programs detached
 * from it. The argument list and the launcher are shared state, each in a function-local static
 * behind its own mutex, so threads may set and read them freely. Argument queries see an empty
 * list until setArguments has run; the other readings ask the system on each call.
 */
#include <runtime/Process.h>

#include <runtime/FileSystem.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rt {
namespace {

std::mutex& argumentsMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::string>& storedArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

std::string lastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void Process::setArguments(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    // A null argv gives an empty list. A null entry is kept as an empty string, so later arguments
    // keep their positions.
    for (int i = 0; argv && i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    setArguments(std::move(arguments));
}

void Process::setArguments(std::vector<std::string> arguments)
{
    std::lock_guard<std::mutex> lock(argumentsMutex());
    storedArguments() = std::move(arguments);
}

std::vector<std::string> Process::arguments()
{
    std::lock_guard<std::mutex> lock(argumentsMutex());
    return storedArguments();
}

bool Process::hasArgument(const std::string& argument)
{
    std::lock_guard<std::mutex> lock(argumentsMutex());
    const auto& args = storedArguments();
    // Starts at 1 because entry 0 is the program name, which is no argument.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == argument)
            return true;
    return false;
}

std::optional<std::string> Process::argumentValue(const std::string& flag)
{
    std::lock_guard<std::mutex> lock(argumentsMutex());
    const auto& args = storedArguments();
    // A flag in last place has no value and is not looked at; the first match wins. The next entry
    // is taken as it stands: for "tool --a --b 5", asking for --a gives "--b".
    for (std::size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == flag)
            return args[i + 1];
    return std::nullopt;
}

std::string Process::processName()
{
    {
        // The lock covers this block alone, so the path lookup below runs without it.
        std::lock_guard<std::mutex> lock(argumentsMutex());
        const auto& args = storedArguments();
        if (!args.empty() && !args[0].empty())
            return lastComponent(args[0]);
    }
    return lastComponent(executablePath());
}

std::optional<std::string> Process::environmentValue(const std::string& name)
{
    // A variable set to nothing gives an empty string, an unset one nullopt.
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string Process::executablePath()
{
    return FileSystem::resolvePath("/proc/self/exe");
}

double Process::monotonicSeconds()
{
    // The steady clock never runs backwards, but its zero point is unspecified, so only
    // differences between readings mean anything.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

std::uint64_t Process::monotonicMicroseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

unsigned Process::logicalCPUCount()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell; callers can rely on at least 1.
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

std::uint64_t Process::physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened first, so the product is formed in 64 bits even where long has 32.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t Process::residentMemoryBytes()
{
    // /proc/self/statm: size resident shared text lib data dt, in pages.
    std::string text;
    if (!FileSystem::readFile("/proc/self/statm", text, 4096))
        return 0;
    unsigned long long size = 0, resident = 0;
    // The first field is read only to reach the second. With 4096-byte pages, "5000 1200" gives
    // 1200 * 4096 = 4915200 bytes; 0 means unknown.
    if (std::sscanf(text.c_str(), "%llu %llu", &size, &resident) != 2)
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? resident * static_cast<std::uint64_t>(pageSize) : 0;
}

std::string Process::osVersion()
{
    struct utsname name {};
    if (::uname(&name) != 0)
        return {};
    return std::string(name.sysname) + " " + name.release;
}

} // namespace rt

namespace rt {

namespace {

std::mutex& launcherMutex()
{
    static std::mutex mutex;
    return mutex;
}

Process::Launcher& installedLauncher()
{
    static Process::Launcher launcher;
    return launcher;
}

bool launchWithoutWaiting(const std::string& program, const std::vector<std::string>& arguments)
{
    // Everything the child needs is made before fork: between fork and exec
    // only async-signal-safe calls are made.
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings, so the vector must not change from here until exec.
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The grandchild runs the program; the child ends at once, so that
        // init reaps the program and this process waits only for the child.
        const pid_t grandchild = ::fork();
        // execv takes program as a path and does not search PATH. It returns only on failure, and
        // _exit then ends the copy without running inherited exit handlers or flushing inherited
        // buffers a second time.
        if (grandchild == 0) {
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True says that the second fork worked, not that the program started: a failed execv shows
    // only in the grandchild's status 127, which is not collected here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool Process::launchDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    Launcher launcher;
    {
        // The launcher is copied under the lock and called after its release, so it may itself
        // call setLauncher without a deadlock.
        std::lock_guard<std::mutex> lock(launcherMutex());
        launcher = installedLauncher();
    }
    return launcher ? launcher(program, arguments) : launchWithoutWaiting(program, arguments);
}

void Process::setLauncher(Launcher launcher)
{
    std::lock_guard<std::mutex> lock(launcherMutex());
    // Setting an empty launcher brings back launchWithoutWaiting.
    installedLauncher() = std::move(launcher);
}

} // namespace rt
