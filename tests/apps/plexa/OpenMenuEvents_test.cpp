// plexa open --events chooses menu items of the window's bar with the
// pointer, as a user does, under an X server of the test's own: File > Quit
// and File > Close end the run cleanly (status 0, no report on standard
// error: the sanitizer builds write theirs there), the Edit and Object menus'
// items change the project the run saves, and a path that names no item is
// an error that names it. The save question Quit and Close ask of a modified
// project is answered by the answer entry after them; a question left
// unanswered, or an answer with no question, ends the run with status 2.

#include "PlexaTestRun.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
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
        {R"({"menu": "File/Quitt"})", 2, "entry 1: no menu item 'File/Quitt' (File holds New…, Open…, Open Recent, Save, "},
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

TEST_F(OpenMenuEventsTest, TheSaveQuestionOfAModifiedProjectIsAnsweredByTheNextEntryAndNeverHangsTheRun)
{
    // Each case edits a copy of the sample (the title duplicated), so that
    // Quit and Close ask; "out" is what --save wrote, "file" the copy itself.
    const std::string edit = R"({"select": "Title"}, {"menu": "Edit/Duplicate"}, )";
    const std::string question =
        "the question 'Do you want to save the changes made to the document \u201chello\u201d?' (buttons Save, "
        "Cancel, Don't Save)";
    struct Case {
        std::string entries;
        int exitCode;
        std::string message; // on standard error; empty: none asked for
        bool fileDuplicated; // the copy itself holds "Title copy"
        bool outDuplicated;  // --save wrote the edited project
    };
    const Case cases[] = {
        // Save writes the file itself, as File > Save does; --save the same.
        {edit + R"({"menu": "File/Quit"}, {"answer": "Save"})", 0, "", true, true},
        {edit + R"({"menu": "File/Quit"}, {"answer": "Don't Save"})", 0, "", false, true},
        {edit + R"({"menu": "File/Close"}, {"answer": "Don't Save"})", 0, "", false, true},
        // Cancel keeps the window: the next entries play into it, and the
        // next Quit asks again.
        {edit + R"({"menu": "File/Quit"}, {"answer": "Cancel"}, {"menu": "Object/New Group"}, )"
                R"({"menu": "File/Quit"}, {"answer": "Don't Save"})",
         0, "", false, true},
        // Unanswered: the question is cancelled and named, nothing saved.
        {edit + R"({"menu": "File/Quit"})", 2, "entry 3: no {\"answer\": BUTTON} entry follows to answer " + question,
         false, false},
        {edit + R"({"menu": "File/Quit"}, {"answer": "Maybe"})", 2, "entry 4: no button 'Maybe' in " + question,
         false, false},
        // Save As on the project's own name: the panel gives the typed name
        // the project's extension, so it asks whether to replace the file;
        // "Yes" saves it there (Quit then has nothing to ask), and with no
        // answer for that question the run ends naming it, nothing written.
        {edit + R"({"menu": "File/Save As…"}, {"answer": "Save"}, {"answer": "Yes"}, {"menu": "File/Quit"})", 0, "",
         true, true},
        {edit + R"({"menu": "File/Save As…"}, {"answer": "Save"})", 2,
         "entry 3: no {\"answer\": BUTTON} entry follows to answer the question 'hello.plxn already exists.", false,
         false},
        // The Save As dialog is answered the same way.
        {R"({"menu": "File/Save As…"}, {"answer": "Cancel"}, {"menu": "File/Quit"})", 0, "", false, false},
        {R"({"menu": "File/Save As…"})", 2,
         "entry 1: no {\"answer\": BUTTON} entry follows to answer the question 'Save As' (buttons Save, Cancel)",
         false, false},
        // Answers with no question shown.
        {R"({"answer": "Save"})", 2, "entry 1: no question is shown to answer with 'Save'", false, false},
        {R"({"select": "Title"}, {"answer": "Cancel"}, {"menu": "File/Quit"})", 2,
         "entry 2: no question is shown to answer with 'Cancel'", false, false},
        {R"({"menu": "File/Quit"}, {"answer": "Don't Save"})", 2,
         "entry 2: no question is shown to answer with 'Don't Save'", false, false},
    };
    const std::string sample = plexatest::sourceFile("samples/hello/hello.plxn");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const std::string folder = _folder + "/case" + std::to_string(++n);
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/hello.plxn", out = folder + "/out.plxn";
        std::filesystem::copy_file(sample, file);
        std::filesystem::copy_file(plexatest::sourceFile("samples/hello/hello.png"), folder + "/hello.png");
        const plexatest::PlexaRun run = runPlexa(
            "open " + quoted(file) + " --events " + quoted(script(c.entries)) + " --save " + quoted(out), true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(heapReport(run.output), "");
        if (!c.message.empty()) {
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
        const std::string inFile = runPlexa("info " + quoted(file)).output;
        EXPECT_EQ(inFile.find("QVLayer \"Title copy\"") != std::string::npos, c.fileDuplicated) << inFile;
        EXPECT_EQ(std::filesystem::exists(out), c.exitCode == 0);
        if (std::filesystem::exists(out)) {
            const std::string inOut = runPlexa("info " + quoted(out)).output;
            EXPECT_EQ(inOut.find("QVLayer \"Title copy\"") != std::string::npos, c.outDuplicated) << inOut;
        }
    }
}

} // namespace openmenueventstest
