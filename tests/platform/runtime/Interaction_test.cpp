#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
