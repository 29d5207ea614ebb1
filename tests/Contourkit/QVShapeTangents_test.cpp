/*
 * Checks how a shape edits the tangents, biases and points of its outline, one at a time and
 * through on-screen selections. The fixture builds a row of points with equal output handles, and
 * its cases derive selection items from one list, call the shape, then read the result back from
 * the shape's curve. Handle positions go in as absolute coordinates, while the curve reports a
 * tangent relative to its point, so expected values are differences between the two. The dirty
 * flags are the other result under test, and they must be cleared before an edit for its effect on
 * them to show.
 */
#include "ShapeTestSupport.h"

#include <paramlink/QVChannelEnum.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace qvshapetangents_test {

using shapetest::OwnedShape;
using V = KWVector2<double>;

// The tangent comes back as an offset from point i, not as a position: a handle at (130, 20) on
// the point (100, 0) reads as (30, 20).
V inputTangent(const QVShape& shape, std::size_t i)
{
    V v;
    shape.getCurve()->getInputTangent(i, kCMTimeZero, v.x, v.y);
    return v;
}

V outputTangent(const QVShape& shape, std::size_t i)
{
    V v;
    shape.getCurve()->getOutputTangent(i, kCMTimeZero, v.x, v.y);
    return v;
}

// The value is evaluated once into a_, and the do/while makes the macro a single statement, so it
// can be the whole body of a for without braces. The last argument is pasted unparenthesised
// behind <<, which lets a caller pass a chain such as c.handle.x << "," << i.
#define EXPECT_VEC(actual, ex, ey, what)                                                                            \
    do {                                                                                                            \
        const V a_ = (actual);                                                                                      \
        EXPECT_NEAR(a_.x, (ex), 1e-9) << what;                                                                      \
        EXPECT_NEAR(a_.y, (ey), 1e-9) << what;                                                                      \
    } while (0)

// Four points along the x axis; every point's tangents broken so that each
// handle moves alone unless a case joins them.
class TangentsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The points lie 100 apart, so point i sits at x = 100·i and a handle's position is that
        // plus its tangent.
        shapetest::addPoints(shape, {{0, 0}, {100, 0}, {200, 0}, {300, 0}});
        shape.selectAllControlPoints(all);
        for (std::size_t i = 0; i < 4; ++i) {
            shape.getCurve()->breakTangents(i, true);
            // Equal output tangents of (10, 0) give all cases the same start to count from.
            shape.getCurve()->setOutputTangent(i, kCMTimeZero, 10, 0);
        }
    }
    // Copies the selection entry of a point and changes only which part of it is picked: 1 is the
    // control point itself, 2 its input handle, 3 its output handle. Indexing by point relies on
    // selectAllControlPoints listing the points in curve order.
    QVShapeOnScreenSelection item(std::size_t point, std::int32_t kind) const
    {
        QVShapeOnScreenSelection s = all[point];
        s.kind = kind;
        return s;
    }
    // True only if the main and the alternate render parameters are both marked, since an edit to
    // the points concerns either set.
    bool dirty() const { return shape.getMainRenderParams().contourDirty && shape.getAlternateRenderParams().contourDirty; }

    OwnedShape shape;
    std::vector<QVShapeOnScreenSelection> all;
};

TEST_F(TangentsTest, selectionOperationsMarkDirtyOrNot)
{
    struct Case {
        const char* name;
        std::function<void(TangentsTest&)> run;
        bool dirty;
    };
    // Operations that can change the outline expect true. Weighting, saving the tangents and
    // querying a parameter expect false, as do the tangent setters when given an empty selection,
    // because no handle moves.
    const Case cases[] = {
        {"breakTangents", [](TangentsTest& t) { t.shape.breakTangents(t.all[0], false); }, true},
        {"alignTangents", [](TangentsTest& t) { t.shape.alignTangents(t.all[0], kCMTimeZero); }, true},
        {"weightTangents", [](TangentsTest& t) { t.shape.weightTangents(t.all[0], true); }, false},
        {"saveTangents", [](TangentsTest& t) { t.shape.saveTangents(t.all[0], kCMTimeZero); }, false},
        {"setTangents", [](TangentsTest& t) { t.shape.setTangents(t.all[0], kCMTimeZero, 5, 5, false); }, true},
        {"setTangents45",
         [](TangentsTest& t) { t.shape.setTangents45(t.all[0], kCMTimeZero, 5, 5, true, false, 45); }, true},
        {"getParameterU", [](TangentsTest& t) { t.shape.getParameterU(t.all[0], kCMTimeZero, nullptr, nullptr); },
         false},
        {"biasSelected", [](TangentsTest& t) { t.shape.biasSelected(t.all, kCMTimeZero, 0.5); }, true},
        {"offsetBiasSelected", [](TangentsTest& t) { t.shape.offsetBiasSelected(t.all, kCMTimeZero, 0.5); }, true},
        {"breakTangentsSelected", [](TangentsTest& t) { t.shape.breakTangentsSelected(t.all, true); }, true},
        {"alignTangentsSelected", [](TangentsTest& t) { t.shape.alignTangentsSelected(t.all, kCMTimeZero); }, true},
        {"weightTangentsSelected", [](TangentsTest& t) { t.shape.weightTangentsSelected(t.all, true); }, false},
        {"setTangentsSelected",
         [](TangentsTest& t) { t.shape.setTangentsSelected(t.all, kCMTimeZero, 1, 1, true); }, true},
        {"setTangentsSelected, empty", [](TangentsTest& t) { t.shape.setTangentsSelected({}, kCMTimeZero, 1, 1, true); },
         false},
        {"setTangents45Selected, empty",
         [](TangentsTest& t) { t.shape.setTangents45Selected({}, kCMTimeZero, 1, 1, true, true, 45); }, false},
    };
    for (const Case& c : cases) {
        // All cases run on the same shape, so the mark left by the previous one has to be cleared
        // or a case expecting false would fail.
        shape.setDirty(false, true);
        c.run(*this);
        EXPECT_EQ(dirty(), c.dirty) << c.name;
    }
}

TEST_F(TangentsTest, biasActsOnControlPointsOnly)
{
    // Points 0 and 3 are picked as control points, 1 and 2 by a handle, so only the outer two may
    // change.
    const std::vector<QVShapeOnScreenSelection> list = {item(0, 1), item(1, 2), item(2, 3), item(3, 1)};
    shape.biasSelected(list, kCMTimeZero, 0.25);
    // The first call sets the bias and this one adds to it: 0.25 + 0.5 = 0.75 on points 0 and 3,
    // while the others keep 0.
    shape.offsetBiasSelected(list, kCMTimeZero, 0.5);
    const double expected[] = {0.75, 0, 0, 0.75};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(shape.getCurve()->getVertexBias(i, kCMTimeZero), expected[i]) << i;
}

TEST_F(TangentsTest, breakWeightAndAlignSkipOtherKinds)
{
    // Kind 0 (no handle) and 4 (none of ours) are left alone.
    const std::vector<QVShapeOnScreenSelection> list = {item(0, 1), item(1, 2), item(2, 0), item(3, 4)};
    // Passing false joins the tangents again, the reverse of what SetUp did, so a skipped point is
    // recognised by still being broken.
    shape.breakTangentsSelected(list, false);
    shape.weightTangentsSelected(list, true);
    const bool broken[] = {false, false, true, true};
    const bool weighted[] = {true, true, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(shape.getCurve()->areTangentsBroken(i), broken[i]) << i;
        EXPECT_EQ(shape.getCurve()->areTangentsWeighted(i), weighted[i]) << i;
    }
    // Aligning follows the dragged handle: the input tangent for kind 2.
    shape.getCurve()->setInputTangent(0, kCMTimeZero, 0, 4);
    // The curve's own setter leaves the opposite handle alone even on a joined point. Both points
    // now have input (0, 4) and output (10, 0), which do not line up until they are aligned.
    shape.getCurve()->setInputTangent(1, kCMTimeZero, 0, 4);
    // The handle named by the item stays, and the other is turned to point the opposite way at its
    // own length. Point 0 keeps (10, 0), so its input of length 4 becomes (-4, 0); point 1 keeps
    // (0, 4), so its output of length 10 becomes (0, -10).
    shape.alignTangentsSelected({item(0, 3), item(1, 2)}, kCMTimeZero);
    EXPECT_VEC(inputTangent(shape, 0), -4, 0, "point 0 follows its output (weighted: length 4 kept)");
    EXPECT_VEC(outputTangent(shape, 1), 0, -10, "point 1 follows its input (weighted: length 10 kept)");
}

TEST_F(TangentsTest, movingTheHandlesOfASelection)
{
    // The first item is dragged; the others on other points move their
    // output handle by as much; a second item on the dragged point and
    // items of other kinds are skipped.
    const std::vector<QVShapeOnScreenSelection> list = {item(1, 3), item(2, 1), item(1, 2), item(3, 0), item(0, 2)};
    // The dragged handle belongs to point 1 at (100, 0), so the position (130, 20) means the
    // tangent (30, 20). That is (20, 20) more than before, and points 0 and 2 get the same
    // addition: (10, 0) becomes (30, 20). Point 3 is listed with kind 0 and keeps (10, 0).
    shape.setTangentsSelected(list, kCMTimeZero, 130, 20, false);
    const V expected[] = {{30, 20}, {30, 20}, {30, 20}, {10, 0}};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_VEC(outputTangent(shape, i), expected[i].x, expected[i].y, i);
    // The offset form adds to the first item's handle.
    shape.offsetTangentsSelected(list, kCMTimeZero, -30, -20, false);
    const V back[] = {{0, 0}, {0, 0}, {0, 0}, {10, 0}};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_VEC(outputTangent(shape, i), back[i].x, back[i].y, i);
    // Joined points turn their partner with the dragged handle.
    shape.getCurve()->breakTangents(2, false);
    // The position lies 7 above the point (200, 0), so the output becomes (0, 7) and the input its
    // mirror image.
    shape.setTangentsSelected({item(2, 3)}, kCMTimeZero, 200, 7, false);
    EXPECT_VEC(inputTangent(shape, 2), 0, -7, "joined and unweighted");
}

TEST_F(TangentsTest, angleStepsOfASelection)
{
    struct Case {
        V handle;
        V tangent;
    };
    // The handle (110, 9) is (10, 9) from its point, at about 42 degrees and with length √181.
    // Snapped to 45 degrees at the same length, each component is √(181/2), about 9.5.
    const double d = std::sqrt(181.0 / 2);
    const Case cases[] = {
        {{110, 3}, {std::sqrt(109.0), 0}},
        {{110, 9}, {d, d}},
        {{100, -5}, {0, -5}}, // |T.x| below 1e-7: straight down
        {{100, 5}, {0, 5}},
    };
    // The shape is not reset between cases. That is harmless because points 0, 1 and 3 hold equal
    // tangents after each one, so the followers end where the dragged handle does.
    for (const Case& c : cases) {
        const std::vector<QVShapeOnScreenSelection> list = {item(1, 3), item(0, 1), item(3, 2)};
        shape.setTangents45Selected(list, kCMTimeZero, c.handle.x, c.handle.y, true, false, 45);
        for (std::size_t i : {0, 1, 3})
            EXPECT_VEC(outputTangent(shape, i), c.tangent.x, c.tangent.y, c.handle.x << "," << c.handle.y << " " << i);
        EXPECT_VEC(outputTangent(shape, 2), 10, 0, "not selected");
    }
}

TEST_F(TangentsTest, offsetInAngleSteps)
{
    double x = 3, y = 4.9;
    // With nothing selected the call reports false and leaves the caller's x untouched.
    EXPECT_FALSE(shape.offsetTangents45Selected({}, kCMTimeZero, x, y, true, false, 45));
    EXPECT_EQ(x, 3);
    // (3, 4.9) plus the tangent (10, 0) lies at 21 degrees: projected on the
    // x axis, 13 along it.
    const std::vector<QVShapeOnScreenSelection> list = {item(1, 3), item(2, 1)};
    EXPECT_TRUE(shape.offsetTangents45Selected(list, kCMTimeZero, x, y, true, false, 45));
    // x and y are both input and output: an offset goes in, and the dragged handle's snapped
    // position comes back, here the point's 100 plus 13. Projection gives 13 where keeping the
    // length, as setTangents45Selected does, would give about 13.9.
    EXPECT_NEAR(x, 113, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    EXPECT_VEC(outputTangent(shape, 1), 13, 0, "dragged");
    EXPECT_VEC(outputTangent(shape, 2), 13, 0, "follower");
    // (13, 0) plus (0, 20) lies at 57 degrees: on the diagonal.
    x = 0;
    y = 20;
    EXPECT_TRUE(shape.offsetTangents45Selected(list, kCMTimeZero, x, y, true, false, 45));
    // Projecting (13, 20) on the diagonal gives (13 + 20) / 2 = 16.5 for each component.
    EXPECT_NEAR(x, 100 + 16.5, 1e-9);
    EXPECT_NEAR(y, 16.5, 1e-9);
}

TEST_F(TangentsTest, parameterOfThePickPosition)
{
    // Straight pieces make the expected values plain: the parameter is the piece's index plus the
    // fraction along it.
    shape.setInterpolation(QVShape::kLinear);
    struct Case {
        double x, y, u, v;
    };
    // u is the nearest parameter and v the unsigned distance to the outline. (250, -3) is halfway
    // along piece 2 and 3 away. (-4, 3) lies before the start, so u stops at 0 and v is the
    // distance to the first point, √(16 + 9) = 5.
    const Case cases[] = {{50, 5, 0.5, 5}, {250, -3, 2.5, 3}, {-4, 3, 0, 5}, {300, 0, 3, 0}};
    for (const Case& c : cases) {
        QVShapeOnScreenSelection s = all[0];
        s.pickX = c.x;
        s.pickY = c.y;
        double u = -1, v = -1;
        shape.getParameterU(s, kCMTimeZero, &u, &v);
        EXPECT_NEAR(u, c.u, 1e-6) << c.x;
        EXPECT_NEAR(v, c.v, 1e-6) << c.x;
    }
    // A shape without points still writes both results, replacing the -1 they start with.
    OwnedShape empty;
    double u = -1, v = -1;
    empty.getParameterU(QVShapeOnScreenSelection(), kCMTimeZero, &u, &v);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
}

TEST(QVShapeVertices, singlePointSetters)
{
    OwnedShape shape;
    shape.addVertices(kCMTimeZero, {{1, 2}, {3, 4}, {5, 6}});
    ASSERT_EQ(shape.getCurve()->getNumberOfVertices(), 3u);
    const QVVertex2D v = shape.getCurve()->getVertex(1);
    shape.setDirty(false, true);
    shape.setVertexValueX(v, kCMTimeZero, 30);
    EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
    shape.setVertexValueY(v, kCMTimeZero, 40);
    double x = 0, y = 0;
    // Reading both values after the two calls also shows that setting y kept the x set before it.
    shape.getCurve()->getVertexValue(1, kCMTimeZero, x, y);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    // A point inserted at an outline parameter lands in that piece.
    shape.setDirty(false, true);
    // Parameter 1.5 is halfway between points 1 and 2, so the new point takes index 2 and the
    // former point 2 moves up by one.
    const QVVertex2D inserted = shape.insertVertex(kCMTimeZero, 7, 8, 1.5);
    EXPECT_EQ(shape.getCurve()->getVertexIndex(inserted), 2);
    EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
}

} // namespace qvshapetangents_test
