/*
 * Checks how a view maps between device pixels, display units and a camera's filmback, and what it
 * hands to OpenGL. Views come from makeView with a pixel size and, where the test needs one, a
 * camera whose filmback or translation is set beforehand. Expected values are worked out by hand
 * for an 800 by 600 view, exactly where the arithmetic allows and within a tolerance elsewhere.
 * The OpenGL test reads matrices back from the same view and compares them with the recorded
 * calls. The last tests cover a view without a camera and the wrapper around a platform view.
 */
#include "VxViewTestSupport.h"

#include "support/GLRecorder.h"

#include <Vantrix/VxBaseView.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vxview_test;

namespace vxbaseview_test {

// The checks are non-fatal, so one bad rectangle reports all of its wrong fields. The tolerance is
// absolute, in the units of the rectangle.
void expectRect(const KWRect<double>& r, double x, double y, double w, double h, double tol)
{
    EXPECT_NEAR(r.x, x, tol);
    EXPECT_NEAR(r.y, y, tol);
    EXPECT_NEAR(r.width, w, tol);
    EXPECT_NEAR(r.height, h, tol);
}

} // namespace vxbaseview_test
using namespace vxbaseview_test;

TEST(VxBaseView, displayPitchIsSinglePrecisionHundredOverTwoPointFiveFour)
{
    EXPECT_EQ(VxBaseView::kDisplayPitch, 39.370079040527344);
    KWPtr<VxNSView> v = makeView(800, 600);
    EXPECT_EQ(v->displayPitch(), KWVector2<double>(39.370079040527344, 39.370079040527344));
    // 800 / 39.37 is 20.32 and 600 / 39.37 is 15.24, centred on the origin, so the corner is minus
    // half of each. The single-precision pitch moves the width by about 1.5e-7, which 1e-6 allows
    // for.
    expectRect(v->displayBounds(), -10.16, -7.62, 20.32, 15.24, 1e-6);
    EXPECT_NEAR(v->aspect(), 800.0 / 600, 1e-15);
}

TEST(VxBaseView, filmbacksFillTheHeightCentredAcross)
{
    KWPtr<VxSimpleCamera> square(new VxSimpleCamera());
    square->setFilmback(KWVector2<double>(2, 2));
    KWPtr<VxNSView> v = makeView(800, 600, square);
    // A square filmback takes the full height of 600, so it is 600 wide and starts at (800 - 600)
    // / 2 = 100.
    expectRect(v->deviceFilmback(), 100, 0, 600, 600, 1e-12);
    expectRect(v->filmbackBounds(), -1, -1, 2, 2, 1e-15);
    const KWRect<double> d = v->displayBounds();
    expectRect(v->displayFilmback(), d.x + d.width / 2 - d.height / 2, d.y, d.height, d.height, 1e-12);
}

TEST(VxBaseView, theDevicePairIsAsymmetric)
{
    KWPtr<VxSimpleCamera> square(new VxSimpleCamera());
    square->setFilmback(KWVector2<double>(2, 2));
    KWPtr<VxNSView> v = makeView(800, 600, square);
    // deviceToFilmback starts from the device filmback ...
    EXPECT_EQ(v->deviceToFilmback(KWVector2<double>(100, 0)), KWVector2<double>(-1, -1));
    // The square ends at 100 + 600 = 700, so x = 700 maps to (700 - 100) / 600 * 2 - 1 = 1.
    EXPECT_EQ(v->deviceToFilmback(KWVector2<double>(700, 600)), KWVector2<double>(1, 1));
    // ... while filmbackToDevice ends on the whole bounds.
    EXPECT_EQ(v->filmbackToDevice(KWVector2<double>(-1, -1)), KWVector2<double>(0, 0));
    // The pair therefore does not round-trip: device (100, 0) becomes filmback (-1, -1), which
    // comes back as (0, 0).
    EXPECT_EQ(v->filmbackToDevice(KWVector2<double>(1, 1)), KWVector2<double>(800, 600));
    // Display maps use the whole display bounds both ways.
    const KWRect<double> d = v->displayBounds();
    // The corner of the display bounds, at x = -10.16, gives -1. Measured from the display
    // filmback, -1 would sit at x = -7.62.
    const KWVector2<double> f = v->displayToFilmback(KWVector2<double>(d.x, d.y));
    EXPECT_NEAR(f.x, -1, 1e-12);
    EXPECT_NEAR(f.y, -1, 1e-12);
    const KWVector2<double> back = v->filmbackToDisplay(f);
    EXPECT_NEAR(back.x, d.x, 1e-12);
    const KWVector2<double> disp = v->deviceToDisplay(KWVector2<double>(400, 300));
    EXPECT_NEAR(disp.x, 0, 1e-12);
    EXPECT_NEAR(disp.y, 0, 1e-12);
    const KWVector2<double> dev = v->displayToDevice(KWVector2<double>(d.x + d.width, d.y));
    EXPECT_NEAR(dev.x, 800, 1e-9);
    EXPECT_NEAR(dev.y, 0, 1e-9);
}

TEST(VxBaseView, projectsThroughTheCameraIntoDeviceAndDisplay)
{
    KWPtr<VxSimpleCamera> c(new VxSimpleCamera());
    // 4 by 3 has the proportions of 800 by 600, so the filmback covers the whole view and the
    // device maps agree with each other here.
    c->setFilmback(KWVector2<double>(4, 3));
    KWPtr<VxNSView> v = makeView(800, 600, c);
    // A frame camera shows its frame, the plane through its position, at
    // filmback scale: (0, 0, 0) is the centre of the view and (2, 1.5, 0)
    // its top right corner.
    KWVector3<double> out;
    v->deviceProject(KWVector3<double>(0, 0, 0), out);
    EXPECT_NEAR(out.x, 400, 1e-9);
    EXPECT_NEAR(out.y, 300, 1e-9);
    v->deviceProject(KWVector3<double>(2, 1.5, 0), out);
    EXPECT_NEAR(out.x, 800, 1e-9);
    EXPECT_NEAR(out.y, 600, 1e-9);
    // The ray through a device point runs back through the same point.
    KWRay3<double> r;
    v->deviceRay(KWVector2<double>(800, 600), r);
    // Solves origin.z + t * direction.z = 0, the point where the ray meets the plane z = 0.
    const double t = -r.origin.z / r.direction.z;
    EXPECT_NEAR(r.origin.x + t * r.direction.x, 2, 1e-9);
    EXPECT_NEAR(r.origin.y + t * r.direction.y, 1.5, 1e-9);
    // Projection × model-view lands the frame corner on clip x = y = 1.
    KWMatrix44Tmpl<double> p, m;
    v->projectionMatrix(p);
    v->modelviewMatrix(m);
    // The model-view matrix applies first because it stands on the right. Dividing by w turns the
    // clip position into the -1 to 1 range.
    const KWVector4<double> q = (p * m).transform(KWVector4<double>(2, 1.5, 0, 1));
    EXPECT_NEAR(q.x / q.w, 1, 1e-9);
    EXPECT_NEAR(q.y / q.w, 1, 1e-9);
}

TEST(VxBaseView, loadsItsMatricesIntoOpenGL)
{
    KWPtr<VxSimpleCamera> moved(new VxSimpleCamera());
    moved->setTranslation(KWVector3<double>(1, 2, 30));
    KWPtr<VxNSView> v = makeView(800, 600, moved);
    // The matrices as OpenGL takes them, column after column.
    const auto columns = [](const KWMatrix44Tmpl<double>& m) {
        // The row index runs fastest, so a translation ends up in elements 12 to 14.
        std::vector<double> out;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out.push_back(m(r, c));
        return out;
    };
    const std::vector<double> identity = columns(KWMatrix44Tmpl<double>());
    KWMatrix44Tmpl<double> projection, modelview, device, display;
    v->projectionMatrix(projection);
    v->modelviewMatrix(modelview);
    v->deviceMatrix(device);
    v->displayMatrix(display);
    // With an identity model-view matrix, the world case could not tell a correct multMatrixd
    // argument from a plain identity.
    ASSERT_NE(columns(modelview), identity) << "a camera away from the origin";
    using Call = plexa::test::GLRecorder::Call;
    // The recorder keeps arguments as doubles, so the enum is converted before the comparison.
    const auto mode = [](unsigned m) { return Call{"matrixMode", {double(m)}}; };
    const unsigned kP = Rasterine::GLenums::kProjection, kM = Rasterine::GLenums::kModelview;
    // The loaders capture the view by reference, so they must run inside this test. All three
    // expected sequences end in model-view mode.
    struct Case {
        const char* what;
        std::function<void()> load;
        std::vector<Call> expected;
    } cases[] = {
        // The whole world-to-clip transform in the projection matrix.
        {"world",
         [&] { v->loadWorld(); },
         {mode(kP), {"loadMatrixd", columns(projection)}, {"multMatrixd", columns(modelview)}, mode(kM),
          {"loadIdentity", {}}}},
        {"device",
         [&] { v->loadDevice(); },
         {mode(kP), {"loadIdentity", {}}, mode(kM), {"loadMatrixd", columns(device)}}},
        {"display",
         [&] { v->loadDisplay(); },
         {mode(kP), {"loadIdentity", {}}, mode(kM), {"loadMatrixd", columns(display)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plexa::test::GLRecorder gl;
        c.load();
        // Fatal, because the loop below indexes the recorded calls by the expected count.
        ASSERT_EQ(gl.calls().size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(gl.calls()[i].name, c.expected[i].name) << i;
            ASSERT_EQ(gl.calls()[i].args.size(), c.expected[i].args.size()) << i;
            for (std::size_t k = 0; k < c.expected[i].args.size(); ++k)
                EXPECT_DOUBLE_EQ(gl.calls()[i].args[k], c.expected[i].args[k]) << i << " " << k;
        }
    }
}

TEST(VxBaseView, deviceMatrixMapsTheBoundsOntoMinusOneToOne)
{
    KWPtr<VxNSView> v = makeView(800, 600);
    KWMatrix44Tmpl<double> m;
    v->deviceMatrix(m);
    EXPECT_EQ(m.transform(KWVector4<double>(0, 0, 0, 1)), KWVector4<double>(-1, -1, 0, 1));
    // z = 1 becomes -1 while z = 0 stays 0, so the device matrix flips the sign of depth.
    EXPECT_EQ(m.transform(KWVector4<double>(800, 600, 1, 1)), KWVector4<double>(1, 1, -1, 1));
    v->displayMatrix(m);
    const KWVector4<double> q = m.transform(KWVector4<double>(10.16, 7.62, 0, 1));
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
}

TEST(VxBaseView, needsACamera)
{
    KWPtr<VxNSView> v = makeView(800, 600);
    v->setCamera(KWPtr<VxCamera>());
    KWMatrix44Tmpl<double> m;
    KWRay3<double> r;
    EXPECT_THROW(v->modelviewMatrix(m), KWNullPointerException);
    EXPECT_THROW(v->projectionMatrix(m), KWNullPointerException);
    EXPECT_THROW(v->deviceRay(KWVector2<double>(1, 1), r), KWNullPointerException);
    // The filmback's shape comes from the camera, so even this rectangle needs one.
    EXPECT_THROW(v->deviceFilmback(), KWNullPointerException);
    EXPECT_NO_THROW(v->deviceMatrix(m)); // the device bounds need no camera
}

TEST(VxNSView, wrapsThePlatformView)
{
    VxNSView v;
    EXPECT_EQ(v.deviceBounds().width, 0.0);
    EXPECT_EQ(v.deviceBounds().height, 0.0);
    EXPECT_EQ(v.deviceBounds().x, 0.0);
    // Without a platform view the bounds are zero and a redraw request does nothing.
    v.redisplay(); // nothing to ask
    KWPtr<FakePlatformView> p(new FakePlatformView(KWRect<double>(5, 6, 70, 80)));
    v.setView(p);
    // Setting the same view again is allowed. The redraw count below shows that neither call asks
    // for a redraw and that one redisplay reaches the view once.
    v.setView(p);
    EXPECT_EQ(v.view().get(), static_cast<VxPlatformView*>(p.get()));
    EXPECT_EQ(v.deviceBounds().x, 5.0);
    v.redisplay();
    EXPECT_EQ(p->redraws, 1);
    EXPECT_EQ(v.mouseButtons(), 0);
    v.setButtonState(4);
    EXPECT_EQ(v.mouseButtons(), 4);
    // The result is 1, so the state of 4 set before is neither kept nor combined with the held
    // button.
    v.setButtonHeld(2, true);
    EXPECT_EQ(v.mouseButtons(), 1);
    EXPECT_TRUE(v == v);
    VxNSView other;
    EXPECT_TRUE(v != other);
}
