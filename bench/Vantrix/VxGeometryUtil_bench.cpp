// vxPolygonIntersect of random convex 16-gons against Clipper's intersection
// of the same polygons in integer coordinates (goal: half Clipper's time or
// less).

#include <Vantrix/VxGeometryUtil.h>

#include <clipper.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kPolygons = 65536; // a power of two, cycled
constexpr int kSides = 16;
// Clipper works on integers, so coordinates keep four decimals: 12.34567 becomes 123457.
constexpr double kClipperScale = 1e4;

// The two vectors run in parallel: outlines[i] and paths[i] are the same polygon, in floating
// point and in scaled integers.
struct Data {
    std::vector<VxOutline2D> outlines;
    std::vector<ClipperLib::Path> paths;
};

const Data& data()
{
    static const Data d = [] {
        Data out;
        std::mt19937_64 rng(20261217);
        // Centres can lie up to about 141 apart while two radii add up to at most 80, so the pairs
        // include both overlapping and separate polygons.
        std::uniform_real_distribution<double> centre(0, 100), radius(20, 40), angle(0, 2 * std::numbers::pi);
        out.outlines.reserve(kPolygons);
        out.paths.reserve(kPolygons);
        for (std::size_t i = 0; i < kPolygons; ++i) {
            const double cx = centre(rng), cy = centre(rng), r = radius(rng);
            double a[kSides];
            for (double& v : a)
                v = angle(rng);
            // Points taken around a circle in order of angle form a convex polygon. Unsorted, the
            // sides would cross each other and the input would no longer be convex.
            std::sort(a, a + kSides);
            VxOutline2D o;
            ClipperLib::Path p;
            for (double t : a) {
                o.emplace_back(cx + r * std::cos(t), cy + r * std::sin(t));
                // Converts the vertex just stored instead of computing it again, so both forms
                // start from the same value.
                p.emplace_back(static_cast<ClipperLib::cInt>(std::llround(o.back().x * kClipperScale)),
                               static_cast<ClipperLib::cInt>(std::llround(o.back().y * kClipperScale)));
            }
            out.outlines.push_back(std::move(o));
            out.paths.push_back(std::move(p));
        }
        return out;
    }();
    return d;
}

void BM_vxPolygonIntersect(benchmark::State& state)
{
    const Data& d = data();
    VxOutline2D result;
    std::size_t i = 0;
    for (auto _ : state) {
        // Intersects each polygon with its successor. The mask pairs the last with the first:
        // (65,535 + 1) & 65,535 is 0.
        const bool hit = vxPolygonIntersect(d.outlines[i], d.outlines[(i + 1) & (kPolygons - 1)], result);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(result.data());
        i = (i + 1) & (kPolygons - 1);
    }
}
BENCHMARK(BM_vxPolygonIntersect);

void BM_ClipperIntersection(benchmark::State& state)
{
    const Data& d = data();
    ClipperLib::Paths solution;
    std::size_t i = 0;
    for (auto _ : state) {
        // A Clipper object gathers the paths added to it, so each pair gets a new one; reusing it
        // without clearing would bring in the polygons of earlier iterations. Its construction is
        // therefore part of the measured time.
        ClipperLib::Clipper c;
        c.AddPath(d.paths[(i + 1) & (kPolygons - 1)], ClipperLib::ptSubject, true);
        c.AddPath(d.paths[i], ClipperLib::ptClip, true);
        const bool ok = c.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(solution.data());
        i = (i + 1) & (kPolygons - 1);
    }
}
BENCHMARK(BM_ClipperIntersection);

} // namespace
