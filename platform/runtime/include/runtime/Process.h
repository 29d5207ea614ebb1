#pragma once

#include <runtime/RuntimeExport.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rt {

/// Facts about the running process and the machine.
///
/// The argument list is set once at start (`setArguments` from main); until
/// then it is empty. Every function is safe from any thread; environment
/// look-ups share getenv's rule that nobody changes the environment at the
/// same time.
class RT_EXPORT Process {
public:
    /// Records the command line (argv[0] included), normally from main.
    static void setArguments(int argc, const char* const* argv);
    static void setArguments(std::vector<std::string> arguments);
    /// The recorded command line, argv[0] first.
    static std::vector<std::string> arguments();
    /// True when an argument after argv[0] equals `argument` exactly
    /// (e.g. "-profileMetrics").
    static bool hasArgument(const std::string& argument);
    /// The argument that follows the first occurrence of `flag`; nothing when
    /// the flag is absent or last.
    static std::optional<std::string> argumentValue(const std::string& flag);
    /// The last path component of argv[0] (the name the process was started
    /// under); when no arguments were recorded, that of the executable.
    static std::string processName();

    /// The environment variable's value; nothing when it is not set.
    static std::optional<std::string> environmentValue(const std::string& name);

    /// The absolute path of the running executable (/proc/self/exe); empty
    /// when it cannot be read.
    static std::string executablePath();

    /// A monotonic clock that never jumps with the wall clock, from an
    /// unspecified origin.
    static double monotonicSeconds();
    static std::uint64_t monotonicMicroseconds();

    /// Logical processors online in the machine (at least 1).
    static unsigned logicalCPUCount();
    /// Installed physical memory in bytes; 0 when unknown.
    static std::uint64_t physicalMemoryBytes();
    /// The process's resident set in bytes; 0 when unknown.
    static std::uint64_t residentMemoryBytes();

    /// The kernel's name and release, e.g. "Linux 6.1.0-18-amd64".
    static std::string osVersion();

    /// Starts `program` with `arguments` (argv[1] on; no shell) and does not
    /// wait for it: its exit status is dropped and it leaves no zombie.
    /// False when it could not be started.
    static bool launchDetached(const std::string& program, const std::vector<std::string>& arguments);
    /// Replaces the launcher for the whole process (tests); an empty
    /// function restores the real one.
    using Launcher = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
    static void setLauncher(Launcher launcher);
};

} // namespace rt
