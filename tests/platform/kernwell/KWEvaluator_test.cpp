/*
 * Checks the lengths and the arc-length positions that KWEvaluator gives for ellipses and damped
 * sine waves. Expected values come from closed forms, from chords between neighbouring points, or
 * from a fine polyline built here independently of the evaluator. For both curves the parameter u
 * is a share of the total length; it wraps round on the closed ellipse and is clamped to the ends
 * of the wave.
 */
#include <kernwell/KWEvaluator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Arc length of the damped wave measured on a fine polyline.
std::vector<double> polylineArc(double amp, double freq, double phase, double damping, double axis, int n,
                                std::vector<double>& vs)
{
    auto disp = [&](double v) {
        // Negative damping mirrors the decay: with damping -3 the factor is exp(-3) at v = 0 and 1
        // at v = 1, so the wave grows along its axis.
        const double w = damping < 0 ? 1 - v : v;
        return amp * std::exp(-w * std::fabs(damping)) * std::sin(phase + freq * v * 2 * kPi);
    };
    std::vector<double> s(n + 1, 0.0);
    vs.assign(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const double v0 = double(i - 1) / n;
        const double v1 = double(i) / n;
        vs[i] = v1;
        // Running sum: s[i] is the length from the start to v = i / n, and the last entry is the
        // whole length. The axis step is scaled to real length, while the displacement already has
        // it.
        s[i] = s[i - 1] + std::hypot((v1 - v0) * axis, disp(v1) - disp(v0));
    }
    return s;
}

} // namespace

TEST(KWEvaluator, ellipseLength)
{
    const KWEvaluator e;
    struct Case {
        double a, b, want, tol;
    };
    const Case cases[] = {
        {200, 200, 2 * kPi * 200, 1e-9},
        {-200, 200, 2 * kPi * 200, 1e-9},        // signs do not matter
        {2, 1, 9.688448220547675, 1e-9},         // complete elliptic integral
        {1, 2, 9.688448220547675, 1e-9},
        {0, 5, 20, 0},                           // a segment, there and back
        {3, 0, 12, 0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The last two arguments, 7 and -3, must not affect the length. The flat cases have
        // tolerance 0, so they must come out exactly: semi-axes 0 and 5 give 4 * 5 = 20.
        EXPECT_NEAR(e.findLengthOfEllipse(c.a, c.b, 7, -3), c.want, c.tol) << c.a << " × " << c.b;
    }
    EXPECT_TRUE(std::isnan(e.findLengthOfEllipse(INFINITY, 1, 0, 0)));
}

TEST(KWEvaluator, pointOnEllipseStartsLeftAndGoesUp)
{
    const KWEvaluator e;
    struct Case {
        double u, wantX, wantY;
    };
    // Semi-axes 300 × 100 centred at (10, 20): the quarters of the
    // perimeter fall on the axis ends.
    const Case cases[] = {
        {0, 10 - 300, 20},  {0.25, 10, 120}, {0.5, 310, 20}, {0.75, 10, -80},
        {1, 10 - 300, 20},  {-0.25, 10, -80}, {1.5, 310, 20},
    };
    for (const Case& c : cases) {
        double x = 0;
        double y = 0;
        // Shares outside 0 to 1 wrap round: -0.25 lands where 0.75 does, at (10, -80), and 1.5
        // where 0.5 does, at (310, 20).
        e.findPointOnEllipse(c.u, 300, 100, 10, 20, x, y);
        EXPECT_NEAR(x, c.wantX, 1e-9) << "u " << c.u;
        EXPECT_NEAR(y, c.wantY, 1e-9) << "u " << c.u;
    }
    // On a circle a share is an angle.
    double x = 0;
    double y = 0;
    e.findPointOnEllipse(0.125, 2, 2, 0, 0, x, y);
    // An eighth of the way round is 45 degrees from the left end towards the top, so with radius 2
    // the point is (-2 cos 45°, 2 sin 45°).
    EXPECT_NEAR(x, -std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(y, std::sqrt(2.0), 1e-12);
}

TEST(KWEvaluator, pointOnEllipseIsSpacedByArcLength)
{
    const KWEvaluator e;
    for (const auto& [a, b] : std::vector<std::pair<double, double>>{{300, 100}, {10, 40}, {5, 5}, {0, 10}}) {
        const double length = e.findLengthOfEllipse(a, b, 0, 0);
        // A multiple of 4, so the ends of the axes fall on steps. On the flat 0 × 10 ellipse a
        // chord that straddled a turning point would be much shorter than its arc and fail the
        // lower bound.
        const int n = 2000;
        double px = 0;
        double py = 0;
        e.findPointOnEllipse(0, a, b, 0, 0, px, py);
        double total = 0;
        for (int i = 1; i <= n; ++i) {
            double x = 0;
            double y = 0;
            e.findPointOnEllipse(double(i) / n, a, b, 0, 0, x, y);
            const double chord = std::hypot(x - px, y - py);
            // A chord is at most its arc and, at this density, hardly less.
            ASSERT_LE(chord, length / n * (1 + 1e-9)) << a << " × " << b << " step " << i;
            ASSERT_GE(chord, length / n * 0.999) << a << " × " << b << " step " << i;
            total += chord;
            px = x;
            py = y;
        }
        EXPECT_NEAR(total, length, length * 1e-5);
    }
}

TEST(KWEvaluator, sineWaveMatchesAFinePolyline)
{
    const KWEvaluator e;
    struct Case {
        double amp, freq, phase, damping, ex, ey;
    };
    const Case cases[] = {
        {100, 1, 0, 0, 400, 0},
        {100, 3, 0.7, 2, 300, 400},
        {50, 2, kPi / 2, -3, 0, 250},
        {0, 5, 1, 1, 120, 0},
    };
    for (const Case& c : cases) {
        // The reference needs just the length of the axis, so a slanted axis such as (300, 400)
        // counts as 500.
        const double axis = std::hypot(c.ex, c.ey);
        std::vector<double> vs;
        const std::vector<double> arc = polylineArc(c.amp, c.freq, c.phase, c.damping, axis, 200000, vs);
        const double length = e.findLengthOfSineWave(c.amp, c.freq, c.phase, c.damping, c.ex, c.ey);
        EXPECT_NEAR(length, arc.back(), arc.back() * 1e-6);
        for (double u : {0.0, 0.1, 0.37, 0.5, 0.81, 1.0}) {
            double along = -1;
            double across = -1;
            e.findPointOnSineWave(u, c.amp, c.freq, c.phase, c.damping, c.ex, c.ey, 90, along, across);
            // The polyline's share at that axis position.
            const std::size_t i = std::min<std::size_t>(std::size_t(along * 200000), 199999);
            const double f = along * 200000 - double(i);
            const double s = arc[i] + f * (arc[i + 1] - arc[i]);
            EXPECT_NEAR(s / arc.back(), u, 1e-5) << "u " << u;
            const double w = c.damping < 0 ? 1 - along : along;
            // The displacement is recomputed from the returned axis position, so this checks that
            // the two outputs belong to the same point, apart from whether the share is right.
            EXPECT_NEAR(across,
                        c.amp * std::exp(-w * std::fabs(c.damping)) * std::sin(c.phase + c.freq * along * 2 * kPi),
                        1e-9);
        }
    }
}

TEST(KWEvaluator, sineWaveEnds)
{
    const KWEvaluator e;
    double along = 0;
    double across = 0;
    // At the far end the sine is sin(pi/2 + 2 pi) = 1, which leaves the amplitude times the full
    // decay exp(-1).
    e.findPointOnSineWave(1, 100, 1, kPi / 2, 1, 300, 0, 30, along, across);
    EXPECT_EQ(along, 1);
    EXPECT_NEAR(across, 100 * std::exp(-1.0), 1e-9);
    // Below 0 the share is clamped and not wrapped: -2 gives the start, where there is no decay
    // yet and the displacement is the whole amplitude.
    e.findPointOnSineWave(-2, 100, 1, kPi / 2, 1, 300, 0, 30, along, across);
    EXPECT_EQ(along, 0);
    EXPECT_NEAR(across, 100, 1e-12);
    // No axis: the share of the axis is the share asked for.
    e.findPointOnSineWave(0.3, 10, 1, 0, 0, 0, 0, 30, along, across);
    EXPECT_EQ(along, 0.3);
    EXPECT_NEAR(across, 10 * std::sin(0.6 * kPi), 1e-12);
}
