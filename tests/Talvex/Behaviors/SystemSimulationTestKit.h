#pragma once

// A many-body system for the system simulator's tests: bodies with
// identifiers, birth and death frames and start positions and velocities, a
// list of force and collision behaviours, switches for every optional answer
// of the system interface, counters, and an inverse transform into local
// space. Test-only.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Behaviors/QVSimulatedSystem.h>
#include <Talvex/Behaviors/QVSystemSimulator.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace systest {

using namespace simtest;

/// The frame of a time of the 30 fps clock of simtest::frame.
inline double frameOf(const CMTime& t) { return CMTimeGetSeconds(t) * 30.0; }

struct BodySpec {
    std::uint32_t id;
    int birth = 0;       ///< the frame the system adds it at
    int death = INT_MAX; ///< the first frame it is no longer alive
    KWVector3<double> position{};
    KWVector3<double> velocity{};
};

class TestBody : public QVSimulatedObject {
public:
    explicit TestBody(const BodySpec& spec) : _spec(spec) {}
    bool simulationIsObjectAlive(const CMTime& t) const override { return frameOf(t) < _spec.death - 1e-6; }
    std::uint32_t getID() const override { return _spec.id; }

private:
    BodySpec _spec;
};

class TestSystem : public QVSimulatedSystem {
public:
    explicit TestSystem(std::vector<BodySpec> specs, QVTransformNode* node = nullptr)
        : _node(node), _simulator(std::make_unique<QVSystemSimulator>(this))
    {
        for (const BodySpec& s : specs) {
            bodies.push_back(std::make_unique<TestBody>(s));
            this->specs.push_back(s);
        }
    }
    ~TestSystem() override { _simulator.reset(); }

    QVSystemSimulator* getSystemSimulator() override { return _simulator.get(); }
    void simGetForceBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime&) override
    {
        list.insert(list.end(), forces.begin(), forces.end());
    }
    void simGetCollisionBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime&) override
    {
        list.insert(list.end(), collisions.begin(), collisions.end());
    }
    bool simAnyCollisionBehaviors() override { return !collisions.empty(); }
    void simGetAllBehaviors(std::vector<QVSimulationBehavior*>& list) override
    {
        simGetForceBehaviors(list, kCMTimeZero);
        simGetCollisionBehaviors(list, kCMTimeZero);
    }
    bool simAnythingToSimulate() override { return anythingToSimulate; }
    bool simDoesDependOnSceneNodes(std::set<std::uint32_t>& ids) override
    {
        askedIDs = ids;
        return dependsOnNodes;
    }
    bool simShouldCache() override { return shouldCache; }
    bool simShouldStepFromCache() override { return stepFromCache; }
    QVTransformNode* simGetTransformNode() override { return _node; }
    void simGetTransformMatrix(QVSystemSimulator*, KWMatrix44Tmpl<double>*, const CMTime&) override {}
    void simGetInvTransformMatrix(QVSystemSimulator*, KWMatrix44Tmpl<double>* out, const CMTime&) override
    {
        *out = inverse;
    }
    double simGetScenePixelAspectRatio() override { return 1.0; }
    CMTime simGetSceneFrameDuration() override { return frame(1); }
    CMTime simGetFirstFrame(const CMTime&) override { return firstFrame; }
    int simAddObjects(QVSystemSimulator*, QVSimStateArray& array, double) override
    {
        addCalls.fetch_add(1);
        const double f = frameOf(array.time);
        const double first = frameOf(firstFrame);
        int added = 0;
        for (std::size_t i = 0; i < specs.size(); ++i) {
            // Born in the step that ends at this array's time (or, at the
            // first frame, at or before it).
            const double b = std::max<double>(specs[i].birth, first);
            if (b > f + 1e-6 || (f - first > 1e-6 && b <= f - 1 + 1e-6))
                continue;
            QVSimStateElement e;
            e.position = specs[i].position;
            e.velocity = specs[i].velocity;
            e.userObject = bodies[i].get();
            array.elements.push_back(e);
            ++added;
        }
        return added;
    }
    bool simDoPartialFrameAddition() override { return partialFrameAddition; }
    bool simIsFlushingSuppressed() override { return flushingSuppressed; }
    void simFlushedCache(QVSystemSimulator*) override { flushes.fetch_add(1); }

    std::vector<BodySpec> specs;
    std::vector<std::unique_ptr<TestBody>> bodies;
    std::vector<QVSimulationBehavior*> forces;
    std::vector<QVSimulationBehavior*> collisions;
    bool anythingToSimulate = true;
    bool dependsOnNodes = false;
    bool shouldCache = true;
    bool stepFromCache = true;
    bool partialFrameAddition = false;
    bool flushingSuppressed = false;
    CMTime firstFrame = kCMTimeZero;
    KWMatrix44Tmpl<double> inverse;
    std::set<std::uint32_t> askedIDs;
    std::atomic<int> addCalls{0};
    std::atomic<int> flushes{0};

private:
    QVTransformNode* _node;
    std::unique_ptr<QVSystemSimulator> _simulator;
};

/// The state at t with its ownership flag.
struct Answer {
    QVSimStateArrayHandle array;
    bool isNew = false;
};

inline Answer ask(QVSystemSimulator& simulator, const CMTime& t)
{
    Answer a;
    simulator.getState(t, &a.array, &a.isNew);
    return a;
}

inline std::vector<double> framesOf(const std::vector<CMTime>& times)
{
    std::vector<double> out;
    for (const CMTime& t : times)
        out.push_back(std::round(frameOf(t) * 1000.0) / 1000.0);
    return out;
}

} // namespace systest
