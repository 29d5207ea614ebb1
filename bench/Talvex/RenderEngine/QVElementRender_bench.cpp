// Pulling the element sources of a flat scene of 1,000 elements through the
// render agent, against building the same image graph directly: each element's
// own graph at its grid-fitted pixel transform and the transform node that
// takes it to the output pixels. Element bounds are random; the output pixel
// transforms (scale, flips and translation) are drawn from 65,536 random ones,
// cycled. Goal: the agent within 1.3x of the direct build.
//
// The direct build leaves out work a pull must do besides building the graph:
// the source asks the element for its bounds with effects, crop and corner
// pin, and sizes its own copy of the render parameters to them (colour space,
// gamma, image type and request, hashes cleared) and puts it back.
// BM_BuildGraphDirectlyWithSourceWork is the direct build plus that work, on a
// parameter copy per element; both baselines are reported.
//
// Both direct builds call the element as QVElement, through its virtual
// table, as the pull and any renderer holding scene elements must.
// BM_BuildGraphDirectlyInlined calls it as the test's FlatElement, whose
// bounds, offset and graph the compiler then inlines into the loop; it is
// reported for comparison with the figures of earlier rounds, which were
// measured against it.
//
// Measured (RelWithDebInfo, 8 shared cores, medians of 15 interleaved
// repetitions of all four benchmarks; the machine runs in a fast or a slow
// mode from process to process, and the ratio is compared within one
// process). The current build, over 30 runs on two days, from the build
// directory and from a copy of its libraries alike: the pull at 1.23x to
// 1.28x the direct build in the fast mode (pull 420 to 460 us, direct build
// 335 to 360 us) and 1.13x to 1.25x in the slow mode; 1.27x to 1.34x the
// inlined direct build and 1.04x to 1.11x the direct build with the
// source's work. Alternating runs against the build from before the latest
// round, each from a copy of its libraries, five pairs in the fast mode:
// 1.23x to 1.27x against 1.29x to 1.30x. (An earlier set of such pairs,
// which disagreed, had taken its copy midway through the round, before the
// last two steps.) In instructions (callgrind, per element): the pull about
// 5,070, the direct build about 4,300 (4,270 inlined).
//
// The latest round, each step checked by instruction count (the machine
// does not resolve steps of 1 to 2% one at a time):
// - handles to the colour-space cache's spaces are not counted (the cache
//   keeps its spaces for the life of the process): four locked count
//   updates out of the pull and two out of the direct build;
// - the agent makes the resampling transform node without going through its
//   exported wrappers, and a child asks its source whether it inherits the
//   source pixel space only when the parent has one;
// - the image-node source rounds its node's span through integers, reads the
//   render parameters' output setters and hash clearing inline, and hands
//   its agent the pixel transform back only when the node changed it;
// - the agent reads the shared identity once per pull, skips the crop step
//   when it does not crop, reads the renderer switches inline, and its matrix
//   product keeps the second matrix in registers (173 instructions down to
//   117, the same sums in the same order).
// Together about 300 instructions fewer per pull (5,360 before). Tried and
// left out: the element source calling the element through its own table
// rather than its image-node base's (one element line fewer) came out
// slower again; the flat-identity product worked on pairs took 20
// instructions more than the scalar test it would replace.
//
// The round before: the pull at 1.28x to 1.32x the direct build in the fast
// mode, median about 1.29x, and 1.21x to 1.29x in the slow mode; 1.35x to
// 1.46x the inlined direct build and 1.04x to 1.13x the direct build with the
// source's work.
//
// Earlier rounds, against the inlined build: 1.31x to 1.36x in the fast mode
// and 1.39x to 1.48x in the slow mode after the last round; before it 1.36x to
// 1.40x and 1.51x to 1.53x, and earlier 1.40x to 1.54x, 1.47x to 1.53x, 1.71x
// to 1.84x after the matrices went onto the stack, 3.0x before. The last round:
// - a pull without an own transform leaves the identity spaces where they
//   stand instead of copying five matrices into its bundle;
// - the element answers its crop, corner-pin and effect switches from its own
//   fields before calling into the channel library or the effect test;
// - the element source asks only for the lines with the switches of the crop
//   and corner-pin channels and the render state's bounds switches;
// - in the source's parameter copy the blending gamma, working colour space
//   and cached hashes sit beside the image attributes, so that a pull touches
//   three lines of the copy instead of five (the render-parameter hash
//   benchmark is unchanged by the move).
// Tried without a gain the machine resolves: building every library without
// semantic interposition (both builds faster by about the same), whole-pixel
// spans rounded as integers; calling an element's bounds and graph through the
// element's own table instead of its image-node base's (the pull came out
// slower by about 15 us, and it was left out); the render state's bounds
// switches moved into the line with its time; the source's parameter copy in
// an allocation of its own, so that the sources themselves are small and read
// in the order they were made; the scene node's effect list moved beside its
// flags; asking for each source's lines four pulls ahead from the loop; a
// heap on huge pages. Tried and worse: skipping the writes of unchanged
// values to the source's parameter copy (gamma, request, hashes already
// zero) made the pull about 25 us slower; asking for the element's lines two
// pulls ahead from the loop made it slower still. Measured by leaving a step
// out (not kept): the element source asking early for the element's lines
// gains about 0.015 of the ratio; the node's bounds with effects, crop and
// corner pin cost about 0.05 of it, the returned result's two locked count
// updates about 0.04.
//
// Memory. A pull reads eleven lines of the source and the element (the
// source's tail with the element's address, three lines of its parameter
// copy; the element's table, flags, effect list, image-node base, the two
// channel switches and its own bounds), the direct build two of the element.
// With 100 elements (everything in cache) the pull is at about 1.20x and with
// 300 at about 1.22x to 1.25x; the rest of the gap at 1,000 is those lines,
// which the slow mode makes dearer.
//
// Where the rest goes. In instructions (callgrind, per element) before the
// latest round: the pull about 5,360, the direct build about 4,340 (4,300
// inlined) and the direct build with the source's work 4,700. Beyond the
// graph both build, the pull runs roughly 460 in its own steps, 350 in the
// resampling step (the product behind the transform and the wrappers around
// the transform node), 300 in the source besides the element's bounds, 280
// making the two agents and 150 in the equivalence test, each of them spread
// over many small parts. In time
// (perf, sampled, 1,000 elements): the largest single part, about 12% of the
// pull, is the wait for the element's first line, where the element source
// asks for the element's lines; the direct build waits as long for the same
// line in its first call into the element. The stall stays where it is when
// the source's own lines are asked for four pulls ahead, so the source's line
// is not what the pull waits for. Returning the result while the agent keeps
// it costs one locked count update on the node and dropping the root agent
// another (the direct build has neither); before the latest round the
// colour-space handles cost four locked count updates a pull (the direct
// build two), and now none.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVElementRender.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;
constexpr std::size_t kElements = 1000;
constexpr std::size_t kTransforms = 65536;

/// An element drawing a solid rectangle over its bounds, at the pixel
/// transform it is handed, placed on whole pixels.
class FlatElement : public QVElement {
public:
    explicit FlatElement(const KWRect<double>& box) : QVElement(nullptr, KWString("flat"), 0), box(box) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = box; }
    KWVector2<double> gridFitOffset(const KWRect<double>& r) override
    {
        return KWVector2<double>(std::floor(r.x) - r.x, std::floor(r.y) - r.y);
    }
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer*, KWColorSpaceHandle& space,
                                  KWMatrix44Tmpl<double>& m) override
    {
        const double x = m[0][0] * box.x + m[0][3], y = m[1][1] * box.y + m[1][3];
        const double w = m[0][0] * box.width, h = m[1][1] * box.height;
        NBRef<NBNode> solid(new NBSolidColor(0.25f, 0.5f, 0.75f, 1.0f));
        NBRef<NBNode> crop(new NBCrop(static_cast<float>(std::min(x, x + w)), static_cast<float>(std::min(y, y + h)),
                                      static_cast<float>(std::max(x, x + w)), static_cast<float>(std::max(y, y + h))));
        crop->SetInput(0, solid);
        space = params.getWorkingColorSpace();
        return crop;
    }
    KWRect<double> box;
};

struct Scene {
    Scene()
    {
        std::mt19937_64 rng(2511);
        std::uniform_real_distribution<double> size(8.0, 400.0), at(-500.0, 500.0), scale(0.25, 3.0);
        std::bernoulli_distribution flip(0.3);
        for (std::size_t i = 0; i < kElements; ++i) {
            const double w = size(rng), h = size(rng);
            elements.push_back(std::make_unique<FlatElement>(KWRect<double>(at(rng) - w / 2, at(rng) - h / 2, w, h)));
        }
        params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        for (auto& element : elements)
            sources.emplace_back(new QVElementRender(element.get(), element.get(), params));
        // Each source's own copy, apart, as the sources keep theirs.
        for (std::size_t i = 0; i < kElements; ++i)
            copies.push_back(std::make_unique<QVRenderParams>(params));
        transforms.resize(kTransforms);
        for (Matrix& m : transforms) {
            const double s = scale(rng);
            m[0][0] = flip(rng) ? -s : s;
            m[1][1] = flip(rng) ? -s : s;
            m[0][3] = at(rng);
            m[1][3] = at(rng);
        }
        vx = std::make_unique<VxRenderParameters>(KWColorSpaceCache::linearRec709(), 1.0f);
        vx->setNimbrelRenderer(renderer.get());
        vx->getRenderingTechnology().setIsCPU(true);
    }

    std::vector<std::unique_ptr<FlatElement>> elements;
    std::vector<KWPtr<VxImageSource>> sources;
    std::vector<std::unique_ptr<QVRenderParams>> copies;
    std::vector<Matrix> transforms;
    QVRenderParams params;
    NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
    std::unique_ptr<VxRenderParameters> vx;
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_PullThroughAgent(benchmark::State& state)
{
    Scene& s = scene();
    std::size_t next = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kElements; ++i) {
            const Matrix& pixel = s.transforms[next++ % kTransforms];
            VxAgent root(*s.vx, &pixel, true);
            NBRef<NBNode> node = root.getNimbrel(s.sources[i].get());
            benchmark::DoNotOptimize(node.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kElements));
}
BENCHMARK(BM_PullThroughAgent)->Unit(benchmark::kMicrosecond);

// The direct build calls the element through the type it is held as. A
// renderer holds its elements as QVElement and calls them through their
// virtual tables, as the pull does; FlatElement lets the compiler inline the
// test element's own bounds, offset and graph into the loop, which no caller
// of a real element can do, so that variant is reported apart.
template <class Element>
[[gnu::always_inline]] inline void buildGraphDirectly(benchmark::State& state)
{
    Scene& s = scene();
    std::size_t next = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kElements; ++i) {
            const Matrix& pixel = s.transforms[next++ % kTransforms];
            Element& element = *s.elements[i];
            const QVRenderParams& params = s.params;
            KWRect<double> bounds(0, 0, -1, -1);
            element.getOriginalBounds(bounds, params.state);
            const KWVector2<double> offset = element.gridFitOffset(bounds);
            Matrix m;
            m[0][3] = offset.x;
            m[1][3] = offset.y;
            KWColorSpaceHandle space = s.vx->getWorkingColorSpace();
            NBRef<NBNode> node = element.getNimbrelGraph(params, s.renderer.get(), space, m);
            Matrix inverse;
            inverse.invert(m, 0.0);
            node = VxNimbrel::createTransformNode(pixel * inverse, node, false, false, KWVector2<float>(1.0f, 1.0f),
                                                  false);
            benchmark::DoNotOptimize(node.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kElements));
}

void BM_BuildGraphDirectly(benchmark::State& state) { buildGraphDirectly<QVElement>(state); }
BENCHMARK(BM_BuildGraphDirectly)->Unit(benchmark::kMicrosecond);

void BM_BuildGraphDirectlyInlined(benchmark::State& state) { buildGraphDirectly<FlatElement>(state); }
BENCHMARK(BM_BuildGraphDirectlyInlined)->Unit(benchmark::kMicrosecond);

int pixelSpan(double origin, double size)
{
    return static_cast<int>(std::ceil(origin + size)) - static_cast<int>(std::floor(origin + 0.0000001));
}

// The direct build plus what a pull must do besides: ask the element for its
// bounds with effects, crop and corner pin, and size an own copy of the
// render parameters to them (colour space, gamma, image type and request
// set, hashes cleared) for the graph, then put it back.
void BM_BuildGraphDirectlyWithSourceWork(benchmark::State& state)
{
    Scene& s = scene();
    std::size_t next = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < kElements; ++i) {
            const Matrix& pixel = s.transforms[next++ % kTransforms];
            QVElement& element = *s.elements[i];
            QVRenderParams& params = *s.copies[i];
            KWRect<double> bounds(0, 0, -1, -1);
            element.getOriginalBounds(bounds, params.state);
            const KWVector2<double> offset = element.gridFitOffset(bounds);
            Matrix m;
            m[0][3] = offset.x;
            m[1][3] = offset.y;

            KWRect<double> nodeBounds(0, 0, -1, -1);
            element.getBounds(&nodeBounds, params.state);
            const int width = params.getWidth(), height = params.getHeight(), type = params.getImageType();
            const bool request = params.getImageRequest();
            params.setWidth(pixelSpan(nodeBounds.x, nodeBounds.width));
            params.setHeight(pixelSpan(nodeBounds.y, nodeBounds.height));
            if (params.getWorkingColorSpace().getImpl() != s.vx->getWorkingColorSpace().getImpl())
                params.setWorkingColorSpace(s.vx->getWorkingColorSpace());
            params.setBlendingGamma(s.vx->blendingGamma);
            params.setImageType(1);
            params.setImageRequest(true);
            params.clearHashes();

            KWColorSpaceHandle space = s.vx->getWorkingColorSpace();
            NBRef<NBNode> node = element.getNimbrelGraph(params, s.renderer.get(), space, m);
            params.setWidth(width);
            params.setHeight(height);
            params.setImageType(type);
            params.setImageRequest(request);
            params.clearHashes();

            Matrix inverse;
            inverse.invert(m, 0.0);
            node = VxNimbrel::createTransformNode(pixel * inverse, node, false, false, KWVector2<float>(1.0f, 1.0f),
                                                  false);
            benchmark::DoNotOptimize(node.get());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kElements));
}
BENCHMARK(BM_BuildGraphDirectlyWithSourceWork)->Unit(benchmark::kMicrosecond);

} // namespace
