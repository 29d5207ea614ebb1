// Real roots of polynomials of degree 1 to 4, including the fall to a lower
// degree when the leading coefficient vanishes.

#include <kernwell/KWPolynomialRoots.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kwpolynomialroots_test {

// Sorting lets the tests compare roots without relying on the order in which a solver reports
// them.
std::vector<double> sorted(const double* roots, int count)
{
    std::vector<double> r(roots, roots + count);
    std::sort(r.begin(), r.end());
    return r;
}

struct Case {
    const char* what;
    // The number of coefficients picks the solver, so leading zeros stay in to exercise the fall
    // to a lower degree.
    std::vector<double> coeffs; // highest power first
    // A repeated root is listed once: (x - 1)³ expects only {1}. The zero polynomial expects none,
    // although every x solves it.
    std::vector<double> roots;  // ascending
};

const Case kCases[] = {
    {"linear", {2, -1}, {0.5}},
    {"constant", {0, 3}, {}},
    {"zero polynomial", {0, 0}, {}},
    {"quadratic, two roots", {1, -3, 2}, {1, 2}},
    {"quadratic, double root", {1, -2, 1}, {1}},
    {"quadratic, none", {1, 0, 1}, {}},
    {"quadratic falls to linear", {0, 4, -2}, {0.5}},
    {"cubic, three roots", {1, -6, 11, -6}, {1, 2, 3}},
    {"cubic, one root", {1, 0, 1, -2}, {1}},
    {"cubic, triple root", {1, -3, 3, -1}, {1}},
    {"cubic, double and single", {1, -4, 5, -2}, {1, 2}},
    {"cubic falls to quadratic", {0, 1, -3, 2}, {1, 2}},
    {"cubic with wide coefficients", {1e-3, -1, 0.5, 0}, {0, 0.5002501876563868, 999.4997498123436}},
    {"quartic, four roots", {1, -10, 35, -50, 24}, {1, 2, 3, 4}},
    {"quartic, biquadratic", {1, 0, -5, 0, 4}, {-2, -1, 1, 2}},
    {"quartic, two roots", {1, 0, 0, 0, -16}, {-2, 2}},
    {"quartic, none", {1, 0, 2, 0, 1}, {}},
    {"quartic falls to cubic", {0, 1, -6, 11, -6}, {1, 2, 3}},
    {"quartic falls to constant", {0, 0, 0, 0, 1}, {}},
};

// roots needs room for four values, and any size other than 2, 3 or 4 is read as five
// coefficients.
void solve(const std::vector<double>& c, int* count, double* roots)
{
    switch (c.size()) {
    case 2: solveLinear(c[0], c[1], count, roots); break;
    case 3: solveQuadratic(c[0], c[1], c[2], count, roots); break;
    case 4: solveCubic(c[0], c[1], c[2], c[3], count, roots); break;
    default: solveQuartic(c[0], c[1], c[2], c[3], c[4], count, roots); break;
    }
}

TEST(KWPolynomialRoots, TableOfEquations)
{
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        int count = -1;
        double roots[4] = {};
        solve(k.coeffs, &count, roots);
        const std::vector<double> got = sorted(roots, count);
        // Must stop here on a mismatch, because the loop below indexes both vectors with the same
        // i.
        ASSERT_EQ(got.size(), k.roots.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], k.roots[i], 1e-6 * std::max(1.0, std::fabs(k.roots[i])));
    }
}

// A deterministic stream of cubics and quartics built from known roots: every
// root comes back and every reported root is one of them.
TEST(KWPolynomialRoots, RandomProductsOfRoots)
{
    // The fixed seed makes each run test the same polynomials, so a reported trial number can be
    // reproduced.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, which a double holds exactly; dividing by 2^53 gives
        // [0, 1), then stretched to [-1, 1).
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1;
    };
    for (int trial = 0; trial < 2000; ++trial) {
        // Even trials build cubics, odd ones quartics.
        const int degree = 3 + trial % 2;
        std::vector<double> rs(degree);
        for (double& r : rs)
            r = next() * 4;
        std::vector<double> c = {next() < 0 ? -1.5 : 2.0};
        for (double r : rs) {
            c.push_back(0);
            // Multiplies the polynomial by (x - r) in place. It runs from the back so that c[i -
            // 1] still holds its old value: {2, -6} with r = 1 becomes {2, -6, 0} and then {2, -8,
            // 6}.
            for (size_t i = c.size() - 1; i > 0; --i)
                c[i] -= r * c[i - 1];
        }
        int count = 0;
        double roots[4];
        solve(c, &count, roots);
        // Holds for every trial, even with roots close together: whatever is reported must lie
        // near a true root.
        for (int i = 0; i < count; ++i) {
            double best = 1e9;
            for (double r : rs)
                best = std::min(best, std::fabs(r - roots[i]));
            EXPECT_LT(best, 1e-4) << "trial " << trial;
        }
        // Roots closer than 1e-3 may merge; well-separated ones must all appear.
        std::sort(rs.begin(), rs.end());
        // After the sort, checking neighbours covers all pairs; the full count is demanded only
        // when every gap is above 1e-2.
        bool separated = true;
        for (size_t i = 1; i < rs.size(); ++i)
            separated = separated && rs[i] - rs[i - 1] > 1e-2;
        if (separated) {
            EXPECT_EQ(count, degree) << "trial " << trial;
        }
    }
}

} // namespace kwpolynomialroots_test
