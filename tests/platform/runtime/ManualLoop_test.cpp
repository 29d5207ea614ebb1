/*
 * Drives the run loop by hand and checks what runs in each pass, in which order and in which mode.
 * Tests add timers, posted work, idle work and observers, then run single passes, run until idle
 * or advance the loop's own clock, and compare a recorded trace. Within a pass, due timers come
 * first, then posted work, then the end-of-pass observers. Later tests cover modal runs, which run
 * passes inside a callback, and workers that post to the loop and may wait for it. Those need the
 * loop's thread to run a pass before it joins the worker.
 */
#include <runtime/ManualLoop.h>

#include <runtime/Log.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace rt;

namespace {

// Records what ran, in order, as one space-separated string.
struct Trace {
    std::string text;
    void operator()(const std::string& what)
    {
        // The space goes in front of every entry but the first, so the expected strings need no
        // trailing space.
        if (!text.empty())
            text += ' ';
        text += what;
    }
};

// The interval of 10 given at creation is overridden by the fire date set afterwards. The loop's
// clock starts at 0, so a date of zero or below is already due in the first pass. The trace is
// held by reference and must outlive the timer.
std::shared_ptr<RunLoopTimer> timerAt(double date, const std::string& name, Trace& trace)
{
    auto timer = RunLoopTimer::create(10, false, [&trace, name](RunLoopTimer&) { trace(name); });
    timer->setFireDate(date);
    return timer;
}

// The observer repeats, so it is called at the end of every pass until it is removed. Lower orders
// are called first.
std::shared_ptr<RunLoopObserver> beforeWaiting(int order, const std::string& name, Trace& trace)
{
    return RunLoopObserver::create(kActivityBeforeWaiting, true, order,
                                   [&trace, name](RunLoopObserver&, RunLoopActivities) { trace(name); });
}

// Marks the end of every pass with "|" (runs after every other end-of-pass observer).
void markPassEnds(ManualLoop& loop, Trace& trace)
{
    loop.addObserver(beforeWaiting(INT_MAX, "|", trace), kCommonModes);
}

// One row of the table: setup fills a fresh loop, and expected is the trace it must leave.
struct OrderCase {
    const char* name;
    std::function<void(ManualLoop&, Trace&)> setup;
    const char* expected; // passes of runUntilIdle, each ended by "|"
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManualLoopOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ManualLoopOrder, RunsEachPassInItsFixedOrder)
{
    ManualLoop loop;
    Trace trace;
    GetParam().setup(loop, trace);
    // Added after the setup so that, even against another observer of the same order, the mark
    // comes last.
    markPassEnds(loop, trace);
    loop.runUntilIdle();
    EXPECT_EQ(trace.text, GetParam().expected);
}

const OrderCase kOrderCases[] = {
    {"TimersByDateThenPostsThenObserversByOrder",
     [](ManualLoop& loop, Trace& trace) {
         // Posts and timers are mixed on purpose: the order of adding counts only within the posts
         // and between observers of equal order, here o5 and o5b. The timers go by date, -0.3
         // first, and o-1 precedes o5 though it was added later.
         loop.post([&trace] { trace("p1"); });
         loop.addTimer(timerAt(-0.1, "t-0.1", trace), kDefaultMode);
         loop.addTimer(timerAt(-0.3, "t-0.3", trace), kDefaultMode);
         loop.post([&trace] { trace("p2"); });
         loop.addTimer(timerAt(-0.2, "t-0.2", trace), kCommonModes);
         loop.addObserver(beforeWaiting(5, "o5", trace), kDefaultMode);
         loop.addObserver(beforeWaiting(-1, "o-1", trace), kDefaultMode);
         loop.addObserver(beforeWaiting(5, "o5b", trace), kDefaultMode);
     },
     "t-0.3 t-0.2 t-0.1 p1 p2 o-1 o5 o5b |"},
    {"TimersOfOneDateInTheOrderTheyWereAdded",
     [](ManualLoop& loop, Trace& trace) {
         // The names are out of alphabetical order so that sorting by name could not pass for
         // keeping the order of adding.
         loop.addTimer(timerAt(0, "b", trace), kDefaultMode);
         loop.addTimer(timerAt(0, "a", trace), kDefaultMode);
         loop.addTimer(timerAt(0, "c", trace), kDefaultMode);
     },
     "b a c |"},
    {"WorkPostedDuringAPassRunsInTheNextPass",
     [](ManualLoop& loop, Trace& trace) {
         // The timer runs first and posts p4, then p1 posts p3. Both wait for the second pass and
         // keep the order of posting, hence "p4 p3". Work that keeps posting itself can therefore
         // not hold up a pass.
         loop.post([&loop, &trace] {
             trace("p1");
             loop.post([&trace] { trace("p3"); });
         });
         loop.post([&trace] { trace("p2"); });
         loop.addTimer(RunLoopTimer::create(0, false,
                                            [&loop, &trace](RunLoopTimer&) {
                                                trace("t");
                                                loop.post([&trace] { trace("p4"); });
                                            }),
                       kDefaultMode);
     },
     "t p1 p2 | p4 p3 |"},
    {"IdleWorkWaitsForAPassWithNothingElse",
     [](ManualLoop& loop, Trace& trace) {
         // The first pass has p to run, so both idle items are held back, even i1, which was
         // posted earlier. The second pass has nothing else and runs both.
         loop.postWhenIdle("i1", [&trace] { trace("i1"); });
         loop.post([&trace] { trace("p"); });
         loop.postWhenIdle("i2", [&trace] { trace("i2"); });
     },
     "p | i1 i2 |"},
    {"PostsOfOtherModesKeepTheirPlace",
     [](ManualLoop& loop, Trace& trace) {
         // The tracking post stays queued and is not due in the default mode, so runUntilIdle ends
         // without it and it does not block the post behind it.
         loop.post([&trace] { trace("tracking"); }, kEventTrackingMode);
         loop.post([&trace] { trace("default"); }, kDefaultMode);
     },
     "default |"},
};

// The generator makes the case name part of the test name. GoogleTest allows only letters, digits
// and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Cases, ManualLoopOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(ManualLoop, EndOfPassObserverDeliversTheFlagsOfAPassOnce)
{
    // The pattern of a per-document notification hub: the first post of a
    // pass arms an end-of-pass observer, which disarms itself when it delivers.
    ManualLoop loop;
    unsigned pending = 0;
    std::vector<unsigned> delivered;
    std::shared_ptr<RunLoopObserver> observer;
    observer = RunLoopObserver::create(kActivityBeforeWaiting | kActivityExit, true, 0,
                                       [&](RunLoopObserver&, RunLoopActivities) {
                                           // Disarms before delivering, so the next post can arm
                                           // the observer again. The lambda reaches the observer
                                           // through the variable declared above, which is filled
                                           // only after the lambda has been made.
                                           loop.removeObserver(observer, kCommonModes);
                                           if (pending)
                                               delivered.push_back(pending);
                                           pending = 0;
                                       });
    auto postFlags = [&](unsigned flags) {
        // Must be read before the flags are merged, because afterwards pending is no longer zero
        // and the observer would not be armed.
        const bool first = pending == 0;
        pending |= flags;
        if (first && flags) {
            loop.addObserver(observer, kCommonModes);
            loop.addObserver(observer, kDefaultMode); // twice: still one call per activity
        }
    };

    loop.post([&] { postFlags(0x8); });
    loop.post([&] { postFlags(0x10); });
    loop.runOnePass();
    // Two posts in one pass arrive as one delivery: 0x8 | 0x10 = 0x18.
    EXPECT_EQ(delivered, (std::vector<unsigned>{0x18}));

    loop.runOnePass(); // disarmed: nothing more
    EXPECT_EQ(delivered.size(), 1u);

    loop.post([&] { postFlags(0x2); }, kEventTrackingMode);
    // The post above is for the tracking mode, so it becomes due only after this switch. The
    // observer was added to the common modes and is therefore called here as well.
    loop.setMode(kEventTrackingMode);
    loop.runOnePass();
    EXPECT_EQ(delivered, (std::vector<unsigned>{0x18, 0x2}));
}

// Changing the mode exits the old one and enters the new one. A modal run only adds its own entry
// and exit: the mode around it is neither left nor entered again.
TEST(ManualLoop, EntryAndExitFollowModeChangesAndModalRuns)
{
    ManualLoop loop;
    std::vector<std::pair<RunLoopActivities, RunLoopModes>> seen;
    auto observer = RunLoopObserver::create(kActivityEntry | kActivityExit, true, 0,
                                            [&](RunLoopObserver&, RunLoopActivities activity) {
                                                seen.emplace_back(activity, loop.currentMode());
                                            });
    loop.addObserver(observer, kCommonModes);
    loop.setMode(kEventTrackingMode);
    // Posted before the run starts because runModal does not return until it is stopped. The code
    // given to stopModal is what runModal answers.
    loop.post([&] { loop.stopModal(3); }, kModalPanelMode);
    EXPECT_EQ(loop.runModal(kModalPanelMode), 3);
    EXPECT_EQ(loop.currentMode(), kEventTrackingMode);
    const std::vector<std::pair<RunLoopActivities, RunLoopModes>> expected = {
        {kActivityExit, kDefaultMode},      {kActivityEntry, kEventTrackingMode},
        {kActivityEntry, kModalPanelMode}, {kActivityExit, kModalPanelMode}};
    EXPECT_EQ(seen, expected);
}

TEST(ManualLoop, CallbacksOfOtherModesWaitThroughAModalRunAndRunAfter)
{
    ManualLoop loop;
    Trace trace;
    auto at = [&](const std::string& what) { trace(what + "@" + std::to_string(int(loop.now()))); };
    // Falls due at 1, in the middle of the modal run, but belongs to another mode. It fires after
    // the run and late, which the trace shows as "default-timer@2".
    loop.addTimer(RunLoopTimer::create(1.0, false, [&](RunLoopTimer&) { at("default-timer"); }), kDefaultMode);
    loop.addTimer(RunLoopTimer::create(2.0, false,
                                       [&](RunLoopTimer&) {
                                           at("modal-timer");
                                           loop.post([&] { trace("default-post"); }, kDefaultMode);
                                           loop.stopModal(7);
                                       }),
                  kModalPanelMode);
    int code = 0;
    loop.post([&] {
        trace("open");
        // The modal run happens inside this posted item, so the outer runOnePass returns only
        // after the run has ended and "closed" has been traced.
        code = loop.runModal(kModalPanelMode);
        trace("closed");
    });
    loop.runOnePass();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(loop.now(), 2.0); // the modal run slept until its own timer
    EXPECT_EQ(trace.text, "open modal-timer@2 closed");
    // Back in the default mode, the overdue timer comes before the post because timers lead each
    // pass.
    loop.runUntilIdle();
    EXPECT_EQ(trace.text, "open modal-timer@2 closed default-timer@2 default-post");
}

// The outer run, in modal panel mode, starts an inner one in event tracking mode. The inner run
// ends with 2 and its code is stored first; then the outer is stopped with 1, which gives {2, 1}.
TEST(ManualLoop, NestedModalRunsAnswerTheirOwnCodes)
{
    ManualLoop loop;
    std::vector<int> codes;
    loop.post(
        [&] {
            loop.post([&] { loop.stopModal(2); }, kEventTrackingMode);
            codes.push_back(loop.runModal(kEventTrackingMode));
            // The inner run must put back the mode it interrupted, or the work of the outer run
            // would no longer be due.
            EXPECT_EQ(loop.currentMode(), kModalPanelMode);
            loop.stopModal(1);
        },
        kModalPanelMode);
    codes.push_back(loop.runModal(kModalPanelMode));
    EXPECT_EQ(codes, (std::vector<int>{2, 1}));
    EXPECT_EQ(loop.currentMode(), kDefaultMode);
}

TEST(ManualLoop, ModalRunWithNothingLeftToRunGivesUp)
{
    ManualLoop loop;
    // A modal run normally waits for a stop from another thread. The limit of zero keeps this test
    // from sitting through that wait.
    loop.setModalWaitLimit(0);
    LogCapture log;
    EXPECT_EQ(loop.runModal(kModalPanelMode), kModalResponseAbort);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{
                  "ManualLoop::runModal: nothing left to run and nobody stopped the modal run; giving up"});
    // Giving up must restore the mode just as a proper stop does.
    EXPECT_EQ(loop.currentMode(), kDefaultMode);
}

TEST(ManualLoop, AdvanceFiresTimersAtTheirOwnDatesInOrder)
{
    ManualLoop loop;
    Trace trace;
    // std::to_string gives "0.400000" for 0.4, and the first four characters keep two decimals,
    // "0.40".
    auto stamp = [&](const std::string& name) { trace(name + "@" + std::to_string(loop.now()).substr(0, 4)); };
    loop.addTimer(RunLoopTimer::create(1.0, true, [&](RunLoopTimer&) { stamp("r"); }), kDefaultMode);
    loop.addTimer(RunLoopTimer::create(2.5, false, [&](RunLoopTimer&) { stamp("once"); }), kDefaultMode);
    loop.performAfter(0.4, [&] { stamp("p0.4"); });
    loop.performAfter(0.01, [&] { stamp("p0.01"); });
    loop.performAfter(0, [&] { stamp("p0"); });
    // The clock moves from one due date to the next rather than jumping to the end, so each
    // callback sees its own time. The repeating timer fires at 1, 2 and 3, with the single one at
    // 2.5 in between, and the clock then stops at 3.2.
    loop.advance(3.2);
    EXPECT_EQ(trace.text, "p0@0.00 p0.01@0.01 p0.4@0.40 r@1.00 r@2.00 once@2.50 r@3.00");
    EXPECT_DOUBLE_EQ(loop.now(), 3.2);
}

TEST(ManualLoop, CancelPerformStopsWhatHasNotRunYet)
{
    ManualLoop loop;
    Trace trace;
    const PerformId delayed = loop.performAfter(0.5, [&] { trace("delayed"); });
    const PerformId idle = loop.postWhenIdle("idle", [&] { trace("idle"); });
    const PerformId fired = loop.performAfter(0.1, [&] { trace("fired"); });
    // At time 0 nothing else is due, so the idle work runs first; "fired" follows at 0.1. The item
    // set for 0.5 is still waiting and can be cancelled.
    loop.advance(0.2);
    EXPECT_EQ(trace.text, "idle fired");

    EXPECT_TRUE(loop.cancelPerform(delayed));
    EXPECT_FALSE(loop.cancelPerform(delayed)); // already cancelled
    EXPECT_FALSE(loop.cancelPerform(fired));   // already ran
    EXPECT_FALSE(loop.cancelPerform(idle));    // already ran
    // Zero is no valid id: it is what postWhenIdle answers when it drops a repeated name.
    EXPECT_FALSE(loop.cancelPerform(0));
    const PerformId idle2 = loop.postWhenIdle("idle", [&] { trace("idle2"); });
    EXPECT_NE(idle2, idle);
    EXPECT_TRUE(loop.cancelPerform(idle2));
    // Goes well past 0.5, so a cancelled item that was still queued would show in the trace.
    loop.advance(1);
    EXPECT_EQ(trace.text, "idle fired");
}

TEST(ManualLoop, CancelFromInsideThePassThatWouldRunIt)
{
    ManualLoop loop;
    Trace trace;
    // Captured by reference because the id is known only after the first item has been scheduled.
    // Both items are due in the same pass, so the cancel must also reach work that is already due.
    PerformId second = 0;
    loop.performAfter(0, [&] {
        trace("first");
        EXPECT_TRUE(loop.cancelPerform(second));
    });
    second = loop.performAfter(0, [&] { trace("second"); });
    loop.runUntilIdle();
    EXPECT_EQ(trace.text, "first");
}

TEST(ManualLoop, IdlePostsCoalesceByName)
{
    ManualLoop loop;
    Trace trace;
    EXPECT_NE(loop.postWhenIdle("filesystemChanged", [&] { trace("a"); }), 0u);
    // A post under a name that is still waiting is dropped and answers 0, so "b" never runs.
    // Passing false, as for "c" below, queues it regardless.
    EXPECT_EQ(loop.postWhenIdle("filesystemChanged", [&] { trace("b"); }), 0u);
    EXPECT_NE(loop.postWhenIdle("filesystemChanged", [&] { trace("c"); }, false), 0u);
    EXPECT_NE(loop.postWhenIdle("other", [&] { trace("d"); }), 0u);
    loop.runUntilIdle();
    EXPECT_EQ(trace.text, "a c d");
    // Once delivered, the name is free again.
    EXPECT_NE(loop.postWhenIdle("filesystemChanged", [&] { trace("e"); }), 0u);
    loop.runUntilIdle();
    EXPECT_EQ(trace.text, "a c d e");
}

TEST(ManualLoop, RunUntilIdleStopsAnEndlessRepeat)
{
    ManualLoop loop;
    // Each pass ends by posting work for the next, so the loop never becomes idle. The limit of 5
    // passes ends the run, and the log says so.
    auto observer = RunLoopObserver::create(kActivityBeforeWaiting, true, 0, [&](RunLoopObserver&, RunLoopActivities) {
        loop.post([] {});
    });
    loop.addObserver(observer, kCommonModes);
    loop.post([] {});
    LogCapture log;
    EXPECT_EQ(loop.runUntilIdle(5), 5);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ManualLoop::runUntilIdle: work is still due after 5 passes"});
}

TEST(ManualLoop, ObserversMayRemoveThemselvesAndOthersWhileCalled)
{
    ManualLoop loop;
    Trace trace;
    // Declared ahead of the lambdas, which refer to them while removing observers.
    std::shared_ptr<RunLoopObserver> first, second, third;
    first = RunLoopObserver::create(kActivityBeforeWaiting, true, 0, [&](RunLoopObserver&, RunLoopActivities) {
        trace("first");
        loop.removeObserver(first, kCommonModes);
        // The second observer is due later in the same round of calls. Removing it now must keep
        // it from being called, not just drop it from later passes.
        loop.removeObserver(second, kCommonModes);
    });
    second = beforeWaiting(1, "second", trace);
    // Created without repeating, so it becomes invalid after its one call and the second pass adds
    // nothing.
    third = RunLoopObserver::create(kActivityBeforeWaiting, false, 2,
                                    [&](RunLoopObserver&, RunLoopActivities) { trace("one-shot"); });
    loop.addObserver(first, kCommonModes);
    loop.addObserver(second, kCommonModes);
    loop.addObserver(third, kCommonModes);
    loop.runOnePass();
    loop.runOnePass();
    EXPECT_EQ(trace.text, "first one-shot");
    EXPECT_FALSE(third->isValid());
    // The loop no longer holds any of them.
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 1);
    EXPECT_EQ(third.use_count(), 1);
}

TEST(ManualLoop, PassesStartWithAfterWaitingOnceTheLoopHasSlept)
{
    ManualLoop loop;
    Trace trace;
    auto observer = RunLoopObserver::create(kActivityAll, true, 0, [&](RunLoopObserver&, RunLoopActivities activity) {
        switch (activity) {
        case kActivityAfterWaiting: trace("after-waiting"); break;
        case kActivityBeforeTimers: trace("timers"); break;
        case kActivityBeforeSources: trace("sources"); break;
        case kActivityBeforeWaiting: trace("before-waiting"); break;
        // Entry and exit activities would land here as "?". None are expected, because plain
        // passes do not change the mode.
        default: trace("?");
        }
    });
    loop.addObserver(observer, kDefaultMode);
    loop.runOnePass();
    loop.runOnePass();
    // The first pass has no "after-waiting" because the loop has not slept before it.
    EXPECT_EQ(trace.text, "timers sources before-waiting after-waiting timers sources before-waiting");
}

TEST(ManualLoop, AnExceptionInACallbackIsLoggedAndTheLoopGoesOn)
{
    ManualLoop loop;
    Trace trace;
    loop.post([] { throw std::runtime_error("boom"); });
    loop.post([&] { trace("after"); });
    // Added last, yet its message is logged first, because timers run before posts. The
    // KWIOException is logged with its class name, the standard exception with its text only.
    loop.addTimer(RunLoopTimer::create(0, false, [](RunLoopTimer&) { throw KWIOException("disk gone"); }),
                  kDefaultMode);
    LogCapture log;
    loop.runOnePass();
    EXPECT_EQ(trace.text, "after");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "MainLoop: an exception escaped a timer: KWIOException: disk gone",
                                  "MainLoop: an exception escaped posted work: boom"}));
}

TEST(ManualLoop, PostFromAWorkerThreadRunsOnTheLoopsThread)
{
    ManualLoop loop;
    std::thread::id ranOn;
    std::thread worker([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
    // The worker may not have posted yet, so this waits until work is due. The 30 seconds are only
    // an upper bound that keeps a failure from hanging the test.
    ASSERT_TRUE(loop.waitUntilDue(30));
    loop.runOnePass();
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(ManualLoop, PostAndWaitFromAWorkerBlocksUntilAPassRunsIt)
{
    ManualLoop loop;
    int value = 0;
    bool workerSawValue = false;
    std::thread worker([&] {
        loop.postAndWait([&] { value = 42; });
        // Read on the worker right after the wait. If postAndWait returned before the work had
        // run, the value would still be 0.
        workerSawValue = value == 42;
    });
    ASSERT_TRUE(loop.waitUntilDue(30));
    // The pass has to come before the join, since the worker is blocked until its work has run.
    loop.runOnePass();
    worker.join();
    EXPECT_TRUE(workerSawValue);
}

TEST(ManualLoop, PostAndWaitHandsTheExceptionToTheWaiter)
{
    ManualLoop loop;
    std::string caught;
    std::thread worker([&] {
        try {
            loop.postAndWait([] { KW_THROW(KWNotFoundException, "no such layer"); });
        } catch (const KWNotFoundException& e) {
            caught = e.message().toUTF8();
        }
    });
    ASSERT_TRUE(loop.waitUntilDue(30));
    LogCapture log;
    loop.runOnePass();
    worker.join();
    EXPECT_EQ(caught, "no such layer");
    // The exception belongs to the waiting worker, which catches it. It must not be logged as
    // well, unlike one thrown by plain posted work.
    EXPECT_TRUE(log.messages().empty());
}

TEST(ManualLoop, PostAndWaitFailsWhenTheLoopGoesAwayFirst)
{
    auto loop = std::make_unique<ManualLoop>();
    std::string caught;
    std::thread worker([&] {
        try {
            loop->postAndWait([] {});
        } catch (const KWException& e) {
            caught = e.message().toUTF8();
        }
    });
    ASSERT_TRUE(loop->waitUntilDue(30));
    // Destroyed only once the work is queued, so the worker is already waiting when the loop goes.
    // The waiter is released with an exception instead of being left blocked for good.
    loop.reset();
    worker.join();
    EXPECT_EQ(caught, "MainLoop::postAndWait: the loop was destroyed before the work ran");
}

TEST(ManualLoop, PostAndWaitOnTheLoopsThreadRunsAtOnce)
{
    ManualLoop loop;
    bool ran = false;
    // Queuing and then waiting here would block the one thread that can run the work, so it runs
    // directly and nothing is left in the queue.
    loop.postAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(loop.hasDueWork());
}

TEST(ManualLoop, ModalRunWaitsForAStopFromAnotherThread)
{
    ManualLoop loop;
    std::thread worker;
    // The worker is started from inside the modal run, so its stop cannot come too early. With
    // nothing else queued, runModal has to wait for the other thread rather than give up.
    loop.post([&] { worker = std::thread([&] { loop.stopModal(9); }); }, kModalPanelMode);
    EXPECT_EQ(loop.runModal(kModalPanelMode), 9);
    worker.join();
}

TEST(ManualLoop, RejectsContractViolations)
{
    ManualLoop loop;
    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    // Each call breaks one rule: work that is an empty function, no mode at all, a missing timer,
    // a set of modes where exactly one is needed, or a negative step. The full message is
    // compared, and it names the method called.
    const Case cases[] = {
        {"MainLoop::post: no work given", [&] { loop.post({}); }},
        {"MainLoop::post: no run-loop mode given", [&] { loop.post([] {}, 0); }},
        {"MainLoop::addTimer: no timer given", [&] { loop.addTimer(nullptr, kDefaultMode); }},
        {"ManualLoop::runModal: a loop runs in exactly one mode", [&] { loop.runModal(kCommonModes); }},
        {"ManualLoop::setMode: a loop runs in exactly one mode", [&] { loop.setMode(0); }},
        {"ManualLoop::advance: the step must be a finite, non-negative number of seconds", [&] { loop.advance(-1); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only if the call returned normally; without it, a missing check would pass
            // unnoticed.
            ADD_FAILURE() << "no exception for " << c.expected;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), c.expected);
        }
    }
}

} // namespace
