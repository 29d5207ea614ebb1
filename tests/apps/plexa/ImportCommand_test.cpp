/*
 * Runs plexa import on still images and checks the project it writes, both through a second run of
 * plexa info and by searching the saved XML. The tests go from files to layers, media locations
 * and time ranges, then to the exit codes of refused and partial imports, and last to a project
 * folder that is moved and rendered from its new place. Each test works in a scratch folder, and
 * within a test the order counts, since later runs read or refuse to replace what earlier ones
 * wrote.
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

namespace importcommandtest {

using plexatest::dataFile;

using plexatest::contents;

/// Runs plexa with the arguments; answers the exit status and fills output
/// with standard output.
int runPlexa(const std::string& arguments, std::string* output = nullptr)
{
    // Standard error is dropped, so the output holds nothing but the report. The arguments reach a
    // shell unchanged, and callers have to quote paths themselves.
    const std::string command = std::string("'" PLEXA_PROGRAM "' ").append(arguments).append(" 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char buffer[4096];
    // Reads to the end before pclose, so a long report cannot fill the pipe and leave plexa
    // blocked on its write.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // The wait status packs more than the exit code. A run ended by a signal answers -1, as a
    // failed popen does, and so matches none of the codes the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ImportCommandTest : public plexatest::ScratchFolderTest {
protected:
    ImportCommandTest() : ScratchFolderTest("plexa-import") {}
};

TEST_F(ImportCommandTest, StillsBecomeLayersOfANewProject)
{
    const std::string out = _folder + "/stills.plxn";
    const std::string a = dataFile("nimbrel/blur.png");
    const std::string b = dataFile("nimbrel/equirect.png");
    ASSERT_EQ(runPlexa("import " + quoted(a) + " " + quoted(b) + " -o " + quoted(out)), 0);
    ASSERT_TRUE(std::filesystem::exists(out));

    // The written project reads back with two image elements in layers and
    // both media items.
    std::string report;
    ASSERT_EQ(runPlexa("info " + quoted(out), &report), 0) << report;
    EXPECT_NE(report.find("blur.png"), std::string::npos) << report;
    EXPECT_NE(report.find("equirect.png"), std::string::npos) << report;
    std::size_t layers = 0;
    // Each search starts one past the last match, so every mention of QVLayer is counted once.
    for (std::size_t at = report.find("QVLayer"); at != std::string::npos; at = report.find("QVLayer", at + 1))
        ++layers;
    EXPECT_EQ(layers, 2u) << "a new layer for each still\n" << report;

    // Each media item names its file absolutely and relative to the project.
    std::ifstream in(out, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    // The absolute path is normalized first, because the test compares the text of the element
    // exactly.
    for (const std::string& media : {a, b}) {
        const std::string absolute = std::filesystem::absolute(media).lexically_normal().string();
        EXPECT_NE(xml.find("<pathURL>" + absolute + "</pathURL>"), std::string::npos) << absolute << "\n" << xml;
    }
    EXPECT_EQ(xml.find("<pathURL></pathURL>"), std::string::npos) << xml;

    // The new project has its default duration, and the stills last it: a
    // scene left with an empty range clipped them to nothing.
    const std::regex rangePattern("<timeRange offset=\"0 1 1 0\" duration=\"([^\"]+)\"/>");
    // Captures the duration of a range that starts at zero.
    std::smatch range;
    ASSERT_TRUE(std::regex_search(xml, range, rangePattern)) << xml;
    // The duration's text begins with its value, so a leading "0 " means an empty range.
    EXPECT_NE(range[1].str().rfind("0 ", 0), 0u) << "empty scene range\n" << xml;
    const std::string layerTiming = "start=\"0 1 1 0\" duration=\"" + range[1].str() + "\"";
    std::size_t lasting = 0;
    for (std::size_t at = xml.find(layerTiming); at != std::string::npos; at = xml.find(layerTiming, at + 1))
        ++lasting;
    // At least two, not exactly two, because other elements of the project may carry the same
    // timing.
    EXPECT_GE(lasting, 2u) << "each still's layer lasts the project\n" << xml;
}

TEST_F(ImportCommandTest, RefusalsAndPartialImports)
{
    const std::string out = _folder + "/out.plxn";
    const std::string still = dataFile("nimbrel/blur.png");
    EXPECT_EQ(runPlexa("import " + quoted(still)), 2) << "no output named";
    EXPECT_EQ(runPlexa("import -o " + quoted(out)), 2) << "no media";
    EXPECT_EQ(runPlexa("import " + quoted(_folder + "/missing.png") + " -o " + quoted(out)), 3);
    EXPECT_FALSE(std::filesystem::exists(out)) << "nothing read, nothing written";

    // One readable still is enough for a project to be written; exit code 1 reports that another
    // file was left out. The file made here is what the next run must refuse to replace.
    EXPECT_EQ(runPlexa("import " + quoted(still) + " " + quoted(_folder + "/missing.png") + " -o " + quoted(out)), 1);
    ASSERT_TRUE(std::filesystem::exists(out));
    const std::string first = contents(out);
    EXPECT_EQ(runPlexa("import " + quoted(still) + " -o " + quoted(out)), 4) << "never overwritten unasked";
    EXPECT_EQ(contents(out), first);
    EXPECT_EQ(runPlexa("import --overwrite " + quoted(still) + " -o " + quoted(out)), 0);
}

TEST_F(ImportCommandTest, AProjectMovedWithItsMediaStillFindsThem)
{
    // Named relative to the working folder, as a user types them: the
    // project keeps the still's location relative to itself as well as the
    // absolute one, so the folder moved as a whole still finds the still.
    // convert writes the same.
    const std::string work = _folder + "/work";
    std::filesystem::create_directories(work + "/x");
    std::filesystem::create_directories(work + "/a/b");
    std::filesystem::copy_file(dataFile("nimbrel/blur.png"), work + "/x/m.png");
    // Each command runs from a/b, so the relative paths start there. The project p.plxn reaches
    // the still by ../../x, while c.plxn, written one folder higher, needs ../x.
    const std::string inWork = "cd " + quoted(work + "/a/b") + " && ";
    ASSERT_EQ(plexatest::runPlexa("import ../../x/m.png -o p.plxn", false, inWork).exitCode, 0);
    ASSERT_EQ(plexatest::runPlexa("convert p.plxn ../c.plxn", false, inWork).exitCode, 0);
    EXPECT_NE(contents(work + "/a/b/p.plxn").find("<relativeURL>../../x/m.png</relativeURL>"), std::string::npos)
        << contents(work + "/a/b/p.plxn");
    EXPECT_NE(contents(work + "/a/c.plxn").find("<relativeURL>../x/m.png</relativeURL>"), std::string::npos)
        << contents(work + "/a/c.plxn");

    const std::string moved = _folder + "/moved";
    // A rename leaves nothing at the old absolute path, so only the relative location can still
    // lead to the picture.
    std::filesystem::rename(work, moved);
    for (const std::string& project : {moved + "/a/b/p.plxn", moved + "/a/c.plxn"}) {
        SCOPED_TRACE(project);
        const plexatest::PlexaRun info = plexatest::runPlexa("info " + quoted(project));
        EXPECT_EQ(info.exitCode, 0) << "no media missing\n" << info.output;
        // The frame is named after the project's stem, p.png and c.png, so the two renders do not
        // meet in one file.
        const std::string frame = _folder + "/" + std::filesystem::path(project).stem().string() + ".png";
        const plexatest::PlexaRun render =
            plexatest::runPlexa("render " + quoted(project) + " -o " + quoted(frame) + " --frames 0 --cpu", true);
        EXPECT_EQ(render.exitCode, 0) << render.output;
        EXPECT_EQ(render.output.find("missing"), std::string::npos) << render.output;
    }
}

} // namespace importcommandtest
