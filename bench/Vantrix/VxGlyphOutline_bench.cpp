// The clipper clean-up of a glyph's paths (VxGlyphOutline::cleanupWithClipper
// on 100 overlapping contours of lines and quadratics) against Clipper's
// SimplifyPolygons alone on the same integer polygons (goal: within 2x). The
// clean-up also flattens the curves, measures and filters the polygons and
// rebuilds the paths; the baseline is handed the flattened polygons.

#include <Vantrix/BezierFlatten.h>
#include <Vantrix/VxGlyphOutline.h>
#include <Vantrix/VxGlyphSource.h>
#include <Vantrix/VxOutline.h>

#include <polyclipping/clipper.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kSets = 32; // cycled
constexpr int kContours = 100;

using V2 = KWVector2<double>;
using Path = VxGlyphOutline::Path;

// Appends one value, as resize takes the new count and the capacity separately. A full array
// doubles its capacity, with a minimum of 8: an empty one gets 8, and the ninth value raises 8 to
// 16. Otherwise the capacity is passed back unchanged.
template <class A, class T>
void push(A& array, const T& value)
{
    const int n = array.count();
    array.resize(n + 1, n + 1 > array.capacity() ? std::max(8, 2 * array.capacity()) : array.capacity());
    array[n] = value;
}

struct Set {
    KWArray<Path> paths;
    ClipperLib::Paths polygons; // what the clean-up hands the clipper
};

// A wobbly star of lines and quadratics around a random centre, as glyph
// contours are: the path's last point is its first.
Path contour(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> centre(0, 400), radius(8, 40), wobble(0.6, 1.0);
    std::uniform_int_distribution<int> corners(6, 16);
    const V2 c(centre(rng), centre(rng));
    const double r = radius(rng);
    const int n = corners(rng);
    Path p;
    // The point at the given angle around the centre, at scale times the contour's radius.
    auto at = [&](double angle, double scale) { return c + V2(std::cos(angle), std::sin(angle)) * (r * scale); };
    push(p.points, at(0, 1));
    for (int k = 0; k < n; ++k) {
        const double a0 = 2 * M_PI * k / n, a1 = 2 * M_PI * (k + 1) / n;
        // The last segment ends on a copy of the first point. Computing it with at() would draw a
        // new wobble and leave the contour open.
        const V2 end = k + 1 == n ? p.points[0] : at(a1, wobble(rng));
        // Even segments are lines and add one point; odd ones are quadratics and add two, control
        // point then end. With n = 6 that gives 6 primitives and 1 + 3 + 6 = 10 points.
        if (k % 2 == 0) {
            push(p.points, end);
            push(p.prims, Path::kLine);
        } else {
            // Control point halfway between the two corner angles. At 1.3 radii it lies outside
            // the corners, which reach 1.0 at most, so the curve bulges outwards.
            push(p.points, at((a0 + a1) / 2, 1.3));
            push(p.points, end);
            push(p.prims, Path::kQuad);
        }
    }
    return p;
}

// Scales by 1000 and drops the rest towards zero instead of rounding: 12.3456 becomes 12345.
ClipperLib::IntPoint integer(const V2& p)
{
    return {static_cast<ClipperLib::cInt>(p.x * 1000.0), static_cast<ClipperLib::cInt>(p.y * 1000.0)};
}

const std::vector<Set>& sets()
{
    static const std::vector<Set> all = [] {
        std::vector<Set> out(kSets);
        std::mt19937_64 rng(20261219);
        for (Set& s : out) {
            for (int i = 0; i < kContours; ++i) {
                const Path p = contour(rng);
                push(s.paths, p);
                ClipperLib::Path polygon;
                // Index of the point where the current primitive starts. Neighbouring primitives
                // share an end point, so a line moves it by 1 and a quadratic by 2.
                int b = 0;
                for (const Path::Prim prim : p.prims) {
                    if (prim == Path::kLine) {
                        // Only the start of a line is stored. Its end is the next primitive's
                        // start or, for a closing line, the contour's first point, and Clipper
                        // closes polygons by itself.
                        polygon.push_back(integer(p.points[b]));
                        b += 1;
                    } else {
                        QuadBezier q;
                        q.c[0] = p.points[b];
                        q.c[1] = p.points[b + 1];
                        q.c[2] = p.points[b + 2];
                        std::vector<V2> flat;
                        VxBezier::flattenBezier(0, 10, q, flat);
                        for (const V2& f : flat)
                            polygon.push_back(integer(f));
                        b += 2;
                    }
                }
                s.polygons.push_back(std::move(polygon));
            }
        }
        return out;
    }();
    return all;
}

void BM_CleanupWithClipper(benchmark::State& state)
{
    const std::vector<Set>& all = sets();
    VxOutline outline;
    const VxGlyphListSource font(KWRect<double>(0, 0, 440, 440));
    // One builder serves all iterations, so its construction is not timed; only its paths are
    // replaced.
    VxGlyphOutline builder(&outline, font, 0, false, true, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        // The clean-up replaces the builder's paths with its result, so the original set has to be
        // put back before each call. Otherwise later iterations would clean contours that are
        // already clean. This assignment is part of the measured time.
        builder.paths = all[i].paths;
        builder.cleanupWithClipper();
        benchmark::DoNotOptimize(builder.paths.data());
        i = (i + 1) % kSets;
    }
}
BENCHMARK(BM_CleanupWithClipper)->Unit(benchmark::kMicrosecond);

void BM_SimplifyPolygonsBaseline(benchmark::State& state)
{
    const std::vector<Set>& all = sets();
    ClipperLib::Paths out;
    std::size_t i = 0;
    for (auto _ : state) {
        // This overload reads the polygons as const and writes to a separate output, so the shared
        // sets stay intact and can be cycled without a copy.
        ClipperLib::SimplifyPolygons(all[i].polygons, out, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(out.data());
        i = (i + 1) % kSets;
    }
}
BENCHMARK(BM_SimplifyPolygonsBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
