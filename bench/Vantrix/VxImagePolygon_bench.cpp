// VxImagePolygon::clip of convex 8-gons by one plane against a bare
// Sutherland–Hodgman loop over arrays on the same polygons and planes
// (goal: within twice its time).

#include <Vantrix/VxImagePolygon.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kCases = 65536; // a power of two, cycled
constexpr int kSides = 8;

using BV3 = KWVector3<double>;
using BV4 = KWVector4<double>;

// One polygon in two forms with the same corners in the same order: the class under test and a
// bare array for the baseline. Both are clipped by the same plane.
struct Case {
    VxImagePolygon polygon;
    std::array<BV3, kSides> points;
    BV4 plane;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> out(kCases);
        std::mt19937_64 rng(1217);
        std::uniform_real_distribution<double> centre(0, 100), radius(20, 40), angle(0, 2 * std::numbers::pi),
            offset(-0.8, 0.8);
        for (Case& c : out) {
            const double cx = centre(rng), cy = centre(rng), r = radius(rng);
            double a[kSides];
            for (double& v : a)
                v = angle(rng);
            // Angles in rising order around one circle make the 8-gon convex.
            std::sort(a, a + kSides);
            for (int k = 0; k < kSides; ++k) {
                c.points[k] = BV3(cx + r * std::cos(a[k]), cy + r * std::sin(a[k]), 0);
                c.polygon.append(c.points[k], 0);
            }
            // Called once all eight corners have been appended.
            c.polygon.computePlane();
            // A line through the polygon at a random angle and offset.
            const double t = angle(rng);
            const BV3 n(std::cos(t), std::sin(t), 0);
            // The plane's value at the centre is offset times r, so the line passes at most 0.8
            // radii from the centre and always cuts the circle. With centre (50, 50), r = 30,
            // normal (1, 0) and offset 0.5, d is -50 + 15 = -35, the line x = 35.
            c.plane = BV4(n.x, n.y, 0, -(n.x * cx + n.y * cy) + offset(rng) * r);
        }
        return out;
    }();
    return all;
}

void BM_VxImagePolygonClip(benchmark::State& state)
{
    const std::vector<Case>& all = cases();
    VxImagePolygon work;
    std::size_t i = 0;
    for (auto _ : state) {
        const Case& c = all[i];
        // clip changes the polygon in place, so it works on a copy and the shared cases stay
        // whole. The copy is timed, which is why the baseline copies its points as well.
        work = c.polygon;
        const bool changed = work.clip(c.plane, 1);
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(work.vertices().data());
        i = (i + 1) & (kCases - 1);
    }
}
BENCHMARK(BM_VxImagePolygonClip);

// The bare loop: keeps a·x + b·y + c·z + d ≥ 0.
int clipArrays(const BV3* in, int n, const BV4& e, BV3* out)
{
    // Each edge adds at most two points, its start and a crossing, so out must have room for 2n.
    // The result is 0 when all points lie on the negative side.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const BV3& p = in[i];
        const BV3& q = in[(i + 1) % n];
        const double dp = e.x * p.x + e.y * p.y + e.z * p.z + e.w;
        const double dq = e.x * q.x + e.y * q.y + e.z * q.z + e.w;
        if (dp >= 0)
            out[m++] = p;
        // The edge crosses the plane when exactly one end is on the kept side. One distance is
        // then at least 0 and the other below 0, so dp - dq cannot be zero. With dp = 3 and dq =
        // -1 the crossing lies at 3/4 of the way from p to q.
        if ((dp >= 0) != (dq >= 0))
            out[m++] = p + (q - p) * (dp / (dp - dq));
    }
    return m;
}

void BM_SutherlandHodgmanArrays(benchmark::State& state)
{
    const std::vector<Case>& all = cases();
    std::array<BV3, kSides> work;
    // Twice the number of sides, the most clipArrays can write.
    std::array<BV3, 2 * kSides> out;
    std::size_t i = 0;
    for (auto _ : state) {
        const Case& c = all[i];
        work = c.points;
        const int m = clipArrays(work.data(), kSides, c.plane, out.data());
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) & (kCases - 1);
    }
}
BENCHMARK(BM_SutherlandHodgmanArrays);

} // namespace
