/*
 * Raises SIGTRAP only when /proc/self/status shows a nonzero TracerPid; if the file cannot be
 * read, no debugger is assumed.
 */
#include <kernwell/KWDebugger.h>

#include <csignal>
#include <fstream>
#include <string>

bool KWDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::stol(line.substr(10)) != 0;
    }
    return false;
}

void KWDebugger()
{
    if (KWDebuggerAttached())
        std::raise(SIGTRAP);
}
