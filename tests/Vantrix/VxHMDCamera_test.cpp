/*
 * Checks which film matrix a headset camera returns with and without a projection supplied from
 * outside. Without one, the plain and the far-depth calls both give the rescaled matrix of an
 * ordinary camera with the same settings; with one, both give the unrescaled product of clipToFilm
 * and that projection. An ordinary camera filled through set() serves as the reference.
 */
#include <Vantrix/VxHMDCamera.h>

#include <gtest/gtest.h>

namespace vxhmdcamera_test {

void expectNear(const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], 1e-12) << "element " << i;
}

/// An off-centre OpenGL frustum, as a headset's driver gives one.
KWMatrix44Tmpl<double> headsetProjection()
{
    const double l = -1.2, r = 0.9, b = -1, t = 1.1, n = 0.1, f = 100;
    KWMatrix44Tmpl<double> p;
    p(0, 0) = 2 * n / (r - l);
    // Non-zero because the frustum is off centre: (0.9 - 1.2) / (0.9 + 1.2) is about -0.143. A
    // symmetric frustum would give 0 and hide a lost offset.
    p(0, 2) = (r + l) / (r - l);
    p(1, 1) = 2 * n / (t - b);
    p(1, 2) = (t + b) / (t - b);
    p(2, 2) = -(f + n) / (f - n);
    p(2, 3) = -2 * f * n / (f - n);
    p(3, 2) = -1;
    // A new matrix starts as the identity, so this 1 has to be cleared for a perspective
    // projection.
    p(3, 3) = 0;
    return p;
}

} // namespace vxhmdcamera_test
using namespace vxhmdcamera_test;

TEST(VxHMDCamera, isAViewpointCameraOfNinetyDegrees)
{
    VxHMDCamera c;
    EXPECT_EQ(c.getCameraModel(), kCameraModelViewpoint);
    EXPECT_EQ(c.getAngleOfView(), 90.0);
    EXPECT_FALSE(c.hasProjection());
}

TEST(VxHMDCamera, withoutAProjectionBothFilmMatricesAreTheRescaledOne)
{
    VxHMDCamera c;
    c.setNearPlane(2);
    c.setFarPlane(50);
    VxSimpleCamera plain;
    plain.set(&c);
    const KWMatrix44Tmpl<double> rescaled = plain.localToFilmMatrix();
    // If the two were equal, the comparisons below could not tell which one the headset camera
    // returns.
    ASSERT_NE(rescaled, plain.localToFilmMatrixRespectFarDepth()); // the two differ for a plain camera
    expectNear(c.localToFilmMatrix(), rescaled);
    expectNear(c.localToFilmMatrixRespectFarDepth(), rescaled);
    expectNear(c.localToFilmMatrix(true), rescaled);
    expectNear(c.localToFilmMatrix(false), rescaled);
}

TEST(VxHMDCamera, withAProjectionBothFilmMatricesAreTheUnrescaledOne)
{
    VxHMDCamera c;
    KWMatrix44Tmpl<double> p = headsetProjection();
    c.setProjectionMatrix(p);
    EXPECT_TRUE(c.hasProjection());
    VxCamera::CameraInternalParams params;
    c.getCameraInternalParams(params);
    const KWMatrix44Tmpl<double> unrescaled = params.clipToFilm * p;
    expectNear(c.localToFilmMatrix(), unrescaled);
    expectNear(c.localToFilmMatrixRespectFarDepth(), unrescaled);
    // Asked for directly, the rescaled form differs in the depth row only.
    const KWMatrix44Tmpl<double> rescaled = c.localToFilmMatrix(false);
    // Film x and w must match exactly, because rescaling may touch depth alone.
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(rescaled(0, col), unrescaled(0, col));
        EXPECT_EQ(rescaled(3, col), unrescaled(3, col));
    }
    EXPECT_NE(rescaled(2, 2), unrescaled(2, 2));
    // The projection reaches the film matrices only.
    VxSimpleCamera plain;
    plain.set(&c);
    expectNear(c.localToClipMatrix(), plain.localToClipMatrix());
    expectNear(c.worldToFilmMatrix(), unrescaled * c.worldToLocalMatrix());
}
