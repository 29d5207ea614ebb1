// Glyph outlines built from element lists and from installed faces: the
// element rules, the closing of loops, the clean-ups and the loop hierarchy.

#include <Vantrix/VxGlyphOutline.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxOutline.h>

#include <kernwell/KWException.h>
#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>

#include <roofline/PolygonSimplify.h>

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace glyphoutlinetest {

using V2 = KWVector2<double>;
using Path = VxGlyphOutline::Path;

// The five helpers from here on build one path element each. The target point is the last of an
// element's points, so a cubic's end is points[2], which CubicsBecomeQuadratics reads back.
TSPathElement M(double x, double y)
{
    return {TSPathElementKind::kMoveTo, {TSPoint{x, y}}};
}
TSPathElement L(double x, double y)
{
    return {TSPathElementKind::kLineTo, {TSPoint{x, y}}};
}
TSPathElement Q(double cx, double cy, double x, double y)
{
    return {TSPathElementKind::kQuadTo, {TSPoint{cx, cy}, TSPoint{x, y}}};
}
TSPathElement C(double ax, double ay, double bx, double by, double x, double y)
{
    return {TSPathElementKind::kCubicTo, {TSPoint{ax, ay}, TSPoint{bx, by}, TSPoint{x, y}}};
}
TSPathElement Z()
{
    return {TSPathElementKind::kClose, {}};
}

TSGlyphOutline glyph(std::vector<TSPathElement> elements)
{
    TSGlyphOutline g;
    g.elements = std::move(elements);
    return g;
}

const KWRect<double> kBox(0, 0, 100, 100);

// A builder on a glyph without contours: its outline stays empty, and its
// element entry points can be fed by hand.
struct Builder {
    // The order of the members matters. They are destroyed in reverse, so b goes first, while
    // outline, whose address it was given, still exists; and font has to be ready before the
    // constructor body makes b.
    VxOutline outline;
    VxGlyphListSource font;
    std::unique_ptr<VxGlyphOutline> b;
    explicit Builder(bool clipper = false, int attempt = 0, KWRect<double> box = kBox) : font(box)
    {
        // No glyph was set in the list source, so construction finds no elements and later calls
        // start from an empty path.
        b = std::make_unique<VxGlyphOutline>(&outline, font, 0, false, clipper, attempt);
    }
    void feed(const std::vector<TSPathElement>& elements)
    {
        for (const TSPathElement& e : elements)
            VxGlyphOutline::addPathElement(b.get(), e);
    }
};

std::vector<V2> pointsOf(const Path& p)
{
    return {p.points.begin(), p.points.end()};
}
std::vector<Path::Prim> primsOf(const Path& p)
{
    return {p.prims.begin(), p.prims.end()};
}

// Joins n points by n - 1 lines and leaves the path open: no primitive runs from the last point
// back to the first. points must not be empty, or the primitive count would be -1.
Path linePath(std::vector<V2> points)
{
    Path p;
    p.points.resize(static_cast<int>(points.size()), static_cast<int>(points.size()));
    p.prims.resize(static_cast<int>(points.size()) - 1, static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        p.points[static_cast<int>(i)] = points[i];
    for (int i = 0; i < p.prims.count(); ++i)
        p.prims[i] = Path::kLine;
    return p;
}

// One line per point, the last back to the first: the clipper's form.
Path clipperPath(std::vector<V2> points)
{
    Path p = linePath(points);
    // One more primitive than linePath gives, so n points carry n lines. The last line has no end
    // point of its own; it ends on point 0.
    p.prims.resize(p.points.count(), p.points.count());
    p.prims[p.prims.count() - 1] = Path::kLine;
    return p;
}

// Replaces the builder's paths, so that one clean-up step or buildLoops can be run alone on chosen
// input.
void setPaths(VxGlyphOutline& b, const std::vector<Path>& paths)
{
    b.paths.resize(0, 0);
    b.paths.resize(static_cast<int>(paths.size()), static_cast<int>(paths.size()));
    for (std::size_t i = 0; i < paths.size(); ++i)
        b.paths[static_cast<int>(i)] = paths[i];
}

constexpr Path::Prim kL = Path::kLine;
constexpr Path::Prim kQ = Path::kQuad;

TEST(VxGlyphOutline, ElementRulesShapeTheCurrentPath)
{
    struct Case {
        const char* name;
        bool clipper;
        KWRect<double> box;
        std::vector<TSPathElement> elements;
        std::vector<V2> points;
        std::vector<Path::Prim> prims;
    };
    // Raising the quadratic (0, 0), (5, 10), (10, 0) to a cubic puts its controls two thirds of
    // the way to (5, 10), at (10/3, 20/3) and (20/3, 20/3). Working back, (3 * control - start) /
    // 2 gives (5, 10) again.
    const double third = 10.0 / 3.0;
    const std::vector<Case> cases = {
        {"collinear lines extend one line", false, kBox, {M(0, 0), L(1, 0), L(2, 0), L(3, 0)}, {{0, 0}, {3, 0}}, {kL}},
        {"a line shorter than 1e-7 is ignored", false, kBox, {M(0, 0), L(5e-8, 5e-8)}, {{0, 0}}, {}},
        {"a line without a current point is ignored", false, kBox, {L(1, 1)}, {}, {}},
        {"a turning line is a new line", false, kBox, {M(0, 0), L(1, 0), L(1, 1)}, {{0, 0}, {1, 0}, {1, 1}}, {kL, kL}},
        {"a quad with its control on the chord is a line", false, kBox, {M(0, 0), Q(5, 0, 10, 0)}, {{0, 0}, {10, 0}},
         {kL}},
        {"a quad with its control at its start is a line", false, kBox, {M(0, 0), Q(0, 0, 10, 5)},
         {{0, 0}, {10, 5}}, {kL}},
        {"a quad ending at its start is ignored", false, kBox, {M(0, 0), Q(5, 5, 0, 0)}, {{0, 0}}, {}},
        {"a gentle quad is kept", false, kBox, {M(0, 0), Q(5, 10, 10, 0)}, {{0, 0}, {5, 10}, {10, 0}}, {kQ}},
        {"a cubic with its controls on the chord is a line", false, kBox, {M(0, 0), C(3, 0, 6, 0, 9, 0)},
         {{0, 0}, {9, 0}}, {kL}},
        {"a raised quadratic becomes that quadratic", false, kBox,
         {M(0, 0), C(third, 2 * third, 10 - third, 2 * third, 10, 0)}, {{0, 0}, {5, 10}, {10, 0}}, {kQ}},
        {"a closed cubic on a line is ignored", false, kBox, {M(0, 0), C(1, 1, 2, 2, 0, 0)}, {{0, 0}}, {}},
        // Clipper mode: a short quad bending more than 2 becomes a line,
        // normal mode keeps it below 4.
        {"clipper: a short sharp quad is a line", true, KWRect<double>(0, 0, 1000, 1000),
         {M(0, 0), Q(0.5, 0.625, 1, 0)}, {{0, 0}, {1, 0}}, {kL}},
        {"normal: the same quad is kept", false, KWRect<double>(0, 0, 1000, 1000), {M(0, 0), Q(0.5, 0.625, 1, 0)},
         {{0, 0}, {0.5, 0.625}, {1, 0}}, {kQ}},
        {"normal: a quad bending more than 4 is a line", false, kBox, {M(0, 0), Q(0.01, 0.05, 0.02, 0)},
         {{0, 0}, {0.02, 0}}, {kL}},
        // A quad that doubles back over the one before it, its chord clear
        // of that one's control polygon.
        {"normal: a quad doubling back is a line", false, kBox, {M(0, 0), Q(5, 10, 10, 0), Q(6, 9, 2, 3)},
         {{0, 0}, {5, 10}, {10, 0}, {2, 3}}, {kQ, kL}},
        {"clipper: the same quad is kept", true, kBox, {M(0, 0), Q(5, 10, 10, 0), Q(6, 9, 2, 3)},
         {{0, 0}, {5, 10}, {10, 0}, {6, 9}, {2, 3}}, {kQ, kQ}},
        {"a move drops a path left open", false, kBox, {M(0, 0), L(5, 5), M(1, 1)}, {{1, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new builder for each case means that no current point is left over from the one
        // before; the case that begins with a line relies on this.
        Builder b(c.clipper, 0, c.box);
        b.feed(c.elements);
        const Path& path = b.b->currentPath();
        ASSERT_EQ(pointsOf(path).size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_NEAR(path.points[static_cast<int>(i)].x, c.points[i].x, 1e-12) << i;
            EXPECT_NEAR(path.points[static_cast<int>(i)].y, c.points[i].y, 1e-12) << i;
        }
        EXPECT_EQ(primsOf(path), c.prims);
    }
}

TEST(VxGlyphOutline, SplitToQuadraticsFeedsTwoQuadsThroughTheBuilder)
{
    // A = (P0 + 3 P1) / 4, B = (P3 + 3 P2) / 4, M = (A + B) / 2: (A, M), then (B, P3).
    Builder b;
    // The split goes on from the current path, so a move has to set the start first, at the same
    // point as the first argument below.
    b.feed({M(0, 0)});
    b.b->splitToQuadratics(V2(0, 0), V2(0, 40), V2(40, 40), V2(40, 0));
    const Path& path = b.b->currentPath();
    EXPECT_EQ(primsOf(path), (std::vector<Path::Prim>{kQ, kQ}));
    // With these controls A is (0, 30), B is ((40 + 3 * 40) / 4, 30) = (40, 30) and M is (20, 30),
    // halfway between. M appears once, as the end of the first quadratic and the start of the
    // second.
    EXPECT_EQ(pointsOf(path), (std::vector<V2>{V2(0, 0), V2(0, 30), V2(20, 30), V2(40, 30), V2(40, 0)}));
}

TEST(VxGlyphOutline, ReverseCurrentPathReversesPointsAndPrimitives)
{
    Builder b;
    b.feed({M(0, 0), L(10, 0), Q(20, 10, 30, 0)});
    ASSERT_EQ(primsOf(b.b->currentPath()), (std::vector<Path::Prim>{kL, kQ}));
    b.b->reverseCurrentPath();
    const Path& path = b.b->currentPath();
    EXPECT_EQ(primsOf(path), (std::vector<Path::Prim>{kQ, kL}));
    // A quadratic's control stays between its two ends, so reversing both lists is enough: the
    // curve from (10, 0) over (20, 10) to (30, 0) now comes first and runs from (30, 0) to (10,
    // 0).
    EXPECT_EQ(pointsOf(path), (std::vector<V2>{V2(30, 0), V2(20, 10), V2(10, 0), V2(0, 0)}));
}

TEST(VxGlyphOutline, CurvesWithoutACurrentPointFailTheIndexCheck)
{
    Builder b;
    // A curve takes the last point of the path as its start, and an empty path has none. A line in
    // the same place is ignored, but a curve throws. The second call shows that the path is still
    // empty after the first.
    EXPECT_THROW(b.feed({Q(1, 1, 2, 0)}), KWBadIndexException);
    EXPECT_THROW(b.feed({C(1, 1, 2, 1, 3, 0)}), KWBadIndexException);
}

TEST(VxGlyphOutline, CubicsBecomeQuadratics)
{
    struct Case {
        const char* name;
        std::vector<TSPathElement> elements;
        // Each cubic is first cut in two, and each half goes on as two quadratics, which gives
        // four. The path then holds one start point plus a control and an end for each: 1 + 2 * 4
        // = 9 points.
        int quads;
    };
    const std::vector<Case> cases = {
        {"an arch splits at its middle", {M(0, 0), C(0, 30, 40, 30, 40, 0)}, 4},
        {"an S splits at its inflection", {M(0, 0), C(20, 30, 20, -30, 40, 0)}, 4},
        {"a closed cubic", {M(0, 0), C(30, 30, -30, 30, 0, 0)}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        b.feed(c.elements);
        const Path& path = b.b->currentPath();
        EXPECT_EQ(primsOf(path), std::vector<Path::Prim>(static_cast<std::size_t>(c.quads), kQ));
        ASSERT_EQ(path.points.count(), 1 + 2 * c.quads);
        const TSPoint end = c.elements.back().points[2];
        // Compared exactly: the last quadratic has to finish on the cubic's own end point, since
        // the closing of a loop depends on where its path ends.
        EXPECT_EQ(path.points[path.points.count() - 1], V2(end.x, end.y));
    }
}

TEST(VxGlyphOutline, PathsAreKeptOnlyWhenClosedWithEnoughPrimitives)
{
    struct Case {
        const char* name;
        std::vector<TSPathElement> elements;
        // How many paths are kept. Two lines are enough, as in the triangle, whose third side is
        // added later when the loop is closed; one line is not, because closing it would enclose
        // nothing.
        int paths;
    };
    const std::vector<Case> cases = {
        {"a triangle", {M(0, 0), L(10, 0), L(10, 10), Z()}, 1},
        {"one line", {M(0, 0), L(10, 0), Z()}, 0},
        {"left open", {M(0, 0), L(10, 0), L(10, 10)}, 0},
        {"two contours, one open", {M(0, 0), L(10, 0), L(10, 10), Z(), M(20, 0), L(30, 0), L(30, 10)}, 1},
        {"an open contour, then a closed one", {M(0, 0), L(10, 0), L(10, 10), M(20, 0), L(30, 0), L(30, 10), Z()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        b.feed(c.elements);
        EXPECT_EQ(b.b->paths.count(), c.paths);
    }

    // A move-to drops the open contour before it: the closed one keeps its
    // own three points and two primitives, not the open one's as well.
    Builder b;
    b.feed({M(0, 0), L(10, 0), L(10, 10), M(20, 0), L(30, 0), L(30, 10), Z()});
    ASSERT_EQ(b.b->paths.count(), 1);
    const Path& kept = b.b->paths[0];
    ASSERT_EQ(kept.points.count(), 3);
    EXPECT_EQ(kept.points[0], V2(20, 0));
    EXPECT_EQ(kept.points[2], V2(30, 10));
    EXPECT_EQ(kept.prims.count(), 2);
}

TEST(VxGlyphOutline, AGlyphWithoutContoursLeavesTheOutlineUntouched)
{
    VxOutline outline;
    // A point put in beforehand shows that the builder leaves existing contents alone. The glyph's
    // single line is never closed, so no path is kept and nothing is added.
    const int p = outline.addPoint({1, 2});
    VxGlyphListSource font(kBox);
    font.setGlyph(3, glyph({M(0, 0), L(1, 0)}));
    VxGlyphOutline b(&outline, font, 3, true, false, 0);
    EXPECT_EQ(b.paths.count(), 0);
    EXPECT_EQ(outline.numPoints(), 1);
    EXPECT_EQ(outline.points[p], V2(1, 2));
    EXPECT_EQ(outline.numEdges(), 0);
    EXPECT_EQ(outline.numLoops(), 0);
}

// Every loop is closed and runs round its edges back to its head.
int loopEdgeCount(const VxLoop* loop)
{
    int n = 0;
    const VxEdge* e = loop->head;
    // The count is capped so that a ring that misses its head ends in a failed check and not in an
    // endless walk. An open loop ends sooner, on a null next edge.
    do {
        ++n;
        e = e->nextEdge();
    } while (e && e != loop->head && n < 100000);
    EXPECT_EQ(e, loop->head) << "the loop is open";
    return n;
}

TEST(VxGlyphOutline, LoopsCloseByMergingOrByALine)
{
    struct Case {
        const char* name;
        std::vector<TSPathElement> elements;
        // Points include the controls of quadratics: the last case has three corners and one
        // control, but three edges. In the first case the fifth point falls on the first and is
        // merged with it, which leaves four.
        int points;
        int edges;
    };
    const std::vector<Case> cases = {
        {"back at the start: merged", {M(0, 0), L(10, 0), L(10, 10), L(0, 10), L(0, 0), Z()}, 4, 4},
        {"within 0.01 of the start: merged", {M(0, 0), L(10, 0), L(10, 10), L(0, 10), L(0.005, 0.0), Z()}, 4, 4},
        {"away from the start: a closing line", {M(0, 0), L(10, 0), L(10, 10), L(0, 10), Z()}, 4, 4},
        {"a quad closing onto the start", {M(0, 0), L(10, 0), L(10, 10), Q(0, 10, 0, 0), Z()}, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VxOutline outline;
        VxGlyphListSource font(kBox);
        font.setGlyph(1, glyph(c.elements));
        // The constructor does the whole job: it reads the glyph, builds the loops and adds them
        // to outline, so the checks can follow at once.
        VxGlyphOutline b(&outline, font, 1, false, false, 0);
        EXPECT_EQ(outline.numPoints(), c.points);
        EXPECT_EQ(outline.numEdges(), c.edges);
        ASSERT_EQ(outline.numLoops(), 1);
        EXPECT_TRUE(outline.loop(0)->closed);
        EXPECT_EQ(loopEdgeCount(outline.loop(0)), c.edges);
    }
}

// Clipper-mode paths carry one line per point, the last back to the first:
// linking the ends closes them, also when the last point lies within the
// merge distance of the first.
TEST(VxGlyphOutline, ClipperPathsCloseWithOneEdgePerPoint)
{
    // The first set ends 0.005 from its start, a distance at which an ordinary path would be
    // merged. Here the last line already closes the ring, so five points stay five points with
    // five edges.
    const std::vector<std::vector<V2>> cases = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.005}},
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1}},
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
    };
    for (const auto& points : cases) {
        SCOPED_TRACE(points.size());
        Builder b(true);
        setPaths(*b.b, {clipperPath(points)});
        // Called by hand, as the builder was made on an empty glyph. The hierarchy is a separate
        // step, and depth is read after it has run.
        b.b->buildLoops();
        ASSERT_EQ(b.outline.numLoops(), 1);
        EXPECT_EQ(b.outline.numPoints(), static_cast<int>(points.size()));
        EXPECT_EQ(b.outline.numEdges(), static_cast<int>(points.size()));
        EXPECT_TRUE(b.outline.loop(0)->closed);
        EXPECT_EQ(loopEdgeCount(b.outline.loop(0)), static_cast<int>(points.size()));
        EXPECT_NO_THROW(b.outline.buildLoopHierarchy());
        EXPECT_EQ(b.outline.loop(0)->depth, 1);
    }
}

TEST(VxGlyphOutline, SmoothJointsGetOneTangent)
{
    // Two quads meeting with slightly different tangents (within 0.001).
    VxOutline outline;
    VxGlyphListSource font(kBox);
    // The first curve ends in the direction (10, 0) and the second starts along (10, 0.0001), a
    // slope of 0.00001. The small kink is within the limit, so both edges take the mean direction,
    // with a slope of 0.000005.
    font.setGlyph(1, glyph({M(0, 0), Q(10, 10, 20, 10), Q(30, 10.0001, 40, 0), L(20, -20), Z()}));
    VxGlyphOutline b(&outline, font, 1, false, false, 0);
    ASSERT_GE(outline.numEdges(), 3);
    const VxEdge* first = outline.edge(0);
    const VxEdge* second = outline.edge(1);
    ASSERT_EQ(first->nextEdge(), second);
    const V2 t1 = first->tangent(1), t0 = second->tangent(0);
    EXPECT_NEAR(t1.x, t0.x, 1e-12);
    EXPECT_NEAR(t1.y, t0.y, 1e-12);
    EXPECT_NEAR(t1.y, 0.000005, 1e-7); // the mean of the two directions
}

TEST(VxGlyphOutline, ASegmentThroughAJointPullsTheJointBack)
{
    // Line 3 runs down x = 5 through the joint (5, 5) of lines 0 and 1.
    const std::vector<V2> touching = {{0, 0}, {5, 5}, {10, 0}, {5, 10}, {5, 0}};
    struct Case {
        const char* name;
        std::vector<V2> points;
        V2 joint;
    };
    std::vector<V2> crossed = touching;
    crossed.push_back({0, 5}); // line 4 also crosses line 0
    std::vector<V2> closed = touching;
    closed.push_back({0, 0}); // back to the start: lines 4 and 0 meet there
    const std::vector<Case> cases = {
        {"two crossings at a joint", touching, {4.95, 4.95}},
        {"closed on a repeated point", closed, {4.95, 4.95}},
        {"a third crossing leaves the path", crossed, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b;
        Path path = linePath(c.points);
        b.b->cleanupIntersections(path);
        EXPECT_NEAR(path.points[1].x, c.joint.x, 1e-12);
        EXPECT_NEAR(path.points[1].y, c.joint.y, 1e-12);
        for (int i = 0; i < path.points.count(); ++i)
            if (i != 1) {
                EXPECT_EQ(path.points[i], c.points[static_cast<std::size_t>(i)]);
            }
    }
}

TEST(VxGlyphOutline, PolyAreaIsTwiceTheArea)
{
    // The integer coordinates stand for thousandths of a unit: 1000 by 1000 is one unit on a side,
    // area 1, doubled 2. Counter-clockwise is positive, the reverse of signed_area in the geometry
    // tests.
    const std::vector<roofline::IntPoint> square = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    EXPECT_DOUBLE_EQ(polyArea(square), 2.0);
    const std::vector<roofline::IntPoint> reversed(square.rbegin(), square.rend());
    EXPECT_DOUBLE_EQ(polyArea(reversed), -2.0);
    EXPECT_EQ(polyArea({}), 0.0);
}

// The first point is repeated at the end, so all four sides are present as lines and the path ends
// where it began.
Path square(double x, double y, double side)
{
    return linePath({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}});
}

TEST(VxGlyphOutline, TheClipperKeepsLargeContoursAndDropsByAttempt)
{
    struct Case {
        const char* name;
        int attempt;
        std::vector<Path> paths;
        std::vector<double> sides; // of the squares kept, any order
    };
    std::vector<Path> ten;
    // The sides are 3 to 12, so the areas rise with i, and the squares stand 30 apart and cannot
    // merge. The share dropped in the cases is attempt - 2 tenths: none at attempt 2, three of ten
    // at attempt 5 (sides 3 to 5), seven at attempt 9 (sides 3 to 9).
    for (int i = 0; i < 10; ++i)
        ten.push_back(square(30.0 * i, 0, 3.0 + i));
    const std::vector<Case> cases = {
        {"doubled area 4.5 is dropped, 8 kept", 0, {square(0, 0, 1.5), square(10, 0, 2)}, {2}},
        // Kept whole (doubled area -198), the contour crosses itself at the
        // origin: of its two lobes the one of doubled area 2 is dropped after
        // clipping, the one of 200 (x from 0 to 10) stays.
        {"a lobe of doubled area 2 is dropped after clipping", 0,
         {linePath({{10, 10}, {10, -10}, {-1, 1}, {-1, -1}, {10, 10}})}, {10}},
        {"attempt 2 keeps all", 2, ten, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"attempt 5 keeps the largest 70 %", 5, ten, {6, 7, 8, 9, 10, 11, 12}},
        {"attempt 9 keeps the largest 30 %", 9, ten, {10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(true, c.attempt);
        setPaths(*b.b, c.paths);
        b.b->cleanupWithClipper();
        std::vector<double> sides;
        for (const Path& p : b.b->paths) {
            // Lines only, one per point.
            EXPECT_EQ(p.prims.count(), p.points.count());
            // For a square the width of the box is its side; for the contour that crosses itself
            // it is the x range of the lobe that stays.
            KWRect<double> box;
            for (const V2& q : p.points)
                box |= q;
            sides.push_back(box.width);
        }
        // The order in which contours come back is left open, so the widths are sorted before they
        // are compared with the ascending list.
        std::sort(sides.begin(), sides.end());
        ASSERT_EQ(sides.size(), c.sides.size());
        for (std::size_t i = 0; i < sides.size(); ++i)
            EXPECT_NEAR(sides[i], c.sides[i], 1e-9);
    }
}

// In clipper mode a quadratic is flattened with a depth limit set by the
// attempt: 10 for attempt 0, 2 for attempt 1 (eight pieces of this strongly
// curved arch), 1 for attempt 2 (four pieces), 10 again from attempt 3 (which
// also drops the smallest tenth of ten arches).
TEST(VxGlyphOutline, TheClipperFlattensCoarserOnTheSecondAndThirdAttempts)
{
    // The arch (x, 0) over (x + 50, 100) to (x + 100, 0), closed by a line back.
    const auto arch = [](double x) {
        Path p;
        p.points.resize(4, 4);
        p.points[0] = V2(x, 0);
        p.points[1] = V2(x + 50, 100);
        p.points[2] = V2(x + 100, 0);
        // The closing line needs an end point of its own, equal to the start, so the path has four
        // points for two primitives.
        p.points[3] = V2(x, 0);
        p.prims.resize(2, 2);
        p.prims[0] = kQ;
        p.prims[1] = kL;
        return p;
    };
    std::vector<int> counts;
    for (int attempt = 0; attempt <= 2; ++attempt) {
        Builder b(true, attempt, KWRect<double>(0, 0, 200, 200));
        setPaths(*b.b, {arch(0)});
        b.b->cleanupWithClipper();
        ASSERT_EQ(b.b->paths.count(), 1) << attempt;
        counts.push_back(b.b->paths[0].points.count());
    }
    // The arch's pieces, then the line's start (its end is the first point).
    EXPECT_EQ(counts[1], 8 + 1);
    // The pieces double with each level: a depth limit of 1 gives 4 and a limit of 2 gives 8. For
    // attempt 0 the test asks just for a finer result, not for a number.
    EXPECT_EQ(counts[2], 4 + 1);
    EXPECT_GT(counts[0], counts[1]);

    std::vector<Path> ten;
    // The arches are 100 wide and start 150 apart, so none merge and the number of paths is the
    // number kept.
    for (int i = 0; i < 10; ++i)
        ten.push_back(arch(150.0 * i));
    Builder b(true, 3, KWRect<double>(0, 0, 1600, 200));
    setPaths(*b.b, ten);
    b.b->cleanupWithClipper();
    ASSERT_EQ(b.b->paths.count(), 9);
    // The same point count as for attempt 0 shows that the flattening is as fine as it was there;
    // just the dropping of small contours differs.
    for (const Path& p : b.b->paths)
        EXPECT_EQ(p.points.count(), counts[0]);
}

TEST(VxGlyphOutline, TheClipperMergesOverlapsAndKeepsHoles)
{
    struct Case {
        const char* name;
        std::vector<TSPathElement> elements;
        std::vector<int> depths;
    };
    // The two overlapping squares both run clockwise and come out as one loop. The hole runs
    // counter-clockwise inside a clockwise square, and that is what keeps it open when the
    // contours are combined.
    const std::vector<Case> cases = {
        {"two overlapping squares",
         {M(0, 0), L(0, 20), L(20, 20), L(20, 0), Z(), M(10, 10), L(10, 30), L(30, 30), L(30, 10), Z()},
         {1}},
        {"a square with a hole",
         {M(0, 0), L(0, 30), L(30, 30), L(30, 0), Z(), M(10, 10), L(20, 10), L(20, 20), L(10, 20), Z()},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VxOutline outline;
        VxGlyphListSource font(kBox);
        font.setGlyph(1, glyph(c.elements));
        VxGlyphOutline b(&outline, font, 1, false, true, 0);
        ASSERT_EQ(outline.numLoops(), static_cast<int>(c.depths.size()));
        std::vector<int> depths;
        for (const VxLoop* loop : outline.loops) {
            EXPECT_TRUE(loop->closed);
            depths.push_back(loop->depth);
            KWArray<PlaneBezier> curves;
            convertFromLoopToBezier(const_cast<VxLoop*>(loop), curves);
            // Each loop is measured on its own and gives 1, holes included, so nesting has to be
            // read from depth and not from the sign of the winding.
            EXPECT_EQ(winding(curves, 5), 1);
        }
        std::sort(depths.begin(), depths.end());
        EXPECT_EQ(depths, c.depths);
        EXPECT_EQ(outline.numEdges(), outline.numPoints());
    }
}

TEST(VxGlyphOutline, TouchingPointsAreNudged)
{
    struct Case {
        const char* name;
        // The box of the font alone; points may lie outside it. In the second case they reach 80
        // against a box of 10, and the shared point (40, 40) is still found and moves by a
        // twentieth of (40, 20) to (42, 41).
        KWRect<double> box;
        std::vector<Path> paths;
        std::vector<std::vector<V2>> expected;
    };
    // A vertex too near another point or edge moves a twentieth of the way to the midpoint of its
    // two neighbours. For (10, 10) between (10, 20) and (20, 10) the midpoint is (15, 15), so it
    // moves by 0.25 to (10.25, 10.25). Of two contours sharing a point, the first stays and the
    // second moves.
    const std::vector<Case> cases = {
        {"a vertex shared by two contours: the second moves",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), linePath({{10, 10}, {20, 10}, {20, 20}, {10, 20}})},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10.25, 10.25}, {20, 10}, {20, 20}, {10, 20}}}},
        {"shared points outside the font's box are found",
         KWRect<double>(0, 0, 10, 10),
         {linePath({{0, 0}, {40, 40}, {0, 40}}), linePath({{40, 40}, {80, 40}, {80, 80}})},
         {{{0, 0}, {40, 40}, {0, 40}}, {{42, 41}, {80, 40}, {80, 80}}}},
        {"a vertex 0.4 from an edge of its own contour moves",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {5, 0.4}, {0, 10}})},
         {{{0, 0}, {10, 0}, {10, 10}, {5, 0.88}, {0, 10}}}},
        {"a vertex 0.5 from an edge of its own contour stays",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {5, 0.5}, {0, 10}})},
         {{{0, 0}, {10, 0}, {10, 10}, {5, 0.5}, {0, 10}}}},
        {"a vertex 0.3 from an overlapping contour's edge moves",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), linePath({{5, 10.3}, {12, 12}, {12, 5}})},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5.35, 10.21}, {12, 12}, {12, 5}}}},
        {"a vertex 0.5 from an overlapping contour's edge stays",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), linePath({{5, 10.5}, {12, 12}, {12, 5}})},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5, 10.5}, {12, 12}, {12, 5}}}},
        {"a contour closed on a repeated point is one vertex there",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}})},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
        {"both copies of a repeated end point move as one, between the real neighbours",
         KWRect<double>(0, 0, 100, 100),
         {linePath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), linePath({{5, 10.3}, {12, 12}, {12, 5}, {5, 10.3}})},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{5.35, 10.21}, {12, 12}, {12, 5}, {5.35, 10.21}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(false, 0, c.box);
        setPaths(*b.b, c.paths);
        // The distances bracket the limit: 0.3 and 0.4 move a vertex, 0.5 does not. On a contour
        // closed by a repeated point both copies count as one vertex: (5, 10.3) has the neighbours
        // (12, 12) and (12, 5), not its own copy, and moves by a twentieth of (7, -1.8), which is
        // (0.35, -0.09).
        b.b->cleanupVertexIntersections();
        ASSERT_EQ(b.b->paths.count(), static_cast<int>(c.expected.size()));
        for (std::size_t j = 0; j < c.expected.size(); ++j) {
            const Path& p = b.b->paths[static_cast<int>(j)];
            ASSERT_EQ(p.points.count(), static_cast<int>(c.expected[j].size()));
            for (std::size_t k = 0; k < c.expected[j].size(); ++k) {
                EXPECT_NEAR(p.points[static_cast<int>(k)].x, c.expected[j][k].x, 1e-12) << j << " " << k;
                EXPECT_NEAR(p.points[static_cast<int>(k)].y, c.expected[j][k].y, 1e-12) << j << " " << k;
            }
        }
    }
}

TEST(VxGlyphOutline, JitterIsFixedAndShiftsDownAndLeft)
{
    auto make = [](VxOutline& o) {
        o.roundedRectangle(40, 20, 5);
    };
    VxOutline a, b;
    make(a);
    make(b);
    KWRect<double> box;
    ASSERT_TRUE(a.bbox(box));
    // Taken before the jitter, which moves the points and with them the box. s is a hundredth of
    // the diagonal: for a box of 40 by 20 it is about 0.447, so each coordinate may shift by -0.67
    // to -0.22.
    const double s = 0.01 * std::sqrt(box.width * box.width + box.height * box.height);
    jitterOutline(&a, 0.01);
    jitterOutline(&b, 0.01);
    VxOutline plain;
    make(plain);
    // Equal shifts on all points would be a mere translation, so at least one point has to move
    // differently from the first.
    bool anyDiffer = false;
    for (int i = 0; i < a.numPoints(); ++i) {
        // Two outlines built alike have to come out alike, so the shifts must not depend on a seed
        // or state that changes between calls.
        EXPECT_EQ(a.points[i], b.points[i]);
        for (int axis = 0; axis < 2; ++axis) {
            const double d = a.points[i][axis] - plain.points[i][axis];
            EXPECT_GE(d, -1.5 * s - 1e-12);
            EXPECT_LE(d, -0.5 * s + 1e-12);
        }
        if (i > 0 && a.points[i] - plain.points[i] != a.points[0] - plain.points[0])
            anyDiffer = true;
    }
    EXPECT_TRUE(anyDiffer);
}

// Installed faces at the extrusion size.
std::shared_ptr<TSFontData> face(const char* postScriptName)
{
    const TSFontFace* f = TSFontCatalog::shared().findPostScriptName(postScriptName);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return. Callers have to check for null themselves before they use the data.
    EXPECT_NE(f, nullptr) << postScriptName << " is not installed (fonts-dejavu-core, fonts-urw-base35)";
    return f ? TSFontData::forFace(*f) : nullptr;
}

std::string streamText(const VxOutline& outline)
{
    // The whole outline as text, so that one string comparison covers everything that writeObject
    // puts out.
    std::ostringstream s;
    VxOutputStream out(s);
    writeObject(out, const_cast<VxOutline*>(&outline));
    return s.str();
}

TEST(VxGlyphOutline, GlyphsOfInstalledFacesNest)
{
    struct Case {
        const char* font;
        char32_t character;
        bool clipper;
        // One entry per loop, in ascending order: 1 is an outer contour, 2 a counter inside one.
        // An o has one counter, an 8 has two, and an i has two outer contours, its stem and its
        // dot.
        std::vector<int> depths;
    };
    const std::vector<Case> cases = {
        {"DejaVuSans", U'o', false, {1, 2}},   {"DejaVuSans", U'A', false, {1, 2}},
        {"DejaVuSans", U'8', false, {1, 2, 2}}, {"DejaVuSans", U'g', false, {1, 2}},
        {"DejaVuSans", U'i', false, {1, 1}},   {"DejaVuSans", U'8', true, {1, 2, 2}},
        {"NimbusSans-Regular", U'o', false, {1, 2}}, {"NimbusSans-Regular", U'A', false, {1, 2}},
        {"NimbusSans-Regular", U'8', false, {1, 2, 2}}, {"NimbusSans-Regular", U'&', true, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + static_cast<char>(c.character) + (c.clipper ? " clipper" : ""));
        const auto data = face(c.font);
        ASSERT_TRUE(data);
        VxFontGlyphSource font(data, 72);
        VxOutline outline;
        VxGlyphOutline b(&outline, font, data->glyphForCharacter(c.character), false, c.clipper, 0);
        std::vector<int> depths;
        for (const VxLoop* loop : outline.loops) {
            EXPECT_TRUE(loop->closed);
            depths.push_back(loop->depth);
            KWArray<PlaneBezier> curves;
            convertFromLoopToBezier(const_cast<VxLoop*>(loop), curves);
            EXPECT_EQ(winding(curves, 5), 1);
            // Depth alone would not show that the parent link agrees with it; a counter has to
            // hang directly below an outer contour.
            if (loop->depth == 2) {
                EXPECT_EQ(loop->parent->depth, 1);
            }
        }
        std::sort(depths.begin(), depths.end());
        EXPECT_EQ(depths, c.depths);
        // The outline lies in the font's box at 72 points.
        KWRect<double> box;
        ASSERT_TRUE(outline.bbox(box));
        const KWRect<double> fontBox = font.boundingBox();
        EXPECT_GE(box.x, fontBox.x - 1);
        EXPECT_LE(box.x + box.width, fontBox.x + fontBox.width + 1);
        // With a size of 72 these limits catch an outline at the wrong scale, which the depth
        // checks would let through.
        EXPECT_GT(box.height, 10);
        EXPECT_LT(box.height, 72);
    }
}

// One face's glyph outlines built on eight threads at once come out as on
// one thread.
TEST(VxGlyphOutline, OneFaceOnEightThreads)
{
    const auto data = face("NimbusSans-Regular");
    ASSERT_TRUE(data);
    const std::u32string text = U"Ag&8Bo%Q";
    auto build = [&](char32_t ch, bool clipper) {
        // The font source and the outline belong to this one call. Of the font objects only data
        // is shared by the threads, so a difference in the text points to building on shared face
        // data.
        VxFontGlyphSource font(data, 72);
        VxOutline outline;
        VxGlyphOutline b(&outline, font, data->glyphForCharacter(ch), false, clipper, 0);
        return streamText(outline);
    };
    // Filled on this thread before the others start, with the plain and the clipper result side by
    // side: letter c is at 2 * c without the clipper and at 2 * c + 1 with it.
    std::vector<std::string> expected;
    for (char32_t ch : text)
        for (bool clipper : {false, true})
            expected.push_back(build(ch, clipper));
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    // All eight inner lists exist before the first thread starts, and each thread appends to its
    // own, so no lock is needed.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // All threads wait here for the last to arrive, so that the builds overlap in time and
            // do not run one after the other.
            start.arrive_and_wait();
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = 0; i < text.size(); ++i)
                    for (bool clipper : {false, true})
                        got[static_cast<std::size_t>(t)].push_back(
                            build(text[(i + static_cast<std::size_t>(t)) % text.size()], clipper));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(got[static_cast<std::size_t>(t)].size(), 3 * 2 * text.size());
        for (std::size_t k = 0; k < got[static_cast<std::size_t>(t)].size(); ++k) {
            // Works back from a result's position to its letter. Thread t began at letter t, so
            // for t = 3 and k = 5, i is 2 and ch is 5, the letter o; the odd k means clipper mode,
            // and the match is expected[11]. The offset has the threads start on different glyphs.
            const std::size_t i = (k / 2) % text.size();
            const std::size_t ch = (i + static_cast<std::size_t>(t)) % text.size();
            EXPECT_EQ(got[static_cast<std::size_t>(t)][k], expected[2 * ch + k % 2]) << t << " " << k;
        }
    }
}

} // namespace glyphoutlinetest
