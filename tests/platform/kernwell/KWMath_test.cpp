#include <kernwell/KWMath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

double ease(double x, double in, double out, double start = 0, double end = 1)
{
    double v = -123;
    KWMath::easeInOut(x, in, out, start, end, &v, nullptr);
    return v;
}

} // namespace

TEST(KWMath, easeInOutValues)
{
    struct Case {
        double x, in, out, start, end, want;
    };
    const Case cases[] = {
        {0.5, 1, 0, 0, 1, 0.25},        // ease in: x²
        {0.5, 0, 1, 0, 1, 0.75},        // ease out: 1 − (1 − x)²
        {0.5, 0.5, 0.5, 0, 1, 0.5},     // both ends, symmetric
        {0.25, 0.5, 0.5, 0, 1, 0.125},  // inside the ease-in share
        {0.3, 0, 0, 0, 1, 0.3},         // no easing: the line
        {0.5, 0.25, 0.25, 0, 1, 0.5},   // straight middle
        {0.5, 2, 2, 0, 1, 0.5},         // shares above 1 scale down
        {0.5, -1, 1, 0, 1, 0.75},       // negative share counts as 0
        {0.5, 0, 0, 10, 20, 15},        // start and end
        {0.5, 1, 0, 20, 10, 17.5},      // falling range
        {-3, 0.5, 0.5, 2, 5, 2},        // clamped below
        {7, 0.5, 0.5, 2, 5, 5},         // clamped above
        {NAN, 0.5, 0.5, 2, 5, 2},       // NaN counts as 0
        {0, 1, 0, 0, 1, 0},
        {1, 1, 0, 0, 1, 1},
        {1, 0.3, 0.9, -1, 1e9, 1e9},    // exactly the end
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ease(c.x, c.in, c.out, c.start, c.end), c.want, 1e-12)
            << "x " << c.x << " in " << c.in << " out " << c.out;
    }
}

TEST(KWMath, easeInOutIsMonotoneWithMatchingSlope)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> share(0, 1.2);
    for (int curve = 0; curve < 200; ++curve) {
        const double in = share(rng);
        const double out = share(rng);
        double previous = 0;
        for (int i = 1; i <= 1000; ++i) {
            const double x = i / 1000.0;
            double v = 0;
            double slope = 0;
            KWMath::easeInOut(x, in, out, 0, 1, &v, &slope);
            ASSERT_GE(v, previous) << in << " " << out << " at " << x;
            ASSERT_LE(v, 1.0);
            if (i < 1000) {
                const double h = 1e-7;
                double lo = 0;
                double hi = 0;
                KWMath::easeInOut(x - h, in, out, 0, 1, &lo, nullptr);
                KWMath::easeInOut(x + h, in, out, 0, 1, &hi, nullptr);
                ASSERT_NEAR(slope, (hi - lo) / (2 * h), 1e-4) << in << " " << out << " at " << x;
            }
            previous = v;
        }
        EXPECT_EQ(previous, 1.0);
    }
}

TEST(KWMath, easeInOutEasesWhereAsked)
{
    // A slow start lies below the line early on; a slow end above it late.
    EXPECT_LT(ease(0.1, 1, 0), 0.1);
    EXPECT_GT(ease(0.9, 0, 1), 0.9);
    double slope = -1;
    KWMath::easeInOut(0, 1, 0, 0, 1, nullptr, &slope);
    EXPECT_EQ(slope, 0);
    KWMath::easeInOut(1e-9, 0.5, 0.5, 0, 1, nullptr, &slope);
    EXPECT_LT(slope, 1e-6);
}

TEST(KWMath, easeInOutGivesOneSidedSlopesAtTheEnds)
{
    // The speed leaving 0 and arriving at 1: the straight line's 1, the peak
    // speed 2 / (2 − a − b) where that end is not eased, 0 where it is; and
    // 0 only outside [0, 1].
    struct Case {
        double x, in, out, want;
    };
    const Case cases[] = {
        {0, 0, 0, 1},          {1, 0, 0, 1},           {1, 0.5, 0, 2 / 1.5}, {0, 0.5, 0, 0},
        {0, 0, 0.5, 2 / 1.5},  {1, 0, 0.5, 0},         {1, 1, 0, 2},         {-0.5, 0, 0, 0},
        {1.5, 0, 0, 0},        {0.5, 0, 0, 1},
    };
    for (const Case& c : cases) {
        double slope = -1;
        KWMath::easeInOut(c.x, c.in, c.out, 0, 1, nullptr, &slope);
        EXPECT_NEAR(slope, c.want, 1e-12) << "x " << c.x << " in " << c.in << " out " << c.out;
    }
    // The slope scales with the range.
    double slope = 0;
    KWMath::easeInOut(1, 0, 0, 10, 30, nullptr, &slope);
    EXPECT_EQ(slope, 20);
}
