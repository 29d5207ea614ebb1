// Dolly on a camera: along −Z, after turns about Y, distance 0, the speed
// curve, and its order against Pan on the same camera.

#include "CameraTestKit.h"

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

namespace bhcameratest {
namespace {

// Each test sets the camera's own pose, attaches a dolly of 31 frames from frame 0, and compares
// the position channels with a move worked out by hand. Progress is therefore f / 30: half at
// frame 15, complete at frame 30 and held afterwards. The pose has to be set first, because the
// dolly adds to the incoming position and takes its direction from the incoming rotation.
class DollyTest : public CameraFixture {
protected:
    QVDollyInOutBehavior* dolly(double distance)
    {
        auto* b = apply<QVDollyInOutBehavior>(QVDollyInOutBehavior_Factory::_instance, 0, 31, camera());
        b->getDistanceChannel()->setValue(kCMTimeZero, distance);
        settle();
        return b;
    }
};

TEST_F(DollyTest, MovesAlongTheViewAxis)
{
    struct Case {
        const char* what;
        double turnY;
        double distance;
        double at;
        KWVector3<double> want; // offset from (1, 2, 3)
    };
    const Case cases[] = {
        {"first frame", 0, 100, 0, {0, 0, 0}},
        {"before", 0, 100, -5, {0, 0, 0}},
        {"halfway, forward", 0, 100, 15, {0, 0, -50}},
        {"end, forward", 0, 100, 30, {0, 0, -100}},
        {"after the end", 0, 100, 45, {0, 0, -100}},
        {"backward", 0, -100, 30, {0, 0, 100}},
        {"distance 0", 0, 0, 30, {0, 0, 0}},
        {"turned 90° about Y", M_PI / 2, 100, 30, {-100, 0, 0}},
        {"turned −90° about Y", -M_PI / 2, 100, 30, {100, 0, 0}},
    };
    for (const Case& c : cases) {
        // A start away from the origin shows that the dolly adds to the position instead of
        // replacing it.
        setPosition(camera(), 1, 2, 3);
        // A turn of +90° about Y carries −Z onto −X, so a distance of 100 ends at X = 1 − 100 =
        // −99 with Z still 3.
        setRotation(camera(), 0, c.turnY, 0);
        QVDollyInOutBehavior* b = dolly(c.distance);
        const KWVector3<double> got = positionAt(c.at);
        EXPECT_NEAR(got.x, 1 + c.want.x, 1e-9) << c.what;
        EXPECT_NEAR(got.y, 2 + c.want.y, 1e-9) << c.what;
        EXPECT_NEAR(got.z, 3 + c.want.z, 1e-9) << c.what;
        drop(b);
    }
}

TEST_F(DollyTest, TheSpeedCurveShapesTheMove)
{
    setPosition(camera(), 0, 0, 0);
    QVDollyInOutBehavior* b = dolly(100);
    b->getSpeedChannel()->setValue(kCMTimeZero, 4); // t²
    // Half way through, t² is 0.25, so the camera has covered 25 of the 100 units.
    EXPECT_NEAR(position(2, 15), -25, 1e-9);
    drop(b);
}

TEST_F(DollyTest, APanBeforeTheDollyBendsItsPathAndOneAfterDoesNot)
{
    setPosition(camera(), 0, 0, 0);
    setRotation(camera(), 0, 0, 0);
    // Pan first, then Dolly: the dolly reads the panned rotation.
    auto* pan = apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, 0, 31, camera());
    pan->getAngleEndChannel()->setValue(kCMTimeZero, M_PI / 2);
    QVDollyInOutBehavior* b = dolly(100);
    EXPECT_NEAR(position(0, 30), -100, 1e-9);
    EXPECT_NEAR(position(2, 30), 0, 1e-9);
    drop(b);
    // Both are deleted here, so the second half starts from a bare camera and the two pointers are
    // assigned anew.
    drop(pan);
    // Dolly first, then Pan: straight along −Z.
    b = dolly(100);
    pan = apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, 0, 31, camera());
    pan->getAngleEndChannel()->setValue(kCMTimeZero, M_PI / 2);
    settle();
    EXPECT_NEAR(position(0, 30), 0, 1e-9);
    EXPECT_NEAR(position(2, 30), -100, 1e-9);
    // The pan still makes its full turn; only the dolly, which comes before it, does not see that
    // rotation.
    EXPECT_NEAR(cameraRotation(1, 30), M_PI / 2, 1e-12);
    drop(pan);
    drop(b);
}

} // namespace
} // namespace bhcameratest
