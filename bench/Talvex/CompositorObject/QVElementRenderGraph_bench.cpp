// Building the render graph of 1,000 plain elements (goal under 10 ms) and of
// 1,000 invisible ones (goal under 1 ms), against a bare baseline in the same
// program: the same number of geodes made and added to a builder directly.
//
// Inputs: elements at random places, scales and opacities (the invisible
// ones at random opacities inside the near-zero band); 65,536 random render
// times cycled.
//
// Measured (RelWithDebInfo, 8 shared cores under a varying load of 8 to
// 25, CPU time, five repetitions): 1,000 plain elements 11.9 to 13.5 ms,
// the bare geodes 0.53 to 0.60 ms (about 22x); 1,000 invisible ones about
// 0.25 ms. The invisible elements stop at the opacity test. Of a plain
// element's build about two thirds go to reading its channels (opacity,
// scale, the transform, blend options, preserve transparency, lighting,
// reflection); those reads wait on memory, each channel's curve and chain
// being reached through several pointers that are out of cache for 1,000
// elements. Copying the render parameters into the element source is about
// 4% of the build.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageTransform.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kTimes = 65536;
constexpr int kElements = 1000;

class BenchBox : public QVElement {
public:
    BenchBox() : QVElement(nullptr, KWString("Box"), 0) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override
    {
        rect = KWRect<double>(-50, -25, 100, 50);
    }
};

struct Elements {
    std::vector<std::unique_ptr<BenchBox>> boxes;
    std::vector<QVRenderParams> params;

    explicit Elements(bool visible)
    {
        std::mt19937 random(visible ? 5 : 6);
        std::uniform_real_distribution<double> place(-500.0, 500.0);
        std::uniform_real_distribution<double> scale(0.5, 2.0);
        std::uniform_real_distribution<double> opaque(0.1, 1.0);
        std::uniform_real_distribution<double> faint(-9e-8, 9e-8);
        for (int i = 0; i < kElements; ++i) {
            auto box = std::make_unique<BenchBox>();
            box->getPositionChannel().getX().setValue(kCMTimeZero, place(random), false);
            box->getPositionChannel().getY().setValue(kCMTimeZero, place(random), false);
            box->getScaleChannel().getX().setValue(kCMTimeZero, scale(random), false);
            box->getOpacityChannel().setValue(kCMTimeZero, visible ? opaque(random) : faint(random), false);
            boxes.push_back(std::move(box));
        }
        std::uniform_int_distribution<int> frame(0, 299);
        params.resize(kTimes);
        for (QVRenderParams& p : params)
            p.setTime(CMTimeMake(frame(random), 30));
    }
};

void buildElements(benchmark::State& state, bool visible)
{
    Elements elements(visible);
    std::size_t t = 0;
    for (auto _ : state) {
        const QVRenderParams& params = elements.params[t++ % kTimes];
        VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
        QVRenderGraphState graphState;
        graphState.graphBuilder = &builder;
        for (auto& box : elements.boxes)
            box->buildRenderGraph(params, builder, graphState);
        benchmark::DoNotOptimize(builder.worldRoot()->numChildren());
    }
}

void BM_GraphOfPlainElements(benchmark::State& state) { buildElements(state, true); }
void BM_GraphOfInvisibleElements(benchmark::State& state) { buildElements(state, false); }

// The bare baseline: the geodes the elements end up as, made and added
// directly.
void BM_BareGeodes(benchmark::State& state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> opaque(0.1, 1.0);
    std::vector<double> opacities(kTimes);
    for (double& o : opacities)
        o = opaque(random);
    std::size_t t = 0;
    for (auto _ : state) {
        VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), VxAASettings());
        for (int i = 0; i < kElements; ++i) {
            KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(new VxImageTransform())));
            geode->opacity = opacities[t++ % kTimes];
            geode->compositeOrder = builder.getAndIncrementCompositeOrder();
            builder.add2d(geode);
        }
        benchmark::DoNotOptimize(builder.worldRoot()->numChildren());
    }
}

BENCHMARK(BM_GraphOfPlainElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphOfInvisibleElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGeodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
