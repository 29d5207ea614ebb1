// The system motion-to-forces behaviour: a parent moving at constant
// velocity gives no force but its velocity to new bodies, a body near the
// parent gets its linear acceleration only, a static parent adds nothing, a
// static parent in a moving group is sampled through the group, and steps
// one frame apart share their samples.

#include "Talvex/Behaviors/SystemSimulationTestKit.h"

#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <gtest/gtest.h>

namespace simsystemmotofotest {
namespace {

using namespace systest;

/// A subclass answering a fraction of its parent's motion and, if asked,
/// leaving its rotation out.
class HalfFollower : public QVSimSystemMoToFoBehavior {
public:
    using QVSimSystemMoToFoBehavior::QVSimSystemMoToFoBehavior;
    // Read again whenever the behaviour is asked, so a test can change fraction or rotation after
    // attaching without calling updateCache.
    double getAttachToParentFraction(const CMTime&) override { return fraction; }
    bool getIncludeParentsRotation() override { return rotation; }
    double fraction = 0.5;
    bool rotation = true;
};

class SimSystemMoToFoTest : public SimulationFixture {
protected:
    template <class B = QVSimSystemMoToFoBehavior>
    B* attach(QVSceneNode* node = nullptr)
    {
        auto* b = new B(nullptr, KWString("Motion To Forces"), 0);
        (node ? node : layer())->addBehavior(b, nullptr);
        // Runs once the behaviour is on its node and so has a parent to look at. The tests set
        // their keys before attaching, so the motion is complete by then.
        b->updateCache();
        return b;
    }
    static QVSimStateArray arrayAt(double f, std::vector<KWVector3<double>> positions)
    {
        QVSimStateArray a(static_cast<unsigned int>(positions.size()));
        a.time = frame(f);
        for (std::size_t i = 0; i < positions.size(); ++i)
            a.elements[i].position = positions[i];
        return a;
    }
};

TEST_F(SimSystemMoToFoTest, AParentAtConstantVelocityGivesNewBodiesItsVelocityAndNoForce)
{
    linearKeys(positionX(), {{0, 0}, {60, 600}}); // 300 units per second
    for (double fraction : {1.0, 0.5}) {
        // The behaviour of the first round stays on the layer during the second; only the one
        // pushed into system.forces acts on the bodies.
        QVSimSystemMoToFoBehavior* mtf = fraction == 1.0 ? attach() : attach<HalfFollower>();
        ASSERT_EQ(mtf->getParentNode(), layer());
        EXPECT_TRUE(mtf->isParentAnimated());
        EXPECT_FALSE(mtf->areAncestorsAnimated());
        EXPECT_EQ(mtf->getRootChannel()->getFlags() & 0xAu, 0xAu) << "hidden and not saved";
        EXPECT_FALSE(mtf->affectsSelf());

        // The second number of each body is its birth frame, 5 and 8, from which the travel times
        // below follow.
        TestSystem system({{1, 5, INT_MAX, {0, 50, 0}}, {2, 8, INT_MAX, {10, 0, 0}}},
                          dynamic_cast<QVTransformNode*>(layer()));
        system.forces.push_back(mtf);
        Answer a = ask(*system.getSystemSimulator(), frame(20));
        ASSERT_EQ(a.array->elements.size(), 2u);
        for (const QVSimStateElement& e : a.array->elements) {
            // A body takes this velocity at birth and keeps it, since a parent at constant
            // velocity exerts no force afterwards.
            EXPECT_NEAR(e.velocity.x, 300 * fraction, 1e-6) << fraction;
            EXPECT_NEAR(e.velocity.y, 0, 1e-9) << fraction;
            EXPECT_NEAR(e.angularVelocity.z, 0, 1e-12) << fraction;
        }
        // From frame 5 to 20 is half a second: 150 units at the full fraction, 75 at half.
        EXPECT_NEAR(a.array->elements[0].position.x, 300 * fraction * 15 / 30.0, 1e-6) << "born at 5";
        // From frame 8 to 20 is 0.4 seconds: 10 + 120 = 130 at the full fraction, 10 + 60 = 70 at
        // half.
        EXPECT_NEAR(a.array->elements[1].position.x, 10 + 300 * fraction * 12 / 30.0, 1e-6) << "born at 8";
    }
}

TEST_F(SimSystemMoToFoTest, ABodyNearTheParentGetsItsLinearAccelerationOnly)
{
    // Samples at frames 9, 10, 11: an acceleration of 9000 along X and a
    // spin that speeds up about Z.
    linearKeys(positionX(), {{9, 0}, {10, 0}, {11, 10}});
    linearKeys(channelOf(layer()->getRotationChannel(), 2), {{9, 0}, {10, 0.1}, {11, 0.3}});
    QVSimSystemMoToFoBehavior* mtf = attach();
    QVSimulationState parent;
    parent.time = frame(10.5);
    mtf->calcParentsDerivatives(&parent);
    // X stands still for one frame and then moves 10 units in the next, which is 300 per second.
    // That change within 1/30 second makes 9000.
    EXPECT_NEAR(parent.force.x, 9000, 1e-6);
    // The turn grows from 0.1 to 0.2 rad per frame, so both the rate and its change are positive.
    EXPECT_GT(parent.rotationalVelocity.z, 0);
    EXPECT_GT(parent.torque.z, 0);

    // The first body is about 0.07 from the origin, the second 100 away along Y.
    QVSimStateArray a = arrayAt(10.5, {{0.05, 0.05, 0}, {0, 100, 0}});
    mtf->accumForces(&a, nullptr);
    EXPECT_EQ(a.elements[0].force.x, parent.force.x);
    EXPECT_EQ(a.elements[0].force.y, parent.force.y);
    EXPECT_EQ(a.elements[0].torque.z, parent.torque.z);
    // With ω along Z and d = (0, 100, 0), ω × d is (-100ω, 0, 0), hence the subtraction on X.
    EXPECT_NEAR(a.elements[1].force.x, parent.force.x - parent.rotationalVelocity.z * 100, 1e-6)
        << "a far body also gets ω × d";

    auto* half = attach<HalfFollower>();
    half->rotation = false;
    QVSimStateArray b = arrayAt(10.5, {{0.05, 0.05, 0}});
    half->accumForces(&b, nullptr);
    // Half of the 9000 found above, as this behaviour is on the same layer and sees the same keys.
    EXPECT_NEAR(b.elements[0].force.x, 4500, 1e-6);
    EXPECT_EQ(b.elements[0].torque.z, 0) << "rotation left out";
    half->fraction = 1e-8;
    QVSimStateArray c = arrayAt(10.5, {{0.05, 0.05, 0}});
    half->accumForces(&c, nullptr);
    EXPECT_EQ(c.elements[0].force.x, 0) << "a fraction below 1e-7 adds nothing";
}

TEST_F(SimSystemMoToFoTest, AStaticParentUnderStaticAncestorsAddsNothing)
{
    // A constant without keys: the parent is away from the origin but does not count as animated.
    positionX()->setValue(kCMTimeZero, 40.0);
    QVSimSystemMoToFoBehavior* mtf = attach();
    EXPECT_FALSE(mtf->isParentAnimated());
    EXPECT_FALSE(mtf->areAncestorsAnimated());
    QVSimStateArray a = arrayAt(10, {{1, 2, 3}});
    mtf->accumForces(&a, nullptr);
    EXPECT_EQ(a.elements[0].force.x, 0);
    EXPECT_EQ(a.elements[0].torque.z, 0);
    EXPECT_EQ(mtf->channelReads(), 0) << "no sample read";
}

TEST_F(SimSystemMoToFoTest, AStaticParentInAMovingGroupIsSampledThroughTheGroup)
{
    auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    ASSERT_NE(group, nullptr);
    scene().addRootNodeBefore(group, nullptr);
    QVLayer* inner = makeLayer("Inner");
    group->addDescendantBefore(inner, nullptr);
    // The layer itself stays at 100 along X inside the group, so all of its motion comes from the
    // group's turn.
    positionX(inner)->setValue(kCMTimeZero, 100.0);
    linearKeys(channelOf(group->getRotationChannel(), 2), {{0, 0}, {30, 3}}); // 3 rad/s
    QVSimSystemMoToFoBehavior* mtf = attach(inner);
    EXPECT_FALSE(mtf->isParentAnimated());
    EXPECT_TRUE(mtf->areAncestorsAnimated());

    // The initial values save the static position, before the group's turn.
    QVSimStateArray start = arrayAt(10, {{0, 0, 0}});
    mtf->accumInitialValues(&start, 1, nullptr);
    // Velocity derived from samples follows the chord, not the arc: 2 * 100 * sin(0.05) per frame,
    // times 30, is about 299.9, hence the wide tolerance.
    EXPECT_NEAR(std::hypot(start.elements[0].velocity.x, start.elements[0].velocity.y), 300, 1.0)
        << "radius 100 at 3 rad/s";
    QVSimulationState s;
    s.time = frame(10);
    mtf->calcParentsDerivatives(&s);
    // A rotation keeps the distance from the group's origin, so this can be checked tightly.
    EXPECT_NEAR(std::hypot(s.position.x, s.position.y), 100, 1e-9);
    // Nine frames are 0.3 seconds, and 3 rad/s over that time gives 0.9 rad.
    EXPECT_NEAR(std::atan2(s.position.y, s.position.x), 0.9, 1e-9)
        << "the first sample (frame 9) turned by 0.9 rad";
    // ω² times the radius is 9 * 100 = 900. Samples a frame apart give slightly less, about 899.3.
    EXPECT_NEAR(std::hypot(s.force.x, s.force.y), 900, 2.0) << "centripetal";
}

TEST_F(SimSystemMoToFoTest, StepsOneFrameApartReadOneNewSamplePerChannel)
{
    linearKeys(positionX(), {{0, 0}, {30, 300}});
    QVSimSystemMoToFoBehavior* mtf = attach();
    QVSimulationState s;
    s.time = frame(10);
    mtf->calcParentsDerivatives(&s);
    // The counter goes up by calls, not by samples: frames 9, 10 and 11 are fetched together,
    // which costs one call for each of six channels.
    EXPECT_EQ(mtf->channelReads(), 6) << "three samples in one call per channel";
    s.time = frame(11);
    mtf->calcParentsDerivatives(&s);
    // Frames 10 and 11 are still cached, so only frame 12 is fetched: 6 + 6 = 12.
    EXPECT_EQ(mtf->channelReads(), 12) << "one sample per channel";
    EXPECT_NEAR(s.velocity.x, 300, 1e-9);
    s.time = frame(11);
    mtf->calcParentsDerivatives(&s);
    EXPECT_EQ(mtf->channelReads(), 12) << "all three cached";

    double xs[3] = {}, ys[3] = {}, zs[3] = {};
    double* rows[3] = {xs, ys, zs};
    KWQuat<double> q[3];
    bool found[3] = {false, false, false};
    // Asks for three samples from frame 10 on, one frame apart, which are the ones the last step
    // used.
    EXPECT_TRUE(mtf->findCachedValues(rows, q, found, 3, frame(10), frame(1)));
    EXPECT_TRUE(found[0] && found[1] && found[2]);
    // The third sample is frame 12, and 10 units per frame put it at 120.
    EXPECT_NEAR(xs[2], 120, 1e-9);
    mtf->updateCache();
    // Cleared so that the second lookup does not start with the marks left by the first.
    found[0] = found[1] = found[2] = false;
    EXPECT_FALSE(mtf->findCachedValues(rows, q, found, 3, frame(10), frame(1))) << "emptied by updateCache";
}

} // namespace
} // namespace simsystemmotofotest
