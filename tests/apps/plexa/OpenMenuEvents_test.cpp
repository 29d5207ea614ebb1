// plexa open --events chooses menu items of the window's bar with the
// pointer, as a user does, under an X server of the test's own: File > Quit
// and File > Close end the run cleanly (status 0, no report on standard
// error: the sanitizer builds write theirs there), the Edit and Object menus'
// items change the project the run saves, and a path that names no item is
// an error that names it.

#include "PlexaTestRun.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace openmenueventstest {

using plexatest::runPlexa;

class OpenMenuEventsTest : public plexatest::ScratchFolderTest {
protected:
    OpenMenuEventsTest() : ScratchFolderTest("plexa-open-menu") {}
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(uitest::startProgramXvfb(error)) << error;
    }
    /// The script's entries written to a file of the scratch folder.
    std::string script(const std::string& entries)
    {
        const std::string path = _folder + "/menu.json";
        std::ofstream(path) << "[" << entries << "]";
        return path;
    }
    /// What a sanitizer or the C library says of a damaged heap, or empty.
    static std::string heapReport(const std::string& errors)
    {
        for (const char* sign : {"Sanitizer", "runtime error:", "malloc():", "free():", "double free", "corrupted"})
            if (const std::size_t at = errors.find(sign); at != std::string::npos)
                return errors.substr(at > 200 ? at - 200 : 0, 1200);
        return {};
    }
    const std::string hello = quoted(plexatest::sourceFile("samples/hello/hello.plxn"));
};

TEST_F(OpenMenuEventsTest, QuitAndCloseFromTheFileMenuEndTheRunCleanlyAndBadPathsAreNamed)
{
    struct Case {
        const char* entries;
        int exitCode;
        const char* message; // on standard error; empty: none asked for
    };
    const Case cases[] = {
        {R"({"menu": "File/Quit"})", 0, ""},
        {R"({"menu": "File/Close"})", 0, ""},
        {R"({"select": "Title"}, {"menu": "File/Quit"})", 0, ""},
        {R"({"menu": "File/Quitt"})", 2, "entry 1: no menu item 'File/Quitt' (File holds Save, "},
        {R"({"menu": "Fiel/Quit"})", 2, "entry 1: no menu item 'Fiel/Quit' (the menu bar holds File, Edit, "},
        {R"({"menu": "Object/Add Light Setup"})", 2,
         "entry 1: 'Object/Add Light Setup' is a menu, not one of its items (Standard, "},
        {R"({"menu": "File/Revert"})", 2, "entry 1: the menu item 'File/Revert' is disabled"},
        // Both close the window: nothing more is played into it.
        {R"({"menu": "File/Quit"}, {"select": "Title"})", 2, "entry 2: the window was closed by an earlier entry"},
        {R"({"menu": "File/Close"}, {"select": "Title"})", 2, "entry 2: the window was closed by an earlier entry"},
        {R"({"menu": ""})", 2, "entry 1: \"menu\" takes a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const plexatest::PlexaRun run = runPlexa("open " + hello + " --events " + quoted(script(c.entries)), true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(heapReport(run.output), "");
        if (*c.message) {
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
    }
}

TEST_F(OpenMenuEventsTest, TheSampleScriptDuplicatesTheTitleThroughTheEditMenuAddsAGroupAndQuits)
{
    const std::string out = _folder + "/menu.plxn";
    const plexatest::PlexaRun run =
        runPlexa("open " + hello + " --events " + quoted(plexatest::sourceFile("samples/hello/menu.json")) +
                     " --save " + quoted(out),
                 true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(heapReport(run.output), "");
    const std::string before = runPlexa("info " + hello).output;
    const std::string after = runPlexa("info " + quoted(out)).output;
    auto count = [](const std::string& text, const std::string& word) {
        int n = 0;
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    };
    EXPECT_NE(after.find("QVLayer \"Title copy\""), std::string::npos) << after;
    EXPECT_NE(after.find("QVLayer \"Group\""), std::string::npos) << after;
    EXPECT_EQ(count(after, "QVLayer \""), count(before, "QVLayer \"") + 2) << after;
}

} // namespace openmenueventstest
