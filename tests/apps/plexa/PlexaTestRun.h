#pragma once

// Runs the plexa program built with the tests and gathers what it prints.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>

namespace plexatest {

/// A file of the checkout, named from its top folder, found through
/// PLEXA_SOURCE_DIR (the current folder when unset).
inline std::string sourceFile(const std::string& relative)
{
    const char* source = std::getenv("PLEXA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/" + relative;
}

/// A file of tests/data.
inline std::string dataFile(const char* name) { return sourceFile(std::string("tests/data/") + name); }

/// The bytes of a file; empty when it cannot be read.
inline std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The width and height a PNG file's header gives; 0 × 0 when it is no PNG.
inline std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& path)
{
    const std::string bytes = contents(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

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

/// The frame lines of a `plexa values` listing (the lines after its
/// header, the one naming the "keyframed" column).
inline std::vector<std::string> valuesFrameLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (table)
            lines.push_back(line);
        else if (line.find("keyframed") != std::string::npos)
            table = true;
    }
    return lines;
}

/// The value column of one frame line of a `plexa values` listing.
inline double valuesFrameValue(const std::string& line)
{
    std::istringstream in(line);
    double frame = 0, keyed = 0, value = 0;
    in >> frame >> keyed >> value;
    return value;
}

/// A test with a scratch folder of its own (removed afterwards) that also
/// holds the program's preferences (XDG_CONFIG_HOME, put back afterwards).
class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(const char* prefix) : _prefix(prefix) {}
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (_prefix + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfig = old;
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
    }
    void TearDown() override
    {
        if (_oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfig.c_str(), 1);
        std::filesystem::remove_all(_folder);
    }
    static std::string quoted(const std::string& path) { return "'" + path + "'"; }

    std::string _prefix;
    std::string _folder;
    std::string _oldConfig;
};

} // namespace plexatest
