// Wind, viscous and rotational drag and the spring on layers of a 30 fps
// scene, read from the simulated channels: the integrator's factor on the
// gap to the wind, the switches per axis, slack and repelling springs, and
// the wind Z coefficient of format-2 files.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>

#include <cmath>
#include <memory>
#include <typeinfo>

namespace bhdragtest {
namespace {

using namespace simtest;

// The tests work in two ways. Some hand a state built by hand to accumForces and check the force
// law alone; others read the simulated channels, which brings in the integrator and its cache as
// well.
class DragWindSpringTest : public SimulationFixture {
protected:
    // Frames 0 to 300 at 30 fps reach well past the latest frame the tests use, 45.
    DragWindSpringTest() : _bundle(&_app) { layer()->setTimeExtent(KWTimeRange(frame(0), frame(300))); }

    // Builds a behaviour under the factory's own description and puts it on the node, or on the
    // fixture's layer when node is null. B has to be a class that the factory's product can be
    // cast to, or the result is null. The tests do not delete what this returns, since the
    // behaviour now sits on a node.
    template <class B>
    B* apply(QVBehaviorFactory* factory, QVSceneNode* node = nullptr)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        (node ? node : layer())->addBehavior(b, nullptr);
        // Results worked out before the behaviour was added must not answer later reads.
        simulator(node)->flushCache(true);
        return b;
    }
    KWVector3<double> velocityAt(double f, QVSceneNode* node = nullptr)
    {
        // Tests edit channels between reads without notifying the simulator, so the cache is
        // emptied first; otherwise a velocity from the former settings could come back.
        simulator(node)->flushCache(true);
        auto& v = dynamic_cast<QVTransformNode*>(node ? node : layer())->getVelocityChannel();
        return KWVector3<double>(channelOf(v, 0)->getValueAsDouble(frame(f)),
                                 channelOf(v, 1)->getValueAsDouble(frame(f)),
                                 channelOf(v, 2)->getValueAsDouble(frame(f)));
    }
    // The kick acts as a start velocity: with 30 on Z and no drag on that axis, the Z velocity
    // still reads 30 at frame 30.
    PushBehavior* moving(double vx, double vy, double vz)
    {
        PushBehavior* push = addPush();
        push->kick = KWVector3<double>(vx, vy, vz);
        return push;
    }
    // The midpoint factor of one step of dv/dt = −c v.
    static double factor(double c)
    {
        // With h = c·dt, the midpoint velocity is v(1 − h/2), and the full step takes h times that
        // from v, which leaves v(1 − h + h²/2). For c = 1, h is 1/30 and the factor is about
        // 0.96722.
        const double h = c / 30.0;
        return 1 - h + h * h / 2;
    }

    BHBehaviorsBundle _bundle;
};

TEST_F(DragWindSpringTest, WindClosesTheGapByTheIntegratorsFactor)
{
    // The wind's force is coefficient × (wind − velocity) on each axis. The gap to the wind
    // therefore obeys dv/dt = −c v, and factor() applies to the gap just as it does to a plain
    // drag.
    auto* w = apply<QVWindBehavior>(QVWindBehavior_Factory::_instance);
    w->getWindVelocityChannel()->setValue(kCMTimeZero, 100, 0, 0);
    QVSimulationState s;
    s.velocity = KWVector3<double>(0, 0, 0);
    // A body at rest in a wind of 100 feels exactly 100, which also fixes the default X
    // coefficient at 1.
    w->accumForces(&s, nullptr);
    EXPECT_EQ(s.force.x, 100.0);
    // Samples frames 1, 8, 15, 22 and 29. The gap starts at 100 and shrinks by factor(1) once per
    // frame, so the tight tolerance pins the integration method and not just the physics.
    for (int f = 1; f <= 30; f += 7)
        EXPECT_NEAR(100 - velocityAt(f).x, 100 * std::pow(factor(1), f), 1e-9) << f;
    // After one second the exact solution leaves 100/e, about 36.788, while thirty midpoint steps
    // leave about 36.795. The 0.007 between them sets the looser tolerance.
    EXPECT_NEAR(100 - velocityAt(30).x, 100 * std::exp(-1.0), 0.01);
    struct Case {
        KWVector3<double> v, wind, coefficient, force;
    };
    // First a body moving with the wind feels nothing. Next a zero Z coefficient leaves a depth
    // speed of 10 alone. Last, in still air, the force is 2·(0 − 10) = −20, 1·(0 + 20) = 20 and
    // 3·(0 − 5) = −15.
    for (const Case& c : {Case{{50, 0, 0}, {50, 0, 0}, {1, 1, 1}, {0, 0, 0}},
                          Case{{0, 0, 10}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}},
                          Case{{10, -20, 5}, {0, 0, 0}, {2, 1, 3}, {-20, 20, -15}}}) {
        w->getWindVelocityChannel()->setValue(kCMTimeZero, c.wind.x, c.wind.y, c.wind.z);
        w->getCoefficientChannel()->setValue(kCMTimeZero, c.coefficient.x, c.coefficient.y, c.coefficient.z);
        QVSimulationState st;
        st.velocity = c.v;
        w->accumForces(&st, nullptr);
        EXPECT_EQ(st.force.x, c.force.x);
        EXPECT_EQ(st.force.y, c.force.y);
        EXPECT_EQ(st.force.z, c.force.z);
    }
    EXPECT_EQ(w->getCoefficientChannel()->getX().getSliderMax(), 5.0);
    // Turning 3D mode on shows up as the value 1 in the dimension type channel.
    w->set3DMode(true);
    EXPECT_EQ(w->getDimensionTypeChannel()->getValueAsDouble(kCMTimeZero), 1.0);
}

TEST_F(DragWindSpringTest, FormatTwoFilesHaveNoZCoefficient)
{
    // The project text names the wind factory by its class ID, and the behaviour's factoryID of 1
    // refers to that factory entry.
    const KWUUID wind = QVWindBehavior_Factory::_instance->getClassID();
    // The behaviour element is empty, so the coefficient read back comes from the defaults and
    // from what the reader does for the version, not from a stored value.
    const auto project = [&](const char* version) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"") + version +
               "\">\n<factory id=\"1\" uuid=\"" + wind.getUTF8String() +
               "\"/>\n<scene>\n<layer name=\"Layer\" id=\"20001\">\n<behavior name=\"Wind\" id=\"30001\" "
               "factoryID=\"1\"></behavior>\n</layer>\n</scene>\n</qvml>\n";
    };
    struct Case {
        const char* version;
        double z;
    };
    // A version 2.0 project must load with a Z coefficient of 0, so its wind leaves depth motion
    // alone. Versions 3.0 and 5.0 keep the default of 1.
    for (const Case& c : {Case{"2.0", 0.0}, Case{"3.0", 1.0}, Case{"5.0", 1.0}}) {
        QVDocument& document = read(project(c.version));
        // This local hides the fixture's layer(); 20001 is the layer's id in the project text.
        QVSceneNode* layer = document.getScene()->getNode(20001);
        ASSERT_NE(layer, nullptr) << c.version;
        QVWindBehavior* w = nullptr;
        // The wind is found by its type, so the check does not depend on its place in the layer's
        // list.
        for (QVBehavior* b : layer->getBehaviors())
            if (auto* found = dynamic_cast<QVWindBehavior*>(b))
                w = found;
        ASSERT_NE(w, nullptr) << c.version;
        EXPECT_EQ(w->getCoefficientChannel()->getZ().getValueAsDouble(kCMTimeZero), c.z) << c.version;
    }
}

TEST_F(DragWindSpringTest, ViscousDragPerAxis)
{
    // Drag needs motion to act on, so the layer gets an equal speed on the three axes and any
    // difference at frame 30 comes from the drag.
    moving(30, 30, 30);
    auto* d = apply<QVViscousDragBehavior>(QVViscousDragBehavior_Factory::_instance);
    // Default 0.3 on X and Y; Z is off, so the depth velocity stays.
    const KWVector3<double> v = velocityAt(30);
    // Here h is 0.3/30 = 0.01 and the factor 0.99005, so thirty steps bring 30 down to about
    // 22.22.
    EXPECT_NEAR(v.x, 30 * std::pow(factor(0.3), 30), 1e-9);
    EXPECT_NEAR(v.y, v.x, 1e-12);
    EXPECT_EQ(v.z, 30.0);
    struct Case {
        KWVector3<double> coefficient;
        bool x, y, z;
        KWVector3<double> force;
    };
    // The force is −coefficient × velocity on the axes switched on, for a velocity of (10, 20, 5).
    // A zero coefficient and a switched-off axis both give no force; a coefficient of −1 gives +10
    // and speeds the body up.
    for (const Case& c : {Case{{0, 1, 1}, true, true, true, {0, -20, -5}},
                          Case{{1, 1, 1}, false, true, false, {0, -20, 0}},
                          Case{{-1, 0, 0}, true, true, true, {10, 0, 0}}}) {
        d->getCoefficientChannel()->setValue(kCMTimeZero, c.coefficient.x, c.coefficient.y, c.coefficient.z);
        d->getActiveAxesChannel()->setValue(kCMTimeZero, c.x, c.y, c.z);
        QVSimulationState s;
        s.velocity = KWVector3<double>(10, 20, 5);
        d->accumForces(&s, nullptr);
        EXPECT_EQ(s.force.x, c.force.x);
        EXPECT_EQ(s.force.y, c.force.y);
        EXPECT_EQ(s.force.z, c.force.z);
    }
    // A copy by assignment carries the switches too.
    auto* other = dynamic_cast<QVViscousDragBehavior*>(QVViscousDragBehavior_Factory::_instance->createBehavior(
        KWString("Drag"), 0));
    // The assignment goes through the base class reference, yet must reach the drag's own
    // channels. The source still holds the last case above: coefficient (−1, 0, 0) with the three
    // switches on. Z is off in a new drag, so a true z has to come from the copy.
    static_cast<QVBehavior&>(*other) = *d;
    bool x = true, y = false, z = false;
    other->getActiveAxesChannel()->getValue(kCMTimeZero, x, y, z);
    EXPECT_TRUE(x && y && z);
    EXPECT_EQ(other->getCoefficientChannel()->getX().getValueAsDouble(kCMTimeZero), -1.0);
    EXPECT_EQ(other->getCoefficientChannel()->getX().getSliderMax(), 5.0);
    // This drag was never put on a node, so the test deletes it itself.
    delete other;
}

TEST_F(DragWindSpringTest, RotationalDragSlowsTurningOnly)
{
    // X runs from 0 to 300 over 30 frames, so halfway, at frame 15, an undisturbed animation reads
    // 150.
    linearKeys(positionX(), {{0, 0}, {30, 300}});
    auto* r = apply<QVRotationalDragBehavior>(QVRotationalDragBehavior_Factory::_instance);
    // These flags say that the behaviour claims rotation and none of the position axes, which goes
    // with the animated X staying as keyed.
    EXPECT_FALSE(r->affectsX() || r->affectsY() || r->affectsZ());
    EXPECT_TRUE(r->affectsRot());
    // Position keeps its animation.
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(15)), 150.0, 1e-9);
    QVSimulationState s;
    s.angularVelocity = KWVector3<double>(2, -4, 1);
    // The torque is −0.5 × angular velocity with the default coefficient: (2, −4, 1) gives (−1, 2,
    // −0.5). It is opposed to the turning on each axis.
    r->accumForces(&s, nullptr);
    EXPECT_EQ(s.torque.x, -1.0);
    EXPECT_EQ(s.torque.y, 2.0);
    EXPECT_EQ(s.torque.z, -0.5);
    QVSimStateArray array(2);
    array.elements[0].angularVelocity = KWVector3<double>(1, 0, 0);
    array.elements[1].angularVelocity = KWVector3<double>(0, 0, -2);
    // The array form applies the same law to the elements one by one, from their own angular
    // velocities: 1 gives −0.5 and −2 gives 1.
    r->accumForces(&array, nullptr);
    EXPECT_EQ(array.elements[0].torque.x, -0.5);
    EXPECT_EQ(array.elements[1].torque.z, 1.0);
    EXPECT_EQ(r->getCoefficientChannel()->getSliderMax(), 2.0);
    // The lower bound is 0, so this coefficient is not meant to go negative, while the viscous
    // drag above takes −1.
    EXPECT_EQ(r->getCoefficientChannel()->getMin(), 0.0);
}

TEST_F(DragWindSpringTest, SpringSlackRepelAndCoincidentPoints)
{
    QVLayer* anchor = makeLayer("Anchor");
    scene().addRootNodeBefore(anchor, nullptr);
    auto* s = apply<QVSpringBehavior>(QVSpringBehavior_Factory::_instance);
    struct Case {
        const char* what;
        KWVector3<double> position;
        bool repel;
        double length;
        KWVector3<double> force;
    };
    // The anchor is at the origin and the default spring constant is 0.1, so the pull is 0.1 ×
    // (distance − relaxed length) towards it. At 50 that is 0.1·40 = 4. At 5 the spring is slack
    // unless it repels, and then pushes out with 0.1·5 = 0.5. In the last row the distance is 50
    // with depth counted, and Y gets 4·30/50 = 2.4; Z gets nothing because a new spring has that
    // axis off.
    const Case cases[] = {
        {"no target", {50, 0, 0}, false, 10, {0, 0, 0}},
        {"stretched", {50, 0, 0}, false, 10, {-4, 0, 0}},
        {"at the relaxed length", {0, 10, 0}, false, 10, {0, 0, 0}},
        {"slack", {5, 0, 0}, false, 10, {0, 0, 0}},
        {"repelled", {5, 0, 0}, true, 10, {0.5, 0, 0}},
        {"coincident, slack", {0, 0, 0}, false, 10, {0, 0, 0}},
        {"coincident, repelled", {0, 0, 0}, true, 10, {0, 0, 0}},
        {"depth counts, no Z force", {0, 30, 40}, false, 10, {0, -2.4, 0}},
    };
    for (const Case& c : cases) {
        // Target, repel and length are set anew for each row, so no row depends on the one before
        // it. The name is compared as a string because equal literals need not share an address.
        s->getTargetChannel()->setNode(std::string(c.what) == "no target" ? nullptr : anchor);
        s->getRepelChannel()->setValue(kCMTimeZero, c.repel ? 1.0 : 0.0);
        s->getRelaxedLengthChannel()->setValue(kCMTimeZero, c.length);
        QVSimulationState st;
        st.time = frame(5);
        st.position = c.position;
        s->accumForces(&st, dynamic_cast<QVTransformNode*>(layer()));
        EXPECT_NEAR(st.force.x, c.force.x, 1e-12) << c.what;
        EXPECT_NEAR(st.force.y, c.force.y, 1e-12) << c.what;
        EXPECT_EQ(st.force.z, c.force.z) << c.what;
        // Coincident points have no direction between them; dividing by their zero distance would
        // give NaN.
        EXPECT_TRUE(std::isfinite(st.force.x)) << c.what;
    }
    // Through the simulation: pulled back towards the anchor.
    s->getTargetChannel()->setNode(anchor);
    s->getRepelChannel()->setValue(kCMTimeZero, 0.0);
    // The relaxed length is still 10 from the last row, so at 100 the pull starts at 0.1·90 = 9.
    positionX()->setValue(kCMTimeZero, 100.0);
    simulator()->flushCache(true);
    EXPECT_LT(positionX()->getValueAsDouble(frame(20)), 100.0);
    EXPECT_EQ(s->getReferencedNode(), anchor);
}

TEST_F(DragWindSpringTest, AnAnimatedWindIsReadAtEachStepsTime)
{
    // Wind X keyed 0 at frame 0 and 90 at frame 30; the coefficient keyed
    // 1 at frame 0 and 2 at frame 30.
    auto* w = apply<QVWindBehavior>(QVWindBehavior_Factory::_instance);
    QVChannel& windX = w->getWindVelocityChannel()->getX();
    // The first key pins the present value at frame 0. With it in place, the value set at frame 30
    // becomes a second key instead of changing a constant.
    windX.addKeypointAt(kCMTimeZero);
    windX.setValue(frame(30), 90.0);
    QVChannel& coefficientX = w->getCoefficientChannel()->getX();
    // This keys the default coefficient of 1, which then rises to 2 at frame 30.
    coefficientX.addKeypointAt(kCMTimeZero);
    coefficientX.setValue(frame(30), 2.0);
    // The forces below are worked out from these key values, so the test stops here if the keys
    // are not as assumed.
    ASSERT_TRUE(windX.isAnimated());
    ASSERT_EQ(windX.getValueAsDouble(kCMTimeZero), 0.0);
    ASSERT_EQ(windX.getValueAsDouble(frame(30)), 90.0);
    struct Case {
        double frame, velocity, force;
    };
    // At frame 0 the force is 1·(0 − 10) = −10. At frame 30 it is 2·(90 − 0) = 180, or 0 for a
    // body already at 90. Frame 45 lies past the last key, where both curves hold: 2·(90 − 100) =
    // −20.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 10, -10}, Case{30, 0, 180}, Case{30, 90, 0}, Case{45, 100, -20}}) {
        QVSimulationState st;
        st.time = frame(c.frame);
        st.velocity = KWVector3<double>(c.velocity, 0, 0);
        w->accumForces(&st, nullptr);
        EXPECT_NEAR(st.force.x, c.force, 1e-9) << "frame " << c.frame << ", speed " << c.velocity;
    }
    // Between the keys the force follows the keyed curves' values there.
    QVSimulationState mid;
    mid.time = frame(15);
    w->accumForces(&mid, nullptr);
    // The wind is read from the curve, not taken as 45, so the check holds whatever the
    // interpolation between the keys. The body is at rest, which leaves coefficient × wind.
    const double wind = windX.getValueAsDouble(frame(15));
    EXPECT_GT(wind, 0.0);
    EXPECT_LT(wind, 90.0);
    EXPECT_NEAR(mid.force.x, coefficientX.getValueAsDouble(frame(15)) * wind, 1e-9);

    // Through the simulation: a body at rest is carried along slowly while
    // the wind rises, then towards the 90 it holds after the last key.
    const double early = velocityAt(5).x;
    EXPECT_GT(early, 0.0);
    EXPECT_LT(early, 15.0);
    EXPECT_GT(velocityAt(40).x, 30.0);
}

TEST_F(DragWindSpringTest, WindCopiesAndAssignmentsCarryEveryChannel)
{
    auto* w = apply<QVWindBehavior>(QVWindBehavior_Factory::_instance);
    // The axes get different values, so a copy that mixed them up would be noticed.
    w->getWindVelocityChannel()->setValue(kCMTimeZero, 10, 20, 30);
    w->getCoefficientChannel()->setValue(kCMTimeZero, 0.5, 1.5, 2.5);
    w->getHudScaleChannel()->setValue(kCMTimeZero, 4);
    w->set3DMode(true);
    // Reads one axis of each vector channel, then the HUD scale and the dimension type, which 3D
    // mode has set to 1.
    const auto same = [](QVWindBehavior& u, const char* what) {
        double x = 0, y = 0, z = 0;
        u.getWindVelocityChannel()->getValue(kCMTimeZero, x, y, z);
        EXPECT_EQ(y, 20.0) << what;
        u.getCoefficientChannel()->getValue(kCMTimeZero, x, y, z);
        EXPECT_EQ(z, 2.5) << what;
        EXPECT_EQ(u.getHudScaleChannel()->getValueAsDouble(kCMTimeZero), 4.0) << what;
        EXPECT_EQ(u.getDimensionTypeChannel()->getValueAsInt(kCMTimeZero), 1) << what;
    };
    auto* factory = QVWindBehavior_Factory::_instance;
    // Neither this copy nor the wind made below is put on a node, so unique_ptr owns them.
    std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(w, 0));
    auto* c = dynamic_cast<QVWindBehavior*>(copy.get());
    ASSERT_NE(c, nullptr);
    same(*c, "copy");
    // This one starts from the defaults and gets its values by assignment. The source is cast to
    // QVBehavior there to choose the assignment that takes the base class.
    std::unique_ptr<QVBehavior> made(factory->createBehavior(factory->description(), 0));
    auto* assigned = dynamic_cast<QVWindBehavior*>(made.get());
    ASSERT_NE(assigned, nullptr);
    *assigned = static_cast<const QVBehavior&>(*w);
    same(*assigned, "assigned");
    std::unique_ptr<QVBehavior> spring(
        QVSpringBehavior_Factory::_instance->createBehavior(QVSpringBehavior_Factory::_instance->description(), 0));
    // The source has to be a wind too; a spring is refused with bad_cast.
    EXPECT_THROW(*assigned = *spring, std::bad_cast);
}

TEST_F(DragWindSpringTest, AssigningASpringCarriesItsActiveAxesAndTarget)
{
    QVLayer* anchor = makeLayer("Anchor");
    scene().addRootNodeBefore(anchor, nullptr);
    auto* s = apply<QVSpringBehavior>(QVSpringBehavior_Factory::_instance);
    s->getTargetChannel()->setNode(anchor);
    s->getSpringConstantChannel()->setValue(kCMTimeZero, 0.7);
    s->getRelaxedLengthChannel()->setValue(kCMTimeZero, 25);
    s->getRepelChannel()->setValue(kCMTimeZero, 1.0);
    // X off and Z on is the reverse of a new spring's axes, so both switches must change in the
    // assignment.
    s->getActiveAxesChannel()->setValue(kCMTimeZero, false, true, true);

    // The other spring sits on a layer of the same scene, where the target
    // reference resolves.
    QVLayer* second = makeLayer("Second");
    scene().addRootNodeBefore(second, nullptr);
    auto* other = apply<QVSpringBehavior>(QVSpringBehavior_Factory::_instance, second);
    ASSERT_NE(other, nullptr);
    bool x = false, y = false, z = true;
    // Checks the starting axes first, as the test proves nothing if they already match the source.
    other->getActiveAxesChannel()->getValue(kCMTimeZero, x, y, z);
    ASSERT_TRUE(x && y && !z) << "a new spring works on X and Y";
    static_cast<QVBehavior&>(*other) = *s;
    other->getActiveAxesChannel()->getValue(kCMTimeZero, x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
    EXPECT_TRUE(z);
    EXPECT_EQ(other->getSpringConstantChannel()->getValueAsDouble(kCMTimeZero), 0.7);
    EXPECT_EQ(other->getRelaxedLengthChannel()->getValueAsDouble(kCMTimeZero), 25.0);
    EXPECT_EQ(other->getRepelChannel()->getValueAsDouble(kCMTimeZero), 1.0);
    // The target is compared as a QVTransformNode pointer, the type the channel returns, hence the
    // cast of the layer.
    EXPECT_EQ(other->getTargetChannel()->getTransformNode(), dynamic_cast<QVTransformNode*>(anchor));
}

TEST_F(DragWindSpringTest, TwoObjectsMayEachCarryASpringToTheOther)
{
    // The reference allows cycles: each layer's spring points at the other,
    // both references hold, and each object is pulled towards the other.
    QVLayer* first = layer();
    QVLayer* second = makeLayer("Second");
    scene().addRootNodeBefore(second, nullptr);
    auto* toSecond = apply<QVSpringBehavior>(QVSpringBehavior_Factory::_instance, first);
    auto* toFirst = apply<QVSpringBehavior>(QVSpringBehavior_Factory::_instance, second);
    ASSERT_NE(toSecond, nullptr);
    ASSERT_NE(toFirst, nullptr);
    // Without this permission the second setNode below would close a loop between the two layers.
    EXPECT_TRUE(toSecond->getTargetChannel()->getAllowsCyclicDependencies());
    toSecond->getTargetChannel()->setNode(second);
    toFirst->getTargetChannel()->setNode(first);
    EXPECT_EQ(toSecond->getTargetChannel()->getTransformNode(), dynamic_cast<QVTransformNode*>(second));
    EXPECT_EQ(toFirst->getTargetChannel()->getTransformNode(), dynamic_cast<QVTransformNode*>(first));
    // The behaviour must report the same node as its target channel does.
    EXPECT_EQ(toSecond->getReferencedNode(), dynamic_cast<QVTransformNode*>(second));
    EXPECT_EQ(toFirst->getReferencedNode(), dynamic_cast<QVTransformNode*>(first));
}

} // namespace
} // namespace bhdragtest
