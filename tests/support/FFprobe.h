#pragma once

// Running the FFmpeg command-line tools from tests: an independent reader
// of the movies and pictures our writers make.

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace plexa::test {

/// A path quoted for the shell (the tests' paths hold no quote).
inline std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

/// What a command prints on standard output.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

/// The key=value lines ffprobe prints with -of default=noprint_wrappers=1.
inline std::map<std::string, std::string> probeFacts(const std::string& printed)
{
    std::map<std::string, std::string> facts;
    std::istringstream in(printed);
    std::string line;
    while (std::getline(in, line))
        if (const std::size_t eq = line.find('='); eq != std::string::npos)
            facts[line.substr(0, eq)] = line.substr(eq + 1);
    return facts;
}

/// ffprobe's facts about one stream ("v:0", "a:0", "d:0"), as key → value.
inline std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream)
{
    return probeFacts(commandOutput("ffprobe -v error -count_frames -select_streams " + stream +
                                    " -show_streams -of default=noprint_wrappers=1 " + shellQuoted(file)));
}

} // namespace plexa::test
