// Operations on whole outlines: the loop hierarchy and orientation fix-up,
// winding, corner sanding, the rounded rectangle and profile joints.

#include <Vantrix/VxOutline.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vxoutlineoperations_test {

using V2 = KWVector2<double>;

// A polygon loop through the points, in the order given.
void addPolygon(VxOutline& o, const std::vector<V2>& pts)
{
    const int first = o.numPoints();
    for (const V2& p : pts)
        o.addPoint(p);
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < n; ++i)
        o.addLine(first + i, first + (i + 1) % n);
}

std::vector<V2> square(double x0, double y0, double size, bool clockwise)
{
    std::vector<V2> ccw = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    if (clockwise)
        return {ccw[0], ccw[3], ccw[2], ccw[1]};
    return ccw;
}

int loopWinding(VxLoop* loop)
{
    KWArray<PlaneBezier> curves;
    convertFromLoopToBezier(loop, curves);
    return winding(curves, 5);
}

TEST(VxOutlineOperations, SquareWithAHole)
{
    VxOutline o;
    addPolygon(o, square(0, 0, 10, false)); // counter-clockwise outer
    addPolygon(o, square(3, 3, 4, true));   // clockwise hole
    ASSERT_EQ(o.numLoops(), 2);
    VxLoop* outer = o.loop(0);
    VxLoop* hole = o.loop(1);
    EXPECT_EQ(loopWinding(outer), -1);
    o.buildLoopHierarchy();
    EXPECT_EQ(hole->parent, outer);
    ASSERT_EQ(outer->children.count(), 1);
    EXPECT_EQ(outer->children[0], hole);
    EXPECT_EQ(outer->depth, 1);
    EXPECT_EQ(hole->depth, 2);
    EXPECT_EQ(loopWinding(outer), 1);
    EXPECT_EQ(loopWinding(hole), 1);
    // The reversed loop is still consistently linked.
    for (VxEdge* e : o.edges) {
        EXPECT_EQ(e->nextEdge()->prevEdge(), e);
        EXPECT_EQ(e->endIndex(), e->nextEdge()->startIndex());
    }
}

TEST(VxOutlineOperations, DisjointSquaresStayTopLevel)
{
    VxOutline o;
    addPolygon(o, square(0, 0, 2, true));
    addPolygon(o, square(5, 0, 2, true));
    o.buildLoopHierarchy();
    EXPECT_EQ(o.loop(0)->parent, nullptr);
    EXPECT_EQ(o.loop(1)->parent, nullptr);
    EXPECT_EQ(o.loop(0)->depth, 1);
    EXPECT_EQ(o.loop(1)->depth, 1);
}

TEST(VxOutlineOperations, ScanThroughASharedVertex)
{
    // A diamond whose scan line (at 0.01 of its height above the middle)
    // is moved onto a vertex: the outer loop has a vertex exactly there.
    VxOutline o;
    // Outer: height 10 from y = 0, scan at y = 5.1; a vertex at (0, 5.1).
    addPolygon(o, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-2, 5.1}});
    addPolygon(o, square(3, 3, 4.2, true));
    o.buildLoopHierarchy();
    EXPECT_EQ(o.loop(1)->parent, o.loop(0));
    EXPECT_EQ(o.loop(1)->depth, 2);
}

TEST(VxOutlineOperations, OverlappingLoopsThatWouldNestInACycleAreFlattened)
{
    // Three overlapping parallelograms whose scan lines put the second
    // under the first, the third under the second and then the first under
    // the third: each link alone is consistent, together they form a cycle.
    VxOutline o;
    addPolygon(o, {{10, 8}, {17, 8}, {13, 14}, {6, 14}});
    addPolygon(o, {{7, 7}, {9, 7}, {15, 15}, {13, 15}});
    addPolygon(o, {{8, 6}, {12, 6}, {15, 11}, {11, 11}});
    o.buildLoopHierarchy();
    for (VxLoop* loop : o.loops) {
        EXPECT_EQ(loop->parent, nullptr);
        EXPECT_EQ(loop->depth, 0);
        EXPECT_EQ(loop->children.count(), 0);
    }
}

TEST(VxOutlineOperations, WindingOfCircles)
{
    // Four quads round the unit circle, counter-clockwise and clockwise.
    const V2 on[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const V2 ctrl[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    KWArray<PlaneBezier> ccw, cw;
    ccw.resize(4, 4);
    cw.resize(4, 4);
    for (int i = 0; i < 4; ++i) {
        ccw[i].c.resize(3);
        ccw[i].c[0] = on[i];
        ccw[i].c[1] = ctrl[i];
        ccw[i].c[2] = on[(i + 1) % 4];
        cw[3 - i].c.resize(3);
        cw[3 - i].c[0] = on[(i + 1) % 4];
        cw[3 - i].c[1] = ctrl[i];
        cw[3 - i].c[2] = on[i];
    }
    EXPECT_EQ(winding(ccw, 5), -1);
    EXPECT_EQ(winding(cw, 5), 1);
}

TEST(VxOutlineOperations, OpenLoopStopsTheFixup)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 0));
    o.addLine(0, 1);
    EXPECT_THROW(o.fixupLoopOrientations(), KWNullPointerException);
}

TEST(VxOutlineOperations, SandingSquares)
{
    {
        VxOutline o;
        addPolygon(o, square(0, 0, 10, true));
        o.sand(kVxCornerRound);
        EXPECT_EQ(o.numPoints(), 12);
        EXPECT_EQ(o.numEdges(), 8);
        int quads = 0;
        for (VxEdge* e : o.edges)
            if (e->numPoints() == 3) {
                ++quads;
                const V2 c = e->point(1);
                EXPECT_TRUE((c.x == 0 || c.x == 10) && (c.y == 0 || c.y == 10));
                EXPECT_NEAR((e->start() - c).length(), 0.1, 1e-12);
                EXPECT_NEAR((e->end() - c).length(), 0.1, 1e-12);
            }
        EXPECT_EQ(quads, 4);
        ASSERT_EQ(o.numLoops(), 1);
        VxLoopPtr(o.loop(0)).checkClosed();
        EXPECT_TRUE(o.loop(0)->closed);
    }
    {
        // Edges shorter than 0.2 are cut at their middle.
        VxOutline o;
        addPolygon(o, square(0, 0, 0.1, true));
        o.sand(kVxCornerCut);
        EXPECT_EQ(o.numEdges(), 8);
        EXPECT_EQ(o.points[4], V2(0, 0.05));
    }
    {
        // Style 0 cuts only corners sharper than a right angle: of this
        // triangle (all right turns) the two 45-degree corners.
        VxOutline o;
        addPolygon(o, {{0, 0}, {0, 10}, {10, 0}});
        o.sand(kVxCornerNone);
        EXPECT_EQ(o.numEdges(), 5);
        VxOutline square0;
        addPolygon(square0, square(0, 0, 10, true));
        square0.sand(kVxCornerNone);
        EXPECT_EQ(square0.numEdges(), 4);
    }
}

TEST(VxOutlineOperations, RoundedRectangleAndJoints)
{
    VxOutline o;
    o.addPoint(V2(9, 9));
    o.roundedRectangle(4, 2, 0.5);
    ASSERT_EQ(o.numPoints(), 12);
    EXPECT_EQ(o.points[0], V2(-2, 0.5));
    EXPECT_EQ(o.points[1], V2(-2, 1));
    EXPECT_EQ(o.points[2], V2(-1.5, 1));
    EXPECT_EQ(o.points[3], V2(1.5, 1));
    EXPECT_EQ(o.numEdges(), 8);
    ASSERT_EQ(o.numLoops(), 1);
    EXPECT_TRUE(o.loop(0)->closed);
    EXPECT_EQ(loopWinding(o.loop(0)), 1);

    VxProfile profile;
    profile.points.resize(4, 4);
    profile.points[0] = V2(0, 0);
    profile.points[1] = V2(1, 0);
    profile.points[2] = V2(1, 1);
    profile.points[3] = V2(0.5, 1);
    KWArray<double> joints;
    profile.joints(joints);
    ASSERT_EQ(joints.count(), 3);
    EXPECT_EQ(joints[0], 0);
    EXPECT_EQ(joints[1], 0.5);
    EXPECT_EQ(joints[2], 1);
}

// An edge of neither two nor three points: the scan cannot intersect it.
class FourPointEdge : public VxLineEdge {
public:
    FourPointEdge(VxOutline* outline, int start, int end) : VxLineEdge(outline, start, end) {}
    int numPoints() const override { return 4; }
    KWVector2<double> point(int p) const override { return p == 3 ? end() : start(); }
};

TEST(VxOutlineOperations, AnEdgeOfFourPointsIsNotImplemented)
{
    VxOutline o;
    for (const V2& p : {V2(0, 0), V2(0, 10), V2(10, 0)})
        o.addPoint(p);
    o.addLine(0, 1);
    o.addLine(1, 2);
    o.insertEdgeRef(new FourPointEdge(&o, 2, 0));
    ASSERT_EQ(o.numLoops(), 1);
    ASSERT_TRUE(o.loop(0)->closed);
    try {
        o.buildLoopHierarchy();
        ADD_FAILURE();
    } catch (const KWUnsupportedOperationException& e) {
        EXPECT_EQ(e.message().toUTF8(), "not implemented yet");
        EXPECT_EQ(e.file().toUTF8(), "VxOutline");
        EXPECT_EQ(e.line(), 2217);
    }
}

} // namespace vxoutlineoperations_test
