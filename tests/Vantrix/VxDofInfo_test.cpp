// Depth-of-field settings: circle of confusion, extents and tap tables.

#include <Vantrix/VxDofInfo.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Pins down the numbers that a VxDofInfo computes on the CPU. A point's eye-space depth gives a
// blur radius, a rectangle with its matrix gives the range of depths and radii over it, and a pass
// number gives the blur's tap offsets. The radius and extent tests share one formula: the distance
// to the nearer end of the focus range, times the aperture, over the depth. Aperture stays at its
// default 10 there, which is the 10 in the expected values.
TEST(VxDofInfo, DefaultsAndInit)
{
    VxDofInfo info;
    EXPECT_EQ(info.aperture, 10.0f);
    EXPECT_EQ(info.nearPlane, 10.0f);
    EXPECT_EQ(info.farPlane, 10000.0f);
    EXPECT_EQ(info.focalDistance, 1000.0f);
    EXPECT_TRUE(info.directFetch);
    EXPECT_EQ(info.rect, NBRectInfinite());
    EXPECT_EQ(info.filterSides, 100.0f);
    EXPECT_EQ(info.extent.minDepth, -3.4028235e38f);
    EXPECT_EQ(info.extent.maxRadius, 128.0f);
    info.aperture = 3;
    info.depthMode = 1;
    info.extent.maxRadius = 7;
    info.init();
    EXPECT_EQ(info.aperture, 10.0f);
    EXPECT_EQ(info.depthMode, 0);
    EXPECT_EQ(info.extent.maxRadius, 7.0f) << "init leaves the extent alone";
    const float four[4] = {1, 2, 3, 4};
    info.extent.set(four);
    EXPECT_EQ(info.extent.maxDepth, 2.0f);
    KWPtr<VxDofExtent> shared(new VxDofExtent);
    EXPECT_EQ(shared->maxRadius, 128.0f);
}

TEST(VxDofInfo, CircleOfConfusion)
{
    // The near and far ends of the focus range decide the radius; the default focalDistance of
    // 1000 has no part in it. At depth 80 with the range 20 to 40 it is (80 - 40) * 10 / 80 = 5.
    struct Case {
        float near, far;
        double depth;
        double want;
        const char* what;
    } cases[] = {
        {0, 0, 5, 10, "defaults at distance 5"},
        {0, 0, 0.5, 10 * 1.0 / 1.0, "a depth below 1 counts as 1"},
        {20, 40, 30, 0, "inside the focus range"},
        {20, 40, 10, 10 * 10 / 10.0, "nearer than the range"},
        {20, 40, 80, 40 * 10 / 80.0, "beyond the range"},
    };
    for (const Case& c : cases) {
        VxDofInfo info;
        info.focalDistanceNear = c.near;
        info.focalDistanceFar = c.far;
        EXPECT_NEAR(info.getCircleOfConfusionRadius(c.depth), c.want, 1e-6) << c.what;
    }
    VxDofInfo info;
    EXPECT_NEAR(info.radius(KWVector3<double>(3, 4, 0)), 10.0, 1e-6) << "distance 5";
    // Mode 1 takes |z| as the depth instead of the vector's length. The length here is about 70.7
    // and would give about 4.1, so the expected 10 tells the modes apart.
    info.depthMode = 1;
    info.focalDistanceNear = 100;
    info.focalDistanceFar = 100;
    EXPECT_NEAR(info.radius(KWVector3<double>(30, 40, -50)), 50 * 10 / 50.0, 1e-6) << "|z| = 50";
}

TEST(VxDofInfo, ExtentOfARectangle)
{
    VxDofInfo info;
    info.focalDistanceNear = 100;
    info.focalDistanceFar = 100;
    // Eye = (x, y, 200 + x, 1): depths from the corners and the centre.
    KWMatrix44Tmpl<double> m;
    m[2][0] = 1;
    m[2][3] = 200;
    float out[4] = {-1, -1, -1, -1};
    info.calcExtent(NBRectMake4i(0, 0, 10, 20), m, out);
    // The 1 under the root is the homogeneous w, which counts as a fourth component. The corner
    // (0, 0) gives about 200.0025 and a radius just above 5.
    auto depth = [](double x, double y) { return std::sqrt(x * x + y * y + (200 + x) * (200 + x) + 1); };
    EXPECT_FLOAT_EQ(out[0], float(depth(0, 0)));
    EXPECT_FLOAT_EQ(out[1], float(depth(10, 20)));
    EXPECT_FLOAT_EQ(out[2], float((depth(0, 0) - 100) * 10 / depth(0, 0)));
    EXPECT_FLOAT_EQ(out[3], float((depth(10, 20) - 100) * 10 / depth(10, 20)));
    // The clip rectangle and the extent's limits apply.
    info.rect = NBRectMake4i(0, 0, 4, 4);
    // The radii over the clipped rectangle run from about 5.0 to 5.1, so a lower limit of 6 must
    // lift the smallest one.
    info.extent.minRadius = 6;
    info.calcExtent(NBRectMake4i(0, 0, 10, 20), m, out);
    EXPECT_FLOAT_EQ(out[1], float(depth(4, 4)));
    EXPECT_EQ(out[2], 6.0f);

    // Every point behind the camera: the far plane, and the radius there.
    VxDofInfo behind;
    KWMatrix44Tmpl<double> back;
    // A negative w is what puts the points behind the camera.
    back[3][3] = -1;
    float b[4] = {0, 0, 0, 0};
    behind.calcExtent(NBRectMake4i(0, 0, 8, 8), back, b);
    EXPECT_EQ(b[0], 10000.0f);
    EXPECT_EQ(b[1], 10000.0f);
    EXPECT_FLOAT_EQ(b[2], 10.0f);
    EXPECT_FLOAT_EQ(b[3], 10.0f);
    EXPECT_FLOAT_EQ(behind.calcMaxRadius(NBRectMake4i(0, 0, 8, 8), back), 10.0f);

    // Every point nearer than the near plane: depths untouched, radii 0, 128.
    KWMatrix44Tmpl<double> nearM; // the identity: depth sqrt(x² + y² + 1) < 10
    // Odd starting values show which entries calcExtent writes: the first two must survive the
    // call.
    float n[4] = {-7, -8, -9, -9};
    behind.calcExtent(NBRectMake4i(0, 0, 2, 2), nearM, n);
    EXPECT_EQ(n[0], -7.0f);
    EXPECT_EQ(n[1], -8.0f);
    EXPECT_EQ(n[2], 0.0f);
    EXPECT_EQ(n[3], 128.0f);
}

TEST(VxDofInfo, SampleOffsets)
{
    struct Case {
        int pass;
        bool vertical;
        float taps[8];
    } cases[] = {
        {0, false, {-3, -2, -1, 0, 0, 1, 2, 3}},      {1, true, {-3, -2, -1, 0, 0, 1, 2, 3}},
        {2, false, {-8, -6, -4, -2, 2, 4, 6, 8}},     {5, true, {-14, -12, -8, -4, 4, 8, 12, 14}},
        {6, false, {-8, -4, -2, -1, 1, 2, 4, 8}},     {7, true, {-8, -4, -2, -1, 1, 2, 4, 8}},
        {11, true, {-8, -4, -2, -1, 1, 2, 4, 8}},
    };
    for (const Case& c : cases) {
        // Eight (x, y) pairs, left unset because GetSampleOffsets must write both halves,
        // including the zeros across the blur's direction.
        float out[16];
        VxDofInfo::GetSampleOffsets(c.pass, 3, out);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(out[2 * i], c.vertical ? 0.0f : c.taps[i]) << "pass " << c.pass;
            EXPECT_EQ(out[2 * i + 1], c.vertical ? c.taps[i] : 0.0f) << "pass " << c.pass;
        }
    }
}

} // namespace
