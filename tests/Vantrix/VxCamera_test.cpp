/*
 * Sets up VxSimpleCamera objects and checks the geometry that VxCamera derives from their
 * settings: focal distance, centre of projection, matrices, rays, clip planes, frustums, fitting,
 * printing and copying. Cameras look along −z, and most expectations rest on the focal distance D
 * = pixel aspect × scale × filmback width / 2 / tan(angle / 2). A viewpoint camera has its origin
 * at the eye, while a frame camera has it on the frame, D in front of the eye. Hand-computed
 * numbers cover most results, and a separate reference computation covers the film matrices bit
 * for bit. Each test builds its own cameras, so the tests can run in any order.
 */
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <gtest/gtest.h>

#include "VxSceneTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace vxcamera_test {

using CV = KWVector3<double>;
using CM = KWMatrix44Tmpl<double>;
constexpr double kCamTestPi = 3.14159265358979323846;

// The tolerance is absolute, not relative, so callers with large coordinates or deep projections
// may need to pass a wider one. A NaN in either vector fails.
void expectNear(const CV& a, const CV& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const CM& a, const CM& b, double tol = 1e-9)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tol) << "element (" << r << "," << c << ")";
}

// A camera looking along −z from the origin.
VxSimpleCamera makeCamera(VxCameraModel model, double aov, double filmbackWidth = 4)
{
    VxSimpleCamera c;
    c.setCameraModel(model);
    c.setAngleOfView(aov);
    // The filmback height is 3 whatever the width; tests that need another height set the filmback
    // again afterwards.
    c.setFilmback(KWVector2<double>(filmbackWidth, 3));
    return c;
}

} // namespace vxcamera_test
using namespace vxcamera_test;

TEST(VxCamera, focalDistanceAndCentreOfProjection)
{
    VxSimpleCamera view = makeCamera(kCameraModelViewpoint, 90, 2);
    // Half the width over the tangent of half the angle: 1 / tan 45° = 1.
    EXPECT_NEAR(view.getFocalDistance(), 1.0, 1e-12);
    expectNear(view.getLocalCenterOfProjection(), CV(0, 0, 0));
    EXPECT_EQ(view.getFarDepth(), view.getFarPlane());

    VxSimpleCamera frame = makeCamera(kCameraModelFrame, 90, 2);
    expectNear(frame.getLocalCenterOfProjection(), CV(0, 0, 1));
    // A frame camera measures its far plane from the frame, so the depth seen from the eye is D =
    // 1 more.
    EXPECT_NEAR(frame.getFarDepth(), frame.getFarPlane() + 1, 1e-9);
    // A filmback height of 0 does no harm here: the focal distance depends on the width alone.
    EXPECT_NEAR(VxCamera::computeFocalDistance(90, 1, 1, 2, 0), 1.0, 1e-12);
}

TEST(VxCamera, orthographicCameraHasNoCentreOfProjection)
{
    VxSimpleCamera ortho = makeCamera(kCameraModelFrame, 0);
    EXPECT_TRUE(ortho.isOrthographic());
    EXPECT_EQ(ortho.getFocalDistance(), 0.0);
    // Caught by hand instead of with EXPECT_THROW because the message text is checked too.
    try {
        ortho.getCenterOfProjection();
        FAIL() << "expected an exception";
    } catch (const KWException& e) {
        EXPECT_EQ(e.message(), KWString("ortho cameras don't have a center of projection"));
    }
    const KWVector4<double> eye = ortho.getLocalEyePosition();
    // With w = 0 the result is a direction rather than a point: an orthographic eye lies at
    // infinity, which is why asking for it as a point throws.
    EXPECT_EQ(eye.w, 0.0);
    EXPECT_EQ(eye.z, 2.0); // k = filmback width / 2

    std::ostringstream out;
    // Printing has to leave the centre of projection out, since asking an orthographic camera for
    // it would throw.
    ortho.print(out, 0);
    EXPECT_EQ(out.str().find(" cop="), std::string::npos);

    VxSimpleCamera orthoView = makeCamera(kCameraModelViewpoint, 0);
    EXPECT_THROW(orthoView.getFocalPoint(), KWException);
    const KWVector4<double> dir = orthoView.getViewPoint();
    EXPECT_EQ(dir.w, 0.0);
    EXPECT_NEAR(dir.z, -1.0, 1e-12);
}

TEST(VxCamera, modelConversionKeepsTheEye)
{
    VxSimpleCamera c = makeCamera(kCameraModelViewpoint, 45);
    // Both values are read before the conversion, which changes the translation and the far plane.
    const double d = c.getFocalDistance();
    const double far = c.getFarPlane();
    c.convertToModel(kCameraModelFrame);
    EXPECT_EQ(c.getCameraModel(), kCameraModelFrame);
    CV t;
    c.getTranslation(&t);
    // The origin moves from the eye to the frame, D further along −z, and the far plane loses the
    // same D because it is now measured from there. Together the two changes leave the eye where
    // it was.
    expectNear(t, CV(0, 0, -d));
    EXPECT_NEAR(c.getFarPlane(), far - d, 1e-9);
    expectNear(c.getCenterOfProjection(), CV(0, 0, 0));

    // Converting back must undo both changes, or repeated conversions would let the camera drift.
    c.convertToModel(kCameraModelViewpoint);
    c.getTranslation(&t);
    expectNear(t, CV(0, 0, 0));
    EXPECT_NEAR(c.getFarPlane(), far, 1e-9);

    // The static form moves along the rotated axis.
    CV moved(1, 2, 3);
    KWQuat<double> quarter;
    quarter.setEulerAngles(0, kCamTestPi / 2, 0, kRotationOrderZXY); // local z becomes world x
    VxCamera::adjustTranslationForModel(kCameraModelViewpoint, kCameraModelFrame, 90, 1, 1, 2, 3, quarter, moved);
    // Here D = 1 / tan 45° = 1, and going to a frame camera moves by −D along local z, which is
    // world x after the quarter turn: x goes from 1 to 0, while y and z stay.
    expectNear(moved, CV(0, 2, 3));
}

TEST(VxCamera, farPlaneFollowsTheModelByTheFocalDistance)
{
    // Angle of view 90° on a filmback 2 wide: focal distance 1, times the
    // pixel aspect ratio and the scale.
    struct Case {
        VxCameraModel from, to;
        double pixelAspect, scale;
        double farPlane;
    };
    // Going to a frame camera subtracts D and going back adds it, while equal models leave the
    // value alone. With aspect 2 and scale 1.5, D = 2 × 1.5 × 1 = 3, so 100 becomes 97 or 103.
    const Case cases[] = {
        {kCameraModelViewpoint, kCameraModelViewpoint, 1, 1, 100},
        {kCameraModelFrame, kCameraModelFrame, 1, 1, 100},
        {kCameraModelViewpoint, kCameraModelFrame, 1, 1, 99},
        {kCameraModelFrame, kCameraModelViewpoint, 1, 1, 101},
        {kCameraModelViewpoint, kCameraModelFrame, 2, 1.5, 97},
        {kCameraModelFrame, kCameraModelViewpoint, 2, 1.5, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << ", aspect " << c.pixelAspect);
        VxSimpleCamera camera = makeCamera(c.from, 90, 2);
        camera.setPixelAspectRatio(c.pixelAspect);
        camera.setScale(c.scale);
        // The far plane is passed in and changed in place; the member form takes only the angle,
        // aspect, scale and filmback from the camera, not its own far plane.
        double farPlane = 100;
        camera.adjustFarPlaneForModel(c.from, c.to, farPlane);
        EXPECT_NEAR(farPlane, c.farPlane, 1e-9);
        double fromValues = 100;
        // The static form gets the same settings as arguments and must agree with the member form.
        VxCamera::adjustFarPlaneForModel(c.from, c.to, 90, c.pixelAspect, c.scale, 2, 3, fromValues);
        EXPECT_NEAR(fromValues, c.farPlane, 1e-9);
    }
    // Converting the camera moves its far plane the same way.
    VxSimpleCamera camera = makeCamera(kCameraModelViewpoint, 90, 2);
    camera.setFarPlane(50);
    camera.convertToModel(kCameraModelFrame);
    EXPECT_NEAR(camera.getFarPlane(), 49, 1e-9);
    EXPECT_NEAR(camera.getFarDepth(), 50, 1e-9) << "the far depth seen from the eye stays";
}

TEST(VxCamera, localToWorldKeepsUnitAxes)
{
    VxSimpleCamera c = makeCamera(kCameraModelFrame, 45);
    c.setTranslation(CV(1, 2, 3));
    CM parent;
    // The parent doubles lengths. The axes must still come out with length 1, while the
    // translation (1, 2, 3) does take the factor and becomes (2, 4, 6).
    parent(0, 0) = parent(1, 1) = parent(2, 2) = 2;
    c.setParentTransform(parent);
    const CM l = c.localToWorldMatrix();
    for (int col = 0; col < 3; ++col)
        EXPECT_NEAR(CV(l(0, col), l(1, col), l(2, col)).length(), 1.0, 1e-12);
    expectNear(CV(l(0, 3), l(1, 3), l(2, 3)), CV(2, 4, 6));

    // A parent that flattens z: the z axis is rebuilt from x × y.
    CM flat;
    // The z column becomes zero and has no length to divide by, so it cannot be normalised like
    // the other two.
    flat(2, 2) = 0;
    c.setParentTransform(flat);
    const CM f = c.localToWorldMatrix();
    expectNear(CV(f(0, 2), f(1, 2), f(2, 2)), CV(0, 0, 1));

    CM degenerate;
    // With the last element 0 the matrix has no usable w, and the camera reports that with an
    // exception instead of returning infinite elements.
    degenerate(3, 3) = 0;
    c.setParentTransform(degenerate);
    EXPECT_THROW(c.localToWorldMatrix(), KWIllegalArgumentException);
}

TEST(VxCamera, imageMatricesAreInverses)
{
    for (double aov : {30.0, 2.0}) {
        SCOPED_TRACE(aov);
        VxSimpleCamera c = makeCamera(kCameraModelViewpoint, aov);
        c.setTranslation(CV(5, -3, 20));
        c.setEulerRotation(CV(0.2, -0.4, 0.1));
        CM toWorld, toImage;
        c.imageToWorldMatrix(toWorld);
        c.worldToImageMatrix(toImage);
        // The product is the identity only if both matrices use the same projection and the same
        // camera placement, so an error in just one of them shows here.
        expectNear(toImage * toWorld, CM(), 1e-9);
    }
}

TEST(VxCamera, filmSpace)
{
    VxSimpleCamera c = makeCamera(kCameraModelFrame, 45);
    // Points of the frame plane land on film space unscaled.
    const CM w2f = c.worldToFilmMatrix();
    // Half of the 4 by 3 filmback is (2, 1.5), so this is the frame's corner. A point at local z =
    // 0 projects with w = 1 and keeps its x and y.
    const CV corner = w2f.transform(CV(2, 1.5, 0));
    EXPECT_NEAR(corner.x, 2, 1e-9);
    EXPECT_NEAR(corner.y, 1.5, 1e-9);

    // Clip depth runs from −1 at the near plane to 1 at the far depth.
    const CM clip = c.localToClipMatrix();
    const double d = c.getFocalDistance();
    // The near plane is measured from the eye, which is at local z = D, so it lies at D − near.
    EXPECT_NEAR(clip.transform(CV(0, 0, d - c.getNearPlane())).z, -1, 1e-9);
    // The tolerance is wider because a frame camera's depth reaches exactly 1 at minus the far
    // depth, about 4.83 beyond this point. At the default far plane of 10000 the difference is
    // only about 1e-7.
    EXPECT_NEAR(clip.transform(CV(0, 0, -c.getFarPlane())).z, 1, 1e-6);

    // The film rectangle is fitted to the filmback's aspect about its centre.
    KWRect<double> r(0, 0, 800, 480);
    CM m;
    c.calcFilmSpaceTransform(&r, &m);
    // The height 480 limits the fit: at 4:3 it allows a width of 640, and the spare 160 is split
    // into 80 on each side. The scale is then 640 / 4 = 480 / 3 = 160, and the centre is (400,
    // 240).
    EXPECT_EQ(r, KWRect<double>(80, 0, 640, 480));
    EXPECT_NEAR(m(0, 0), 160, 1e-12);
    EXPECT_NEAR(m(0, 3), 400, 1e-12);
    EXPECT_NEAR(m(1, 1), 160, 1e-12);
    EXPECT_NEAR(m(1, 3), 240, 1e-12);
}

TEST(VxCamera, rays)
{
    VxSimpleCamera view = makeCamera(kCameraModelViewpoint, 45);
    KWRay3<double> r = view.ray(KWVector2<double>(0, 0));
    expectNear(r.origin, CV(0, 0, 0));
    expectNear(r.direction, CV(0, 0, -1));

    VxSimpleCamera frame = makeCamera(kCameraModelFrame, 45);
    frame.setTranslation(CV(0, 0, 10));
    r = frame.ray(CV(0, 0, 7));
    // The ray starts at the eye, D behind the frame at z = 10, not at the camera's own
    // translation.
    expectNear(r.origin, CV(0, 0, 10 + frame.getFocalDistance()));
    // The ray through a film point crosses the frame plane at that point.
    r = frame.ray(KWVector2<double>(1, 0.5));
    // Solves for the ray parameter at which z is 10, the frame's world position. This works for a
    // direction of any length.
    const double t = (10 - r.origin.z) / r.direction.z;
    expectNear(r.origin + r.direction * t, CV(1, 0.5, 10));

    VxSimpleCamera ortho = makeCamera(kCameraModelFrame, 0);
    ortho.setScale(2);
    r = ortho.ray(KWVector2<double>(1, -1));
    // Orthographic rays are parallel, so the film point moves the origin instead of turning the
    // direction. Scale 2 takes (1, −1) to (2, −2), and the origin is set back on the +z side by
    // the far plane distance.
    expectNear(r.origin, CV(2, -2, ortho.getFarPlane()));
    expectNear(r.direction, CV(0, 0, -1));
}

TEST(VxCamera, clipPlanes)
{
    VxSimpleCamera ortho = makeCamera(kCameraModelViewpoint, 0);
    ortho.setFarCrop(true);
    KWPlane<double> p;
    // An orthographic camera gives no clip planes, not even with far cropping on.
    EXPECT_FALSE(ortho.getNearClip(&p));
    EXPECT_FALSE(ortho.getFarClip(&p));

    VxSimpleCamera view = makeCamera(kCameraModelViewpoint, 45);
    view.setNearPlane(2);
    ASSERT_TRUE(view.getNearClip(&p));
    EXPECT_NEAR(p.evaluate(CV(0, 0, -2)), 0, 1e-12);
    EXPECT_GT(p.evaluate(CV(0, 0, -5)), 0); // the normal points away from the eye
    // The far plane clips only once far cropping is switched on, whereas the near plane needs no
    // such switch.
    EXPECT_FALSE(view.getFarClip(&p));
    view.setFarCrop(true);
    ASSERT_TRUE(view.getFarClip(&p));
    EXPECT_NEAR(p.evaluate(CV(0, 0, -view.getFarPlane())), 0, 1e-9);
    // The eye is on the positive side of the far plane, as points beyond the near plane are on its
    // positive side: both normals point into the part that is kept.
    EXPECT_GT(p.evaluate(CV(0, 0, 0)), 0);
}

TEST(VxCamera, eyeFrustum)
{
    VxSimpleCamera frame = makeCamera(kCameraModelFrame, 45);
    // Chooses the width backwards from the focal distance: half of 2 × 10 × tan 22.5°, divided by
    // tan 22.5°, gives 10.
    frame.setFilmback(KWVector2<double>(2 * 10 * std::tan(22.5 * kCamTestPi / 180), 3)); // D = 10
    ASSERT_NEAR(frame.getFocalDistance(), 10, 1e-9);
    VxFrustum f;
    frame.getEyeFrustum(f, frame.getEyeFilmbackRect(), false);
    // The eye is at z = 10 and the default near plane is 1 in front of it, hence 9.
    expectNear(f.nearPlane.point, CV(0, 0, 9));
    expectNear(f.nearPlane.normal, CV(0, 0, -1));
    // The side planes pass through the eye and hold the frame inside.
    const CV eye(0, 0, 10);
    // Indices 0 to 3 are the four side planes. Each contains the eye, and its normal points
    // inward, so the frame's centre evaluates as positive.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(f[i].evaluate(eye), 0, 1e-9) << i;
        EXPECT_GT(f[i].evaluate(CV(0, 0, 0)), 0) << i;
    }

    // Moved to world space with the camera.
    frame.setTranslation(CV(0, 0, 5));
    frame.getFrustum(f, true);
    // Camera at 5, eye 10 behind it, near plane 1 in front of the eye: 5 + 10 − 1 = 14.
    expectNear(f.nearPlane.point, CV(0, 0, 14));

    CM singular;
    singular(0, 0) = 0;
    EXPECT_THROW(transform(singular, f), KWDivideByZeroException);
}

TEST(VxCamera, rotationAboutAPivot)
{
    VxSimpleCamera c = makeCamera(kCameraModelFrame, 45);
    c.setTranslation(CV(0, 0, 10));
    const CV pivot(1, 2, 0);
    // Must be taken before the rotation is set: the claim is that the pivot keeps its place as
    // seen from the camera, so the translation has to change along with the rotation.
    const CV before = c.worldToLocalMatrix().transform(pivot);
    c.setEulerRotation(CV(0.3, 0.2, 0.1), pivot);
    expectNear(c.worldToLocalMatrix().transform(pivot), before);
    // The angles must read back as they were given; turning about a pivot changes the translation
    // only.
    expectNear(c.getEulerRotation(), CV(0.3, 0.2, 0.1), 1e-12);
}

TEST(VxCamera, planeHelpers)
{
    CM m;
    m.setTransformation(1, 2, 3, 0.1, 0.2, 0.3, 2, 3, 4, 0, 0, 0, 0, 0, 1, kScaleRotateTranslate, kRotationOrderZXY);
    const KWPlane<double> p(CV(1, 1, 1), CV(0, 0, 1));
    KWPlane<double> mapped, back;
    // Maps a plane and then maps it back through the same matrix. The scale differs from axis to
    // axis, so a normal carried over like an ordinary direction would not survive the round trip.
    ASSERT_TRUE(transformPlane(m, p, mapped));
    ASSERT_TRUE(inverseTransformPlane(m, mapped, back));
    EXPECT_TRUE(KWMath::equal(back, p, 1e-9));

    CM inv = m;
    svdInvert(inv);
    expectNear(inv * m, CM(), 1e-9);

    // A singular matrix gets the inverse of its invertible part.
    CM flat;
    flat(0, 0) = 2;
    flat(2, 2) = 0;
    // The invertible x element 2 becomes 0.5, and the zero on z stays 0 instead of turning into
    // infinity.
    svdInvert(flat);
    CM expected;
    expected(0, 0) = 0.5;
    expected(2, 2) = 0;
    expectNear(flat, expected, 1e-12);
}

TEST(VxCamera, otherOperations)
{
    VxSimpleCamera c = makeCamera(kCameraModelViewpoint, 45);
    EXPECT_TRUE(c.isOkay());
    EXPECT_EQ(c.getCropFraction(), 0.0);
    c.setCrop(true);
    EXPECT_EQ(c.getCropFraction(), 1.0);
    c.setAngleOfView(-1);
    EXPECT_FALSE(c.isOkay());
    // Restores a valid angle first, so that the NaN translation is the only reason left for isOkay
    // to fail.
    c.setAngleOfView(45);
    c.setTranslation(CV(std::nan(""), 0, 0));
    EXPECT_FALSE(c.isOkay());
    EXPECT_FALSE(c.update());
    EXPECT_FALSE(c.isAnimating());
    EXPECT_FALSE(c.replacement());

    VxSimpleCamera printed = makeCamera(kCameraModelViewpoint, 45);
    printed.setNearPlane(10);
    printed.setFarPlane(1000);
    std::ostringstream out;
    printed.print(out, 1);
    const std::string text = out.str();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The indent of 1 shows as two spaces.
    EXPECT_EQ(text.rfind("  Viewpoint camera: aov=45", 0), 0u) << text;
    EXPECT_NE(text.find(" cop=[0,0,0] "), std::string::npos) << text;
    EXPECT_NE(text.find("near=10 far=1000 filmback=[4, 3]\n"), std::string::npos) << text;
    // A slash separates a plane distance from its fade, so without fades none may appear.
    EXPECT_EQ(text.find('/'), std::string::npos) << text;
}

TEST(VxCamera, focalDistanceTable)
{
    struct Case {
        VxCameraModel model;
        double aov, filmbackWidth, pixelAspect, scale, focal;
    };
    // For 45° and width 4, D = 2 / tan 22.5° ≈ 4.828; aspect 2 doubles it and scale 0.5 halves it.
    // An angle of 5e-8 is close enough to zero to count as orthographic, which gives 0. The last
    // row shows that the model plays no part in the focal distance.
    const Case cases[] = {
        {kCameraModelViewpoint, 90, 2, 1, 1, 1.0},
        {kCameraModelFrame, 90, 2, 1, 1, 1.0},
        {kCameraModelFrame, 45, 4, 1, 1, 4.8284271247},
        {kCameraModelViewpoint, 45, 4, 2, 1, 9.6568542495},
        {kCameraModelViewpoint, 45, 4, 1, 0.5, 2.4142135624},
        {kCameraModelFrame, 0, 4, 1, 1, 0.0},
        {kCameraModelFrame, 5e-8, 4, 1, 1, 0.0},
        {VxCameraModel(7), 90, 2, 1, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " aov " << c.aov << " width " << c.filmbackWidth
                                        << " aspect " << c.pixelAspect << " scale " << c.scale);
        VxSimpleCamera cam = makeCamera(c.model, c.aov, c.filmbackWidth);
        cam.setPixelAspectRatio(c.pixelAspect);
        cam.setScale(c.scale);
        EXPECT_NEAR(cam.getFocalDistance(), c.focal, 1e-9);
        // The far depth grows by D only for a frame camera.
        EXPECT_NEAR(cam.getFarDepth(), cam.getFarPlane() + (c.model == kCameraModelFrame ? c.focal : 0), 1e-9);
    }
}

TEST(VxCamera, unknownModelIsNeitherModel)
{
    VxSimpleCamera c = makeCamera(VxCameraModel(7), 45);
    c.setTranslation(CV(1, 2, 3));
    // With neither projection chosen the clip matrix stays the identity.
    expectNear(c.localToClipMatrix(), CM());
    // The eye is at the origin, as for a viewpoint camera, so in world space it coincides with the
    // translation.
    expectNear(c.getLocalCenterOfProjection(), CV(0, 0, 0));
    expectNear(c.getCenterOfProjection(), CV(1, 2, 3));
    expectNear(c.getFocalPoint(), CV(1, 2, 3));
    CV t = CV(1, 2, 3);
    c.adjustTranslationForModel(VxCameraModel(7), VxCameraModel(7), t);
    // The world-space form has no shortcut for equal models: "to" is not a
    // frame camera, so t moves by +D along the camera's z axis.
    expectNear(t, CV(1, 2, 3 + c.getFocalDistance()));
    std::ostringstream out;
    c.print(out, 0);
    EXPECT_EQ(out.str().rfind("Unknown-model camera: aov=45 ", 0), 0u) << out.str();
}

TEST(VxCamera, filmDepth)
{
    for (VxCameraModel model : {kCameraModelViewpoint, kCameraModelFrame}) {
        SCOPED_TRACE(model);
        VxSimpleCamera c = makeCamera(model, 45);
        c.setNearPlane(2);
        c.setFarPlane(100);
        // The eye's local z: D for a frame camera and 0 for a viewpoint camera. The near depth is
        // measured from here for both models.
        const double eye = model == kCameraModelFrame ? c.getFocalDistance() : 0;
        const CM keep = c.localToFilmMatrixRespectFarDepth();
        // The film matrices map clip depth from −1…1 to 0…1, so the near plane lands on 0.
        EXPECT_NEAR(keep.transform(CV(0, 0, eye - c.getNearDepth())).z, 0, 1e-9);
        // The frame perspective reaches depth 1 at z = −far depth (measured
        // from the frame, not from the eye).
        const double farZ = -c.getFarDepth();
        EXPECT_NEAR(keep.transform(CV(0, 0, farZ)).z, 1, 1e-9);
        // The rescaled depth approaches 1 far along the view axis.
        const CM rescaled = c.localToFilmMatrix();
        // Depth 1 is reached only in the limit, so the test takes a point very far away and a
        // wider tolerance.
        EXPECT_NEAR(rescaled.transform(CV(0, 0, -1e12)).z, 1, 1e-6);
        // The rescaling moves depth 1 out to infinity, which leaves the far plane short of it.
        EXPECT_LT(rescaled.transform(CV(0, 0, farZ)).z, 1);
        // Eye space puts the centre of projection at the origin.
        expectNear(c.eyeToWorldMatrix() * c.worldToEyeMatrix(), CM(), 1e-9);
        const CM eyeToFilm = c.eyeToFilmMatrixRespectFarDepth();
        // In eye space the near plane lies at minus the near depth for both models, so no
        // correction by D is needed.
        EXPECT_NEAR(eyeToFilm.transform(CV(0, 0, -c.getNearDepth())).z, 0, 1e-9);
    }
}

TEST(VxCamera, printGoldenText)
{
    VxSimpleCamera frame; // the defaults: a frame camera, 45 degrees
    frame.setTranslation(CV(1, 2, 3));
    frame.setNearPlaneFade(0.5);
    frame.setFarPlaneFade(2);
    std::ostringstream out;
    frame.print(out, 1);
    // The centre of projection is the translation plus D along z: 3 + 4.82843 = 7.82843. The
    // matrix rows are indented four spaces more than the heading. The comparison covers the whole
    // text, so any change to spacing or number format breaks it.
    EXPECT_EQ(out.str(), "  Frame camera: aov=45  focal=4.82843  cop=[1,2,7.82843] near=1/0.5 far=10000/2 "
                         "filmback=[4, 3]\n"
                         "      [1, 0, 0, 1]\n"
                         "      [0, 1, 0, 2]\n"
                         "      [0, 0, 1, 3]\n"
                         "      [0, 0, 0, 1]\n");

    VxSimpleCamera view = makeCamera(kCameraModelViewpoint, 90, 2);
    view.setNearPlane(10);
    view.setFarPlane(1000);
    std::ostringstream viewOut;
    view.print(viewOut, 0);
    EXPECT_EQ(viewOut.str(), "Viewpoint camera: aov=90  focal=1  cop=[0,0,0] near=10 far=1000 filmback=[2, 3]\n"
                             "    [1, 0, 0, 0]\n"
                             "    [0, 1, 0, 0]\n"
                             "    [0, 0, 1, 0]\n"
                             "    [0, 0, 0, 1]\n");

    // Nearly orthographic frame cameras have no centre to show either.
    VxSimpleCamera nearlyOrtho = makeCamera(kCameraModelFrame, 5e-8);
    std::ostringstream orthoOut;
    nearlyOrtho.print(orthoOut, 0);
    EXPECT_EQ(orthoOut.str().find("cop="), std::string::npos);
}


TEST(VxCamera, fitMovesAndRescalesWithoutTurning)
{
    // A box 2 wide and high, 8 to 12 in front of the origin.
    vxscene_test::BoxObject box(KWBox<double>(-1, 1, -1, 1, -12, -8));
    // Covers the whole 2 by 2 filmback that is set below. Width and height are equal, so the box
    // limits the view in both directions alike.
    const KWRect<double> film(-1, -1, 2, 2);
    struct Case {
        VxCameraModel model;
        CV translation;
    };
    // The eye lands where the near face fills the 90-degree view (z = −7);
    // the focal distance becomes the 3 units to the middle of the box, so
    // the scale triples and a frame camera's frame lies there (z = −10).
    const Case cases[] = {{kCameraModelViewpoint, CV(0, 0, -7)}, {kCameraModelFrame, CV(0, 0, -10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        VxSimpleCamera cam = makeCamera(c.model, 90, 2);
        cam.setFilmback(KWVector2<double>(2, 2));
        // Starts off centre and far back: apart from the rotation and the angle, the fit must not
        // depend on where the camera was.
        cam.setTranslation(CV(0.5, -0.25, 40));
        KWQuat<double> before;
        cam.getRotation(&before);
        ASSERT_TRUE(cam.fit(&box, CM(), film, true));
        CV t;
        cam.getTranslation(&t);
        // With half the box being 1 and half the angle 45°, the eye stands 1 in front of the near
        // face at z = −8, so at −7. The frame lies 3 further on, at −10.
        expectNear(t, c.translation, 1e-9);
        EXPECT_NEAR(cam.getScale(), 3, 1e-9);
        EXPECT_NEAR(cam.getFocalDistance(), 3, 1e-9);
        KWQuat<double> after;
        cam.getRotation(&after);
        // Compared exactly: the fit has to leave the rotation alone, not work out an equal one.
        EXPECT_EQ(after.w, before.w);
        EXPECT_EQ(after.x, before.x);
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.z, before.z);
        EXPECT_EQ(cam.getAngleOfView(), 90.0);
    }
}

TEST(VxCamera, fitOrthographic)
{
    vxscene_test::BoxObject box(KWBox<double>(-1, 3, -2, 2, -12, -8));
    VxSimpleCamera cam = makeCamera(kCameraModelFrame, 0, 2);
    cam.setFilmback(KWVector2<double>(2, 2));
    cam.setTranslation(CV(0, 0, 5));
    ASSERT_TRUE(cam.fit(&box, CM(), KWRect<double>(-1, -1, 2, 2), true));
    CV t;
    cam.getTranslation(&t);
    expectNear(t, CV(1, 0, 5)); // the box's centre, at the camera's depth
    // The film is 2 wide at scale 1 and the box 4, so the scale becomes 2. Distance has no effect
    // on size here, which is why z keeps its value of 5.
    EXPECT_NEAR(cam.getScale(), 2, 1e-12); // the box is 4 wide and high
}

TEST(VxCamera, fitThatCannotMapOrBoundChangesNothing)
{
    vxscene_test::BoxObject box(KWBox<double>(-1, 1, -1, 1, -12, -8));
    vxscene_test::BoxObject empty{KWBox<double>()};
    VxSimpleCamera cam = makeCamera(kCameraModelViewpoint, 90, 2);
    cam.setTranslation(CV(1, 2, 3));
    // An identity with one zero on the diagonal cannot be inverted, so the box cannot be mapped
    // into the camera's space.
    CM singular;
    singular(1, 1) = 0;
    EXPECT_FALSE(cam.fit(&box, singular, KWRect<double>(-1, -1, 2, 2), true));
    // A box without extent gives no bounds. As with the singular matrix, the answer is false, and
    // the checks below cover both calls.
    EXPECT_FALSE(cam.fit(&empty, CM(), KWRect<double>(-1, -1, 2, 2), true));
    CV t;
    cam.getTranslation(&t);
    expectNear(t, CV(1, 2, 3));
    EXPECT_EQ(cam.getScale(), 1.0);
}

TEST(VxCamera, clipPlanesTurnExceptionsIntoFalse)
{
    VxSimpleCamera c = makeCamera(kCameraModelFrame, 45);
    c.setFarCrop(true);
    CM degenerate;
    degenerate(3, 3) = 0; // the local matrix cannot be built
    c.setParentTransform(degenerate);
    // Recognisable values, so that a call which writes to the plane before failing is noticed.
    KWPlane<double> p(CV(7, 7, 7), CV(0, 1, 0));
    EXPECT_FALSE(c.getNearClip(&p));
    EXPECT_FALSE(c.getFarClip(&p));
    expectNear(p.point, CV(7, 7, 7)); // untouched
    KWVector3<double> a, b;
    EXPECT_FALSE(c.getNearFadePoints(a, b));
}

// --- The film matrices against a plain reference ------------------------------------------------
//
// Renders and hashes depend on the exact bits of the camera matrices, so the
// film and clip matrices are compared bit for bit with a straightforward
// computation from the camera's settings: every product a plain row-by-column
// sum in the same order, every projection written out from its formula.

namespace vxcamera_film_reference {

using Elements = std::array<double, 16>;

// Copies the raw bits without any conversion. The comparison needs data() to hold sixteen doubles
// row by row, the same layout as Elements.
Elements elementsOf(const CM& m)
{
    Elements e;
    std::memcpy(e.data(), m.data(), sizeof e);
    return e;
}

// The terms are added strictly from left to right. Floating-point addition is not associative, so
// another grouping, though equal on paper, could change the last bits and fail the comparison.
Elements product(const Elements& a, const Elements& b)
{
    Elements p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                           a[4 * r + 3] * b[12 + c];
    return p;
}

Elements identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

struct Reference {
    Elements clip;
    Elements film;        // depth row rescaled
    Elements filmRespect; // depth as the projection gives it
    Elements world;
};

// Recomputes the matrices from the camera's settings alone. Only the world-to-local matrix comes
// from the camera, so worldToFilmMatrix is checked for how it combines the parts and not for that
// matrix itself.
Reference reference(const VxCamera& c)
{
    // Equals 360 / π, so dividing a full angle in degrees by it gives half the angle in radians:
    // 90 / 114.59 ≈ 0.785 = π / 4.
    constexpr double kDegreesPerHalfRadian = 114.59155902616465;
    constexpr double kHalfDegree = 3.14159265358979323846 / 360.0;
    const KWVector2<double> fb = c.getFilmback();
    const double pa = c.getPixelAspectRatio();
    const double scale = c.getScale();
    const double aov = c.getAngleOfView();
    const double filmWidth = pa * scale * fb.x;
    const double filmHeight = scale * fb.y;
    const double aspect = filmWidth / filmHeight;
    // The tangent of half the horizontal angle divided by the aspect is the tangent of half the
    // vertical angle, which is then turned back into full degrees.
    const double vaov = std::atan(std::tan(aov / kDegreesPerHalfRadian) / aspect) * kDegreesPerHalfRadian;
    const double rx = -fb.x / 2, ry = -fb.y / 2, rw = fb.x, rh = fb.y;
    const Elements clipToFilm = {rw / 2, 0, 0, rx + rw / 2, 0, rh / 2, 0, ry + rh / 2,
                                 0, 0, 0.5, 0.5, 0, 0, 0, 1};
    // A narrow band around zero counts as orthographic, so the case with angle 1e-8 gets focal
    // distance 0 even though its tangent is not zero.
    const bool ortho = -1.0000000116860974e-7 < aov && aov < 1.0000000116860974e-7;
    const double focal = ortho ? 0.0 : pa * scale * fb.x / 2 / std::tan(aov * 3.14159265358979323846 / 360.0);
    const double n = c.getNearPlane();
    const double f = c.getCameraModel() == kCameraModelFrame ? c.getFarPlane() + focal : c.getFarPlane();

    Reference out;
    out.clip = identity();
    if (c.getCameraModel() == kCameraModelViewpoint) {
        // The vertical angle is held to at least 1 degree, so a viewpoint camera at angle 0 still
        // gets a finite perspective here and no division by zero.
        const double g = 1 / std::tan(std::max(vaov, 1.0) * kHalfDegree);
        const double depth = f - n;
        // Multiplying by the identity is not a no-op at the bit level. It turns −0 into +0, and
        // when near equals far the depth terms are infinite, so zero times infinity spreads NaN to
        // other rows.
        out.clip = product(identity(), {g / aspect, 0, 0, 0, 0, g, 0, 0,
                                        0, 0, -(f + n) / depth, -2 * f * n / depth, 0, 0, -1, 0});
    } else if (c.getCameraModel() == kCameraModelFrame) {
        const double h = filmHeight / 2;
        const double t = std::tan(vaov * kHalfDegree);
        // Here h / t is the focal distance, so g is the near plane's local z, capped at f. For the
        // 45° frame case that is 4.83 − 1 = 3.83. A zero or negative angle takes f directly, which
        // avoids dividing by zero.
        const double g = t <= 0 ? f : std::min(h / t - n, f);
        const double den = (g + f) * h;
        // With t = 0, g equals f, the depth row shrinks to −z / f and w stays 1, so the frame form
        // covers the orthographic case without a branch of its own.
        out.clip = product(identity(), {2 / filmWidth, 0, 0, 0, 0, 2 / filmHeight, 0, 0,
                                        0, 0, (t * (g - f) - 2 * h) / den, (h * (g - f) + 2 * f * g * t) / den,
                                        0, 0, -t / h, 1});
    }
    out.filmRespect = product(clipToFilm, out.clip);
    out.film = out.filmRespect;
    Elements& m = out.film;
    // The film matrix applied to the direction (0, 0, 1, 0). The products with zero are written
    // out because they matter when an element is infinite or NaN.
    const double vz = m[8] * 0.0 + m[9] * 0.0 + m[10] * 1.0 + m[11] * 0.0;
    const double vw = m[12] * 0.0 + m[13] * 0.0 + m[14] * 1.0 + m[15] * 0.0;
    // Scales the depth row so that depth tends to 1 at infinity. An orthographic camera has vw = 0
    // and is left as it is. vz and vw are copies, so the factor stays the same while the loop
    // overwrites m[10].
    if (vz != 0 && vw != 0 && vw / vz != 1)
        for (int k = 8; k < 12; ++k)
            m[k] *= vw / vz;
    out.world = product(out.film, elementsOf(c.worldToLocalMatrix()));
    return out;
}

struct FilmCase {
    const char* name;
    VxCameraModel model;
    double aov;
    double pixelAspect;
    double scale;
    KWVector2<double> filmback;
    double nearPlane;
    double farPlane;
};

// Compares memory, not values: +0 and −0 count as different, and a NaN matches one with the same
// bits, which == would reject.
void expectSameBits(const Elements& expected, const CM& actual, const char* what)
{
    const Elements a = elementsOf(actual);
    EXPECT_EQ(std::memcmp(expected.data(), a.data(), sizeof a), 0) << what;
}

void expectMatchesReference(const VxSimpleCamera& c)
{
    const Reference r = reference(c);
    expectSameBits(r.clip, c.localToClipMatrix(), "localToClipMatrix");
    expectSameBits(r.film, c.localToFilmMatrix(), "localToFilmMatrix");
    expectSameBits(r.filmRespect, c.localToFilmMatrixRespectFarDepth(), "localToFilmMatrixRespectFarDepth");
    // The first film check relies on the default argument; this one and the next pass the flag,
    // which must select the rescaled depth for false and the projection's own depth for true.
    expectSameBits(r.film, c.localToFilmMatrix(false), "localToFilmMatrix(false)");
    expectSameBits(r.filmRespect, c.localToFilmMatrix(true), "localToFilmMatrix(true)");
    expectSameBits(r.world, c.worldToFilmMatrix(), "worldToFilmMatrix");
}

} // namespace vxcamera_film_reference

TEST(VxCamera, filmMatricesMatchThePlainReferenceBitForBit)
{
    using namespace vxcamera_film_reference;
    // Besides ordinary cameras, the rows reach the special branches: the 1-degree floor, the
    // orthographic band, a negative angle, which takes g = f, near equal to far with its
    // infinities and NaNs, and a zero filmback height, which makes the aspect infinite.
    const FilmCase cases[] = {
        {"frame 45", kCameraModelFrame, 45, 1, 1, {4, 3}, 1, 10000},
        {"viewpoint 45", kCameraModelViewpoint, 45, 1, 1, {4, 3}, 1, 10000},
        {"frame orthographic", kCameraModelFrame, 0, 1, 1, {4, 3}, 1, 10000},
        {"viewpoint orthographic", kCameraModelViewpoint, 0, 1, 1, {4, 3}, 1, 10000},
        {"frame nearly orthographic", kCameraModelFrame, 1e-8, 1, 1, {4, 3}, 1, 10000},
        {"viewpoint below one degree", kCameraModelViewpoint, 0.3, 1, 1, {4, 3}, 1, 10000},
        {"frame wide", kCameraModelFrame, 179, 1, 1, {36, 24}, 0.01, 5e6},
        {"viewpoint anamorphic", kCameraModelViewpoint, 60, 2, 1.5, {16, 9}, 0.5, 300},
        {"frame anamorphic scaled", kCameraModelFrame, 30, 0.9, 0.25, {720, 486}, 2, 800},
        {"viewpoint near equals far", kCameraModelViewpoint, 45, 1, 1, {4, 3}, 5, 5},
        {"frame negative angle", kCameraModelFrame, -20, 1, 1, {4, 3}, 1, 100},
        {"unknown model", VxCameraModel(7), 45, 1, 1, {4, 3}, 1, 10000},
        {"viewpoint zero filmback height", kCameraModelViewpoint, 45, 1, 1, {4, 0}, 1, 100},
    };
    for (const FilmCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        VxSimpleCamera c;
        c.setCameraModel(fc.model);
        c.setAngleOfView(fc.aov);
        c.setPixelAspectRatio(fc.pixelAspect);
        c.setScale(fc.scale);
        c.setFilmback(fc.filmback);
        c.setNearFarPlanes(fc.nearPlane, fc.farPlane);
        // A camera that is moved and turned makes the world product differ from the local one in
        // nearly every element.
        c.setTranslation(CV(3, -7, 250));
        c.setEulerRotation(CV(0.3, -1.1, 2.0));
        expectMatchesReference(c);
    }
}

TEST(VxCamera, filmMatricesOfRandomCamerasMatchThePlainReferenceBitForBit)
{
    using namespace vxcamera_film_reference;
    // A fixed seed repeats the same cameras on each run with a given standard library, so the
    // traced index i is enough to find a failing one again.
    std::mt19937_64 random(0xf11e);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_real_distribution<double> coord(-5000, 5000);
    std::uniform_real_distribution<double> angle(-7, 7);
    const VxCameraModel models[] = {kCameraModelViewpoint, kCameraModelFrame, VxCameraModel(2)};
    for (int i = 0; i < 3000; ++i) {
        VxSimpleCamera c;
        c.setCameraModel(models[random() % 3]);
        // Narrow, ordinary and very wide angles, and the orthographic one.
        const double aovs[] = {0.0, unit(random) * 2, 1 + unit(random) * 120, 120 + unit(random) * 59.9};
        c.setAngleOfView(aovs[random() % 4]);
        c.setPixelAspectRatio(unit(random) < 0.5 ? 1.0 : 0.3 + unit(random) * 2);
        c.setScale(0.05 + unit(random) * 8);
        c.setFilmback(KWVector2<double>(0.5 + unit(random) * 1000, 0.5 + unit(random) * 800));
        c.setNearFarPlanes(0.001 + unit(random) * 50, 50 + unit(random) * 1e6);
        c.setTranslation(CV(coord(random), coord(random), coord(random)));
        c.setEulerRotation(CV(angle(random), angle(random), angle(random)));
        // About half of the cameras also get a turned and moved parent, which reaches the result
        // through the world-to-local matrix.
        if (unit(random) < 0.5) {
            CM parent;
            parent.leftRotate(angle(random), CM::kXAxis);
            parent.leftRotate(angle(random), CM::kZAxis);
            parent.leftTranslate(coord(random), coord(random), coord(random));
            c.setParentTransform(parent);
        }
        SCOPED_TRACE(i);
        expectMatchesReference(c);
        // Stops at the first camera that differs, since one fault would probably repeat over
        // thousands of cameras and bury the output.
        if (HasFailure())
            break;
    }
}

// Aspect, vertical angle, film size and the clip-to-film matrix follow the
// pixel aspect ratio, the scale and the filmback.
TEST(VxCamera, internalParamsFollowAspectScaleAndFilmback)
{
    VxSimpleCamera c;
    c.setFilmback(KWVector2<double>(4, 3));
    c.setPixelAspectRatio(2);
    c.setScale(1.5);
    c.setAngleOfView(60);
    VxCamera::CameraInternalParams p;
    c.getCameraInternalParams(p);
    // Width takes both factors, 2 × 1.5 × 4 = 12, but height takes only the scale, 1.5 × 3 = 4.5.
    EXPECT_DOUBLE_EQ(p.filmWidth, 12);
    EXPECT_DOUBLE_EQ(p.filmHeight, 4.5);
    EXPECT_DOUBLE_EQ(p.aspect, 12 / 4.5);
    EXPECT_NEAR(p.verticalAngleOfView, 2 * std::atan(std::tan(30 * M_PI / 180) / (12 / 4.5)) * 180 / M_PI, 1e-12);
    // Built from the plain filmback without scale or aspect: half of 4 and half of 3 on the
    // diagonal. The third row maps depth −1…1 to 0…1.
    const KWMatrix44Tmpl<double> want(2, 0, 0, 0, 0, 1.5, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 1);
    EXPECT_EQ(p.clipToFilm, want);
}

namespace vxcamera_test {

// A simple camera that keeps a rotation order, so that a copy could take it.
class OrderedCamera : public VxSimpleCamera {
public:
    // Stores the order and returns it, so the test below can tell a kept order from a copied one.
    RotationOrder getRotationOrder() const override { return order; }
    void setRotationOrder(RotationOrder o) override { order = o; }
    // Differs from both orders used by the test, so a copy that reset the order would be noticed
    // too.
    RotationOrder order = kRotationOrderYXZ;
};

} // namespace vxcamera_test

// A copy takes every setting but the rotation order.
TEST(VxCamera, copyTakesEverySettingButTheRotationOrder)
{
    VxSimpleCamera source;
    source.setFilmback(KWVector2<double>(5, 2));
    source.setPixelAspectRatio(1.25);
    CM parent;
    parent(0, 3) = 7;
    parent(1, 1) = 2;
    source.setParentTransform(parent);
    source.setTranslation(CV(1, -2, 30));
    // A unit quaternion, since cos² 0.3 + sin² 0.3 = 1.
    const KWQuat<double> turn(std::cos(0.3), 0, std::sin(0.3), 0);
    source.setRotation(turn);
    source.setScale(3);
    source.setCameraModel(kCameraModelFrame);
    source.setAngleOfView(35);
    source.setNearPlane(4);
    source.setFarPlane(700);
    source.setNearPlaneFade(2);
    source.setFarPlaneFade(50);
    source.setFarCrop(true);
    source.setCrop(true);
    source.setApplyDOF(true);
    source.setAperture(0.25);
    source.setDOFOffset(6);
    source.setDOFNear(11);
    source.setDOFFar(90);
    source.setDOFFarInfinite(true);
    source.setDOFFilter(3);
    source.setDOFFilterShape(2);
    source.setDOFFilterSides(7);
    source.setDOFDepthMode(static_cast<VxDOFDepthMode>(1));
    OrderedCamera copy;
    copy.order = kRotationOrderXYZ;
    OrderedCamera ordered;
    ordered.order = kRotationOrderZYX;
    // The source holds a different order, and the copy still keeps its own. The other settings of
    // this source are defaults, so the values checked further down must come from the second copy.
    copy.copy(ordered);
    EXPECT_EQ(copy.getRotationOrder(), kRotationOrderXYZ);
    copy.copy(source);
    EXPECT_EQ(copy.getRotationOrder(), kRotationOrderXYZ);
    EXPECT_EQ(copy.getFilmback(), KWVector2<double>(5, 2));
    EXPECT_EQ(copy.getPixelAspectRatio(), 1.25);
    EXPECT_EQ(copy.getParentTransform(), parent);
    CV t;
    copy.getTranslation(&t);
    // Compared exactly here and below: settings have to be carried over as they are, not derived
    // again.
    EXPECT_EQ(t, CV(1, -2, 30));
    KWQuat<double> q;
    copy.getRotation(&q);
    EXPECT_EQ(q.x, turn.x);
    EXPECT_EQ(q.y, turn.y);
    EXPECT_EQ(q.z, turn.z);
    EXPECT_EQ(q.w, turn.w);
    EXPECT_EQ(copy.getScale(), 3.0);
    EXPECT_EQ(copy.getCameraModel(), kCameraModelFrame);
    EXPECT_EQ(copy.getAngleOfView(), 35.0);
    EXPECT_EQ(copy.getNearPlane(), 4.0);
    EXPECT_EQ(copy.getFarPlane(), 700.0);
    EXPECT_EQ(copy.getNearPlaneFade(), 2.0);
    EXPECT_EQ(copy.getFarPlaneFade(), 50.0);
    EXPECT_TRUE(copy.getFarCrop());
    EXPECT_TRUE(copy.getCrop());
    EXPECT_TRUE(copy.getApplyDOF());
    EXPECT_EQ(copy.getAperture(), 0.25);
    EXPECT_EQ(copy.getDOFOffset(), 6.0);
    EXPECT_EQ(copy.getDOFNear(), 11.0);
    EXPECT_EQ(copy.getDOFFar(), 90.0);
    EXPECT_TRUE(copy.getDOFFarInfinite());
    EXPECT_EQ(copy.getDOFFilter(), 3);
    EXPECT_EQ(copy.getDOFFilterShape(), 2);
    EXPECT_EQ(copy.getDOFFilterSides(), 7);
    EXPECT_EQ(copy.getDOFDepthMode(), static_cast<VxDOFDepthMode>(1));
}

// The ray matrix scales film points by 2 / filmback height and puts −1/t in
// the w column of z, under the camera's local-to-world matrix.
TEST(VxCamera, rayMatrixScalesByTheFilmbackHeightAndTheHalfAngle)
{
    VxSimpleCamera c = makeCamera(kCameraModelViewpoint, 90);
    c.setFilmback(KWVector2<double>(4, 2.5));
    c.setTranslation(CV(1, 2, 3));
    CM m;
    c.rayMatrix(m);
    // The scale uses only the height, 2 / 2.5 = 0.8 for x and y alike, so the width of 4 has no
    // part in it. The angle of 90° gives −1 / tan 45° = −1.
    const CM r(2 / 2.5, 0, 0, 0, 0, 2 / 2.5, 0, 0, 0, 0, 0, -1 / std::tan(M_PI / 4), 0, 0, 0, 0);
    expectNear(m, c.localToWorldMatrix() * r, 1e-12);
    EXPECT_NEAR(m(2, 3), -1.0, 1e-12); // the camera is not turned
    // The bottom row of r is zero, so the camera's translation drops out and the last column holds
    // a direction instead of a point.
    EXPECT_EQ(m(3, 3), 0.0);
}

// A singular matrix fails every plane: the frustum transform says so.
TEST(VxCamera, frustumTransformReportsAFailedPlane)
{
    VxSimpleCamera c = makeCamera(kCameraModelViewpoint, 60);
    VxFrustum f;
    c.getFrustum(f, false);
    CM flat;
    flat(2, 2) = 0;
    try {
        transform(flat, f);
        ADD_FAILURE() << "no exception";
    } catch (const KWDivideByZeroException& e) {
        EXPECT_EQ(e.message().toUTF8(), "transform frustum failed");
    }
    // Starts from a fresh frustum, so nothing depends on what the failed transform left in the
    // first one.
    VxFrustum g;
    c.getFrustum(g, false);
    // Must be computed before the transform: it is where a point of the near plane should end up.
    const CV onNear = g.nearPlane.point + CV(0, 0, 5);
    CM moved;
    moved(2, 3) = 5;
    EXPECT_NO_THROW(transform(moved, g));
    // Tests that the expected point lies in the moved plane instead of comparing points, because a
    // plane may be described by any of its points.
    EXPECT_NEAR(g.nearPlane.normal.dot(onNear - g.nearPlane.point), 0, 1e-12); // moved 5 along z
    EXPECT_NEAR(g.nearPlane.normal.z, -1, 1e-12);
}

namespace vxcamera_test {

// An object whose bounds put the six frustum planes where a test wants them.
class PlaneSettingObject : public vxscene_test::BoxObject {
public:
    explicit PlaneSettingObject(std::array<KWPlane<double>, 6> p) : planes(p) {}
    // Ignores the flag and writes by index, so the caller's array must already hold six planes.
    // Returning true makes fit carry on to the step that looks for the eye.
    bool findBounds(KWArray<KWPlane<double>>& out, bool) const override
    {
        for (int i = 0; i < 6; ++i)
            out[i] = planes[i];
        return true;
    }
    std::array<KWPlane<double>, 6> planes;
};

} // namespace vxcamera_test

// Bounded planes that give no eye position throw before the camera changes.
TEST(VxCamera, fitThrowsWhenTheBoundedPlanesGiveNoEye)
{
    using P = KWPlane<double>;
    const CV o(0, 0, 0);
    // Makes the slanted normals unit length: r² + r² = 1.
    const double r = 1 / std::sqrt(2.0);
    const P nearP(CV(0, 0, -8), CV(0, 0, -1)), farP(CV(0, 0, -12), CV(0, 0, 1));
    // Planes 0 and 1 form the horizontal pair, 2 and 3 the vertical pair, followed by near and
    // far. In turn the rows have a parallel first pair, a parallel second pair, two pairs whose
    // lines both run along z, and, for the orthographic camera, a second pair that fixes x again
    // and leaves y open. The first row's second pair is parallel too, so it also shows that the
    // horizontal pair is tested first.
    struct Case {
        double aov;
        std::array<P, 6> planes;
        const char* message;
    } cases[] = {
        {90, {P(o, CV(1, 0, 0)), P(CV(2, 0, 0), CV(1, 0, 0)), P(o, CV(0, 1, 0)), P(o, CV(0, -1, 0)), nearP, farP},
         "horizontal planes don't meet"},
        {90, {P(o, CV(r, 0, r)), P(o, CV(-r, 0, r)), P(o, CV(0, 1, 0)), P(CV(0, 2, 0), CV(0, 1, 0)), nearP, farP},
         "vertical planes don't meet"},
        {90, {P(o, CV(1, 0, 0)), P(o, CV(0, 1, 0)), P(o, CV(r, r, 0)), P(o, CV(-r, r, 0)), nearP, farP},
         "intersection lines aren't perpendicular"},
        {0, {P(o, CV(1, 0, 0)), P(CV(4, 0, 0), CV(-1, 0, 0)), P(o, CV(1, 0, 0)), P(o, CV(-1, 0, 0)), nearP, farP},
         "orthographic intersection failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PlaneSettingObject object(c.planes);
        VxSimpleCamera cam = makeCamera(kCameraModelViewpoint, c.aov, 2);
        cam.setTranslation(CV(1, 2, 3));
        try {
            cam.fit(&object, CM(), KWRect<double>(-1, -1, 2, 2), true);
            ADD_FAILURE() << "no exception";
        } catch (const KWException& e) {
            EXPECT_EQ(e.message().toUTF8(), c.message);
        }
        // Reached after the catch: translation and scale must still hold their earlier values, so
        // a caller that catches the exception can go on using the camera.
        CV t;
        cam.getTranslation(&t);
        expectNear(t, CV(1, 2, 3));
        EXPECT_EQ(cam.getScale(), 1.0);
    }
}
