// Shapes: the point forms and the two refusals, the anti-aliased fill into
// a drawing node (its pieces, its interior, its edge profile against the
// distance to the path, orientation and repeated points), the outline of a
// polyline at a constant width on screen, the immediate-mode fill mapped
// back to the shape's coordinates, and the golden picture of a square, a
// sharp triangle and a concave star on the processor and on GL.

#include <Vantrix/VxShape.h>
#include <Vantrix/VxTessellation.h>

#include "VxNodeTestSupport.h"
#include "support/GLRecorder.h"
#include "support/GLTestContext.h"
#include "support/GoldenImage.h"

#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vxshapetest {

using plexa::test::GLRecorder;
using V2 = KWVector2<double>;
using V4 = KWVector4<double>;

// The first corner starts the path and the others extend it. The last one is not joined back to
// the first: fill closes the path by itself, while outline takes the same points as an open
// polyline. No corners give an empty shape.
VxShape polygon(const std::vector<V2>& corners)
{
    VxShape s;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (i == 0)
            s.moveTo(corners[i]);
        else
            s.lineTo(corners[i]);
    }
    return s;
}

TEST(VxShape, PointFormsAndRefusals)
{
    VxShape s;
    // The missing coordinates are filled in: a 2-D point gets z = 0 and w = 1, a 3-D point gets w
    // = 1. A 4-D point is stored as given, so w = 2 is not divided out.
    s.moveTo(V2(1, 2));
    s.lineTo(KWVector3<double>(3, 4, 5));
    s.lineTo(V4(6, 7, 8, 2));
    ASSERT_EQ(s.points.size(), 3u);
    EXPECT_EQ(s.points[0], V4(1, 2, 0, 1));
    EXPECT_EQ(s.points[1], V4(3, 4, 5, 1));
    EXPECT_EQ(s.points[2], V4(6, 7, 8, 2));

    struct Case {
        const char* what;
        std::function<void(VxShape&)> call;
        // True runs the call on a fresh shape, where lineTo has nothing to extend; false runs it
        // on a copy of the three-point shape, where moveTo would begin a second path.
        bool onEmpty;
        const char* message;
    };
    const Case cases[] = {
        {"moveTo 2-D", [](VxShape& x) { x.moveTo(V2(0, 0)); }, false, "compound shapes not implemented yet"},
        {"moveTo 3-D", [](VxShape& x) { x.moveTo(KWVector3<double>(0, 0, 0)); }, false,
         "compound shapes not implemented yet"},
        {"moveTo 4-D", [](VxShape& x) { x.moveTo(V4(0, 0, 0, 1)); }, false, "compound shapes not implemented yet"},
        {"lineTo 2-D", [](VxShape& x) { x.lineTo(V2(0, 0)); }, true, "must call moveTo first"},
        {"lineTo 3-D", [](VxShape& x) { x.lineTo(KWVector3<double>(0, 0, 0)); }, true, "must call moveTo first"},
        {"lineTo 4-D", [](VxShape& x) { x.lineTo(V4(0, 0, 0, 1)); }, true, "must call moveTo first"},
    };
    for (const Case& c : cases) {
        // Working on a copy keeps s at three points for the next case, even if a call that should
        // be refused went through.
        VxShape t = c.onEmpty ? VxShape() : s;
        const std::size_t before = t.points.size();
        try {
            c.call(t);
            ADD_FAILURE() << c.what;
        } catch (const KWIllegalArgumentException& e) {
            // The message is searched for as a part of the text, since the exception may add words
            // of its own.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        // A refusal comes before the point is stored, so the shape is left as it was.
        EXPECT_EQ(t.points.size(), before) << c.what;
    }
    // Clearing makes the shape new again; moveTo would still be refused otherwise.
    s.clear();
    EXPECT_TRUE(s.isEmpty());
    s.moveTo(V2(4, 4));
    EXPECT_EQ(s.points.size(), 1u);
}

// Half the length of the cross product of two sides. The absolute value makes the winding
// irrelevant, so the alternating triangles of a strip add up: (0, 0), (4, 0), (0, 3) gives |4 · 3
// - 0| / 2 = 6.
double triangleArea(const NBGLNode::Vertex& a, const NBGLNode::Vertex& b, const NBGLNode::Vertex& c)
{
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
}

// The soft edge is 1.7 pixels wide and centred on the path, so full coverage begins 0.85 inside
// each side. The square from 10 to 20 keeps an interior from 10.85 to 19.15, which is 8.3 across.
TEST(VxShape, TenPixelSquareHasFourCornersFourBandsAndAnInteriorOf8_3)
{
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    polygon({V2(10, 10), V2(20, 10), V2(20, 20), V2(10, 20)}).fill(*node, KWWorkingColorVector(1, 1, 1, 1));
    const auto& prims = node->GetPrimitives();
    // Per corner: its triangle, then the band of the edge before it.
    ASSERT_GE(prims.size(), 9u);
    // Primitives 0, 2, 4 and 6 are corners, 1, 3, 5 and 7 are bands. Alpha 1 marks a vertex on the
    // inner ring and alpha 0 one on the outer ring, so a corner triangle has its middle vertex
    // inside.
    for (int i = 0; i < 4; ++i) {
        const auto& corner = prims[static_cast<std::size_t>(2 * i)];
        const auto& band = prims[static_cast<std::size_t>(2 * i + 1)];
        EXPECT_EQ(corner.mode, NBGLNode::kTriangles) << i;
        ASSERT_EQ(corner.vertices.size(), 3u);
        EXPECT_EQ(corner.vertices[0].color.w, 0.0f);
        EXPECT_EQ(corner.vertices[1].color.w, 1.0f);
        EXPECT_EQ(corner.vertices[2].color.w, 0.0f);
        EXPECT_EQ(band.mode, NBGLNode::kTriangleFan) << i;
        ASSERT_EQ(band.vertices.size(), 4u);
        EXPECT_EQ(band.vertices[0].color.w, 1.0f);
        EXPECT_EQ(band.vertices[3].color.w, 0.0f);
    }
    // The limits start far outside the picture, so the first vertex replaces them.
    double area = 0, x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (std::size_t k = 8; k < prims.size(); ++k) {
        // The tessellator's triangles, strips or fans.
        const auto& v = prims[k].vertices;
        // Which primitive the tessellator picks is left open. Separate triangles advance by three
        // vertices, a strip by one, and a fan keeps vertex 0 in each triangle; four vertices as a
        // strip or a fan make two triangles.
        if (prims[k].mode == NBGLNode::kTriangles)
            for (std::size_t i = 0; i + 2 < v.size(); i += 3)
                area += triangleArea(v[i], v[i + 1], v[i + 2]);
        else if (prims[k].mode == NBGLNode::kTriangleStrip)
            for (std::size_t i = 0; i + 2 < v.size(); ++i)
                area += triangleArea(v[i], v[i + 1], v[i + 2]);
        else if (prims[k].mode == NBGLNode::kTriangleFan)
            for (std::size_t i = 1; i + 1 < v.size(); ++i)
                area += triangleArea(v[0], v[i], v[i + 1]);
        else
            ADD_FAILURE() << "primitive " << prims[k].mode;
        for (const auto& v : prims[k].vertices) {
            EXPECT_EQ(v.color.w, 1.0f);
            x0 = std::min<double>(x0, v.x), x1 = std::max<double>(x1, v.x);
            y0 = std::min<double>(y0, v.y), y1 = std::max<double>(y1, v.y);
        }
    }
    EXPECT_NEAR(x1 - x0, 8.3, 1e-5);
    EXPECT_NEAR(y1 - y0, 8.3, 1e-5);
    EXPECT_NEAR(x0, 10.85, 1e-5);
    // The extent alone would miss a hole or an overlap. The summed triangles must also come to 8.3
    // · 8.3 = 68.89.
    EXPECT_NEAR(area, 8.3 * 8.3, 1e-3);
}

// The colour is opaque, so the alpha of a pixel is its coverage.
vxnodetest::Pixels fillPixels(const VxShape& shape, NBRect rect)
{
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    shape.fill(*node, KWWorkingColorVector(0.2f, 0.6f, 1.0f, 1.0f));
    return vxnodetest::renderPixelsCPU(node.get(), rect);
}

TEST(VxShape, OrientationAndRepeatedPointsDoNotChangeThePicture)
{
    const NBRect rect = NBRectMake4i(0, 0, 40, 40);
    const std::vector<V2> star = {V2(20.3, 3.1), V2(24.2, 15.0), V2(36.5, 15.4), V2(26.7, 23.0), V2(30.1, 35.2),
                                  V2(20.1, 28.0), V2(9.8, 35.1),  V2(13.6, 23.2), V2(3.6, 15.3),  V2(16.1, 14.9)};
    const vxnodetest::Pixels plain = fillPixels(polygon(star), rect);
    std::vector<V2> reversed(star.rbegin(), star.rend());
    std::vector<V2> repeated = star;
    // This doubles the fourth corner in the middle of the path; the next line repeats the first
    // corner at the end, as a path closed by hand would have it. Both make a side of zero length,
    // which has no normal.
    repeated.insert(repeated.begin() + 3, repeated[3]);
    repeated.push_back(repeated.front());
    const struct {
        const char* what;
        std::vector<V2> corners;
    } variants[] = {{"reversed", reversed}, {"repeated points", repeated}};
    for (const auto& v : variants)
        EXPECT_LT(vxnodetest::maxDifference(fillPixels(polygon(v.corners), rect), plain), 1e-5f) << v.what;
    // Two blank pictures would also be equal, so the star has to cover something.
    double covered = 0;
    for (const NBVec4f& p : plain.v)
        covered += p.w;
    EXPECT_GT(covered, 100.0);
    // Fewer than three distinct points draw nothing.
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    // Three points are given but two coincide, which leaves a line without an area. Nothing is
    // added to the node, not even an edge.
    polygon({V2(1, 1), V2(5, 5), V2(5, 5)}).fill(*node, KWWorkingColorVector());
    EXPECT_TRUE(node->GetPrimitives().empty());
}

// The signed distance from p to the closed polygon (positive outside), by
// the nearest side and the crossing count.
double signedDistance(const std::vector<V2>& poly, double px, double py)
{
    // The distance is the smallest over the sides, and each crossing of a ray from the point
    // towards larger x flips inside. The sides must have a length, since the projection divides by
    // its square.
    double best = 1e300;
    bool inside = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const V2& a = poly[i];
        const V2& b = poly[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The foot of the perpendicular is held to the side's ends. For the side (0, 0) to (10, 0)
        // and the point (12, 3), t = 1.2 becomes 1, and the distance is that to the end, hypot(2,
        // 3) ≈ 3.61.
        const double t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(px - a.x - t * dx, py - a.y - t * dy));
        // One strict and one non-strict comparison in effect count a corner at the height of the
        // point once for two sides passing through it. A level side fails the first test, so dy is
        // not zero where it divides.
        if ((a.y > py) != (b.y > py) && px < a.x + (py - a.y) / dy * dx)
            inside = !inside;
    }
    return inside ? -best : best;
}

// Every pixel more than 3 pixels from each corner has the coverage of the
// soft edge: 1 inside, 0 beyond 0.85 outside, falling linearly between.
void expectEdgeProfile(const vxnodetest::Pixels& px, const std::vector<std::vector<V2>>& shapes, float alpha,
                       const char* what, int size = 0)
{
    // Pixels compared are counted, because a test that skipped nearly everything would pass
    // without proving anything.
    int checked = 0;
    // A size of 0 takes in the whole picture; otherwise the check stays in a square of that size
    // at the rectangle's first corner.
    const int x1 = size ? px.rect.x0 + size : px.rect.x1, y1 = size ? px.rect.y0 + size : px.rect.y1;
    for (int y = px.rect.y0; y < y1; ++y)
        for (int x = px.rect.x0; x < x1; ++x) {
            // Coverage belongs to the pixel's centre, half a pixel from its integer position.
            const double cx = x + 0.5, cy = y + 0.5;
            double coverage = 0;
            bool nearCorner = false;
            for (const auto& poly : shapes) {
                for (const V2& c : poly)
                    nearCorner = nearCorner || std::hypot(cx - c.x, cy - c.y) < 3.0;
                // On the path itself the coverage is 0.85 / 1.7 = 0.5, and 0.35 inside it is 1.2 /
                // 1.7 ≈ 0.71. With several shapes the largest one counts, so overlapping ones are
                // not added up.
                coverage = std::max(coverage, std::clamp((0.85 - signedDistance(poly, cx, cy)) / 1.7, 0.0, 1.0));
            }
            // Near a corner the fill draws a single triangle between two bands, and its alpha does
            // not follow the distance to the path.
            if (nearCorner)
                continue;
            ++checked;
            ASSERT_NEAR(px.at(x, y).w, alpha * coverage, 0.01) << what << " at " << x << ", " << y;
        }
    EXPECT_GT(checked, (x1 - px.rect.x0) * (y1 - px.rect.y0) / 2) << what;
}

TEST(VxShape, EdgeFollowsTheDistanceToThePath)
{
    // None of the sides is level or upright, so the ramp crosses the pixel grid at a slant and the
    // centres fall at many different distances. The corners leave room for the soft edge within
    // the 36 pixels.
    const std::vector<V2> tilted = {V2(8.3, 5.1), V2(30.7, 9.4), V2(26.2, 31.9), V2(4.4, 27.3)};
    VxShape s = polygon(tilted);
    expectEdgeProfile(fillPixels(s, NBRectMake4i(0, 0, 36, 36)), {tilted}, 1.0f, "tilted square");
}

TEST(VxShape, OutlineIsAConstantWidthOnScreen)
{
    // The recorder answers what outline asks GL for, and must exist before the call and until
    // after it. Only the viewport is given; the matrices stay the identity.
    GLRecorder gl;
    gl.answer(Rasterine::GLenums::kViewport, {0, 0, 100, 100});
    // Device x = 50·x + 50, y = 50·y + 50 under identity matrices.
    struct Case {
        const char* what;
        std::vector<V2> points;
    };
    const Case cases[] = {{"two points", {V2(0, 0), V2(0.5, 0)}},
                          {"with a repeated point", {V2(0, 0), V2(0, 0), V2(0.5, 0), V2(0.5, 0)}}};
    for (const Case& c : cases) {
        VxShape target;
        // A width of 2 pixels is 1 pixel to each side, and 1 / 50 = 0.02 in the shape's units. The
        // result runs along one side of the line and returns along the other. Repeated points are
        // dropped, so both cases give the same four corners.
        polygon(c.points).outline(target, 2.0, 5.0);
        ASSERT_EQ(target.points.size(), 4u) << c.what;
        const double want[4][2] = {{0, 0.02}, {0.5, 0.02}, {0.5, -0.02}, {0, -0.02}};
        for (int i = 0; i < 4; ++i) {
            const V4& p = target.points[static_cast<std::size_t>(i)];
            // The outline's points are homogeneous; their place is known after dividing by w.
            EXPECT_NEAR(p.x / p.w, want[i][0], 1e-12) << c.what << " " << i;
            EXPECT_NEAR(p.y / p.w, want[i][1], 1e-12) << c.what << " " << i;
        }
    }
    // A right-angle turn is mitred: the outer corner lies √2 from the joint.
    VxShape target;
    polygon({V2(0, 0), V2(0.4, 0), V2(0.4, 0.4)}).outline(target, 2.0, 5.0);
    // Each of the three points gives one corner per side. With six in all, points 1 and 4 belong
    // to the same joint: (0.38, 0.02) in the inside of the turn and (0.42, -0.02) outside it.
    ASSERT_EQ(target.points.size(), 6u);
    EXPECT_NEAR(target.points[1].x, 0.4 - 0.02, 1e-12);
    EXPECT_NEAR(target.points[1].y, 0.02, 1e-12);
    EXPECT_NEAR(target.points[4].x, 0.4 + 0.02, 1e-12);
    EXPECT_NEAR(target.points[4].y, -0.02, 1e-12);
}

TEST(VxShape, OutlineDoublingBackIsBevelled)
{
    GLRecorder gl;
    gl.answer(Rasterine::GLenums::kViewport, {0, 0, 100, 100});
    // Out along x and straight back: a mitre there has no length, so the
    // joint takes both segments' normals.
    VxShape target;
    polygon({V2(0, 0), V2(0.4, 0), V2(0.2, 0)}).outline(target, 2.0, 5.0);
    // The normals of the two segments are (0, 1) and (0, -1), which add up to nothing. The joint
    // at 0.4 therefore yields two corners on each side instead of one: four there and two at each
    // end make eight.
    const double want[8][2] = {{0, 0.02},   {0.4, 0.02}, {0.4, -0.02}, {0.2, -0.02},
                               {0.2, 0.02}, {0.4, 0.02}, {0.4, -0.02}, {0, -0.02}};
    ASSERT_EQ(target.points.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const V4& p = target.points[static_cast<std::size_t>(i)];
        ASSERT_TRUE(std::isfinite(p.x / p.w) && std::isfinite(p.y / p.w)) << i;
        EXPECT_NEAR(p.x / p.w, want[i][0], 1e-12) << i;
        EXPECT_NEAR(p.y / p.w, want[i][1], 1e-12) << i;
    }
}

TEST(VxShape, ImmediateFillSendsItsVerticesInTheShapesCoordinates)
{
    // Viewport 200 × 100 and a model-view that scales by 2 and moves by
    // (0.1, −0.2): the band is worked out in device pixels and every vertex
    // goes back through the inverse.
    // A model-view flat in z has no full inverse: the vertices go back into
    // the plane z = 0.
    for (double zScale : {1.0, 0.0}) {
        SCOPED_TRACE(zScale);
        GLRecorder gl;
        gl.answer(Rasterine::GLenums::kViewport, {0, 0, 200, 100});
        // The matrix is listed column by column, so the translation stands in elements 12 and 13
        // and the factor for z in element 10. With that factor at 0 the matrix cannot be inverted.
        gl.answer(Rasterine::GLenums::kModelviewMatrix, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, zScale, 0, 0.1, -0.2, 0, 1});
        const std::vector<V2> local = {V2(-0.2, -0.1), V2(0.2, -0.1), V2(0.25, 0.2), V2(-0.1, 0.3)};
        // The same mapping written out by hand: (-0.2, -0.1) goes to 100 · (-0.3) + 100 = 70 and
        // 50 · (-0.4) + 50 = 30.
        auto device = [](double x, double y) { return V2(100 * (2 * x + 0.1) + 100, 50 * (2 * y - 0.2) + 50); };
        polygon(local).fill_strip(KWVector4<float>(1, 1, 1, 1));
        ASSERT_TRUE(gl.balanced());
        std::vector<V2> corners;
        for (const V2& p : local)
            corners.push_back(device(p.x, p.y));
        NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
        // Filling the mapped corners into a node gives the picture to compare with. Both ways must
        // cut the shape into the same primitives in the same order, or the loop below would pair
        // unrelated vertices.
        polygon(corners).fill(*node, KWWorkingColorVector(1, 1, 1, 1));
        const auto recorded = gl.primitives();
        const auto& prims = node->GetPrimitives();
        ASSERT_EQ(recorded.size(), prims.size());
        for (std::size_t k = 0; k < prims.size(); ++k) {
            ASSERT_EQ(recorded[k].vertices.size(), prims[k].vertices.size()) << k;
            // A band goes to GL as a quad but into the node as a fan; for four corners in the same
            // order the two cover the same area, so the modes count as equal.
            const unsigned mode = recorded[k].mode == Rasterine::GLenums::kQuads ? unsigned(NBGLNode::kTriangleFan)
                                                                                 : recorded[k].mode;
            EXPECT_EQ(mode, unsigned(prims[k].mode)) << k;
            for (std::size_t v = 0; v < prims[k].vertices.size(); ++v) {
                const auto& a = recorded[k].vertices[v].args;
                ASSERT_EQ(a.size(), 4u);
                // The recorded vertex is divided by its w and mapped forward again, which undoes
                // the trip through the inverse and allows a comparison in pixels.
                const V2 d = device(a[0] / a[3], a[1] / a[3]);
                if (zScale == 0.0) {
                    // The flattened model-view says nothing about z, so it has to be exactly 0
                    // rather than whatever an inverse happens to give.
                    EXPECT_EQ(a[2], 0.0);
                }
                EXPECT_NEAR(d.x, prims[k].vertices[v].x, 1e-3) << k << " " << v;
                EXPECT_NEAR(d.y, prims[k].vertices[v].y, 1e-3) << k << " " << v;
            }
        }
    }
}

// A model-view that negates every element (w too) is the same projective
// map: the outline's points come back the same, each with its w above 0 so
// that GL keeps it.
TEST(VxShape, AnOutlineThroughANegatedModelViewKeepsItsPointsInFront)
{
    // Each call has its own recorder, so the second run sees its own matrix and nothing left over
    // from the first.
    auto outlineThrough = [](double s) {
        GLRecorder gl;
        gl.answer(Rasterine::GLenums::kViewport, {0, 0, 100, 100});
        // With s = -1 the point (0.4, 0, 0, 1) becomes (-0.4, 0, 0, -1), which is still at 0.4
        // after the division.
        gl.answer(Rasterine::GLenums::kModelviewMatrix, {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, s});
        VxShape target;
        polygon({V2(0, 0), V2(0.4, 0), V2(0.4, 0.4)}).outline(target, 2.0, 5.0);
        return target.points;
    };
    const auto plain = outlineThrough(1.0);
    const auto negated = outlineThrough(-1.0);
    ASSERT_EQ(plain.size(), 6u);
    ASSERT_EQ(negated.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        // The sign needs a check of its own: in the two quotients below a negative w cancels out
        // and would go unnoticed.
        EXPECT_GT(negated[i].w, 0.0);
        EXPECT_NEAR(negated[i].x / negated[i].w, plain[i].x / plain[i].w, 1e-12);
        EXPECT_NEAR(negated[i].y / negated[i].w, plain[i].y / plain[i].w, 1e-12);
    }
}

// Under a model-view that moves the shape in depth, the interior and the
// anti-aliased bands go back into the shape's own plane alike: every vertex
// sent has z = 0 in the shape's coordinates.
TEST(VxShape, TheInteriorAndTheBandsLieInTheShapesPlane)
{
    GLRecorder gl;
    gl.answer(Rasterine::GLenums::kViewport, {0, 0, 200, 100});
    // Element 14 moves the shape by 0.5 in depth. A vertex taken back from depth 0 instead of the
    // shape's own depth would come out at z = -0.5, and the bands would part from the interior.
    gl.answer(Rasterine::GLenums::kModelviewMatrix, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.1, -0.2, 0.5, 1});
    polygon({V2(-0.2, -0.1), V2(0.2, -0.1), V2(0.25, 0.2), V2(-0.1, 0.3)}).fill_strip(KWVector4<float>(1, 1, 1, 1));
    ASSERT_TRUE(gl.balanced());
    std::size_t vertices = 0;
    for (const auto& primitive : gl.primitives())
        for (const auto& vertex : primitive.vertices) {
            const auto& a = vertex.args;
            ASSERT_EQ(a.size(), 4u);
            EXPECT_NEAR(a[2] / a[3], 0.0, 1e-9) << "primitive mode " << primitive.mode;
            ++vertices;
        }
    // The four corner triangles alone send 12 vertices, so more than that shows that the loop
    // above also saw other primitives.
    EXPECT_GT(vertices, 12u) << "four bands and an interior";
}

TEST(VxTessellation, RecordsAndReplaysPrimitives)
{
    VxTessellation t;
    EXPECT_EQ(t.current, -1);
    const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    // The static forms take the object as their last argument, as tessellator callbacks do, and
    // record the same way as the member functions used for the strip.
    VxTessellation::s_begin(Rasterine::GLenums::kTriangles, &t);
    for (int i = 0; i < 3; ++i)
        VxTessellation::s_vertex3dv(p[i], &t);
    t.begin(Rasterine::GLenums::kTriangleStrip);
    for (int i = 0; i < 4; ++i)
        t.vertex3dv(p[i]);
    // Beginning a primitive makes no entry of its own. Three and four vertices give seven entries,
    // and the first vertex of each primitive carries its mode: 4 at entry 0, 5 at entry 3, and 0
    // on a vertex that continues.
    ASSERT_EQ(t.instructions.size(), 7u);
    EXPECT_EQ(t.instructions[0].type, 4);
    EXPECT_EQ(t.instructions[1].type, 0);
    EXPECT_EQ(t.instructions[3].type, 5);
    EXPECT_EQ(t.instructions[6].point, V4(1, 1, 0, 1));
    GLRecorder gl;
    // No end was recorded; the replay closes a primitive when the next one starts or the list runs
    // out, which is what the balance check confirms.
    t.execute();
    ASSERT_TRUE(gl.balanced());
    const auto prims = gl.primitives();
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].vertices.size(), 3u);
    EXPECT_EQ(prims[1].mode, Rasterine::GLenums::kTriangleStrip);
    EXPECT_EQ(prims[1].vertices.size(), 4u);
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    // Replaying leaves the list as it is, so the same record can go to GL first and into a node
    // afterwards.
    t.execute(*node);
    ASSERT_EQ(node->GetPrimitives().size(), 2u);
    EXPECT_EQ(node->GetPrimitives()[1].vertices[3].x, 1.0f);
}

// --- The golden picture ----------------------------------------------------------------

constexpr int kGoldenSize = 96;

// The polygons are kept beside the node drawn from them, so that the coverage can be worked out
// from the corners without the picture.
struct GoldenShapes {
    std::vector<std::vector<V2>> shapes;
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    GoldenShapes()
    {
        const std::vector<V2> square = {V2(6, 6), V2(30, 6), V2(30, 30), V2(6, 30)};
        const std::vector<V2> sharp = {V2(50.3, 8.2), V2(90.1, 20.6), V2(52.7, 31.4)};
        std::vector<V2> star;
        // Ten corners at steps of 36 degrees alternate between the radii 36 and 14, which makes
        // five points with notches between them. The first is at (48, 62 - 36 · 0.85) = (48,
        // 31.4).
        for (int k = 0; k < 10; ++k) {
            const double r = k % 2 ? 14.0 : 36.0;
            const double a = -M_PI / 2 + k * M_PI / 5;
            star.push_back(V2(48.0 + r * std::cos(a) * 0.9, 62.0 + r * std::sin(a) * 0.85));
        }
        shapes = {square, sharp, star};
        // The clear makes the fills start from an empty picture, so the alpha beyond the shapes is
        // 0.
        node->nbglClear();
        const KWWorkingColorVector colours[] = {KWWorkingColorVector(1.0f, 0.3f, 0.1f, 1.0f),
                                                KWWorkingColorVector(0.2f, 0.9f, 0.3f, 1.0f),
                                                KWWorkingColorVector(0.3f, 0.4f, 1.0f, 0.8f)};
        for (std::size_t i = 0; i < shapes.size(); ++i)
            polygon(shapes[i]).fill(*node, colours[i]);
    }
};

std::shared_ptr<KWBitmap> renderBytes(NBRenderer* renderer, NBNode* node)
{
    auto bitmap = std::make_shared<KWBitmap>(kGoldenSize, kGoldenSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(),
                                             false);
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, kGoldenSize, kGoldenSize);
    out.format = kNBFormatRGBA8;
    // The renderer's bitmap is a view of the memory of the KWBitmap made above, with its row
    // length, so the pixels end up in the bitmap that is returned.
    out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return bitmap;
}

// The directory is joined to the name at compile time, so the macro has to be a string literal.
std::string shapesGolden() { return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/shapes.png"); }

void checkRenderer(NBRenderer* renderer, const char* what)
{
    // One set of shapes serves both checks: first the bytes against the stored picture, then the
    // float pixels against the distance, which would also catch a stored picture that is wrong.
    GoldenShapes g;
    plexa::test::expectGoldenImage(*renderBytes(renderer, g.node.get()), shapesGolden(), "shapes");
    // Independently of the golden: the coverage follows the distance to the
    // path away from the corners (the star's alpha is 0.8).
    const vxnodetest::Pixels px = vxnodetest::renderPixels(renderer, g.node.get(),
                                                            NBRectMake4i(0, 0, kGoldenSize, kGoldenSize));
    // The first 40 by 40 pixels hold the square from 6 to 30 and nothing of the other two: the
    // triangle starts at x = 50.3 and the star stays to the right of 40 at that height.
    expectEdgeProfile(px, {g.shapes[0]}, 1.0f, what, 40);
    int checked = 0;
    for (int y = 0; y < kGoldenSize; ++y)
        for (int x = 0; x < kGoldenSize; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            bool nearCorner = false;
            for (const V2& c : g.shapes[2])
                nearCorner = nearCorner || std::hypot(cx - c.x, cy - c.y) < 3.0;
            // The star's tip and the triangle's lowest corner are both at about y = 31.4 and close
            // together. From 38 on the star is alone, so the alpha is its own.
            if (nearCorner || cy < 38)
                continue;
            const double coverage = std::clamp((0.85 - signedDistance(g.shapes[2], cx, cy)) / 1.7, 0.0, 1.0);
            ++checked;
            // Inside the star the alpha is 0.8, and on its path 0.8 · 0.5 = 0.4.
            ASSERT_NEAR(px.at(x, y).w, 0.8 * coverage, 0.01) << what << " star at " << x << ", " << y;
        }
    EXPECT_GT(checked, 1000);
}

TEST(VxShapeGolden, ProcessorRenders)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    checkRenderer(cpu.get(), "processor");
}

class VxShapeGoldenGL : public plexa::test::GLContextTest {};

TEST_F(VxShapeGoldenGL, GLRenders)
{
    // Both renderers are held against the same file, so just one of them may write it; the GL
    // picture is then compared in a normal run.
    if (plexa::test::updatingGoldenImages())
        return; // the processor's render is written
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    checkRenderer(gl.get(), "GL");
}

} // namespace vxshapetest
