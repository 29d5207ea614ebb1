// Point At on a camera and on a layer: the pointing axis aimed at the
// target (checked by turning the axis with the result angles), the
// attachment defaults, a frame-camera target aimed at its focal point,
// angles kept next to the incoming ones, the target at the node's origin,
// and the held pose after the end whichever frame asks first.

#include "CameraTestKit.h"

#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

namespace bhcameratest {
namespace {

// Each test places the nodes, attaches one behaviour through pointAt(), and compares directions
// rather than raw angles where several angle triples could describe the same aim. The shared
// _target is a root layer, so the position a test sets on it is also its world position.
class PointAtTest : public CameraFixture {
protected:
    PointAtTest()
    {
        _target = makeLayer("Target");
        scene().addRootNodeBefore(_target, nullptr);
        settle();
    }
    QVPointAtBehavior* pointAt(QVSceneNode* node, QVTransformNode* target, double transition = 0)
    {
        // Start 0 with a length of 31 makes frame 30 the last one of the span; reads at 40, 60 or
        // 80 therefore see the held pose.
        auto* b = apply<QVPointAtBehavior>(QVPointAtBehavior_Factory::_instance, 0, 31, node);
        b->getTargetChannel()->setTransformNode(target);
        b->getTransitionChannel()->setValue(kCMTimeZero, transition);
        settle();
        return b;
    }
    /// The node's axis (after its rotation at frame f) in world space.
    KWVector3<double> turned(QVSceneNode* node, const KWVector3<double>& axis, double f)
    {
        // Only the node's own three angles are used, so the result is a world direction only while
        // no parent adds a rotation. The angles are in radians, and the order must match the one
        // they were solved for, or the same triple would turn the axis elsewhere.
        KWQuat<double> q;
        q.setEulerAngles(rotation(0, f, node), rotation(1, f, node), rotation(2, f, node), kRotationOrderZXY);
        return QVCameraBehavior::rotate(q, axis);
    }
    QVLayer* _target = nullptr;
};

TEST_F(PointAtTest, TheCameraAimsItsMinusZAxisAtTheTarget)
{
    struct Case {
        KWVector3<double> target;
    };
    // Seen from (5, 10, 20), these include a target behind the camera, offset (-5, -10, 80), and
    // one almost overhead, offset (-4, 290, -22).
    const Case cases[] = {{{100, 0, 0}}, {{0, 0, -100}}, {{0, 0, 100}}, {{30, 40, -50}}, {{-70, -20, 10}}, {{1, 300, -2}}};
    setPosition(camera(), 5, 10, 20);
    for (const Case& c : cases) {
        setPosition(_target, c.target.x, c.target.y, c.target.z);
        QVPointAtBehavior* b = pointAt(camera(), _target);
        KWVector3<double> want = c.target - KWVector3<double>(5, 10, 20);
        want.normalize();
        const KWVector3<double> got = turned(camera(), {0, 0, -1}, 10);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << "target " << c.target.x << ", " << c.target.y << ", " << c.target.z;
        // The direction check alone would accept a camera rolled upside down. For the almost
        // overhead target the turned up axis still has a Y of about 0.08.
        EXPECT_GE(turned(camera(), {0, 1, 0}, 10).y, -1e-9) << "upright";
        // Dropped inside the loop so that the next case does not stack a second behaviour on the
        // same camera.
        drop(b);
    }
}

TEST_F(PointAtTest, TheFirstAttachmentSetsTheAxisDefaults)
{
    QVPointAtBehavior* onCamera = pointAt(camera(), _target);
    EXPECT_EQ(onCamera->getAxisChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_NE(onCamera->getInvertAxisChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    auto* other = makeLayer("Other");
    scene().addRootNodeBefore(other, nullptr);
    QVPointAtBehavior* onLayer = pointAt(other, _target);
    EXPECT_EQ(onLayer->getInvertAxisChannel()->getValueAsDouble(kCMTimeZero), 0.0);
    // A layer at the origin aiming its +Z at a target straight above.
    setPosition(_target, 0, 100, 0);
    // The target moved after the behaviour was attached, so this also shows that the aim follows
    // its current position. Straight up leaves the heading open, hence only Y is compared.
    const KWVector3<double> z = turned(other, {0, 0, 1}, 10);
    EXPECT_NEAR(z.y, 1, 1e-9);
    drop(onLayer, other);
    drop(onCamera);
}

TEST_F(PointAtTest, AFrameCameraTargetIsAimedAtItsFocalPoint)
{
    auto* second = dynamic_cast<QVCamera*>(_app.createSceneNode(builtInClass("QVCamera_Factory"), KWString("Second"), 0));
    scene().addRootNodeBefore(second, nullptr);
    second->getCameraTypeChannel().setValue(kCMTimeZero, 1);
    // The sideways 500 matters: with the aiming camera at the origin and X at 0, the node's
    // position and its focal point could lie on one line and the test could not tell them apart.
    setPosition(second, 500, 0, -1000);
    setPosition(camera(), 0, 0, 0);
    settle();
    QVPointAtBehavior* b = pointAt(camera(), second);
    // Sampled at frame 10, the same frame at which the aim is read below.
    KWPtr<QVSceneCamera> rc = second->cameraAtTime(frame(10));
    const KWVector2<double> fb = rc->getFilmback();
    const double fd = VxCamera::computeFocalDistance(rc->getAngleOfView(), rc->getPixelAspectRatio(), rc->getScale(),
                                                     fb.x, fb.y);
    // The second camera is unrotated, so the expected point differs from its position only along
    // Z, by the focal distance.
    KWVector3<double> want(500, 0, -1000 + fd);
    want.normalize();
    const KWVector3<double> got = turned(camera(), {0, 0, -1}, 10);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9);
    drop(b);
}

TEST_F(PointAtTest, AnglesStayNextToTheIncomingOnes)
{
    setPosition(camera(), 0, 0, 0);
    setPosition(_target, 0, 0, -100);
    setRotation(camera(), 0, 10, 0);
    QVPointAtBehavior* b = pointAt(camera(), _target);
    // The target lies straight along -Z, so any whole number of turns is a correct Y angle. Of the
    // candidates, 2π (6.28) is 3.72 away from 10 and 4π (12.57) only 2.57, so 4π is expected.
    EXPECT_NEAR(cameraRotation(1, 10), 4 * M_PI, 1e-9) << "10 rad stays near 10 rad";
    EXPECT_EQ(cameraRotation(2, 10), 0.0) << "the pointing axis angle is 0 near 0";
    drop(b);
}

TEST_F(PointAtTest, ATargetAtTheOriginLeavesTheIncomingRotation)
{
    setPosition(camera(), 7, 8, 9);
    // Both positions coincide, so the offset has zero length and gives no direction to aim along.
    setPosition(_target, 7, 8, 9);
    setRotation(camera(), 0.1, 0.2, 0.3);
    QVPointAtBehavior* b = pointAt(camera(), _target);
    for (double f : {0.0, 10.0, 40.0}) {
        EXPECT_EQ(cameraRotation(0, f), 0.1);
        EXPECT_EQ(cameraRotation(1, f), 0.2);
        EXPECT_EQ(cameraRotation(2, f), 0.3);
    }
    // Frame 40 lies past the end, yet even that read must leave no stored pose behind.
    EXPECT_EQ(b->getValueCache().size(), 0);
    drop(b);
}

TEST_F(PointAtTest, ACameraPassesThroughForATargetInAFlatGroupTree)
{
    auto* g = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(g, nullptr);
    auto* inner = makeLayer("Inner");
    g->addDescendantAfter(inner, nullptr);
    setPosition(inner, 100, 0, 0);
    setRotation(camera(), 0.1, 0.2, 0.3);
    for (int dimension : {QVGroup::kDimension2D, QVGroup::kDimension3D}) {
        // Only the group's dimension changes between the two passes; the layer stays at X 100 in
        // both.
        g->setDimensionType(dimension, false);
        settle();
        QVPointAtBehavior* b = pointAt(camera(), inner);
        if (dimension == QVGroup::kDimension2D)
            EXPECT_EQ(cameraRotation(1, 10), 0.2);
        else
            EXPECT_NEAR(turned(camera(), {0, 0, -1}, 10).x, 1, 1e-9);
        drop(b);
    }
}

TEST_F(PointAtTest, TheHeldPoseDoesNotDependOnWhichFrameAsksFirst)
{
    setPosition(camera(), 0, 0, 0);
    // The target stands still until frame 30, then moves 10 units per frame: X is 200 at frame 40
    // and 600 at frame 80. A pose solved from the requested frame instead of the end would show up
    // as a difference.
    linearKeys(&_target->getPositionChannel().getX(), {{0, 100}, {30, 100}, {100, 800}});
    linearKeys(&camera()->getRotationChannel().getZ(), {{0, 0}, {30, 0}, {100, 0.7}});
    // The roll is 0 up to frame 30 and grows by 0.01 per frame after it, which gives the 0.5
    // expected at frame 80.
    setPosition(_target, 100, 50, -300);
    QVPointAtBehavior* b = pointAt(camera(), _target, 0.5);
    const double frames[] = {40, 60, 80};
    auto read = [&](double f) {
        return std::vector<double>{cameraRotation(0, f), cameraRotation(1, f), cameraRotation(2, f)};
    };
    std::vector<std::vector<double>> inOrder, reversed(3), alone(3);
    // The comparison relies on this call discarding what earlier reads left behind; otherwise
    // later passes could merely repeat the first one's results.
    b->notify(0x1);
    for (double f : frames)
        inOrder.push_back(read(f));
    b->notify(0x1);
    for (int i = 2; i >= 0; --i)
        reversed[std::size_t(i)] = read(frames[i]);
    for (int i = 0; i < 3; ++i) {
        // Sent before every single frame here, so each is the first to ask.
        b->notify(0x1);
        alone[std::size_t(i)] = read(frames[i]);
    }
    for (int i = 0; i < 3; ++i) {
        // Exact equality is intended: the order of requests must not change even the last bit.
        EXPECT_EQ(inOrder[std::size_t(i)], reversed[std::size_t(i)]) << "frame " << frames[i];
        EXPECT_EQ(inOrder[std::size_t(i)], alone[std::size_t(i)]) << "frame " << frames[i];
    }
    // The later roll of the camera's own animation is added.
    EXPECT_NEAR(cameraRotation(2, 80) - cameraRotation(2, 30), 0.5, 1e-9);
    drop(b);
}

} // namespace
} // namespace bhcameratest
