/*
 * Answers questions about the machine from /proc, sysconf and the scheduler: memory figures, core
 * counts and how many worker threads to run. Memory queries go through getMemoryInfo, where an
 * override guarded by a mutex replaces the measured figures as a whole. The worker count falls
 * through three sources in order: a value set by the program, the environment variable, then the
 * CPUs this process may run on. The remaining switches are lone atomics that one thread may set
 * while another reads.
 */
#include <kernwell/KWInfo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include <sched.h>
#include <unistd.h>

namespace {

std::mutex gOverrideMutex;
std::optional<KWInfo::MemoryInfo> gOverride;

// /proc/meminfo lines read "Name:   value kB".
void readMeminfo(KWInfo::MemoryInfo& info)
{
    std::ifstream in("/proc/meminfo");
    std::string line;
    std::uint64_t buffers = 0, cached = 0;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        std::istringstream rest(line.substr(colon + 1));
        std::uint64_t value = 0;
        std::string unit;
        if (!(rest >> value))
            continue;
        rest >> unit;
        // Figures are kept in bytes: "MemFree: 2048 kB" becomes 2097152. A line without the unit
        // keeps its number.
        if (unit == "kB")
            value *= 1024;
        if (name == "MemTotal")
            info[KWInfo::kPhysicalMemory] = value;
        else if (name == "MemAvailable")
            info[KWInfo::kAvailableMemory] = value;
        else if (name == "MemFree")
            info[KWInfo::kFreeMemory] = value;
        else if (name == "Buffers")
            buffers = value;
        else if (name == "Cached")
            cached = value;
        else if (name == "SwapTotal")
            info[KWInfo::kSwapTotal] = value;
        else if (name == "SwapFree")
            info[KWInfo::kSwapFree] = value;
    }
    // The two parts come from separate lines, so the sum has to wait until the whole file is read.
    info[KWInfo::kCachedMemory] = buffers + cached;
}

// /proc/self/statm: size resident shared text lib data dt, in pages.
void readStatm(KWInfo::MemoryInfo& info)
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    // Both counts must parse; otherwise the process entries keep the zeros getMemoryInfo started
    // with.
    if (!(in >> size >> resident))
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t pageSize = page > 0 ? static_cast<std::uint64_t>(page) : 4096u;
    info[KWInfo::kProcessVirtual] = size * pageSize;
    info[KWInfo::kProcessResident] = resident * pageSize;
}

} // namespace

KWInfo::MemoryInfo KWInfo::getMemoryInfo()
{
    {
        // The lock covers the copy of the override and ends with this block, before the slower
        // file reads.
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        if (gOverride)
            return *gOverride;
    }
    MemoryInfo info{};
    readMeminfo(info);
    // A total of 0 means no usable MemTotal line was read; page count times page size stands in
    // for it.
    if (info[kPhysicalMemory] == 0) {
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && page > 0)
            info[kPhysicalMemory] = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    }
    readStatm(info);
    return info;
}

void KWInfo::setMemoryInfoOverride(std::optional<MemoryInfo> info)
{
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    gOverride = info;
}

bool KWInfo::isMemoryAvailable(std::uint64_t bytes)
{
    // Unless an override is set, each call reads /proc again. Without a MemAvailable figure the
    // entry is 0, so a request above 0 bytes is refused.
    return getMemoryInfo()[kAvailableMemory] >= bytes;
}

namespace {

int countPhysicalCores()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    int physical = -1, core = -1;
    std::vector<std::pair<int, int>> seen;
    // Hardware threads of one core repeat the same pair of ids, so distinct pairs count cores: 2
    // sockets with 4 cores of 2 threads give 16 blocks but 8 pairs. The socket is part of the key
    // because core ids can repeat across sockets.
    const auto flush = [&]() {
        if (core >= 0) {
            const std::pair<int, int> key(physical, core);
            if (std::find(seen.begin(), seen.end(), key) == seen.end())
                seen.push_back(key);
        }
        // Cleared so that the ids of one processor block cannot leak into the next.
        physical = -1;
        core = -1;
    };
    while (std::getline(in, line)) {
        if (line.empty()) {
            flush();
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        if (name == "physical id")
            physical = std::atoi(line.c_str() + colon + 1);
        else if (name == "core id")
            core = std::atoi(line.c_str() + colon + 1);
    }
    // Covers a last block with no blank line after it. After a blank line core is already -1 and
    // this adds nothing.
    flush();
    if (!seen.empty())
        return static_cast<int>(seen.size());
    // No core ids were listed, so logical processors are counted instead.
    const long logical = sysconf(_SC_NPROCESSORS_ONLN);
    return logical > 0 ? static_cast<int>(logical) : 1;
}

} // namespace

int KWInfo::getPhysicalCPU()
{
    // Initialised once, even with concurrent first callers; later calls do not parse the file
    // again.
    static const int count = countPhysicalCores();
    return count;
}

int KWInfo::getUsableCPU()
{
    // The mask grows until it holds every CPU the kernel knows of (machines
    // with more than CPU_SETSIZE processors).
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(0, size, set) == 0) {
            const int count = CPU_COUNT_S(size, set);
            CPU_FREE(set);
            return std::max(count, 1);
        }
        // Saved first, because CPU_FREE may change errno.
        const int error = errno;
        CPU_FREE(set);
        // EINVAL is how the kernel reports a mask that is too small, so the loop tries one twice
        // as large. Another error would not go away with size.
        if (error != EINVAL)
            break;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

namespace {

std::atomic<int> gWorkerCount{0};
std::atomic<bool> gWarnedAboutThreads{false};

/// The count PLEXA_THREADS holds, or 0 when it is unset or not a whole
/// number in range.
int workerCountFromEnvironment()
{
    const char* text = std::getenv(KWInfo::kThreadsEnvironmentVariable);
    if (!text)
        return 0;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it, so it has to be 0 beforehand.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // "8" gives 8; "", "8x", "+8" and " 8" are refused, the last two although strtol itself would
    // read them.
    if (end != text && *end == '\0' && errno == 0 && text[0] != '+' && text[0] != ' ' && value >= 1 &&
        value <= KWInfo::kMaxWorkerCount)
        return static_cast<int>(value);
    // exchange returns the earlier value, so a single caller prints the warning even when several
    // threads get here together.
    if (!gWarnedAboutThreads.exchange(true))
        // Standard error, whole line: standard output may carry a machine
        // readable answer.
        std::fprintf(stderr, "%s - ignored: \"%s\" is not a whole number from 1 to %d\n",
                     KWInfo::kThreadsEnvironmentVariable, text, KWInfo::kMaxWorkerCount);
    return 0;
}

} // namespace

int KWInfo::getWorkerCount()
{
    if (const int fixed = gWorkerCount.load(std::memory_order_relaxed); fixed > 0)
        return fixed;
    if (const int fromEnvironment = workerCountFromEnvironment(); fromEnvironment > 0)
        return fromEnvironment;
    return getUsableCPU();
}

void KWInfo::setWorkerCount(int count)
{
    // An out-of-range count is stored as 0, which getWorkerCount takes as not set, so
    // setWorkerCount(0) hands the choice back to the environment.
    gWorkerCount.store(count >= 1 && count <= kMaxWorkerCount ? count : 0, std::memory_order_relaxed);
}

namespace {

std::atomic<bool (*)()> gKwQuarterResLookup{nullptr};

} // namespace

bool KWInfo::texturesShouldUseQuarterRes()
{
    // Read once, so the pointer tested is the pointer called.
    bool (*lookup)() = gKwQuarterResLookup.load(std::memory_order_acquire);
    return lookup != nullptr && lookup();
}

void KWInfo::setTexturesShouldUseQuarterResLookup(bool (*lookup)())
{
    gKwQuarterResLookup.store(lookup, std::memory_order_release);
}

namespace {
std::atomic<bool> gUnitTesting{false};
} // namespace

bool KWInfo_IsUnitTesting()
{
    return gUnitTesting.load(std::memory_order_relaxed);
}

void KWInfo_SetUnitTesting(bool testing)
{
    gUnitTesting.store(testing, std::memory_order_relaxed);
}
