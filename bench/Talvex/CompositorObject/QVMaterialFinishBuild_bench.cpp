// Building the renderer material of a chrome metal substance under a
// circular brushed finish for 100 glyphs, against the same material without
// the finish, in the same program.
//
// Inputs: 100 glyphs at 65,536 random render times cycled; the finish's
// glossiness and bump depth animated by two keyframes each, so that every
// build reads curves (the glossiness stays above 0.5: the same operators).
//
// Goal: within 1.3x of the material without the finish. Measured
// (RelWithDebInfo, 13 shared cores under a load of about 30, CPU time, mean
// of three repetitions): 6.9 ms for the 100 brushed builds against 5.8 ms
// without the finish (about 1.19x). The finish adds its highlight's
// operators, two carrier uniforms, the cylinder's decompositions and the
// noise table's texture token (made once, then found in the material's
// token cache).

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialFinishLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kTimes = 65536;
constexpr int kGlyphs = 100;

void animate(QVChannelBase* channel, double from, double to)
{
    if (auto* c = dynamic_cast<QVChannel*>(channel)) {
        c->addKeypointAt(kCMTimeZero);
        c->addKeypointAt(CMTimeMake(300, 30));
        c->setValue(kCMTimeZero, from);
        c->setValue(CMTimeMake(300, 30), to);
    }
}

struct Material {
    std::unique_ptr<QVLayeredMaterial> material;
    std::vector<QVRenderParams> params;

    explicit Material(bool finish)
    {
        material.reset(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("bench"), 0)));
        material->deleteDefaultLayers();
        auto* metal = new QVMaterialSubstanceLayer(QVMaterialSubstanceLayer_Factory::getInstance(), KWString("M"), 11);
        metal->makeShadingChannels();
        metal->setSubstanceType(QVMaterialSubstanceLayer::kMetal);
        metal->setSubstanceSubtype(2);
        material->appendLayer(metal);
        if (finish) {
            auto* brushed =
                new QVMaterialFinishLayer(QVMaterialFinishLayer_Factory::getInstance(), KWString("B"), 12);
            brushed->makeFinishChannels();
            brushed->setFinishType(QVMaterialFinishLayer::kBrushed);
            brushed->setFinishSubtype(1);
            animate(brushed->getChildWithID(QVMaterialFinishLayer::kGlossinessID), 0.6, 0.9);
            animate(brushed->getChildWithID(QVMaterialFinishLayer::kBumpDepthID), 0.5, 1.0);
            material->pushLayer(brushed);
        }
        std::mt19937 random(11);
        std::uniform_int_distribution<int> frame(0, 299);
        params.resize(kTimes);
        for (QVRenderParams& p : params) {
            p.setTime(CMTimeMake(frame(random), 30));
            p.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        }
    }
};

void build(benchmark::State& state, bool finish)
{
    Material m(finish);
    QVRenderGraphState graphState;
    QVMaterialStatistics statistics;
    std::size_t t = 0;
    for (auto _ : state) {
        const QVRenderParams& params = m.params[t++ % kTimes];
        for (int g = 0; g < kGlyphs; ++g) {
            QVMaterialConstructionInfo info;
            info.sequenceIndex = g;
            benchmark::DoNotOptimize(m.material->makeVxMaterial(params, graphState, info, statistics).get());
        }
    }
}

void BM_BrushedMetalFor100Glyphs(benchmark::State& state) { build(state, true); }
void BM_MetalFor100Glyphs(benchmark::State& state) { build(state, false); }

BENCHMARK(BM_BrushedMetalFor100Glyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetalFor100Glyphs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
