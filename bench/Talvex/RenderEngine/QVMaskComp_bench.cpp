// A 1920 × 1080 layer cut by three masks (add, a soft subtract, intersect)
// through the mask compositor, against the same mask nodes built by hand
// over the same mask images:
// - ThroughMaskComp: the compositor's pull (the element and mask pulls,
//   the records walked, domains and crop bookkeeping) and the CPU render of
//   the node it returns into a float page;
// - NodesByHand: the first pass, subtract, add and element nodes wired
//   directly over the same four picture nodes, rendered the same way.
// The pictures are random float pixels (new values for every variant, four
// variants taken in turn), so nothing is learnt between runs.
// Goal: ThroughMaskComp within 1.2x of NodesByHand.
//
// Measured (RelWithDebInfo, shared 15-CPU machine at load average 30-33,
// medians of 7 repetitions of at least 1 s, two runs): wall clock
// ThroughMaskComp 50.6 and 83.2 ms, NodesByHand 56.3 and 76.9 ms (0.90x and
// 1.08x); the process's CPU time (every render thread) 123 and 136 ms
// against 120 and 139 ms: 1.03x and 0.98x. Goal met. Under this load the
// wall clock of one run swings from 0.8x to 1.45x, so the CPU time of the
// whole process is the figure to compare: both render the same four nodes
// over the same pictures, and the compositor's own work (the agent's
// pulls, the records walked, the domain queries of the crop bookkeeping)
// is a few per cent of a frame.

#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompAdd.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompFirstPass.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompSubtract.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskElem.h>
#include <Talvex/RenderEngine/QVMaskComp.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kVariants = 4;

struct Picture {
    std::vector<NBVec4f> pixels;
    NBRef<NBNode> node;
};

Picture randomPicture(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Picture p;
    p.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (NBVec4f& q : p.pixels) {
        q.w = u(rng);
        q.x = u(rng) * q.w;
        q.y = u(rng) * q.w;
        q.z = u(rng) * q.w;
    }
    NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(p.pixels.data(), sizeof(NBVec4f) * kWidth,
                                            NBRectMake4i(0, 0, kWidth, kHeight), kNBFormatRGBAFloat);
    p.node = NBRef<NBNode>(new NBBitmapLoader(b.get()));
    return p;
}

/// A source handing out one picture's node.
class PictureSource : public VxImageSource {
public:
    explicit PictureSource(NBRef<NBNode> node) : _node(std::move(node)) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new PictureSource(_node)); }
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = KWRect<double>(0, 0, kWidth, kHeight);
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent& agent) override
    {
        agent.cropMode = VxAgent::kCropNone;
        return _node;
    }
    using VxImageSource::getNimbrel;

private:
    NBRef<NBNode> _node;
};

/// An image mask whose render is a picture.
class PictureMask : public QVImageMask {
public:
    PictureMask(NBRef<NBNode> node, int blendMode) : QVImageMask(nullptr, KWString("mask"), 0), _node(std::move(node))
    {
        getBlendModeChannel().setValue(kCMTimeZero, blendMode);
    }
    KWPtr<VxImageSource> makeRender(const QVRenderParams&, QVRenderGraphState&, bool) override
    {
        return KWPtr<VxImageSource>(new PictureSource(_node));
    }

private:
    NBRef<NBNode> _node;
};

struct Variant {
    Picture element, add, subtract, intersect;
    std::vector<std::unique_ptr<PictureMask>> masks;
    KWPtr<VxImageSource> compositor;
};

struct Bench {
    Bench()
    {
        std::mt19937 rng(20261220);
        vx = std::make_unique<VxRenderParameters>(KWColorSpaceCache::linearRec709(), 1.0f);
        vx->setNimbrelRenderer(renderer.get());
        vx->getRenderingTechnology().setIsCPU(true);
        params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        out.resize(static_cast<std::size_t>(kWidth) * kHeight);
        for (int i = 0; i < kVariants; ++i) {
            auto v = std::make_unique<Variant>();
            v->element = randomPicture(rng);
            v->add = randomPicture(rng);
            v->subtract = randomPicture(rng);
            v->intersect = randomPicture(rng);
            // Listed top first: add, subtract, intersect (the bottom).
            v->masks.push_back(std::make_unique<PictureMask>(v->add.node, 0));
            v->masks.push_back(std::make_unique<PictureMask>(v->subtract.node, 1));
            v->masks.push_back(std::make_unique<PictureMask>(v->intersect.node, 3));
            auto* compositor = new QVMaskComp();
            v->compositor = KWPtr<VxImageSource>(compositor);
            compositor->setRenderParams(params);
            std::vector<QVSceneNode*> list;
            for (auto& m : v->masks)
                list.push_back(m.get());
            compositor->setMasks(list, false);
            compositor->setInput(new PictureSource(v->element.node));
            variants.push_back(std::move(v));
        }
    }

    void render(NBNode* node)
    {
        NBRendererOutput o;
        o.node = node;
        o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
        o.format = kNBFormatRGBAFloat;
        o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * kWidth, o.rect, kNBFormatRGBAFloat);
        renderer->RenderNode(o);
        benchmark::DoNotOptimize(out.data());
    }

    std::vector<std::unique_ptr<Variant>> variants;
    std::vector<NBVec4f> out;
    QVRenderParams params;
    NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
    std::unique_ptr<VxRenderParameters> vx;
};

Bench& bench()
{
    static Bench b;
    return b;
}

void setMaskParameters(NBNode& n, float mode)
{
    n.SetParameter(0, 0, 0, 0, 1);
    n.SetParameter(1, 0, 1, mode, 0);
}

void BM_ThroughMaskComp(benchmark::State& state)
{
    Bench& b = bench();
    int next = 0;
    for (auto _ : state) {
        Variant& v = *b.variants[static_cast<std::size_t>(next++ % kVariants)];
        VxAgent root(*b.vx, true);
        NBRef<NBNode> node = root.getNimbrel(v.compositor.get());
        if (!node || node->GetNumInputs() != 2) {
            state.SkipWithError("the compositor gave no mask-element node");
            break;
        }
        b.render(node.get());
    }
}
BENCHMARK(BM_ThroughMaskComp)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_NodesByHand(benchmark::State& state)
{
    Bench& b = bench();
    int next = 0;
    for (auto _ : state) {
        Variant& v = *b.variants[static_cast<std::size_t>(next++ % kVariants)];
        NBRef<NBNode> first = NBMakeRef<NbcMaskCompFirstPass>();
        first->SetInput(0, v.intersect.node.get());
        setMaskParameters(*first, 3);
        NBRef<NBNode> subtract = NBMakeRef<NbcMaskCompSubtract>();
        subtract->SetInput(0, v.subtract.node.get());
        subtract->SetInput(1, first.get());
        setMaskParameters(*subtract, 1);
        NBRef<NBNode> add = NBMakeRef<NbcMaskCompAdd>();
        add->SetInput(0, v.add.node.get());
        add->SetInput(1, subtract.get());
        setMaskParameters(*add, 0);
        NBRef<NBNode> elem = NBMakeRef<NbcMaskElem>();
        elem->SetInput(0, v.element.node.get());
        elem->SetInput(1, add.get());
        b.render(elem.get());
    }
}
BENCHMARK(BM_NodesByHand)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

