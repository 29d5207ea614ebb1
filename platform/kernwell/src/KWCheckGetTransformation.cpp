/*
 * Logs a failed getTransformation to stderr with file and line, and returns the flag unchanged so
 * the check can sit inside a condition.
 */
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPrint.h>

#include <cstdio>
#include <cstring>
#include <mutex>

bool _kwCheckGetTransformation(bool ok, const char* file, int line)
{
    if (ok)
        return true;
    const char* name = file != nullptr ? file : "";
    if (const char* slash = std::strrchr(name, '/'))
        name = slash + 1;
    // The mutex is recursive, so a thread already holding the console lock can still report.
    std::lock_guard<std::recursive_mutex> hold(KWConsoleLock());
    std::fprintf(stderr, "File %s, line %d: getTransformation failed\n", name, line);
    std::fflush(stderr);
    return false;
}
