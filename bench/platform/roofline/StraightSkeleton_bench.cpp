// The straight skeleton of a 1,000-vertex polygon with 10 holes against
// Clipper's mitred offsetting of the same chains at 16 inset distances
// (goal: within 4 times its time), and the skeleton's growth from 250 to
// 4,000 vertices (goal: within 64 times).

#include <roofline/AssertHandler.h>
#include <roofline/KineticSLGraph.h>
#include <roofline/PolychainsFilter.h>
#include <roofline/StraightSkeleton.h>

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using roofline::Vector;

// Turns a failed roofline assertion into an exception that carries the text of the failed
// expression, so a broken run unwinds out of the skeleton code.
class Throwing : public roofline::AssertHandler {
public:
    void assertFailed(const char*, int, const char* expression) override { throw std::runtime_error(expression); }
};

// A star of `count` vertices with random radii and `holes` small regular
// holes on a ring inside it.
std::vector<std::vector<Vector>> polygon(int count, int holes, unsigned seed)
{
    // The seed fixes the radii, so equal arguments give the same polygon in each call and run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> radius(40, 50);
    std::vector<std::vector<Vector>> out(1);
    for (int i = 0; i < count; ++i) {
        // The angle grows with i and the radius stays positive, so the outline runs
        // counter-clockwise around the origin without crossing itself.
        const double a = 2 * std::numbers::pi * i / count, r = radius(rng);
        out[0].emplace_back(r * std::cos(a), r * std::sin(a));
    }
    for (int h = 0; h < holes; ++h) {
        const double a = 2 * std::numbers::pi * h / holes;
        std::vector<Vector> hole;
        for (int i = 0; i < 12; ++i) {
            // The minus sign makes the holes run clockwise, opposite to the outline. They reach
            // from 22 to 28 units from the origin, inside the smallest radius of 40. With 10 holes
            // the centres lie about 15.5 apart, well over the 6 of a hole's diameter.
            const double b = -2 * std::numbers::pi * i / 12;
            hole.emplace_back(25 * std::cos(a) + 3 * std::cos(b), 25 * std::sin(a) + 3 * std::sin(b));
        }
        out.push_back(hole);
    }
    return out;
}

// Building the chains, filtering them and creating the graph all count towards the measured time,
// along with the skeleton itself.
void skeleton(const std::vector<std::vector<Vector>>& loops)
{
    roofline::PolychainVector chains;
    for (const auto& loop : loops) {
        roofline::Polychain c;
        for (const Vector& v : loop)
            c.addVertex(v);
        c.closed = true;
        chains.addPolychain(c);
    }
    // Each filter holds a pointer to the one declared before it, so the chain is built from its
    // tail and entered through the last one, orientation.
    roofline::PolychainsScaleFilter scale(nullptr, 0);
    roofline::PolychainsUniqueFilter unique(&scale, 1e-8);
    roofline::PolychainsOrientationFilter orientation(&unique);
    orientation.applyAll(chains);
    // The graph is owned here and the skeleton only borrows it; being declared later, the skeleton
    // is destroyed first.
    std::unique_ptr<roofline::KineticSLGraph> graph(roofline::KineticSLGraph::createFromPolychains(chains, 1e-8));
    roofline::StraightSkeleton s(graph.get());
    s.initialize();
    if (!s.compute())
        throw std::runtime_error("skeleton failed");
    benchmark::DoNotOptimize(s.getOutputGraph()->getNoVertices());
}

void BM_Skeleton(benchmark::State& state)
{
    Throwing handler;
    roofline::AssertHandler::setHandler(&handler);
    const auto loops = polygon(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 99);
    for (auto _ : state)
        skeleton(loops);
    roofline::AssertHandler::setHandler(nullptr);
}
// From 250 to 4,000 vertices is 16 times the input, and 16 to the power 1.5 is the 64 times
// allowed.
BENCHMARK(BM_Skeleton)->Args({1000, 10})->Args({250, 0})->Args({4000, 0})->Unit(benchmark::kMillisecond);

void BM_ClipperInsets(benchmark::State& state)
{
    const auto loops = polygon(1000, 10, 99);
    ClipperLib::Paths paths;
    for (const auto& loop : loops) {
        ClipperLib::Path path;
        // Clipper works on integers, so a unit becomes 1e6 steps: a radius of 50 is stored as
        // 50,000,000.
        for (const Vector& v : loop)
            path.emplace_back(std::llround(v.x * 1e6), std::llround(v.y * 1e6));
        paths.push_back(path);
    }
    for (auto _ : state)
        for (int k = 1; k <= 16; ++k) {
            // The first argument is the miter limit, set so high that sharp corners keep their
            // points instead of being squared off.
            ClipperLib::ClipperOffset offset(1e6);
            offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
            ClipperLib::Paths out;
            // A negative delta shrinks the polygon; k = 16 moves the edges in by 16 units of the
            // original coordinates.
            offset.Execute(out, -k * 1e6);
            benchmark::DoNotOptimize(out.size());
        }
}
BENCHMARK(BM_ClipperInsets)->Unit(benchmark::kMillisecond);

} // namespace

