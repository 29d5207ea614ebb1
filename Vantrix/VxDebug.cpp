/*
 * Tells whether a topic is named in the comma-separated VANTRIX_DEBUG variable, and formats a 3x3
 * matrix as one line of text. The variable is read on first use and kept until a reload, with a
 * mutex guarding both.
 */
#include <Vantrix/VxDebug.h>

#include <kernwell/KWMatrix33Tmpl.h>

#include <cstdio>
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
        // The lock covers only fetching the list, so the scan below does not hold up a reload.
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
        // Items are trimmed and compared whole, so "crop, edge" matches "edge" but not "edg".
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

std::string vxMatrixRows(const KWMatrix33Tmpl<float>& m)
{
    std::string text;
    for (int r = 0; r < 3; ++r) {
        if (r > 0)
            text += " | ";
        for (int c = 0; c < 3; ++c) {
            char value[32];
            // Negative zero equals 0.0f and is replaced, so it prints as 0 and not -0.
            const float v = m(r, c) == 0.0f ? 0.0f : m(r, c);
            std::snprintf(value, sizeof value, c == 0 ? "%.5g" : " %.5g", static_cast<double>(v));
            text += value;
        }
    }
    return text;
}
