// The bundle's force behaviours driving a many-body system through the
// system simulator: an attractor, random motion and viscous drag on twenty
// bodies give, body by body, the path of a plain midpoint loop over the same
// force laws; random motion differs between bodies of one seed and is the
// same whatever order the times are asked in.

#include "Talvex/Behaviors/SystemSimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Simulation/BHAttractionLaw.h>
#include <Behaviors/Simulation/QVAttractorBehavior.h>
#include <Behaviors/Simulation/QVBrownianBehavior.h>
#include <Behaviors/Simulation/QVViscousDragBehavior.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelSeed.h>

#include <gtest/gtest.h>

namespace systemforcestest {
namespace {

using namespace systest;

// Body i starts 20 + 25·i from the origin, so bodies 0 to 15 (up to 395) lie inside the cutoff of
// 400 and bodies 16 to 19 (from 420) outside it.
constexpr int kBodies = 20;

// One attractor on the sun layer and two forces on the fixture's layer act on the same bodies.
// plainPath() reads its settings back from these behaviours, so the reference follows any change
// made to them here.
class SystemForcesTest : public SimulationFixture {
protected:
    SystemForcesTest() : _bundle(&_app)
    {
        _sun = makeLayer("Sun");
        scene().addRootNodeBefore(_sun, nullptr);
        // Both layers last 3000 frames, and attach() gives the behaviours the same extent, so the
        // forces are active at all the times asked for.
        for (QVSceneNode* n : {static_cast<QVSceneNode*>(_sun), static_cast<QVSceneNode*>(layer())})
            n->setTimeExtent(KWTimeRange(frame(0), frame(3000)));
        _attractor = attach<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance, _sun);
        _attractor->getStrengthChannel()->setValue(kCMTimeZero, 500.0);
        _attractor->getCutoffChannel()->setValue(kCMTimeZero, 400.0);
        _attractor->getDragChannel()->setValue(kCMTimeZero, 0.25);
        _brownian = attach<QVBrownianBehavior>(QVBrownianBehavior_Factory::_instance, layer());
        // A fixed seed makes the noise the same from run to run.
        _brownian->getSeedChannel()->setValue(kCMTimeZero, 77);
        _drag = attach<QVViscousDragBehavior>(QVViscousDragBehavior_Factory::_instance, layer());
        // The bodies lie on a flat spiral, 0.7 radians apart. Their IDs, 100, 137, 174 and so on,
        // matter as well: they are mixed with the seed, so a changed ID means a different path.
        std::vector<BodySpec> specs;
        for (int i = 0; i < kBodies; ++i)
            specs.push_back({std::uint32_t(100 + i * 37), 0, INT_MAX,
                             {std::cos(i * 0.7) * (20.0 + 25 * i), std::sin(i * 0.7) * (20.0 + 25 * i), 0}});
        _system = std::make_unique<TestSystem>(specs, dynamic_cast<QVTransformNode*>(layer()));
        // These are the behaviours already attached to the layers, so channel values set on them
        // also apply to the system.
        _system->forces = {_attractor, _brownian, _drag};
    }

    template <class B>
    B* attach(QVBehaviorFactory* factory, QVSceneNode* node)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        node->addBehavior(b, nullptr);
        // The behaviour's own extent is widened to that of the layers, as it is separate from the
        // extent of its node.
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(3000)), true);
        settle();
        return b;
    }

    /// The same forces and midpoint steps over plain vectors.
    std::vector<KWVector3<double>> plainPath(int frames)
    {
        // None of these channels is keyed, so one reading at time zero serves for the whole path.
        const CMTime t0 = kCMTimeZero;
        KWVector3<double> mask;
        _attractor->getMaskVector(&mask);
        const double strength = _attractor->getStrengthChannel()->getValueAsDouble(t0);
        const double cutoff = _attractor->getCutoffChannel()->getValueAsDouble(t0);
        const int type = int(_attractor->getAttenuationTypeChannel()->getValueAsDouble(t0));
        const double attenuation = _attractor->getAttenuationChannel()->getValueAsDouble(t0);
        const double k = _attractor->getDragChannel()->getValueAsDouble(t0);
        const double m = _brownian->getMagnitudeChannel()->getValueAsDouble(t0);
        const double fq = _brownian->getFrequencyChannel()->getValueAsDouble(t0);
        const double np = _brownian->getNoisinessChannel()->getValueAsDouble(t0);
        const double nd = _brownian->getDragChannel()->getValueAsDouble(t0);
        const std::uint32_t seed = _brownian->getSeedChannel()->getValueAsUint(t0);
        // The switches arrive as numbers, 1 or 0, and multiply the force on their axis.
        KWVector3<double> noiseOn, dragOn, c;
        _brownian->getActiveAxesChannel()->getValue(t0, noiseOn);
        _drag->getActiveAxesChannel()->getValue(t0, dragOn);
        _drag->getCoefficientChannel()->getValue(t0, c.x, c.y, c.z);
        // Sums the three forces on body i at a given position, velocity and time. It has to be a
        // function of all three because the midpoint step calls it twice with different values.
        auto force = [&](int i, const KWVector3<double>& p, const KWVector3<double>& v, double seconds) {
            const KWVector3<double> a =
                BHAttractionForce({}, p, mask, strength, cutoff, type, attenuation, QVAttractorBehavior::kNearThreshold);
            // The attraction is worked out towards the origin, where the sun layer stands; the
            // attractor's own drag then comes off on the three axes.
            KWVector3<double> f(a.x - k * v.x, a.y - k * v.y, a.z - k * v.z);
            // Mixing in the body's ID gives each body noise of its own from one seed: 77 ^ 100 is
            // 41, and 77 ^ 137 is 196.
            const std::uint32_t s = seed ^ _system->specs[std::size_t(i)].id;
            const double x = 2.0 * seconds;
            // The axes use the keys s, ~s and s + 511 so that they do not move in step. The random
            // motion's own drag sits inside the switch, so an axis that is off gets neither noise
            // nor drag.
            f.x += (m * QVBrownianBehavior::Noise(x, fq, np, s) - nd * v.x) * noiseOn.x;
            f.y += (m * QVBrownianBehavior::Noise(x, fq, np, ~s) - nd * v.y) * noiseOn.y;
            f.z += (m * QVBrownianBehavior::Noise(x, fq, np, s + 511u) - nd * v.z) * noiseOn.z;
            f.x -= c.x * v.x * dragOn.x;
            f.y -= c.y * v.y * dragOn.y;
            f.z -= c.z * v.z * dragOn.z;
            return f;
        };
        std::vector<KWVector3<double>> out;
        const double dt = 1.0 / 30.0;
        // The bodies do not act on one another, so each path can be run to its end before the next
        // one starts.
        for (int i = 0; i < kBodies; ++i) {
            KWVector3<double> p = _system->specs[std::size_t(i)].position, v;
            for (int n = 0; n < frames; ++n) {
                const double t = CMTimeGetSeconds(frame(n));
                const KWVector3<double> f0 = force(i, p, v, t);
                // Half a step with the values at the start gives the state at which the force is
                // taken again.
                const KWVector3<double> pm = p + v * (0.5 * dt), vm = v + f0 * (0.5 * dt);
                // The noise depends on time, so the middle of the step must be the right time too.
                // It is found by halving a frame time: for n = 3, frame 7 halved is frame 3.5.
                const KWVector3<double> f1 = force(i, pm, vm, CMTimeGetSeconds(KW_CMTimeHalve(frame(2 * n + 1))));
                // Position moves with the midpoint velocity and velocity with the midpoint force;
                // using the start values here would give a plain Euler step.
                p = p + vm * dt;
                v = v + f1 * dt;
            }
            out.push_back(p);
        }
        return out;
    }

    BHBehaviorsBundle _bundle;
    QVLayer* _sun = nullptr;
    QVAttractorBehavior* _attractor = nullptr;
    QVBrownianBehavior* _brownian = nullptr;
    QVViscousDragBehavior* _drag = nullptr;
    // Declared last, the system is destroyed first, while the bundle still exists.
    std::unique_ptr<TestSystem> _system;
};

TEST_F(SystemForcesTest, EveryBodyFollowsThePlainLoopOfTheSameForces)
{
    const std::vector<KWVector3<double>> expected = plainPath(30);
    Answer a = ask(*_system->getSystemSimulator(), frame(30));
    // The loop indexes the elements by body, so a wrong count has to stop the test here.
    ASSERT_EQ(a.array->elements.size(), std::size_t(kBodies));
    // Counts bodies that ended more than 1 unit nearer the centre. Sixteen start inside the
    // cutoff, and asking for ten leaves room for random motion to work against the pull.
    int attracted = 0;
    for (int i = 0; i < kBodies; ++i) {
        const KWVector3<double>& p = a.array->elements[std::size_t(i)].position;
        EXPECT_NEAR(p.x, expected[std::size_t(i)].x, 1e-9) << i;
        EXPECT_NEAR(p.y, expected[std::size_t(i)].y, 1e-9) << i;
        const KWVector3<double>& s = _system->specs[std::size_t(i)].position;
        if (std::hypot(p.x, p.y) < std::hypot(s.x, s.y) - 1.0)
            ++attracted;
    }
    EXPECT_GE(attracted, 10) << "the bodies inside the cutoff were drawn in";
}

TEST_F(SystemForcesTest, RandomMotionDiffersBetweenBodiesAndNotWithTheOrderOfRequests)
{
    // With random motion as the sole force and one common start point, the ID is what is left to
    // tell the bodies apart.
    _system->forces = {_brownian};
    for (BodySpec& s : _system->specs)
        s.position = {};
    QVSystemSimulator& sim = *_system->getSystemSimulator();
    Answer forward = ask(sim, frame(20));
    // The positions are copied out before the cache is flushed, to be compared with the second
    // run.
    std::vector<KWVector3<double>> first;
    for (const QVSimStateElement& e : forward.array->elements)
        first.push_back(e.position);
    EXPECT_NE(first[0].x, first[1].x) << "one seed, two bodies, two paths";

    // Backwards, from an emptied cache, frame by frame down to 20.
    sim.flushCache(true, true);
    // Frame 25 is asked for first this time, so frame 20 is reached on the way to a later time or
    // from the cache, not as the first request.
    for (int f = 25; f >= 20; --f)
        ask(sim, frame(f));
    Answer again = ask(sim, frame(20));
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Equality is exact: the same steps must be taken again, not merely land close by.
        EXPECT_EQ(again.array->elements[i].position.x, first[i].x) << i;
        EXPECT_EQ(again.array->elements[i].position.y, first[i].y) << i;
    }
}

} // namespace
} // namespace systemforcestest
