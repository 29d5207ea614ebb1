#include <reelbase/RBPMRMemoryMeter.h>

#include <cstdio>
#include <unistd.h>

namespace {

// /proc/self/statm: total program size and resident set size, in pages,
// then further fields we do not need.
bool readStatm(long long& sizePages, long long& residentPages)
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return false;
    const int read = std::fscanf(file, "%lld %lld", &sizePages, &residentPages);
    std::fclose(file);
    return read == 2 && sizePages >= 0 && residentPages >= 0;
}

std::int64_t pagesToBytes(long long pages)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize : 0;
}

} // namespace

std::int64_t pmrMemoryMeter_residentSize()
{
    long long size = 0, resident = 0;
    return readStatm(size, resident) ? pagesToBytes(resident) : 0;
}

std::int64_t pmrMemoryMeter_virtualSize()
{
    long long size = 0, resident = 0;
    return readStatm(size, resident) ? pagesToBytes(size) : 0;
}
