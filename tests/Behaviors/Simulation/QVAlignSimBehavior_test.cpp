// Align to motion (simulation): torques towards the aligned orientation for
// the rotation and object axes, the drag term, the array forms, and the
// start orientation taken after the other behaviours' start velocities,
// read from the rotation channel of a layer of a 30 fps scene.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
#include <numbers>

namespace bhalignsimtest {
namespace {

using namespace simtest;
constexpr double kPi = std::numbers::pi;

// The bundle is built on the fixture's _app before any test body runs, and the tests take their
// behaviours from the factories' _instance pointers after that. The layer gets 300 frames, 10
// seconds at 30 fps, well past the last frame read, 30.
class AlignSimTest : public SimulationFixture {
protected:
    AlignSimTest() : _bundle(&_app) { layer()->setTimeExtent(KWTimeRange(frame(0), frame(300))); }
    QVAlignSimBehavior* align()
    {
        auto* b = dynamic_cast<QVAlignSimBehavior*>(
            QVAlignSimBehavior_Factory::_instance->createBehavior(KWString("Align"), 0));
        layer()->addBehavior(b, nullptr);
        return b;
    }

    BHBehaviorsBundle _bundle;
};

// Calls accumForces directly on hand-made states, so no simulator or cache takes part. The torque
// expected is 100 times the angle still to turn, in radians, less the drag times the rotational
// velocity.
TEST_F(AlignSimTest, TorquesTowardsTheAlignedOrientation)
{
    QVAlignSimBehavior* b = align();
    b->getDragChannel()->setValue(kCMTimeZero, 0.0);
    const KWQuat<double> identity;
    // Quaternions are given as w, x, y, z with half the angle: 30 degrees about Z takes the cosine
    // and sine of 15 degrees, π/12.
    const KWQuat<double> turned30(std::cos(kPi / 12), 0, 0, std::sin(kPi / 12));
    struct Case {
        const char* what;
        int rotationAxis;
        bool invert;
        double drag;
        KWVector3<double> velocity, omega;
        KWQuat<double> orientation;
        KWVector3<double> torque;
    };
    // With X as the rotation axis, the aligned orientation for a heading along Y is a 120 degree
    // turn about the diagonal (1, 1, 1). The torque of 100 · 2π/3 is therefore shared equally by
    // the three axes, hence the division by √3.
    const double x3 = 100 * (2 * kPi / 3) / std::sqrt(3.0);
    // Worked through: "up" has π/2 to turn, so 50π; "turned 30 degrees" has π/2 − π/6 = π/3 left,
    // so 100π/3. In "drag" the heading already fits, which leaves −15 · (0.5, 0.7, 2). A velocity
    // along Z alone gives no heading, and the behaviour then leaves out the drag as well.
    const Case cases[] = {
        {"along X", 2, false, 0, {1, 0, 0}, {}, identity, {0, 0, 0}},
        {"up", 2, false, 0, {0, 1, 0}, {}, identity, {0, 0, 50 * kPi}},
        {"down", 2, false, 0, {0, -1, 0}, {}, identity, {0, 0, -50 * kPi}},
        {"diagonal", 2, false, 0, {1, 1, 0}, {}, identity, {0, 0, 25 * kPi}},
        {"backwards, not wrapped", 2, false, 0, {-1, 0, 0}, {}, identity, {0, 0, 100 * kPi}},
        {"turned 30 degrees", 2, false, 0, {0, 1, 0}, {}, turned30, {0, 0, 100 * kPi / 3}},
        {"inverted", 2, true, 0, {0, 1, 0}, {}, identity, {0, 0, -50 * kPi}},
        {"in depth only: nothing, not even drag", 2, false, 15, {0, 0, 5}, {1, 1, 1}, identity, {0, 0, 0}},
        {"drag", 2, false, 15, {1, 0, 0}, {0.5, 0.7, 2}, identity, {-7.5, -10.5, -30}},
        {"rotation axis X", 0, false, 0, {0, 1, 0}, {}, identity, {x3, x3, x3}},
    };
    for (const Case& c : cases) {
        b->getRotationAxisChannel()->setValue(kCMTimeZero, c.rotationAxis);
        b->getInvertAxisChannel()->setValue(kCMTimeZero, c.invert ? 1.0 : 0.0);
        b->getDragChannel()->setValue(kCMTimeZero, c.drag);
        // A new state for every case, so that no torque is carried over from the case before.
        QVSimulationState s;
        s.time = frame(3);
        s.velocity = c.velocity;
        s.rotationalVelocity = c.omega;
        s.orientation = c.orientation;
        b->accumForces(&s, nullptr);
        EXPECT_NEAR(s.torque.x, c.torque.x, 1e-9) << c.what;
        EXPECT_NEAR(s.torque.y, c.torque.y, 1e-9) << c.what;
        EXPECT_NEAR(s.torque.z, c.torque.z, 1e-9) << c.what;
    }
    // An orientation a hair past unit length gives a finite torque.
    b->getRotationAxisChannel()->setValue(kCMTimeZero, 2);
    // Drag and inversion are still 0 and off from the last case. A w above 1 is outside the domain
    // of an arc cosine, which would give NaN; with the heading along X there is no angle left, so
    // the torque must be exactly 0.
    QVSimStateArray array(1);
    array.time = frame(3);
    array.elements[0].velocity = KWVector3<double>(1, 0, 0);
    array.elements[0].orientation = KWQuat<double>(1.0 + 1e-12, 0, 0, 0);
    b->accumForces(&array);
    EXPECT_TRUE(std::isfinite(array.elements[0].torque.z));
    EXPECT_EQ(array.elements[0].torque.z, 0.0);
}

// Covers the array form of the start values, then the single-state forms at a time the behaviour
// does not cover.
TEST_F(AlignSimTest, TheArrayFormsAndStartOrientations)
{
    QVAlignSimBehavior* b = align();
    QVSimStateArray array(5);
    array.time = frame(2);
    for (QVSimStateElement& e : array.elements)
        e.velocity = KWVector3<double>(0, 1, 0);
    // The index passed is the last element left alone: with 2, elements 3 and 4 are turned and 0
    // to 2 keep z = 0. A quarter turn about Z has z = sin(π/4).
    b->accumInitialValues(&array, 2);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(array.elements[i].orientation.z, i >= 3 ? std::sin(kPi / 4) : 0.0, 1e-12) << i;
    // Outside its range: nothing at all.
    b->getRootChannel()->setTimeExtent(KWTimeRange(frame(50), frame(10)));
    // Frame 2 comes before the range's start at frame 50, so the orientation stays the identity (w
    // = 1) although the velocity points up.
    QVSimulationState s;
    s.time = frame(2);
    s.velocity = KWVector3<double>(0, 1, 0);
    b->accumInitialValues(&s, nullptr);
    b->accumForces(&s, nullptr);
    EXPECT_EQ(s.orientation.w, 1.0);
    EXPECT_EQ(s.torque.z, 0.0);
}

// The align behaviour comes first in the layer's list, when no start velocity has been added yet.
// If it were evaluated in list order it would find no heading, and the layer would have to be
// turned gradually by torque.
TEST_F(AlignSimTest, TheStartOrientationFollowsTheThrowAddedAfterIt)
{
    align();
    auto* t = dynamic_cast<QVThrowBehavior*>(
        QVThrowBehavior_Factory::_instance->createBehavior(KWString("Throw"), 0));
    layer()->addBehavior(t, nullptr);
    t->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(60)));
    t->getThrowVelocityChannel()->getY().setValue(kCMTimeZero, 100.0);
    simulator()->flushCache(true);
    // Heading up from the start: a quarter turn about Z at once.
    EXPECT_NEAR(channelOf(layer()->getRotationChannel(), 2)->getValueAsDouble(frame(1)), kPi / 2, 1e-6);
    // The throw still lasts at frame 30 and the heading has not changed, so there is no angle left
    // to turn and the rotation holds.
    EXPECT_NEAR(channelOf(layer()->getRotationChannel(), 2)->getValueAsDouble(frame(30)), kPi / 2, 1e-6);
    EXPECT_FALSE(QVAlignSimBehavior_Factory::_instance == nullptr);
}

TEST_F(AlignSimTest, OnAGroupsLeavesTheStartOrientationFollowsTheThrowAppliedAfterIt)
{
    // Both on a group, acting on its leaves: the leaf takes them from the
    // group's list, the align behaviour (applied first) still last.
    _document = std::make_unique<QVDocument>(true);
    scene().getSettings().setFrameRate(30, false);
    auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(group, nullptr);
    auto* leaf = dynamic_cast<QVTransformNode*>(
        _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Leaf"), 0));
    group->addDescendantAfter(leaf, nullptr);
    for (QVSceneNode* n : {static_cast<QVSceneNode*>(group), static_cast<QVSceneNode*>(leaf)})
        n->setTimeExtent(KWTimeRange(frame(0), frame(300)));
    auto* a = dynamic_cast<QVAlignSimBehavior*>(
        QVAlignSimBehavior_Factory::_instance->createBehavior(KWString("Align"), 0));
    group->addBehavior(a, nullptr);
    auto* t = dynamic_cast<QVThrowBehavior*>(QVThrowBehavior_Factory::_instance->createBehavior(KWString("Throw"), 0));
    group->addBehavior(t, nullptr);
    t->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(60)));
    t->getThrowVelocityChannel()->getY().setValue(kCMTimeZero, 100.0);
    QVNotificationManager* manager = _document->getNotificationManager();
    // One pass is delivered with both behaviours on the group, and a second after they are
    // switched to the leaves, so that the switch has been taken up before anything is read.
    manager->postNotification(0x10);
    manager->processNotifications();
    a->setAffectsLeafNodes(true);
    t->setAffectsLeafNodes(true);
    manager->postNotification(0x8);
    manager->processNotifications();
    // Must hold before the rotations mean anything: a behaviour still acting on the group itself
    // would turn the group, not the leaf.
    ASSERT_FALSE(a->affectsSelf());
    ASSERT_FALSE(t->affectsSelf());
    EXPECT_NEAR(channelOf(leaf->getRotationChannel(), 2)->getValueAsDouble(frame(1)), kPi / 2, 1e-6);
    EXPECT_NEAR(channelOf(leaf->getRotationChannel(), 2)->getValueAsDouble(frame(30)), kPi / 2, 1e-6);
    // The group carries both behaviours but is not moved by them, so its own rotation stays
    // exactly 0.
    EXPECT_EQ(channelOf(group->getRotationChannel(), 2)->getValueAsDouble(frame(30)), 0.0);
}

} // namespace
} // namespace bhalignsimtest
