#include <kernwell/KWInfo.h>

#include <cstdio>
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
