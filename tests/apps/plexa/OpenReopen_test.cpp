// The window program remembers the projects open when it quits and reopens
// them at its next start without FILE, under an X server of the test's own:
// File > Quit stores the open projects' file URLs under the user default
// "NSDocumentController::DocumentsOpenAtExit"; a start without FILE opens
// them again (the project window shows the first that opens), else the
// project closed last ("QVObjCDocument::DocumentOpenLast"), else the
// template browser comes. Entries that no longer open are passed over and
// never stop the start; a project named on the command line, or
// --templates, is opened instead of the remembered ones. Projects are kept
// by their absolute paths, also when named relative to the folder the
// program started in. A run's end stores the projects open then, which is
// how a run shows what it reopened.

#include "PlexaTestRun.h"
#include "support/XvfbServer.h"

#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace openreopentest {

namespace fs = std::filesystem;
using plexatest::runPlexa;

constexpr const char* kOpenAtExitKey = "NSDocumentController::DocumentsOpenAtExit";
constexpr const char* kOpenLastKey = "QVObjCDocument::DocumentOpenLast";

const std::pair<std::uint32_t, std::uint32_t> kProjectWindow{1280, 800};
const std::pair<std::uint32_t, std::uint32_t> kTemplateBrowser{1100, 700};

class OpenReopenTest : public plexatest::ScratchFolderTest {
protected:
    OpenReopenTest() : ScratchFolderTest("plexa-reopen") {}
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(uitest::startProgramXvfb(error)) << error;
    }
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // Two projects of their own (copies of the hello sample with its
        // picture beside them).
        const fs::path sample = plexatest::sourceFile("samples/hello");
        fs::copy_file(sample / "hello.png", fs::path(_folder) / "hello.png");
        fs::copy_file(sample / "hello.plxn", first());
        fs::copy_file(sample / "hello.plxn", second());
    }
    /// The program's own user defaults (the scratch XDG_CONFIG_HOME).
    std::string defaultsFolder() const { return _folder + "/config/plexa"; }
    static std::string url(const std::string& path) { return "file://" + path; }
    /// The remembered projects, as the program stored them.
    std::vector<std::string> openAtExit() const
    {
        rt::UserDefaults defaults(defaultsFolder());
        std::vector<std::string> urls;
        if (const auto list = defaults.arrayForKey(kOpenAtExitKey))
            for (const rt::PropertyList& item : *list)
                urls.push_back(item.isString() ? item.string() : std::string("(not a string)"));
        return urls;
    }
    /// Starts from defaults that hold only `list` and `last` (none when empty).
    void remember(const std::vector<std::string>& list, const std::string& last) const
    {
        fs::remove_all(defaultsFolder());
        rt::UserDefaults defaults(defaultsFolder());
        rt::PropertyList::Array urls;
        for (const std::string& entry : list)
            urls.emplace_back(entry);
        if (!list.empty())
            defaults.setObject(kOpenAtExitKey, rt::PropertyList(std::move(urls)));
        if (!last.empty())
            defaults.setString(kOpenLastKey, last);
        ASSERT_TRUE(defaults.synchronize());
    }
    std::string script(const std::string& entries) const
    {
        const std::string path = _folder + "/events.json";
        std::ofstream(path) << "[" << entries << "]";
        return path;
    }
    std::string first() const { return _folder + "/first.plxn"; }
    std::string second() const { return _folder + "/second.plxn"; }
};

TEST_F(OpenReopenTest, QuitThroughTheFileMenuRemembersTheProjectAndTheNextStartReopensIt)
{
    const plexatest::PlexaRun quit =
        runPlexa("open " + quoted(first()) + " --events " + quoted(script(R"({"menu": "File/Quit"})")), true);
    ASSERT_EQ(quit.exitCode, 0) << quit.output;
    EXPECT_EQ(openAtExit(), std::vector<std::string>{url(first())}) << "Quit remembers the open project";

    // Started again without a project: the project window, not the browser,
    // and the project it shows is the one remembered.
    const std::string shot = _folder + "/reopened.png";
    const plexatest::PlexaRun again = runPlexa("open --screenshot " + quoted(shot), true);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(plexatest::pngSize(shot), kProjectWindow) << "the project window shows the reopened project";
    EXPECT_EQ(openAtExit(), std::vector<std::string>{url(first())}) << "the reopened project was open to the end";
}

TEST_F(OpenReopenTest, AProjectOpenedByARelativeNameIsRememberedByItsAbsolutePath)
{
    // Started in the projects' folder with the bare name, quit, then the
    // next start is made from elsewhere (the test's own folder).
    const plexatest::PlexaRun quit = runPlexa("open first.plxn --events " + quoted(script(R"({"menu": "File/Quit"})")),
                                              true, "cd " + quoted(_folder) + " && ");
    ASSERT_EQ(quit.exitCode, 0) << quit.output;
    EXPECT_EQ(openAtExit(), std::vector<std::string>{url(first())});
    EXPECT_EQ(rt::UserDefaults(defaultsFolder()).stringForKey(kOpenLastKey).value_or(""), url(first()))
        << "the project closed last, absolute too";
    const std::string shot = _folder + "/reopened.png";
    const plexatest::PlexaRun again = runPlexa("open --screenshot " + quoted(shot), true);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(plexatest::pngSize(shot), kProjectWindow);
    EXPECT_EQ(openAtExit(), std::vector<std::string>{url(first())});
}

TEST_F(OpenReopenTest, WhatNoLongerOpensIsPassedOverAndAGivenProjectOrTemplatesComeInstead)
{
    struct Case {
        const char* what;
        std::vector<std::string> list; // remembered at quit
        std::string last;              // closed last
        std::string arguments;         // after "open"
        std::pair<std::uint32_t, std::uint32_t> window;
        std::vector<std::string> openAtEnd; // as stored when the run ends
    };
    const std::string gone = _folder + "/gone.plxn";
    const Case cases[] = {
        {"nothing remembered but the project closed last", {}, url(second()), "", kProjectWindow, {url(second())}},
        {"two remembered, the first deleted", {url(gone), url(first())}, "", "", kProjectWindow, {url(first())}},
        {"both remembered, in their order", {url(second()), url(first())}, "", "", kProjectWindow,
         {url(second()), url(first())}},
        {"a plain path, an entry that is no file URL and a relative one",
         {"not a url", "file://relative/first.plxn", first()}, "", "", kProjectWindow, {url(first())}},
        {"nothing that opens any more: the browser", {url(gone)}, url(gone), "", kTemplateBrowser, {url(gone)}},
        {"nothing remembered: the browser", {}, "", "", kTemplateBrowser, {}},
        {"a project on the command line instead", {url(first())}, "", quoted(second()) + " ", kProjectWindow,
         {url(second())}},
        {"--templates instead", {url(first())}, "", "--templates ", kTemplateBrowser, {url(first())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(remember(c.list, c.last));
        const std::string shot = _folder + "/shot.png";
        fs::remove(shot);
        const plexatest::PlexaRun run = runPlexa("open " + c.arguments + "--screenshot " + quoted(shot), true);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(plexatest::pngSize(shot), c.window);
        EXPECT_EQ(openAtExit(), c.openAtEnd);
    }
}

} // namespace openreopentest
