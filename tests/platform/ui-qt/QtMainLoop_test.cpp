/*
 * Exercises the Qt-backed main loop through posted work, observers, timers, modal runs and failing
 * callbacks. The fixture makes a new loop for each test once the toolkit is up. Apart from the
 * first, the tests queue their work, enter a Qt event loop with runUntilDone() and leave it when a
 * callback calls done(). Callbacks record into variables of the test, which are checked after the
 * loop has ended, so a callback that never runs shows up as a hang rather than a failed
 * expectation.
 */
#include "support/QtWindowFixture.h"

#include <ui-qt/QtBackend.h>
#include <ui-qt/QtMainLoop.h>

#include <kernwell/KWException.h>
#include <runtime/Log.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui;

class QtMainLoopTest : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        // A fatal failure returns from here at once, so no loop is built without a running
        // toolkit.
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        loop = std::make_unique<qt::QtMainLoop>();
    }
    // Also fine after a test that has already reset the loop itself.
    void TearDown() override { loop.reset(); }

    // Runs the toolkit's loop until `done` is called from a callback.
    void runUntilDone()
    {
        QEventLoop events;
        // Refers to the local event loop, so it is set only for the duration of exec() and emptied
        // afterwards.
        quit = [&events] { events.quit(); };
        events.exec();
        quit = nullptr;
    }
    // Valid only while runUntilDone() is running; at other times quit is empty and the call throws
    // std::bad_function_call.
    void done() { quit(); }

    std::unique_ptr<qt::QtMainLoop> loop;
    std::function<void()> quit;
};

TEST_F(QtMainLoopTest, ItBecomesTheMainLoop)
{
    EXPECT_EQ(rt::MainLoop::main(), loop.get());
    EXPECT_TRUE(rt::MainLoop::isMainThread());
    EXPECT_EQ(loop->currentMode(), rt::kDefaultMode);
    // Destroying the loop must also withdraw it as the main loop, leaving no dangling pointer
    // behind.
    loop.reset();
    EXPECT_EQ(rt::MainLoop::main(), nullptr);
}

TEST_F(QtMainLoopTest, PostsRunInOrderOnTheMainThreadAndTheEndOfPassComesAfterThem)
{
    std::vector<std::string> log;
    const std::thread::id mainThread = std::this_thread::get_id();
    bool wrongThread = false;
    auto observer = rt::RunLoopObserver::create(rt::kActivityBeforeWaiting, false, 0,
                                                [&](rt::RunLoopObserver&, rt::RunLoopActivities) {
                                                    log.push_back("end of pass");
                                                    done();
                                                });
    std::thread worker([&] {
        for (const char* name : {"a", "b", "c"})
            loop->post([&, name] {
                wrongThread = wrongThread || std::this_thread::get_id() != mainThread;
                log.push_back(name);
                // Added from the first callback, when the log holds just "a", so the observer
                // reports the end of the pass that is running the posts and not an earlier one.
                if (log.size() == 1)
                    loop->addObserver(observer, rt::kCommonModes);
            });
    });
    // Joining first means all three posts are queued before the loop starts, which makes the
    // expected order fixed.
    worker.join();
    runUntilDone();
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "end of pass"}));
}

TEST_F(QtMainLoopTest, PostAndWaitFromAWorkerBlocksUntilTheMainThreadRanItAndCarriesItsException)
{
    int ran = 0;
    std::string caught;
    std::thread worker([&] {
        loop->postAndWait([&] { ++ran; });
        try {
            loop->postAndWait([] { throw std::runtime_error("refused"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        // Posted rather than called, because quit belongs to the main thread and may not be set
        // yet when the worker starts.
        loop->post([&] { done(); });
    });
    // The loop has to run before the join: the worker blocks in postAndWait() until this thread
    // serves it, so joining first would deadlock.
    runUntilDone();
    worker.join();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(caught, "refused");
}

TEST_F(QtMainLoopTest, AFailingCallbackIsLoggedAndTheLoopGoesOn)
{
    // Static so that the sink, which captures nothing, can reach it; cleared because it outlives a
    // single run of the test.
    static std::vector<std::string> logged;
    logged.clear();
    const rt::Log::Sink previous =
        rt::Log::setSink([](rt::LogLevel, const std::string& message) { logged.push_back(message); });
    bool after = false;
    loop->post([] { throw KWException("broken work"); });
    loop->post([&] {
        after = true;
        done();
    });
    runUntilDone();
    // Restored before the assertions, since a failing ASSERT leaves the test early.
    rt::Log::setSink(previous);
    EXPECT_TRUE(after);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("broken work"), std::string::npos) << logged[0];
}

TEST_F(QtMainLoopTest, TimersFireInTheirModesOnlyAndARunModalAnswersItsStopCode)
{
    std::vector<std::string> log;
    auto modalTimer = rt::RunLoopTimer::create(0, false, [&](rt::RunLoopTimer&) {
        log.push_back("modal timer in mode " + std::to_string(loop->currentMode()));
        // The code given here is what runModal() returns below, hence "modal run answered 7".
        loop->stopModal(7);
    });
    auto defaultTimer = rt::RunLoopTimer::create(0.001, false, [&](rt::RunLoopTimer&) {
        log.push_back("default timer");
        // The modal-panel timer has been due since before this one was: it
        // must still be waiting for its mode.
        const int code = loop->runModal(rt::kModalPanelMode);
        log.push_back("modal run answered " + std::to_string(code));
        log.push_back("back in mode " + std::to_string(loop->currentMode()));
        done();
    });
    loop->addTimer(modalTimer, rt::kModalPanelMode);
    loop->addTimer(defaultTimer, rt::kDefaultMode);
    runUntilDone();
    EXPECT_EQ(log, (std::vector<std::string>{"default timer", "modal timer in mode 4", "modal run answered 7",
                                             "back in mode 1"}));
}

TEST_F(QtMainLoopTest, AModalDialogRunsInTheModalPanelModeAndAHeldButtonInEventTracking)
{
    // A repeating common-mode timer reports the mode of each pass it sees.
    struct Case {
        const char* what;
        rt::RunLoopModes expected;
    };
    std::vector<rt::RunLoopModes> seen;
    QWidget widget;
    widget.resize(100, 100);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    loop->post([&] {
        QDialog dialog(&widget);
        dialog.setModal(true);
        // Registered for the modal panel mode alone, so it fires only if exec() switches the mode;
        // otherwise the dialog would stay open and the test would hang.
        auto closer = rt::RunLoopTimer::create(0.001, false, [&](rt::RunLoopTimer&) {
            seen.push_back(loop->currentMode());
            dialog.done(3);
        });
        loop->addTimer(closer, rt::kModalPanelMode);
        const int answer = dialog.exec();
        // The dialog's answer, 3, is stored among the modes so that its place in the sequence is
        // checked too.
        seen.push_back(static_cast<rt::RunLoopModes>(answer));
        // Each further step is posted from the one before, so the mode is read in a later
        // callback, after the press or release has been handled. These callbacks use only objects
        // of the test's scope, as the dialog is gone by then.
        loop->post([&] {
            seen.push_back(loop->currentMode());
            QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(50, 50));
            loop->post([&] {
                seen.push_back(loop->currentMode());
                QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(50, 50));
                loop->post([&] {
                    seen.push_back(loop->currentMode());
                    done();
                });
            });
        });
    });
    runUntilDone();
    const std::vector<Case> cases = {
        {"inside the dialog", rt::kModalPanelMode},
        {"the dialog's answer", 3},
        {"after the dialog", rt::kDefaultMode},
        {"with the button held", rt::kEventTrackingMode},
        {"after the release", rt::kDefaultMode},
    };
    // Must hold before the loop, which indexes both lists together.
    ASSERT_EQ(seen.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[i], cases[i].expected) << cases[i].what;
}

} // namespace
