#include <kernwell/KWInfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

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
    info[KWInfo::kCachedMemory] = buffers + cached;
}

// /proc/self/statm: size resident shared text lib data dt, in pages.
void readStatm(KWInfo::MemoryInfo& info)
{
    std::ifstream in("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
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
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        if (gOverride)
            return *gOverride;
    }
    MemoryInfo info{};
    readMeminfo(info);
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
    return getMemoryInfo()[kAvailableMemory] >= bytes;
}

namespace {

int countPhysicalCores()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    int physical = -1, core = -1;
    std::vector<std::pair<int, int>> seen;
    const auto flush = [&]() {
        if (core >= 0) {
            const std::pair<int, int> key(physical, core);
            if (std::find(seen.begin(), seen.end(), key) == seen.end())
                seen.push_back(key);
        }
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
    flush();
    if (!seen.empty())
        return static_cast<int>(seen.size());
    const long logical = sysconf(_SC_NPROCESSORS_ONLN);
    return logical > 0 ? static_cast<int>(logical) : 1;
}

} // namespace

int KWInfo::getPhysicalCPU()
{
    static const int count = countPhysicalCores();
    return count;
}
