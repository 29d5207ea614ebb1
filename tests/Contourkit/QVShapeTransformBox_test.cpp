/*
 * Checks the box drawn around selected points: how it is computed, how dragging its handles
 * reshapes it, and how the reshaped box carries the points along. A box is built from a selection,
 * changed by updateTransformBox, and read back through its corners, pivot, rotation and aspect
 * ratio. Drags alter the box alone; points move only when setupDeformationSelected has come before
 * the drag and deformVertices follows it. The y axis points up, so the top edge has the larger y.
 */
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvshapetransformbox_test {

using shapetest::OwnedShape;
using P = KWVector2<double>;

class TransformBoxTest : public ::testing::Test {
protected:
    // A 200 × 100 box from the points (0, 0), (200, 0), (200, 100), (0, 100).
    void SetUp() override
    {
        shapetest::addPoints(shape, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
        shape.selectAllControlPoints(all);
        shape.computeTransformBox(all, kCMTimeZero);
    }
    // The corners come in the order top left, top right, bottom left, bottom right, which the
    // indices used below depend on.
    std::array<P, 4> corners() const
    {
        std::array<P, 4> c;
        shape.getBoxCorners(c.data());
        return c;
    }
    static void expectPoint(const P& p, double x, double y, const char* what)
    {
        EXPECT_NEAR(p.x, x, 1e-9) << what;
        EXPECT_NEAR(p.y, y, 1e-9) << what;
    }
    OwnedShape shape;
    std::vector<QVShapeOnScreenSelection> all;
};

TEST_F(TransformBoxTest, aNewBoxAroundTheSelection)
{
    const auto c = corners();
    expectPoint(c[0], 0, 100, "top left");
    expectPoint(c[1], 200, 100, "top right");
    expectPoint(c[2], 0, 0, "bottom left");
    expectPoint(c[3], 200, 0, "bottom right");
    expectPoint(shape.getBoxPivot(), 100, 50, "pivot");
    EXPECT_TRUE(shape.canUseCurrentBox(kCMTimeZero));
    // A box belongs to the time it was computed for, so at another time it has to be built anew.
    EXPECT_FALSE(shape.canUseCurrentBox(CMTimeMake(1, 1)));
    shape.resetTransformBox();
    EXPECT_FALSE(shape.canUseCurrentBox(kCMTimeZero));
}

TEST_F(TransformBoxTest, handleDrags)
{
    struct Case {
        const char* what;
        int handle;
        P from, to;
        bool aspect, centre;
        P tl, tr, bl, br, pivot;
    };
    // An edge or corner drag leaves the opposite side in place and recentres the pivot: raising
    // the top by 10 moves the pivot from y 50 to 55. With the centre held, an edge drag moves both
    // edges by the full 10, whereas a corner drag of (-10, 20) is split into 5 and 10 per side.
    // With the aspect held, widening to 220 raises the height to 110 to keep 2 : 1.
    const Case cases[] = {
        {"top edge up 10", QVShape::kTop, {100, 100}, {100, 110}, false, false,
         {0, 110}, {200, 110}, {0, 0}, {200, 0}, {100, 55}},
        {"top edge with the centre", QVShape::kTop, {100, 100}, {100, 110}, false, true,
         {0, 110}, {200, 110}, {0, -10}, {200, -10}, {100, 50}},
        {"top-left corner", QVShape::kTopLeft, {0, 100}, {-10, 120}, false, false,
         {-10, 120}, {200, 120}, {-10, 0}, {200, 0}, {95, 60}},
        {"top-left corner with the aspect", QVShape::kTopLeft, {0, 100}, {-20, 100}, true, false,
         {-20, 110}, {200, 110}, {-20, 0}, {200, 0}, {90, 55}},
        {"top-left corner with the centre", QVShape::kTopLeft, {0, 100}, {-10, 120}, false, true,
         {-5, 110}, {205, 110}, {-5, -10}, {205, -10}, {100, 50}},
        {"whole box", QVShape::kWholeBox, {5, 5}, {8, 9}, false, false,
         {3, 104}, {203, 104}, {3, 4}, {203, 4}, {103, 54}},
        {"pivot", QVShape::kPivot, {100, 50}, {110, 40}, false, false,
         {0, 100}, {200, 100}, {0, 0}, {200, 0}, {110, 40}},
    };
    for (const Case& c : cases) {
        // The points have not moved, so computing the box again restores the 200 × 100 start for
        // each case.
        shape.computeTransformBox(all, kCMTimeZero);
        // The new position is passed first and the old one second, the reverse of the order in
        // Case.
        shape.updateTransformBox(c.to, c.from, c.handle, c.aspect, c.centre, false);
        const auto box = corners();
        expectPoint(box[0], c.tl.x, c.tl.y, c.what);
        expectPoint(box[1], c.tr.x, c.tr.y, c.what);
        expectPoint(box[2], c.bl.x, c.bl.y, c.what);
        expectPoint(box[3], c.br.x, c.br.y, c.what);
        expectPoint(shape.getBoxPivot(), c.pivot.x, c.pivot.y, c.what);
        shape.updateTransformBox({0, 0}, {0, 0}, QVShape::kPivot, false, false, false); // drops the lock
    }
}

TEST_F(TransformBoxTest, rotationSnapsToFortyFiveDegreesWithTheAspect)
{
    const P pivot = shape.getBoxPivot();
    struct Case {
        double degrees;
        bool aspect;
        double expected;
    };
    // 44 degrees is nearest to 45, and 22.4 lies just under the halfway mark of 22.5, so it falls
    // back to 0. Without the aspect flag the angle is taken as it is.
    for (const Case c : {Case{44, true, 45}, Case{22.4, true, 0}, Case{30, false, 30}}) {
        shape.computeTransformBox(all, kCMTimeZero);
        const double a = c.degrees * M_PI / 180;
        // The angle is that of the new position as seen from the pivot, so a point at distance 100
        // in the wanted direction sets it directly.
        shape.updateTransformBox(pivot + P(100 * std::cos(a), 100 * std::sin(a)), pivot, QVShape::kRotation, c.aspect,
                                 false, false);
        EXPECT_NEAR(shape.getBoxRotation() * 180 / M_PI, c.expected, 1e-9) << c.degrees;
    }
}

TEST_F(TransformBoxTest, degenerateDragsChangeNothingOrStayFinite)
{
    // A rotation drag on the pivot itself.
    const auto before = corners();
    // The new position coincides with the pivot and so gives no direction; the rotation must stay
    // 0 and the corners must stay put.
    shape.updateTransformBox(shape.getBoxPivot(), {0, 0}, QVShape::kRotation, false, false, false);
    EXPECT_EQ(shape.getBoxRotation(), 0);
    const auto after = corners();
    for (int i = 0; i < 4; ++i)
        expectPoint(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)].x,
                    before[static_cast<std::size_t>(i)].y, "rotation on the pivot");
    // The aspect lock of a box without height.
    OwnedShape flat;
    shapetest::addPoints(flat, {{0, 5}, {50, 5}});
    std::vector<QVShapeOnScreenSelection> line;
    flat.selectAllControlPoints(line);
    flat.computeTransformBox(line, kCMTimeZero);
    flat.updateTransformBox({60, 10}, {50, 5}, QVShape::kTopRight, true, false, false);
    // Width over height would divide 50 by 0 here, so the ratio falls back to 1 and the corners
    // stay finite.
    EXPECT_EQ(flat.getBoxAspectRatio(), 1);
    std::array<P, 4> c;
    flat.getBoxCorners(c.data());
    for (const P& p : c)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(TransformBoxTest, deformationMapsPointsBilinearly)
{
    OwnedShape single;
    shapetest::addPoints(single, {{7, 3}});
    std::vector<QVShapeOnScreenSelection> one;
    single.selectAllControlPoints(one);
    single.setupDeformationSelected(one, kCMTimeZero);
    std::array<P, 4> c;
    single.getBoxCorners(c.data());
    // The box spans x 7 to 8 and y 2 to 3, with the point as its top-left corner. Having a width
    // and height of 1, it can express the point's place as fractions of the box.
    expectPoint(c[2], 7, 2, "a single point gets a 1 × 1 box below it");
    expectPoint(c[1], 8, 3, "");

    shape.getCurve()->setOutputTangent(1, kCMTimeZero, 10, 0);
    shape.setupDeformationSelected(all, kCMTimeZero);
    // Stretch the box to twice its width from the left.
    shape.updateTransformBox({400, 50}, {200, 50}, QVShape::kRight, false, false, false);
    // Each point keeps its relative place in the box. Point 1 was on the right edge at x = 200 and
    // follows it to 400.
    shape.deformVertices(kCMTimeZero);
    double x = 0, y = 0;
    shape.getCurve()->getVertexValue(1, kCMTimeZero, x, y);
    EXPECT_NEAR(x, 400, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    shape.getCurve()->getOutputTangent(1, kCMTimeZero, x, y);
    // The handle is mapped as a position too. Its end at x = 210 is 1.05 of the old width, outside
    // the box, and lands at 420, which leaves 20 from the moved point.
    EXPECT_NEAR(x, 20, 1e-9);
    EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
}

} // namespace qvshapetransformbox_test
