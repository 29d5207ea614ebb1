/*
 * Supplies a controllable force behaviour and a fixture for testing object simulation. The
 * fixture's constructor registers the factory, addPush creates a behaviour through it, adds it to
 * a node and delivers the pending notifications, and stateAt then asks that node's simulator for a
 * state. During that request the simulator can call back into the behaviour, which adds its set
 * amounts to the state and counts the calls. Helpers taking a node fall back to the fixture's
 * layer when given null.
 */
#pragma once

// A reflexive simulation behaviour for the simulation tests: a constant
// force and torque, an initial velocity, chosen axes, call counters and an
// optional hook run inside each force call; its factory; and a fixture with
// a layer of a 30 fps scene and helpers for keys and simulated values.
// Test-only.

#include "BehaviorTestKit.h"

#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVObjectSimulator.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>
#include <Talvex/Behaviors/QVSimulationCurveNode.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Application/QVNotificationManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCurve.h>

#include <atomic>
#include <functional>

namespace simtest {

using namespace behtest;

inline const KWUUID kPushClass{0x51A7E57Bu, 0x00010002u, 0x00030004u, 0x00050006u};
inline const KWUUID kReflexiveClass{0x4E464F39u, 0x867011D7u, 0xB7A70003u, 0x9366FB58u};
inline const KWUUID kTransformNodeClass{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u};

// A frame is 153600 / 30 = 5120 time units, so whole and half frames have exact times.
inline CMTime frame(double f) { return CMTimeMakeWithSeconds(f / 30.0, 153600); }

class PushBehavior : public QVReflexiveBehavior {
public:
    PushBehavior(QVFactory* factory, const KWString& name, std::uint32_t id) : QVReflexiveBehavior(factory, name, id) {}
    // Copies the base part only: the copy starts with zero counters, no hook and the default axes,
    // whatever the source was set to.
    PushBehavior(PushBehavior& other, std::uint32_t flags) : QVReflexiveBehavior(other, flags) {}

    void accumForces(QVSimulationState* state, QVTransformNode* node) override
    {
        forceCalls.fetch_add(1);
        // Runs before the force is added, so a hook sees the state without this behaviour's share
        // and can still change force or torque for the current call. The test is needed because
        // calling an empty std::function throws.
        if (hook)
            hook(state, node);
        // Adds to the state instead of assigning, so what other behaviours have already put there
        // is kept.
        state->force += force;
        state->torque += torque;
    }
    void accumInitialValues(QVSimulationState* state, QVTransformNode*) override
    {
        initialCalls.fetch_add(1);
        state->velocity += kick;
    }
    bool affectsX() const override { return x; }
    bool affectsY() const override { return y; }
    bool affectsZ() const override { return z; }
    bool affectsRot() const override { return rot; }
    void updateCache() override { cacheUpdates.fetch_add(1); }

    KWVector3<double> force;
    KWVector3<double> torque;
    KWVector3<double> kick;
    bool x = true, y = true, z = true, rot = false;
    std::function<void(QVSimulationState*, QVTransformNode*)> hook;
    std::atomic<int> forceCalls{0};
    std::atomic<int> initialCalls{0};
    std::atomic<int> cacheUpdates{0};
};

class PushFactory : public QVBehaviorFactory {
public:
    PushFactory() : QVBehaviorFactory(kPushClass, kReflexiveClass, 0, kTransformNodeClass) {}
    QVBehavior* createBehavior(const KWString& name, std::uint32_t id) override { return new PushBehavior(this, name, id); }
    QVBehavior* createBehaviorCopy(QVBehavior* source, std::uint32_t flags) override
    {
        auto* push = dynamic_cast<PushBehavior*>(source);
        return push ? new PushBehavior(*push, flags) : nullptr;
    }
    QVBehavior* createBehaviorInstance(QVBehavior*) override { return nullptr; }
    KWString longDescription() const override { return KWString("push"); }
};

inline PushFactory& pushFactory()
{
    // The static initialiser registers the factory once, on the first call, however many fixtures
    // are built. It is never deleted, so the registered pointer stays valid for the whole run.
    static PushFactory* factory = [] {
        auto* made = new PushFactory();
        QVFactories::getInstance().addFactory(made);
        return made;
    }();
    return *factory;
}

/// Keys (frame, value) with linear interpolation on a channel.
inline void linearKeys(QVChannel* channel, std::initializer_list<std::pair<double, double>> keys)
{
    for (const auto& [f, v] : keys) {
        // Interpolation is set per key through the handle returned for it, so each key needs both
        // calls.
        const std::uint64_t handle = channel->getCurve()->setKeyframe(frame(f), v);
        channel->getCurve()->setKeyframeInterpolation(handle, 1);
    }
}

class SimulationFixture : public BehaviorFixture {
protected:
    SimulationFixture() { pushFactory(); }

    PushBehavior* addPush(QVSceneNode* node = nullptr)
    {
        auto* push = dynamic_cast<PushBehavior*>(pushFactory().createBehavior(KWString("Push"), 0));
        (node ? node : layer())->addBehavior(push, nullptr);
        // Delivers what adding the behaviour has queued, so the caller does not start with
        // notifications pending.
        settle();
        return push;
    }
    /// Delivers the pending notifications.
    void settle()
    {
        if (QVNotificationManager* manager = _document->getNotificationManager())
            manager->processNotifications();
    }
    QVObjectSimulator* simulator(QVSceneNode* node = nullptr)
    {
        // The node has to be a QVTransformNode, because the result of the cast is used directly.
        return dynamic_cast<QVTransformNode*>(node ? node : layer())->getObjectSimulator();
    }
    QVMotionToForcesBehavior* forces(QVSceneNode* node = nullptr)
    {
        for (QVBehavior* b : (node ? node : layer())->getBehaviors())
            if (auto* f = dynamic_cast<QVMotionToForcesBehavior*>(b))
                return f;
        return nullptr;
    }
    QVChannel* channelOf(QVChannelFolder& folder, std::size_t i) { return dynamic_cast<QVChannel*>(folder.getChild(i)); }
    QVChannel* posY(QVSceneNode* node = nullptr)
    {
        // Children count from 0, so index 1 is the second channel of the position folder.
        return channelOf(dynamic_cast<QVTransformNode*>(node ? node : layer())->getPositionChannel(), 1);
    }
    QVSimulationState stateAt(double f, QVSceneNode* node = nullptr)
    {
        QVSimulationState s;
        simulator(node)->getState(frame(f), &s);
        return s;
    }
};

} // namespace simtest
