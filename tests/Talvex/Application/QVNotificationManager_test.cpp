/*
 * Tests the collecting and delivery of notification flags and of the channels changed with them.
 * Posts are merged into one set of pending flags, and a pass hands their union to the observers by
 * priority; an automatic manager gets its pass from the run loop or a backstop timer, a manual one
 * from processNotifications(). The fixture supplies a hand-driven loop, an application and three
 * channels, and the recording observers append to one shared list, so the order between them can
 * be compared. Channels are recorded with willModifyChannel() before the post whose delivery
 * decides whether they are kept or cleared.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVCurrentThread.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVNotificationStub.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Searched for inside logged messages, so the wording here must stay the same as the manager's.
const std::string kOtherThreadMessage =
    "Tried to post a notification from a thread other than the main thread. "
    "Is an Extenda trying to change parameters during a render?";

using Calls = std::vector<std::pair<std::string, std::uint32_t>>;

class RecordingObserver : public QVCPPObserver {
public:
    RecordingObserver(std::string name, Calls& calls) : _name(std::move(name)), _calls(calls) {}
    void notify(unsigned int flags) override
    {
        // Recorded before the hook runs, so a hook that removes observers or posts again does not
        // change the record of this call.
        _calls.emplace_back(_name, flags);
        if (onNotify)
            onNotify(flags);
    }
    std::function<void(unsigned int)> onNotify;

private:
    std::string _name;
    Calls& _calls;
};

class RecordingInterfaceObserver : public QVNotificationManager::QVInterfaceObserver {
public:
    RecordingInterfaceObserver(std::string name, Calls& calls) : _name(std::move(name)), _calls(calls) {}
    void notify(std::uint32_t flags) override { _calls.emplace_back(_name, flags); }

private:
    std::string _name;
    Calls& _calls;
};

void* asInterface(RecordingInterfaceObserver& observer)
{
    // The cast to the base must come before the conversion to void*: a void* has to be turned back
    // into the type it was made from, and a base can lie at another address than the whole object.
    return static_cast<QVNotificationManager::QVInterfaceObserver*>(&observer);
}

class QVNotificationManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop is installed before a test creates its manager, since an automatic manager has
        // its run loop observer from the moment it is made.
        rt::MainLoop::install(&loop);
        QVCurrentThread::getInstance(); // this thread is the main thread
        _previousApp = theApp;
        theApp = &app;
        // The fixture does not delete the channels itself; they are made with root as their
        // parent.
        a = new QVChannelDouble(0.0, "A", &root, 2, 0);
        b = new QVChannelDouble(0.0, "B", &root, 3, 0);
        c = new QVChannelDouble(0.0, "C", &root, 4, 0);
    }
    void TearDown() override
    {
        // Both globals point into the fixture, so they are changed back before its members are
        // destroyed.
        theApp = _previousApp;
        rt::MainLoop::install(nullptr);
    }

    static QVChannelRef ref(const QVChannelBase* channel) { return QVChannelRef(channel, nullptr); }

    rt::ManualLoop loop;
    QVApplication app;
    QVChannelFolder root{nullptr, "Root", 1};
    QVChannelDouble* a = nullptr;
    QVChannelDouble* b = nullptr;
    QVChannelDouble* c = nullptr;
    Calls calls;

private:
    QVApplication* _previousApp = nullptr;
};

TEST_F(QVNotificationManagerTest, PostsOfOnePassAreDeliveredOnceAsTheirUnion)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver observer("core", calls);
    manager.addCPPObserver(&observer, 0);

    // Posting no flags leaves nothing pending and does not schedule a pass.
    manager.postNotification(0);
    EXPECT_EQ(manager.getPendingFlags(), 0u);
    EXPECT_FALSE(loop.hasDueWork());

    manager.postNotification(kQVNotifyChangeDone);
    manager.postNotification(kQVNotifySceneChange);
    EXPECT_TRUE(loop.hasDueWork());
    loop.runUntilIdle();
    // Two posts, one call: 0x8 | 0x10 = 0x18.
    EXPECT_EQ(calls, (Calls{{"core", 0x18}}));
    EXPECT_EQ(manager.getPendingFlags(), 0u);

    loop.runUntilIdle();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(QVNotificationManagerTest, ObserversAreCalledByDescendingPriorityThenRegistrationOrder)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver first("first 0", calls);
    RecordingInterfaceObserver high("15000", calls);
    RecordingObserver middle("1000", calls);
    RecordingInterfaceObserver second("second 0", calls);
    // The two kinds of observer share one order: 15000, 1000, then the two at 0 as they were
    // registered.
    manager.addCPPObserver(&first, 0);
    manager.addObjCObserver(asInterface(high), 15000);
    manager.addCPPObserver(&middle, 1000);
    manager.addObjCObserver(asInterface(second), 0);

    manager.postNotification(kQVNotifyCurrentTime);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (Calls{{"15000", 2}, {"1000", 2}, {"first 0", 2}, {"second 0", 2}}));
}

TEST_F(QVNotificationManagerTest, RegistrationQueriesAndRemoval)
{
    QVNotificationManager manager(nullptr, false);
    RecordingObserver observer("core", calls);
    EXPECT_FALSE(manager.hasCPPObserver(&observer));
    manager.addCPPObserver(&observer, 5);
    // Registering again adds a second record instead of updating the first, so it takes two
    // removals to take the observer out.
    manager.addCPPObserver(&observer, 5);
    EXPECT_TRUE(manager.hasObserver(&observer));

    manager.postNotification(kQVNotifyToolChange);
    manager.processNotifications();
    EXPECT_EQ(calls.size(), 2u); // two registrations, two records

    manager.removeCPPObserver(&observer);
    EXPECT_TRUE(manager.hasCPPObserver(&observer));
    manager.removeCPPObserver(&observer);
    EXPECT_FALSE(manager.hasCPPObserver(&observer));
    manager.removeCPPObserver(&observer); // not registered: nothing
    manager.ignoreObserver(&observer, true, 0xFF);
}

TEST_F(QVNotificationManagerTest, RemovalTakesTheFirstRecordInDeliveryOrder)
{
    QVNotificationManager manager(nullptr, false);
    RecordingObserver twice("twice", calls);
    RecordingObserver other("other", calls);
    manager.addCPPObserver(&twice, 1);
    manager.addCPPObserver(&other, 3);
    manager.addCPPObserver(&twice, 5); // delivered first, so removed first
    // Marks just the first record in delivery order, the one at 5. The pass therefore calls
    // "other" at 3 and then "twice" at 1.
    manager.ignoreObserver(&twice, true, kQVNotifyToolChange);
    manager.postNotification(kQVNotifyToolChange);
    manager.processNotifications();
    EXPECT_EQ(calls, (Calls{{"other", kQVNotifyToolChange}, {"twice", kQVNotifyToolChange}}));

    calls.clear();
    // Had the record at 1 gone instead, the one left at 5 would still be ignoring, and "other"
    // alone would be called.
    manager.removeCPPObserver(&twice); // the ignoring record, at 5
    manager.postNotification(kQVNotifyToolChange);
    manager.processNotifications();
    EXPECT_EQ(calls, (Calls{{"other", kQVNotifyToolChange}, {"twice", kQVNotifyToolChange}}));
}

TEST_F(QVNotificationManagerTest, ManyRegistrationsAndRemovalsKeepPriorityThenRegistrationOrder)
{
    // Observers come and go in a fixed pseudo-random order over a few
    // priorities; delivery follows a model list kept by the rule itself.
    QVNotificationManager manager(nullptr, false);
    // Held by pointer so that an observer's address stays the same while the vector grows. Its
    // index is also its name.
    std::vector<std::unique_ptr<RecordingObserver>> observers;
    std::vector<std::pair<long, RecordingObserver*>> model; // delivery order
    std::uint32_t state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps, and the start value is fixed, so each run has the same
        // sequence.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int step = 0; step < 600; ++step) {
        // About two steps in three register an observer. An empty model forces it, which also
        // keeps next() % model.size() below from dividing by zero.
        if (model.empty() || next() % 3 != 0) {
            // Gives -1000, 0, 1000 or 2000. The conversion to long comes before the subtraction,
            // which would wrap for 0 in unsigned arithmetic.
            const long priority = long(next() % 4) * 1000 - 1000;
            observers.push_back(std::make_unique<RecordingObserver>(std::to_string(observers.size()), calls));
            manager.addCPPObserver(observers.back().get(), priority);
            auto at = model.begin();
            // Passing equal priorities puts the newcomer after them: 1000 joins 2000, 1000, 0 in
            // third place.
            while (at != model.end() && at->first >= priority)
                ++at;
            model.insert(at, {priority, observers.back().get()});
        } else {
            const std::size_t index = next() % model.size();
            // Each observer is registered once, so the manager removes the very record that the
            // model drops.
            manager.removeCPPObserver(model[index].second);
            model.erase(model.begin() + long(index));
        }
    }
    ASSERT_FALSE(model.empty());
    calls.clear();
    manager.postNotification(kQVNotifyToolChange);
    manager.processNotifications();
    Calls expected;
    for (const auto& entry : model) {
        // Finds the observer's index again, since that number was its name.
        const auto owner = std::find_if(observers.begin(), observers.end(),
                                        [&](const auto& observer) { return observer.get() == entry.second; });
        expected.emplace_back(std::to_string(owner - observers.begin()), kQVNotifyToolChange);
    }
    EXPECT_EQ(calls, expected);
}

TEST_F(QVNotificationManagerTest, IgnoreMaskWithholdsItsBitsUntilCleared)
{
    QVNotificationManager manager(nullptr, false);
    RecordingObserver observer("core", calls);
    manager.addCPPObserver(&observer, 0);
    manager.ignoreObserver(&observer, true, kQVNotifyChangeDone);

    manager.postNotification(kQVNotifyChangeDone);
    manager.processNotifications();
    // With its one flag masked the observer is not called at all, rather than called with 0.
    EXPECT_TRUE(calls.empty());

    manager.postNotification(kQVNotifyChangeDone | kQVNotifySceneChange);
    manager.processNotifications();
    // 0x18 without the masked 0x8 leaves 0x10; the mask is still in force after the first pass.
    EXPECT_EQ(calls, (Calls{{"core", 0x10}}));

    manager.ignoreObserver(&observer, false, kQVNotifyChangeDone);
    manager.postNotification(kQVNotifyChangeDone);
    manager.processNotifications();
    EXPECT_EQ(calls, (Calls{{"core", 0x10}, {"core", 0x8}}));
}

TEST_F(QVNotificationManagerTest, IgnoreOnceMaskIsSpentByTheNextDelivery)
{
    QVNotificationManager manager(nullptr, true);
    RecordingInterfaceObserver viewer("viewer", calls);
    RecordingObserver other("other", calls);
    manager.addObjCObserver(asInterface(viewer), 10);
    manager.addCPPObserver(&other, 0);

    manager.ignoreObserverOnce(asInterface(viewer), kQVNotifyCurrentFrame | kQVNotifyCurrentTime);
    manager.postNotification(kQVNotifyCurrentTime);
    loop.runUntilIdle();
    // The viewer misses this pass, but the pass uses up the mark, so the same flag reaches the
    // viewer next time.
    EXPECT_EQ(calls, (Calls{{"other", 2}}));

    manager.postNotification(kQVNotifyCurrentTime);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (Calls{{"other", 2}, {"viewer", 2}, {"other", 2}}));

    // Cleared again before any delivery, the mark withholds nothing.
    calls.clear();
    manager.ignoreObserverOnce(asInterface(viewer), kQVNotifyCurrentTime);
    manager.unignoreObserverOnce(asInterface(viewer), kQVNotifyCurrentTime);
    manager.postNotification(kQVNotifyCurrentTime);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (Calls{{"viewer", 2}, {"other", 2}}));
}

TEST_F(QVNotificationManagerTest, DragAccumulatesChannelsUntilTheChangeIsDone)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver observer("core", calls);
    std::vector<std::vector<QVChannelRef>> seen;
    std::vector<std::pair<bool, bool>> modified; // a, b as observers see them
    // Runs inside the delivery, so it samples the channels before the pass clears or keeps them.
    observer.onNotify = [&](unsigned int) {
        seen.push_back(manager.getModifiedChannels());
        modified.emplace_back(manager.wasChannelModified(a), manager.wasChannelModified(b));
    };
    manager.addCPPObserver(&observer, 0);

    manager.willModifyChannel(a, 1);
    manager.postNotification(kQVNotifyChangeDelta);
    loop.runUntilIdle();
    EXPECT_TRUE(manager.wasChannelModified(a));

    manager.willModifyChannel(b, 1);
    manager.postNotification(kQVNotifyChangeDelta);
    loop.runUntilIdle();
    EXPECT_TRUE(manager.wasChannelModified(a));
    EXPECT_TRUE(manager.wasChannelModified(ref(b)));

    manager.postNotification(kQVNotifyChangeDone);
    loop.runUntilIdle();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<QVChannelRef>{ref(a)}));
    // The first pass has a alone, the second has both because a delta keeps the set, and the done
    // pass still shows both. After that the set is empty and its channels form the last-modified
    // list.
    EXPECT_EQ(modified, (std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {true, true}}));
    EXPECT_FALSE(manager.wasChannelModified(a));
    EXPECT_TRUE(manager.getModifiedChannels().empty());
    EXPECT_EQ(manager.getLastModifiedChannels(), (std::vector<QVChannelRef>{ref(a), ref(b)}));
}

TEST_F(QVNotificationManagerTest, DeliveryResetRules)
{
    // One row records channels, posts flags and compares the list seen during delivery, the
    // last-modified list and the size of the set afterwards. Indices 0, 1 and 2 stand for a, b and
    // c.
    struct Row {
        const char* name;
        std::vector<std::pair<int, std::uint32_t>> records; // channel index, kind
        bool keep;
        bool temporaryUndo; // switched on after the records
        std::uint32_t post;
        std::vector<int> seen;
        std::vector<int> lastModified; // the list starts as {c}
        std::size_t setAfter;
    };
    // A done pass replaces the last-modified list with the kind-1 channels and empties the set: a
    // and b recorded leave {a, b} in place of {c}. With no kind-1 channel, or with the keep flag,
    // {c} stays; during temporary undo the list ends up empty. A channel held under two kinds is
    // seen twice but listed once. 0x28 adds object change to done, and there the set is empty
    // before observers look. A delta alone, 0x4, keeps the set, but 0xC does not, since done
    // decides.
    const std::vector<Row> rows = {
        {"done", {{0, 1}, {1, 1}}, false, false, 0x8, {0, 1}, {0, 1}, 0},
        {"done with a channel held under two kinds", {{0, 1}, {0, 2}}, false, false, 0x8, {0, 0}, {0}, 0},
        {"object change empties the set first", {{0, 1}}, false, false, 0x28, {}, {2}, 0},
        {"reset empties the last-modified list", {{0, 1}}, false, false, 0x800008, {0}, {}, 0},
        {"reset alone", {{0, 1}}, false, false, 0x800000, {0}, {}, 0},
        {"keep flag leaves the list once", {{0, 1}}, true, false, 0x8, {0}, {2}, 0},
        {"temporary undo appends nothing", {{0, 1}}, false, true, 0x8, {0}, {}, 0},
        {"no kind-1 channel", {{0, 2}}, false, false, 0x8, {0}, {2}, 0},
        {"delta keeps the set", {{0, 1}, {1, 3}}, false, false, 0x4, {0, 1}, {2}, 2},
        {"delta with done", {{0, 1}}, false, false, 0xC, {0}, {0}, 0},
        {"other bits clear the set", {{0, 1}}, false, false, 0x10, {0}, {2}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QVChannelBase* channels[] = {a, b, c};
        QVNotificationManager manager(nullptr, false);
        RecordingObserver observer("core", calls);
        std::vector<QVChannelRef> seen;
        observer.onNotify = [&](unsigned int) { seen = manager.getModifiedChannels(); };
        manager.addCPPObserver(&observer, 0);
        // The getter gives access to the list itself, so the assignment changes the manager's own
        // list.
        manager.getLastModifiedChannels() = {ref(c)};
        manager.setKeepLastModifiedChannels(row.keep);
        for (const auto& [index, kind] : row.records)
            manager.willModifyChannel(channels[index], kind);
        bool temporaryUndo = false;
        manager.setTemporaryUndoQuery([&] { return temporaryUndo; });
        // Switched on after the recording, because a channel is not recorded while temporary undo
        // is on; the query reads the variable by reference.
        temporaryUndo = row.temporaryUndo;

        manager.postNotification(row.post);
        manager.processNotifications();

        std::vector<QVChannelRef> expectedSeen;
        for (int index : row.seen)
            expectedSeen.push_back(ref(channels[index]));
        std::vector<QVChannelRef> expectedLast;
        for (int index : row.lastModified)
            expectedLast.push_back(ref(channels[index]));
        EXPECT_EQ(seen, expectedSeen);
        EXPECT_EQ(manager.getLastModifiedChannels(), expectedLast);
        EXPECT_EQ(manager.getModifiedChannelSet().size(), row.setAfter);
        // Holds for the row that set the flag too: one pass uses it up.
        EXPECT_FALSE(manager.getKeepLastModifiedChannels());
    }
}

TEST_F(QVNotificationManagerTest, ChannelsAreNotRecordedDuringTemporaryUndo)
{
    QVNotificationManager manager(nullptr, false);
    manager.setTemporaryUndoQuery([] { return true; });
    manager.willModifyChannel(a, 1);
    EXPECT_FALSE(manager.wasChannelModified(a));
}

TEST_F(QVNotificationManagerTest, PostFromAWorkerThreadIsRefusedWithAMessage)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver observer("core", calls);
    manager.addCPPObserver(&observer, 0);

    rt::LogCapture capture;
    std::thread([&] {
        manager.postNotification(kQVNotifyChangeDone);
        manager.willModifyChannel(a, 1);
    }).join();

    std::size_t count = 0;
    for (const std::string& message : capture.messages())
        count += message.find(kOtherThreadMessage) != std::string::npos;
    // One message comes from the post and one from willModifyChannel(), which is refused by the
    // same rule.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(manager.getPendingFlags(), 0u);
    EXPECT_TRUE(manager.getModifiedChannelSet().empty());
    loop.runUntilIdle();
    EXPECT_TRUE(calls.empty());
}

TEST_F(QVNotificationManagerTest, WorkerPostsAreAcceptedWithoutInterfaceOrAutomaticProcessing)
{
    struct Row {
        const char* name;
        bool noUI;
        bool automatic;
    };
    // Each row switches off one of the two conditions that together cause the refusal: an
    // interface, and automatic processing.
    for (const Row& row : {Row{"no interface", true, true}, Row{"manual manager", false, false}}) {
        SCOPED_TRACE(row.name);
        app.noUI = row.noUI;
        QVNotificationManager manager(nullptr, row.automatic);
        rt::LogCapture capture;
        std::thread([&] {
            manager.willModifyChannel(a, 1);
            manager.postNotification(kQVNotifyChangeDone);
        }).join();
        EXPECT_FALSE(capture.contains(kOtherThreadMessage));
        EXPECT_EQ(manager.getPendingFlags(), kQVNotifyChangeDone);
        EXPECT_TRUE(manager.wasChannelModified(a));
        app.noUI = false;
    }
}

TEST_F(QVNotificationManagerTest, NothingIsRecordedWithoutAnApplication)
{
    QVNotificationManager manager(nullptr, true);
    theApp = nullptr;
    manager.postNotification(kQVNotifyChangeDone);
    manager.willModifyChannel(a, 1);
    EXPECT_EQ(manager.getPendingFlags(), 0u);
    EXPECT_FALSE(manager.wasChannelModified(a));
    EXPECT_FALSE(loop.hasDueWork());
}

TEST_F(QVNotificationManagerTest, ObserverMayRemoveItselfAndOthersDuringDelivery)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver remover("remover", calls);
    RecordingObserver removed("removed", calls);
    RecordingObserver added("added", calls);
    // The remover runs first, at priority 10, and takes out itself and an observer whose turn is
    // still to come, so the pass must not go on to the removed record or to the one just added.
    remover.onNotify = [&](unsigned int) {
        manager.removeCPPObserver(&removed);
        manager.removeCPPObserver(&remover);
        manager.addCPPObserver(&added, 0);
    };
    manager.addCPPObserver(&remover, 10);
    manager.addCPPObserver(&removed, 0);

    manager.postNotification(kQVNotifyLockChange);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (Calls{{"remover", 0x80}}));

    // Registered during the delivery, it is served from the next one.
    manager.postNotification(kQVNotifyLockChange);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (Calls{{"remover", 0x80}, {"added", 0x80}}));
}

TEST_F(QVNotificationManagerTest, PostDuringDeliveryCausesExactlyOneFurtherDelivery)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver poster("poster", calls);
    poster.onNotify = [&](unsigned int flags) {
        // Without this condition the second delivery would post again, and runUntilIdle() would
        // not come to rest.
        if (flags & kQVNotifyChangeDone)
            manager.postNotification(kQVNotifyInspectorContentsChanged);
    };
    manager.addCPPObserver(&poster, 0);

    manager.postNotification(kQVNotifyChangeDone);
    loop.runUntilIdle();
    EXPECT_EQ(calls, (Calls{{"poster", 0x8}, {"poster", 0x80000}}));
}

TEST_F(QVNotificationManagerTest, BackstopTimerDeliversWhatIsPending)
{
    QVNotificationManager manager(nullptr, false);
    RecordingObserver observer("core", calls);
    manager.addCPPObserver(&observer, 0);
    EXPECT_FALSE(manager.getStub()->hasTimer());
    EXPECT_EQ(manager.getRunLoopObserver(), nullptr);

    // Posted while nothing drives delivery: pending, not armed.
    manager.postNotification(kQVNotifyMarkerChange);
    manager.setIsProcessingAutomatically(true);
    ASSERT_TRUE(manager.getStub()->hasTimer());
    EXPECT_TRUE(manager.getStub()->getTimer()->repeats());
    EXPECT_DOUBLE_EQ(manager.getStub()->getTimer()->interval(), QVNotificationStub::kTimerInterval);

    // The interval has not passed at 1.5 but has at 2.0. The flags were posted while processing
    // was manual, so it is the timer that delivers them.
    loop.advance(1.5);
    EXPECT_TRUE(calls.empty());
    loop.advance(0.5);
    EXPECT_EQ(calls, (Calls{{"core", 0x400}}));
    // The delivery attempt restarts the backstop.
    EXPECT_DOUBLE_EQ(loop.nextTimerDate(), loop.now() + QVNotificationStub::kTimerInterval);

    // The backstop also runs in the other two modes.
    loop.setMode(rt::kModalPanelMode);
    // Turning processing off and on again around the post repeats the pending but unarmed state.
    // The mode was changed while nothing was pending, because leaving a mode delivers by itself.
    manager.setIsProcessingAutomatically(false);
    manager.postNotification(kQVNotifyMarkerChange);
    manager.setIsProcessingAutomatically(true);
    loop.advance(2.0);
    EXPECT_EQ(calls.size(), 2u);
    loop.setMode(rt::kDefaultMode);
}

TEST_F(QVNotificationManagerTest, TheDocumentsObserverServicesGoThroughItsManagerOrDoNothing)
{
    RecordingObserver low("low", calls), high("high", calls);

    // Without a manager nothing is registered, posted or removed.
    QVDocument bare(false);
    bare.addCPPObserver(&low, 1000);
    EXPECT_FALSE(bare.hasCPPObserver(&low));
    bare.postNotification(kQVNotifyChangeDone);
    bare.removeCPPObserver(&low);
    EXPECT_TRUE(calls.empty());

    QVDocument document(true);
    QVNotificationManager& manager = *document.getNotificationManager();
    // Makes the passes below happen on request, so that the two posts can be seen waiting.
    manager.setIsProcessingAutomatically(false);
    manager.processNotifications(); // what the document posted when it was made
    document.addCPPObserver(&low, 1000);
    document.addCPPObserver(&high, 15000);
    EXPECT_TRUE(document.hasCPPObserver(&low));
    document.postNotification(0x8);
    document.postNotification(0x10);
    EXPECT_TRUE(calls.empty()) << "posts wait for the pass";
    manager.processNotifications();
    EXPECT_EQ(calls, (Calls{{"high", 0x18}, {"low", 0x18}})) << "higher priority first, the posts' union";
    calls.clear();
    document.removeCPPObserver(&high);
    EXPECT_FALSE(document.hasCPPObserver(&high));
    document.postNotification(0x4);
    manager.processNotifications();
    EXPECT_EQ(calls, (Calls{{"low", 0x4}}));
    document.removeCPPObserver(&low);
}

TEST_F(QVNotificationManagerTest, ManualManagerDeliversOnlyWhenAsked)
{
    QVNotificationManager manager(nullptr, false);
    RecordingObserver observer("core", calls);
    manager.addCPPObserver(&observer, 0);
    manager.postNotification(kQVNotifyChangeDone | kQVNotifySceneChange | kQVNotifyCurrentFrame
                             | kQVNotifyCurrentTime);
    // Longer than the backstop interval, yet a manual manager has no timer to fire.
    loop.advance(5.0);
    EXPECT_TRUE(calls.empty());
    manager.processNotifications();
    // The four flags add up as 0x8 + 0x10 + 0x1 + 0x2 = 0x1B.
    EXPECT_EQ(calls, (Calls{{"core", 0x1B}}));
}

TEST_F(QVNotificationManagerTest, TurningAutomaticProcessingOffReleasesTimerAndRunLoopObserver)
{
    QVNotificationManager manager(nullptr, true);
    ASSERT_NE(manager.getRunLoopObserver(), nullptr);
    // A handle of its own keeps the run loop observer available for isValid() after the manager
    // has let go of it.
    const auto runLoopObserver = manager.getRunLoopObserver();
    EXPECT_EQ(runLoopObserver->activities(), rt::kActivityBeforeWaiting | rt::kActivityExit);
    EXPECT_TRUE(runLoopObserver->repeats());
    EXPECT_EQ(runLoopObserver->order(), 0);
    manager.setIsProcessingAutomatically(false);
    EXPECT_FALSE(runLoopObserver->isValid());
    EXPECT_EQ(manager.getRunLoopObserver(), nullptr);
    EXPECT_FALSE(manager.getStub()->hasTimer());
    EXPECT_FALSE(manager.isProcessingAutomatically());
}

TEST_F(QVNotificationManagerTest, LeavingTheModeDeliversThroughTheExitActivity)
{
    QVNotificationManager manager(nullptr, true);
    RecordingObserver observer("core", calls);
    manager.addCPPObserver(&observer, 0);
    manager.postNotification(kQVNotifyTimingChange);
    // Leaving the default mode triggers the exit activity, so the pass happens inside setMode()
    // without the loop being run.
    loop.setMode(rt::kEventTrackingMode);
    EXPECT_EQ(calls, (Calls{{"core", 0x800}}));
    loop.setMode(rt::kDefaultMode);
}

} // namespace
