/*
 * Checks that each request for an error dialog is counted at once under its title and text, while
 * the alert itself appears only when the main loop runs. The fixture installs a loop driven by
 * hand and an interaction that records alerts, so a test makes requests, drains the loop and then
 * reads what was shown. Whether an interface exists is read through the global theApp.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVShowErrorDialog.h>

#include <runtime/Interaction.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each test uses titles of its own: the counts last for the process.
class QVShowErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&_loop);
        rt::Interaction::install(&_interaction);
    }
    void TearDown() override
    {
        // A test may have pointed theApp at an application on its own stack, which is gone by now.
        theApp = nullptr;
        // Both installed pointers refer to members of the fixture, so they are withdrawn before
        // those are destroyed.
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(nullptr);
    }

    rt::ManualLoop _loop;
    rt::ScriptedInteraction _interaction;
};

TEST_F(QVShowErrorDialogTest, ShowOnceShowsTheFirstRequestOnlyButCountsEvery)
{
    struct Case {
        const char* title;
        bool showOnce;
        std::size_t shown; // after three requests
    };
    const Case cases[] = {{"once.png", true, 1}, {"always.png", false, 3}};
    for (const Case& c : cases) {
        // A fresh recorder for each row, so the alert count belongs to that row alone.
        _interaction = rt::ScriptedInteraction();
        for (int i = 0; i < 3; ++i)
            QVShowErrorDialog(c.title, "Footage exceeds ram threshold message", c.showOnce);
        EXPECT_TRUE(_interaction.alerts().empty()) << c.title << ": shown on the main loop, not at once";
        _loop.runUntilIdle();
        EXPECT_EQ(_interaction.alerts().size(), c.shown) << c.title;
        // Requests that show nothing still count: once.png has 1 alert and 3 requests.
        EXPECT_EQ(QVErrorDialogRequestCount(c.title, "Footage exceeds ram threshold message"), 3u) << c.title;
    }
    // The recorder was reset for the second row, so the alert found here is that of always.png.
    ASSERT_FALSE(_interaction.alerts().empty());
    const rt::Alert& alert = _interaction.alerts().front();
    EXPECT_EQ(alert.message, "always.png");
    EXPECT_EQ(alert.informativeText, "Footage exceeds ram threshold message");
    EXPECT_EQ(alert.style, rt::Alert::Style::warning);
    EXPECT_TRUE(alert.buttons.empty());
}

TEST_F(QVShowErrorDialogTest, PairsAreCountedApartAndTheButtonTextIsUsed)
{
    // "ab" + "c" and "a" + "bc" are two alerts.
    QVShowErrorDialog("ab", "c", true);
    // Both ask to be shown once, so a key made by joining the two strings, "abc" each time, would
    // swallow this alert.
    QVShowErrorDialog("a", "bc", true);
    const KWString ok("Continue");
    QVShowErrorDialog("with button", "text", true, &ok);
    _loop.runUntilIdle();
    ASSERT_EQ(_interaction.alerts().size(), 3u);
    EXPECT_EQ(_interaction.alerts()[2].buttons, std::vector<std::string>{"Continue"});
    EXPECT_EQ(QVErrorDialogRequestCount("ab", "c"), 1u);
    EXPECT_EQ(QVErrorDialogRequestCount("a", "bc"), 1u);
}

TEST_F(QVShowErrorDialogTest, WithoutInterfaceNothingIsCountedOrShown)
{
    QVApplication app;
    app.noUI = true;
    theApp = &app;
    QVShowErrorDialog("quiet.png", "message", false);
    _loop.runUntilIdle();
    EXPECT_TRUE(_interaction.alerts().empty());
    EXPECT_EQ(QVErrorDialogRequestCount("quiet.png", "message"), 0u);

    // With an interface the same alert goes through, even from a render thread.
    app.noUI = false;
    // The join ends the request before the loop is drained. The alert shows although it is a
    // once-only one, because the quiet request above was not counted.
    std::thread([] { QVShowErrorDialog("quiet.png", "message", true); }).join();
    _loop.runUntilIdle();
    EXPECT_EQ(_interaction.alerts().size(), 1u);
    EXPECT_EQ(QVErrorDialogRequestCount("quiet.png", "message"), 1u);
}

} // namespace
