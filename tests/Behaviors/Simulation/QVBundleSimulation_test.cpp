// Gravity, throw and spin on a layer of a 30 fps scene, through the object
// simulator and the layer's channels: their edge cases, an extent off the
// frame grid, and the HUD helpers of spin and throw.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <typeinfo>

namespace bhsimtest {
namespace {

using namespace simtest;
constexpr double kPi = std::numbers::pi;

// A test adds behaviours to the fixture's layer, sets their channels and then reads the layer's
// channels or a stepped state at chosen frames. At 30 fps frame(30) is one second. A span of n
// frames starting at 0 has its last frame at n − 1, so the odd-looking lengths 31 and 61 give
// spans of exactly one and two seconds.
class BundleSimulationTest : public SimulationFixture {
protected:
    BundleSimulationTest() : _bundle(&_app) {}

    // The time extent is set only when frames is above 0. With the default of 0 startFrame is
    // ignored too, and the behaviour keeps the extent it got when it was created and added.
    template <class B>
    B* apply(QVBehaviorFactory* factory, double startFrame = 0, double frames = 0)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        layer()->addBehavior(b, nullptr);
        if (frames > 0)
            b->getRootChannel()->setTimeExtent(KWTimeRange(frame(startFrame), frame(frames)));
        // Drops the states stepped before this behaviour was there. A test that sets channels
        // after apply() returns flushes again before it reads the simulation.
        simulator()->flushCache(true);
        return b;
    }
    // Takes no span, so gravity keeps its own extent and is still pulling at frame 45 in the test
    // that combines it with a throw.
    QVGravityBehavior* gravity() { return apply<QVGravityBehavior>(QVGravityBehavior_Factory::_instance); }
    QVThrowBehavior* throwFor(double frames, double start = 0)
    {
        return apply<QVThrowBehavior>(QVThrowBehavior_Factory::_instance, start, frames);
    }
    QVSpinBehavior* spinFor(double frames, double start = 0)
    {
        return apply<QVSpinBehavior>(QVSpinBehavior_Factory::_instance, start, frames);
    }
    double rotationZ(double f)
    {
        return channelOf(layer()->getRotationChannel(), 2)->getValueAsDouble(frame(f));
    }
    QVChannel* velocity(int axis) { return channelOf(layer()->getVelocityChannel(), std::size_t(axis)); }

    // googletest builds the fixture anew for each TEST_F, so no test sees the bundle or the
    // layer's behaviours of another.
    BHBehaviorsBundle _bundle;
};

TEST_F(BundleSimulationTest, GravityPullsDownAlongYOnly)
{
    // A starting X other than 0 shows that the simulation keeps the layer's own position on an
    // axis without force: it must still read exactly 25 after a second.
    positionX()->setValue(kCMTimeZero, 25.0);
    QVGravityBehavior* g = gravity();
    QVObjectSimulator* sim = simulator();
    EXPECT_FALSE(sim->anythingToSimulate(1));
    EXPECT_TRUE(sim->anythingToSimulate(2));
    EXPECT_FALSE(sim->anythingToSimulate(3));
    // This expects an acceleration of 30 from a gravity whose channel has not been touched: 30
    // units/s² for one second, downwards, is −30.
    EXPECT_NEAR(velocity(1)->getValueAsDouble(frame(30)), -30.0, 1e-9);
    // Midpoint steps of a constant force are exact: −g t² / 2.
    EXPECT_NEAR(posY()->getValueAsDouble(frame(30)), -15.0, 1e-9);
    EXPECT_EQ(positionX()->getValueAsDouble(frame(30)), 25.0);
    EXPECT_EQ(g->getAccelerationChannel()->getSliderMax(), 100.0);

    // The channel holds the downward pull, so the velocity has the opposite sign: −10 makes the
    // layer rise at 10 after one second.
    struct Case {
        double acceleration;
        double velocity;
    };
    for (const Case& c : {Case{0, 0}, Case{-10, 10}, Case{60, -60}}) {
        g->getAccelerationChannel()->setValue(kCMTimeZero, c.acceleration);
        // Without the flush the reading could come from states stepped with the acceleration of
        // the previous case.
        sim->flushCache(true);
        EXPECT_NEAR(velocity(1)->getValueAsDouble(frame(30)), c.velocity, 1e-9) << c.acceleration;
    }
    // Two gravities add up.
    g->getAccelerationChannel()->setValue(kCMTimeZero, 30);
    // The first gravity is back at 30 and the new one brings its own 30, which makes −60 after a
    // second. The flush inside apply() also covers the value set just before.
    gravity();
    EXPECT_NEAR(velocity(1)->getValueAsDouble(frame(30)), -60.0, 1e-9);
}

TEST_F(BundleSimulationTest, KeyframedGravityIsReadAtEachTime)
{
    QVGravityBehavior* g = gravity();
    // The keys go from 0 at frame 0 to 60 at frame 30. Reading the channel only once would show:
    // its first value gives a velocity of 0, its last one −60, and only the changing value gives
    // −30.
    linearKeys(g->getAccelerationChannel(), {{0, 0}, {30, 60}});
    simulator()->flushCache(true);
    // a(t) = 60 t: v(1 s) = −30, and midpoint steps of a linear force are
    // exact too.
    EXPECT_NEAR(velocity(1)->getValueAsDouble(frame(30)), -30.0, 1e-9);
}

TEST_F(BundleSimulationTest, ThrowMovesForItsSpanAndStops)
{
    // Frames 0 to 30, one second. At 100 units/s the layer is at 50 at frame 15 and at 100 at
    // frame 30, and it must stay there, since the throw takes its velocity back when it ends.
    QVThrowBehavior* t = throwFor(31);
    t->getThrowVelocityChannel()->getX().setValue(kCMTimeZero, 100.0);
    simulator()->flushCache(true);
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(15)), 50.0, 1e-9);
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(30)), 100.0, 1e-9);
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(59)), 100.0, 1e-9);
    EXPECT_NEAR(velocity(0)->getValueAsDouble(frame(31)), 0.0, 1e-12);
}

TEST_F(BundleSimulationTest, ThrowByDistance)
{
    QVThrowBehavior* t = throwFor(61);
    // Increment type 1 makes the throw work from its distance instead of its velocity. The
    // velocity is the distance over the time from first to last frame: 61 frames are two seconds,
    // so 300 becomes 150 per second and −150 becomes −75.
    t->getIncrementTypeChannel()->setValue(kCMTimeZero, 1.0);
    t->getThrowDistanceChannel()->getX().setValue(kCMTimeZero, 300.0);
    t->getThrowDistanceChannel()->getY().setValue(kCMTimeZero, -150.0);
    simulator()->flushCache(true);
    KWVector3<double> v;
    t->calcThrowVelocity(v);
    EXPECT_NEAR(v.x, 150.0, 1e-9);
    EXPECT_NEAR(v.y, -75.0, 1e-9);
    // Frame 70 lies ten frames past the end of the throw, so this checks both that the whole
    // distance was covered and that it is not exceeded.
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(70)), 300.0, 1e-9);
    EXPECT_NEAR(posY()->getValueAsDouble(frame(70)), -150.0, 1e-9);
    // A span of one frame: no velocity, for the simulation and the HUD.
    t->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1)));
    // From first to last frame is now zero seconds, and dividing the distance by it would give an
    // infinity or NaN. v still holds 150 from the call above, so a 0 here also shows that the
    // result is written and not just left alone.
    t->calcThrowVelocity(v);
    EXPECT_EQ(v.x, 0.0);
    t->getHUDVelocities(kCMTimeZero, v);
    EXPECT_EQ(v.x, 0.0);
    EXPECT_TRUE(std::isfinite(v.y));
}

TEST_F(BundleSimulationTest, ThrowWithGravityKeepsWhatGravityAdded)
{
    QVThrowBehavior* t = throwFor(31);
    t->getThrowVelocityChannel()->getY().setValue(kCMTimeZero, 60.0);
    gravity();
    // At 1.5 seconds gravity has added −45. The throw's 60 must be gone by then, but only that: a
    // throw that zeroed the velocity at its end would lose the −30 gathered up to frame 30, and
    // one that never ended would leave 15.
    EXPECT_NEAR(velocity(1)->getValueAsDouble(frame(45)), -45.0, 1e-9);
}

TEST_F(BundleSimulationTest, SpinTurnsForItsSpanAndStays)
{
    QVSpinBehavior* s = spinFor(61);
    s->getAngularVelocityChannel()->setValue(kCMTimeZero, kPi / 2);
    simulator()->flushCache(true);
    // Two seconds at π/2 per second make half a turn. The absolute value is compared because π and
    // −π are the same orientation, and the angle may come out with either sign.
    EXPECT_NEAR(std::fabs(rotationZ(60)), kPi, 2e-3);
    EXPECT_NEAR(std::fabs(rotationZ(90)), kPi, 2e-3);
    // Compared exactly: once the spin has ended no further step may change the angle, not even by
    // rounding.
    EXPECT_EQ(rotationZ(90), rotationZ(120));
    EXPECT_FALSE(simulator()->anythingToSimulate(1));
    EXPECT_TRUE(simulator()->anythingToSimulate(9));
}

TEST_F(BundleSimulationTest, SpinToAFinalAngle)
{
    QVSpinBehavior* s = spinFor(31);
    s->getIncrementTypeChannel()->setValue(kCMTimeZero, 1.0);
    s->getFinalAngleChannel()->setValue(kCMTimeZero, 2 * kPi);
    simulator()->flushCache(true);
    // One second from first to last frame, so the speed equals the final angle, 2π per second.
    EXPECT_NEAR(s->calcRotSpeed(), 2 * kPi, 1e-12);
    // A full turn may read as 0 or as ±2π. The remainder folds these to values near 0, and the
    // half turn at frame 15 shows that the layer did turn in between.
    EXPECT_NEAR(std::remainder(rotationZ(30), 2 * kPi), 0.0, 5e-3);
    EXPECT_NEAR(std::fabs(rotationZ(15)), kPi, 5e-3);
    // One frame long: nothing turns.
    s->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(1)));
    simulator()->flushCache(true);
    EXPECT_EQ(s->calcRotSpeed(), 0.0);
    EXPECT_EQ(rotationZ(20), 0.0);
}

TEST_F(BundleSimulationTest, ASpinMovedByHalfAFrameStillStops)
{
    // The spin runs from frame 0.5, with its last frame at 29.5. Its end has to be found by
    // passing it, not by a step that lands on it, or the layer would turn on for ever.
    QVSpinBehavior* s = spinFor(30, 0.5);
    s->getAngularVelocityChannel()->setValue(kCMTimeZero, 1.0);
    // The layer starts at 0, the spin half a frame later: no stepped state
    // lies on its last frame.
    simulator()->flushCache(true);
    const QVSimulationState late = stateAt(80);
    EXPECT_EQ(late.rotationalVelocity.z, 0.0);
    EXPECT_EQ(rotationZ(80), rotationZ(100));
    // The same half-frame shift for the throw, on the layer that still has the spin.
    QVThrowBehavior* t = throwFor(30, 0.5);
    t->getThrowVelocityChannel()->getX().setValue(kCMTimeZero, 30.0);
    simulator()->flushCache(true);
    EXPECT_EQ(stateAt(80).velocity.x, 0.0);
}

TEST_F(BundleSimulationTest, SpinAxesAndTheHUD)
{
    QVSpinBehavior* s = spinFor(61);
    // Filled with 7 so that a component calcAxis() fails to write cannot pass for a result.
    KWVector3<double> axis(7, 7, 7);
    s->calcAxis(axis);
    EXPECT_EQ(axis.z, 1.0);
    s->getAxisPresetChannel()->setValue(kCMTimeZero, 3.0);
    // Preset 3 takes the axis from latitude and longitude. At latitude π/2 it points along Y
    // whatever the longitude is, hence the arbitrary 1.0.
    s->getAxisLatitudeChannel()->setValue(kCMTimeZero, kPi / 2);
    s->getAxisLongitudeChannel()->setValue(kCMTimeZero, 1.0);
    s->calcAxis(axis);
    EXPECT_NEAR(axis.y, 1.0, 1e-12);
    EXPECT_NEAR(axis.x, 0.0, 1e-12);

    struct Case {
        KWVector3<double> v;
        int preset;
        double lat, lon;
    };
    // A vector along +Z of whatever length selects preset 2. The opposite direction needs the
    // custom axis, at longitude π. The first case starts with latitude π/2 and longitude 1 left
    // from above, so it also shows that both angles are set back to 0 when a preset is chosen.
    for (const Case& c : {Case{{0, 0, 2}, 2, 0, 0}, Case{{0, 0, -1}, 3, 0, kPi}, Case{{0, 0, 0}, 3, 0, 0}}) {
        s->getAxisPresetChannel()->setValue(kCMTimeZero, 2.0);
        // The rate is the second argument as given, not scaled by the vector's length: 0.5 is
        // stored for lengths 2, 1 and 0 alike.
        s->setHUDAngularVelocity(c.v, 0.5);
        EXPECT_EQ(s->getAxisPresetChannel()->getValueAsInt(kCMTimeZero), c.preset) << c.v.z;
        EXPECT_NEAR(s->getAxisLatitudeChannel()->getValueAsDouble(kCMTimeZero), c.lat, 1e-12);
        EXPECT_NEAR(s->getAxisLongitudeChannel()->getValueAsDouble(kCMTimeZero), c.lon, 1e-12);
        EXPECT_EQ(s->getAngularVelocityChannel()->getValueAsDouble(kCMTimeZero), 0.5);
    }
    // A zero vector gives the custom axis (0, 0, 1).
    s->calcAxis(axis);
    EXPECT_NEAR(axis.z, 1.0, 1e-12);
    // Out of range: no axis.
    s->getAxisPresetChannel()->setValue(kCMTimeZero, 7.0);
    // With a preset out of range calcAxis() leaves its argument as it was, so a caller must give
    // it a starting value.
    KWVector3<double> kept(4, 5, 6);
    s->calcAxis(kept);
    EXPECT_EQ(kept.x, 4.0);
}

TEST_F(BundleSimulationTest, SpinAndThrowTogether)
{
    QVSpinBehavior* s = spinFor(31);
    s->getAngularVelocityChannel()->setValue(kCMTimeZero, 1.0);
    QVThrowBehavior* t = throwFor(31);
    t->getThrowVelocityChannel()->getX().setValue(kCMTimeZero, 60.0);
    simulator()->flushCache(true);
    // The spin must not turn the direction of the throw. If the throw followed the layer's
    // rotation, X would fall short of 60 as the layer turns through one radian.
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(40)), 60.0, 1e-9);
    EXPECT_NEAR(std::fabs(rotationZ(40)), 1.0, 2e-3);
}

TEST_F(BundleSimulationTest, HiddenFlagsFollowTheIncrementTypes)
{
    QVThrowBehavior* a = throwFor(31);
    QVThrowBehavior* b = throwFor(31);
    b->getIncrementTypeChannel()->setValue(kCMTimeZero, 1.0);
    QVBehaviorPtrList both{a, b};
    a->updateHiddenFlags(both);
    // One throw uses the velocity and the other the distance, so a list of both has to show both
    // channels.
    EXPECT_FALSE(a->getThrowVelocityChannel()->testFlag(0x400000));
    EXPECT_FALSE(a->getThrowDistanceChannel()->testFlag(0x400000));
    // With only the distance throw in the list its unused velocity channel is hidden.
    QVBehaviorPtrList one{b};
    b->updateHiddenFlags(one);
    EXPECT_TRUE(b->getThrowVelocityChannel()->testFlag(0x400000));
    EXPECT_FALSE(b->getThrowDistanceChannel()->testFlag(0x400000));
    EXPECT_TRUE(b->isRebuildUIChannel(b->getIncrementTypeChannel()));
}

TEST_F(BundleSimulationTest, SpinInspectorShowsTheValueAndAxisChannelsTheListUses)
{
    QVSpinBehavior* a = spinFor(31);
    QVSpinBehavior* b = spinFor(31);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(0x400000); };
    // A value channel is hidden only when no spin in the list uses it, and the two axis angles
    // only when none has preset 3. The result goes to every spin in the list, so in the fifth row
    // a shows latitude and longitude too although its own preset is 2.
    struct Case {
        const char* what;
        int typeA, typeB, presetA, presetB;
        bool rateHidden, finalHidden, axisHidden;
    };
    const Case cases[] = {
        {"both rate", 0, 0, 2, 2, false, true, true},
        {"both final angle", 1, 1, 0, 1, true, false, true},
        {"rate and final angle: both values", 0, 1, 2, 2, false, false, true},
        {"final angle first, then rate", 1, 0, 2, 2, false, false, true},
        {"one custom axis shows every latitude and longitude", 0, 0, 2, 3, false, true, false},
        {"custom axis in a mixed list", 1, 0, 3, 3, false, false, false},
    };
    for (const Case& c : cases) {
        a->getIncrementTypeChannel()->setValue(kCMTimeZero, c.typeA);
        b->getIncrementTypeChannel()->setValue(kCMTimeZero, c.typeB);
        a->getAxisPresetChannel()->setValue(kCMTimeZero, c.presetA);
        b->getAxisPresetChannel()->setValue(kCMTimeZero, c.presetB);
        QVBehaviorPtrList list{a, b};
        a->updateHiddenFlags(list);
        for (QVSpinBehavior* s : {a, b}) {
            EXPECT_EQ(hidden(s->getAngularVelocityChannel()), c.rateHidden) << c.what;
            EXPECT_EQ(hidden(s->getFinalAngleChannel()), c.finalHidden) << c.what;
            EXPECT_EQ(hidden(s->getAxisLatitudeChannel()), c.axisHidden) << c.what;
            EXPECT_EQ(hidden(s->getAxisLongitudeChannel()), c.axisHidden) << c.what;
        }
    }
    // An empty list changes nothing.
    a->getIncrementTypeChannel()->setValue(kCMTimeZero, 0);
    QVBehaviorPtrList none;
    a->updateHiddenFlags(none);
    EXPECT_FALSE(hidden(a->getAngularVelocityChannel()));
    EXPECT_FALSE(hidden(a->getFinalAngleChannel()));
    EXPECT_FALSE(hidden(a->getAxisLatitudeChannel()));

    // The increment type and the axis preset rebuild the inspector; nothing else does.
    EXPECT_TRUE(a->isRebuildUIChannel(a->getIncrementTypeChannel()));
    EXPECT_TRUE(a->isRebuildUIChannel(a->getAxisPresetChannel()));
    // The last entry is the increment type of b: a channel of the same kind counts only when it
    // belongs to the behaviour asked.
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(a->getAngularVelocityChannel()),
                             static_cast<QVChannelBase*>(a->getFinalAngleChannel()),
                             static_cast<QVChannelBase*>(a->getAxisLatitudeChannel()),
                             static_cast<QVChannelBase*>(a->getAxisLongitudeChannel()),
                             static_cast<QVChannelBase*>(b->getIncrementTypeChannel())})
        EXPECT_FALSE(a->isRebuildUIChannel(c)) << c->getName().toUTF8();
}

TEST_F(BundleSimulationTest, SpinCopiesAndAssignmentsCarryEveryChannel)
{
    QVSpinBehavior* s = spinFor(31);
    s->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    s->getAngularVelocityChannel()->setValue(kCMTimeZero, 0.75);
    s->getFinalAngleChannel()->setValue(kCMTimeZero, 2 * kPi);
    s->getAxisPresetChannel()->setValue(kCMTimeZero, 3);
    s->getAxisLatitudeChannel()->setValue(kCMTimeZero, 0.25);
    s->getAxisLongitudeChannel()->setValue(kCMTimeZero, -0.5);
    const auto same = [&](const QVSpinBehavior& t, const char* what) {
        EXPECT_EQ(t.getIncrementTypeChannel()->getValueAsInt(kCMTimeZero), 1) << what;
        EXPECT_EQ(t.getAngularVelocityChannel()->getValueAsDouble(kCMTimeZero), 0.75) << what;
        EXPECT_EQ(t.getFinalAngleChannel()->getValueAsDouble(kCMTimeZero), 2 * kPi) << what;
        EXPECT_EQ(t.getAxisPresetChannel()->getValueAsInt(kCMTimeZero), 3) << what;
        EXPECT_EQ(t.getAxisLatitudeChannel()->getValueAsDouble(kCMTimeZero), 0.25) << what;
        EXPECT_EQ(t.getAxisLongitudeChannel()->getValueAsDouble(kCMTimeZero), -0.5) << what;
        // Besides the values, the latitude of a copy or an assigned spin must still refuse
        // keyframes.
        EXPECT_FALSE(t.getAxisLatitudeChannel()->isKeyframable()) << what;
    };
    auto* factory = QVSpinBehavior_Factory::_instance;
    std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(s, 0));
    auto* c = dynamic_cast<QVSpinBehavior*>(copy.get());
    ASSERT_NE(c, nullptr);
    same(*c, "copy");

    std::unique_ptr<QVBehavior> made(factory->createBehavior(factory->description(), 0));
    // Assigned through a base reference, so the actual type of the source is known only at run
    // time. A spin is accepted with all its channels; the throw further down must end in
    // std::bad_cast.
    auto* assigned = dynamic_cast<QVSpinBehavior*>(made.get());
    ASSERT_NE(assigned, nullptr);
    *assigned = static_cast<const QVBehavior&>(*s);
    same(*assigned, "assigned");
    // Final-angle mode: the HUD shows the final angle about the custom axis.
    KWVector3<double> axis;
    double value = 0;
    assigned->getHUDAngularVelocity(axis, value);
    // The increment type came over as 1, so the HUD value is the final angle and not the rate of
    // 0.75.
    EXPECT_EQ(value, 2 * kPi);
    EXPECT_NEAR(axis.y, std::sin(0.25), 1e-12);

    std::unique_ptr<QVBehavior> other(
        QVThrowBehavior_Factory::_instance->createBehavior(QVThrowBehavior_Factory::_instance->description(), 0));
    EXPECT_THROW(*assigned = *other, std::bad_cast);
}

TEST_F(BundleSimulationTest, ThrowHUDVelocitiesInBothModes)
{
    // 61 frames: a span of two seconds.
    QVThrowBehavior* t = throwFor(61);
    const CMTime at = frame(30);
    KWVector3<double> v(9, 9, 9);

    // Rate: the velocity itself, at time zero whatever the time asked.
    t->setHUDVelocities(at, KWVector3<double>(10, -20, 5));
    EXPECT_EQ(t->getThrowVelocityChannel()->getX().getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_EQ(t->getThrowVelocityChannel()->getZ().getValueAsDouble(kCMTimeZero), 5.0);
    EXPECT_EQ(t->getThrowDistanceChannel()->getX().getValueAsDouble(kCMTimeZero), 0.0) << "distance untouched";
    t->getHUDVelocities(at, v);
    EXPECT_EQ(v.x, 10.0);
    EXPECT_EQ(v.y, -20.0);
    EXPECT_EQ(v.z, 5.0);

    // Distance: the distance at the time asked over the span.
    t->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    t->getThrowDistanceChannel()->setValue(kCMTimeZero, 300, -150, 60);
    t->getHUDVelocities(at, v);
    EXPECT_NEAR(v.x, 150.0, 1e-9);
    EXPECT_NEAR(v.y, -75.0, 1e-9);
    EXPECT_NEAR(v.z, 30.0, 1e-9);
    // The reverse of the reading above: the velocity times the two seconds is stored as distance,
    // so 10 becomes 20, and it is written at the time asked, while rate mode writes at time zero.
    t->setHUDVelocities(at, KWVector3<double>(10, 20, -30));
    EXPECT_NEAR(t->getThrowDistanceChannel()->getX().getValueAsDouble(at), 20.0, 1e-9);
    EXPECT_NEAR(t->getThrowDistanceChannel()->getY().getValueAsDouble(at), 40.0, 1e-9);
    EXPECT_NEAR(t->getThrowDistanceChannel()->getZ().getValueAsDouble(at), -60.0, 1e-9);
    EXPECT_EQ(t->getThrowVelocityChannel()->getX().getValueAsDouble(kCMTimeZero), 10.0) << "rate untouched";
    t->getHUDVelocities(at, v);
    EXPECT_NEAR(v.y, 20.0, 1e-9);

    // The HUD's 3D switch is the hidden dimension type.
    auto* dimension = dynamic_cast<QVChannelEnum*>(t->getRootChannel()->getChildWithID(404));
    ASSERT_NE(dimension, nullptr);
    t->set3DMode(true);
    EXPECT_EQ(dimension->getValueAsInt(kCMTimeZero), 1);
    t->set3DMode(false);
    EXPECT_EQ(dimension->getValueAsInt(kCMTimeZero), 0);
}

TEST_F(BundleSimulationTest, ThrowCopiesAndAssignmentsCarryEveryChannel)
{
    QVThrowBehavior* t = throwFor(61);
    t->getIncrementTypeChannel()->setValue(kCMTimeZero, 1);
    // Each axis has a different value, so a copy that swapped axes or mixed up velocity and
    // distance would show.
    t->getThrowVelocityChannel()->setValue(kCMTimeZero, 1, 2, 3);
    t->getThrowDistanceChannel()->setValue(kCMTimeZero, 40, 50, 60);
    t->set3DMode(true);
    const auto same = [](QVThrowBehavior& u, const char* what) {
        EXPECT_EQ(u.getIncrementTypeChannel()->getValueAsInt(kCMTimeZero), 1) << what;
        EXPECT_EQ(u.getThrowVelocityChannel()->getY().getValueAsDouble(kCMTimeZero), 2.0) << what;
        EXPECT_EQ(u.getThrowDistanceChannel()->getZ().getValueAsDouble(kCMTimeZero), 60.0) << what;
        auto* dimension = dynamic_cast<QVChannelEnum*>(u.getRootChannel()->getChildWithID(404));
        // ASSERT_NE leaves only this lambda, not the test, so after a failure here the test goes
        // on with its next step.
        ASSERT_NE(dimension, nullptr) << what;
        EXPECT_EQ(dimension->getValueAsInt(kCMTimeZero), 1) << what;
    };
    auto* factory = QVThrowBehavior_Factory::_instance;
    std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(t, 0));
    auto* c = dynamic_cast<QVThrowBehavior*>(copy.get());
    ASSERT_NE(c, nullptr);
    same(*c, "copy");
    std::unique_ptr<QVBehavior> made(factory->createBehavior(factory->description(), 0));
    auto* assigned = dynamic_cast<QVThrowBehavior*>(made.get());
    ASSERT_NE(assigned, nullptr);
    *assigned = static_cast<const QVBehavior&>(*t);
    same(*assigned, "assigned");
    std::unique_ptr<QVBehavior> spin(
        QVSpinBehavior_Factory::_instance->createBehavior(QVSpinBehavior_Factory::_instance->description(), 0));
    EXPECT_THROW(*assigned = *spin, std::bad_cast);
}

} // namespace
} // namespace bhsimtest
