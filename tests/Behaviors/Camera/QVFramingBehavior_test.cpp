// Framing on a frame camera aimed at a layer: the defaults (arrival at the
// middle, then following), the ease-out weights for curves 0.5, 10 and 200,
// the path apex, the framing distances of the empty box, checkFit's
// candidates, a one-frame behaviour with an ease-out, the ease-out sum and
// held pose whatever was asked before, and poses that follow an edited
// target in a document that posts no notifications.

#include "CameraTestKit.h"

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace bhcameratest {
namespace {

class FramingTest : public CameraFixture {
protected:
    FramingTest()
    {
        _target = makeLayer("Target");
        scene().addRootNodeBefore(_target, nullptr);
        setPosition(_target, 0, 0, -500);
        setPosition(camera(), 300, 100, 400);
        settle();
    }
    QVFramingBehavior* framing(double frames = 61)
    {
        auto* b = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 0, frames, camera());
        b->getTargetChannel()->setTransformNode(_target);
        settle();
        return b;
    }
    /// The framed centre at frame f (the target's frame origin).
    KWVector3<double> centre(QVFramingBehavior* b, double f)
    {
        KWMatrix44Tmpl<double> m;
        b->getTargetTransform(&m, QVRenderState(frame(f)));
        return {m(0, 3), m(1, 3), m(2, 3)};
    }
    QVLayer* _target = nullptr;
};

TEST_F(FramingTest, TheDefaultsArriveAtTheMiddleAndThenFollow)
{
    QVFramingBehavior* b = framing();
    linearKeys(&_target->getPositionChannel().getX(), {{0, 0}, {30, 0}, {60, 120}});
    settle();
    EXPECT_EQ(b->getFramingChannel()->getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(b->getTargetFaceChannel()->getValueAsInt(kCMTimeZero), 4);
    // Before and at the first frame the camera keeps its own pose.
    EXPECT_EQ(position(0, 0), 300.0);
    EXPECT_EQ(cameraRotation(1, 0), 0.0);
    // Frame 30 (progress 0.5): the frame camera's frame on the target's +Z
    // face, looking along −Z, the eye a focal distance behind.
    for (double f : {30.0, 45.0, 60.0}) {
        SCOPED_TRACE(f);
        const KWVector3<double> c = centre(b, f);
        EXPECT_NEAR(position(0, f), c.x, 1e-9);
        EXPECT_NEAR(position(1, f), c.y, 1e-9);
        EXPECT_NEAR(position(2, f), c.z, 1e-9);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(cameraRotation(axis, f), 0, 1e-9);
    }
    drop(b);
}

TEST_F(FramingTest, TheEaseOutWeightsFallToNothingAtTheLastFrame)
{
    // The target moves 4 units a frame along X; transitions 0.5, ease out
    // from 0.7 (frame 42 of 0..60). Between two frames s−1 and s after the
    // ease-out start the camera moves 4·(1 − r^power), r = (s − 42) / 18.
    linearKeys(&_target->getPositionChannel().getX(), {{0, 0}, {60, 240}});
    struct Case {
        double curve;
        float power;
    };
    for (const Case& c : {Case{0.5, 10.0f}, Case{10, 1.0f}, Case{200, 0.1f}}) {
        SCOPED_TRACE(c.curve);
        QVFramingBehavior* b = framing();
        b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.7);
        b->getEaseOutCurveChannel()->setValue(kCMTimeZero, c.curve);
        settle();
        for (double s : {43.0, 51.0, 60.0}) {
            const double r = (s - 42) / 18;
            const double want = 4 * double(1.0f - std::pow(float(r), c.power));
            EXPECT_NEAR(position(0, s) - position(0, s - 1), want, 1e-6) << "frame " << s;
        }
        EXPECT_NEAR(position(0, 41) - position(0, 40), 4, 1e-9) << "full speed before the ease-out";
        drop(b);
    }
}

TEST_F(FramingTest, ThePathApexPlacesThePathOffset)
{
    struct Case {
        double apex;
        double at;
        double want;
    };
    // Transition 0.5: pe reaches 1 at frame 30; the weight is 1 at the apex.
    for (const Case& c : {Case{1, 30, 100}, Case{0, 30, 0}, Case{0.5, 15, 100}}) {
        QVFramingBehavior* b = framing();
        b->getPathApexChannel()->setValue(kCMTimeZero, c.apex);
        b->getPathOffsetChannel()->getY().setValue(kCMTimeZero, 100.0);
        settle();
        const double straight = [&] {
            b->getPathOffsetChannel()->getY().setValue(kCMTimeZero, 0.0);
            b->notify(0x1);
            const double y = position(1, c.at);
            b->getPathOffsetChannel()->getY().setValue(kCMTimeZero, 100.0);
            b->notify(0x1);
            return y;
        }();
        if (c.at == 30)
            EXPECT_NEAR(position(1, c.at) - straight, c.want, 1e-6) << "apex " << c.apex;
        else
            EXPECT_GT(position(1, c.at) - straight, 50) << "apex " << c.apex;
        drop(b);
    }
}

TEST_F(FramingTest, FramingDistancesAndCheckFit)
{
    QVFramingBehavior* b = framing();
    KWPtr<QVSceneCamera> rc = camera()->cameraAtTime(kCMTimeZero);
    const KWVector2<double> fb = rc->getFilmback();
    const double f = focalDistance(rc->getAngleOfView(), 0), a = rc->getPixelAspectRatio();
    double width = 0, height = 0, fit = 0;
    // The empty box measures 2 × 2.
    b->calculateFraming(kCMTimeZero, width, height, fit);
    EXPECT_NEAR(width, 1 / (a * fb.x * 0.5 / f) - f, 1e-9);
    EXPECT_NEAR(height, 1 / (fb.y * 0.5 / f) - f, 1e-9);
    EXPECT_EQ(fit, std::max(width, height));
    // A box 400 wide and 100 high on face 4.
    b->setTargetBox(KWBox<double>(-200, 200, -50, 50, -10, 10));
    b->calculateFraming(kCMTimeZero, width, height, fit);
    EXPECT_NEAR(width, 200 / (a * fb.x * 0.5 / f) - f, 1e-9);
    struct Case {
        double x, z;
        int current, want;
    };
    const Case cases[] = {
        // Width is the fit here: 2 comes first unless the current choice
        // matches; custom (4) always matches.
        {0, fit, 3, 2}, {0, fit, 0, 0}, {0, fit, 4, 4}, {0, height, 3, 1}, {0, 0, 2, 3},
        {0, 12345, 2, 4}, {5, fit, 2, 4},
    };
    for (const Case& c : cases) {
        b->getFramingOffsetChannel()->getX().setValue(kCMTimeZero, c.x);
        b->getFramingOffsetChannel()->getZ().setValue(kCMTimeZero, c.z);
        EXPECT_EQ(b->checkFit(c.current), c.want) << "offset " << c.x << ", " << c.z << " from " << c.current;
    }
    drop(b);
}

TEST_F(FramingTest, AOneFrameFramingWithAnEaseOutStaysFinite)
{
    QVFramingBehavior* b = framing(1);
    b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.5);
    b->getPositionTransitionChannel()->setValue(kCMTimeZero, 0.0);
    b->getRotationTransitionChannel()->setValue(kCMTimeZero, 0.0);
    settle();
    for (double f : {0.0, 1.0, 5.0})
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_TRUE(std::isfinite(position(axis, f))) << "frame " << f;
            EXPECT_TRUE(std::isfinite(cameraRotation(axis, f))) << "frame " << f;
        }
    drop(b);
}

TEST_F(FramingTest, TheEaseOutSumAndTheHeldPoseDoNotDependOnWhatWasAskedBefore)
{
    linearKeys(&_target->getPositionChannel().getX(), {{0, 0}, {100, 333.3}});
    linearKeys(&_target->getPositionChannel().getY(), {{0, 0}, {100, -77.7}});
    linearKeys(&camera()->getRotationChannel().getZ(), {{0, 0}, {60, 0}, {100, 0.4}});
    QVFramingBehavior* b = framing();
    b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.6);
    settle();
    const double frames[] = {50, 57, 70, 90};
    auto read = [&](double f) {
        std::vector<double> v;
        for (int axis = 0; axis < 3; ++axis) {
            v.push_back(position(axis, f));
            v.push_back(cameraRotation(axis, f));
        }
        return v;
    };
    std::vector<std::vector<double>> inOrder, reversed(4), alone(4);
    b->notify(0x1);
    for (double f : frames)
        inOrder.push_back(read(f));
    b->notify(0x1);
    for (int i = 3; i >= 0; --i)
        reversed[std::size_t(i)] = read(frames[i]);
    for (int i = 0; i < 4; ++i) {
        b->notify(0x1);
        alone[std::size_t(i)] = read(frames[i]);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inOrder[std::size_t(i)], reversed[std::size_t(i)]) << "frame " << frames[i];
        EXPECT_EQ(inOrder[std::size_t(i)], alone[std::size_t(i)]) << "frame " << frames[i];
    }
    drop(b);
}

} // namespace
} // namespace bhcameratest

namespace bhcameratest {
namespace {

TEST_F(FramingTest, AnEditedTargetIsFramedWithoutANotificationPass)
{
    // The fixture's document has no notification manager: nothing flushes
    // the behaviour after an edit.
    ASSERT_EQ(_document->getNotificationManager(), nullptr);
    QVFramingBehavior* b = framing();
    b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.7);
    QVChannel* x = &_target->getPositionChannel().getX();
    linearKeys(x, {{0, 0}, {60, 60}});
    b->notify(0x981F);
    // Frame 30 is a pose of its own, frame 50 one built from the target's
    // origins since the ease-out began (both kept).
    const double before[2] = {position(0, 30), position(0, 50)};
    EXPECT_GT(b->getValueCache().size(), 0);
    EXPECT_GT(b->getOriginCacheSize(), 0u);
    linearKeys(x, {{30, 90}, {60, 150}});
    const double seen[2] = {position(0, 30), position(0, 50)};
    b->notify(0x981F); // every cache emptied: what a fresh evaluation gives
    const double fresh[2] = {position(0, 30), position(0, 50)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(fresh[i], before[i]) << "frame " << (i ? 50 : 30);
        EXPECT_EQ(seen[i], fresh[i]) << "frame " << (i ? 50 : 30);
    }
}

TEST_F(FramingTest, TheVelocityCacheHoldsEachFramesTravelUntilTheNextFlush)
{
    QVFramingBehavior* b = framing();
    b->getEaseOutTimeChannel()->setValue(kCMTimeZero, 0.5);
    linearKeys(&_target->getPositionChannel().getX(), {{0, 0}, {60, 120}});
    b->notify(0x981F);
    KWVector3<double> v;
    EXPECT_FALSE(b->velocityCached(frame(40), v));
    const double first = position(0, 45);
    // Each frame since the ease-out began moved the target 2 pixels in x.
    for (int f : {31, 40, 45}) {
        ASSERT_TRUE(b->velocityCached(frame(f), v)) << f;
        EXPECT_NEAR(v.x, 2.0, 1e-9) << f;
        EXPECT_NEAR(v.y, 0.0, 1e-9) << f;
        EXPECT_NEAR(v.z, 0.0, 1e-9) << f;
    }
    EXPECT_FALSE(b->velocityCached(frame(46), v)) << "not reached";
    EXPECT_FALSE(b->velocityCached(CMTimeAdd(frame(40), CMTimeMake(1, 600)), v)) << "only the frame's own time";
    // A cached travel is read back instead of measured again.
    b->cacheVelocity(frame(40), KWVector3<double>(500, 0, 0));
    ASSERT_TRUE(b->velocityCached(frame(40), v));
    EXPECT_EQ(v.x, 500.0);
    b->flushCache();
    ASSERT_TRUE(b->velocityCached(frame(40), v)) << "the value flush keeps travel";
    EXPECT_NE(position(0, 45), first);
    // A notification that moves the target empties it.
    b->notify(0x981F);
    EXPECT_FALSE(b->velocityCached(frame(40), v));
    EXPECT_EQ(position(0, 45), first);
}

TEST_F(FramingTest, ShortestSlerpTurnsTheShorterWay)
{
    const double h = std::sqrt(0.5);
    const KWQuat<double> id(1, 0, 0, 0);
    const KWQuat<double> quarterZ(h, 0, 0, h); // 90 degrees about z
    const KWQuat<double> negQuarterZ(-h, 0, 0, -h); // the same rotation, the long way round
    struct Case {
        const char* what;
        KWQuat<double> a, b;
        double t;
        KWQuat<double> want;
    };
    const double c = std::cos(std::numbers::pi / 8), sn = std::sin(std::numbers::pi / 8);
    const Case cases[] = {
        {"start", id, quarterZ, 0, id},
        {"end", id, quarterZ, 1, quarterZ},
        {"halfway: 45 degrees", id, quarterZ, 0.5, KWQuat<double>(c, 0, 0, sn)},
        {"the negated end turns the same short way", id, negQuarterZ, 0.5, KWQuat<double>(c, 0, 0, sn)},
        {"the negated end is met as itself", id, negQuarterZ, 1, quarterZ},
        {"equal ends", quarterZ, quarterZ, 0.3, quarterZ},
    };
    for (const Case& k : cases) {
        const KWQuat<double> q = QVFramingBehavior::shortest_slerp(k.a, k.b, k.t);
        EXPECT_NEAR(q.w, k.want.w, 1e-9) << k.what;
        EXPECT_NEAR(q.x, k.want.x, 1e-9) << k.what;
        EXPECT_NEAR(q.y, k.want.y, 1e-9) << k.what;
        EXPECT_NEAR(q.z, k.want.z, 1e-9) << k.what;
    }
}

TEST_F(FramingTest, ANewTargetSetsTheFramingOffsetOnTheNextPass)
{
    // A camera as the target: its pick box gives it a size.
    auto* second = dynamic_cast<QVCamera*>(_app.createSceneNode(builtInClass("QVCamera_Factory"), KWString("Second"), 0));
    scene().addRootNodeBefore(second, nullptr);
    settle();
    QVFramingBehavior* b = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 0, 61, camera());
    EXPECT_EQ(b->getFramingOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero), 0.0);
    b->getTargetChannel()->setTransformNode(second);
    b->notify(0x4); // the pass an edit posts
    EXPECT_EQ(b->getTargetBox().maxY - b->getTargetBox().minY, 70.0) << "the measured pick box";
    double width = 0, height = 0, fit = 0;
    b->calculateFraming(kCMTimeZero, width, height, fit);
    EXPECT_NE(fit, 0.0);
    EXPECT_EQ(b->getFramingOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero), fit);
    // Framing 3 zeroes the offset, 4 leaves it.
    b->getFramingChannel()->setValue(kCMTimeZero, 3);
    b->calculateFramingOffset();
    EXPECT_EQ(b->getFramingOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero), 0.0);
    b->getFramingOffsetChannel()->getZ().setValue(kCMTimeZero, 77.0);
    b->getFramingChannel()->setValue(kCMTimeZero, 4);
    b->calculateFramingOffset();
    EXPECT_EQ(b->getFramingOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero), 77.0);
    drop(b);
}

// A target dropped onto the behaviour is measured and framed by the drop
// itself: this document posts no notifications, so nothing else would.
TEST_F(FramingTest, ADroppedTargetIsMeasuredAndFramedAtOnce)
{
    auto* second = dynamic_cast<QVCamera*>(_app.createSceneNode(builtInClass("QVCamera_Factory"), KWString("Second"), 0));
    scene().addRootNodeBefore(second, nullptr);
    settle();
    QVFramingBehavior* b = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 0, 61, camera());
    // The two offsets are values, not paths the canvas draws.
    EXPECT_FALSE(b->getFramingOffsetChannel()->showsMotionPath());
    EXPECT_FALSE(b->getPathOffsetChannel()->showsMotionPath());
    ASSERT_TRUE(b->performDragOperation(second, b->getRootChannel(), 0, 1, 1, 0, kCMTimeZero));
    EXPECT_EQ(b->getTargetObject(), second);
    EXPECT_EQ(b->getTargetBox().maxY - b->getTargetBox().minY, 70.0) << "measured by the drop";
    double width = 0, height = 0, fit = 0;
    b->calculateFraming(kCMTimeZero, width, height, fit);
    EXPECT_NE(fit, 0.0);
    EXPECT_EQ(b->getFramingOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero), fit);
    drop(b);
}

/// Counts the aborts asked of it.
class CountingRenders : public QVRenderManager {
public:
    using QVRenderManager::QVRenderManager;
    void abort(bool includeRunning) override { aborts.push_back(includeRunning); }
    std::vector<bool> aborts;
};

// Framing in a document that posts notifications, as the application's
// do: the edits reach the behaviour through its notification passes.
class FramingPassTest : public CameraFixture {
protected:
    FramingPassTest()
    {
        _document = std::make_unique<QVDocument>(true);
        scene().getSettings().setFrameRate(30, false);
        _camera = dynamic_cast<QVCamera*>(_app.createSceneNode(builtInClass("QVCamera_Factory"), KWString("Camera"), 0));
        scene().addRootNodeBefore(_camera, nullptr);
        _target = makeLayer("Target");
        scene().addRootNodeBefore(_target, nullptr);
        setPosition(_target, 0, 0, -500);
        setPosition(_camera, 300, 100, 400);
        settle();
    }
    QVLayer* _target = nullptr;
};

// Each edit that changes the framing offset first drops the renders under
// way: a change of the camera's angle of view, of framing, of the offset.
TEST_F(FramingPassTest, EditsThatReframeAbortTheRendersFirst)
{
    auto* renders = new CountingRenders(&scene());
    scene().setRenderManager(renders);
    auto* b = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 0, 61, camera());
    b->getTargetChannel()->setTransformNode(_target);
    QVNotificationManager* manager = _document->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    auto clearPass = [&] {
        manager->postNotification(0x8);
        manager->processNotifications();
    };
    b->notify(0x8); // measures the target
    clearPass();
    // The aborts of running renders too asked while the behaviour takes one
    // pass naming channel c.
    auto running = [&] { return std::size_t(std::count(renders->aborts.begin(), renders->aborts.end(), true)); };
    auto edited = [&](const QVChannelBase* c) {
        manager->willModifyChannel(c, 0);
        const std::size_t before = running();
        b->notify(0x8);
        const std::size_t after = running();
        clearPass();
        return after - before;
    };
    QVChannelPosition3D* offset = b->getFramingOffsetChannel();

    // The angle of view: the offset follows it (and the rewritten offset is
    // checked again in the same pass).
    camera()->getAngleOfViewChannel().setValue(kCMTimeZero, 30.0);
    EXPECT_GE(edited(&camera()->getAngleOfViewChannel()), 1u);
    double width = 0, height = 0, fit = 0;
    b->calculateFraming(kCMTimeZero, width, height, fit);
    EXPECT_NE(fit, 0.0);
    EXPECT_EQ(offset->getZ().getValueAsDouble(kCMTimeZero), fit);

    // An offset moved off the axis becomes custom framing.
    offset->getX().setValue(kCMTimeZero, 5.0);
    EXPECT_EQ(edited(&offset->getX()), 1u);
    EXPECT_EQ(b->getFramingChannel()->getValueAsInt(kCMTimeZero), 4);

    // Framing 3 puts the offset back on the face.
    b->getFramingChannel()->setValue(kCMTimeZero, 3);
    EXPECT_EQ(edited(b->getFramingChannel()), 1u);
    EXPECT_EQ(offset->getX().getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_EQ(offset->getZ().getValueAsDouble(kCMTimeZero), 0.0);

    // A pass that changed none of these leaves the renders alone.
    EXPECT_EQ(edited(&_target->getPositionChannel().getY()), 0u);
    drop(b);
}

// Only a camera is framed: on a layer the framing parameter is hidden and
// every framing distance is 0.
TEST_F(FramingTest, OnALayerTheFramingParameterIsHiddenAndTheDistancesAreZero)
{
    QVFramingBehavior* onCamera = framing();
    EXPECT_FALSE(onCamera->getFramingChannel()->testFlag(0x2));
    drop(onCamera);
    auto* layer = makeLayer("Driven");
    scene().addRootNodeBefore(layer, nullptr);
    settle();
    auto* b = apply<QVFramingBehavior>(QVFramingBehavior_Factory::_instance, 0, 61, layer);
    b->getTargetChannel()->setTransformNode(_target);
    settle();
    EXPECT_TRUE(b->getFramingChannel()->testFlag(0x2));
    double width = 1, height = 1, fit = 1;
    b->calculateFraming(kCMTimeZero, width, height, fit);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(height, 0.0);
    EXPECT_EQ(fit, 0.0);
    b->getFramingOffsetChannel()->getZ().setValue(kCMTimeZero, 50.0);
    b->getFramingChannel()->setValue(kCMTimeZero, 2);
    b->calculateFramingOffset();
    EXPECT_EQ(b->getFramingOffsetChannel()->getZ().getValueAsDouble(kCMTimeZero), 0.0);
    drop(b, layer);
}

// A viewpoint camera framing each face of an unturned target, framing
// custom with offset (20, −30, 100): at the end of the transitions the eye
// sits the offset's distance plus the focal distance out along the face's
// normal, moved by the offset in the face's X and Y, looks back along the
// normal and holds the face's up (or the chosen up vector) as its Y axis;
// its angles stay next to the incoming ones.
TEST_F(FramingTest, EachFaceIsFramedAlongItsNormalWithItsUpAndTheOffset)
{
    struct Case {
        int face, up;
        KWVector3<double> normal, offset, wantUp;
        double incomingY;
    };
    const double fx = 20, fy = -30, fz = 100;
    const Case cases[] = {
        {0, 0, {1, 0, 0}, {0, fy, -fx}, {0, 1, 0}, 0},   {1, 0, {-1, 0, 0}, {0, fy, fx}, {0, 1, 0}, 0},
        {2, 0, {0, 1, 0}, {fx, 0, -fy}, {0, 0, -1}, 0},  {3, 0, {0, -1, 0}, {fx, 0, fy}, {0, 0, 1}, 0},
        {4, 0, {0, 0, 1}, {fx, fy, 0}, {0, 1, 0}, 0},    {5, 0, {0, 0, -1}, {-fx, fy, 0}, {0, 1, 0}, 0},
        {4, 1, {0, 0, 1}, {fx, fy, 0}, {1, 0, 0}, 0},    {4, 8, {0, 0, 1}, {fx, fy, 0}, {-1, 0, 0}, 0},
        {4, 0, {0, 0, 1}, {fx, fy, 0}, {0, 1, 0}, 7.0},
    };
    camera()->getCameraTypeChannel().setValue(kCMTimeZero, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.face << " up " << c.up << " incoming " << c.incomingY);
        setPosition(camera(), 300, 100, 400);
        setRotation(camera(), 0, c.incomingY, 0);
        QVFramingBehavior* b = framing();
        b->getFramingChannel()->setValue(kCMTimeZero, 4);
        b->getTargetFaceChannel()->setValue(kCMTimeZero, c.face);
        b->getUpVectorChannel()->setValue(kCMTimeZero, c.up);
        b->getFramingOffsetChannel()->getX().setValue(kCMTimeZero, fx);
        b->getFramingOffsetChannel()->getY().setValue(kCMTimeZero, fy);
        b->getFramingOffsetChannel()->getZ().setValue(kCMTimeZero, fz);
        b->notify(0x1);
        const double f = QVCameraBehavior::getFocalDistance(b, camera(), frame(30));
        ASSERT_GT(f, 0);
        const KWVector3<double> want = centre(b, 30) + c.normal * (fz + f) + c.offset;
        EXPECT_NEAR(position(0, 30), want.x, 1e-6);
        EXPECT_NEAR(position(1, 30), want.y, 1e-6);
        EXPECT_NEAR(position(2, 30), want.z, 1e-6);
        KWQuat<double> q;
        q.setEulerAngles(cameraRotation(0, 30), cameraRotation(1, 30), cameraRotation(2, 30), kRotationOrderZXY);
        const KWVector3<double> forward = QVCameraBehavior::rotate(q, {0, 0, -1});
        const KWVector3<double> up = QVCameraBehavior::rotate(q, {0, 1, 0});
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(forward[i], -c.normal[i], 1e-9) << "forward " << i;
            EXPECT_NEAR(up[i], c.wantUp[i], 1e-9) << "up " << i;
            EXPECT_LE(std::fabs(cameraRotation(i, 30) - (i == 1 ? c.incomingY : 0.0)), M_PI + 1e-9) << "angle " << i;
        }
        drop(b);
    }
}

// Orientation 1 turns with the speed curve towards the final orientation:
// with speed 4 (t²) a quarter of the turn at half the rotation transition.
// Orientation 0 turns linearly, whatever the speed.
TEST_F(FramingTest, OrientationOneTurnsWithTheSpeedCurveTowardsTheFinalOrientation)
{
    camera()->getCameraTypeChannel().setValue(kCMTimeZero, 0);
    setPosition(camera(), 300, 100, 400);
    setRotation(camera(), 0, 0, 0);
    QVFramingBehavior* b = framing();
    b->getFramingChannel()->setValue(kCMTimeZero, 4);
    b->getTargetFaceChannel()->setValue(kCMTimeZero, 0); // look along −X: +90° about Y
    b->getFramingOffsetChannel()->getZ().setValue(kCMTimeZero, 100.0);
    b->getSpeedChannel()->setValue(kCMTimeZero, 4);
    b->getOrientationChannel()->setValue(kCMTimeZero, 1);
    b->notify(0x1);
    EXPECT_NEAR(cameraRotation(1, 30), M_PI / 2, 1e-9);
    EXPECT_NEAR(cameraRotation(1, 15), 0.25 * M_PI / 2, 1e-9);
    EXPECT_NEAR(cameraRotation(0, 15), 0, 1e-9);
    EXPECT_NEAR(cameraRotation(2, 15), 0, 1e-9);
    drop(b);
}

} // namespace
} // namespace bhcameratest
