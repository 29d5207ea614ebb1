/*
 * Runs the built program's convert command in a child process and checks its exit code, the bytes
 * it writes and the files it leaves behind. Inputs come from the source tree, while the outputs go
 * to the scratch folder of the fixture. One helper throws the command's output away and returns
 * the exit code, the other captures standard error for tests that check a message. The round-trip
 * tests convert a file, convert the result once more and compare the two outputs byte for byte. An
 * exit code of 2 stands for a missing argument, 3 for an input that cannot be read and 4 for a
 * refused conversion.
 */
#include "PlexaTestRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

std::string convertFixture(const char* name)
{
    return plexatest::sourceFile("tests/data/Document/") + name;
}

using plexatest::contents;

// The arguments go to a shell as they stand, so callers must quote each path. The wait status has
// to be decoded: on Linux an exit code of 4 arrives from std::system as 1024. A status that is not
// a normal exit becomes -1, which no test expects.
int runConvert(const std::string& arguments)
{
    // PLEXA_PROGRAM is a string literal that the compiler joins with its neighbours. The single
    // quotes keep a program path with spaces as one shell word.
    const std::string command = std::string("'" PLEXA_PROGRAM "' convert ").append(arguments).append(" >/dev/null 2>&1");
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ConvertCommandTest : public plexatest::ScratchFolderTest {
protected:
    ConvertCommandTest() : ScratchFolderTest("plexa-convert") {}
};

} // namespace

TEST_F(ConvertCommandTest, WritesAReadableCopyAndLeavesTheInputAlone)
{
    const std::string in = convertFixture("current.plxn");
    const std::string before = contents(in);
    const std::string out = _folder + "/out.plxn";
    // An assertion that ends the test, since the comparisons below need the output to exist.
    ASSERT_EQ(runConvert(quoted(in) + " " + quoted(out)), 0);
    EXPECT_EQ(contents(in), before);
    EXPECT_NE(contents(out).find("<description>A small project</description>"), std::string::npos);
    // Converting the copy again gives the same bytes.
    const std::string again = _folder + "/again.plxn";
    ASSERT_EQ(runConvert(quoted(out) + " " + quoted(again)), 0);
    EXPECT_EQ(contents(again), contents(out));
}

TEST_F(ConvertCommandTest, RefusalsChangeNothing)
{
    const std::string in = convertFixture("current.plxn");
    const std::string out = _folder + "/out.plxn";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command runs.
    std::ofstream(out) << "keep me";
    EXPECT_EQ(runConvert(quoted(in) + " " + quoted(out)), 4) << "an existing output needs --overwrite";
    EXPECT_EQ(contents(out), "keep me");
    // The same paths succeed with the flag, which shows that the existing output alone caused the
    // refusal above.
    EXPECT_EQ(runConvert("--overwrite " + quoted(in) + " " + quoted(out)), 0);

    const std::string copy = _folder + "/copy.plxn";
    // The next check aims an overwrite at its own input, so it works on a copy and not on the
    // fixture in the source tree.
    std::filesystem::copy_file(in, copy);
    const std::string link = _folder + "/link.plxn";
    // A hard link gives one file two names, so comparing the paths as text would not show that
    // output and input are the same. With --overwrite given, the refusal cannot come from the
    // output merely existing.
    std::filesystem::create_hard_link(copy, link);
    const std::string copyBefore = contents(copy);
    EXPECT_EQ(runConvert("--overwrite " + quoted(copy) + " " + quoted(link)), 4) << "the output is the input";
    EXPECT_EQ(contents(copy), copyBefore);

    EXPECT_EQ(runConvert(quoted(in) + " " + quoted(_folder + "/other.plxt")), 4) << "type conversions";
    EXPECT_FALSE(std::filesystem::exists(_folder + "/other.plxt"));
    // Content that cannot be read ends with 3, unlike the 4 of a conversion that is refused.
    EXPECT_EQ(runConvert(quoted(convertFixture("damaged.plxn")) + " " + quoted(_folder + "/d.plxn")), 3);
    EXPECT_FALSE(std::filesystem::exists(_folder + "/d.plxn"));
    // With the output path left out, the command line itself is wrong, hence 2.
    EXPECT_EQ(runConvert(quoted(in)), 2);
}

TEST_F(ConvertCommandTest, AReadingThatDroppedContentNeedsAllowLoss)
{
    const std::string in = convertFixture("dropped.plxn");
    const std::string out = _folder + "/dropped.plxn";
    // The loss is found before anything is written: exit code 4 and no output file. The same paths
    // then pass with --allow-loss.
    EXPECT_EQ(runConvert(quoted(in) + " " + quoted(out)), 4);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(runConvert("--allow-loss " + quoted(in) + " " + quoted(out)), 0);
    EXPECT_NE(contents(out).find("<qvml version=\"5.10\">"), std::string::npos);
}

TEST_F(ConvertCommandTest, AWrittenSceneReadsCleanlyInAFreshProcess)
{
    // The factory table names the channel kinds of every node; a fresh
    // process must know them all when it reads the table.
    const std::string first = _folder + "/first.plxn";
    const std::string second = _folder + "/second.plxn";
    ASSERT_EQ(runConvert(quoted(convertFixture("scene.plxn")) + " " + quoted(first)), 0);
    EXPECT_NE(contents(first).find("<layer name=\"Title\" id=\"10001\">"), std::string::npos);
    // No --allow-loss here, so 0 also means a reading without loss; a dropped item would give 4.
    EXPECT_EQ(runConvert(quoted(first) + " " + quoted(second)), 0) << "nothing dropped";
    // Layers written without "aspectRatio" take the scene's on reading, so
    // the first copy is already stable.
    EXPECT_EQ(contents(second), contents(first));
    EXPECT_EQ(contents(first).find("<aspectRatio>0</aspectRatio>"), std::string::npos);
}

namespace {

std::string samplePath(const char* name)
{
    return plexatest::sourceFile("samples/") + name;
}

/// The text with the media locations of footage items left out: they name
/// where a file was written (a copy in another folder tree has no relative
/// location at all).
std::string withoutMediaLocations(const std::string& xml)
{
    // Since [^<]* stops at the next tag, each element is matched by itself. An emptied pathURL
    // stays in the text, so its presence is still compared. A relativeURL goes together with the
    // line break and tabs before it, so a text that has one equals a text that has none.
    const std::string text = std::regex_replace(xml, std::regex("<pathURL>[^<]*</pathURL>"), "<pathURL/>");
    return std::regex_replace(text, std::regex("\n\t*<relativeURL>[^<]*</relativeURL>"), "");
}

// Runs plexa convert and gives back its standard error.
std::string convertErrors(const std::string& arguments, int& exitCode)
{
    // The order of the redirections matters: standard error is first sent to the pipe, then
    // standard output alone goes to /dev/null. The other way round, both would be discarded.
    const std::string command = std::string("'" PLEXA_PROGRAM "' convert ").append(arguments).append(" 2>&1 >/dev/null");
    std::string said;
    FILE* pipe = popen(command.c_str(), "r");
    // exitCode is left untouched on this path, so the caller must set it beforehand; the test
    // below starts it at -1.
    if (!pipe)
        return said;
    char buffer[4096];
    std::size_t count = 0;
    // fread adds no terminating null, so exactly count bytes are appended. Reading until 0 drains
    // the pipe before pclose waits for the child.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        said.append(buffer, count);
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return said;
}

} // namespace

TEST_F(ConvertCommandTest, TheSampleAndEveryReadableFixtureWriteReadWriteTheSameBytes)
{
    const struct {
        std::string path;
        bool canonical; // written back with its own bytes
        bool lossy;     // the first reading drops something
    } cases[] = {{samplePath("hello/hello.plxn"), true, false},
                 {convertFixture("current.plxn"), false, false},
                 {convertFixture("older.plxn"), false, false},
                 {convertFixture("host-corrected.plxn"), false, false},
                 {convertFixture("dropped.plxn"), false, true}};
    // Numbers the outputs so that no case meets a file from an earlier one, which would be refused
    // with 4 for want of --overwrite.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = contents(c.path);
        ASSERT_FALSE(before.empty());
        const std::string first = _folder + "/first" + std::to_string(n) + ".plxn";
        const std::string second = _folder + "/second" + std::to_string(n) + ".plxn";
        ++n;
        // The parentheses make the choice of prefix come first, and the quoted paths are then
        // added to it. Only the first conversion may lose content; the second runs without the
        // flag in each case.
        ASSERT_EQ(runConvert((c.lossy ? "--allow-loss " : "") + quoted(c.path) + " " + quoted(first)), 0);
        // What was written reads without loss and is written again the same.
        ASSERT_EQ(runConvert(quoted(first) + " " + quoted(second)), 0);
        EXPECT_EQ(contents(second), contents(first));
        if (c.canonical) {
            // Media locations name where the copy was written; the rest is
            // kept in its written form.
            EXPECT_EQ(withoutMediaLocations(contents(first)), withoutMediaLocations(before))
                << "the file is kept in its written form";
            // The expected location is built as an absolute path with any "." and ".." parts
            // folded away. It names the still of the hello sample, the one case marked canonical.
            const std::string still =
                std::filesystem::absolute(samplePath("hello/hello.png")).lexically_normal().string();
            EXPECT_NE(contents(first).find("<pathURL>" + still + "</pathURL>"), std::string::npos)
                << "the still is found beside the project and written with its absolute location";
        }
        EXPECT_EQ(contents(c.path), before) << "the input is never touched";
    }
}

TEST_F(ConvertCommandTest, EveryShippedSampleConvertsWithoutLoss)
{
    // A fresh process reads every channel kind a sample holds: a kind whose
    // factory only registers when a first object makes one would be lost.
    // The placeholder sample names a plug-in that is not installed on purpose.
    const std::filesystem::path samples = std::filesystem::path(samplePath("hello/hello.plxn")).parent_path().parent_path();
    int n = 0, seen = 0;
    for (const auto& folder : std::filesystem::directory_iterator(samples)) {
        if (!folder.is_directory())
            continue;
        // The search goes one level deep: projects directly inside each sample folder are
        // converted, nested folders are not entered.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().extension() != ".plxn" || entry.path().filename() == "placeholder.plxn")
                continue;
            SCOPED_TRACE(entry.path().string());
            ++seen;
            const std::string out = _folder + "/sample" + std::to_string(n++) + ".plxn";
            EXPECT_EQ(runConvert(quoted(entry.path().string()) + " " + quoted(out)), 0);
        }
    }
    // Without this check, an empty or moved samples folder would let the test pass with nothing
    // converted. At least 11 projects must be found.
    EXPECT_GT(seen, 10);
}

TEST_F(ConvertCommandTest, DamagedTruncatedAndDoctypeFilesFailNamingTheLine)
{
    const struct {
        const char* name;
        const char* where;
    } cases[] = {{"damaged.plxn", "damaged.plxn:4: "},
                 {"truncated.plxn", "truncated.plxn:4: "},
                 {"doctype.plxn", "doctype.plxn:2: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = convertFixture(c.name);
        const std::string before = contents(in);
        const std::string out = _folder + "/" + c.name;
        int exitCode = -1;
        const std::string said = convertErrors(quoted(in) + " " + quoted(out), exitCode);
        EXPECT_EQ(exitCode, 3);
        EXPECT_NE(said.find(c.where), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(contents(in), before);
    }
    std::size_t entries = 0;
    // Each comparison adds 0 or 1, so the sum counts the entries of the scratch folder other than
    // "config".
    for (const auto& entry : std::filesystem::directory_iterator(_folder))
        entries += entry.path().filename() != "config";
    EXPECT_EQ(entries, 0u) << "no file is written for a refused input";
}
