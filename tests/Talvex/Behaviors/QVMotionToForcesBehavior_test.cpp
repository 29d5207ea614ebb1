// The motion-to-forces behaviour: its twelve curve nodes, the forces of
// linear and quadratic motion, the initial spin of a constant rotation,
// no force near the first simulation time, a group rotating by keys, the
// sample cache, the parents' keys read after the object, and the built-in
// IDs of its copies.

#include "SimulationTestKit.h"

#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

#include <cmath>

namespace simtest {
namespace {

class QVMotionToForcesTest : public SimulationFixture {
protected:
    QVSimulationState forcesAt(double f, QVTransformNode* node = nullptr)
    {
        QVTransformNode* n = node ? node : layer();
        QVSimulationState s;
        s.time = frame(f);
        forces(n)->accumForces(&s, n);
        return s;
    }
};

TEST_F(QVMotionToForcesTest, PutsOneSimulationNodeIntoEachOfTwelveChannels)
{
    QVMotionToForcesBehavior* mtf = forces();
    ASSERT_NE(mtf, nullptr);
    EXPECT_TRUE(mtf->getRootChannel()->testFlag(0x2));
    EXPECT_TRUE(mtf->getRootChannel()->testFlag(0x8)) << "every node makes its own: never saved";
    const std::uint32_t properties[12] = {1, 2, 3, 7, 8, 9, 4, 5, 6, 10, 11, 12};
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(mtf->getCurveNode(i), nullptr);
        EXPECT_EQ(mtf->getCurveNode(i)->getProperty(), properties[i]);
        EXPECT_EQ(mtf->getCurveNode(i)->getSimulator(), simulator());
        std::unique_ptr<QVCurveNode> clone(mtf->getCurveNode(i)->cloneNode());
        EXPECT_EQ(dynamic_cast<QVSimulationCurveNode*>(clone.get())->getProperty(), properties[i]);
    }
    EXPECT_TRUE(mtf->affectsRot());
    EXPECT_EQ(simulator()->getNode(), layer());
}

TEST_F(QVMotionToForcesTest, LinearMotionGivesNoForceQuadraticAConstantOne)
{
    linearKeys(positionX(), {{0, 0}, {30, 300}});
    simulator()->flushCache(true);
    EXPECT_NEAR(forcesAt(10).force.x, 0.0, 1e-6);

    // x = k² at every frame: the second difference is 2 a frame, 1800 a
    // second squared at 30 fps.
    QVChannel* y = posY();
    for (int k = 0; k <= 30; ++k)
        linearKeys(y, {{double(k), double(k * k)}});
    simulator()->flushCache(true);
    EXPECT_NEAR(forcesAt(10).force.y, 1800.0, 1e-6);
    EXPECT_NEAR(forcesAt(10.5).force.y, 1800.0, 1e-6);
    // Within half a frame of the first simulation time: nothing.
    EXPECT_EQ(forcesAt(0).force.y, 0.0);
    EXPECT_EQ(forcesAt(0.4).force.y, 0.0);
    // Frames −1, 0 and 1: the key of frame 0 holds before it.
    EXPECT_NEAR(forcesAt(0.6).force.y, 900.0, 1e-6);
    EXPECT_NEAR(forcesAt(1.6).force.y, 1800.0, 1e-6);
}

TEST_F(QVMotionToForcesTest, TheInitialTimeIsTheNearerOfTheFirstSimulationTimeAndItsOwnStart)
{
    // x = k²: 1800 wherever forces are added.
    QVChannel* y = posY();
    for (int k = 0; k <= 60; ++k)
        linearKeys(y, {{double(k), double(k * k)}});
    forces()->getRootChannel()->setTimeExtent(KWTimeRange(frame(20), frame(30)), true);
    simulator()->flushCache(true);
    const CMTime first = simulator()->firstSimTime();
    struct Case {
        double at;
        CMTime initial;
        bool forced;
    };
    const Case cases[] = {
        {0.0, first, false},    {0.4, first, false},     {0.6, first, true},      {9.0, first, true},
        {10.0, first, true},    {11.0, frame(20), true}, {19.4, frame(20), true}, {19.6, frame(20), false},
        {20.4, frame(20), false}, {20.6, frame(20), true}, {45.0, frame(20), true},
    };
    for (const Case& c : cases) {
        const std::optional<CMTime> initial = forces()->initialTime(frame(c.at));
        ASSERT_TRUE(initial.has_value()) << c.at;
        EXPECT_EQ(CMTimeCompare(*initial, c.initial), 0) << c.at;
        EXPECT_EQ(forcesAt(c.at).force.y != 0.0, c.forced) << c.at;
    }
}

TEST_F(QVMotionToForcesTest, ConstantRotationGivesTheInitialSpinAndNoTorque)
{
    const double delta = 0.1;
    auto& rotation = layer()->getRotationChannel();
    linearKeys(channelOf(rotation, 2), {{0, 0}, {30, 30 * delta}});
    PushBehavior* push = addPush();
    push->rot = true;
    simulator()->flushCache(true);
    const QVSimulationState initial = stateAt(0);
    EXPECT_NEAR(initial.rotationalVelocity.z, 2 * 30 * std::sin(delta / 2), 1e-9);
    EXPECT_NEAR(initial.angularVelocity.z, 2 * 30 * std::sin(delta / 2), 1e-9);
    EXPECT_NEAR(forcesAt(10).torque.z, 0.0, 1e-6);
}

TEST_F(QVMotionToForcesTest, AGroupRotatingByKeysPushesAStaticLayer)
{
    auto* group = dynamic_cast<QVGroup*>(
        _app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    ASSERT_NE(group, nullptr);
    scene().addRootNodeBefore(group, nullptr);
    QVLayer* inner = makeLayer("Inner");
    group->addDescendantBefore(inner, nullptr);
    positionX(inner)->setValue(kCMTimeZero, 100.0);
    linearKeys(channelOf(group->getRotationChannel(), 2), {{0, 0}, {30, 3}});
    simulator(inner)->flushCache(true);
    ASSERT_TRUE(forces(inner)->cachedValues()->parentsAnimated);
    EXPECT_FALSE(forces(inner)->cachedValues()->ownTransformAnimated);
    // Prime the static position the way the first simulated state does.
    stateAt(0, inner);
    const QVSimulationState s = forcesAt(10, inner);
    // Circular motion of radius 100 at 3 rad/s: a centripetal 900.
    EXPECT_NEAR(std::hypot(s.force.x, s.force.y), 900.0, 2.0);
    EXPECT_EQ(s.torque.z, 0.0);
}

// Reading a file tells an object's behaviours it loaded when the object's
// element ends, before its layer reads its own keys: what the behaviour took
// then (no animated parent) is taken again once the whole scene is read.
TEST_F(QVMotionToForcesTest, TheParentsKeysReadAfterTheObjectCountOnceTheSceneIsRead)
{
    auto* group = dynamic_cast<QVGroup*>(
        _app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    ASSERT_NE(group, nullptr);
    scene().addRootNodeBefore(group, nullptr);
    QVLayer* inner = makeLayer("Inner");
    group->addDescendantBefore(inner, nullptr);
    // The object's element has ended: its group has no keys yet.
    forces(inner)->sceneNodeDidLoad();
    ASSERT_FALSE(forces(inner)->cachedValues()->parentsAnimated);
    // The group's keys follow, then the scene's end.
    linearKeys(positionX(group), {{0, -200}, {60, 200}});
    group->didFinishLoadingIntoScene();
    EXPECT_TRUE(forces(inner)->cachedValues()->parentsAnimated);
    // The stop at the last key is a force there.
    stateAt(0, inner);
    EXPECT_LT(forcesAt(60.5, inner).force.x, -1000.0);
}

TEST_F(QVMotionToForcesTest, NeighbouringStepsShareTheirSamples)
{
    linearKeys(positionX(), {{0, 0}, {30, 300}});
    simulator()->flushCache(true);
    forcesAt(10);
    KWVector3<double> p[3];
    KWQuat<double> q[3];
    bool found[3] = {false, false, false};
    EXPECT_TRUE(forces()->findCachedValues(p, q, found, 3, frame(10), frame(1)));
    EXPECT_TRUE(found[0]);
    EXPECT_TRUE(found[1]);
    EXPECT_FALSE(found[2]);
    EXPECT_NEAR(p[0].x, 100.0, 1e-9);
    // A refresh empties the cache.
    simulator()->flushCache(true);
    EXPECT_FALSE(forces()->findCachedValues(p, q, found, 3, frame(10), frame(1)));
}

TEST_F(QVMotionToForcesTest, StaticLayerInAStaticGroupHasNoForces)
{
    simulator()->flushCache(true);
    EXPECT_FALSE(forces()->cachedValues()->ownTransformAnimated);
    EXPECT_FALSE(forces()->cachedValues()->parentsAnimated);
    const QVSimulationState s = forcesAt(10);
    EXPECT_EQ(s.force.x, 0.0);
    EXPECT_EQ(s.torque.z, 0.0);
}

TEST_F(QVMotionToForcesTest, ARiggedPositionCountsAsAnimatedWithoutKeys)
{
    auto* rig = dynamic_cast<QVRig*>(_app.createSceneNode(qvChanRefClassID::kRig, KWString("Rig"), 0));
    ASSERT_NE(rig, nullptr);
    scene().addRootNodeBefore(rig, nullptr);
    simulator()->flushCache(true);
    EXPECT_FALSE(forces()->cachedValues()->ownTransformAnimated) << "no keys, no rig";
    QVRigWidget* slider = QVRigWidget::create(KWString("Amount"), QVRigWidget::kSlider, 0);
    ASSERT_NE(slider, nullptr);
    rig->addWidget(slider);
    ASSERT_NE(slider->addChannel(positionX(), nullptr), nullptr);
    simulator()->flushCache(true);
    EXPECT_TRUE(forces()->cachedValues()->ownTransformAnimated) << "the rig moves the position";
}

TEST_F(QVMotionToForcesTest, CopiesTakeBuiltInIDsWhenAsked)
{
    QVMotionToForcesBehavior* mtf = forces();
    const std::uint32_t next = QVSimulationBehavior::_MTF_IDGenerator.load();
    QVMotionToForcesBehavior copy(*mtf, 0x20);
    EXPECT_EQ(copy.getInstanceID(), next);
    EXPECT_EQ(QVSimulationBehavior::_MTF_IDGenerator.load(), next - 1);
    QVMotionToForcesBehavior plain(*mtf, 0);
    EXPECT_EQ(plain.getInstanceID(), mtf->getInstanceID());
    EXPECT_EQ(plain.getObjectSimulator(), nullptr);
    EXPECT_TRUE(plain.getRootChannel()->testFlag(0x2));
    // A copied node's built-in behaviour is left out of files as its own is.
    EXPECT_TRUE(plain.getRootChannel()->testFlag(0x8));
    EXPECT_TRUE(copy.getRootChannel()->testFlag(0x8));
}

} // namespace
} // namespace simtest
