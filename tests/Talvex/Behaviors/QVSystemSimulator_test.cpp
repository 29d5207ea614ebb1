// The system simulator with a test system: where a computation starts, what
// the three caches keep, bodies added and reaped, partial-frame addition,
// local coordinates, staleness, the far-request limit, and handed-out
// arrays outliving evictions and flushes on other threads.

#include "Talvex/Behaviors/SystemSimulationTestKit.h"

#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <barrier>
#include <sstream>
#include <thread>

namespace systemsimulatortest {
namespace {

using namespace systest;

constexpr double kG = -30.0; // units per second², along Y

/// Height after f frames of constant acceleration from rest: exact under
/// midpoint steps.
double fallen(double f) { return 0.5 * kG * (f / 30.0) * (f / 30.0); }

// Shares one push behaviour between the systems a test builds. The fixture owns it and each system
// lists only the raw pointer. A test's local systems are destroyed when its body ends, before the
// fixture's destructor deletes the behaviour.
class SystemSimulatorTest : public SimulationFixture {
protected:
    SystemSimulatorTest()
    {
        _push = dynamic_cast<PushBehavior*>(pushFactory().createBehavior(KWString("Gravity"), 0));
        _push->force = {0, kG, 0};
        // Records the frame of each force evaluation, so tests can tell how many steps ran and
        // where they started. The lock is needed because some tests make requests from other
        // threads.
        _push->hook = [this](QVSimulationState* s, QVTransformNode*) {
            std::lock_guard lock(_timesMutex);
            _forceTimes.push_back(frameOf(s->time));
        };
    }
    ~SystemSimulatorTest() override { delete _push; }

    std::unique_ptr<TestSystem> makeSystem(std::vector<BodySpec> specs)
    {
        auto system = std::make_unique<TestSystem>(std::move(specs), dynamic_cast<QVTransformNode*>(layer()));
        system->forces.push_back(_push);
        return system;
    }
    // Returns the recorded frames and empties the list in one locked step, so each call covers
    // only the evaluations since the previous one. Tests also call it just to discard what a setup
    // request recorded.
    std::vector<double> takeForceTimes()
    {
        std::lock_guard lock(_timesMutex);
        return std::exchange(_forceTimes, {});
    }

    PushBehavior* _push = nullptr;
    std::mutex _timesMutex;
    std::vector<double> _forceTimes;
};

TEST_F(SystemSimulatorTest, FirstRequestStepsFromTheFirstFrameAndTheSameTimeIsAnsweredFromTheCache)
{
    // A body spec lists the ID, the frame of birth, the frame of death, the start position and the
    // velocity. Body 2 starts 100 units along X, which gravity along Y must leave unchanged.
    auto system = makeSystem({{1}, {2, 0, INT_MAX, {100, 0, 0}}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    EXPECT_TRUE(sim.isCacheDirty()) << "a new simulator is stale";

    Answer a = ask(sim, frame(5));
    ASSERT_TRUE(a.array);
    EXPECT_TRUE(a.isNew);
    EXPECT_EQ(frameOf(a.array->time), 5);
    ASSERT_EQ(a.array->elements.size(), 2u);
    EXPECT_NEAR(a.array->elements[0].position.y, fallen(5), 1e-9);
    EXPECT_NEAR(a.array->elements[1].position.x, 100, 1e-12);
    EXPECT_EQ(a.array->elements[1].userObject->getID(), 2u);
    EXPECT_TRUE(a.array->localCoordsValid);
    EXPECT_EQ(system->flushes.load(), 1) << "the first look-up flushes the stale cache";
    EXPECT_EQ(_push->cacheUpdates.load(), 1);
    // Most recent first. The states stepped through on the way to frame 5 are kept too, as is the
    // initial state at frame 0.
    EXPECT_EQ(framesOf(sim.recentTimes()), (std::vector<double>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(framesOf(sim.checkpointTimes()), (std::vector<double>{0}));
    // Two force evaluations (start and midpoint) per body and frame step.
    const std::vector<double> times = takeForceTimes();
    ASSERT_EQ(times.size(), 5u * 2 * 2);
    EXPECT_EQ(times.front(), 0);
    // The last step runs from frame 4 to 5, so its midpoint evaluation is at 4.5. Five steps, two
    // bodies and two evaluations each give the 20 entries.
    EXPECT_EQ(times.back(), 4.5);

    Answer again = ask(sim, frame(5));
    EXPECT_FALSE(again.isNew);
    EXPECT_NE(again.array, a.array) << "the caller's fresh array is its own, the cache keeps a copy";
    EXPECT_EQ(again.array->elements[0].position.y, a.array->elements[0].position.y);
    EXPECT_TRUE(takeForceTimes().empty());
    // Two hits on the same time yield the same pointer, so callers share the cached array and it
    // must not be modified through an answer.
    EXPECT_EQ(ask(sim, frame(5)).array, again.array) << "a cached time copies nothing";
}

TEST_F(SystemSimulatorTest, HalfAFrameOffMakesOneHalfFrameStepAndIsCachedAmongOffFrameStates)
{
    auto system = makeSystem({{1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    ask(sim, frame(6));
    takeForceTimes();

    Answer half = ask(sim, frame(6.5));
    EXPECT_TRUE(half.isNew);
    EXPECT_NEAR(frameOf(half.array->time), 6.5, 1e-9);
    EXPECT_NEAR(half.array->elements[0].position.y, fallen(6.5), 1e-9);
    // The step starts at the cached frame 6 and covers 0.5 frames, so the evaluations fall at 6
    // and 6 + 0.25. Starting from frame 0 would have recorded many more.
    EXPECT_EQ(takeForceTimes(), (std::vector<double>{6, 6.25})) << "one midpoint step of half a frame";
    EXPECT_EQ(framesOf(sim.offFrameTimes()), (std::vector<double>{6.5}));
    EXPECT_EQ(framesOf(sim.recentTimes()).front(), 6) << "off-frame states stay out of the frame caches";

    Answer again = ask(sim, frame(6.5));
    EXPECT_FALSE(again.isNew);
    EXPECT_TRUE(takeForceTimes().empty());
}

TEST_F(SystemSimulatorTest, WithoutAnythingToSimulateTheInitialArrayAnswersEveryTime)
{
    auto system = makeSystem({{1, 0, INT_MAX, {0, 7, 0}}});
    system->anythingToSimulate = false;
    system->firstFrame = frame(3);
    // The requests cover the first frame itself, a later whole frame and a half frame. The answer
    // carries the time of the first frame, 3, and not the requested time, and it counts as new
    // each time.
    for (double f : {3.0, 20.0, 41.5}) {
        Answer a = ask(*system->getSystemSimulator(), frame(f));
        EXPECT_TRUE(a.isNew) << f;
        EXPECT_EQ(frameOf(a.array->time), 3) << f;
        ASSERT_EQ(a.array->elements.size(), 1u);
        EXPECT_EQ(a.array->elements[0].position.y, 7) << f;
    }
    EXPECT_TRUE(takeForceTimes().empty());
}

TEST_F(SystemSimulatorTest, WithoutCachingEveryRequestStepsFromTheFirstFrame)
{
    auto system = makeSystem({{1}});
    system->shouldCache = false;
    QVSystemSimulator& sim = *system->getSystemSimulator();
    for (int round = 0; round < 2; ++round) {
        Answer a = ask(sim, frame(4));
        EXPECT_TRUE(a.isNew);
        EXPECT_NEAR(a.array->elements[0].position.y, fallen(4), 1e-9);
        // Four steps with two evaluations each, in both rounds. If the second round reused
        // anything from the first, it would record fewer than eight.
        EXPECT_EQ(takeForceTimes().size(), 4u * 2) << round;
    }
    EXPECT_TRUE(sim.recentTimes().empty());
    EXPECT_TRUE(sim.checkpointTimes().empty());
    EXPECT_TRUE(sim.offFrameTimes().empty());

    // Caching but never stepping from the cache: a cached time is still
    // answered, any other starts over.
    auto other = makeSystem({{1}});
    other->stepFromCache = false;
    ask(*other->getSystemSimulator(), frame(4));
    takeForceTimes();
    EXPECT_FALSE(ask(*other->getSystemSimulator(), frame(4)).isNew);
    // Stepping on from the cached frame 4 would take one step and two evaluations. Ten evaluations
    // show that the simulation began again at frame 0.
    ask(*other->getSystemSimulator(), frame(5));
    EXPECT_EQ(takeForceTimes().size(), 5u * 2);
}

TEST_F(SystemSimulatorTest, RecentStatesKeepTheEightMostRecentlyUsed)
{
    auto system = makeSystem({{1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    // Nine requests create ten states, 0 to 9, as the first one also stores the initial state.
    // With room for eight, 0 and 1 drop out.
    for (int f = 1; f <= 9; ++f)
        ask(sim, frame(f));
    EXPECT_EQ(framesOf(sim.recentTimes()), (std::vector<double>{9, 8, 7, 6, 5, 4, 3, 2}));

    // A hit moves its entry to the front, so frame 2 changes from the next to be evicted to the
    // last. That is why 3 goes first below.
    EXPECT_FALSE(ask(sim, frame(2)).isNew);
    EXPECT_EQ(framesOf(sim.recentTimes()), (std::vector<double>{2, 9, 8, 7, 6, 5, 4, 3}));
    // Frame 1: no recent state before it, so from the checkpoint at 0; the
    // least recently used (3) goes.
    takeForceTimes();
    Answer one = ask(sim, frame(1));
    // One step from 0 to 1. The checkpoint it starts from is not put back among the recent states,
    // as the list checked below holds no 0.
    EXPECT_EQ(takeForceTimes(), (std::vector<double>{0, 0.5}));
    EXPECT_NEAR(one.array->elements[0].position.y, fallen(1), 1e-9);
    EXPECT_EQ(framesOf(sim.recentTimes()), (std::vector<double>{1, 2, 9, 8, 7, 6, 5, 4}));
}

TEST_F(SystemSimulatorTest, CheckpointsLieMoreThanTenFramesApartAndAreSteppedFromBeforeAFarRecentState)
{
    struct Case {
        double first;
        double request;
        std::vector<double> checkpoints;
    };
    // A new checkpoint needs a distance of more than ten frames from the previous one, so the
    // spacing is eleven: 0, 11, 22, or 4, 15, 26 when the first frame is 4. A request for frame 10
    // leaves only the checkpoint at 0.
    for (const Case& c : {Case{0, 25, {0, 11, 22}}, Case{4, 26, {4, 15, 26}}, Case{0, 10, {0}}}) {
        auto system = makeSystem({{1}});
        system->firstFrame = frame(c.first);
        ask(*system->getSystemSimulator(), frame(c.request));
        EXPECT_EQ(framesOf(system->getSystemSimulator()->checkpointTimes()), c.checkpoints) << c.request;
    }

    // Checkpoints 0, 11, 22 and recent states 18..25: frame 37 lies 12
    // frames after the newest recent state and 15 after checkpoint 22.
    auto system = makeSystem({{1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    ask(sim, frame(25));
    takeForceTimes();
    Answer a = ask(sim, frame(37));
    const std::vector<double> times = takeForceTimes();
    // 37 - 22 = 15 steps of two evaluations. Starting from recent frame 25 would have needed only
    // 12, so the far recent state is passed over although it is nearer.
    ASSERT_EQ(times.size(), 15u * 2);
    EXPECT_EQ(times.front(), 22);
    EXPECT_NEAR(a.array->elements[0].position.y, fallen(37), 1e-9);

    // Within the window a recent state is stepped from: 3 frames.
    ask(sim, frame(40));
    EXPECT_EQ(takeForceTimes().size(), 3u * 2);
}

TEST_F(SystemSimulatorTest, BodiesAreAddedWhenBornAndReapedWhenDead)
{
    // The frame of death is exclusive: body 1 is present at frames 0 to 3 and gone at 4, and body
    // 4 exists at frame 0 only.
    auto system = makeSystem({{1, 0, 4}, {2, 0}, {3, 2}, {4, 0, 1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    struct Case {
        double frame;
        std::vector<std::uint32_t> ids;
    };
    // The frames ascend, so later requests can continue from cached states. Births and deaths must
    // therefore take effect while stepping as well as in the initial state. The ID order is
    // checked too: a newborn body goes after the existing ones.
    for (const Case& c : {Case{0, {1, 2, 4}}, Case{1, {1, 2}}, Case{2, {1, 2, 3}}, Case{3, {1, 2, 3}},
                          Case{4, {2, 3}}, Case{6, {2, 3}}}) {
        Answer a = ask(sim, frame(c.frame));
        std::vector<std::uint32_t> ids;
        for (const QVSimStateElement& e : a.array->elements)
            ids.push_back(e.userObject->getID());
        EXPECT_EQ(ids, c.ids) << c.frame;
    }
    // Body 3 was born at frame 2 and falls from there.
    Answer six = ask(sim, frame(6));
    // Index 1 is body 3, since only bodies 2 and 3 remain. It has fallen for 6 - 2 = 4 frames.
    EXPECT_NEAR(six.array->elements[1].position.y, fallen(4), 1e-9);

    auto empty = makeSystem({});
    // A system without bodies still answers with an array, and that array carries the requested
    // time.
    Answer none = ask(*empty->getSystemSimulator(), frame(3));
    EXPECT_TRUE(none.array->elements.empty());
    EXPECT_EQ(frameOf(none.array->time), 3);
}

TEST_F(SystemSimulatorTest, PartialFrameAdditionSpreadsBodiesAddedInOneStepOverThatStep)
{
    const KWVector3<double> v{30, 0, 0}; // one unit per frame
    for (bool partial : {true, false}) {
        auto system = makeSystem({{1, 3, INT_MAX, {}, v}, {2, 3, INT_MAX, {}, v}, {3, 3, INT_MAX, {}, v},
                                  {4, 3, INT_MAX, {}, v}});
        // Without forces the offset in X comes from the velocity alone, so the positions show
        // directly which part of a frame each body has travelled.
        system->forces.clear();
        system->partialFrameAddition = partial;
        Answer a = ask(*system->getSystemSimulator(), frame(3));
        ASSERT_EQ(a.array->elements.size(), 4u);
        // All four bodies are born at frame 3 and share the step leading to it. In index order
        // they have moved for 3/4, 2/4, 1/4 and 0 of a frame, at one unit per frame. With the
        // option off, all of them stay at their start position.
        const std::vector<double> expected = partial ? std::vector<double>{0.75, 0.5, 0.25, 0}
                                                     : std::vector<double>{0, 0, 0, 0};
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(a.array->elements[i].position.x, expected[i], 1e-12) << partial << " body " << i;
    }
}

TEST_F(SystemSimulatorTest, LocalPositionsGoThroughTheInverseTransformWithItsPerspectiveDivision)
{
    auto system = makeSystem({{1, 0, INT_MAX, {10, 20, 30}}});
    system->forces.clear();
    // The values are given row by row. For (10, 20, 30) the rows yield x = 2 * 10 - 4 = 16, y =
    // 20, z = 30 + 5 = 35 and w = 0.1 * 30 = 3. Dividing by w gives the expected 16/3, 20/3 and
    // 35/3.
    system->inverse = KWMatrix44Tmpl<double>(2, 0, 0, -4, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0.1, 0);
    Answer a = ask(*system->getSystemSimulator(), frame(2));
    const KWVector3<double> local = a.array->elements[0].localPosition;
    EXPECT_DOUBLE_EQ(local.x, 16 / 3.0);
    EXPECT_DOUBLE_EQ(local.y, 20 / 3.0);
    EXPECT_DOUBLE_EQ(local.z, 35 / 3.0);
    EXPECT_EQ(a.array->elements[0].position.x, 10) << "the simulated position is kept";
}

TEST_F(SystemSimulatorTest, NotificationsMarkTheCacheStaleAndTheNextLookUpFlushes)
{
    auto system = makeSystem({{1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    sim.didAddToScene(&scene());
    ask(sim, frame(3));
    ASSERT_FALSE(sim.isCacheDirty());
    struct Case {
        unsigned int flags;
        bool depends;
        bool stale;
    };
    // Flag 0x8 makes the cache stale only if the system depends on the changed nodes. 0x10, 0x800,
    // 0x1000 and 0x8000 do so without such a dependency, and 0x1 does not even with one. The
    // look-up at the end of each round clears the mark, so every case starts from a cache that is
    // not stale.
    for (const Case& c : {Case{0x8, false, false}, Case{0x4, false, false}, Case{0x8, true, true},
                          Case{0x10, false, true}, Case{0x800, false, true}, Case{0x1000, false, true},
                          Case{0x8000, false, true}, Case{0x1, true, false}}) {
        system->dependsOnNodes = c.depends;
        const int flushes = system->flushes.load();
        sim.notify(c.flags);
        EXPECT_EQ(sim.isCacheDirty(), c.stale) << std::hex << c.flags;
        EXPECT_FALSE(sim.recentTimes().empty()) << "emptied only at the next look-up";
        ask(sim, frame(3));
        EXPECT_EQ(system->flushes.load(), flushes + (c.stale ? 1 : 0)) << std::hex << c.flags;
        EXPECT_FALSE(sim.isCacheDirty());
    }
    scene().invalidateSimulatorCaches();
    EXPECT_TRUE(sim.isCacheDirty());

    system->flushingSuppressed = true;
    // The cache is still marked stale by the scene's invalidation at this point. This request
    // clears the mark, so the check after notify() shows the effect of the notification alone.
    ask(sim, frame(3));
    sim.notify(0x10);
    EXPECT_FALSE(sim.isCacheDirty()) << "suppressed: notifications are ignored";
    // Suppression also covers an explicit flush: the recent states survive it.
    sim.flushCache(true, true);
    EXPECT_FALSE(sim.recentTimes().empty());
    system->flushingSuppressed = false;
    sim.willRemoveFromScene(&scene());
}

TEST_F(SystemSimulatorTest, AModifiedRigWidgetNamesTheNodesItRigsAmongTheChangedNodes)
{
    auto system = makeSystem({{1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    sim.didAddToScene(&scene());
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    auto* rig = dynamic_cast<QVRig*>(_app.createSceneNode(qvChanRefClassID::kRig, KWString("Rig"), 0));
    ASSERT_NE(rig, nullptr);
    scene().addRootNodeBefore(rig, nullptr);
    QVRigWidget* widget = QVRigWidget::create(KWString("Slider"), QVRigWidget::kSlider, 0);
    rig->addWidget(widget);
    // Links the widget to the other layer's X position. Through this link, a change of the
    // widget's value also has to count as a change of that layer.
    ASSERT_NE(widget->addChannel(positionX(other), nullptr), nullptr);
    struct Case {
        const char* name;
        QVChannelBase* modified;
        std::set<std::uint32_t> ids;
    };
    for (const Case& c : {Case{"a layer's own channel", positionX(other), {other->getInstanceID()}},
                          Case{"a widget's value", widget->getValueChannel(),
                               {widget->getInstanceID(), other->getInstanceID()}}}) {
        // The changed nodes are derived from the document's list of last modified channels, so
        // each case replaces the list with a single channel. The recorded IDs are cleared as well,
        // to keep one case out of the next.
        _document->clearLastModifiedChannels();
        _document->getLastModifiedChannels().push_back(QVChannelRef(c.modified, nullptr));
        system->askedIDs.clear();
        sim.notify(0x8);
        EXPECT_EQ(system->askedIDs, c.ids) << c.name;
    }
    _document->clearLastModifiedChannels();
    sim.willRemoveFromScene(&scene());
}

TEST_F(SystemSimulatorTest, ARequestTooFarAfterTheFirstFrameGetsTheInitialState)
{
    auto system = makeSystem({{1, 0, INT_MAX, {0, 5, 0}}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    const double limit = double(QVSystemSimulator::kMaxFramesSimulated);
    // One frame is 5120 / 153600 = 1/30 second, so this is the first whole frame beyond the limit.
    Answer far = ask(sim, CMTimeMake(CMTimeValue((limit + 1) * 5120), 153600));
    // The answer is the initial state with its own time, so a caller can recognise it by comparing
    // times. No force was evaluated for it.
    EXPECT_EQ(frameOf(far.array->time), 0);
    EXPECT_EQ(far.array->elements[0].position.y, 5);
    EXPECT_TRUE(takeForceTimes().empty());
    Answer near = ask(sim, frame(2));
    EXPECT_NEAR(near.array->elements[0].position.y, 5 + fallen(2), 1e-9) << "nearer times are simulated";
}

TEST_F(SystemSimulatorTest, TheStaticHashFoldsTheBehavioursOfOtherNodesAndRefusesOtherStreams)
{
    auto system = makeSystem({{1}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    PushBehavior* push = addPush(other);
    // Each call uses a fresh stream and object list, so two hashes differ only through what the
    // simulator writes for the given node.
    auto hashWith = [&](QVSceneNode* node) {
        QVObjectList objects;
        KWHashWriteStream stream;
        sim.calcStaticHash(stream, objects, node);
        return stream.getHash();
    };
    system->forces.clear();
    const KWHash128 none = hashWith(layer());
    // The behaviour sits on the other layer, while the system belongs to layer(). Hashing for
    // layer() must include it. Hashing for its own node must leave it out and so equal the hash
    // without forces.
    system->forces = {push};
    EXPECT_NE(hashWith(layer()), none) << "a reflexive behaviour of another node counts";
    EXPECT_EQ(hashWith(other), none) << "the client's own node hashes itself";
    std::ostringstream plain;
    KWXMLWriteStream xml(plain, 5, 10);
    QVObjectList objects;
    EXPECT_THROW(sim.calcStaticHash(xml, objects, layer()), std::bad_cast);
}

// A handed-out array stays readable after the simulator evicted or flushed
// it on other threads. The threads run one after another (joined), so what
// each sees is fixed.
TEST_F(SystemSimulatorTest, AHandedOutArrayOutlivesEvictionAndFlushOnOtherThreads)
{
    auto system = makeSystem({{1}, {2, 0, INT_MAX, {50, 0, 0}}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    Answer held;
    std::thread([&] {
        ask(sim, frame(5));
        // The second request is needed: the first returns the caller's own fresh array, whereas a
        // hit returns the one the cache holds. Only that one is exposed to eviction and flushing,
        // which the isNew check below confirms.
        held = ask(sim, frame(5));
    }).join();
    ASSERT_FALSE(held.isNew);
    std::thread([&] {
        // Eight requests fill the eight recent places with 13 to 20 and push out frame 5.
        for (int f = 13; f <= 20; ++f)
            ask(sim, frame(f));
    }).join();
    ASSERT_EQ(framesOf(sim.recentTimes()).back(), 13) << "frame 5 was evicted";
    std::thread([&] { sim.flushCache(true, true); }).join();
    EXPECT_TRUE(sim.recentTimes().empty());
    ASSERT_EQ(held.array->elements.size(), 2u);
    EXPECT_NEAR(held.array->elements[0].position.y, fallen(5), 1e-9);
    EXPECT_EQ(held.array->elements[1].userObject->getID(), 2u);
}

// Two threads ask for different times while a third flushes. Whatever the
// interleaving, every answer is the state at its time, and each thread keeps
// reading the array it holds while the others' requests evict or flush it.
TEST_F(SystemSimulatorTest, TwoThreadsRequestingWhileAThirdFlushesEachReadTheirOwnState)
{
    // Without the hook the evaluations no longer take the fixture's mutex, which would otherwise
    // make the requesting threads wait for each other.
    _push->hook = nullptr;
    auto system = makeSystem({{1}, {2, 0, INT_MAX, {0, 0, 9}}});
    QVSystemSimulator& sim = *system->getSystemSimulator();
    constexpr int kRounds = 60;
    // Three parties: two requesters and the flushing thread. Each must arrive twice per round for
    // the same number of rounds. A thread leaving its loop early would block the others for good.
    std::barrier sync(3);
    std::atomic<int> wrong{0};
    auto requester = [&](int offset) {
        for (int i = 0; i < kRounds; ++i) {
            // Spreads the requests over frames 0 to 39, with a half frame added in every third
            // round. Round 0 asks for 0.5 and 3.5, round 1 for 7 and 10, so both whole-frame and
            // off-frame look-ups meet the flushes.
            const double f = double((i * 7 + offset) % 40) + (i % 3 == 0 ? 0.5 : 0.0);
            Answer a = ask(sim, frame(f));
            sync.arrive_and_wait(); // the others request and flush now
            sync.arrive_and_wait();
            // Checked only after the second wait, when the flushing thread has flushed and
            // notified while this array was held. Body 2 must keep z at exactly 9, since the push
            // acts along Y only.
            if (a.array->elements.size() != 2 || std::abs(a.array->elements[0].position.y - fallen(f)) > 1e-9 ||
                a.array->elements[1].position.z != 9 || std::abs(frameOf(a.array->time) - f) > 1e-9)
                wrong.fetch_add(1);
        }
    };
    std::thread a(requester, 0);
    std::thread b(requester, 3);
    std::thread c([&] {
        for (int i = 0; i < kRounds; ++i) {
            sim.flushCache(true, true); // while the others request
            sync.arrive_and_wait();
            sim.flushCache(true, true);
            // Marks the cache stale on top of the flush, so that the requests of the next round
            // can also meet a flush made by a look-up.
            sim.notify(0x10);
            sync.arrive_and_wait();
        }
    });
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace systemsimulatortest
