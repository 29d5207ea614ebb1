// The medial axis of outlines: shoe sets and their segments, the skeleton
// they are flattened into, the link from skeleton vertices back to the
// curves, and the library's assertions as exceptions.

#include <Vantrix/VxDebug.h>
#include <Vantrix/VxSkeletonBisector.h>

#include <kernwell/KWException.h>

#include <roofline/AssertHandler.h>
#include <roofline/KineticSLGraph.h>
#include <roofline/StraightSkeleton.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vxskeletonbisector_test {

using V2 = KWVector2<double>;

void addPolygon(VxOutline& o, const std::vector<V2>& pts)
{
    const int first = o.numPoints();
    for (const V2& p : pts)
        o.addPoint(p);
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < n; ++i)
        o.addLine(first + i, first + (i + 1) % n);
}

std::vector<V2> square(double x0, double y0, double size)
{
    return {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
}

int corners(const VxShoeSet& set, int side)
{
    int n = 0;
    for (const VxLoopSegment* s : set.segments)
        n += !s->edge && s->sides[side].pointIndex >= 0;
    return n;
}

TEST(VxSkeletonBisector, SquareHasFourCornerShoesOnTheOutsideOnly)
{
    VxOutline o;
    addPolygon(o, square(0, 0, 10));
    o.buildLoopHierarchy();
    VxShoeSet root(&o);
    ASSERT_EQ(root.children.count(), 1);
    const VxShoeSet& set = *root.children[0];
    EXPECT_EQ(set.segments.count(), 8);
    EXPECT_EQ(corners(set, 1), 4);
    EXPECT_EQ(corners(set, 0), 0);
    // The loop's inner sides bound its own set; the outer sides (edges and
    // corners) bound the root's region.
    EXPECT_EQ(set.shoes.count(), 4);
    EXPECT_EQ(root.shoes.count(), 8);
    for (int i = 0; i < root.shoes.count(); ++i)
        EXPECT_EQ(root.shoes[i].segment->setIndex, i);
    // Walking the inside skips the corners; walking the outside visits them.
    VxShoe inside(set.segments[0], 0);
    EXPECT_FALSE(inside.next().isCorner());
    EXPECT_EQ(inside.next().segment->edge, set.segments[0]->edge->nextEdge());
    VxShoe outside(set.segments[0], 1);
    EXPECT_TRUE(outside.prev().isCorner());
    // A corner sweeps a quarter turn between its two edges' outer normals.
    const VxShoe corner = outside.prev();
    EXPECT_NEAR(std::fabs(corner.shoe().sweepAngle), M_PI / 2, 1e-12);
    EXPECT_THROW(corner.curvature(0.5), VxMedialAxisException);
    // Inner normals point into the square.
    const V2 n = inside.normal(0.5), p = inside.interpolate(0.5);
    const V2 c(5 - p.x, 5 - p.y);
    EXPECT_GT(n.x * c.x + n.y * c.y, 0);
}

TEST(VxSkeletonBisector, RoundedRectangleJoinsSmoothlyWithoutCorners)
{
    VxOutline o;
    o.roundedRectangle(8, 4, 1);
    o.buildLoopHierarchy();
    VxShoeSet root(&o);
    ASSERT_EQ(root.children.count(), 1);
    const VxShoeSet& set = *root.children[0];
    EXPECT_EQ(corners(set, 0) + corners(set, 1), 0);
    for (const VxLoopSegment* s : set.segments)
        EXPECT_TRUE(s->sides[0].smoothAtStart || s->sides[1].smoothAtStart) << s->startParam;
    root.constructSkeleton();
    ASSERT_NE(root.skeleton, nullptr);
    ASSERT_NE(root.skeleton->skeleton, nullptr);
    EXPECT_FALSE(root.skeleton->skeleton->getInputEdgeFaceMap().empty());
}

TEST(VxSkeletonBisector, EveryInputEdgeLandsOnAShoeOfItsLoop)
{
    struct Case {
        const char* name;
        std::vector<std::vector<V2>> loops;
    };
    const std::vector<Case> cases = {
        {"square", {square(0, 0, 10)}},
        {"square with hole", {square(0, 0, 6), square(2, 2, 2)}},
        {"L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}},
        {"two squares", {square(0, 0, 1), square(3, 0, 1)}},
    };
    for (const Case& c : cases) {
        VxOutline o;
        for (const auto& l : c.loops)
            addPolygon(o, l);
        o.buildLoopHierarchy();
        VxShoeSet root(&o);
        root.constructSkeleton();
        ASSERT_NE(root.skeleton, nullptr) << c.name;
        const CurveToSkeleton& cts = *root.skeleton;
        ASSERT_NE(cts.skeleton, nullptr) << c.name;
        const auto& faces = cts.skeleton->getInputEdgeFaceMap();
        EXPECT_FALSE(faces.empty());
        for (const auto& [key, face] : faces) {
            double t0 = -1, t1 = -1;
            const VxShoe shoe = cts.getShoeForInputVertices(key, t0, t1);
            ASSERT_NE(shoe.segment, nullptr) << c.name << " " << key.first << "-" << key.second;
            ASSERT_TRUE(shoe.segment->edge) << c.name;
            // The parameters put p and q where the skeleton has them.
            const KWVector4<double> a = cts.fromSkeleton.transform(cts.points[key.first].position);
            const V2 pa = shoe.segment->edge->interpolate(t0);
            EXPECT_NEAR(pa.x, a.x / a.w, 1e-9) << c.name;
            EXPECT_NEAR(pa.y, a.y / a.w, 1e-9) << c.name;
            const KWVector4<double> b = cts.fromSkeleton.transform(cts.points[key.second].position);
            const V2 pb = shoe.segment->edge->interpolate(t1);
            EXPECT_NEAR(pb.x, b.x / b.w, 1e-9) << c.name;
            EXPECT_NEAR(pb.y, b.y / b.w, 1e-9) << c.name;
        }
        // Skeleton space is the unit square: the outline's box maps into it.
        KWRect<double> box;
        ASSERT_TRUE(o.bbox(box));
        const KWVector4<double> lo = cts.toSkeleton.transform(V2(box.x, box.y));
        EXPECT_GE(lo.x, -1e-12);
        EXPECT_GE(lo.y, -1e-12);
    }
}

TEST(VxSkeletonBisector, EmptyOutlinesHaveNoShoesAndNoSkeleton)
{
    VxOutline o;
    VxShoeSet root(&o);
    EXPECT_EQ(root.shoes.count(), 0);
    root.constructSkeleton();
    EXPECT_EQ(root.skeleton, nullptr);
    VxLoop loop;
    EXPECT_EQ(root.addLoop(VxLoopPtr(&loop)), nullptr);
}

TEST(VxSkeletonBisector, LibraryAssertionsBecomeRooflineExceptions)
{
    try {
        roofline::AssertHandler::callAssertFailed("Some.cpp", 12, "a < b");
        FAIL() << "no exception";
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.message().toUTF8(), "Roofline -- a < b");
        EXPECT_EQ(e.line(), 12);
    }
    // Crossing loops are reported, never skeletonised.
    VxOutline o;
    addPolygon(o, square(0, 0, 4));
    addPolygon(o, square(2, 2, 4));
    o.buildLoopHierarchy();
    VxShoeSet root(&o);
    try {
        root.constructSkeleton();
        FAIL() << "crossing loops were skeletonised";
    } catch (const KWAssertionException& e) {
        EXPECT_EQ(e.message().toUTF8().rfind("Roofline -- ", 0), 0u) << e.message().toUTF8();
    }
}

TEST(VxSkeletonBisector, ShoeSidesMirrorParametersAndNormals)
{
    VxOutline o;
    addPolygon(o, square(0, 0, 10));
    o.buildLoopHierarchy();
    VxShoeSet root(&o);
    VxLoopSegment* s = root.children[0]->segments[0];
    const VxShoe a(s, 0), b(s, 1);
    for (double t : {0.0, 0.25, 1.0}) {
        const V2 pa = a.interpolate(t), pb = b.interpolate(1 - t);
        EXPECT_EQ(pa, pb);
        const V2 na = a.normal(t), nb = b.normal(1 - t);
        EXPECT_NEAR(na.x, -nb.x, 1e-15);
        EXPECT_NEAR(na.y, -nb.y, 1e-15);
    }
    EXPECT_THROW(VxShoe(s, 2).shoe(), VxMedialAxisException);
    V2 foot;
    double t = 0, d = 0;
    a.signedDistance(V2(5, 5), foot, t, d);
    EXPECT_NEAR(std::fabs(d), 5, 1e-12);
    EXPECT_GT(d, 0); // inside is the side the inner normal points to
}

// A line shorter than the point tolerance (1e-8 of the outline's size)
// loses one end to the filters, so the input edge over it spans three
// segments and lands on no shoe: the check after matching reports that
// instead of handing out a skeleton whose edges miss their curves.
TEST(VxSkeletonBisector, AnEdgeSpanningThreeSegmentsHasNoShoe)
{
    const struct {
        const char* name;
        std::vector<V2> loop;
        bool fails;
    } cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
        {"side cut in three", {{0, 0}, {10, 0}, {10, 5}, {10, 5 + 1e-9}, {10, 10}, {0, 10}}, true},
        {"short line at a corner", {{0, 0}, {10, 0}, {10, 1e-8}, {10, 10}, {0, 10}}, true},
        {"short kink", {{0, 0}, {10, 0}, {10, 5}, {10 + 1e-9, 5 + 1e-9}, {10, 10}, {0, 10}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VxOutline o;
        addPolygon(o, c.loop);
        o.buildLoopHierarchy();
        VxShoeSet root(&o);
        if (!c.fails) {
            EXPECT_NO_THROW(root.constructSkeleton());
            continue;
        }
        try {
            root.constructSkeleton();
            ADD_FAILURE() << "no exception";
        } catch (const VxMedialAxisException& e) {
            ADD_FAILURE() << e.message().toUTF8();
        } catch (const KWException& e) {
            EXPECT_EQ(e.message().toUTF8(), "VxShoe: shoe does not exist in verifyShoeSet");
        }
    }
}

// The top of a box is an arch (a quad) whose curvature peaks at its middle,
// so it is cut there into two segments. The join at the cut is smooth on one
// side only: side 1 when the curvature there is positive, side 0 otherwise,
// so an arch bulging out and one dipping in are smooth on opposite sides. A
// peak within 1e-7 of an edge's start is dropped, leaving the edge one
// segment.
TEST(VxSkeletonBisector, EdgesAreCutAtTheirCurvaturePeaksSmoothOnOneSide)
{
    struct Case {
        const char* what;
        V2 s, c, e;
        int pieces;
    };
    const Case cases[] = {
        {"bulging out", V2(2, 2), V2(1, 3), V2(0, 2), 2},
        {"dipping in", V2(2, 2), V2(1, 1), V2(0, 2), 2},
        {"peak 5e-8 after the start", V2(2, 2), V2(1, 2), V2(5e-8, 3), 1},
        {"peak 1e-3 after the start", V2(2, 2), V2(1, 2), V2(1e-3, 3), 2},
    };
    std::vector<double> cutCurvatures;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VxOutline o;
        const int a = o.addPoint(V2(0, 0)), b = o.addPoint(V2(2, 0));
        const int s = o.addPoint(k.s), c = o.addPoint(k.c), e = o.addPoint(k.e);
        // The floor, the right wall, the arch, and back down to the start.
        o.addLine(a, b);
        o.addLine(b, s);
        o.addQuad(s, c, e);
        o.addLine(e, a);
        o.buildLoopHierarchy();
        VxShoeSet root(&o);
        ASSERT_EQ(root.children.count(), 1);
        const VxShoeSet& set = *root.children[0];
        std::vector<VxLoopSegment*> arch;
        for (VxLoopSegment* seg : set.segments)
            if (seg->edge && seg->edge->numPoints() == 3)
                arch.push_back(seg);
        ASSERT_EQ(static_cast<int>(arch.size()), k.pieces);
        EXPECT_EQ(arch.front()->startParam, 0);
        EXPECT_EQ(arch.back()->endParam, 1);
        if (k.pieces < 2 || k.c.y == 2)
            continue;
        VxLoopSegment* first = arch[0];
        VxLoopSegment* second = arch[1];
        ASSERT_EQ(second->prev, first);
        EXPECT_NEAR(first->endParam, 0.5, 1e-12);
        const double kappa = first->edge->curvature(first->endParam);
        ASSERT_NE(kappa, 0);
        cutCurvatures.push_back(kappa);
        EXPECT_EQ(first->sides[0].smoothAtEnd, kappa <= 0);
        EXPECT_EQ(second->sides[0].smoothAtStart, kappa <= 0);
        EXPECT_EQ(first->sides[1].smoothAtStart, kappa > 0);
        EXPECT_EQ(second->sides[1].smoothAtEnd, kappa > 0);
        // On the other side the join is smooth for a circle whose radius
        // times the curvature there (|κ| = 1 for these arches) is below 1,
        // and that answer is kept.
        ASSERT_NEAR(std::fabs(kappa), 1, 1e-12);
        const int rough = kappa > 0 ? 0 : 1;
        VxShoe shoe(first, rough);
        const int atCut = rough == 0 ? 1 : 0; // side 1 runs backwards: the cut is its start
        EXPECT_FALSE(shoe.smooth(atCut));
        EXPECT_FALSE(shoe.smooth(atCut, 2.0));
        EXPECT_FALSE(shoe.smooth(atCut)) << "a failed test keeps nothing";
        EXPECT_TRUE(shoe.smooth(atCut, 0.5));
        EXPECT_TRUE(shoe.smooth(atCut)) << "a passed test is kept";
    }
    ASSERT_EQ(cutCurvatures.size(), 2u);
    EXPECT_LT(cutCurvatures[0] * cutCurvatures[1], 0) << "the two arches turn opposite ways";
}

// A line running smoothly into an arch: the join is smooth on both sides
// unless the curvature test of the segment clears one. With the line's
// curvature 0 above the arch's start curvature −√2/8 and the arch's
// curvature rising there (its derivative 3√2/16 > 0), the side-0 flags go
// (side 1 when the loop runs the other way, arch before line). An arch
// whose curvature is flat at its start (derivative 0) keeps both sides.
TEST(VxSkeletonBisector, ACurvatureTestClearsOneSideOfASmoothJoin)
{
    struct Case {
        const char* what;
        V2 end; // the arch (2, 1) over (3, 2) to end
        bool oneSideCleared;
    };
    const Case cases[] = {{"curvature rising into the arch", V2(4, 4), true},
                          {"curvature flat at the arch's start", V2(3, 4), false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VxOutline o;
        const int a = o.addPoint(V2(0, -1)), b = o.addPoint(V2(2, 1)), c = o.addPoint(V2(3, 2));
        const int e = o.addPoint(k.end), f = o.addPoint(V2(0, 4));
        o.addLine(a, b);
        o.addQuad(b, c, e);
        o.addLine(e, f);
        o.addLine(f, a);
        o.buildLoopHierarchy();
        VxShoeSet root(&o);
        ASSERT_EQ(root.children.count(), 1);
        VxLoopSegment* arch = nullptr;
        for (VxLoopSegment* seg : root.children[0]->segments)
            if (seg->edge && seg->edge->numPoints() == 3) {
                ASSERT_EQ(arch, nullptr) << "the arch is one segment";
                arch = seg;
            }
        ASSERT_NE(arch, nullptr);
        // The line's segment on the other side of the join, in loop order.
        const bool lineFirst = arch->prev && arch->prev->edge && arch->prev->edge->numPoints() == 2;
        VxLoopSegment* before = lineFirst ? arch->prev : arch;
        VxLoopSegment* after = lineFirst ? arch : arch->next;
        ASSERT_TRUE(before && after && before->edge && after->edge);
        ASSERT_EQ(after->prev, before);
        ASSERT_EQ(after->edge->startBend(1e-5f), 0) << "a smooth join";
        const int cleared = !k.oneSideCleared ? -1 : (lineFirst ? 0 : 1);
        EXPECT_EQ(after->sides[0].smoothAtStart, cleared != 0);
        EXPECT_EQ(before->sides[0].smoothAtEnd, cleared != 0);
        EXPECT_EQ(after->sides[1].smoothAtEnd, cleared != 1);
        EXPECT_EQ(before->sides[1].smoothAtStart, cleared != 1);
    }
}

// The four clearing conditions of a smooth join, with a the curvature of
// the previous edge at its segment's end, b this edge's at its segment's
// start and c, d their derivatives there. Arch A, (0, 0) over (1, 1) to
// (2, 0), curves with a > 0 everywhere, rising before its middle and falling
// after; arch B, (2, 0) over (3, −1) to (4, 0), is its mirror (negative,
// falling, then rising). Each meets the other with the same tangent.
//   A then B, a > b: side 0 goes when d > 0 (B past its middle), side 1 when
//   c > 0 (A before its middle). B then A, b > a: side 0 goes when c < 0 (B
//   before its middle), side 1 when d < 0 (A past its middle).
TEST(VxSkeletonBisector, EachCurvatureConditionClearsItsSide)
{
    struct Case {
        const char* what;
        bool archAFirst;
        double prevEnd, thisStart;
        bool keeps0, keeps1;
    };
    const Case cases[] = {
        {"A then B, both before their middles: c > 0 clears side 1", true, 0.25, 0.25, true, false},
        {"A then B, both past their middles: d > 0 clears side 0", true, 0.75, 0.75, false, true},
        {"A then B, A past and B before its middle: both kept", true, 0.75, 0.25, true, true},
        {"B then A, both before their middles: c < 0 clears side 0", false, 0.25, 0.25, false, true},
        {"B then A, both past their middles: d < 0 clears side 1", false, 0.75, 0.75, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        VxOutline o;
        const double shift = k.archAFirst ? 0 : 4; // A follows B's end when it comes second
        const int a0 = o.addPoint(V2(shift, 0)), a1 = o.addPoint(V2(shift + 1, 1)), a2 = o.addPoint(V2(shift + 2, 0));
        const int b0 = o.addPoint(V2(2, 0)), b1 = o.addPoint(V2(3, -1)), b2 = o.addPoint(V2(4, 0));
        VxEdge* archA = o.edge(o.addQuad(a0, a1, a2));
        VxEdge* archB = o.edge(o.addQuad(b0, b1, b2));
        VxEdge* first = k.archAFirst ? archA : archB;
        VxEdge* second = k.archAFirst ? archB : archA;
        first->setNext(second);
        ASSERT_EQ(second->startBend(1e-5f), 0) << "the arches meet smoothly";
        ASSERT_GT(archA->curvature(0.5), 0);
        ASSERT_LT(archB->curvature(0.5), 0);

        VxLoopSegment before, after;
        before.outline = after.outline = &o;
        before.edge = VxEdgePtr(first);
        after.edge = VxEdgePtr(second);
        before.endParam = k.prevEnd;
        after.startParam = k.thisStart;
        before.next = &after;
        after.prev = &before;
        after.init();
        EXPECT_EQ(after.sides[0].smoothAtStart, k.keeps0);
        EXPECT_EQ(before.sides[0].smoothAtEnd, k.keeps0);
        EXPECT_EQ(after.sides[1].smoothAtEnd, k.keeps1);
        EXPECT_EQ(before.sides[1].smoothAtStart, k.keeps1);
    }
}

// Walking past one empty side is allowed, past two it is an error, and a
// missing neighbour is one too; side 1 walks the other way. A corner shoe's
// foot is the corner, its parameter the angle from the start normal over the
// sweep, inside the shoe's range or not.
TEST(VxSkeletonBisector, WalksPastOneEmptySideAndCornerFeetFollowTheSweep)
{
    const auto message = [](const std::function<void()>& walk) {
        try {
            walk();
        } catch (const VxMedialAxisException& e) {
            return e.message().toUTF8();
        }
        return std::string("no exception");
    };
    VxLoopSegment s, empty1, empty2;
    EXPECT_EQ(message([&] { VxShoe(&s, 0).next(); }), "next: null pointer");
    EXPECT_EQ(message([&] { VxShoe(&s, 0).prev(); }), "prev: null pointer");
    s.next = &empty1;
    EXPECT_EQ(message([&] { VxShoe(&s, 0).next(); }), "next: null pointer") << "past the empty side: nothing";
    empty1.next = &empty2;
    EXPECT_EQ(message([&] { VxShoe(&s, 0).next(); }), "next: two empty shoes in a row");
    EXPECT_EQ(message([&] { VxShoe(&s, 1).prev(); }), "prev: two empty shoes in a row") << "side 1 swaps them";
    empty2.sides[0].pointIndex = 3; // a corner on side 0 is no empty side there
    EXPECT_EQ(VxShoe(&s, 0).next().segment, &empty2);
    EXPECT_EQ(message([&] { VxShoe(&s, 1).prev(); }), "prev: two empty shoes in a row");

    VxOutline o;
    o.addPoint(V2(2, 3));
    VxLoopSegment corner;
    corner.outline = &o;
    corner.sides[1].pointIndex = 0;
    corner.sides[1].startNormal = V2(0, 1); // φ = atan2(x, y) = 0
    corner.sides[1].sweepAngle = M_PI / 2;
    const VxShoe shoe(&corner, 1);
    const struct {
        V2 towards;
        double t;
        bool inside;
    } cases[] = {{V2(1, 1), 0.5, true}, {V2(1, 0), 1.0, true}, {V2(0, 1), 0.0, true}, {V2(-1, 1), -0.5, false}};
    for (const auto& c : cases) {
        V2 foot(-1, -1);
        double t = -7;
        EXPECT_EQ(shoe.foot(V2(2 + c.towards.x, 3 + c.towards.y), foot, t), c.inside) << c.t;
        EXPECT_EQ(foot, V2(2, 3));
        EXPECT_NEAR(t, c.t, 1e-12);
    }
    EXPECT_EQ(shoe.point(), &o.points[0]);
    EXPECT_EQ(VxShoe(&corner, 0).point(), nullptr) << "no corner on side 0";
}

namespace {

// Runs build with standard error going to a file; answers what it wrote.
std::string standardErrorOf(const std::function<void()>& build)
{
    char path[] = "/tmp/vxskeletonbisector-trace-XXXXXX";
    const int fd = ::mkstemp(path);
    const int saved = ::dup(2);
    std::fflush(stderr);
    ::dup2(fd, 2);
    build();
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::unlink(path);
    return text.str();
}

// In a fresh process: the switches on, the traces of a square and an arch
// checked; exits 0 with "traced" when both read as they should.
[[noreturn]] void traceSquareAndArch()
{
    ::setenv("VANTRIX_DEBUG", "VxShoeSet::addLoop, VxSkeletonBisector", 1);
    vxDebugReloadForTesting();
    VxOutline square10;
    addPolygon(square10, square(0, 0, 10));
    square10.buildLoopHierarchy();
    const std::string squareTrace = standardErrorOf([&] {
        VxShoeSet root(&square10);
        root.constructSkeleton();
    });
    std::vector<std::string> lines;
    std::istringstream in(squareTrace);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> head = {"VxShoeSet::addLoop:", "  point 0 = [0,0]", "  point 1 = [10,0]",
                                           "  point 2 = [10,10]", "  point 3 = [0,10]"};
    // Lines have no curvature peaks: each is cut at 0 and 1 only,
    // with curvature 0 at both.
    const std::regex lineCuts(R"(  line\(\d \[\d+,\d+\],\d \[\d+,\d+\]\): 2 \[0 -?0, 1 -?0\])");
    const std::vector<std::string> tail = {"collectShoeAndLoopGeometry: 0 segments, 8 shoes ---------",
                                           "collectShoeAndLoopGeometry: 8 segments, 4 shoes ---------"};
    bool ok = lines.size() == head.size() + 4 + tail.size();
    for (std::size_t i = 0; ok && i < head.size(); ++i)
        ok = lines[i] == head[i];
    for (std::size_t i = 0; ok && i < 4; ++i)
        ok = std::regex_match(lines[head.size() + i], lineCuts);
    for (std::size_t i = 0; ok && i < tail.size(); ++i)
        ok = lines[head.size() + 4 + i] == tail[i];
    if (!ok) {
        std::fprintf(stderr, "square trace:\n%s", squareTrace.c_str());
        std::exit(1);
    }

    // An arch peaking halfway (|curvature| 1 there, 1/(2 sqrt 2) at
    // its ends) is cut there: three parameters.
    VxOutline arch;
    const int a = arch.addPoint(V2(0, 0)), b = arch.addPoint(V2(2, 0));
    const int s = arch.addPoint(V2(2, 2)), c = arch.addPoint(V2(1, 3)), e = arch.addPoint(V2(0, 2));
    arch.addLine(a, b);
    arch.addLine(b, s);
    arch.addQuad(s, c, e);
    arch.addLine(e, a);
    arch.buildLoopHierarchy();
    const std::string archTrace = standardErrorOf([&] { VxShoeSet root(&arch); });
    // (The loop may run either way round.)
    const std::regex quadCuts(R"(  quad\((2 \[2,2\],3 \[1,3\],4 \[0,2\]|4 \[0,2\],3 \[1,3\],2 \[2,2\])\): 3 )"
                              R"(\[0 -?0\.353553, 0\.5 -?1, 1 -?0\.353553\]\n)");
    if (!std::regex_search(archTrace, quadCuts) || archTrace.find("collectShoeAndLoopGeometry") !=
                                                       std::string::npos) {
        std::fprintf(stderr, "arch trace:\n%s", archTrace.c_str());
        std::exit(2);
    }
    std::fprintf(stderr, "traced\n");
    std::exit(0);
}

} // namespace

// With the two debug switches on, building a loop's set lists the outline's
// points and each edge's cut parameters with the curvature there, and the
// skeleton's curve collection names each set's segment and shoe counts. The
// switches are read once per process, so this runs in a fresh one.
TEST(VxSkeletonBisectorTrace, TheDebugSwitchesListPointsCutsAndCounts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(traceSquareAndArch(), testing::ExitedWithCode(0), "traced");
}

} // namespace vxskeletonbisector_test
