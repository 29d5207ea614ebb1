#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSeam.h>

#include "VxGeometryTestSupport.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vxseam_test {
using vxgeomtest::makePolygon;
using vxgeomtest::TestDrawer;
using SeamV3 = KWVector3<double>;
} // namespace vxseam_test

using namespace vxseam_test;

TEST(VxSeam, bandAlongTheSegment)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), "A");
    TestDrawer b(makePolygon({{0, 0, 0}, {0, 10, 10}, {10, 10, 10}, {10, 0, 0}}), "B");
    VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &b, zIntersection(a.getPlane(), b.getPlane()));
    VxPolygon* band = seam.getBounds();
    ASSERT_EQ(band->size(), 4);
    EXPECT_NEAR(band->pos()[0].y, 0.85, 1e-12);
    EXPECT_NEAR(band->pos()[2].y, -0.85, 1e-12);
    EXPECT_EQ(band->pos()[1].x, 10.0);
    EXPECT_EQ(band->pos()[3].x, 0.0);
    // The band lies in the bisecting plane, which passes through the segment.
    const KWVector4<double> p = seam.getPlane();
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0, 1e-12);
    for (int i = 0; i < 4; ++i) {
        const SeamV3& v = band->pos()[i];
        EXPECT_NEAR(p.x * v.x + p.y * v.y + p.z * v.z + p.w, 0.0, 1e-12);
    }
    EXPECT_EQ(seam.name(), VxString("VxSeam(A/B)"));
    EXPECT_TRUE(seam.isPlanar());
    EXPECT_EQ(seam.getSceneObject(), nullptr);
    EXPECT_EQ(seam.getFilterIntersections(), 0);
    EXPECT_FALSE(seam.reset());
    EXPECT_THROW(seam.getBlendMode(), KWUnsupportedOperationException);

    seam.setPlane(KWVector4<double>(0, 0, 1, -2));
    EXPECT_EQ(band->pos()[0].z, 2.0);

    ::testing::internal::CaptureStderr();
    seam.dump(VxString("> "));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "> seam\n>   sa A\n>   sb B\n");
}

TEST(VxSeam, zeroLengthHasNoBand)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}), "A");
    VxSeam seam(KWVector2<double>(3, 3), KWVector2<double>(3, 3), &a, &a, KWVector4<double>());
    EXPECT_EQ(seam.getBounds()->size(), 0);
}

TEST(VxSeam, splittingASeamMakesPieces)
{
    TestDrawer a(makePolygon({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}), "A");
    VxSeam seam(KWVector2<double>(0, 0), KWVector2<double>(10, 0), &a, &a, KWVector4<double>());
    VxShard pos, neg;
    pos.points = {SeamV3(0, 0, 0), SeamV3(1, 0, 0), SeamV3(1, 1, 0)};
    neg.points = {SeamV3(5, 0, 0), SeamV3(6, 0, 0), SeamV3(6, 1, 0), SeamV3(5, 1, 0)};
    VxDrawerCollector collector;
    VxIntersection record(&a, &pos, &neg, &collector);
    seam.intersect(record);
    ASSERT_NE(pos.result, nullptr);
    EXPECT_EQ(pos.result->getBounds()->size(), 3);
    EXPECT_EQ(neg.result->getBounds()->size(), 4);
    EXPECT_EQ(pos.result->parent(), &seam);
    EXPECT_EQ(collector.count(), 2);
}
