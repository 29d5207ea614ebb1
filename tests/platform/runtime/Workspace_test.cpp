/*
 * Exercises how paths become file URLs and how those URLs reach desktop programs as argument
 * vectors. The reveal and open tests go through a subclass that replaces the process launch with a
 * recorder, so they check the exact arguments and the reaction to failures without starting
 * anything. One test calls the real launch with small Unix tools, and the last swaps the current
 * workspace for a recording one and expects the former back.
 */
#include <runtime/Workspace.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs nothing: records the argument vectors and answers from a script.
class ScriptedXdgWorkspace : public rt::XdgWorkspace {
public:
    std::vector<std::vector<std::string>> runs;
    std::vector<bool> answers;
    bool runForReal(const std::vector<std::string>& argv) { return rt::XdgWorkspace::run(argv); }

protected:
    bool run(const std::vector<std::string>& argv) override
    {
        runs.push_back(argv);
        // With the script empty or used up, a run succeeds; otherwise answers are consumed front
        // to back, one per run.
        const bool answer = answers.empty() ? true : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
};

// The tests run in a folder whose path needs no encoding.
std::string cwd()
{
    return std::filesystem::current_path().lexically_normal().string();
}

} // namespace

TEST(Workspace, FileURLsEncodeEverythingThatCouldBeReadAsSyntax)
{
    // Commas are encoded because the reveal call joins its URLs with them. Non-ASCII text is
    // encoded byte by byte, so C3 A9 becomes %C3%A9. Relative paths are made absolute, which keeps
    // a leading dash away from the start.
    const struct {
        std::string path;
        std::string url;
    } cases[] = {
        {"/tmp/a b.png", "file:///tmp/a%20b.png"},
        {"/tmp/x,y.mov", "file:///tmp/x%2Cy.mov"},
        {"/tmp/$(rm -rf ~);`id`.png", "file:///tmp/%24%28rm%20-rf%20~%29%3B%60id%60.png"},
        {"/tmp/caf\xC3\xA9/'q\"", "file:///tmp/caf%C3%A9/%27q%22"},
        {"/tmp/100%.png", "file:///tmp/100%25.png"},
        {"/tmp/../tmp/./a", "file:///tmp/a"},
        {"-rf", "file://" + cwd() + "/-rf"},
        {"--help me", "file://" + cwd() + "/--help%20me"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rt::Workspace::fileURL(c.path), c.url);
    }
}

TEST(Workspace, RevealAsksTheFileManagerThenFallsBackToTheFolders)
{
    const std::vector<std::string> paths = {"/media/a b/-x.png", "/media/a b/--y.png", "/other/z.png"};
    ScriptedXdgWorkspace workspace;

    // The file manager answers: one call, every path inside one argument.
    ASSERT_TRUE(workspace.revealInFileManager(paths));
    ASSERT_EQ(workspace.runs.size(), 1u);
    // Refers into runs, so it is valid only until the clear below.
    const std::vector<std::string>& dbus = workspace.runs[0];
    EXPECT_EQ(dbus.front(), "dbus-send");
    EXPECT_EQ(dbus[dbus.size() - 2],
              "array:string:file:///media/a%20b/-x.png,file:///media/a%20b/--y.png,file:///other/z.png");
    EXPECT_EQ(dbus.back(), "string:");

    // No file manager service: each folder once, through xdg-open.
    workspace.runs.clear();
    // The first answer fails dbus-send; the other two serve the folders. Three paths give two
    // opens because the first two share a folder.
    workspace.answers = {false, true, true};
    ASSERT_TRUE(workspace.revealInFileManager(paths));
    ASSERT_EQ(workspace.runs.size(), 3u);
    EXPECT_EQ(workspace.runs[1], (std::vector<std::string>{"xdg-open", "file:///media/a%20b"}));
    EXPECT_EQ(workspace.runs[2], (std::vector<std::string>{"xdg-open", "file:///other"}));

    // Nothing to show: nothing runs.
    workspace.runs.clear();
    EXPECT_FALSE(workspace.revealInFileManager({}));
    EXPECT_TRUE(workspace.runs.empty());
}

TEST(Workspace, OpeningPassesEachPathAsOneArgument)
{
    ScriptedXdgWorkspace workspace;
    workspace.answers = {true, false};
    EXPECT_FALSE(workspace.openWithDefaultApplication({"/m/-a.mov", "/m/b c.mov"})) << "one failed";
    ASSERT_EQ(workspace.runs.size(), 2u);
    EXPECT_EQ(workspace.runs[0], (std::vector<std::string>{"xdg-open", "file:///m/-a.mov"}));
    EXPECT_EQ(workspace.runs[1], (std::vector<std::string>{"xdg-open", "file:///m/b%20c.mov"}));
    // Starts at 1 since argv[0] is the program name.
    for (const auto& argv : workspace.runs)
        for (std::size_t i = 1; i < argv.size(); ++i)
            EXPECT_NE(argv[i][0], '-') << "no argument may read as an option";
}

TEST(Workspace, RunSpawnsWithoutAShellAndReportsTheExitStatus)
{
    ScriptedXdgWorkspace workspace;
    EXPECT_TRUE(workspace.runForReal({"true"}));
    EXPECT_FALSE(workspace.runForReal({"false"}));
    // A program that can't be found and an empty vector both come back as plain failure, not as an
    // exception.
    EXPECT_FALSE(workspace.runForReal({"plexa-no-such-program"}));
    EXPECT_FALSE(workspace.runForReal({}));
    // A shell would expand this into "true"; spawned directly it is a
    // program name that does not exist.
    EXPECT_FALSE(workspace.runForReal({"$(echo true)"}));
    // The argument reaches the program verbatim: test(1) sees one string.
    EXPECT_TRUE(workspace.runForReal({"test", "a b;c", "=", "a b;c"}));
}

TEST(Workspace, TheRecordingWorkspaceIsCurrentWhileInstalled)
{
    rt::Workspace* before = &rt::Workspace::current();
    {
        rt::RecordingWorkspace recording;
        // Declared after the recording, so it is destroyed first and the former workspace is
        // current again before the recording dies.
        rt::WorkspaceScope scope(recording);
        EXPECT_EQ(&rt::Workspace::current(), &recording);
        EXPECT_TRUE(rt::Workspace::current().revealInFileManager({"/a"}));
        // Later calls return this answer; they are still recorded when it is false.
        recording.answer = false;
        EXPECT_FALSE(rt::Workspace::current().openWithDefaultApplication({"/b"}));
        ASSERT_EQ(recording.calls.size(), 2u);
        EXPECT_EQ(recording.calls[1].kind, rt::RecordingWorkspace::Call::Kind::open);
    }
    EXPECT_EQ(&rt::Workspace::current(), before);
    // Without a scope installed, the current workspace is the XDG one.
    EXPECT_NE(dynamic_cast<rt::XdgWorkspace*>(before), nullptr);
}
