#include <Vantrix/VxDebug.h>
#include <Vantrix/VxString.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex& switchesMutex()
{
    static std::mutex m;
    return m;
}

VxString& switches()
{
    static VxString s = VxString(std::getenv("VANTRIX_DEBUG")).trim();
    return s;
}

} // namespace

bool vxDebug(const char* topic)
{
    VxString list;
    {
        std::lock_guard<std::mutex> lock(switchesMutex());
        list = switches();
    }
    if (list.empty() || !topic)
        return false;
    VxString wanted = VxString(topic).trim();
    const char* p = list.c_str();
    for (;;) {
        const char* comma = std::strchr(p, ',');
        int n = comma ? static_cast<int>(comma - p) : static_cast<int>(std::strlen(p));
        if (VxString(p, n).trim() == wanted)
            return true;
        if (!comma)
            return false;
        p = comma + 1;
    }
}

void vxDebugReloadForTesting()
{
    std::lock_guard<std::mutex> lock(switchesMutex());
    switches() = VxString(std::getenv("VANTRIX_DEBUG")).trim();
}
