// The object simulator: which behaviours count, the cache after each kind of
// request, baking, invalidation during a computation, the recursion guard,
// notifications, the far-request and deep-chain limits, a flush while
// another thread steps, and bit-identical results whatever the order,
// refreshes and threads.

#include "SimulationTestKit.h"

#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/Behaviors/QVTransitiveBehavior.h>

#include <runtime/Log.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <random>
#include <thread>

namespace simtest {
namespace {

// Runs simulations on small scenes and checks both the states they return and what the simulator
// keeps afterwards. A typical test adds a push behaviour, calls flushCache(true) so that the
// simulator starts empty with its behaviours gathered, asks for a frame through stateAt or a
// channel, then compares the sparse list of cachedTimes with the newest-first list of recentTimes.
// Force hooks run inside the steps, which lets a test dirty, flush or re-enter the simulator in
// mid-computation. Times are frames at 30 a second, so a force of -30 changes the velocity by -1 a
// frame.
class QVObjectSimulatorTest : public SimulationFixture {};

std::vector<double> framesOf(const std::vector<CMTime>& times)
{
    std::vector<double> out;
    for (const CMTime& t : times)
        out.push_back(std::round(CMTimeGetSeconds(t) * 30.0 * 1000.0) / 1000.0);
    return out;
}

TEST_F(QVObjectSimulatorTest, OnlyTheBuiltInBehaviourLeavesEverythingToTheAnimation)
{
    positionX()->setValue(kCMTimeZero, 5.0);
    QVObjectSimulator* sim = simulator();
    ASSERT_NE(sim, nullptr);
    sim->flushCache(true);
    EXPECT_FALSE(sim->calcAnythingToSimulate());
    // Properties are numbered from 1 to 12 here, while getCurveNode counts from 0.
    for (std::uint32_t p = 1; p <= 12; ++p)
        EXPECT_FALSE(sim->anythingToSimulate(p)) << p;
    EXPECT_TRUE(forces()->getCurveNode(0)->isPassThrough());
    // A value read through the curve node at a later frame is still the static 5, so the
    // pass-through hands on the animation unchanged.
    EXPECT_EQ(positionX()->getValueAsDouble(frame(12)), 5.0);
    EXPECT_FALSE(layer()->isAffectedByBehaviors());
}

TEST_F(QVObjectSimulatorTest, WhichPropertiesABehaviourDrives)
{
    PushBehavior* push = addPush();
    QVObjectSimulator* sim = simulator();
    EXPECT_TRUE(sim->calcAnythingToSimulate());
    EXPECT_TRUE(layer()->isAffectedByBehaviors());
    // Properties 7, 8 and 9 stay with the animation: this push drives the others, and one that
    // drives a property is enough for a true answer.
    for (std::uint32_t p = 1; p <= 12; ++p)
        EXPECT_EQ(sim->anythingToSimulate(p), p < 7 || p > 9) << p;
    // Y only: X and Z keep their animation.
    push->x = false;
    push->z = false;
    // The switches x, y and z answer for properties 1, 2 and 3. No flush comes between changing
    // them and asking, so the query has to look at the behaviour's present settings rather than at
    // a stored answer.
    EXPECT_FALSE(sim->anythingToSimulate(1));
    EXPECT_TRUE(sim->anythingToSimulate(2));
    EXPECT_FALSE(sim->anythingToSimulate(3));
    // Disabled: nothing to simulate, but still listed.
    push->disable(false);
    EXPECT_FALSE(sim->calcAnythingToSimulate());
    QVSimulationBehaviorList all;
    sim->getAllBehaviors(all);
    EXPECT_NE(std::find(all.begin(), all.end(), push), all.end());
    QVSimulationBehaviorList visible;
    // getAllBehaviors above still lists the disabled push, and so does this call; what it drops is
    // the built-in one.
    sim->getAllVisibleBehaviors(visible, 2);
    EXPECT_EQ(visible, (QVSimulationBehaviorList{push})) << "the built-in behaviour is hidden";
}

TEST_F(QVObjectSimulatorTest, CacheAfterEachKindOfRequest)
{
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    QVObjectSimulator* sim = simulator();
    sim->flushCache(true);
    // Reset after the flush, so that the count below covers the stepping alone.
    push->forceCalls = 0;

    // 25 frames out: 25 steps of two force evaluations.
    const QVSimulationState s25 = stateAt(25);
    // A full step evaluates the forces at its start and again at its midpoint, hence 25 × 2 = 50.
    EXPECT_EQ(push->forceCalls.load(), 50);
    // Two stores with different rules: every tenth frame is kept for long, so a later request can
    // restart nearby, and the nine latest states are kept with the newest first. Frame 16 was
    // pushed out by frame 25.
    EXPECT_EQ(framesOf(sim->cachedTimes()), (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(framesOf(sim->recentTimes()), (std::vector<double>{25, 24, 23, 22, 21, 20, 19, 18, 17}));
    EXPECT_NEAR(s25.velocity.y, -30.0 * 25 / 30, 1e-9);

    // The next frame: one step.
    push->forceCalls = 0;
    stateAt(26);
    // Frame 25 is still among the recent states, so just the step from 25 to 26 is computed. A
    // count of 12 would mean a restart from frame 20.
    EXPECT_EQ(push->forceCalls.load(), 2);

    // Between frames: the frame before, then one Euler step; not cached.
    push->forceCalls = 0;
    const QVSimulationState mid = stateAt(26.5);
    // Frame 26 is found and half a frame is added by a step with one evaluation. With a constant
    // force the velocity is still exact: -30 × 26.5 / 30 = -26.5.
    EXPECT_EQ(push->forceCalls.load(), 1);
    EXPECT_NEAR(mid.velocity.y, -30.0 * 26.5 / 30, 1e-9);
    // A state between frames must not enter the stores: later steps would start from it and leave
    // the grid of whole frames.
    EXPECT_EQ(framesOf(sim->recentTimes()).front(), 26.0);
    EXPECT_EQ(framesOf(sim->cachedTimes()), (std::vector<double>{0, 10, 20}));

    // Baking keeps every frame.
    sim->flushCache(true);
    sim->willBake();
    stateAt(12);
    sim->didBake();
    // Frames 0 to 12 inclusive are 13 states, where an ordinary run would have kept 0 and 10.
    EXPECT_EQ(sim->cachedTimes().size(), 13u);
}

TEST_F(QVObjectSimulatorTest, BeforeTheFirstSimulationTimeTheAnimationStands)
{
    layer()->setTimeExtent(KWTimeRange(frame(10), frame(100)));
    linearKeys(positionX(), {{0, 0}, {30, 300}});
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    push->kick = {5, 5, 5};
    QVObjectSimulator* sim = simulator();
    sim->flushCache(true);
    EXPECT_EQ(sim->firstSimTime(), frame(10));
    // Frame 5 lies before the layer's start at frame 10. The keys move 10 a frame, so the position
    // is 50; neither the kick, the force nor the speed of the keys shows in the state.
    const QVSimulationState before = stateAt(5);
    EXPECT_NEAR(before.position.x, 50.0, 1e-9);
    EXPECT_EQ(before.velocity.x, 0.0);
    EXPECT_EQ(before.force.y, 0.0);
    EXPECT_TRUE(sim->cachedTimes().empty());
    EXPECT_TRUE(sim->recentTimes().empty());
}

TEST_F(QVObjectSimulatorTest, DirtyDuringAComputationStoresNoMoreStates)
{
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    QVObjectSimulator* sim = simulator();
    sim->flushCache(true);
    const QVSimulationState reference = stateAt(25);
    // Empties the stores, since a cached frame 20 would let the next request skip frame 12 and the
    // hook would not fire.
    sim->flushCache(false);
    push->hook = [sim](QVSimulationState* s, QVTransformNode*) {
        // The start of the step from 12 to 13: frame 12 is already stored, 13 is not. Leaving out
        // midpoint evaluations pins the call to that place.
        if (!s->midpoint && s->time == frame(12))
            sim->dirty();
    };
    const QVSimulationState result = stateAt(25);
    push->hook = nullptr;
    EXPECT_EQ(result.velocity.y, reference.velocity.y) << "the computation still answers";
    // Frame 20 is missing because it was computed after the call to dirty; the states up to 12
    // were stored before it and stay.
    EXPECT_EQ(framesOf(sim->cachedTimes()), (std::vector<double>{0, 10}));
    EXPECT_EQ(framesOf(sim->recentTimes()).front(), 12.0);
}

TEST_F(QVObjectSimulatorTest, AFlushWhileAnotherThreadStepsLeavesNoOldStateCached)
{
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    QVObjectSimulator* sim = simulator();
    sim->flushCache(true);
    // Two promises fix the order of the threads: the render thread reports that it is inside frame
    // 5 and waits there, the main thread flushes, then lets it go on.
    std::promise<void> reached;
    std::promise<void> flushed;
    std::shared_future<void> flushedFuture = flushed.get_future().share();
    std::atomic<bool> once{false};
    push->hook = [&](QVSimulationState* s, QVTransformNode*) {
        // The exchange lets the handshake happen once. If frame 5 were evaluated again, a second
        // set_value would throw.
        if (!s->midpoint && s->time == frame(5) && !once.exchange(true)) {
            reached.set_value();
            flushedFuture.wait();
        }
    };
    std::thread render([&] { stateAt(25); });
    reached.get_future().wait();
    // Returns while the render thread is still held inside the force callback. Holding a lock that
    // flushCache needs across such callbacks would therefore hang this test.
    sim->flushCache(true);
    flushed.set_value();
    // Joined before the hook is cleared: the thread may still be calling it, and it refers to
    // locals of this test.
    render.join();
    push->hook = nullptr;
    // Frames 6 to 25 were computed after the flush from a state older than it, so none of them may
    // be stored, not even in the recent list.
    EXPECT_TRUE(sim->cachedTimes().empty());
    EXPECT_TRUE(sim->recentTimes().empty());
}

TEST_F(QVObjectSimulatorTest, ASimulationReadingItselfIsDisabledAndPassesThrough)
{
    posY()->setValue(kCMTimeZero, 42.0);
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    QVChannel* y = posY();
    // Reads its own simulated position one frame ahead: a loop.
    push->hook = [y](QVSimulationState* s, QVTransformNode*) {
        y->getValueAsDouble(KW_CMTimeSaferAdd(s->time, frame(1)));
    };
    QVObjectSimulator* sim = simulator();
    sim->flushCache(true);
    // The read simulates up to frame 3, whose first force evaluation asks for a later frame of the
    // same simulation, and so on. The guard has to break this loop for the call to return at all.
    y->getValueAsDouble(frame(3));
    EXPECT_TRUE(sim->isDisabledDueToInfiniteRecursion());
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(forces()->getCurveNode(i)->isPassThrough()) << i;
    push->hook = nullptr;
    // The hook is gone, yet the simulator stays disabled and the channel gives its static value.
    // It takes the full flush below to try again, after which the push pulls the value under 42.
    EXPECT_EQ(y->getValueAsDouble(frame(3)), 42.0);
    EXPECT_FALSE(layer()->isAffectedByBehaviors());
    sim->flushCache(true);
    EXPECT_FALSE(sim->isDisabledDueToInfiniteRecursion());
    EXPECT_LT(y->getValueAsDouble(frame(3)), 42.0);
}

TEST_F(QVObjectSimulatorTest, Notifications)
{
    PushBehavior* push = addPush();
    QVObjectSimulator* sim = simulator();
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    // Delivers what the set-up left pending, so that it does not flush the cache later and blur
    // the checks.
    settle();
    stateAt(12);
    ASSERT_FALSE(sim->cachedTimes().empty());
    // A pass whose only changed channel belongs to another node: nothing
    // flushed; one of the node's own channels: flushed.
    // (This document has no notification manager: it keeps the list.)
    _document->clearLastModifiedChannels();
    sim->notify(0x10); // gathers the behaviours
    // Gathering has emptied the cache. It is filled again, as otherwise the next check would have
    // nothing to lose.
    stateAt(12);
    _document->getLastModifiedChannels().push_back(QVChannelRef(positionX(other), nullptr));
    sim->notify(0x8);
    EXPECT_FALSE(sim->cachedTimes().empty());
    _document->clearLastModifiedChannels();
    _document->getLastModifiedChannels().push_back(QVChannelRef(positionX(), nullptr));
    sim->notify(0x8);
    EXPECT_TRUE(sim->cachedTimes().empty());
    stateAt(12);
    // A structure change alone flushes once, though it is also a behaviour
    // change.
    push->cacheUpdates = 0;
    sim->notify(0x10);
    EXPECT_TRUE(sim->cachedTimes().empty());
    // One cache update for the push shows that the two reasons for a flush were merged into one.
    EXPECT_EQ(push->cacheUpdates.load(), 1);
    // Timing and enabling changes flush too.
    for (unsigned flags : {0x800u, 0x1000u, 0x8000u}) {
        // Refilled for each flag, so that an empty cache proves that this flag flushed it.
        stateAt(12);
        sim->notify(flags);
        EXPECT_TRUE(sim->cachedTimes().empty()) << flags;
    }
    // The scene marks every simulator for a refresh.
    push->disable(false);
    // Unlike calcAnythingToSimulate, this returns a stored answer, which still says yes after the
    // push was disabled until the scene invalidates it.
    EXPECT_TRUE(sim->hasAnythingToSimulate());
    scene().invalidateSimulatorCaches();
    EXPECT_FALSE(sim->hasAnythingToSimulate());
}

/// Acts on the other objects of its owner's group.
class Pull : public QVTransitiveBehavior {
public:
    using QVTransitiveBehavior::QVTransitiveBehavior;
    // Adds to the force instead of setting it, so that the contributions of several behaviours sum
    // up.
    void accumForces(QVSimulationState* state, QVTransformNode*) override { state->force.x += 1; }
};

TEST_F(QVObjectSimulatorTest, WhatANodeTakesFromItsGroups)
{
    auto* group = dynamic_cast<QVTransformNode*>(
        _app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(group, nullptr);
    // Leaves start at frame 10, not 0, so that a behaviour starting at frame 4 can move the first
    // simulation time earlier.
    auto leaf = [&](const char* name) {
        auto* e = dynamic_cast<QVTransformNode*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString(name), 0));
        group->addDescendantAfter(e, nullptr);
        e->setTimeExtent(KWTimeRange(frame(10), frame(300)));
        return e;
    };
    QVTransformNode* leafE = leaf("E");
    QVTransformNode* owner = leaf("Owner");
    QVTransformNode* mask = leaf("Mask");
    mask->setFlags(mask->getFlags() | kQVSceneNodeIsMask);
    auto* pull = new Pull(&pushFactory(), KWString("Pull"), 0);
    owner->addBehavior(pull, nullptr);
    PushBehavior* onGroup = addPush(group);
    // Flushes fully first, because the list is gathered then, and takes out the node's own
    // built-in behaviour so that the rest can be compared directly.
    auto gathered = [&](QVTransformNode* n) {
        QVObjectSimulator* sim = simulator(n);
        sim->flushCache(true);
        QVSimulationBehaviorList list;
        sim->getAllBehaviors(list);
        list.erase(std::remove(list.begin(), list.end(), forces(n)), list.end());
        return list;
    };

    // The group's transitive behaviour reaches its other leaves, the one on
    // the group itself does not; the owner and a mask take neither.
    EXPECT_EQ(gathered(leafE), (QVSimulationBehaviorList{pull}));
    EXPECT_TRUE(simulator(leafE)->calcAnythingToSimulate());
    EXPECT_TRUE(simulator(leafE)->anythingToSimulate(1)) << "one inherited behaviour is enough";
    EXPECT_FALSE(simulator(leafE)->anythingToSimulate(7));
    EXPECT_EQ(gathered(owner), QVSimulationBehaviorList{});
    EXPECT_FALSE(simulator(owner)->calcAnythingToSimulate());
    EXPECT_EQ(gathered(mask), QVSimulationBehaviorList{});
    EXPECT_FALSE(simulator(mask)->calcAnythingToSimulate());
    EXPECT_EQ(gathered(group), (QVSimulationBehaviorList{onGroup})) << "acting on others, not on the group";

    // The first simulation time: the node's start, moved earlier only by
    // reflexive behaviours of some length.
    EXPECT_EQ(simulator(leafE)->getFirstSimTime(), frame(10));
    PushBehavior* early = addPush(leafE);
    early->getRootChannel()->setTimeExtent(KWTimeRange(frame(4), kCMTimeZero));
    EXPECT_EQ(simulator(leafE)->getFirstSimTime(), frame(10)) << "no length";
    early->getRootChannel()->setTimeExtent(KWTimeRange(frame(4), frame(20)));
    EXPECT_EQ(simulator(leafE)->getFirstSimTime(), frame(4));
    leafE->removeBehavior(early);
    // The removed behaviour is no longer the layer's to delete, so the test does it.
    delete early;

    // Baked: what existed before is ignored from the next full flush on; a
    // behaviour made afterwards counts.
    leafE->bake();
    // The pull still sits on the owner and is enabled; the baked leaf just no longer counts it.
    EXPECT_EQ(gathered(leafE), QVSimulationBehaviorList{});
    EXPECT_FALSE(simulator(leafE)->calcAnythingToSimulate());
    auto* later = new Pull(&pushFactory(), KWString("Later"), 0);
    owner->addBehavior(later, nullptr);
    EXPECT_EQ(gathered(leafE), (QVSimulationBehaviorList{later}));
}

TEST_F(QVObjectSimulatorTest, TheSolversAndTheCachePrintout)
{
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    QVObjectSimulator* sim = simulator();
    sim->flushCache(true);
    const CMTime f = frame(1);
    const double h = 1.0 / 30.0;
    // With h = 1/30, Euler moves by the starting velocity: 3h = 0.1. The others account for the
    // falling velocity: 0.1 - 15h² = 0.08333. Under a constant force the path is a parabola, so
    // midpoint and fourth order agree to rounding; solve gives that result too. All end at
    // velocity 3 - 1 = 2.
    struct Case {
        const char* name;
        void (QVObjectSimulator::*solve)(QVSimulationState*, QVSimulationState*, const CMTime&, double);
        double y; // the position reached from y = 0 at velocity 3, under -30
    };
    for (const Case& c : {Case{"Euler", &QVObjectSimulator::eulerSolve, 3 * h},
                          Case{"midpoint", &QVObjectSimulator::midPointSolve, 3 * h - 15 * h * h},
                          Case{"solve", &QVObjectSimulator::solve, 3 * h - 15 * h * h},
                          Case{"fourth order", &QVObjectSimulator::rungeKutta4thSolve, 3 * h - 15 * h * h}}) {
        QVSimulationState s;
        s.time = frame(5);
        s.velocity = {0, 3, 0};
        QVSimulationState out;
        (sim->*c.solve)(&s, &out, f, h);
        EXPECT_NEAR(out.position.y, c.y, 1e-12) << c.name;
        EXPECT_NEAR(out.velocity.y, 3 - 30 * h, 1e-12) << c.name;
        EXPECT_NEAR(CMTimeGetSeconds(out.time), 6 * h, 1e-6) << c.name;
        EXPECT_EQ(s.force.y, -30.0) << c.name << ": the start state holds its rates";
    }

    // The solver calls above worked on states of their own and left the cache empty, so the
    // printout shows this run alone: frames 0 and 10, then the nine recent ones from 12 down to 4.
    stateAt(12);
    testing::internal::CaptureStderr();
    sim->printCache();
    const std::string printed = testing::internal::GetCapturedStderr();
    std::string expected = "Time: 0.000000 0.000000\nTime: 10.000000 10.000000\nMRU\n";
    for (int i = 12; i >= 4; --i)
        expected += "Time: " + std::to_string(i) + ".000000\n";
    EXPECT_EQ(printed, expected);
}

TEST_F(QVObjectSimulatorTest, ARigWidgetsValueChangeFlushesTheNodesItRigs)
{
    addPush();
    QVObjectSimulator* sim = simulator();
    QVLayer* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    auto* rig = dynamic_cast<QVRig*>(_app.createSceneNode(qvChanRefClassID::kRig, KWString("Rig"), 0));
    ASSERT_NE(rig, nullptr);
    scene().addRootNodeBefore(rig, nullptr);
    QVRigWidget* mine = QVRigWidget::create(KWString("Mine"), QVRigWidget::kSlider, 0);
    QVRigWidget* theirs = QVRigWidget::create(KWString("Theirs"), QVRigWidget::kSlider, 0);
    rig->addWidget(mine);
    rig->addWidget(theirs);
    ASSERT_NE(mine->addChannel(positionX(), nullptr), nullptr);
    ASSERT_NE(theirs->addChannel(positionX(other), nullptr), nullptr);
    settle();
    sim->notify(0x10);
    // A pass that changed only a widget's value: the nodes the widget rigs
    // are touched by it, other nodes are not.
    struct Case {
        const char* name;
        QVRigWidget* widget;
        bool flushed;
    };
    for (const Case& c : {Case{"a widget rigging another node", theirs, false},
                          Case{"a widget rigging this node", mine, true}}) {
        stateAt(12);
        ASSERT_FALSE(sim->cachedTimes().empty()) << c.name;
        _document->clearLastModifiedChannels();
        // The list names the widget's value channel, not the position it drives. The simulator has
        // to follow the widget to the channels it rigs to know whether its own node is touched.
        _document->getLastModifiedChannels().push_back(QVChannelRef(c.widget->getValueChannel(), nullptr));
        sim->notify(0x8);
        EXPECT_EQ(sim->cachedTimes().empty(), c.flushed) << c.name;
    }
    _document->clearLastModifiedChannels();
}

TEST_F(QVObjectSimulatorTest, ARequestFarFromTheStartPassesThroughWithOneWarning)
{
    // The layer starts a billion seconds before zero and lasts two billion, so frame 0 lies inside
    // it but some 30 billion steps from the start.
    layer()->setTimeExtent(KWTimeRange(CMTimeMakeWithSeconds(-1e9, 600), CMTimeMakeWithSeconds(2e9, 600)));
    posY()->setValue(kCMTimeZero, 42.0);
    PushBehavior* push = addPush();
    push->force = {0, -30, 0};
    simulator()->flushCache(true);
    rt::LogCapture log;
    EXPECT_EQ(posY()->getValueAsDouble(frame(0)), 42.0);
    // A different frame, so a second attempt is really made; it must pass through as well without
    // repeating the warning.
    EXPECT_EQ(posY()->getValueAsDouble(frame(1)), 42.0);
    const auto messages = log.messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("16777216") != std::string::npos; }),
              1);
    EXPECT_NE(log.messages().front().find("Layer"), std::string::npos);
}

// There is no real loop: each layer reads the next one, a frame later. Every level nests another
// simulation on the stack, so the depth has to be limited, and reaching the limit is treated like
// a recursion.
TEST_F(QVObjectSimulatorTest, AChainOfThousandsOfNodesEndsAsACycle)
{
    constexpr int kCount = 2000;
    std::vector<QVLayer*> layers{layer()};
    for (int i = 1; i < kCount; ++i) {
        layers.push_back(makeLayer("Chain"));
        scene().addRootNodeBefore(layers.back(), nullptr);
    }
    for (int i = 0; i < kCount; ++i) {
        PushBehavior* push = addPush(layers[std::size_t(i)]);
        push->force = {0, -30, 0};
        if (i + 1 < kCount) {
            QVChannel* next = posY(layers[std::size_t(i + 1)]);
            // The channel is captured by value, since the variable ends with this pass of the loop
            // while the hook lives on.
            push->hook = [next](QVSimulationState* s, QVTransformNode*) {
                next->getValueAsDouble(KW_CMTimeSaferAdd(s->time, frame(1)));
            };
        }
        simulator(layers[std::size_t(i)])->flushCache(true);
    }
    const double y = posY(layers[0])->getValueAsDouble(frame(3));
    EXPECT_TRUE(std::isfinite(y));
    int disabled = 0;
    for (QVLayer* l : layers)
        disabled += simulator(l)->isDisabledDueToInfiniteRecursion() ? 1 : 0;
    // Asks for at least one disabled simulator, without fixing the depth at which the chain is
    // cut.
    EXPECT_GE(disabled, 1);
}

/// The twelve values of frames 0 to 59 in the order given.
std::vector<double> valuesInOrder(QVObjectSimulator* sim, const std::vector<int>& order,
                                  std::function<void(int)> between = nullptr)
{
    std::vector<double> values(60 * 12);
    for (int f : order) {
        if (between)
            between(f);
        for (std::uint32_t p = 1; p <= 12; ++p)
            values[std::size_t(f) * 12 + p - 1] = sim->getStateElement(frame(f), p);
    }
    return values;
}

TEST_F(QVObjectSimulatorTest, StatesAreBitIdenticalWhateverTheOrderAndThreads)
{
    // Uneven slopes bring in the forces made from the keys, and together with kick, torque and
    // rotation they give all parts of the state something to compute.
    linearKeys(positionX(), {{0, 0}, {10, 40}, {20, 200}, {59, 100}});
    PushBehavior* push = addPush();
    push->force = {3, -30, 1};
    push->torque = {0, 0, 0.5};
    push->kick = {20, 40, 0};
    push->rot = true;
    QVObjectSimulator* sim = simulator();
    std::vector<int> order(60);
    for (int i = 0; i < 60; ++i)
        order[std::size_t(i)] = i;
    sim->flushCache(true);
    const std::vector<double> reference = valuesInOrder(sim, order);
    auto same = [&](const std::vector<double>& values, const char* what) {
        // Compares bytes, since a tolerance would hide a difference in the last bit, and even ==
        // takes -0.0 for 0.0. Such a difference would show that a state depends on where its
        // computation restarted.
        EXPECT_EQ(std::memcmp(values.data(), reference.data(), reference.size() * sizeof(double)), 0) << what;
    };

    std::vector<int> reversed(order.rbegin(), order.rend());
    // Backwards, frame 59 comes first and fills the stores; the earlier frames then restart from
    // whatever was kept.
    sim->flushCache(true);
    same(valuesInOrder(sim, reversed), "reversed");

    // A fixed seed, so that a failing order comes back on the next run.
    std::mt19937 random(4711);
    std::vector<int> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    sim->flushCache(true);
    same(valuesInOrder(sim, shuffled), "shuffled");

    sim->flushCache(true);
    // Refreshes before about a third of the frames, so that states are computed again from
    // different starting points.
    same(valuesInOrder(sim, shuffled, [&](int) {
             if (random() % 3 == 0)
                 sim->dirtyCache();
         }),
         "with refreshes");

    sim->flushCache(true);
    std::vector<std::vector<double>> results(8);
    std::vector<std::vector<int>> orders(8, order);
    // Shuffled before the threads start, because the generator is shared and not made for
    // concurrent use.
    for (auto& o : orders)
        std::shuffle(o.begin(), o.end(), random);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { results[i] = valuesInOrder(sim, orders[i]); });
    for (std::thread& t : threads)
        t.join();
    // Compared after the joins, when the results are complete and no thread writes to them any
    // more.
    for (const auto& r : results)
        same(r, "8 threads");
}

} // namespace
} // namespace simtest
