// A plug-in asking the path API for points along a 64-vertex Bézier mask of
// its generator (the handler's road: the path ID checked against the mask
// list, the time converted, the render state and the mask's transform, the
// two vertices read through their channels) against the same cubic
// evaluated on a bare array of the same transformed vertices. 10 000
// fractions a run, in a random order.

#include "ProjectBenchKit.h"

#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <paramlink/QVChannelCurve.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kVertices = 64;
constexpr int kCalls = 10000;

struct PathBench {
    PathBench()
    {
        projectbench::Engine::get("plexa-path-bench");
        auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
            QVFactories::getInstance().findFactory(projectbench::classOf("QVFxGenerator_Factory")));
        // A generator whose plug-in is not installed still has its object,
        // its parameter handler and its masks.
        generator = dynamic_cast<QVFxGenerator*>(
            factory->createNode(KWString("00000000-0000-0000-0000-0000000000B1"), 0, -1, false));
        document.getScene()->addRootNodeBefore(generator, nullptr);
        mask = dynamic_cast<QVRotoshape*>(
            theApp->createSceneNode(projectbench::classOf("QVRotoshape_Factory"), KWString("Mask"), 0));
        generator->addMaskAfter(mask, nullptr);
        mask->setInterpolation(1);
        std::mt19937 random(31);
        std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
        for (int i = 0; i < kVertices; ++i) {
            const double a = 2 * 3.141592653589793 * i / kVertices;
            mask->addVertex(kCMTimeZero, 300 * std::cos(a), 200 * std::sin(a));
        }
        QVChannelCurve& curve = mask->getOutlineChannel();
        for (int i = 0; i < kVertices; ++i) {
            curve.setInputTangent(std::size_t(i), kCMTimeZero, coordinate(random) / 20, coordinate(random) / 20);
            curve.setOutputTangent(std::size_t(i), kCMTimeZero, coordinate(random) / 20, coordinate(random) / 20);
        }
        curve.closeCurve();
        handler = std::make_unique<QVExtendaPathHandler>(generator);
        path = mask->getObjectID();
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        for (int i = 0; i < kCalls; ++i)
            fractions.push_back(fraction(random));
        // The bare array: what the vertex calls answer.
        FxTime t;
        t.frame = 0;
        for (std::uint32_t i = 0; i < kVertices; ++i) {
            FxVertex v;
            handler->vertex(&v, i, path, t, nullptr);
            vertices.push_back(v);
        }
    }
    QVDocument document{false};
    QVFxGenerator* generator = nullptr;
    QVRotoshape* mask = nullptr;
    std::unique_ptr<QVExtendaPathHandler> handler;
    FxPathID path = 0;
    std::vector<double> fractions;
    std::vector<FxVertex> vertices;
};

PathBench& bench()
{
    static PathBench* shared = new PathBench;
    return *shared;
}

FxPoint2D bareBezier(const std::vector<FxVertex>& v, double p)
{
    const auto n = static_cast<std::uint32_t>(v.size());
    const double e = n * p, whole = std::floor(e), t = e - whole;
    const auto k = static_cast<std::uint32_t>(whole) % n;
    const FxVertex& a = v[k];
    const FxVertex& d = v[(k + 1) % n];
    const double s = 1 - t, b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    return {b0 * a.position.x + b1 * (a.position.x + a.outputTangent.x) + b2 * (d.position.x + d.inputTangent.x) +
                b3 * d.position.x,
            b0 * a.position.y + b1 * (a.position.y + a.outputTangent.y) + b2 * (d.position.y + d.inputTangent.y) +
                b3 * d.position.y};
}

void BM_PointAtPercentageOfParameterThroughHandler(benchmark::State& state)
{
    PathBench& b = bench();
    FxTime t;
    t.frame = 0;
    for (auto _ : state) {
        double sum = 0;
        for (double p : b.fractions) {
            FxPoint2D point;
            b.handler->pointAtPercentageOfParameter(&point, p, b.path, t, nullptr);
            sum += point.x + point.y;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PointAtPercentageOfParameterThroughHandler)->Unit(benchmark::kMicrosecond);

void BM_BezierOnABareVertexArray(benchmark::State& state)
{
    PathBench& b = bench();
    for (auto _ : state) {
        double sum = 0;
        for (double p : b.fractions) {
            const FxPoint2D point = bareBezier(b.vertices, p);
            sum += point.x + point.y;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BezierOnABareVertexArray)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
