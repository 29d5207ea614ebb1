#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

rt::Alert alertWith(const char* title)
{
    rt::Alert alert;
    alert.title = title;
    alert.message = "message";
    alert.buttons = {"OK", "Cancel", "Other"};
    return alert;
}

TEST(Interaction, AnswersAreTheButtonNumbers)
{
    EXPECT_EQ(rt::kAlertFirstButton, 1000);
    EXPECT_EQ(rt::kAlertSecondButton, 1001);
    EXPECT_EQ(rt::kAlertThirdButton, 1002);
    // Without an interface the log answers the default button.
    rt::LogCapture capture;
    rt::LogInteraction log;
    EXPECT_EQ(log.runAlert(alertWith("Logged")), rt::kAlertFirstButton);
    EXPECT_TRUE(capture.contains("Logged: message"));
}

TEST(Interaction, AlertsFromOtherThreadsRunOnTheMainLoop)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    scripted.queueAnswer(rt::kAlertThirdButton);

    // On the main thread: at once.
    EXPECT_EQ(rt::Interaction::runAlertOnMainThread(alertWith("Here")), rt::kAlertThirdButton);

    // From a worker: posted, and the worker waits for the answer.
    scripted.queueAnswer(rt::kAlertSecondButton);
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = rt::Interaction::runAlertOnMainThread(alertWith("Worker")); });
    while (answer.load() == 0) {
        loop.waitUntilDue(0.05);
        loop.runOnePass();
    }
    worker.join();
    EXPECT_EQ(answer.load(), rt::kAlertSecondButton);

    // Posted without waiting: shown in a coming pass.
    std::thread([] { rt::Interaction::postAlert(alertWith("Sheet")); }).join();
    ASSERT_EQ(scripted.alerts().size(), 2u);
    loop.runUntilIdle();
    ASSERT_EQ(scripted.alerts().size(), 3u);
    EXPECT_EQ(scripted.alerts()[1].title, "Worker");
    EXPECT_EQ(scripted.alerts()[2].title, "Sheet");

    rt::Interaction::install(nullptr);
    rt::MainLoop::install(nullptr);
}

TEST(Interaction, WithoutAMainLoopAPostedAlertShowsAtOnce)
{
    rt::ScriptedInteraction scripted;
    rt::Interaction::install(&scripted);
    rt::MainLoop::install(nullptr);
    rt::Interaction::postAlert(alertWith("Now"));
    ASSERT_EQ(scripted.alerts().size(), 1u);
    EXPECT_EQ(scripted.alerts()[0].title, "Now");
    rt::Interaction::install(nullptr);
}

} // namespace

namespace {

TEST(Interaction, ModalQuestionsAnswerFromTheScriptOrCancel)
{
    rt::Question question;
    question.question = "Convert?";
    rt::LogInteraction log;
    EXPECT_EQ(log.runModalQuestion(question), rt::kQuestionCancel);
    rt::ScriptedInteraction scripted;
    scripted.queueQuestionAnswer(rt::kQuestionThirdChoice);
    EXPECT_EQ(scripted.runModalQuestion(question), rt::kQuestionThirdChoice);
    EXPECT_EQ(scripted.runModalQuestion(question), rt::kQuestionCancel) << "an empty script cancels";
    ASSERT_EQ(scripted.questions().size(), 2u);
    EXPECT_EQ(scripted.questions()[0].question, "Convert?");
    EXPECT_TRUE(scripted.alerts().empty());
}

} // namespace

TEST(Interaction, ScriptedSheetsCheckBoxesPanelsAndChoices)
{
    rt::ScriptedInteraction scripted;
    rt::Alert alert;
    alert.checkBoxTitle = "Include unused media";
    alert.checkBoxChecked = true;

    // Check boxes: the scripted state, then the box's own.
    scripted.queueCheckBoxState(false);
    bool checked = true;
    EXPECT_EQ(scripted.runAlertWithCheckBox(alert, checked), rt::kAlertFirstButton);
    EXPECT_FALSE(checked);
    checked = false;
    scripted.runAlertWithCheckBox(alert, checked);
    EXPECT_TRUE(checked);

    // Sheets answer through their completion and record their window.
    int window = 0;
    int answer = 0;
    scripted.queueAnswer(rt::kAlertThirdButton);
    scripted.beginSheet(alert, &window, [&](int a) { answer = a; });
    EXPECT_EQ(answer, rt::kAlertThirdButton);
    ASSERT_EQ(scripted.sheetWindows().size(), 1u);
    EXPECT_EQ(scripted.sheetWindows()[0], &window);
    EXPECT_EQ(scripted.alerts().size(), 3u);

    // Save panels: the scripted path with the panel's options, a cancel, then cancel.
    rt::SavePanel panel;
    panel.collectMethod = 1;
    panel.tagNames = {"Blue"};
    std::string folderSeen;
    panel.didChangeToDirectory = [&](const std::string& folder) { folderSeen = folder; };
    scripted.queueSavePanelPath("/work/shows/Show.plxn");
    scripted.queueSavePanelCancel();
    rt::SavePanelResult chosen = scripted.runSavePanel(panel);
    EXPECT_TRUE(chosen.ok);
    EXPECT_EQ(chosen.path, "/work/shows/Show.plxn");
    EXPECT_EQ(chosen.collectMethod, 1u);
    EXPECT_EQ(chosen.tagNames, std::vector<std::string>{"Blue"});
    EXPECT_EQ(folderSeen, "/work/shows");
    EXPECT_FALSE(scripted.runSavePanel(panel).ok);
    EXPECT_FALSE(scripted.runSavePanel(panel).ok);
    EXPECT_EQ(scripted.savePanels().size(), 3u);

    // Choices: an index, none, an index out of range (none), then none.
    rt::Choice choice;
    choice.items = {"newest", "older"};
    scripted.queueChoice(1);
    scripted.queueChoice(std::nullopt);
    scripted.queueChoice(2);
    EXPECT_EQ(scripted.runChoice(choice), std::optional<std::size_t>(1));
    EXPECT_EQ(scripted.runChoice(choice), std::nullopt);
    EXPECT_EQ(scripted.runChoice(choice), std::nullopt);
    EXPECT_EQ(scripted.runChoice(choice), std::nullopt);
    EXPECT_EQ(scripted.choicesShown().size(), 4u);

    scripted.beep();
    EXPECT_EQ(scripted.beepCount(), 1);
}

TEST(Interaction, WithoutAnInterfaceNothingIsChosen)
{
    rt::LogInteraction log;
    EXPECT_FALSE(log.runSavePanel(rt::SavePanel{}).ok);
    rt::Choice choice;
    choice.items = {"a"};
    EXPECT_EQ(log.runChoice(choice), std::nullopt);
    rt::Alert alert;
    alert.checkBoxChecked = true;
    bool checked = false;
    EXPECT_EQ(log.runAlertWithCheckBox(alert, checked), rt::kAlertFirstButton);
    EXPECT_TRUE(checked);
}
