/*
 * Checks which part of a shape's outline is stroked for given in, out and offset fractions. Each
 * test builds a shape from a few points and hands it to writeOn, which sets the stroke channels,
 * validates the render parameters and copies the drawn samples into a Drawn. The copies let the
 * tests read positions and curve parameters after the shape's lock is released. Expected values
 * follow from the contour's sample count or, with the natural channel on, from the curve
 * parameter.
 */
#include "ShapeTestSupport.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPercent.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace qvshapewriteon_test {

using shapetest::OwnedShape;

// The indices start at -1, so a call that leaves them unwritten differs from the 0 the tests
// expect.
struct Drawn {
    std::vector<double> u, x, y;
    int first = -1, last = -1;
};

// Strokes the shape with in, out and offset, validates and asks for the
// drawn part.
Drawn writeOn(QVShape& shape, double in, double out, double offset, bool* enabled = nullptr)
{
    shape.getStrokeFolder()->enable(true, false);
    shape.getStrokeInChannel()->setValue(kCMTimeZero, in);
    shape.getStrokeOutChannel()->setValue(kCMTimeZero, out);
    shape.getStrokeOffsetChannel()->setValue(kCMTimeZero, offset);
    const QVShapeRenderState state;
    // Held until the vectors are copied, because the effect hands out pointers to them and not
    // copies.
    std::lock_guard<KWRecursiveMutex> lock(shape.getLock());
    QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
    // Brings the channel values set above into p, which both calls below are given; it has to come
    // first.
    shape.validateChannels(state, p, false, true);
    if (enabled)
        *enabled = shape.isWriteOnEffectEnabled(&p);
    Drawn d;
    std::vector<double>*xs = nullptr, *ys = nullptr, *us = nullptr;
    shape.getWriteOnEffect(state, p, nullptr, &d.first, &d.last, &xs, &ys, &us);
    // xs can stay null, and the result then keeps empty vectors. ys and us are read on the
    // strength of xs alone, so the three have to be set together.
    if (xs) {
        d.x = *xs;
        d.y = *ys;
        d.u = *us;
    }
    return d;
}

TEST(QVShapeWriteOn, whenTheOutlineIsDrawnInPart)
{
    OwnedShape line;
    shapetest::addPoints(line, {{0, 0}, {198, 0}});
    line.setInterpolation(QVShape::kLinear);
    // Starts as the opposite of the first expected answer, so the check fails if nothing is
    // written.
    bool enabled = true;
    writeOn(line, 0, 1, 0, &enabled);
    EXPECT_FALSE(enabled) << "the whole outline";
    writeOn(line, 0.25, 0.75, 0, &enabled);
    EXPECT_TRUE(enabled);
    OwnedShape square;
    shapetest::addPoints(square, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    square.getClosedChannel()->setValue(kCMTimeZero, 1);
    writeOn(square, 0, 1, 0.3, &enabled);
    EXPECT_FALSE(enabled) << "a closed loop drawn whole, whatever the offset";
    // In equals out, so no sample is drawn, yet last is still written: it goes from -1 to 0.
    const Drawn none = writeOn(square, 0.4, 0.4, 0, &enabled);
    EXPECT_TRUE(none.x.empty());
    EXPECT_EQ(none.last, 0);
}

TEST(QVShapeWriteOn, anOpenLineFromAQuarterToThreeQuarters)
{
    // 198 long: 100 samples every 2 units.
    OwnedShape line;
    shapetest::addPoints(line, {{0, 0}, {198, 0}});
    line.setInterpolation(QVShape::kLinear);
    const Drawn d = writeOn(line, 0.25, 0.75, 0);
    ASSERT_EQ(d.x.size(), 2u);
    // The fraction counts samples and not length: 0.25 × 100 = 25, at 25 × 2 = 50, where a quarter
    // of the length would be 49.5.
    EXPECT_NEAR(d.x.front(), 50, 1e-9) << "sample 25";
    EXPECT_NEAR(d.x.back(), 150, 1e-9) << "sample 75";
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.last, 1);
    // Beyond the end is clamped on an open outline.
    const Drawn clamped = writeOn(line, 0.8, 1.2, 0);
    // 1.2 would be sample 120; the last one is 99, at 99 × 2 = 198.
    EXPECT_NEAR(clamped.x.back(), 198, 1e-9);
}

TEST(QVShapeWriteOn, aClosedPolygonThroughItsCorners)
{
    OwnedShape square;
    shapetest::addPoints(square, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    square.setInterpolation(QVShape::kLinear);
    square.getClosedChannel()->setValue(kCMTimeZero, 1);
    square.getStrokeNaturalChannel()->setValue(kCMTimeZero, 1);
    const Drawn d = writeOn(square, 0.1, 0.6, 0);
    // Four sides span parameters 0 to 4, so 0.1 × 4 = 0.4 and 0.6 × 4 = 2.4; the corners at 1 and
    // 2 lie between and must be kept.
    ASSERT_EQ(d.u.size(), 4u);
    EXPECT_NEAR(d.u[0], 0.4, 1e-9);
    EXPECT_NEAR(d.u[1], 1, 1e-9);
    EXPECT_NEAR(d.u[2], 2, 1e-9);
    EXPECT_NEAR(d.u[3], 2.4, 1e-9);
    EXPECT_NEAR(d.y[1], 100, 1e-9) << "the corner (0, 100)";
    EXPECT_NEAR(d.x[2], 100, 1e-9) << "the corner (100, 100)";
}

TEST(QVShapeWriteOn, offsetsWrapOverTheSeamOfAClosedOutline)
{
    OwnedShape square;
    shapetest::addPoints(square, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    square.setInterpolation(QVShape::kLinear);
    square.getClosedChannel()->setValue(kCMTimeZero, 1);
    square.getStrokeNaturalChannel()->setValue(kCMTimeZero, 1);
    // Start 1.3 wraps to 0.3, end 1.5 to 0.5: parameters 1.2 to 2.
    const Drawn a = writeOn(square, 0.8, 1.0, 0.5);
    ASSERT_FALSE(a.u.empty());
    EXPECT_NEAR(a.u.front(), 1.2, 1e-9);
    EXPECT_NEAR(a.u.back(), 2.0, 1e-9);
    // Start −0.1 wraps to 0.9, end 0.1 stays: over the seam.
    const Drawn b = writeOn(square, 0.8, 1.0, -0.9);
    ASSERT_GE(b.u.size(), 3u);
    // 0.9 × 4 = 3.6 and 0.1 × 4 = 0.4: the parameter falls back at the seam, so the front is
    // larger than the back.
    EXPECT_NEAR(b.u.front(), 3.6, 1e-9);
    EXPECT_NEAR(b.u.back(), 0.4, 1e-9);
    bool throughStart = false;
    for (std::size_t i = 0; i < b.x.size(); ++i)
        throughStart = throughStart || (std::fabs(b.x[i]) < 1e-9 && std::fabs(b.y[i]) < 1e-9);
    EXPECT_TRUE(throughStart) << "the seam's corner (0, 0)";
    // The seam's corner ends one round and begins the next, so it could come out twice in a row.
    for (std::size_t i = 1; i < b.x.size(); ++i)
        EXPECT_FALSE(b.x[i] == b.x[i - 1] && b.y[i] == b.y[i - 1]) << "no repeated samples, " << i;
}

// Drawn from the start, a curve runs from the contour's first point and
// never steps over its second one.
TEST(QVShapeWriteOn, fromTheStartACurveKeepsTheContoursSecondPoint)
{
    OwnedShape arc;
    // The second point lies half a unit from the first and the third more than 120 units further
    // on, so the spacing is very uneven.
    shapetest::addPoints(arc, {{0, 0}, {0.5, 0}, {100, 80}});
    arc.setInterpolation(QVShape::kBezier);
    arc.getStrokeNaturalChannel()->setValue(kCMTimeZero, 1);
    const Drawn d = writeOn(arc, 0, 0.5, 0);
    ASSERT_GE(d.u.size(), 3u);
    const QVShapeRenderState state;
    // writeOn has released its lock by now; the contour read here belongs to the parameters it
    // validated.
    std::lock_guard<KWRecursiveMutex> lock(arc.getLock());
    QVShapeRenderParams& p = arc.getCurrentRenderParams(state);
    const QVShapeContour* base = arc.getContour(state, p);
    ASSERT_GT(base->size(), 1u);
    EXPECT_NEAR(d.x[0], base->xs[0], 1e-9);
    EXPECT_NEAR(d.y[0], base->ys[0], 1e-9);
    EXPECT_LE(d.u[1], base->params[1] + 1e-12) << "nothing drawn steps over the contour's second point";
    for (std::size_t i = 1; i < d.u.size(); ++i)
        EXPECT_LT(d.u[i - 1], d.u[i]) << i;
}

} // namespace qvshapewriteon_test
