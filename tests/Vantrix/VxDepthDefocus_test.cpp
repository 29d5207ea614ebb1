// The depth defocus: the summed-area disk against a brute-force weighted
// disk in double precision, the disk's rows, the program choice, the
// aperture polygon, and GL against the processor.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxDepthDefocus.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

#include <map>

namespace vxdepthdefocus_test {

using namespace vxnodetest;
using Matrix = KWMatrix44Tmpl<double>;

// Checks the node by computing what it should produce in independent ways and comparing. Helpers
// supply a padded random source, a perspective matrix and lens settings; from these, one reference
// derives each pixel's blur radius and a second averages the weighted disk of that radius by
// visiting every pixel. The processor tests hold the node's renders, its static helpers and its
// reported parameters and rectangles against such references or hand-worked tables. The GL tests
// then take the processor's render as their reference, so they mean something only while the
// processor tests pass.
const NBRect kArea = NBRectMake4i(0, 0, 37, 23);

/// Random pixels with a transparent border wide enough for every disk.
Pixels bordered(unsigned seed, int border)
{
    // The rectangle starts at a negative origin, so pixel (x, y) of the area sits at index (y +
    // border) * width + (x + border) in the pixel array.
    const NBRect big = NBRectMake4i(-border, -border, 37 + border, 23 + border);
    Pixels p = randomPixels(big, seed);
    for (int y = big.y0; y < big.y1; ++y)
        for (int x = big.x0; x < big.x1; ++x)
            if (x < 0 || y < 0 || x >= 37 || y >= 23)
                p.v[std::size_t((y - big.y0) * big.Width() + (x - big.x0))] = NBVec4f{};
    return p;
}

/// Distances from about 20 to 60 across the area.
Matrix screenToEye()
{
    Matrix m;
    m[0][0] = 0.1;
    m[0][3] = -2;
    m[2][0] = 0.9;
    m[2][1] = 0.4;
    m[2][3] = 20;
    // This makes w grow with x, so the division by w matters: a reference or node that skipped it
    // would disagree more and more towards the right edge.
    m[3][0] = 0.002;
    return m;
}

VxDofInfo focus(int depthMode)
{
    // Depths from 30 to 34 get radius 0. Outside that band the radius is the distance to the band
    // times 9 / depth: depth 20 gives 10 * 9 / 20 = 4.5 and depth 50 gives 16 * 9 / 50 = 2.88.
    VxDofInfo info;
    info.focalDistanceNear = 30;
    info.focalDistanceFar = 34;
    info.aperture = 9;
    info.depthMode = depthMode;
    return info;
}

/// The blur radius of pixel (x, y) and the weighted disk average there, in
/// double precision.
double radiusWant(const Matrix& m, const VxDofInfo& info, double capDepth, double capRadius, int x, int y)
{
    // Depth is taken at the pixel centre; the test passes the same half-pixel offset to the node's
    // Radius.
    const double px = x + 0.5, py = y + 0.5;
    double e[4];
    // The screen point has z = 0 and w = 1, so column 2 of the matrix plays no part.
    for (int r = 0; r < 4; ++r)
        e[r] = m[r][0] * px + m[r][1] * py + m[r][3];
    // A point whose w is zero or negative has no usable projection and keeps the cap as its depth.
    double depth = capDepth;
    if (e[3] > 0)
        depth = info.depthMode == 1 ? std::fabs(e[2] / e[3])
                                    : std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / e[3];
    // The lower limit of 1 keeps the division by depth in the next step finite.
    depth = std::clamp(depth, 1.0, capDepth);
    // With near not above far, at most one of the two differences is positive; inside the focal
    // band both are zero or less and the 0 wins.
    const double r = std::max({0.0, info.focalDistanceNear - depth, depth - info.focalDistanceFar}) * info.aperture / depth;
    return std::min(r, capRadius);
}

std::array<double, 4> diskWant(const Pixels& in, double rho, int x, int y)
{
    // The weight is 1 up to radius lo and 0 from radius hi on, a soft edge one pixel wide. For a
    // radius below 0.5, lo stops at 0; at radius 0, hi is 0.5 and only the centre pixel counts.
    const double lo = std::max(0.0, rho - 0.5), hi = rho + 0.5;
    // No pixel beyond ceil(hi) can have weight, so this square holds the whole disk with a ring to
    // spare.
    const int R = int(std::ceil(hi)) + 1;
    double sum[4] = {0, 0, 0, 0}, total = 0;
    for (int dy = -R; dy <= R; ++dy)
        for (int dx = -R; dx <= R; ++dx) {
            // The ramp is linear in the squared distance. For rho = 2, lo² = 2.25 and hi² = 6.25,
            // so a pixel 2 away weighs 1 - (4 - 2.25) / 4 = 0.5625.
            const double w = 1 - std::clamp((dx * dx + dy * dy - lo * lo) / (hi * hi - lo * lo), 0.0, 1.0);
            if (w <= 0)
                continue;
            const int i = x + dx, j = y + dy;
            // Pixels outside the source count as transparent but still add their weight to the
            // total, so the average fades at the border instead of being renormalised.
            NBVec4f v{};
            if (i >= in.rect.x0 && j >= in.rect.y0 && i < in.rect.x1 && j < in.rect.y1)
                v = in.at(i, j);
            sum[0] += w * v.x, sum[1] += w * v.y, sum[2] += w * v.z, sum[3] += w * v.w;
            total += w;
        }
    // The centre pixel has weight 1 for every radius, so the total is at least 1 and the division
    // is defined.
    return {sum[0] / total, sum[1] / total, sum[2] / total, sum[3] / total};
}

TEST(VxDepthDefocus, DiskRowsOfTheMidpointCircle)
{
    std::vector<std::pair<int, int>> rows;
    auto pixel = [](int, int) { return NBVec4f{1, 1, 1, 1}; };
    double ones[4];
    // Sums one row of the all-ones image with both ends included, hence the + 1. The returned
    // array is shared and overwritten by the next call.
    auto rowSum = [&](int, int i0, int i1) -> const double* {
        for (double& o : ones)
            o = i1 - i0 + 1;
        return ones;
    };
    const NBVec4f v = VxDepthDefocus::satDisk(0, 0, 5, 0.0f, 1e9f, pixel, rowSum, &rows);
    // Averaging an image of ones must give exactly 1, which fails if the pixels added and the
    // weight divided by disagree.
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    std::map<int, int> halfWidth;
    for (const auto& [row, h] : rows) {
        // Tested before storing, because the map would silently overwrite a repeated row and hide
        // that its pixels were counted twice.
        EXPECT_EQ(halfWidth.count(row), 0u) << "row " << row << " added twice";
        halfWidth[row] = h;
    }
    // Rows ±3 and ±4 end exactly on the circle, since 3² + 4² = 5². The table is not symmetric in
    // x and y: row 2 reaches column 5, but row 5 reaches only column 1.
    const std::map<int, int> want = {{-5, 1}, {-4, 3}, {-3, 4}, {-2, 5}, {-1, 5}, {0, 5},
                                     {1, 5},  {2, 5},  {3, 4},  {4, 3},  {5, 1}};
    EXPECT_EQ(halfWidth, want);
    // Radius 1 with the weights of a sharp pixel: the pixel itself.
    auto ramp = [](int i, int j) { return NBVec4f{float(i), float(j), 0, 1}; };
    // Supplies no row data at all, so the result has to come from the single pixel reads.
    auto none = [&](int, int, int) -> const double* { return nullptr; };
    const NBVec4f sharp = VxDepthDefocus::satDisk(4, 7, 1, 0.0f, 0.25f, ramp, none);
    EXPECT_EQ(px(sharp), "(4.0000, 7.0000, 0.0000, 1.0000)");
}

TEST(VxDepthDefocus, SummedAreaDiskFollowsTheWeightedDisk)
{
    Pixels in = bordered(101, 12);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode ? "depth mode 1: |z|" : "depth mode 0: distance");
        const VxDofInfo info = focus(mode);
        NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(sourceOf(in), info, screenToEye());
        const Pixels out = renderPixelsCPU(n.get(), kArea);
        // Read after the render, so that the reference works with the caps the node holds by then;
        // a newly built node reports 10000 and 128 in this slot.
        const double capDepth = n->ProgramSlot(1).x, capRadius = n->ProgramSlot(1).y;
        EXPECT_GT(capRadius, 3.0) << "the extent was measured";
        double worst = 0, largest = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                const double rho = radiusWant(screenToEye(), info, capDepth, capRadius, x, y);
                largest = std::max(largest, rho);
                // A wrong radius ends the test here, since comparing disks of different sizes
                // would say nothing. The tolerance is relative for radii above 1.
                ASSERT_NEAR(n->Radius(x + 0.5f, y + 0.5f), rho, 1e-4 * std::max(1.0, rho));
                const auto want = diskWant(in, rho, x, y);
                const NBVec4f& g = out.at(x, y);
                worst = std::max({worst, std::fabs(g.x - want[0]), std::fabs(g.y - want[1]), std::fabs(g.z - want[2]),
                                  std::fabs(g.w - want[3])});
            }
        EXPECT_LE(worst, 1e-4);
        // Guards against a vacuous pass: if every radius were near zero, the disk comparison would
        // only compare sharp pixels.
        EXPECT_GT(largest, 3.0);
    }
}

TEST(VxDepthDefocus, SharpPixelsStay)
{
    Pixels in = bordered(102, 4);
    VxDofInfo info;
    info.focalDistanceNear = 0;
    // Every depth in the scene lies between 0 and a million, so both differences in the radius
    // formula are negative and the radius is 0 everywhere.
    info.focalDistanceFar = 1e6f;
    NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(sourceOf(in), info, screenToEye());
    // The source goes through the same renderer as the node, so only the node's own effect shows
    // in the difference.
    EXPECT_LE(maxDifference(renderPixelsCPU(n.get(), kArea), renderPixelsCPU(sourceOf(in).get(), kArea)), 1e-7f);
}

TEST(VxDepthDefocus, ParametersAndProgramChoice)
{
    VxDofInfo info = focus(0);
    NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)), info, screenToEye());
    EXPECT_EQ(px(n->ProgramSlot(0)), "(30.0000, 34.0000, 9.0000, 10000.0000)");
    EXPECT_EQ(px(n->ProgramSlot(1)), "(10000.0000, 128.0000, 0.0000, 0.0000)");
    // Slot 2 holds the first column of the matrix, rows 0 to 3, not its first row.
    EXPECT_EQ(px(n->ProgramSlot(2)), "(0.1000, 0.0000, 0.9000, 0.0020)");
    // Slot 7 holds the angle between neighbouring vertices, 2π / sides; a new node starts with
    // three sides.
    EXPECT_FLOAT_EQ(n->ProgramSlot(7).x, float(6.283185307179586) / 3.0f);
    n->SetNumberOfSides(6);
    EXPECT_FLOAT_EQ(n->ProgramSlot(7).x, float(6.283185307179586) / 6.0f);
    n->SetAspectRatio(2, 0.5f);
    EXPECT_EQ(px(n->ProgramSlot(6)), "(2.0000, 0.5000, 0.0000, 0.0000)");
    n->SetAngleOffset(0.25f);
    EXPECT_EQ(n->ProgramSlot(8).x, 0.25f);
    EXPECT_EQ(n->SetParameter(9, 0, 0, 0, 0), -1);
    // The table pins the order of the choice. Ignoring depth comes first and makes depthMode
    // irrelevant; then 20 sides or more use the disk program and 19 the polygon. With depth in
    // use, mode 4 gives the plain distance program even though direct is false.
    struct Case {
        bool ignore;
        int depthMode, sides;
        bool direct;
        const char* want;
    } cases[] = {
        {false, 0, 3, true, "VxDepthDefocusDistance"},      {false, 0, 3, false, "VxDepthDefocusDistanceBilinear"},
        {false, 1, 3, true, "VxDepthDefocusZ"},             {false, 1, 3, false, "VxDepthDefocusZBilinear"},
        {false, 4, 3, false, "VxDepthDefocusDistance"},     {true, 0, 20, true, "VxDepthDefocusStatic"},
        {true, 0, 20, false, "VxDepthDefocusStaticBilinear"}, {true, 1, 19, true, "VxDepthDefocusPolygon"},
        {true, 1, 5, false, "VxDepthDefocusPolygonBilinear"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the settings, but the node is reused, so all three
        // setters must run every time or a case would inherit values from the one before.
        VxDofInfo i = info;
        i.depthMode = c.depthMode;
        i.directFetch = c.direct;
        n->SetParams(i);
        n->SetIgnoreDepth(c.ignore);
        n->SetNumberOfSides(c.sides);
        EXPECT_STREQ(n->ProgramName(), c.want);
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        const char* text = n->GetProgram(r.get());
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(NBProgramText::Check(text)) << c.want;
    }
    // The domain grows by the extent's radius (the radius + 1), the region
    // of interest by the radius + 1, each to the next whole pixel.
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // Undoes the last case's settings. With depth ignored, the static radius alone decides the
    // growth below.
    n->SetParams(info);
    n->SetIgnoreDepth(true);
    struct Grow {
        float staticRadius;
        float extent;
        int by;
    };
    for (const Grow& g : {Grow{4.0f, 5.0f, 5}, Grow{2.5f, 3.5f, 4}, Grow{0.0f, 1.0f, 1}}) {
        SCOPED_TRACE(g.staticRadius);
        n->SetStaticRadius(g.staticRadius);
        const NBRect grown = NBRectMake4i(-g.by, -g.by, 37 + g.by, 23 + g.by);
        EXPECT_EQ(n->GetDOD(r.get(), 0, kArea), grown);
        // The slot keeps the extent unrounded: for radius 2.5 it holds 3.5 while the rectangles
        // grow by 4.
        EXPECT_EQ(n->ProgramSlot(1).y, g.extent);
        EXPECT_EQ(n->GetROI(r.get(), 0, kArea), grown);
    }
    // The node has a single source, so index 1 yields the null rectangle for both queries.
    EXPECT_EQ(n->GetROI(r.get(), 1, kArea), NBRectNull());
    EXPECT_EQ(n->GetDOD(r.get(), 1, kArea), NBRectNull());
}

TEST(VxDepthDefocus, AperturePolygon)
{
    // A flat image stays flat under any aperture; fewer than three sides
    // leave the pixel itself.
    for (int sides : {3, 4, 6, 19, 2, 1}) {
        // On a flat image this loop detects weights that do not add up to the divisor, not a wrong
        // shape; the bright dot further down tests the shape. 19 is the largest side count that
        // still selects the polygon program.
        NBRef<VxDepthDefocus> n =
            VxDepthDefocus::buildGraph(NBRef<NBNode>(new NBSolidColor(0.5f, 0.25f, 0.75f, 1)), focus(0), screenToEye());
        n->SetIgnoreDepth(true);
        n->SetStaticRadius(5.5f);
        n->SetNumberOfSides(sides);
        n->SetAngleOffset(0.3f);
        for (const NBVec4f& v : renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 9, 7)).v) {
            ASSERT_NEAR(v.x, 0.5f, 1e-6) << sides;
            ASSERT_NEAR(v.w, 1.0f, 1e-6) << sides;
        }
    }
    // One bright pixel spreads over the polygon: a square of radius 4 turned
    // by 45° reaches 4 pixels along the axes and not beyond.
    Pixels dot = bordered(103, 8);
    // Only the rectangle of the random image is wanted; its contents are wiped.
    for (NBVec4f& v : dot.v)
        v = NBVec4f{};
    // The dot sits at (18, 11), the middle of the area. The + 8 terms skip the border: row 19 of a
    // 53 pixel wide array, column 26.
    dot.v[std::size_t((11 + 8) * dot.rect.Width() + (18 + 8))] = NBVec4f{1, 1, 1, 1};
    NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(sourceOf(dot), focus(0), screenToEye());
    n->SetIgnoreDepth(true);
    n->SetStaticRadius(4);
    n->SetNumberOfSides(4);
    // At angle 0 the first vertex lies on the positive x axis, so the four vertices fall on the
    // axes and the square stands on its tip.
    n->SetAngleOffset(0.0f);
    const Pixels out = renderPixelsCPU(n.get(), kArea);
    EXPECT_GT(out.at(18, 11).w, 0.0f);
    EXPECT_GT(out.at(15, 11).w, 0.0f);
    EXPECT_EQ(out.at(18 + 6, 11).w, 0.0f);
    EXPECT_EQ(out.at(18, 11 + 6).w, 0.0f);
    // A diamond of radius 4 holds the points with |dx| + |dy| up to 4; here the sum is 8, although
    // each offset alone is within reach.
    EXPECT_EQ(out.at(18 + 4, 11 + 4).w, 0.0f) << "the corner of the square's bounding box lies outside the diamond";
}

TEST(VxDepthDefocus, StraightstepClampsTheRampBetweenZeroAndOne)
{
    struct Case {
        float a, k, n, want;
    };
    // The results are (n - a) * k limited to 0…1, for instance (4.25 - 2.25) * 0.25 = 0.5. The
    // pair 2.25 and 0.25 is the edge ramp of a disk of radius 2, and 0 and 4 that of a sharp
    // pixel.
    const Case cases[] = {
        {2.25f, 0.25f, 2.25f, 0.0f}, {2.25f, 0.25f, 4.25f, 0.5f}, {2.25f, 0.25f, 6.25f, 1.0f},
        {2.25f, 0.25f, 9.0f, 1.0f},  {2.25f, 0.25f, 1.0f, 0.0f},  {0.0f, 4.0f, 0.125f, 0.5f},
        {-1.0f, 1.0f, -0.75f, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(VxDepthDefocus::straightstep(c.a, c.k, c.n), c.want) << c.a << " " << c.k << " " << c.n;
}

TEST(VxDepthDefocus, SampleBilinearMixesTheFourTexelsAroundThePoint)
{
    // Texel (i, j), centred at (i + ½, j + ½), holds (i, j, 10 i + j, 1).
    auto texel = [](float x, float y) {
        // Flooring gives the same texel wherever inside it the sampler reads, so the test does not
        // depend on that choice.
        const float i = std::floor(x), j = std::floor(y);
        return NBVec4f{i, j, 10 * i + j, 1};
    };
    struct Case {
        float x, y;
        NBVec4f want;
    };
    // Texel values are linear in i and j, so the mix equals the point less half a texel: (2.75,
    // 3.25) becomes (2.25, 2.75), and the third value is 10 * 2.25 + 2.75 = 25.25.
    const Case cases[] = {
        {2.5f, 3.5f, {2, 3, 23, 1}},        // a texel centre reads that texel alone
        {3.0f, 3.5f, {2.5f, 3, 28, 1}},     // half way across
        {2.5f, 4.0f, {2, 3.5f, 23.5f, 1}},  // half way down
        {2.75f, 3.25f, {2.25f, 2.75f, 25.25f, 1}},
        {0.5f, 0.5f, {0, 0, 0, 1}},
        {1.25f, 1.0f, {0.75f, 0.5f, 8, 1}}, // p0 below and left of the point
    };
    for (const Case& c : cases) {
        const NBVec4f v = VxDepthDefocus::sampleBilinear(texel, c.x, c.y);
        EXPECT_FLOAT_EQ(v.x, c.want.x) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(v.y, c.want.y) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(v.z, c.want.z) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(v.w, c.want.w) << c.x << ", " << c.y;
    }
}

TEST(VxDepthDefocus, ApertureEdgesJoinTheVerticesInOrderAndClose)
{
    using Edge = VxDepthDefocus::LineSegment;
    EXPECT_TRUE(VxDepthDefocus::apertureEdges(3, 1, 0, 1, 1).empty());
    EXPECT_TRUE(VxDepthDefocus::apertureEdges(3, 0, 0, 1, 1).empty());
    // Two sides give a line walked there and back, so two edges; below two there are none.
    EXPECT_EQ(VxDepthDefocus::apertureEdges(3, 2, 0, 1, 1).size(), 2u);
    // A triangle of radius 2 stretched 1.5 across, and a square turned by 45°.
    struct Case {
        int R, sides;
        float angle, ax, ay;
        std::vector<Edge> want;
    };
    // The triangle's second vertex is at 120°: y = 2 sin 120° = √3, and x = 2 cos 120° = -1,
    // stretched by 1.5 to -1.5.
    const float h = std::sqrt(3.0f);
    const float q = 3 * std::sqrt(0.5f);
    const Case cases[] = {
        {2, 3, 0.0f, 1.5f, 1.0f, {{3, 0, -1.5f, h}, {-1.5f, h, -1.5f, -h}, {-1.5f, -h, 3, 0}}},
        {3, 4, float(M_PI / 4), 1.0f, 1.0f, {{q, q, -q, q}, {-q, q, -q, -q}, {-q, -q, q, -q}, {q, -q, q, q}}},
    };
    for (const Case& c : cases) {
        const std::vector<Edge> edges = VxDepthDefocus::apertureEdges(c.R, c.sides, c.angle, c.ax, c.ay);
        // Stops the test on a size mismatch, because the loop indexes both lists together.
        ASSERT_EQ(edges.size(), c.want.size());
        for (std::size_t i = 0; i < edges.size(); ++i) {
            SCOPED_TRACE(testing::Message() << c.sides << " sides, edge " << i);
            EXPECT_NEAR(edges[i].x0, c.want[i].x0, 1e-5f);
            EXPECT_NEAR(edges[i].y0, c.want[i].y0, 1e-5f);
            EXPECT_NEAR(edges[i].x1, c.want[i].x1, 1e-5f);
            EXPECT_NEAR(edges[i].y1, c.want[i].y1, 1e-5f);
        }
    }
}

TEST(VxDepthDefocus, ApertureSpansFollowTheEdgeWalk)
{
    using Edge = VxDepthDefocus::LineSegment;
    // A rectangle from x −1.5 to 2.25 and y −2 to 2, its level edges first
    // and third.
    const std::vector<Edge> box = {{-1.5f, -2, 2.25f, -2}, {2.25f, -2, 2.25f, 2}, {2.25f, 2, -1.5f, 2}, {-1.5f, 2, -1.5f, -2}};
    // This edge crosses row 0 at x = 2, yet the expected span is built from x = 0, the edge's
    // first point, because a lone crossing is not used.
    const std::vector<Edge> open = {{0, -2, 4, 2}};
    // Row 0 is crossed at 0, 1 and 5. The span ends at 1, so the order of the edges decides the
    // result.
    const std::vector<Edge> three = {{0, -1, 0, 1}, {1, -1, 1, 1}, {5, -1, 5, 1}};
    struct Case {
        const char* what;
        const std::vector<Edge>* edges;
        int dy;
        bool empty;
        int left, right;
        float leftWeight, rightWeight;
    };
    // The box shows how ends become columns and weights: -1.5 gives column -2 with weight 0.5, and
    // 2.25 gives column 2 with weight 0.25. A left end exactly at 0 gives column -1 with weight 1,
    // a right end at 0 column 0 with weight 0.
    const Case cases[] = {
        {"a level edge on the row gives its ends", &box, -2, false, -2, 2, 0.5f, 0.25f},
        {"two slanted crossings", &box, 0, false, -2, 2, 0.5f, 0.25f},
        {"the crossings at a quarter and three quarters", &box, 1, false, -2, 2, 0.5f, 0.25f},
        {"the top level edge, the side edge ending there not counted", &box, 2, false, -2, 2, 0.5f, 0.25f},
        {"a row beyond the polygon is empty", &box, 3, true, 0, 0, 0, 0},
        {"one crossing stands for the first point of its edge", &open, 0, false, -1, 0, 1.0f, 0.0f},
        {"the walk stops at the second crossing", &three, 0, false, -1, 1, 1.0f, 0.0f},
        {"no edges, no span", nullptr, 0, true, 0, 0, 0, 0},
    };
    const std::vector<Edge> none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both branches are const vectors, so the reference binds to the chosen list without a
        // copy; a null pointer in the table stands for an empty list.
        const VxDepthDefocus::ApertureSpan s = VxDepthDefocus::apertureSpan(c.edges ? *c.edges : none, c.dy);
        EXPECT_EQ(s.empty, c.empty);
        // For an empty span only the flag is specified; the zeros in the table are placeholders.
        if (c.empty)
            continue;
        EXPECT_EQ(s.left, c.left);
        EXPECT_EQ(s.right, c.right);
        EXPECT_FLOAT_EQ(s.leftWeight, c.leftWeight);
        EXPECT_FLOAT_EQ(s.rightWeight, c.rightWeight);
    }
}

class VxDepthDefocusGL : public plexa::test::GLContextTest {};

TEST_F(VxDepthDefocusGL, DisksMatchTheProcessor)
{
    Pixels in = bordered(104, 12);
    for (int mode : {0, 1})
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(mode ? "z" : "distance") + (direct ? ", direct" : ", bilinear"));
            VxDofInfo info = focus(mode);
            info.directFetch = direct;
            NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(sourceOf(in), info, screenToEye());
            // The second rectangle starts away from the origin, so a program that confused page
            // and image coordinates would fail there.
            for (const NBRect& rect : {kArea, NBRectMake4i(4, 3, 30, 19)}) {
                NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
                // With 8-bit pages the rounding alone, up to about 0.002, could exceed the
                // tolerance of 1e-3.
                gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
                const Pixels gpu = renderPixels(gl.get(), n.get(), rect);
                const Pixels cpu = renderPixelsCPU(n.get(), rect);
                EXPECT_LE(maxDifference(gpu, cpu), 1e-3f);
                // Matching pixels do not show which route made them; the counters confirm that the
                // GL program ran and that no page took the tile path.
                EXPECT_GE(gl->GetLastStats().programPages, 1);
                EXPECT_EQ(gl->GetLastStats().tilePathPages, 0);
            }
        }
    // Fewer than three sides: the pixel itself on both paths.
    for (int sides : {2, 1, 0}) {
        NBRef<VxDepthDefocus> n = VxDepthDefocus::buildGraph(sourceOf(in), focus(0), screenToEye());
        n->SetIgnoreDepth(true);
        n->SetStaticRadius(3);
        n->SetNumberOfSides(sides);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        const Pixels gpu = renderPixels(gl.get(), n.get(), kArea);
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(n.get(), kArea)), 1e-5f) << sides << " sides"; // llvmpipe's linear read at a texel centre
        // Comparing with the source as well rules out both renderers agreeing on the same wrong
        // image.
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(sourceOf(in).get(), kArea)), 1e-5f) << sides << " sides";
    }
    // The fixed apertures compile and run on GL; a flat image stays flat.
    for (int sides : {4, 24})
        for (bool direct : {true, false}) {
            // With 4 and 24 sides, each direct and bilinear, the loops reach all four
            // fixed-aperture programs.
            VxDofInfo info = focus(0);
            info.directFetch = direct;
            NBRef<VxDepthDefocus> n =
                VxDepthDefocus::buildGraph(NBRef<NBNode>(new NBSolidColor(0.5f, 0.25f, 0.75f, 1)), info, screenToEye());
            n->SetIgnoreDepth(true);
            n->SetStaticRadius(3);
            n->SetNumberOfSides(sides);
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            const Pixels gpu = renderPixels(gl.get(), n.get(), NBRectMake4i(0, 0, 9, 7));
            EXPECT_GE(gl->GetLastStats().programPages, 1) << n->ProgramName();
            for (const NBVec4f& v : gpu.v)
                ASSERT_NEAR(v.x, 0.5f, 1e-5) << n->ProgramName();
        }
}

} // namespace vxdepthdefocus_test
