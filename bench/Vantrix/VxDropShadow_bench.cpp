// Building the graph of a transform, a blur, an alpha fill and a drop shadow
// by pulling the filters through a root agent, against building the same
// nodes directly (a transform node, a blur, an alpha fill, the shadow's
// transform, blur, fill and blend), over 65,536 random transforms and radii
// cycled. Goal: the agent pull within 2x of building the nodes directly.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxImageAlphaFill.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxNbAlphaFill.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;
// Must stay a power of two, because the loops wrap their index with & (kCases - 1).
constexpr std::size_t kCases = 65536;

struct Case {
    Matrix transform;
    double blur;
    double offset;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = [] {
        std::vector<Case> out(kCases);
        std::mt19937_64 rng(2210);
        // Angles are in radians and cover almost a full turn, translations reach 200 either way,
        // and blur radii run from 0.5 to 8.
        std::uniform_real_distribution<double> a(-3.0, 3.0), t(-200.0, 200.0), r(0.5, 8.0);
        for (Case& c : out) {
            c.transform.leftRotate(a(rng), Matrix::kZAxis);
            c.transform.leftTranslate(t(rng), t(rng), 0.0);
            c.blur = r(rng);
            // Scales the translation range down to shadow offsets between -10 and 10; a draw of
            // 150 gives 7.5. The same value serves for x and y.
            c.offset = t(rng) / 20.0;
        }
        return out;
    }();
    return all;
}

/// A source that hands out one solid node.
class SolidNodeSource : public VxImageSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    // Returns the same node on each pull, so making the solid is not part of the timing.
    // BM_DirectNodes likewise makes its solid once, before the loop.
    NBRef<NBNode> getNimbrel(VxAgent&) override { return node; }
    NBRef<NBNode> node{new NBSolidColor(0.5f, 0.5f, 0.5f, 1.0f)};
};

void BM_AgentPull(benchmark::State& state)
{
    const std::vector<Case>& all = cases();
    KWPtr<SolidNodeSource> source(new SolidNodeSource());
    KWPtr<VxImageTransform> transform(new VxImageTransform());
    KWPtr<VxGaussianBlur> blur(new VxGaussianBlur());
    KWPtr<VxImageAlphaFill> fill(new VxImageAlphaFill());
    KWPtr<VxDropShadow> shadow(new VxDropShadow());
    // Wires the chain source, transform, blur, fill, shadow. The pull enters at the shadow, the
    // far end. The filters and their wiring are made once; an iteration changes only their
    // parameters.
    transform->setInput(source.get());
    blur->setInput(transform.get());
    fill->setInput(blur.get());
    shadow->setInput(fill.get());
    VxRenderParameters p;
    std::size_t i = 0;
    for (auto _ : state) {
        // The counter itself keeps growing and the mask picks the case: 65,535 selects the last
        // one and 65,536 & 65,535 is 0, the first again.
        const Case& c = all[i++ & (kCases - 1)];
        transform->matrix = c.transform;
        blur->radiusX = blur->radiusY = c.blur;
        // leftTranslate composes with whatever the matrix already holds, and the shadow filter
        // lives across iterations. Without the reset the offsets would add up: 3 followed by 4
        // would shift the shadow by 7.
        shadow->offsetTransform.setIdentity();
        shadow->offsetTransform.leftTranslate(c.offset, c.offset, 0.0);
        // A new root agent for each iteration, made after the parameters are set. BM_DirectNodes
        // also makes one per iteration, so this cost appears on both sides of the comparison.
        VxAgent root(p, true);
        NBRef<NBNode> n = root.getNimbrel(shadow.get());
        benchmark::DoNotOptimize(n.get());
    }
}
BENCHMARK(BM_AgentPull);

void BM_DirectNodes(benchmark::State& state)
{
    const std::vector<Case>& all = cases();
    NBRef<NBNode> solid(new NBSolidColor(0.5f, 0.5f, 0.5f, 1.0f));
    VxRenderParameters p;
    std::size_t i = 0;
    for (auto _ : state) {
        const Case& c = all[i++ & (kCases - 1)];
        VxAgent root(p, true);
        // The agent is used here only as a maker of transform nodes; no filter is pulled. The
        // order of the nodes follows the filter chain: transform, blur, fill, then the shadow
        // branch.
        NBRef<NBNode> moved = root.makeNimbrelXForm(c.transform, solid);
        NBRef<NBNode> blurred = VxNimbrel::createBlurNode(static_cast<float>(c.blur), static_cast<float>(c.blur));
        blurred->SetInput(0, moved);
        NBRef<VxNbAlphaFill> fill = NBMakeRef<VxNbAlphaFill>();
        fill->SetInput(0, blurred);
        fill->SetParameter(0, 0, 0, 0, 1);
        fill->SetParameter(1, 1, 0, 0, 0);
        Matrix offset;
        offset.leftTranslate(c.offset, c.offset, 0.0);
        // The fill node is used twice, as the start of the shadow branch here and as input 1 of
        // the blend below. It is shared, not built a second time.
        NBRef<NBNode> shadowMoved = root.makeNimbrelXForm(offset, fill);
        NBRef<VxNbAlphaFill> shadow = NBMakeRef<VxNbAlphaFill>();
        shadow->SetInput(0, shadowMoved);
        shadow->SetParameter(0, 0, 0, 0, 1);
        shadow->SetParameter(1, 1, 0, 0, 0);
        NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
        blend->SetInput(0, shadow);
        blend->SetInput(1, fill);
        // Only the building of the graph is timed, as nothing is rendered. The node handles go out
        // of scope inside the iteration, so letting go of them is counted too, as it is in
        // BM_AgentPull.
        benchmark::DoNotOptimize(blend.get());
    }
}
BENCHMARK(BM_DirectNodes);

} // namespace

BENCHMARK_MAIN();
