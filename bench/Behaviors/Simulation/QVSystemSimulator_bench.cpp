// A many-body system of 1,000 bodies (random start positions in a 1000-unit
// square) under an attractor, random motion and viscous drag, simulated by
// the system simulator for 300 frames from an empty cache (one request at
// frame 300), against a bare loop computing the same forces (the attraction
// law, the 10-octave noise on three axes, the drag) and the same midpoint
// steps over plain arrays, with the behaviours' settings read once.
// Goal: SystemSimulator within 2× BareLoop.
//
// Measured (RelWithDebInfo, shared cores, load average about 15, three
// iterations each): SystemSimulator 4.76 s wall, 3.97 s CPU against BareLoop
// 3.94 s wall, 3.89 s CPU: 1.21× wall, 1.02× CPU (goal 2×: met). Nearly all
// of both is the random motion's noise (three axes of ten octaves, two
// lattice hashes each, per body and force evaluation); the attractor and the
// drag read their settings once per array.

#include <bench/support/BehaviorBenchKit.h>

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Simulation/BHAttractionLaw.h>
#include <Behaviors/Simulation/QVAttractorBehavior.h>
#include <Behaviors/Simulation/QVBrownianBehavior.h>
#include <Behaviors/Simulation/QVViscousDragBehavior.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Behaviors/QVSimulatedSystem.h>
#include <Talvex/Behaviors/QVSystemSimulator.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using behaviorbench::classOf;

// Shared by both benchmarks; starts, _bodies and the Plain arrays are all indexed 0 to kBodies -
// 1, so one index means the same body everywhere.
constexpr int kBodies = 1000;
constexpr int kFrames = 300;

// Frame number to time at 30 frames a second, in whole ticks: 5120 / 153600 is 1/30 s, so
// frame(300) is 1536000 / 153600, or 10 s, with no rounding.
CMTime frame(int f) { return CMTimeMake(f * 5120, 153600); }

// The identity behind one simulated element. It never dies, so the number of bodies stays constant
// through a run.
class Body : public QVSimulatedObject {
public:
    explicit Body(std::uint32_t id) : _id(id) {}
    bool simulationIsObjectAlive(const CMTime&) const override { return true; }
    std::uint32_t getID() const override { return _id; }

private:
    std::uint32_t _id;
};

// Supplies the simulator with what it asks of its owner: the force list, the starting bodies, the
// frame length and the first time. It owns the bodies but only borrows the node and the
// behaviours.
class BenchSystem : public QVSimulatedSystem {
public:
    BenchSystem(QVTransformNode* node, std::vector<QVSimulationBehavior*> forces,
                const std::vector<KWVector3<double>>& starts)
        : _node(node), _forces(std::move(forces)), _starts(starts), _simulator(this)
    {
        // Ids run from 1 to 1000, one above the index. The bare loop mixes i + 1 into its noise
        // seed to match, so the two numberings must change together.
        for (int i = 0; i < kBodies; ++i)
            _bodies.push_back(std::make_unique<Body>(std::uint32_t(i + 1)));
    }
    QVSystemSimulator* getSystemSimulator() override { return &_simulator; }
    // Appends to the caller's list without clearing it. The time is ignored, so the same forces
    // act at every step, and simGetAllBehaviors can pass an empty time.
    void simGetForceBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime&) override
    {
        list.insert(list.end(), _forces.begin(), _forces.end());
    }
    void simGetCollisionBehaviors(std::vector<QVSimulationBehavior*>&, const CMTime&) override {}
    bool simAnyCollisionBehaviors() override { return false; }
    void simGetAllBehaviors(std::vector<QVSimulationBehavior*>& list) override { simGetForceBehaviors(list, {}); }
    bool simAnythingToSimulate() override { return true; }
    bool simDoesDependOnSceneNodes(std::set<std::uint32_t>&) override { return false; }
    QVTransformNode* simGetTransformNode() override { return _node; }
    // Writes nothing, here and in the inverse below, so the matrix stays as the caller passed it.
    void simGetTransformMatrix(QVSystemSimulator*, KWMatrix44Tmpl<double>*, const CMTime&) override {}
    void simGetInvTransformMatrix(QVSystemSimulator*, KWMatrix44Tmpl<double>*, const CMTime&) override {}
    double simGetScenePixelAspectRatio() override { return 1.0; }
    // Must agree with dt in BM_BareLoop (1/30 s), or the two benchmarks would cover the same span
    // in different numbers of steps.
    CMTime simGetSceneFrameDuration() override { return frame(1); }
    CMTime simGetFirstFrame(const CMTime&) override { return kCMTimeZero; }
    // Bodies are born only in the array for time zero. At any other time nothing is added and 0 is
    // returned; without that test each further call would append another 1,000 elements.
    int simAddObjects(QVSystemSimulator*, QVSimStateArray& array, double) override
    {
        if (CMTimeCompare(array.time, kCMTimeZero) != 0)
            return 0;
        for (int i = 0; i < kBodies; ++i) {
            QVSimStateElement e;
            e.position = _starts[std::size_t(i)];
            // A borrowed pointer: _bodies keeps ownership, so elements must not be used after this
            // system is gone.
            e.userObject = _bodies[std::size_t(i)].get();
            array.elements.push_back(e);
        }
        return kBodies;
    }

private:
    QVTransformNode* _node;
    std::vector<QVSimulationBehavior*> _forces;
    std::vector<KWVector3<double>> _starts;
    std::vector<std::unique_ptr<Body>> _bodies;
    // Declared last, so it is constructed after the members above and destroyed before them, while
    // the bodies its elements may point to still exist.
    QVSystemSimulator _simulator;
};

struct World : behaviorbench::Engine {
    QVLayer* sun = nullptr;
    QVLayer* host = nullptr;
    QVAttractorBehavior* attractor = nullptr;
    QVBrownianBehavior* brownian = nullptr;
    QVViscousDragBehavior* drag = nullptr;
    std::vector<KWVector3<double>> starts;
    std::unique_ptr<BenchSystem> system;

    // Creates a behaviour from its factory, adds it to the layer, then stretches its time extent
    // to frame 100000 (about 3,333 s), far beyond the 10 s simulated.
    template <class B, class F>
    B* attach(F* factory, QVLayer* layer)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        layer->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(100000)), true);
        return b;
    }

    World()
    {
        QVScene& scene = *document->getScene();
        sun = dynamic_cast<QVLayer*>(app.createSceneNode(classOf("QVLayer_Factory"), KWString("Sun"), 0));
        host = dynamic_cast<QVLayer*>(app.createSceneNode(classOf("QVLayer_Factory"), KWString("Bodies"), 0));
        scene.addRootNodeBefore(sun, nullptr);
        scene.addRootNodeBefore(host, nullptr);
        for (QVLayer* l : {sun, host})
            l->setTimeExtent(KWTimeRange(kCMTimeZero, frame(100000)));
        attractor = attach<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance, sun);
        attractor->getStrengthChannel()->setValue(kCMTimeZero, 500.0);
        // Far above the largest starting distance from the origin, about 707 units at a corner of
        // the square.
        attractor->getCutoffChannel()->setValue(kCMTimeZero, 100000.0);
        brownian = attach<QVBrownianBehavior>(QVBrownianBehavior_Factory::_instance, host);
        brownian->getSeedChannel()->setValue(kCMTimeZero, 77);
        drag = attach<QVViscousDragBehavior>(QVViscousDragBehavior_Factory::_instance, host);
        // The fixed seed gives the same start positions on each run, and both benchmarks start
        // from this one vector.
        std::mt19937 random(5);
        std::uniform_real_distribution<double> at(-500, 500);
        for (int i = 0; i < kBodies; ++i)
            starts.emplace_back(at(random), at(random), 0.0);
        // Built last, since it takes the host, the three behaviours and the filled starts by value
        // or pointer at this moment.
        system = std::make_unique<BenchSystem>(host, std::vector<QVSimulationBehavior*>{attractor, brownian, drag},
                                               starts);
    }
};

// Built on the first call and shared after that. Both benchmarks call it before their timing loop,
// so the setup is not measured.
World& world()
{
    static World* w = new World; // kept to the end of the process
    return *w;
}

void BM_SystemSimulator(benchmark::State& state)
{
    World& w = world();
    QVSystemSimulator& sim = *w.system->getSystemSimulator();
    double sum = 0;
    for (auto _ : state) {
        // Without this, iterations after the first could be answered from states already cached
        // instead of being simulated.
        sim.flushCache(true, true);
        QVSimStateArrayHandle out;
        bool isNew = false;
        sim.getState(frame(kFrames), &out, &isNew);
        // Element 7 is read in both benchmarks; using the result keeps the work from being
        // optimised away.
        sum += out->elements[7].position.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SystemSimulator)->Unit(benchmark::kMillisecond)->Iterations(3);

// One state of all bodies as parallel arrays: positions, velocities, and the forces that
// derivatives() last computed from them.
struct Plain {
    std::vector<KWVector3<double>> p, v, f;
};

void BM_BareLoop(benchmark::State& state)
{
    World& w = world();
    const CMTime t0 = kCMTimeZero;
    KWVector3<double> mask;
    w.attractor->getMaskVector(&mask);
    const double strength = w.attractor->getStrengthChannel()->getValueAsDouble(t0);
    const double cutoff = w.attractor->getCutoffChannel()->getValueAsDouble(t0);
    const int type = int(w.attractor->getAttenuationTypeChannel()->getValueAsDouble(t0));
    const double attenuation = w.attractor->getAttenuationChannel()->getValueAsDouble(t0);
    const double attractorDrag = w.attractor->getDragChannel()->getValueAsDouble(t0);
    const double m = w.brownian->getMagnitudeChannel()->getValueAsDouble(t0);
    const double freq = w.brownian->getFrequencyChannel()->getValueAsDouble(t0);
    const double noisiness = w.brownian->getNoisinessChannel()->getValueAsDouble(t0);
    const double noiseDrag = w.brownian->getDragChannel()->getValueAsDouble(t0);
    const std::uint32_t seed = w.brownian->getSeedChannel()->getValueAsUint(t0);
    KWVector3<double> noiseOn, dragOn, c;
    w.brownian->getActiveAxesChannel()->getValue(t0, noiseOn);
    w.drag->getActiveAxesChannel()->getValue(t0, dragOn);
    w.drag->getCoefficientChannel()->getValue(t0, c.x, c.y, c.z);
    const KWVector3<double> centre; // the sun stays at the origin
    const double dt = 1.0 / 30.0;

    // Fills s.f from s.p and s.v at the given time. The steps below add f straight to velocity, so
    // it acts as an acceleration, with unit mass.
    auto derivatives = [&](Plain& s, double seconds) {
        const double x = 2.0 * seconds;
        for (int i = 0; i < kBodies; ++i) {
            const KWVector3<double>& p = s.p[std::size_t(i)];
            const KWVector3<double>& v = s.v[std::size_t(i)];
            const KWVector3<double> a = BHAttractionForce(centre, p, mask, strength, cutoff, type, attenuation,
                                                          QVAttractorBehavior::kNearThreshold);
            KWVector3<double> f(a.x - attractorDrag * v.x, a.y - attractorDrag * v.y, a.z - attractorDrag * v.z);
            // Each body and axis gets its own noise seed. For i = 7 and seed 77, s0 is 77 ^ 8 =
            // 69; y uses the complement of 69 and z uses 69 + 511 = 580.
            const std::uint32_t s0 = seed ^ std::uint32_t(i + 1);
            // The axis switch scales both the noise and this behaviour's own drag, so a
            // switched-off axis gets neither. The attractor's drag above applies on all three
            // axes.
            f.x += (m * QVBrownianBehavior::Noise(x, freq, noisiness, s0) - noiseDrag * v.x) * noiseOn.x;
            f.y += (m * QVBrownianBehavior::Noise(x, freq, noisiness, ~s0) - noiseDrag * v.y) * noiseOn.y;
            f.z += (m * QVBrownianBehavior::Noise(x, freq, noisiness, s0 + 511u) - noiseDrag * v.z) * noiseOn.z;
            f.x -= c.x * v.x * dragOn.x;
            f.y -= c.y * v.y * dragOn.y;
            f.z -= c.z * v.z * dragOn.z;
            s.f[std::size_t(i)] = f;
        }
    };
    double sum = 0;
    for (auto _ : state) {
        Plain cur{w.starts, std::vector<KWVector3<double>>(kBodies), std::vector<KWVector3<double>>(kBodies)};
        // Copied only to get arrays of the right size; positions and velocities are overwritten
        // before derivatives() reads them.
        Plain mid = cur;
        for (int n = 0; n < kFrames; ++n) {
            const double t = n * dt;
            // Midpoint step: slopes at the start carry a trial state half a step on, and the
            // slopes found there carry cur the whole step. For n = 3, the forces are evaluated at
            // 0.1 s and about 0.1167 s. That makes 600 evaluations per run.
            derivatives(cur, t);
            for (int i = 0; i < kBodies; ++i) {
                // The trial state goes to separate arrays because the full step below must still
                // start from the unchanged cur.
                mid.p[std::size_t(i)] = cur.p[std::size_t(i)] + cur.v[std::size_t(i)] * (0.5 * dt);
                mid.v[std::size_t(i)] = cur.v[std::size_t(i)] + cur.f[std::size_t(i)] * (0.5 * dt);
            }
            derivatives(mid, t + 0.5 * dt);
            for (int i = 0; i < kBodies; ++i) {
                // Uses the midpoint velocity, not cur.v, so the order of these two updates does
                // not matter.
                cur.p[std::size_t(i)] = cur.p[std::size_t(i)] + mid.v[std::size_t(i)] * dt;
                cur.v[std::size_t(i)] = cur.v[std::size_t(i)] + mid.f[std::size_t(i)] * dt;
            }
        }
        sum += cur.p[7].x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
