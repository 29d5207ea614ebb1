#pragma once

// Runs the plexa program built with the tests and gathers what it prints.

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace plexatest {

struct PlexaRun {
    std::string output;
    int exitCode = -1;
};

/// Runs `plexa ARGUMENTS` (quoted by the caller) after the shell assignments
/// in `environment` ("NAME=value "). Standard error is discarded; with
/// `errors`, it is gathered in place of standard output.
inline PlexaRun runPlexa(const std::string& arguments, bool errors = false, const std::string& environment = "")
{
    PlexaRun run;
    const std::string command = environment + "'" + PLEXA_PROGRAM + "' " + arguments +
                                (errors ? " 2>&1 >/dev/null" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, count);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace plexatest
