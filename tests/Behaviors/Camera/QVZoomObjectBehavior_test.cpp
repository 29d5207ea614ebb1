// Zoom Object on a frame camera (type 1) and a viewpoint camera (type 0)
// flying to a layer: transitions 0, 0.5 and 1, the zoom after the
// transition, and the held pose after the end, which is the same whichever
// order the frames are asked in.

#include "CameraTestKit.h"

#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>

namespace bhcameratest {
namespace {

class ZoomObjectTest : public CameraFixture {
protected:
    ZoomObjectTest()
    {
        _target = makeLayer("Target");
        scene().addRootNodeBefore(_target, nullptr);
        setPosition(_target, 100, 50, -300);
        settle();
    }
    QVZoomObjectBehavior* zoomObject(double transition, double zoom, int type = 1)
    {
        camera()->getCameraTypeChannel().setValue(kCMTimeZero, type);
        camera()->getAngleOfViewChannel().setValue(kCMTimeZero, 45.0);
        setPosition(camera(), 0, 0, 0);
        auto* b = apply<QVZoomObjectBehavior>(QVZoomObjectBehavior_Factory::_instance, 0, 41, camera());
        b->getObjectChannel()->setTransformNode(_target);
        b->getTransitionChannel()->setValue(kCMTimeZero, transition);
        b->getZoomChannel()->setValue(kCMTimeZero, zoom);
        settle();
        return b;
    }
    QVLayer* _target = nullptr;
};

TEST_F(ZoomObjectTest, TheCameraArrivesAfterTheTransitionAndThenZooms)
{
    // 41 frames: progress is frame / 40.
    struct Case {
        double transition, zoom, at;
        double share; // of the way to the target
        double aov;
    };
    const Case cases[] = {
        {0.5, 0, 0, 0, 45},          {0.5, 0, 10, 0.5, 45},        {0.5, 0, 20, 1, 45},
        {0.5, 0, 40, 1, 45},         {0, 0, 0, 1, 45},             {1, 0, 20, 0.5, 45},
        {1, 1, 40, 1, 45},           {0.5, 1, 30, 1, 45 + 0.5 * 130}, {0.5, 1, 40, 1, 175},
        {0.5, -1, 40, 1, 5},         {0.5, -0.5, 30, 1, 45 - 0.25 * 40},
    };
    const KWVector3<double> W(100, 50, -300);
    for (const Case& c : cases) {
        QVZoomObjectBehavior* b = zoomObject(c.transition, c.zoom);
        const KWVector3<double> got = positionAt(c.at);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], W[i] * c.share, 1e-9) << "transition " << c.transition << " frame " << c.at;
        EXPECT_NEAR(angleOfView(c.at), c.aov, 1e-9) << "transition " << c.transition << " frame " << c.at;
        drop(b);
    }
}

TEST_F(ZoomObjectTest, AViewpointCameraStopsTheFocalDistanceShort)
{
    QVZoomObjectBehavior* b = zoomObject(0.5, 0, 0);
    const double fd = focalDistance(45, 20);
    EXPECT_NEAR(position(0, 20), 100, 1e-9);
    EXPECT_NEAR(position(1, 20), 50, 1e-9);
    EXPECT_NEAR(position(2, 20), -300 + fd, 1e-9);
    drop(b);
}

TEST_F(ZoomObjectTest, TheHeldPoseDoesNotDependOnWhichFrameAsksFirst)
{
    QVZoomObjectBehavior* b = zoomObject(0.5, 0.5);
    // The target and the camera keep moving after the end (frame 40).
    linearKeys(&_target->getPositionChannel().getX(), {{0, 100}, {40, 100}, {100, 400}});
    linearKeys(&camera()->getPositionChannel().getY(), {{0, 0}, {40, 0}, {100, 90}});
    linearKeys(&camera()->getAngleOfViewChannel(), {{0, 45}, {40, 45}, {100, 60}});
    settle();
    const double frames[] = {50, 70, 90};
    auto read = [&](double f) {
        return std::vector<double>{position(0, f), position(1, f), position(2, f), angleOfView(f)};
    };
    std::vector<std::vector<double>> inOrder, reversed(3), alone(3);
    b->notify(0x1);
    for (double f : frames)
        inOrder.push_back(read(f));
    b->notify(0x1);
    for (int i = 2; i >= 0; --i)
        reversed[std::size_t(i)] = read(frames[i]);
    for (int i = 0; i < 3; ++i) {
        b->notify(0x1);
        alone[std::size_t(i)] = read(frames[i]);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inOrder[std::size_t(i)], reversed[std::size_t(i)]) << "frame " << frames[i];
        EXPECT_EQ(inOrder[std::size_t(i)], alone[std::size_t(i)]) << "frame " << frames[i];
    }
    // The pose of the last frame plus the camera's own later move: the
    // target's later move is not followed.
    EXPECT_NEAR(position(0, 90), 100, 1e-9);
    EXPECT_NEAR(position(1, 90), 50 + 75, 1e-9);
    EXPECT_NEAR(angleOfView(90), 110 + 12.5, 1e-9);
    drop(b);
}

} // namespace
} // namespace bhcameratest
