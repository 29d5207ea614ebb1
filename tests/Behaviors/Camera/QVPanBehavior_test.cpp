// Pan on a camera: the default sweep about Y, the chosen axis, a start
// angle that jumps at the first frame, and angles read at the scene time.

#include "CameraTestKit.h"

#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelEnum.h>

namespace bhcameratest {
namespace {

class PanTest : public CameraFixture {
protected:
    QVPanBehavior* pan() { return apply<QVPanBehavior>(QVPanBehavior_Factory::_instance, 0, 31, camera()); }
};

TEST_F(PanTest, TheDefaultsSweepThirtyDegreesAboutY)
{
    setRotation(camera(), 0.1, 0.2, 0.3);
    QVPanBehavior* b = pan();
    struct Case {
        double at;
        double y;
    };
    for (const Case& c : {Case{-1, 0.2}, Case{0, 0.2}, Case{15, 0.2 + M_PI / 12}, Case{30, 0.2 + M_PI / 6},
                          Case{60, 0.2 + M_PI / 6}}) {
        EXPECT_NEAR(cameraRotation(1, c.at), c.y, 1e-12) << "frame " << c.at;
        EXPECT_EQ(cameraRotation(0, c.at), 0.1) << "frame " << c.at;
        EXPECT_EQ(cameraRotation(2, c.at), 0.3) << "frame " << c.at;
    }
    drop(b);
}

TEST_F(PanTest, TheAxisAndTheStartAngle)
{
    QVPanBehavior* b = pan();
    b->getAxisChannel()->setValue(kCMTimeZero, 2);
    b->getAngleStartChannel()->setValue(kCMTimeZero, 0.5);
    b->getAngleEndChannel()->setValue(kCMTimeZero, 1.5);
    EXPECT_EQ(cameraRotation(1, 15), 0.0) << "Y passes through";
    EXPECT_NEAR(cameraRotation(2, 0), 0.5, 1e-12) << "the start angle at the first frame";
    EXPECT_NEAR(cameraRotation(2, 15), 1.0, 1e-12);
    // The end angle keyed over the span changes the pan while it runs.
    linearKeys(b->getAngleEndChannel(), {{0, 1.5}, {30, 2.5}});
    EXPECT_NEAR(cameraRotation(2, 15), 0.5 + 0.5 * (2.0 - 0.5), 1e-12);
    drop(b);
}

} // namespace
} // namespace bhcameratest
