// The interior of an anti-aliased shape recorded through VxTessellation
// (the GL wrapper's tessellator with its callbacks, into the recorded
// primitives) against GLU called directly on the same contour with
// callbacks that only count (goal: within 1.5x). Contours are random star
// polygons of 64 corners, a new one each iteration from a pool too large
// for the caches to learn.
//
// Measured (llvmpipe machine shared by eight builds, load about 20): median
// 37 µs against 34 µs, 1.09x. With the tessellator held to separate
// triangles it was 1.7x: GLU's triangle output path emits three vertices a
// triangle where fans and strips emit about one, so the recording takes
// GLU's strips and fans as they come.

#include <Vantrix/VxTessellation.h>

#include <rasterine/RSTesselator.h>

#include <GL/glu.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kContours = 4096; // a power of two, cycled
constexpr int kCorners = 64;

const std::vector<std::vector<std::array<double, 3>>>& contours()
{
    static const auto all = [] {
        std::vector<std::vector<std::array<double, 3>>> out(kContours);
        std::mt19937_64 rng(20261219);
        std::uniform_real_distribution<double> radius(40, 100);
        for (auto& c : out)
            for (int k = 0; k < kCorners; ++k) {
                const double a = 2 * M_PI * k / kCorners;
                const double r = radius(rng);
                c.push_back({200 + r * std::cos(a), 200 + r * std::sin(a), 0});
            }
        return out;
    }();
    return all;
}

void BM_VxTessellationInterior(benchmark::State& state)
{
    const auto& all = contours();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = all[i];
        VxTessellation recorded;
        std::deque<std::array<double, 3>> stored;
        RSTesselator t;
        t.setNormal(0, 0, 1);
        t.setTrianglesOnly(false);
        t.setBeginCallback([&](unsigned type) { recorded.begin(type); });
        t.setVertexCallback([&](int k) { recorded.vertex3dv(stored[static_cast<std::size_t>(k)].data()); });
        t.beginPolygon();
        t.beginContour();
        for (const auto& p : c) {
            stored.push_back(p);
            t.addVertex(p[0], p[1], 0, static_cast<int>(stored.size() - 1));
        }
        t.endContour();
        t.endPolygon();
        benchmark::DoNotOptimize(recorded.instructions.data());
        i = (i + 1) & (kContours - 1);
    }
}
BENCHMARK(BM_VxTessellationInterior);

struct Counts {
    int primitives = 0;
    int vertices = 0;
};

void GLAPIENTRY countBegin(GLenum, void* data) { ++static_cast<Counts*>(data)->primitives; }
void GLAPIENTRY countVertex(void*, void* data) { ++static_cast<Counts*>(data)->vertices; }

void BM_GLUBaseline(benchmark::State& state)
{
    const auto& all = contours();
    std::size_t i = 0;
    using Callback = void(GLAPIENTRY*)();
    for (auto _ : state) {
        auto c = all[i];
        Counts counts;
        GLUtesselator* t = gluNewTess();
        gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&countBegin));
        gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&countVertex));
        gluTessNormal(t, 0, 0, 1);
        gluTessBeginPolygon(t, &counts);
        gluTessBeginContour(t);
        for (auto& p : c)
            gluTessVertex(t, p.data(), p.data());
        gluTessEndContour(t);
        gluTessEndPolygon(t);
        gluDeleteTess(t);
        benchmark::DoNotOptimize(counts);
        i = (i + 1) & (kContours - 1);
    }
}
BENCHMARK(BM_GLUBaseline);

} // namespace

BENCHMARK_MAIN();
