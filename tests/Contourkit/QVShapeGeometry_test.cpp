/*
 * Drives a shape from its channels to sampled outlines: the cases set points or the rectangle and
 * ellipse channels, usually validate the render parameters for a state, then compare contours,
 * resampled walks and point queries with values worked out by hand. A contour holds the outline's
 * own points, while the reparametrized walk samples it at an even spacing of about 2 units, and
 * point queries look up a fraction u along that walk. Further cases check which lookups share a
 * cache entry, how winding, area and rectangle tests treat odd outlines, and how editing points
 * changes the curve and its channels. Validation comes after the channel writes it should see, and
 * some cases reuse one shape through several steps, so their order counts.
 */
#include "ShapeTestSupport.h"

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>

#include <array>

#include <gtest/gtest.h>

#include <cmath>

namespace qvshapegeometry_test {

using shapetest::OwnedShape;

// Validates the main set at t and answers it.
QVShapeRenderParams& validated(QVShape& shape, const QVShapeRenderState& state)
{
    // The result is handed on by reference, so a caller that binds it with & can raise a flag on
    // the shape's own set. The area test copies it instead, since it only needs the values.
    QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
    shape.validateChannels(state, p, false, true);
    return p;
}

// A rectangle takes its full width and height from the ellipse radius channel, not half extents:
// 100 by 50 puts the corners at x = ±50 and y = ±25 around the origin.
void makeRectangle(QVShape& shape, double w, double h)
{
    shape.getInterpolationChannel()->setValue(kCMTimeZero, QVShape::kRectangle);
    shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, w, h);
}

// For an ellipse the same channel holds true radii, so the defaults span x from -40 to 40 and y
// from -20 to 20. The curvature picks one of the three regimes checked in ellipseRegimes.
void makeEllipse(QVShape& shape, double curvature, double rx = 40, double ry = 20)
{
    shape.getInterpolationChannel()->setValue(kCMTimeZero, QVShape::kEllipse);
    shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, rx, ry);
    shape.getEllipseCurvatureChannel()->setValue(kCMTimeZero, curvature);
}

// The walk runs along the top from (-50, 25), down the right side, back along the bottom and up
// the left side, 2 * (100 + 50) = 300 units in all.
TEST(QVShapeGeometry, rectangleWalkKeepsItsCorners)
{
    OwnedShape shape;
    makeRectangle(shape, 100, 50);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
    EXPECT_DOUBLE_EQ(c->length, 300);
    ASSERT_EQ(c->size(), 151u) << "every 2 units, then the closing sample";
    EXPECT_EQ(c->xs[0], -50);
    EXPECT_EQ(c->ys[0], 25);
    // A corner's index is its distance from the start divided by the spacing of 2: 100 / 2 = 50,
    // 150 / 2 = 75, 250 / 2 = 125 and 300 / 2 = 150. Both side lengths are multiples of 2, which
    // is why the corners fall exactly on samples.
    const std::size_t corners[] = {0, 50, 75, 125, 150};
    const double cx[] = {-50, 50, 50, -50, -50}, cy[] = {25, 25, -25, -25, 25};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(c->xs[corners[k]], cx[k], 1e-9) << k;
        EXPECT_NEAR(c->ys[corners[k]], cy[k], 1e-9) << k;
        // Parameters count sides and not distance: the second corner is 100 units along and has
        // parameter 1, the third is 150 along and has 2. The closing sample carries 4 and does not
        // go back to 0.
        EXPECT_NEAR(c->params[corners[k]], k, 1e-9) << k;
    }
    // The straight distance between neighbours equals the spacing only because each corner is
    // itself a sample. A segment that cut across a corner would come out shorter than 2.
    for (std::size_t i = 1; i < c->size(); ++i)
        EXPECT_NEAR(std::hypot(c->xs[i] - c->xs[i - 1], c->ys[i] - c->ys[i - 1]), 2, 1e-9) << i;
    // The contour itself: four corners, convex.
    const QVShapeContour* contour = shape.getContour(state, p);
    // The contour lists each corner once, so it has four entries where the walk repeats its first
    // point at the end.
    EXPECT_EQ(contour->xs, (std::vector<double>{-50, 50, 50, -50}));
    EXPECT_TRUE(contour->convex);
    // The rectangle is given as its lowest x and y followed by width and height.
    EXPECT_EQ(contour->bounds, KWRect<double>(-50, -25, 100, 50));
}

// Without width the top and bottom sides have no length, and dividing by a side's length there
// would give NaN. Only the two vertical sides count, hence 2 * 50 = 100 units, all at x = 0.
TEST(QVShapeGeometry, aRectangleWithoutWidthGivesFiniteSamples)
{
    OwnedShape shape;
    makeRectangle(shape, 0, 50);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
    EXPECT_DOUBLE_EQ(c->length, 100);
    ASSERT_GT(c->size(), 2u);
    for (std::size_t i = 0; i < c->size(); ++i) {
        EXPECT_TRUE(std::isfinite(c->xs[i]) && std::isfinite(c->ys[i]) && std::isfinite(c->params[i])) << i;
        EXPECT_EQ(c->xs[i], 0);
    }
    // Starting from NaN makes the finite check fail as well if the query leaves the outputs
    // unwritten.
    double x = NAN, y = NAN, nx = 0, ny = 0;
    shape.getReparametrizedPointOnContour(state, 0.3, &x, &y, &nx, &ny, true, nullptr, false);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(QVShapeGeometry, aRectangleWalkStartsAtItsFirstCornerWithParameterZeroWhateverItsSize)
{
    struct Case {
        double w, h;
        double x0, y0;
    };
    // The expected start is (-w / 2, h / 2), so 0 by 50 starts at (0, 25) and 100 by 0 at (-50,
    // 0). The last two cases flatten one direction each.
    for (const Case c : {Case{100, 50, -50, 25}, Case{0, 50, 0, 25}, Case{100, 0, -50, 0}}) {
        OwnedShape shape;
        makeRectangle(shape, c.w, c.h);
        QVShapeRenderState state;
        QVShapeRenderParams& p = validated(shape, state);
        const QVShapeReparametrizedContour* r = shape.getReparametrizedContour(state, p);
        ASSERT_GT(r->size(), 2u) << c.w << " x " << c.h;
        // With no width the first two corners coincide. A walk that skipped the empty top side
        // would start at the same place but with parameter 1, so the position alone would not show
        // it.
        EXPECT_EQ(r->params[0], 0.0) << c.w << " x " << c.h;
        EXPECT_EQ(r->xs[0], c.x0) << c.w << " x " << c.h;
        EXPECT_EQ(r->ys[0], c.y0) << c.w << " x " << c.h;
        // Parameters rise along the walk and end at 4 on the first corner.
        for (std::size_t i = 1; i < r->size(); ++i)
            EXPECT_LE(r->params[i - 1], r->params[i]) << c.w << " x " << c.h << " at " << i;
        EXPECT_EQ(r->params.back(), 4.0);
        EXPECT_EQ(r->xs.back(), c.x0);
    }
}

TEST(QVShapeGeometry, aPointQueryOnAShapeNeverValidatedValidatesItFirst)
{
    struct Case {
        double u, x, y;
    };
    // The 100 x 50 rectangle walked from (-50, 25) along its 300: a quarter
    // is 75 along the top, a half the bottom right corner, three quarters
    // 75 along the bottom.
    for (const Case c : {Case{0.0, -50, 25}, Case{0.25, 25, 25}, Case{0.5, 50, -25}, Case{0.75, -25, -25}}) {
        OwnedShape shape;
        makeRectangle(shape, 100, 50);
        QVShapeRenderState state;
        // The shape goes to the query without a call to validated(). The 7s match none of the
        // expected coordinates, so an output left untouched fails the check.
        double x = 7, y = 7;
        // The last argument drops the closing sample, which lets u map straight onto the 300
        // units: 0.25 * 300 = 75, so x = -50 + 75 = 25 on the top side.
        shape.getReparametrizedPointOnContour(state, c.u, &x, &y, nullptr, nullptr, true, nullptr, false);
        EXPECT_NEAR(x, c.x, 1e-9) << c.u;
        EXPECT_NEAR(y, c.y, 1e-9) << c.u;
    }
}

// A closed outline's walk ends on its closing sample (the first point
// again). Text on a path measures its glyphs' distances along the length of
// the whole loop, so it drops that sample: the n - 1 real segments then
// share u evenly and u = 0.5 on the 100 x 50 rectangle is its far corner,
// 150 along. Keeping the sample spreads u over n segments, the last of which
// repeats the first, so every distance stretches by n / (n - 1) and the end
// of the loop folds back onto its start.
TEST(QVShapeGeometry, aClosedOutlineSpreadsUOverItsRealSegments)
{
    OwnedShape shape;
    makeRectangle(shape, 100, 50);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    const QVShapeReparametrizedContour* walk = shape.getReparametrizedContour(state, p);
    ASSERT_NE(walk, nullptr);
    // At a spacing of 2 this is 151 samples, that is 150 real segments.
    const std::size_t n = walk->size();
    ASSERT_GT(n, 3u);
    ASSERT_NEAR(walk->xs.back(), walk->xs.front(), 1e-9) << "the walk ends on its closing sample";
    ASSERT_NEAR(walk->ys.back(), walk->ys.front(), 1e-9);
    ASSERT_NEAR(walk->length, 300.0, 1e-6);
    auto at = [&](double u, bool keepClosingSample) {
        double x = NAN, y = NAN;
        shape.getReparametrizedPointOnContour(state, u, &x, &y, nullptr, nullptr, true, nullptr, keepClosingSample);
        return std::array<double, 2>{x, y};
    };
    // Dropped: the far corner and the start of the bottom side.
    const auto half = at(0.5, false);
    // With the closing sample dropped, u = 0.5 is 0.5 * 150 = 75 segments along, and sample 75 is
    // the corner itself.
    EXPECT_NEAR(half[0], 50.0, 1e-9);
    EXPECT_NEAR(half[1], -25.0, 1e-9);
    const auto threeQuarters = at(0.75, false);
    EXPECT_NEAR(threeQuarters[0], -25.0, 1e-9);
    EXPECT_NEAR(threeQuarters[1], -25.0, 1e-9);
    // Kept: u = 0.5 lies 150 n / (n - 1) along, 150 / (n - 1) past the
    // corner on the bottom side, and the last 1/n of u walks the top side's
    // start again.
    const auto kept = at(0.5, true);
    // With n = 151, u = 0.5 now means 75.5 segments or 151 units. That is one unit past the
    // corner, and the formula gives x = 50 - 150 / 150 = 49.
    EXPECT_NEAR(kept[0], 50.0 - 150.0 / double(n - 1), 1e-6);
    EXPECT_NEAR(kept[1], -25.0, 1e-9);
    // This u lies half a segment before the end, 150.5 segments along, inside the segment that
    // repeats the first one. The point is then near x = -49, while the true end of the loop would
    // approach the start up the left side.
    const auto folded = at(1.0 - 0.5 / double(n), true);
    EXPECT_LT(folded[0], -40.0) << "back near the start (-50, 25)";
    EXPECT_NEAR(folded[1], 25.0, 1e-9);
}

TEST(QVShapeGeometry, ellipseRegimes)
{
    struct Case {
        double curvature;
        const char* regime;
    };
    // The cases sit close to both limits: 0.0099 still gives the rectangle and 0.01 already the
    // sweep, 0.99 still gives the sweep and 0.991 the Bézier outline.
    for (const Case c : {Case{0.0099, "rectangle"}, Case{0.01, "sweep"}, Case{0.5, "sweep"}, Case{0.99, "sweep"},
                         Case{0.991, "bezier"}}) {
        OwnedShape shape;
        makeEllipse(shape, c.curvature);
        QVShapeRenderState state;
        QVShapeRenderParams& p = validated(shape, state);
        const QVShapeContour* contour = shape.getContour(state, p);
        // Copying into a string makes the comparisons below compare text. Two const char pointers
        // would be compared by address.
        const std::string regime = c.regime;
        if (regime == "rectangle") {
            // This rectangle starts halfway up the left side at (-40, 0), not at a corner as
            // kRectangle does. It therefore needs five points, and the last one, (-40, -20), is a
            // corner and not a repeat of the start.
            EXPECT_EQ(contour->xs, (std::vector<double>{-40, -40, 40, 40, -40}));
            EXPECT_EQ(contour->ys, (std::vector<double>{0, 20, 20, -20, -20}));
            EXPECT_EQ(contour->params, (std::vector<double>{0, 1, 2, 3, 4}));
        } else if (regime == "sweep") {
            EXPECT_EQ(contour->xs[0], -40);
            EXPECT_EQ(contour->ys[0], 0);
            // Parameters grow by 1/45 per visited angle; with the default
            // spacing of 2 some angles are skipped.
            for (std::size_t i = 1; i < contour->size(); ++i) {
                // Multiplying by 45 turns the parameter back into the number of the visited angle.
                // It must be whole even where angles were skipped, because a skipped angle still
                // advances the count.
                const double steps = contour->params[i] * 45;
                EXPECT_NEAR(steps, std::round(steps), 1e-9) << i;
                // A point is kept only when it lies more than the spacing of 2 from the one kept
                // before it. The tiny slack absorbs rounding for a distance right at the limit.
                EXPECT_GT(std::hypot(contour->xs[i] - contour->xs[i - 1], contour->ys[i] - contour->ys[i - 1]),
                          2.0 - 1e-12);
            }
            // 180 steps of 1/45 make 4, so a full turn spans the same parameter range as the four
            // sides of a rectangle.
            EXPECT_LE(contour->params.back(), 180.0 / 45 + 1e-9);
        } else {
            // The κ Bézier ellipse: on the ellipse within the chord tolerance.
            for (std::size_t i = 0; i < contour->size(); ++i) {
                // Dividing by the radii maps the ellipse onto the unit circle, so r is 1 for a
                // point exactly on it. Four κ arcs stray from a true circle by less than 0.0003 of
                // the radius, which leaves room within 0.001.
                const double r = std::hypot(contour->xs[i] / 40, contour->ys[i] / 20);
                EXPECT_NEAR(r, 1, 0.001) << i;
            }
            EXPECT_DOUBLE_EQ(contour->params.front(), 0);
            // Parameter 4 would be the start point again, and the contour stops short of repeating
            // it.
            EXPECT_LT(contour->params.back(), 4);
        }
        EXPECT_TRUE(contour->convex);
        // Every regime resamples.
        const QVShapeReparametrizedContour* r = shape.getReparametrizedContour(state, p);
        EXPECT_GT(r->length, 0) << c.curvature;
        EXPECT_GT(r->size(), 10u) << c.curvature;
    }
}

// A closed outline wraps u, so 1 lands on 0 and -0.25 on 0.75. An open one does not wrap: beyond
// its ends the query continues along the end segments in a straight line.
TEST(QVShapeGeometry, pointsOnClosedAndOpenOutlines)
{
    OwnedShape square;
    shapetest::addPoints(square, {{0, 0}, {0, 100}, {100, 100}, {100, 0}});
    // These points run clockwise and have a negative area, so closing keeps their order;
    // windingOnClose covers the reversing case.
    square.closeCurve(kCMTimeZero);
    square.setInterpolation(QVShape::kLinear);
    QVShapeRenderState state;
    validated(square, state);
    // Answers x, y and then the normal, so entries 2 and 3 of the array are nx and ny.
    auto point = [&](QVShape& shape, double u) {
        double x = NAN, y = NAN, nx = NAN, ny = NAN;
        shape.getReparametrizedPointOnContour(state, u, &x, &y, &nx, &ny, true, nullptr, false);
        return std::array<double, 4>{x, y, nx, ny};
    };
    const auto first = point(square, 0);
    const auto one = point(square, 1.0);
    EXPECT_NEAR(one[0], first[0], 1e-9);
    EXPECT_NEAR(one[1], first[1], 1e-9);
    const auto a = point(square, -0.25), b = point(square, 0.75);
    EXPECT_NEAR(a[0], b[0], 1e-9);
    EXPECT_NEAR(a[1], b[1], 1e-9);
    // Just below 1 stays on the last segment.
    const auto last = point(square, std::nextafter(1.0, 0.0));
    EXPECT_TRUE(std::isfinite(last[0]) && std::isfinite(last[1]));
    // A u just under 1 must end up within one spacing of the start point. Reading one segment too
    // far or too early would land further away.
    EXPECT_NEAR(std::hypot(last[0] - first[0], last[1] - first[1]), 0, 2.0 + 1e-9);

    OwnedShape line;
    shapetest::addPoints(line, {{0, 0}, {100, 0}});
    line.setInterpolation(QVShape::kLinear);
    validated(line, state);
    // On the line of 100 units, 1.5 gives 150 and -0.5 gives -50, where a wrapped u would put both
    // at 50.
    const auto beyond = point(line, 1.5), before = point(line, -0.5), middle = point(line, 0.5);
    EXPECT_NEAR(beyond[0], 150, 1e-9);
    EXPECT_NEAR(before[0], -50, 1e-9);
    EXPECT_NEAR(middle[0], 50, 1e-9);
    // The line runs in direction (1, 0), so (−dy, dx) is (0, 1): it points to the left of the
    // walk.
    EXPECT_NEAR(middle[3], 1, 1e-12) << "unit normal (−dy, dx)";
    EXPECT_NEAR(middle[2], 0, 1e-12);
}

TEST(QVShapeGeometry, cachesEvictAndHit)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {50, 80}});
    // Animating one coordinate is what makes the outline depend on time. Without keyframes a
    // single entry would serve each time, as stillShapesShareOneEntryAcrossTimes shows.
    QVCurve* animation = shape.getCurve()->getVertex(1).x->getValueChannel()->getCurve();
    animation->setKeyframe(CMTimeMake(0, 1), 100);
    animation->setKeyframe(CMTimeMake(10, 1), 200);
    ASSERT_TRUE(shape.isShapeContourAnimated());
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    std::vector<const QVShapeContour*> entries;
    for (int k = 0; k < 21; ++k) {
        QVShapeRenderState at(CMTimeMake(k, 1));
        // The lookups share the parameters validated at the first state, so the time in the state
        // is what tells the entries apart. The pointers are kept to recognise a hit later, and
        // only the newest, which is still cached, is compared.
        entries.push_back(shape.getContour(at, p));
    }
    EXPECT_EQ(shape.getContourCacheSize(), 20u);
    // The 21 times filled the cache; time 0 was the least recently used.
    QVShapeRenderState zero(CMTimeMake(0, 1));
    const std::size_t before = shape.getContourCacheSize();
    // Time 0 was pushed out by the 21st lookup, so it is built anew and another old entry makes
    // way. The size therefore stays at 20, and time 20, used recently, is still a hit below.
    const QVShapeContour* again = shape.getContour(zero, p);
    EXPECT_EQ(again->time, CMTimeMake(0, 1));
    EXPECT_EQ(shape.getContourCacheSize(), before);
    EXPECT_EQ(shape.getContour(QVShapeRenderState(CMTimeMake(20, 1)), p), entries[20]) << "a hit";

    // Matrices within 1e-7 hit.
    KWMatrix44Tmpl<double> m;
    // A default matrix is the identity, so this one write makes it a horizontal doubling.
    m(0, 0) = 2;
    const QVShapeContour* under = shape.getRenderContour(zero, p, &m);
    KWMatrix44Tmpl<double> near = m;
    near(0, 0) += 5e-8;
    EXPECT_EQ(shape.getRenderContour(zero, p, &near), under);
    // This adds to the offset already there, 2.5e-7 in total against m. That is beyond the
    // tolerance, whereas the 5e-8 above was within it.
    near(0, 0) += 2e-7;
    EXPECT_NE(shape.getRenderContour(zero, p, &near), under);

    // A raised flag empties the cache at the next lookup.
    p.contourDirty = true;
    // getCachedContour only looks up and builds nothing, so the emptied cache shows as null and a
    // size of 0. Calling getContour here would have put a new entry in at once.
    EXPECT_EQ(shape.getCachedContour(zero, p, nullptr), nullptr);
    EXPECT_EQ(shape.getContourCacheSize(), 0u);
    // Alternate and main entries are kept apart.
    QVShapeRenderState alternate(CMTimeMake(0, 1));
    alternate.alternateSet = true;
    // The main entry is built first so that it is there to be found: if lookups ignored
    // alternateSet, the next call with the same time and parameters would return this very entry.
    const QVShapeContour* mainEntry = shape.getContour(zero, p);
    EXPECT_NE(shape.getContour(alternate, p), mainEntry);
}

TEST(QVShapeGeometry, stillShapesShareOneEntryAcrossTimes)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {50, 80}});
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    const QVShapeContour* c0 = shape.getContour(state, p);
    // The outline has no keyframes, so time 7 gets the very same pointer and not merely an equal
    // contour.
    EXPECT_EQ(shape.getContour(QVShapeRenderState(CMTimeMake(7, 1)), p), c0);
}

TEST(QVShapeGeometry, roundnessContourMergesCollinearRuns)
{
    OwnedShape shape;
    makeRectangle(shape, 100, 50);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    // The walk of this rectangle has 151 samples. Merging the straight runs leaves the four
    // corners and the closing repeat of the first, five in all.
    const QVShapeContour* rounded = shape.getRenderContourWithRoundness(state, p, nullptr);
    // Straight sides keep only their end samples: the corners.
    EXPECT_EQ(rounded->size(), 5u);
    EXPECT_EQ(shape.getRoundnessCacheSize(), 1u);
    EXPECT_EQ(shape.getRenderContourWithRoundness(state, p, nullptr), rounded);
    // The entry built without a matrix is returned for this one too, so what the first call built
    // serves later callers as long as the entry lives.
    KWMatrix44Tmpl<double> m;
    m(0, 0) = 3;
    EXPECT_EQ(shape.getRenderContourWithRoundness(state, p, &m), rounded) << "lookups ignore the matrix";
}

TEST(QVShapeGeometry, windingOnClose)
{
    struct Case {
        std::vector<std::pair<double, double>> points;
        bool reversed;
    };
    // The sign of the area comes from the order of the points: the first triangle gives 100 * 80 /
    // 2 = 4000, and the second, the same corners the other way round, gives -4000.
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {50, 80}}, true},   // positive area: reversed
        {{{0, 0}, {50, 80}, {100, 0}}, false},  // negative area: kept
        {{{0, 0}, {100, 0}}, false},            // two points: never
    };
    for (const Case& c : cases) {
        OwnedShape shape;
        shapetest::addPoints(shape, c.points);
        double x0 = 0, y0 = 0;
        // Read before closing, because a reversed list shows by its last vertex holding the
        // coordinates the first one had.
        shape.getCurve()->getVertexValue(0, kCMTimeZero, x0, y0);
        shape.closeCurve(kCMTimeZero);
        EXPECT_TRUE(shape.getCurve()->isClosed());
        double x = 0, y = 0;
        shape.getCurve()->getVertexValue(c.points.size() - 1, kCMTimeZero, x, y);
        EXPECT_EQ(x == x0 && y == y0, c.reversed) << c.points.size();
        // Open curves never report a winding.
        QVShapeRenderState state;
        // A copy, so that clearing closed leaves the shape's own parameters as they are.
        QVShapeRenderParams open = shape.getMainRenderParams();
        open.closed = 0;
        EXPECT_FALSE(shape.checkWindingOrder(state, open, nullptr, true));
    }
}

TEST(QVShapeGeometry, areaEdgeCases)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {10, 0}, {0, 10}});
    QVShapeRenderState state;
    QVShapeRenderParams p = validated(shape, state);
    // The points run counterclockwise, so the area is positive: 10 * 10 / 2 = 50.
    EXPECT_DOUBLE_EQ(shape.calculatePolygonArea(state, p, nullptr), 50);
    KWMatrix44Tmpl<double> perspective;
    perspective(3, 0) = -1; // w = 1 − x: the point at x = 10 falls behind
    // At x = 10, w is 1 - 10 = -9, and dividing by it would throw the point to the other side of
    // the origin. The method answers a plain 1 in place of an area, so a caller must not read this
    // result as a measurement.
    EXPECT_EQ(shape.calculatePolygonArea(state, p, &perspective), 1);
    OwnedShape empty;
    QVShapeRenderParams e = validated(empty, state);
    EXPECT_EQ(empty.calculatePolygonArea(state, e, nullptr), 0);
    const QVShapeContour* c = empty.getContour(state, e);
    EXPECT_EQ(c->size(), 0u);
    // A negative width tells a contour without points from a flat one, whose width would be 0.
    EXPECT_EQ(c->bounds.width, -1);
}

TEST(QVShapeGeometry, isRect)
{
    struct Case {
        std::vector<std::pair<double, double>> points;
        bool rect;
    };
    // A rectangle needs four points whose sides run alternately along the two axes, in either
    // direction and from either kind of first side. The side from (1, 5) back to (0, 0) slants,
    // and the square standing on its corner has no side along an axis. The outlines are left open,
    // so closing is not a condition.
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true},
        {{{0, 0}, {0, 5}, {10, 5}, {10, 0}}, true},
        {{{0, 0}, {10, 0}, {10, 5}, {1, 5}}, false},
        {{{0, 0}, {10, 0}, {10, 5}}, false},
        {{{0, 0}, {0, 5}, {3, 5}, {3, 0}}, true},
        {{{0, 0}, {3, 0}, {3, 5}, {0, 5}}, true},
        {{{0, 5}, {5, 0}, {0, -5}, {-5, 0}}, false},
        // A first side without length counts as vertical, so the points must
        // go on sideways; a column of two doubled points is no rectangle.
        {{{0, 0}, {0, 0}, {0, 5}, {0, 5}}, false},
    };
    for (const Case& c : cases) {
        OwnedShape shape;
        shapetest::addPoints(shape, c.points);
        EXPECT_EQ(shape.isRect(QVShapeRenderState()), c.rect);
    }
    OwnedShape bent;
    shapetest::addPoints(bent, {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
    // The tangent (1, 0) points along the first side towards (10, 0) and would not bend it. Its
    // mere presence is enough to refuse the rectangle.
    bent.getCurve()->setOutputTangent(0, kCMTimeZero, 1, 0);
    EXPECT_FALSE(bent.isRect(QVShapeRenderState()));
}

TEST(QVShapeGeometry, convexityAndSelfIntersectionOfTheControlPolygon)
{
    OwnedShape convex;
    shapetest::addPoints(convex, {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    convex.closeCurve(kCMTimeZero);
    convex.completeCurve();
    convex.setInterpolation(QVShape::kLinear);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(convex, state);
    const QVShapeContour* c = convex.getContour(state, p);
    // The points member holds the control points, not samples along the sides, and closing does
    // not repeat the first one.
    EXPECT_EQ(c->points.size(), 4u);
    EXPECT_FALSE(c->selfIntersecting);
    OwnedShape bowTie;
    // The first side, from (0, 0) to (10, 10), and the third, from (10, 0) to (0, 10), cross at
    // (5, 5). The outline is never closed, so the crossing does not depend on a closing side.
    shapetest::addPoints(bowTie, {{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    bowTie.setInterpolation(QVShape::kLinear);
    QVShapeRenderParams& q = validated(bowTie, state);
    EXPECT_TRUE(bowTie.getContour(state, q)->selfIntersecting);
    EXPECT_FALSE(bowTie.getContour(state, q)->convex);
}

TEST(QVShapeGeometry, naturalTableOfAnOutlineFromZeroToOne)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}});
    shape.setInterpolation(QVShape::kLinear);
    shape.getStrokeNaturalChannel()->setValue(kCMTimeZero, 1);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
    // Steps of 0.05 from 0 to 1 make 20 intervals and so 21 entries, both ends included.
    ASSERT_EQ(c->naturalParams.size(), 21u);
    for (std::size_t k = 0; k < 21; ++k) {
        EXPECT_DOUBLE_EQ(c->naturalParams[k], k == 0 ? 0.0 : 0.05 * static_cast<double>(k));
        // On a straight line of 100 units parameter and distance agree, so entry 10 has parameter
        // 0.5 and x = 50.
        EXPECT_NEAR(c->naturalXs[k], 5.0 * static_cast<double>(k), 1e-9);
    }
}

TEST(QVShapeGeometry, samplesSnapOntoControlPointsOfAStroke)
{
    OwnedShape shape;
    // The first side is 3 long, so samples about 2 apart fall on either side of the corner and
    // miss it. That is what makes an exact hit on (3, 0) proof that a sample was moved there.
    shapetest::addPoints(shape, {{0, 0}, {3, 0}, {3, 3.5}});
    shape.setInterpolation(QVShape::kLinear);
    shape.getStrokeFolder()->enable(true, false);
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
    // The corner (3, 0) at parameter 1 becomes a sample.
    bool found = false;
    // Compared exactly and not within a tolerance, because a snapped sample takes over the control
    // point's own coordinates and parameter.
    for (std::size_t i = 0; i < c->size(); ++i)
        found = found || (c->xs[i] == 3 && c->ys[i] == 0 && c->params[i] == 1);
    EXPECT_TRUE(found);
}

// The mends: no quality, a huge scale or a degenerate outline may make a
// build run away.
TEST(QVShapeGeometry, roundingAndSamplingStayBounded)
{
    // Bounded work is shown by the sample counts, never by a clock.
    {
        OwnedShape shape;
        makeRectangle(shape, 100, 50);
        shape.getRoundnessChannel()->setValue(kCMTimeZero, 10);
        QVShapeRenderState state;
        state.roundnessQuality = 0;
        QVShapeRenderParams& p = validated(shape, state);
        // The zero arrives in the parameters unchanged, so the limit on samples has to be kept by
        // the sampling itself and not by validation raising the detail.
        EXPECT_EQ(p.roundnessDetail, 0);
        const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
        EXPECT_LE(c->size(), QVShape::kMaxSamples + 1);
        EXPECT_GT(c->size(), 0u);
        for (std::size_t i = 0; i < c->size(); ++i)
            ASSERT_TRUE(std::isfinite(c->xs[i]) && std::isfinite(c->ys[i]));
    }
    for (int kind : {QVShape::kRectangle, QVShape::kBezier}) {
        OwnedShape shape;
        if (kind == QVShape::kRectangle)
            makeRectangle(shape, 100, 50);
        else
            shapetest::addPoints(shape, {{0, 0}, {100, 0}, {50, 80}});
        // At this scale 2 render units are only 2e-9 in shape space, so the 300 units of the
        // rectangle would ask for 1.5e11 samples if nothing capped the count.
        shape.scaleX = shape.scaleY = 1e9;
        shape.getRoundnessChannel()->setValue(kCMTimeZero, 3);
        QVShapeRenderState state;
        QVShapeRenderParams& p = validated(shape, state);
        const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
        EXPECT_LE(c->size(), QVShape::kMaxSamples + 1) << kind;
        const QVShapeContour* r = shape.getRenderContourWithRoundness(state, p, nullptr);
        EXPECT_LE(r->size(), QVShape::kMaxSamples + 1) << kind;
    }
}

TEST(QVShapeGeometry, samplingMatrixAndStepTakeTheShearAsAngles)
{
    // Scale (sx, sy) and shear angles (a, b): the matrix is the shear
    // H(tan a, tan b) with its rows scaled; the step is the shape-space
    // length of 2 render units, 2 / (s (1 − tan a tan b)) along each axis,
    // never more than 2.
    struct Case {
        double sx, sy, a, b;
        double m01, m10, step;
    };
    const double t8 = std::tan(M_PI / 8);
    // m01 is sx tan a and m10 is sy tan b, and the smaller of the two axis steps wins. In the
    // fourth row 1 - t8 * t8 is about 0.828, so the axes give 2 / (2 * 0.828) = 1.21 and 2 / (3 *
    // 0.828) = 0.805, and 0.805 is expected. The last row has an angle past a quarter turn, where
    // the tangent is -1.
    const Case cases[] = {
        {1, 1, 0, 0, 0, 0, 2},
        {2, 1, M_PI / 4, 0, 2, 0, 1},
        {1, 4, 0, M_PI / 4, 0, 4, 0.5},
        {2, 3, M_PI / 8, M_PI / 8, 2 * t8, 3 * t8, 2 / (3 * (1 - t8 * t8))},
        {1, 1, 3 * M_PI / 4, 0, -1, 0, 2},
    };
    OwnedShape shape;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy << " " << c.a << " " << c.b);
        // The parameters are filled in by hand and not validated, so the shape's own channels play
        // no part and one shape without points serves each row.
        QVShapeRenderParams p;
        p.scaleX = c.sx;
        p.scaleY = c.sy;
        p.shearX = c.a;
        p.shearY = c.b;
        const KWMatrix44Tmpl<double> m = shape.getSamplingMatrix(p, nullptr);
        EXPECT_NEAR(m(0, 0), c.sx, 1e-12);
        EXPECT_NEAR(m(1, 1), c.sy, 1e-12);
        EXPECT_NEAR(m(0, 1), c.m01, 1e-12);
        EXPECT_NEAR(m(1, 0), c.m10, 1e-12);
        EXPECT_NEAR(shape.getSamplingStep(p), c.step, 1e-12);
    }
}

TEST(QVShapeGeometry, flatTangentsGiveThePolygon)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    QVShapeRenderState state;
    QVShapeRenderParams& p = validated(shape, state);
    // A curve between two points without tangents is a straight line, so the open outline measures
    // its three sides of 100.
    EXPECT_NEAR(shape.getReparametrizedContourLength(state, true, nullptr), 300, 1e-6);
    // Setting the channel, without calling closeCurve, is enough to add the fourth side from (0,
    // 100) back to (0, 0).
    shape.getClosedChannel()->setValue(kCMTimeZero, 1);
    validated(shape, state);
    EXPECT_NEAR(shape.getReparametrizedContourLength(state, true, nullptr), 400, 1e-6);
    (void)p;
}

TEST(QVShapeGeometry, reparametrisedContoursAreKeptPerMatrix)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    QVShapeRenderState state;
    validated(shape, state);
    // The open outline has two horizontal sides and one vertical. Doubling x gives 200 + 100 + 200
    // = 500, and tripling y gives 100 + 300 + 100 = 500, against 300 without a matrix.
    KWMatrix44Tmpl<double> wide;
    wide(0, 0) = 2;
    KWMatrix44Tmpl<double> tall;
    tall(1, 1) = 3;
    // Asked in turn at one time, each matrix measures its own outline, and
    // asking again answers the same lengths.
    for (int round = 0; round < 2; ++round) {
        EXPECT_NEAR(shape.getReparametrizedContourLength(state, true, nullptr), 300, 1e-6) << round;
        EXPECT_NEAR(shape.getReparametrizedContourLength(state, true, &wide), 500, 1e-6) << round;
        EXPECT_NEAR(shape.getReparametrizedContourLength(state, true, &tall), 500, 1e-6) << round;
    }
    QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
    const QVShapeReparametrizedContour* under = shape.getReparametrizedContour(state, p, &wide);
    // Since both matrices lead to a length of 500, the matrix stored with the entry is what shows
    // that the right outline was found.
    EXPECT_EQ(under->matrix, wide);
    EXPECT_EQ(shape.getReparametrizedContour(state, p, &wide), under) << "a hit";
}

TEST(QVShapeGeometry, tangentFlagFollowsTheDrag)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {200, 0}});
    std::vector<QVShapeOnScreenSelection> all;
    shape.selectAllControlPoints(all);
    ASSERT_EQ(all.size(), 3u);
    struct Case {
        std::size_t point;
        double x, y;
        std::int32_t kind;
    };
    // The sign of the drag along the outline's direction decides: forwards gives 3, the output
    // tangent, and backwards gives 2, the input tangent. For the middle point at x = 100, dragging
    // to 150 is +50 and to 50 is -50, while (100, 40) gives 0 and counts as forwards.
    const Case cases[] = {
        {1, 150, 0, 3}, {1, 50, 0, 2}, {1, 100, 40, 3}, // perpendicular counts as output
        {2, 250, 0, 3}, {2, 150, 0, 2},                 // the last point uses P − A
        {0, 50, 0, 3},  {0, -50, 0, 2},
    };
    for (const Case& c : cases) {
        // Each case works on a copy, because setTangentFlag writes the kind it chose into the
        // item.
        QVShapeOnScreenSelection item = all[c.point];
        const double s = shape.setTangentFlag(item, kCMTimeZero, c.x, c.y);
        EXPECT_EQ(item.kind, c.kind) << c.point << " " << c.x;
        EXPECT_EQ(s >= 0, c.kind == 3) << c.point << " " << c.x;
    }
}

TEST(QVShapeGeometry, editingSelections)
{
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 100}});
    std::vector<QVShapeOnScreenSelection> all;
    shape.selectAllControlPoints(all);
    shape.offsetSelected({all[0]}, kCMTimeZero, 5, 6);
    double x = 0, y = 0;
    shape.getCurve()->getVertexValue(0, kCMTimeZero, x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    shape.completeCurve();
    shape.closeCurve(kCMTimeZero);
    // The moved triangle (5, 6), (100, 0), (100, 100) has a positive area of 4750, so closing
    // reverses it. The selection is gathered again to match the new order.
    shape.selectAllControlPoints(all);
    // Only one point remains, too few for a closed outline, so the curve opens and both channels
    // go back to 0. Two remaining points are treated differently, as
    // lockingEnablingAndDeletingPoints shows.
    shape.deleteSelected({all[0], all[1]});
    EXPECT_EQ(shape.getCurve()->getNumberOfVertices(), 1u);
    EXPECT_FALSE(shape.getCurve()->isClosed());
    EXPECT_EQ(shape.getClosedChannel()->getValueAsInt(kCMTimeZero), 0);
    EXPECT_EQ(shape.getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 0);
    // Stale references are found again by index.
    shape.validateSelection(all, kCMTimeZero);
    // Only the first item is checked, since the list still has three entries while the curve has
    // one vertex left.
    EXPECT_TRUE(shape.isValidVertex(all[0].vertex));
    // Bézier flattens, flattening all of a Bézier makes it linear.
    shape.addVertex(kCMTimeZero, 3, 3);
    // Without this tangent the curve would be flat beforehand, and the check after
    // setInterpolation would pass whether or not it had flattened anything.
    shape.getCurve()->setOutputTangent(0, kCMTimeZero, 4, 4);
    shape.setInterpolation(QVShape::kBezier);
    EXPECT_TRUE(shape.getCurve()->isFlattened(kCMTimeZero));
    shape.selectAllControlPoints(all);
    shape.flattenSelected(all, kCMTimeZero);
    EXPECT_EQ(shape.getInterpolation(), QVShape::kLinear);
}

// The interpolation switch: the curve's own kind (linear 1, Bezier 4, the
// B-spline 10 with the old model and 12 without; an ellipse or rectangle
// leaves it as it was) and which channels show.
TEST(QVShapeGeometry, theInterpolationSetsTheCurvesKindAndShowsItsChannels)
{
    struct Row {
        std::int32_t interpolation;
        bool oldBSpline;
        std::uint32_t kind;
        bool curveShown, roundnessShown, ellipseShown;
    };
    // One shape goes through the rows in this order, and the order matters: the ellipse and
    // rectangle rows expect kind 12 only because the B-spline row before them left it there. A row
    // moved or inserted between them can change what they should expect.
    const Row rows[] = {
        {QVShape::kLinear, false, 1, true, true, false},  {QVShape::kBezier, false, 4, true, true, false},
        {QVShape::kBSpline, true, 10, true, true, false}, {QVShape::kBSpline, false, 12, true, true, false},
        {QVShape::kEllipse, false, 12, false, false, true}, {QVShape::kRectangle, false, 12, false, true, false},
    };
    OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {10, 0}, {10, 10}});
    // Flag 0x2 hides a channel, so a channel is shown when the flag is clear.
    const auto shown = [&](std::uint32_t id) { return !shape.getChannel(id)->testFlag(0x2); };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.interpolation);
        // Written before setInterpolation, because that call reads it to choose between kinds 10
        // and 12 for the B-spline.
        shape.getUseOldBSplineChannel()->setValue(kCMTimeZero, r.oldBSpline ? 1.0 : 0.0, false);
        shape.setInterpolation(r.interpolation);
        EXPECT_EQ(shape.getInterpolation(), r.interpolation);
        EXPECT_EQ(shape.getCurve()->getCurveKind(), r.kind);
        const bool geometric = !r.curveShown;
        EXPECT_EQ(!shape.getCurve()->testFlag(0x2), r.curveShown);
        EXPECT_EQ(!shape.getClosedChannel()->testFlag(0x2), r.curveShown);
        EXPECT_EQ(!shape.getInterpolationChannel()->testFlag(0x2), r.curveShown);
        EXPECT_EQ(!shape.getRoundnessChannel()->testFlag(0x2), r.roundnessShown);
        EXPECT_EQ(shown(QVShape::kPreserveScaleID), r.roundnessShown);
        EXPECT_EQ(!shape.getEllipseCurvatureChannel()->testFlag(0x2), r.ellipseShown);
        EXPECT_EQ(!shape.getEllipseRadiusChannel()->testFlag(0x2), geometric);
        EXPECT_EQ(shown(QVShape::kConvertToBezierID), geometric);
    }
    // The rectangle's radius is its size.
    EXPECT_EQ(shape.getEllipseRadiusChannel()->getName().toUTF8(), "Shape Size");
    EXPECT_EQ(shape.getEllipseRadiusChannel()->getX().getName().toUTF8(), "Shape Size Width");
    EXPECT_EQ(shape.getEllipseRadiusChannel()->getY().getName().toUTF8(), "Shape Size Height");
}

/// Counts the owner hooks of the point operations.
class HookedShape : public OwnedShape {
public:
    void didAddVertex(const QVVertex2D& vertex) override
    {
        // The hooks count first and then pass the call on, so the base class still does its own
        // part.
        ++added;
        OwnedShape::didAddVertex(vertex);
    }
    void didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection) override
    {
        // Counts the items and not the calls, so deleting two points at once adds 2.
        deletedSelected += static_cast<int>(selection.size());
        OwnedShape::didDeleteSelected(selection);
    }
    void didDeleteAll() override
    {
        ++deletedAll;
        OwnedShape::didDeleteAll();
    }
    int added = 0, deletedSelected = 0, deletedAll = 0;
};

// Locking and enabling act on items of kinds 1 to 3 and mark the shape
// dirty; deleting all points, or resetting the geometry, leaves an open,
// uncompleted outline; a deletion that leaves two points keeps them, closed.
TEST(QVShapeGeometry, lockingEnablingAndDeletingPoints)
{
    HookedShape shape;
    shape.addVertex(kCMTimeZero, 0, 0);
    shape.addVertices(kCMTimeZero, {{100, 0}, {100, 100}, {0, 100}});
    EXPECT_EQ(shape.added, 1) << "adding several points calls no hook";
    std::vector<QVShapeOnScreenSelection> all;
    shape.selectAllControlPoints(all);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].kind, QVShapeOnScreenSelection::kControlPoint);
        // Each of the four items carries index 0, so this field does not number the points of the
        // outline.
        EXPECT_EQ(all[i].index, 0u);
        EXPECT_EQ(all[i].pickX, 0.0);
    }
    QVChannelShape* curve = shape.getCurve();
    std::vector<QVShapeOnScreenSelection> list = all;
    list[1].kind = QVShapeOnScreenSelection::kInputTangent;
    list[2].kind = QVShapeOnScreenSelection::kOutputTangent;
    list[3].kind = 0; // no handle of ours
    // Clears the flag first, so that a raised contourDirty afterwards can only come from
    // lockSelected. The same is done before enableSelected.
    shape.setDirty(false, true);
    shape.lockSelected(list, true);
    EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
    shape.setDirty(false, true);
    shape.enableSelected(list, kCMTimeZero, false);
    EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
    for (std::size_t i = 0; i < 4; ++i) {
        // The first three points end up locked and disabled. The fourth, whose item has kind 0,
        // was passed over by both calls and stays unlocked and enabled.
        EXPECT_EQ(curve->isVertexLocked(i), i < 3) << i;
        EXPECT_EQ(curve->isVertexEnabled(i, kCMTimeZero), i == 3) << i;
    }
    shape.lockSelected(list, false);
    shape.enableSelected(list, kCMTimeZero, true);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(curve->isVertexLocked(i)) << i;
        EXPECT_TRUE(curve->isVertexEnabled(i, kCMTimeZero)) << i;
    }

    // Two of four deleted: the other two stay, closed and completed.
    shape.completeCurve();
    shape.closeCurve(kCMTimeZero);
    shape.deleteSelected({all[0], all[1]});
    EXPECT_EQ(shape.deletedSelected, 2);
    EXPECT_EQ(curve->getNumberOfVertices(), 2u);
    EXPECT_TRUE(curve->isClosed());
    EXPECT_EQ(shape.getClosedChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(shape.getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 1);

    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "resetGeometry" : "deleteAll");
        // The first round adds this point to the two left above, the second to an outline just
        // emptied. Completing, closing and clearing the flag again gives each round something to
        // undo.
        shape.addVertex(kCMTimeZero, 5, 5);
        shape.completeCurve();
        shape.closeCurve(kCMTimeZero);
        shape.setDirty(false, true);
        if (reset)
            shape.resetGeometry();
        else
            shape.deleteAll();
        // The expected 1 holds in both rounds because deleteAll runs first and resetGeometry must
        // leave the count alone. In the other order the first round would have to expect 0.
        EXPECT_EQ(shape.deletedAll, 1) << "only deleteAll tells the owner";
        EXPECT_EQ(curve->getNumberOfVertices(), 0u);
        EXPECT_FALSE(curve->isClosed());
        EXPECT_EQ(shape.getClosedChannel()->getValueAsInt(kCMTimeZero), 0);
        EXPECT_EQ(shape.getDrawingCompletedChannel()->getValueAsInt(kCMTimeZero), 0);
        EXPECT_TRUE(shape.getMainRenderParams().contourDirty);
    }
}

// Flattening points of an animated outline keys the whole outline at the
// time first: every point gets a key there, the flattened ones lose their
// tangents there and the others keep theirs. A still outline gets no keys.
TEST(QVShapeGeometry, flatteningAnAnimatedOutlineKeysItFirst)
{
    const CMTime one = CMTimeMake(1, 1);
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "still");
        OwnedShape shape;
        shapetest::addPoints(shape, {{0, 0}, {10, 0}, {10, 10}});
        QVChannelShape* curve = shape.getCurve();
        curve->setOutputTangent(0, kCMTimeZero, 4, 4);
        curve->setOutputTangent(1, kCMTimeZero, 2, 2);
        if (animated) {
            // Keys at 0 and 2 leave time 1 between them without one, so a key found there
            // afterwards was put there by flattenSelected.
            curve->addKeypointAt(kCMTimeZero);
            curve->addKeypointAt(CMTimeMake(2, 1));
        }
        std::vector<QVShapeOnScreenSelection> all;
        shape.selectAllControlPoints(all);
        // Only the first point is selected, so a key at this time on the other two shows that the
        // whole outline was keyed.
        shape.flattenSelected({all[0]}, one);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(curve->getVertex(i).x->getValueChannel()->hasKeypointAt(one), animated) << "point " << i;
        // Starting from -1 means the zeros checked below must have been written by the call.
        double dx = -1, dy = -1;
        curve->getOutputTangent(0, one, dx, dy);
        EXPECT_EQ(dx, 0);
        EXPECT_EQ(dy, 0);
        curve->getOutputTangent(1, one, dx, dy);
        // Both keys hold the same tangent (2, 2) for this point, so its value between them is (2,
        // 2) as well.
        EXPECT_EQ(dx, 2) << "a point left alone keeps its tangent";
        EXPECT_EQ(dy, 2);
    }
}

} // namespace qvshapegeometry_test
