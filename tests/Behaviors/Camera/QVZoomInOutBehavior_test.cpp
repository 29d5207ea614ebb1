// Zoom In/Out on a viewpoint camera (type 0) and a frame camera (type 1):
// the ends at 5° and 175°, 45° to 25°, the position kept on type 0, and on
// type 1 the eye held in place (the x offset divided by the pixel aspect
// ratio).

#include "CameraTestKit.h"

#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

namespace bhcameratest {
namespace {

class ZoomTest : public CameraFixture {
protected:
    QVZoomInOutBehavior* zoom(double amount, int type)
    {
        // A change of type moves the camera (its eye stays put): place it
        // afterwards.
        camera()->getCameraTypeChannel().setValue(kCMTimeZero, type);
        setPosition(camera(), _place.x, _place.y, _place.z);
        camera()->getAngleOfViewChannel().setValue(kCMTimeZero, 45.0);
        auto* b = apply<QVZoomInOutBehavior>(QVZoomInOutBehavior_Factory::_instance, 0, 31, camera());
        b->getZoomChannel()->setValue(kCMTimeZero, amount);
        settle();
        return b;
    }
    KWVector3<double> _place{1, 2, 3};
};

TEST_F(ZoomTest, TheAngleOfViewMovesTowardsItsLimits)
{
    struct Case {
        double zoom;
        int type;
        double at;
        double want;
    };
    const Case cases[] = {
        {1, 0, 30, 5},  {-1, 0, 30, 175}, {0.5, 0, 30, 25}, {0.5, 0, 15, 35}, {0.5, 0, 60, 25},
        {0.5, 0, 0, 45}, {0.5, 0, -3, 45}, {1, 1, 30, 5},   {-1, 1, 30, 175}, {0.5, 1, 30, 25},
        {0, 1, 30, 45},
    };
    for (const Case& c : cases) {
        QVZoomInOutBehavior* b = zoom(c.zoom, c.type);
        EXPECT_NEAR(angleOfView(c.at), c.want, 1e-12) << "zoom " << c.zoom << " type " << c.type << " frame " << c.at;
        if (c.type == 0) {
            const KWVector3<double> p = positionAt(c.at);
            EXPECT_EQ(p.x, 1.0);
            EXPECT_EQ(p.y, 2.0);
            EXPECT_EQ(p.z, 3.0);
        }
        drop(b);
    }
}

TEST_F(ZoomTest, AFrameCameraKeepsItsEyeInPlace)
{
    for (double pixelAspect : {1.0, 2.0}) {
        scene().setPixelAspectRatio(pixelAspect);
        _place = {10, 20, 30};
        setRotation(camera(), 0.3, 0.6, 0.1);
        QVZoomInOutBehavior* b = zoom(0.5, 1);
        KWQuat<double> q;
        q.setEulerAngles(0.3, 0.6, 0.1, kRotationOrderZXY);
        // The eye lies the focal distance along the camera's local +Z; the
        // x offset is read in pixel-aspect units.
        auto eye = [&](double f) {
            const KWVector3<double> p = positionAt(f);
            const KWVector3<double> back = QVCameraBehavior::rotate(q, {0, 0, focalDistance(angleOfView(f), f)});
            return KWVector3<double>(p.x + back.x / pixelAspect, p.y + back.y, p.z + back.z);
        };
        const KWVector3<double> start = eye(0);
        for (double f : {10.0, 20.0, 30.0, 45.0}) {
            const KWVector3<double> e = eye(f);
            EXPECT_NEAR(e.x, start.x, 1e-7) << "aspect " << pixelAspect << " frame " << f;
            EXPECT_NEAR(e.y, start.y, 1e-7) << "aspect " << pixelAspect << " frame " << f;
            EXPECT_NEAR(e.z, start.z, 1e-7) << "aspect " << pixelAspect << " frame " << f;
        }
        EXPECT_GT(std::fabs(position(2, 30) - 30), 100) << "the camera moved";
        drop(b);
    }
}

} // namespace
} // namespace bhcameratest
