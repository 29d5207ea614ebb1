// The tessellation of a glyph-sized outline against the constrained
// Delaunay triangulation alone on the same points and segments:
// - Tesselate: a new shape of the outline, tessellated (working path,
//   constraints, triangulation, classification, fringes);
// - DelaunayAlone: KWDelaunay::cdt of the points and segments that the
//   tessellation of the same outline hands it.
// The outlines are 64 random variants of a glyph-like "O" of 60 segments
// (an outer contour of 40 and a hole of 20, quadratics and lines mixed,
// radii jittered), taken in turn, so nothing is learnt between runs.
// Goal: Tesselate within 3x DelaunayAlone.
//
// Measured (RelWithDebInfo, shared 8-core machine under load, medians of 3
// runs; 423 output triangles a glyph): Tesselate 1.08 ms, DelaunayAlone
// 0.099 ms: 10.9x, goal not met (20x before the coincidence and on-segment
// tests were made inline). The rest goes to the linear adjacency scans
// (edge and vertex adjacency against every curve triangle, the outline
// edges against every triangle, the curve match of the classification):
// about 60 % of the time. A box or vertex-hash prefilter in front of those
// scans, keeping their order, is what 3x would take.

#include <Talvex/Shapes/QVVectorShape.h>

#include <kernwell/KWDelaunay.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kVariants = 64;

struct Contour {
    std::vector<QVQuadraticSegment> segments;
};

/// A closed contour of n segments about (cx, cy): on-curve points on a
/// jittered circle, every other segment a quadratic bulging outwards or
/// inwards.
Contour makeContour(std::mt19937& random, float cx, float cy, float radius, int n)
{
    std::uniform_real_distribution<float> jitter(0.92f, 1.08f);
    std::uniform_real_distribution<float> bulge(0.9f, 1.15f);
    std::vector<KWVector2<float>> points(n);
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        const float r = radius * jitter(random);
        points[k] = KWVector2<float>(cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a)));
    }
    Contour c;
    for (int k = 0; k < n; ++k) {
        const KWVector2<float> s = points[k], e = points[(k + 1) % n];
        if (k % 2 == 0) {
            const double a = 2 * M_PI * (k + 0.5) / n;
            const float r = radius * bulge(random);
            const KWVector2<float> ctrl(cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a)));
            c.segments.push_back(QVQuadraticSegment::quadratic(s, ctrl, e));
        } else {
            c.segments.push_back(QVQuadraticSegment::line(s, e));
        }
    }
    return c;
}

struct Glyph {
    Contour outer, inner;
};

const std::vector<Glyph>& glyphs()
{
    static const std::vector<Glyph> all = [] {
        std::mt19937 random(20261219);
        std::vector<Glyph> g;
        for (int i = 0; i < kVariants; ++i)
            g.push_back({makeContour(random, 0, 0, 700, 40), makeContour(random, 30, 0, 400, 20)});
        return g;
    }();
    return all;
}

std::unique_ptr<QVVectorShape> makeShape(const Glyph& glyph)
{
    auto shape = std::make_unique<QVVectorShape>();
    for (const Contour* c : {&glyph.outer, &glyph.inner}) {
        auto* path = new QVQuadraticPath();
        for (const QVQuadraticSegment& s : c->segments)
            path->append(s);
        shape->addPath(path);
    }
    return shape;
}

void Tesselate(benchmark::State& state)
{
    const std::vector<Glyph>& g = glyphs();
    std::size_t i = 0, triangles = 0;
    for (auto _ : state) {
        std::unique_ptr<QVVectorShape> shape = makeShape(g[i++ % g.size()]);
        shape->tesselate();
        triangles += shape->triangles().size();
        benchmark::DoNotOptimize(shape.get());
    }
    state.counters["triangles"] = benchmark::Counter(double(triangles) / double(state.iterations()));
}
BENCHMARK(Tesselate);

struct DelaunayInput {
    std::vector<KWVector2<float>> points;
    std::vector<KWDelaunay::Segment> segments;
};

void DelaunayAlone(benchmark::State& state)
{
    std::vector<DelaunayInput> inputs;
    for (const Glyph& glyph : glyphs()) {
        std::unique_ptr<QVVectorShape> shape = makeShape(glyph);
        shape->tesselate();
        DelaunayInput in;
        for (unsigned k = 0; k < shape->points().count(); ++k)
            in.points.push_back(shape->points()[k]);
        for (unsigned k = 0; k < shape->segments().count(); ++k)
            in.segments.push_back(shape->segments()[k]);
        inputs.push_back(std::move(in));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const DelaunayInput& in = inputs[i++ % inputs.size()];
        KWDelaunay delaunay;
        benchmark::DoNotOptimize(delaunay.cdt(in.points, in.segments).data());
    }
}
BENCHMARK(DelaunayAlone);

} // namespace

BENCHMARK_MAIN();
