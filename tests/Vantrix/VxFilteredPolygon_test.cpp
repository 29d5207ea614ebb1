// Filtered polygons: orientation, band geometry (inset, miter, cap, a soft
// edge meeting a hard one), and the edge nodes they set up.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxFilteredPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxNbEdge.h>
#include <Vantrix/VxNbEdgeMask.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace vxnodetest;
using Vec3 = KWVector3<double>;

constexpr double kInner = 64 - 0.501;
constexpr double kOuter = 0.501;

std::vector<Vec3> fpPoints(std::initializer_list<std::pair<double, double>> p)
{
    std::vector<Vec3> v;
    for (auto [x, y] : p)
        v.emplace_back(x, y, 0.0);
    return v;
}

struct FpVertex {
    double x, y, s, t;
};

std::vector<FpVertex> fpVertices(const VxFilteredPolygon_Geometry& g)
{
    std::vector<FpVertex> v;
    for (int i = 0; i < g.vertexCount(); ++i)
        v.push_back({g.positions[3 * i], g.positions[3 * i + 1], g.texCoords[2 * i], g.texCoords[2 * i + 1]});
    return v;
}

bool fpNear(double a, double b) { return std::fabs(a - b) < 1e-4; }

TEST(VxFilteredPolygon, ClockwiseKeepsEveryEdgeItsKind)
{
    std::vector<Vec3> v = fpPoints({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    std::vector<int32_t> k{0, 1, 2, 0};
    EXPECT_LT(VxFilteredPolygon::signed_area(v), 0.0);
    VxFilteredPolygon::make_clockwise(v, k);
    EXPECT_NEAR(VxFilteredPolygon::signed_area(v), 100.0, 1e-9);
    EXPECT_EQ(v[0].y, 10.0); // reversed
    EXPECT_EQ(k, (std::vector<int32_t>{2, 1, 0, 0}));
    // The edge (10,0)-(10,10) had kind 1: it now runs from vertex 1 to 2.
    EXPECT_EQ(v[1].x, 10.0);
    EXPECT_EQ(v[2].x, 10.0);
}

TEST(VxFilteredPolygon, SquareBandsInsetByHalfTheWidthWithMiters)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), {0, 0, 0, 0}, false, false);
    int inner = 0, miter = 0;
    for (const FpVertex& v : fpVertices(g)) {
        if (fpNear(v.s, kInner) && fpNear(v.t, kInner)) {
            ++inner;
            EXPECT_TRUE(fpNear(v.x, 0.85) || fpNear(v.x, 9.15)) << v.x;
            EXPECT_TRUE(fpNear(v.y, 0.85) || fpNear(v.y, 9.15)) << v.y;
        }
        if (fpNear(v.s, kOuter) && fpNear(v.t, kOuter)) {
            ++miter;
            EXPECT_TRUE(fpNear(v.x, -0.85) || fpNear(v.x, 10.85)) << v.x;
            EXPECT_TRUE(fpNear(v.y, -0.85) || fpNear(v.y, 10.85)) << v.y;
        }
    }
    EXPECT_EQ(inner, 5); // one per step
    EXPECT_EQ(miter, 4); // one miter point per right-angle corner
    EXPECT_EQ(g.indices.GetCount(), 3u * (4 * 2 + 4 * 2 + 2));
}

TEST(VxFilteredPolygon, SharpCornersGetSquareCaps)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    // Right angle at the origin, 45° at the two others.
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 0}}), {}, false, false);
    int outerCorners = 0;
    for (const FpVertex& v : fpVertices(g))
        if (fpNear(v.s, kOuter) && fpNear(v.t, kOuter)) {
            ++outerCorners;
            double nearest = 1e9;
            for (auto [px, py] : std::initializer_list<std::pair<double, double>>{{0.0, 0.0}, {0.0, 10.0}, {10.0, 0.0}})
                nearest = std::min(nearest, std::hypot(v.x - px, v.y - py));
            EXPECT_LE(nearest, 0.85 * std::sqrt(2.0) + 1e-4); // a miter would reach 2.2
        }
    EXPECT_EQ(outerCorners, 1 + 2 + 2);
}

TEST(VxFilteredPolygon, SoftBandStopsCleanlyAtAHardEdge)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    // The last edge (10,0)-(0,0) is hard.
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), {0, 0, 0, 2}, false, false);
    bool left = false, right = false;
    for (const FpVertex& v : fpVertices(g)) {
        EXPECT_GE(v.y, -1e-4) << "band crosses the hard edge at " << v.x;
        if (fpNear(v.y, 0.0) && fpNear(v.s, kInner) && fpNear(v.t, kInner)) {
            left = left || fpNear(v.x, 0.85);
            right = right || fpNear(v.x, 9.15);
        }
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST(VxFilteredPolygon, UnfilteredIsAFanAndBadKindsThrow)
{
    VxFilteredPolygon fp;
    VxFilteredPolygon_Geometry g;
    fp.filter = false;
    fp.makeGeometry(g, fpPoints({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, -3}}), {}, false, false);
    EXPECT_EQ(g.vertexCount(), 5);
    EXPECT_EQ(g.indices.GetCount(), 9u);
    fp.filter = true;
    VxFilteredPolygon_Geometry h;
    EXPECT_THROW(fp.makeGeometry(h, fpPoints({{0, 0}, {0, 10}, {10, 0}}), {0, 5, 0}, false, false), KWException);
}

VxImagePolygon fpPolygon(std::vector<std::pair<double, double>> points, int kind)
{
    VxImagePolygon p;
    for (auto [x, y] : points)
        p.append(KWVector3<double>(x, y, 0.0), kind);
    return p;
}

float fpAlphaSum(const Pixels& p)
{
    float s = 0.0f;
    for (const NBVec4f& v : p.v)
        s += v.w;
    return s;
}

TEST(VxFilteredPolygon, EdgeNodesCoverThePolygon)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        int kind;
        int lines;
        float area;
    } cases[] = {
        {"soft square, either winding", {{4, 4}, {4, 24}, {24, 24}, {24, 4}}, 0, 4, 400.0f},
        {"counter-clockwise", {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, 0, 4, 400.0f},
        {"hard square", {{4, 4}, {24, 4}, {24, 24}, {4, 24}}, 2, 4, 400.0f},
        {"zero-length edge skipped", {{4, 4}, {24, 4}, {24, 4}, {24, 24}, {4, 24}}, 2, 4, 400.0f},
        {"zero area covers nothing", {{4, 4}, {14, 4}, {24, 4}}, 0, 3, 0.0f},
    };
    for (const Case& c : cases) {
        const VxFilteredPolygon fp(fpPolygon(c.points, c.kind));
        NBRef<VxNbEdgeMask> m = fp.makeEdgeMask();
        EXPECT_EQ(m->lineCount(), c.lines) << c.name;
        const Pixels mask = renderPixelsCPU(m.get(), NBRectMake4i(0, 0, 32, 32));
        EXPECT_NEAR(fpAlphaSum(mask), c.area, 1.0f) << c.name;
        Pixels in;
        in.rect = NBRectMake4i(0, 0, 32, 32);
        in.v.assign(32 * 32, NBVec4f{1, 1, 1, 1});
        NBRef<VxNbEdge> e = fp.makeEdge();
        e->SetInput(0, sourceOf(in));
        const Pixels out = renderPixelsCPU(e.get(), in.rect);
        EXPECT_LT(maxDifference(out, mask), 1e-6f) << c.name;
        for (const NBVec4f& p : out.v)
            ASSERT_FALSE(std::isnan(p.w)) << c.name;
    }
}

} // namespace
