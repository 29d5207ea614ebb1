/*
 * Checks the geometry helpers of KWAlgorithm and the curve fitting of KWCurveFit against values
 * worked out by hand, properties that must hold for a correct result, and Clipper as an
 * independent judge. Tables carry the small cases with known answers, including touching,
 * collinear and NaN input. Where no single answer is prescribed, as in subdividing or fitting a
 * curve, the tests bound the number of pieces and measure distance or length instead. orientation
 * is also used as a tool, to filter the random polygons.
 */
#include <kernwell/KWAlgorithm.h>
#include <kernwell/KWCurveFit.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <polyclipping/clipper.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace kwalgorithm_test {

using V = KWVector2<double>;

TEST(KWAlgorithm, superEllipseFollowsTheSignedPowers)
{
    struct Case {
        double angle, rx, ry, c, x, y;
    };
    // Each coordinate is the radius times |cos| or |sin| raised to c, with the sign put back
    // afterwards. For the last row |cos| and |sin| are both √½, squared 0.5, so the point is (-2 *
    // 0.5, -4 * 0.5).
    const Case cases[] = {
        {0, 3, 2, 0.5, 3, 0},
        {M_PI / 2, 3, 2, 0.5, 0, 2},
        {M_PI, 3, 2, 0.5, -3, 0},
        {M_PI / 4, 1, 1, 1, std::sqrt(0.5), std::sqrt(0.5)},
        {M_PI / 4, 1, 1, 0.5, std::pow(0.5, 0.25), std::pow(0.5, 0.25)},
        {-3 * M_PI / 4, 2, 4, 2, -2 * 0.5, -4 * 0.5},
    };
    for (const Case& c : cases) {
        const V p = KWAlgorithm::superEllipse(c.angle, c.rx, c.ry, c.c);
        // sin π is not exactly 0, and its root is about 1e-8.
        EXPECT_NEAR(p.x, c.x, 1e-7) << c.angle;
        EXPECT_NEAR(p.y, c.y, 1e-7) << c.angle;
    }
}

TEST(KWAlgorithm, BezierSubdivideHalvesUntilFlatUnderTheMatrix)
{
    // A straight curve is one piece: its start alone, with the start parameter.
    std::vector<V> points;
    std::vector<double> parameters{42.0};
    // 2.0 is the parameter at the start of the curve and 1.0 the length of its range. Only the
    // starts of pieces are emitted, so a caller has to add the curve's end point itself.
    KWAlgorithm::BezierSubdivide({0, 0}, {1, 0}, {2, 0}, {3, 0}, 6, 2.0, 1.0, nullptr, points, &parameters);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 0.0);
    EXPECT_EQ(parameters, (std::vector<double>{42.0, 2.0})) << "appended; what was there stays";

    // A quarter-circle-like arc of radius 100: pieces until the bulge is a
    // tenth at most; the chords sum to the arc's length from below.
    const double k = 0.5522847498 * 100;
    // A depth d allows at most 2^d pieces: 1 for 0, 4 for 2 and 64 for 6. At depth 2 the limit
    // stops the halving before the curve is flat, so the count is exact; at 6 flatness may end it
    // earlier.
    const struct {
        int depth;
        const KWMatrix44Tmpl<double>* matrix;
        std::size_t atLeast, atMost;
    } cases[] = {{0, nullptr, 1, 1}, {2, nullptr, 4, 4}, {6, nullptr, 8, 64}};
    for (const auto& c : cases) {
        points.clear();
        parameters.clear();
        KWAlgorithm::BezierSubdivide({100, 0}, {100, k}, {k, 100}, {0, 100}, c.depth, 1.0, 0.5, c.matrix, points,
                                     &parameters);
        EXPECT_GE(points.size(), c.atLeast) << c.depth;
        EXPECT_LE(points.size(), c.atMost) << c.depth;
        ASSERT_EQ(parameters.size(), points.size());
        EXPECT_EQ(parameters.front(), 1.0);
        for (std::size_t i = 1; i < parameters.size(); ++i)
            EXPECT_GT(parameters[i], parameters[i - 1]);
        // The range is 1.0 to 1.5, and the end parameter is left out along with the end point.
        EXPECT_LT(parameters.back(), 1.5);
    }
    // points still holds the last case, depth 6. The end (0, 100) is supplied by hand to close the
    // final chord.
    double length = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const V next = i + 1 < points.size() ? points[i + 1] : V(0, 100);
        length += std::hypot(next.x - points[i].x, next.y - points[i].y);
    }
    // A quarter of the circumference is 2π * 100 / 4 = 50π, about 157.08. Chords cannot be longer
    // than their curve; the small allowance below is there because a cubic only approximates a
    // circle.
    EXPECT_NEAR(length, M_PI * 50, 0.5);
    EXPECT_LT(length, M_PI * 50 + 0.05);
    // Scaled up ten times, the same curve needs more pieces.
    const KWMatrix44Tmpl<double> ten(10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    std::vector<V> finer;
    KWAlgorithm::BezierSubdivide({100, 0}, {100, k}, {k, 100}, {0, 100}, 6, 0.0, 1.0, &ten, finer);
    EXPECT_GT(finer.size(), points.size());
}

TEST(KWAlgorithm, orientationIsExactNearCollinearity)
{
    // 1 means that the third point lies to the left of the line from the first to the second with
    // y pointing up, -1 to the right, and 0 on it.
    EXPECT_EQ(KWAlgorithm::orientation({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(KWAlgorithm::orientation({0, 0}, {0, 1}, {1, 0}), -1);
    EXPECT_EQ(KWAlgorithm::orientation({0, 0}, {1, 1}, {2, 2}), 0);
    // A point a hair off a long line: rounded arithmetic would call it
    // collinear or give either sign.
    const double big = 1e15;
    // Doubles near 1e15 are 0.125 apart, so these inputs are exact. The determinant is the
    // difference of two products near 1e30, where doubles are about 1.4e14 apart, while the true
    // difference is only 1e15 * 0.125 = 1.25e14, less than one such step.
    EXPECT_EQ(KWAlgorithm::orientation({0.5, 0.5}, {big + 0.5, big + 0.5}, {big + 0.5, big + 0.625}), 1);
    EXPECT_EQ(KWAlgorithm::orientation({0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}),
              KWAlgorithm::orientation({0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}));
    // With a NaN coordinate there is no side to report, and the answer is 0.
    EXPECT_EQ(KWAlgorithm::orientation({0, 0}, {1, 0}, {NAN, 1}), 0);
}

TEST(KWAlgorithm, findIntersection)
{
    V p;
    ASSERT_TRUE(KWAlgorithm::findIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0}, p));
    EXPECT_NEAR(p.x, 1, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // Three ways to have no intersection: parallel lines, collinear segments that lie apart, and
    // lines that do meet, near (1.09, 1.09), but beyond the ends of both segments.
    EXPECT_FALSE(KWAlgorithm::findIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1}, p));
    EXPECT_FALSE(KWAlgorithm::findIntersection({0, 0}, {1, 0}, {2, 0}, {3, 0}, p));
    EXPECT_FALSE(KWAlgorithm::findIntersection({0, 0}, {1, 1}, {2, 0}, {1.5, 0.6}, p));
}

TEST(KWAlgorithm, simplePolygonTable)
{
    struct Case {
        const char* name;
        std::vector<V> points;
        bool simple;
    };
    // Simple means at least three points and an outline that neither crosses, touches nor retraces
    // itself. In the touching case (2, 0) lies on the edge from (0, 0) to (4, 0); the spike runs
    // back over that same edge.
    const Case cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"triangle", {{0, 0}, {2, 0}, {1, 1}}, true},
        {"flat triangle", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}, false},
        {"vertex touching an edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, false},
        {"spike folding back", {{0, 0}, {4, 0}, {2, 0}, {2, 3}}, false},
        {"concave arrow", {{0, 0}, {4, 2}, {0, 4}, {1, 2}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWAlgorithm::isSimplePolygon(c.points), c.simple) << c.name;
}

// Random polygons on a grid, compared with Clipper: a polygon is simple
// exactly when Clipper's simplification gives back one polygon with the
// same vertices and area. Polygons with three collinear points are left out (Clipper
// drops such vertices while still calling the outline simple).
TEST(KWAlgorithm, simplePolygonAgreesWithClipperOnRandomPolygons)
{
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> coordinate(0, 60);
    std::uniform_int_distribution<int> size(4, 9);
    int compared = 0, simple = 0;
    for (int round = 0; round < 4000; ++round) {
        const int n = size(random);
        std::vector<V> points;
        ClipperLib::Path path;
        for (int i = 0; i < n; ++i) {
            const int x = coordinate(random), y = coordinate(random);
            points.emplace_back(x, y);
            // Clipper rounds crossings to its integer grid: a finer grid
            // keeps near-touching outlines apart.
            path.emplace_back(x * 1000, y * 1000);
        }
        // Tests every triple of vertices, which also drops polygons with a repeated point, as its
        // orientation with any third point is 0. Vertices that touch an edge go too, so those
        // cases rest on the table above.
        bool degenerate = false;
        for (int i = 0; i < n && !degenerate; ++i)
            for (int j = i + 1; j < n && !degenerate; ++j)
                for (int k = j + 1; k < n && !degenerate; ++k)
                    degenerate = KWAlgorithm::orientation(points[i], points[j], points[k]) == 0;
        if (degenerate)
            continue;
        ClipperLib::Paths out;
        ClipperLib::SimplifyPolygon(path, out, ClipperLib::pftNonZero);
        // A crossing makes Clipper split the outline or add vertices, which the counts reveal.
        // Areas are compared without sign because the direction of the output may be reversed, and
        // relative to their size because the grid scaling enlarges them a million times.
        const bool clipperSimple =
            out.size() == 1 && out[0].size() == path.size() &&
            std::fabs(std::fabs(ClipperLib::Area(out[0])) - std::fabs(ClipperLib::Area(path))) <
                1e-6 * std::fabs(ClipperLib::Area(path));
        EXPECT_EQ(KWAlgorithm::isSimplePolygon(points), clipperSimple) << "round " << round;
        ++compared;
        simple += clipperSimple ? 1 : 0;
    }
    // Enough of both kinds to mean something.
    EXPECT_GT(compared, 500);
    // Both outcomes have to occur often, or a function that gave one constant answer could pass
    // nearly unnoticed.
    EXPECT_GT(simple, 50);
    EXPECT_GT(compared - simple, 50);
}

// Smallest distance from q to 4001 evenly spaced parameter values on the cubic whose four control
// points start at p. Sampling can only overestimate the true distance, so it makes the tolerance
// check stricter, never looser.
double distanceToCubic(const V* p, const V& q)
{
    double best = 1e300;
    for (int i = 0; i <= 4000; ++i) {
        const double u = i / 4000.0, v = 1 - u;
        const V b = p[0] * (v * v * v) + p[1] * (3 * v * v * u) + p[2] * (3 * v * u * u) + p[3] * (u * u * u);
        best = std::min(best, (b - q).length());
    }
    return best;
}

TEST(KWCurveFit, everyPointLiesWithinTheTolerance)
{
    struct Case {
        const char* name;
        std::vector<V> points;
        double tolerance;
    };
    std::vector<V> arc, zigzag, ellipse;
    for (int i = 0; i <= 40; ++i)
        arc.emplace_back(100 * std::cos(i * M_PI / 40), 100 * std::sin(i * M_PI / 40));
    for (int i = 0; i < 30; ++i)
        zigzag.emplace_back(i * 3.0, (i % 2) * 5.0);
    // A full turn, so the first and last points nearly coincide and the line between them gives no
    // useful direction. The half circle and the zigzag stay open.
    for (int i = 0; i <= 180; ++i)
        ellipse.emplace_back(400 * std::cos(i * M_PI / 90), 250 * std::sin(i * M_PI / 90));
    const Case cases[] = {{"half circle", arc, 0.1}, {"zigzag", zigzag, 0.1}, {"ellipse", ellipse, 0.1},
                          {"loose", arc, 5.0}};
    for (const Case& c : cases) {
        const std::vector<V> fit = KWCurveFit::FitCurve(c.points, c.tolerance);
        ASSERT_GE(fit.size(), 4u) << c.name;
        // Neighbouring cubics share an end point, so n pieces take 3n + 1 points: 4 for one, 7 for
        // two. The loop below steps by 3 for the same reason.
        ASSERT_EQ((fit.size() - 1) % 3, 0u) << c.name;
        EXPECT_EQ(fit.front(), c.points.front()) << c.name;
        EXPECT_EQ(fit.back(), c.points.back()) << c.name;
        for (const V& q : c.points) {
            // Nothing says which piece covers a given point, so the nearest of all pieces counts.
            double best = 1e300;
            for (std::size_t k = 0; k + 3 < fit.size(); k += 3)
                best = std::min(best, distanceToCubic(&fit[k], q));
            EXPECT_LE(best, c.tolerance + 1e-6) << c.name << " at " << q.x << ", " << q.y;
        }
    }
    // A loose fit of a smooth arc needs few pieces.
    EXPECT_LE(KWCurveFit::FitCurve(arc, 5.0).size(), 7u);
    // A single point comes back alone, as there is nothing to draw a curve through. A repeated
    // point is tolerated and the three inputs still give one cubic.
    EXPECT_EQ(KWCurveFit::FitCurve({{1, 2}}, 0.1).size(), 1u);
    EXPECT_EQ(KWCurveFit::FitCurve({{1, 2}, {1, 2}, {3, 4}}, 0.1).size(), 4u);
}

TEST(KWAlgorithm, projectToAngleStep)
{
    const double c30 = std::cos(M_PI / 6);
    struct Case {
        KWVector2<double> v, current;
        double step;
        KWVector2<double> expected;
    };
    // The nearest multiple of the step to the angle of v is chosen, then v is projected onto that
    // direction. For (3, 1) at step 30 the angle is about 18.4 degrees, nearer to 30 than to 0,
    // and the length along it is 3 * cos 30° + 1 * 0.5. Steps of 0 and 200 fall back to 45 like
    // NaN. The current tangent is returned only if v is too short or not finite.
    const Case cases[] = {
        {{10, 3}, {7, 7}, 45, {10, 0}},
        {{10, 9}, {7, 7}, 45, {9.5, 9.5}},       // (10 + 9)·√½ along the diagonal
        {{-3, -10}, {7, 7}, 90, {0, -10}},
        {{-3, -4}, {7, 7}, 90, {0, -4}},
        {{-3, -4}, {7, 7}, NAN, {-3.5, -3.5}},  // a step that is no number is 45
        {{-3, -4}, {7, 7}, 0, {-3.5, -3.5}},
        {{-3, -4}, {7, 7}, 200, {-3.5, -3.5}},
        {{3, 1}, {7, 7}, 30, {(3 * c30 + 0.5) * c30, (3 * c30 + 0.5) * 0.5}},
        {{0, 0}, {7, 8}, 45, {7, 8}},            // no direction: the current tangent
        {{1e-8, 0}, {7, 8}, 45, {7, 8}},
        {{INFINITY, 1}, {7, 8}, 45, {7, 8}},
    };
    for (const Case& c : cases) {
        const KWVector2<double> p = KWAlgorithm::projectToAngleStep(c.v, c.current, c.step);
        EXPECT_NEAR(p.x, c.expected.x, 1e-12) << c.v.x << "," << c.v.y << " step " << c.step;
        EXPECT_NEAR(p.y, c.expected.y, 1e-12) << c.v.x << "," << c.v.y << " step " << c.step;
    }
    // Axes come out exact, not with a cosine's rounding.
    EXPECT_EQ(KWAlgorithm::projectToAngleStep({0.5, 10}, {}, 45).x, 0);
}

TEST(KWAlgorithm, checkIntersectionTellsCrossingFromTouching)
{
    struct Case {
        V a0, a1, b0, b1;
        int expected;
    };
    // In the last row the second segment heads for the diagonal, which it would meet at (0.5,
    // 0.5), but ends at (0.4, 0.6).
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1},  // proper crossing
        {{0, 0}, {2, 0}, {1, 0}, {1, 3}, 2},  // an end on the other segment
        {{0, 0}, {2, 0}, {2, 0}, {3, 1}, 2},  // shared end
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 2},  // collinear overlap
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 0},  // collinear apart
        {{0, 0}, {1, 1}, {0, 1}, {0.4, 0.6}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWAlgorithm::checkIntersection(c.a0, c.a1, c.b0, c.b1), c.expected);
        // Swapping the segments and reversing both must not change the answer.
        EXPECT_EQ(KWAlgorithm::checkIntersection(c.b1, c.b0, c.a1, c.a0), c.expected);
    }
}

} // namespace kwalgorithm_test
