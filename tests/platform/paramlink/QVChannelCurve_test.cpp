/*
 * Checks outline channels against geometry that can be worked out by hand, such as straight sides,
 * a quarter turn and the hull of a square. The tests build a curve of a few points at time zero,
 * edit it through the point and tangent calls, and read it back through those calls or as a
 * sampled outline. Sampling, nearest-point search and insertion share one convention: a parameter
 * is a point's rank among the enabled points plus a fraction within the piece that follows it.
 * Tangents are offsets from their point, whereas a dragged handle is given as a position.
 */
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qvchannelcurve_test {

using V = KWVector2<double>;

// Parallel arrays: entry i of u is the outline parameter of the sample at (x[i], y[i]).
struct Sampled {
    std::vector<double> u, x, y;
};

// Samples at time zero; a null matrix asks for the outline without a view. The matrix affects how
// densely the outline is sampled, while the coordinates stay in the curve's own space.
Sampled sample(const QVChannelCurve& curve, std::uint32_t kind, const KWMatrix44Tmpl<double>* m = nullptr)
{
    Sampled s;
    curve.getCurve(kCMTimeZero, kind, m, s.u, s.x, s.y);
    return s;
}

// A triangle, then a wavy open curve with tangents.
void triangle(QVChannelCurve& c)
{
    c.appendVertex(kCMTimeZero, 0, 0);
    c.appendVertex(kCMTimeZero, 100, 0);
    c.appendVertex(kCMTimeZero, 50, 80);
}

TEST(QVChannelCurve, pointsLiveInPairsOfVertexFolders)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    triangle(curve);
    ASSERT_EQ(curve.getNumberOfVertices(), 3u);
    QVChannelFolder* vertices = curve.getVerticesFolder();
    // Each point takes two neighbouring children, X then Y, so point i sits at 2i and 2i + 1.
    // Children 2 and 3 are therefore point 1, whose X is 100.
    ASSERT_EQ(vertices->getNumberOfChildren(), 6u);
    auto* x = dynamic_cast<QVChannelVertexFolder*>(vertices->getChild(2));
    auto* y = dynamic_cast<QVChannelVertexFolder*>(vertices->getChild(3));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getID(), QVChannelCurve::kXFolderID);
    EXPECT_EQ(y->getID(), QVChannelCurve::kYFolderID);
    EXPECT_DOUBLE_EQ(x->getValueChannel()->getValueAsDouble(kCMTimeZero), 100);
    // Enabled, locked and bias ride in the X folder.
    for (std::uint32_t id : {QVChannelCurve::kEnabledID, QVChannelCurve::kLockedID, QVChannelCurve::kBiasID})
        EXPECT_NE(x->getChildWithID(id), nullptr) << id;
    EXPECT_EQ(y->getChildWithID(QVChannelCurve::kEnabledID), nullptr);
    EXPECT_EQ(curve.getVertexIndex(curve.getVertex(1)), 1);
    EXPECT_EQ(curve.getVertexIndexForChannel(x->getValueChannel()), 1);
    // Appending a point's folder elsewhere moves it out of this curve.
    QVChannelFolder other(nullptr, KWString("Other"), 9);
    other.push_back(vertices->getChild(5));
    EXPECT_EQ(vertices->getNumberOfChildren(), 5u);
}

TEST(QVChannelCurve, parametersAreVertexIndexPlusFraction)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    triangle(curve);
    // The open pass has to come first, as the curve stays closed from the second pass on,
    // including for the checks after the loop.
    for (bool closed : {false, true}) {
        if (closed)
            curve.closeCurve();
        for (std::uint32_t kind : {1u, 4u, 10u, 12u, 3u}) {
            const Sampled s = sample(curve, kind);
            ASSERT_FALSE(s.u.empty());
            EXPECT_EQ(s.u.front(), 0.0);
            for (std::size_t i = 1; i < s.u.size(); ++i)
                EXPECT_LT(s.u[i - 1], s.u[i]) << kind;
            // An open triangle ends exactly at 2, its last point. A closed one has a third piece,
            // from 2 towards 3, but 3 would be the start again and must not appear.
            EXPECT_EQ(s.u.back() == (closed ? 3.0 : 2.0), !closed) << "closed outlines do not repeat the start";
            EXPECT_LT(s.u.back(), closed ? 3.0 : 2.0 + 1e-12);
        }
        double lo = 0, hi = 0;
        // The range still reaches 3 for a closed outline, although the samples stop short of it.
        curve.getParametricRange(kCMTimeZero, lo, hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, closed ? 3 : 2);
    }
    // Linear samples are the points themselves.
    const Sampled s = sample(curve, 1);
    EXPECT_EQ(s.u, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(s.x, (std::vector<double>{0, 100, 50}));
    // A disabled point leaves the outline and the parameters.
    curve.enableVertex(1, kCMTimeZero, false);
    // With point 1 disabled, point 2 becomes the second enabled point, so its parameter drops from
    // 2 to 1 while its index stays 2.
    EXPECT_EQ(curve.getEnabledVerticesList(kCMTimeZero), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(curve.getVertexParametricValue(2, kCMTimeZero), 1.0);
}

// The largest distance from the chords between samples to the outline.
double chordError(const QVCurveSegment& seg, const Sampled& s, std::size_t segment, const KWMatrix44Tmpl<double>& m)
{
    // Applies the affine part of the matrix to a 2D point: the upper left 2 × 2 block and the
    // translation in column 3.
    auto map = [&m](V p) { return V(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)); };
    double worst = 0;
    for (std::size_t i = 0; i + 1 < s.u.size(); ++i) {
        // Picks the chords that start in this segment. The last of them may end on the next whole
        // parameter, which the subtraction below turns into u1 = 1 rather than 0.
        if (std::floor(s.u[i]) != segment)
            continue;
        const double u0 = s.u[i] - segment, u1 = s.u[i + 1] - segment;
        const V a = map(V(s.x[i], s.y[i])), b = map(V(s.x[i + 1], s.y[i + 1]));
        for (int k = 1; k < 16; ++k) {
            const double u = u0 + (u1 - u0) * k / 16.0;
            const V p = map(seg.pointAt(u));
            const V ab = b - a;
            // Finds the nearest place on the chord, clamped to its ends. The tiny floor keeps two
            // coincident samples from causing a division by zero; the distance is then taken to
            // that one point.
            const double t = std::clamp((p - a).dot(ab) / std::max(ab.length2(), 1e-300), 0.0, 1.0);
            worst = std::max(worst, (a + ab * t - p).length());
        }
    }
    return worst;
}

TEST(QVChannelCurve, samplesStayWithinTheChordToleranceUnderTheMatrix)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    // The fixed seed makes the outline the same on each run of a build, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coord(-200, 200);
    for (int i = 0; i < 12; ++i) {
        curve.appendVertex(kCMTimeZero, coord(random), coord(random));
        curve.setInputTangent(static_cast<std::size_t>(i), kCMTimeZero, coord(random) / 2, coord(random) / 2);
        curve.setOutputTangent(static_cast<std::size_t>(i), kCMTimeZero, coord(random) / 2, coord(random) / 2);
    }
    // A new matrix is the identity, so only the entries that differ are set: x is scaled by 7, y
    // by 3, with a little shear.
    KWMatrix44Tmpl<double> zoom;
    zoom(0, 0) = 7;
    zoom(1, 1) = 3;
    zoom(0, 1) = 0.5;
    const std::vector<const KWMatrix44Tmpl<double>*> views{nullptr, &zoom};
    for (const KWMatrix44Tmpl<double>* m : views) {
        for (std::uint32_t kind : {4u, 10u, 12u}) {
            const Sampled s = sample(curve, kind, m);
            const std::vector<QVCurveSegment> segments = curve.getSegments(kCMTimeZero, kind);
            // The tolerance of 0.1 applies after mapping, so both the samples and the exact
            // outline go through the matrix before they are compared. No view is checked as the
            // identity.
            for (std::size_t k = 0; k < segments.size(); ++k)
                EXPECT_LE(chordError(segments[k], s, k, m ? *m : KWMatrix44Tmpl<double>()), 0.1) << kind;
        }
    }
    // The denser view needs more samples, on the same outline.
    EXPECT_GT(sample(curve, 4, &zoom).u.size(), sample(curve, 4).u.size());
}

// A B-spline point is a weighted mean of control points with weights that are not negative and sum
// to 1, so it can't leave their hull. Here the hull is the square itself, and a bound per axis is
// enough.
TEST(QVChannelCurve, bSplineLiesInItsControlPolygonsHull)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    const double square[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (auto& p : square)
        curve.appendVertex(kCMTimeZero, p[0], p[1]);
    for (bool closed : {false, true}) {
        closed ? curve.closeCurve() : curve.openCurve();
        const Sampled s = sample(curve, QVChannelCurve::kKindOldBSpline);
        for (std::size_t i = 0; i < s.x.size(); ++i) {
            EXPECT_GE(s.x[i], -1e-9);
            EXPECT_LE(s.x[i], 100 + 1e-9);
            EXPECT_GE(s.y[i], -1e-9);
            EXPECT_LE(s.y[i], 100 + 1e-9);
        }
        // Only the open spline has ends to pin down: it starts at the first point, x = 0, and
        // finishes at the last, y = 100.
        if (!closed) {
            EXPECT_NEAR(s.x.front(), 0, 1e-12);
            EXPECT_NEAR(s.y.back(), 100, 1e-12);
        }
    }
}

TEST(QVChannelCurve, reverseWindingOrderSwapsTangentsWithTheirAnimation)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    triangle(curve);
    curve.setOutputTangent(0, kCMTimeZero, 10, 1);
    curve.setInputTangent(0, kCMTimeZero, -10, -1);
    // Kept from before the reversal so that the end of the test can compare objects and not just
    // values. Keys live on the channel, so animation follows only if the channel itself changes
    // role.
    QVChannelDouble* out = curve.getVertex(0).x->getOutTangentChannel();
    curve.reverseWindingOrder();
    double x = 0, y = 0;
    curve.getVertexValue(0, kCMTimeZero, x, y);
    EXPECT_EQ(x, 50);
    // Of three points, index 0 goes to index 2, so the tangents set on the old first point are now
    // looked up there.
    curve.getVertexValue(2, kCMTimeZero, x, y);
    EXPECT_EQ(x, 0);
    double ix = 0, iy = 0;
    curve.getInputTangent(2, kCMTimeZero, ix, iy);
    EXPECT_EQ(ix, 10);
    EXPECT_EQ(iy, 1);
    // The same channel object, now the input tangent.
    EXPECT_EQ(curve.getVertex(2).x->getInTangentChannel(), out);
}

TEST(QVChannelCurve, transformAndOffset)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    triangle(curve);
    curve.setOutputTangent(1, kCMTimeZero, 4, 0);
    KWMatrix44Tmpl<double> m;
    m(0, 0) = 0;
    m(0, 1) = -1;
    m(1, 0) = 1;
    m(1, 1) = 0; // a quarter turn
    // The turn maps (x, y) to (-y, x) about the pivot (100, 0). Point 0 lies at (-100, 0) from the
    // pivot, turns to (0, -100) and lands on (100, -100).
    curve.transformCurve(kCMTimeZero, m, V(100, 0));
    double x = 0, y = 0;
    curve.getVertexValue(0, kCMTimeZero, x, y);
    EXPECT_NEAR(x, 100, 1e-12);
    EXPECT_NEAR(y, -100, 1e-12);
    // A tangent is an offset, so it turns without the pivot: (4, 0) becomes (0, 4).
    curve.getOutputTangent(1, kCMTimeZero, x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 4, 1e-12);
    curve.offsetCurve(kCMTimeZero, 1, 2);
    // Point 1 was the pivot and stayed at (100, 0), so the offset alone gives (101, 2).
    curve.getVertexValue(1, kCMTimeZero, x, y);
    EXPECT_NEAR(x, 101, 1e-12);
    EXPECT_NEAR(y, 2, 1e-12);
}

TEST(QVChannelPosition, pathFromAnOutlineResamplesAtEqualArcLength)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 117, 0);
    const double square[][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    for (auto& p : square)
        curve.appendVertex(kCMTimeZero, p[0], p[1]);
    QVChannelPosition path(KWString(""), nullptr, 1, 0);
    for (bool closed : {false, true}) {
        path.generatePathFromShape(curve, closed, kCMTimeZero, QVChannelCurve::kKindLinear);
        const double length = path.getLength(kCMTimeZero);
        // The sides are 100, 50 and 100, and closing adds another 50.
        EXPECT_NEAR(length, closed ? 300 : 250, 1e-9);
        std::vector<double> x, y, u;
        // Chosen so that each step is 2 units long: 250 / 125 when open, 300 / 150 when closed.
        // Sample 50 then lies 100 units along, right on the first corner. No step crosses a
        // corner, so straight distance equals arc length.
        const std::size_t n = closed ? 150 : 125;
        path.getPositionsReparametrizedWithRange(kCMTimeZero, n, x, y, u);
        ASSERT_EQ(x.size(), closed ? n : n + 1) << "a closed path does not repeat its start";
        for (std::size_t i = 1; i < x.size(); ++i)
            EXPECT_NEAR(std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]), 2.0, 1e-6) << i;
        EXPECT_NEAR(u[50], 1.0, 1e-9); // the corner (100, 0)
        EXPECT_NEAR(x[50], 100, 1e-6);
    }
    // Under a matrix that doubles x the length grows, the samples stay in
    // the path's own space.
    KWMatrix44Tmpl<double> stretch;
    stretch(0, 0) = 2;
    path.generatePathFromShape(curve, false, kCMTimeZero, QVChannelCurve::kKindLinear);
    // Mapped sides are 200, 50 and 200, which makes 450. Nine steps are then 50 mapped units each,
    // and sample 4, at 200, is the corner whose unmapped x is 100.
    EXPECT_NEAR(path.getLength(kCMTimeZero, &stretch), 450, 1e-9);
    std::vector<double> x, y, u;
    path.getPositionsReparametrizedWithRange(kCMTimeZero, 9, x, y, u, &stretch);
    ASSERT_EQ(x.size(), 10u);
    EXPECT_NEAR(x[4], 100, 1e-6); // 4 × 50 mapped units along the first side
    EXPECT_NEAR(x.back(), 0, 1e-9);
    EXPECT_NEAR(y.back(), 50, 1e-9);
    // A huge count is held to the budget.
    path.getPositionsReparametrizedWithRange(kCMTimeZero, std::size_t(1) << 30, x, y, u);
    // At most 2^20 steps are made, plus the end sample that an open path has.
    EXPECT_LE(x.size(), (std::size_t(1) << 20) + 1);
}

// One point at (10, 10) with tangents (−5, 0) and (5, 0), its neighbours
// around it.
struct TangentCase {
    const char* name;
    // Broken leaves the partner alone, weighted turns it but keeps its own length, and neither
    // makes it the exact mirror image. Save records the tangents before the partner is shortened.
    bool broken, weighted, save;
    bool input;
    // A position, not an offset: with the point at (10, 10), a handle at (10, 20) gives the
    // tangent (0, 10).
    V handle;
    V in, out;
};

TEST(QVChannelCurve, tangentHandlesOfJoinedBrokenAndWeightedPoints)
{
    const TangentCase cases[] = {
        {"joined", false, false, false, false, {10, 20}, {0, -10}, {0, 10}},
        {"joined by the input", false, false, false, true, {10, 0}, {0, -10}, {0, 10}},
        {"weighted keeps the partner's length", false, true, false, false, {10, 20}, {0, -5}, {0, 10}},
        {"weighted takes the saved length", false, true, true, false, {10, 20}, {0, -5}, {0, 10}},
        {"broken", true, false, false, false, {10, 20}, {-1, 0}, {0, 10}},
        {"handle on the point leaves the partner", false, false, false, false, {10, 10}, {-1, 0}, {0, 0}},
    };
    for (const TangentCase& c : cases) {
        QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 1, 0);
        curve.appendVertex(kCMTimeZero, 0, 0);
        curve.appendVertex(kCMTimeZero, 10, 10);
        curve.appendVertex(kCMTimeZero, 30, 0);
        curve.setInputTangent(1, kCMTimeZero, -5, 0);
        curve.setOutputTangent(1, kCMTimeZero, 5, 0);
        EXPECT_FALSE(curve.areTangentsBroken(1));
        EXPECT_FALSE(curve.areTangentsWeighted(1));
        curve.breakTangents(1, c.broken);
        curve.weightTangents(1, c.weighted);
        if (c.save)
            curve.saveTangents(1, kCMTimeZero);
        // The partner's current length differs from the saved one.
        curve.setInputTangent(1, kCMTimeZero, -1, 0);
        // Puts the length of 5 back for the weighted case without a save. Both weighted cases thus
        // expect 5, one from the current tangent and the other from the saved one, while the
        // current length there is 1.
        if (!c.save && c.weighted)
            curve.setInputTangent(1, kCMTimeZero, -5, 0);
        curve.setTangentHandle(1, kCMTimeZero, c.handle.x, c.handle.y, c.input);
        V in, out;
        curve.getInputTangent(1, kCMTimeZero, in.x, in.y);
        curve.getOutputTangent(1, kCMTimeZero, out.x, out.y);
        EXPECT_NEAR(in.x, c.in.x, 1e-12) << c.name;
        EXPECT_NEAR(in.y, c.in.y, 1e-12) << c.name;
        EXPECT_NEAR(out.x, c.out.x, 1e-12) << c.name;
        EXPECT_NEAR(out.y, c.out.y, 1e-12) << c.name;
        // Neither flag moves a tangent, and both go with copies.
        QVChannelCurve copy(curve, nullptr);
        EXPECT_EQ(copy.areTangentsBroken(1), c.broken) << c.name;
        EXPECT_EQ(copy.areTangentsWeighted(1), c.weighted) << c.name;
    }
}

TEST(QVChannelCurve, tangentsInAngleSteps)
{
    struct Case {
        double x, y, constrain, input, step;
        V in, out;
    };
    // Snapping changes the direction and keeps the length. (10, 3) lies near 17 degrees and goes
    // to 0 with length sqrt(109); (10, 9) lies near 42 and goes to 45, where each component is
    // sqrt(181) / sqrt(2).
    const double l = std::sqrt(109.0), d = std::sqrt(181.0 / 2);
    const Case cases[] = {
        {10, 3, 1, 0, 45, {-l, 0}, {l, 0}},
        {10, 9, 1, 0, 45, {-d, -d}, {d, d}},
        {10, 3, 0, 0, 45, {-10, -3}, {10, 3}},  // unconstrained: the handle as given
        {3, 10, 1, 0, 90, {0, -l}, {0, l}},
        {3, 10, 1, 1, 90, {0, l}, {0, -l}},     // the input tangent
        {10, 9, 1, 0, -1, {-d, -d}, {d, d}},    // a step below 0 is 45
    };
    for (const Case& c : cases) {
        QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 1, 0);
        curve.appendVertex(kCMTimeZero, 0, 0);
        // The point sits at the origin, so handle positions and tangents have the same numbers.
        // The partner comes out as the mirror image, also when the input tangent is the one set.
        curve.setTangents45(0, kCMTimeZero, c.x, c.y, c.constrain, c.input, c.step);
        V in, out;
        curve.getInputTangent(0, kCMTimeZero, in.x, in.y);
        curve.getOutputTangent(0, kCMTimeZero, out.x, out.y);
        EXPECT_NEAR(in.x, c.in.x, 1e-12) << c.x << "," << c.y << " step " << c.step;
        EXPECT_NEAR(in.y, c.in.y, 1e-12) << c.x << "," << c.y << " step " << c.step;
        EXPECT_NEAR(out.x, c.out.x, 1e-12) << c.x << "," << c.y << " step " << c.step;
        EXPECT_NEAR(out.y, c.out.y, 1e-12) << c.x << "," << c.y << " step " << c.step;
    }
}

TEST(QVChannelCurve, alignTangentsTurnsThePartner)
{
    QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 1, 0);
    curve.appendVertex(kCMTimeZero, 0, 0);
    curve.setInputTangent(0, kCMTimeZero, 0, 3);
    curve.setOutputTangent(0, kCMTimeZero, 8, 0);
    curve.weightTangents(0, true);
    // The last argument makes the input tangent the master. It points along +y, so the output
    // turns to -y and, being weighted, keeps its length of 8 instead of taking 3.
    curve.alignTangents(0, kCMTimeZero, true);
    V in, out;
    curve.getOutputTangent(0, kCMTimeZero, out.x, out.y);
    EXPECT_NEAR(out.x, 0, 1e-12);
    EXPECT_NEAR(out.y, -8, 1e-12);
    // A zero master changes nothing.
    curve.setInputTangent(0, kCMTimeZero, 0, 0);
    curve.alignTangents(0, kCMTimeZero, true);
    curve.getOutputTangent(0, kCMTimeZero, out.x, out.y);
    EXPECT_NEAR(out.y, -8, 1e-12);
    // Deleting the point forgets what was saved for it.
    curve.saveTangents(0, kCMTimeZero);
    EXPECT_TRUE(curve.getSavedTangents(0, in, out));
    // The new point takes the same index 0, so a record kept by index alone would wrongly pass to
    // it.
    curve.deleteVertex(curve.getVertex(0));
    curve.appendVertex(kCMTimeZero, 1, 1);
    EXPECT_FALSE(curve.getSavedTangents(0, in, out));
    // So does any change of the point list.
    curve.saveTangents(0, kCMTimeZero);
    curve.appendVertex(kCMTimeZero, 2, 2);
    EXPECT_FALSE(curve.getSavedTangents(0, in, out));
}

TEST(QVChannelCurve, parameterNearestAPoint)
{
    struct Case {
        bool closed;
        double x, y;
        double u, distance;
    };
    const Case cases[] = {
        {false, 50, 5, 0.5, 5},    {false, 105, 50, 1.5, 5}, {false, -10, 0, 0, 10},
        {false, 100, 130, 2, 30},  {true, -3, 50, 3.5, 3},   {true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 1, 0);
        for (const V& p : {V(0, 0), V(100, 0), V(100, 100), V(0, 100)})
            curve.appendVertex(kCMTimeZero, p.x, p.y);
        // Open cases drop the fourth corner, so the outline ends at (100, 100). That is why (100,
        // 130) is nearest to parameter 2, at distance 30.
        if (!c.closed)
            curve.deleteVertex(curve.getVertex(3));
        // Starting at -1 makes a result that was never written fail the checks.
        double u = -1, distance = -1;
        ASSERT_TRUE(curve.getParameterU(kCMTimeZero, QVChannelCurve::kKindLinear, c.closed, c.x, c.y, u, distance));
        EXPECT_NEAR(u, c.u, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(distance, c.distance, 1e-6) << c.x << "," << c.y;
    }
    // On a Bézier piece the answer is the outline's own parameter.
    QVChannelCurve bent(nullptr, KWString("Curve"), nullptr, 1, 0);
    bent.appendVertex(kCMTimeZero, 0, 0);
    bent.appendVertex(kCMTimeZero, 100, 0);
    bent.setOutputTangent(0, kCMTimeZero, 30, 60);
    bent.setInputTangent(1, kCMTimeZero, -10, 40);
    double x = 0, y = 0, u = 0, distance = 0;
    // A round trip: the point at parameter 0.3 is computed first and then searched for, which must
    // give 0.3 back at distance 0.
    bent.getCurveValueWithParameter(kCMTimeZero, QVChannelCurve::kKindBezier, false, 0.3, x, y);
    ASSERT_TRUE(bent.getParameterU(kCMTimeZero, QVChannelCurve::kKindBezier, false, x, y, u, distance));
    EXPECT_NEAR(u, 0.3, 1e-6);
    EXPECT_NEAR(distance, 0, 1e-6);
    QVChannelCurve empty(nullptr, KWString("Curve"), nullptr, 1, 0);
    EXPECT_FALSE(empty.getParameterU(kCMTimeZero, QVChannelCurve::kKindLinear, false, 0, 0, u, distance));
}

TEST(QVChannelCurve, insertingAtAnOutlineParameter)
{
    struct Case {
        double parameter;
        std::size_t index; // where the new point lands
    };
    // Points 0, 1 (disabled), 2, 3: the enabled ranks are 0, 1, 2 for
    // points 0, 2, 3.
    const Case cases[] = {{0.5, 1}, {1.0, 3}, {1.99, 3}, {2.5, 4}, {7, 4}, {-0.5, 0}, {NAN, 4}, {INFINITY, 4}};
    for (const Case& c : cases) {
        QVChannelCurve curve(nullptr, KWString("Curve"), nullptr, 1, 0);
        for (int i = 0; i < 4; ++i)
            curve.appendVertex(kCMTimeZero, i, 0);
        curve.enableVertex(1, kCMTimeZero, false);
        // The new point goes right after the enabled point whose rank is the whole part of the
        // parameter. For 1.0 that is rank 1, point 2, so it lands at index 3. A negative value
        // puts it first; values past the end, NaN and infinity append it.
        const QVVertex2D v = curve.insertVertexAtParameter(kCMTimeZero, 9, 9, c.parameter);
        EXPECT_EQ(curve.getNumberOfVertices(), 5u);
        EXPECT_EQ(curve.getVertexIndex(v), int(c.index)) << c.parameter;
        EXPECT_TRUE(curve.isVertexFlattened(c.index, kCMTimeZero)) << c.parameter;
    }
}

} // namespace qvchannelcurve_test
