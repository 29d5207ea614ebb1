// An invert plug-in filter rendered through the plug-in road (its input
// rendered to a float bitmap, converted alpha first, the plug-in's render
// call, its output turned back into a node and rendered) against applying
// the same inversion as an image-graph node directly (a colour matrix over
// the same input), both on the processor renderer over a 1920 × 1080 image
// of random premultiplied pixels, rendered to a float bitmap.

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>

#include <extenda/FxBundle.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBColorMatrix.h>
#include <pictora/RSNimbrel.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

/// The invert of the test bundles, built into the process: alpha-first
/// float bitmaps, each colour alpha minus itself.
class BenchInvert : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool properties(FxPropertySink& sink) const override
    {
        sink.setBool("PixelIndependent", true);
        sink.setBool("IsThreadSafe", true);
        return true;
    }
    // For premultiplied colour c = a · s, the inverse a · (1 − s) equals a − c, so no division by
    // alpha is needed. A pixel (0.5, 0.2, 0.1, 0.3), alpha first, becomes (0.5, 0.3, 0.4, 0.2),
    // and a fully transparent one stays zero. The loop takes its size from the output, so the
    // input must cover at least the same pixels.
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo&) override
    {
        auto* out = static_cast<FxBitmap*>(output);
        const auto* in = static_cast<const FxBitmap*>(input);
        const FxImageInfo& info = out->info();
        for (std::int32_t y = 0; y < info.height; ++y) {
            // The row offset is added in bytes, before the cast to float, so each bitmap may have
            // its own padding at the end of a row.
            const auto* src = reinterpret_cast<const float*>(static_cast<const char*>(in->data) + y * in->rowBytes);
            auto* dst = reinterpret_cast<float*>(static_cast<char*>(out->data) + y * out->rowBytes);
            for (std::int32_t x = 0; x < info.width; ++x) {
                const float a = src[4 * x];
                dst[4 * x] = a;
                dst[4 * x + 1] = a - src[4 * x + 1];
                dst[4 * x + 2] = a - src[4 * x + 2];
                dst[4 * x + 3] = a - src[4 * x + 3];
            }
        }
        return true;
    }
};

// Describes BenchInvert to the host as a plug-in whose class is already in the process. The UUID
// must stay the same as the one the fixture passes to QVFxFilter.
class BenchInvertRecord : public QVEffectPlugIn {
public:
    std::string uuid() const override { return "0BE4C000-0000-4000-8000-00000000BE4C"; }
    std::string className() const override { return "BenchInvert"; }
    const FxPlugInClassEntry* inProcessClass() const override
    {
        // Static, so the returned pointer stays valid after the call. The two functions belong
        // together: what the first makes with new, the second deletes.
        static const FxPlugInClassEntry entry{
            "BenchInvert", kFxProtocol_Filter,
            [](const ADNAPIAccessing* manager) -> FxPlugIn* { return new BenchInvert(manager); },
            [](FxPlugIn* plugIn) { delete plugIn; }};
        return &entry;
    }
    bool rendersThroughPlugInObject() const override { return true; }
};

/// The random picture as a bitmap node at the origin.
class PictureSource : public VxImageSource {
public:
    explicit PictureSource(NBRef<NBNode> node) : node(std::move(node)) {}
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        *out = KWRect<double>(0, 0, kWidth, kHeight);
        return true;
    }
    // Overriding one overload hides the base's others of the same name; the using-declaration
    // after it makes them visible again.
    bool filteredEdges() override { return false; }
    using VxImageSource::filteredEdges;
    // Hands out the same node on every call, so the timed loops do not build the picture again.
    NBRef<NBNode> getNimbrel(VxAgent&) override { return node; }
    NBRef<NBNode> node;
};

struct Fixture {
    Fixture()
        : space(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709)), parameters(space, 1.8f)
    {
        auto bitmap = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBAFloat, space);
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int y = 0; y < kHeight; ++y) {
            // The row is addressed through the bitmap, so its stride need not be known here;
            // within a row, pixels are four floats with alpha last, unlike the alpha-first layout
            // the plug-in reads.
            auto* p = reinterpret_cast<float*>(bitmap->getRowAddress(y));
            for (int x = 0; x < kWidth; ++x) {
                // Each colour is scaled by the pixel's alpha, so it cannot exceed it: alpha 0.5
                // and a draw of 0.4 store 0.2. The inversion a − c therefore stays between 0 and
                // a.
                const float a = unit(random);
                for (int c = 0; c < 3; ++c)
                    p[4 * x + c] = a * unit(random);
                p[4 * x + 3] = a;
            }
        }
        picture = RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(0, 0), false);
        renderer = NBMakeRef<NBCPURenderer>();
        // The parameters receive a plain pointer; the renderer member holds a reference for as
        // long as the fixture lives.
        parameters.setNimbrelRenderer(renderer.get());
        // Registered before the filter is made, because the filter is told only the UUID and not
        // which class to use.
        QVDefaultEffectPlugInManager::shared().addPlugIn(std::make_shared<BenchInvertRecord>());
        filter = std::make_unique<QVFxFilter>(nullptr, KWString("0BE4C000-0000-4000-8000-00000000BE4C"), 1, -1,
                                              false);
        // Sized once for 1920 × 1080 = 2,073,600 pixels, so the renders reuse this memory and do
        // not allocate it inside the timed loop.
        output.resize(std::size_t(kWidth) * kHeight);
    }

    // Draws the node into the fixture's own output vector through a bitmap laid over it,
    // overwriting the previous picture. Both benchmarks end here, so the cost of this last render
    // is part of both figures.
    void render(NBNode* node)
    {
        NBRendererOutput out;
        out.node = node;
        out.rect = NBRect{0, 0, kWidth, kHeight};
        out.format = kNBFormatRGBAFloat;
        out.bitmap = NBMakeRef<NBBitmap>(output.data(), sizeof(NBVec4f) * kWidth, out.rect, kNBFormatRGBAFloat);
        renderer->RenderNode(out);
    }

    // Declared before the parameters, whose constructor takes it; swapping the two would pass an
    // unconstructed handle.
    KWColorSpaceHandle space;
    VxRenderParameters parameters;
    NBRef<NBNode> picture;
    NBRef<NBRenderer> renderer;
    std::unique_ptr<QVFxFilter> filter;
    std::vector<NBVec4f> output;
};

// Made on first use and shared by both benchmarks, which call it before their loops, so filling
// the picture is not timed and both invert the same pixels.
Fixture& fixture()
{
    static Fixture* shared = new Fixture;
    return *shared;
}

void BM_InvertThroughThePlugInRoad(benchmark::State& state)
{
    Fixture& f = fixture();
    KWPtr<PictureSource> source(new PictureSource(f.picture));
    for (auto _ : state) {
        // The render node and the agent are made afresh in every iteration, so nothing they hold
        // carries over to the next. The filter, the source and the picture are reused.
        KWPtr<QVVxNbFilter> node(new QVVxNbFilter(f.filter.get(), QVRenderParams(), false));
        node->setInput(source.get());
        VxAgent agent(f.parameters, true);
        NBRef<NBNode> result = agent.getNimbrel(node.get());
        f.render(result.get());
        benchmark::DoNotOptimize(f.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_InvertAsAnImageGraphNode(benchmark::State& state)
{
    Fixture& f = fixture();
    KWPtr<PictureSource> source(new PictureSource(f.picture));
    for (auto _ : state) {
        VxAgent agent(f.parameters, true);
        NBRef<NBNode> input = agent.getNimbrel(source.get());
        // out = (a − r, a − g, a − b, a).
        NBRef<NBNode> invert = NBMakeRef<NBColorMatrix>();
        // Parameter i holds what input channel i adds to each of the four outputs. The first three
        // subtract each colour from itself, and the last adds alpha everywhere: (0.2, 0.1, 0.3,
        // 0.5) becomes (0.3, 0.4, 0.2, 0.5).
        invert->SetParameter(0, -1.0f, 0.0f, 0.0f, 0.0f);
        invert->SetParameter(1, 0.0f, -1.0f, 0.0f, 0.0f);
        invert->SetParameter(2, 0.0f, 0.0f, -1.0f, 0.0f);
        invert->SetParameter(3, 1.0f, 1.0f, 1.0f, 1.0f);
        invert->SetInput(0, input);
        f.render(invert.get());
        benchmark::DoNotOptimize(f.output.data());
    }
    // An item is one pixel, in both benchmarks, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Wall time also covers work done on other threads, which the main thread's CPU time would miss.
BENCHMARK(BM_InvertAsAnImageGraphNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InvertThroughThePlugInRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
