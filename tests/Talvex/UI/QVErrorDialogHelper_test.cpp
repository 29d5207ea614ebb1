/*
 * Checks the alert that QVErrorDialogHelper builds and the two ways it is shown, posted to the
 * main loop or begun as a sheet. The fixture installs a manual loop and a scripted interaction in
 * place of the real ones: a posted alert waits until a test runs the loop, and the tests read what
 * was shown from the interaction's records.
 */
#include <Talvex/UI/QVErrorDialogHelper.h>

#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include "platform/ui/FakeBackend.h"

#include <gtest/gtest.h>

namespace {

class QVErrorDialogHelperTest : public ::testing::Test {
protected:
    // The loop in use is read before the body installs another, so the destructor can put it back.
    QVErrorDialogHelperTest() : previousLoop(rt::MainLoop::main())
    {
        rt::MainLoop::install(&loop);
        rt::Interaction::install(&interaction);
    }
    ~QVErrorDialogHelperTest() override
    {
        // Both installed objects are members, so they are replaced here, before they are destroyed
        // and the installed pointers would dangle.
        rt::Interaction::install(nullptr);
        rt::MainLoop::install(previousLoop);
    }

    rt::MainLoop* previousLoop;
    rt::ManualLoop loop;
    rt::ScriptedInteraction interaction;
};

TEST_F(QVErrorDialogHelperTest, TheAlertHasTheTextsAndOneButtonWhenGiven)
{
    const rt::Alert withButton = QVErrorDialogHelper(KWString("Title"), KWString("Text"), KWString("Go")).alert();
    EXPECT_EQ(withButton.message, "Title");
    EXPECT_EQ(withButton.informativeText, "Text");
    EXPECT_EQ(withButton.style, rt::Alert::Style::warning);
    EXPECT_EQ(withButton.buttons, (std::vector<std::string>{"Go"}));
    EXPECT_TRUE(QVErrorDialogHelper(KWString("Title"), KWString("Text")).alert().buttons.empty());
}

TEST_F(QVErrorDialogHelperTest, PostedAlertsRunInALaterPassModallyWithoutAMainWindow)
{
    QVErrorDialogHelper::post(QVErrorDialogHelper(KWString("Title"), KWString("Text")));
    EXPECT_TRUE(interaction.alerts().empty()) << "posted, not shown at once";
    loop.runUntilIdle();
    ASSERT_EQ(interaction.alerts().size(), 1u);
    EXPECT_TRUE(interaction.sheetWindows().empty());
}

TEST_F(QVErrorDialogHelperTest, ASheetOnTheMainWindowUnlessAModalSessionRuns)
{
    uitest::FakeBackend backend;
    ui::Application application(backend, loop);
    ui::Window window(application, ui::Rect{0, 0, 200, 100});
    application.makeKey(&window);
    ASSERT_EQ(application.mainWindow(), &window);

    QVErrorDialogHelper(KWString("Sheet"), KWString("Text")).beginAlertSheet();
    ASSERT_EQ(interaction.sheetWindows().size(), 1u);
    EXPECT_EQ(interaction.sheetWindows()[0], &window);

    // The mode alone stands for a modal session; the main window is still there. It is set back
    // before the ASSERT, which would leave the test early on failure.
    loop.setMode(rt::kModalPanelMode);
    QVErrorDialogHelper(KWString("Modal"), KWString("Text")).beginAlertSheet();
    loop.setMode(rt::kDefaultMode);
    ASSERT_EQ(interaction.alerts().size(), 2u);
    EXPECT_EQ(interaction.alerts()[1].message, "Modal");
    EXPECT_EQ(interaction.sheetWindows().size(), 1u) << "the modal session's alert is no sheet";
}

} // namespace
