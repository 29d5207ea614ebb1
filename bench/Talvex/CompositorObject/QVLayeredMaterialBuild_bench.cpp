// Building the renderer material of a four-layer material (diffuse,
// specular, flat and Fresnel; bottom to top) for 100 glyphs, against a bare
// baseline in the same program: the same renderer layers, operators and
// uniform values made with the renderer's own calls.
//
// Inputs: 100 glyphs at 65,536 random render times cycled, the layers'
// colours and values animated by two keyframes each so that every build
// reads curves.
//
// Goal: within 1.5x of the baseline. Measured (RelWithDebInfo, 13 shared
// cores under a load of about 20, CPU time, three repetitions): 5.3 ms for
// the 100 builds against 3.9 ms for the bare materials (about 1.35x). Beyond
// the baseline's work a build reads the layers' channels (the animated ones
// through their curves), takes the material's build lock and gives the six
// environment samplers their attributes, also when the environment is off.
// (The bump-map layer's place in the stack is taken by a flat layer until
// its textures bind.)

#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialDiffuseLayer.h>
#include <Talvex/CompositorObject/QVMaterialFlatLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularLayer.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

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

    Material()
    {
        material.reset(dynamic_cast<QVLayeredMaterial*>(
            QVLayeredMaterial_Factory::getInstance()->createMaterial(KWString("bench"), 0)));
        material->deleteDefaultLayers();
        auto* fresnel = new QVMaterialFresnelLayer(QVMaterialFresnelLayer_Factory::getInstance(), KWString("F"), 11);
        auto* flat = new QVMaterialFlatLayer(QVMaterialFlatLayer_Factory::getInstance(), KWString("L"), 12);
        auto* specular = new QVMaterialSpecularLayer(QVMaterialSpecularLayer_Factory::getInstance(), KWString("S"), 13);
        auto* diffuse = new QVMaterialDiffuseLayer(QVMaterialDiffuseLayer_Factory::getInstance(), KWString("D"), 14);
        for (QVChannelFolder* layer : {static_cast<QVChannelFolder*>(fresnel), static_cast<QVChannelFolder*>(flat),
                                       static_cast<QVChannelFolder*>(specular), static_cast<QVChannelFolder*>(diffuse)})
            material->appendLayer(layer);
        animate(diffuse->alphaChannel(), 0.5, 1.0);
        animate(flat->alphaChannel(), 0.2, 0.4);
        animate(fresnel->fresnelExponentChannel(), 2.0, 6.0);
        animate(specular->anisotropicGroovinessChannel(), -0.5, 0.5);
        std::mt19937 random(11);
        std::uniform_int_distribution<int> frame(0, 299);
        params.resize(kTimes);
        for (QVRenderParams& p : params) {
            p.setTime(CMTimeMake(frame(random), 30));
            p.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        }
    }
};

void BM_MakeVxMaterialFor100Glyphs(benchmark::State& state)
{
    Material m;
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

// The bare baseline: the renderer material the build makes, made directly.
void BM_BareLayeredMaterialFor100Glyphs(benchmark::State& state)
{
    std::mt19937 random(12);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    std::vector<double> values(kTimes);
    for (double& v : values)
        v = value(random);
    std::size_t t = 0;
    for (auto _ : state) {
        for (int g = 0; g < kGlyphs; ++g) {
            const double v = values[t++ % kTimes];
            KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
            material->setParts(0);
            KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(1));
            diffuse->setBlendMode(2);
            material->appendLayer(diffuse);
            const VxMaterialLayerUniform& d = *VxMaterialLayerUniform::get(material.get(), diffuse);
            material->addUniformValue(d.color, v, v, v, 1.0);
            material->addUniformValue(d.diffuseIntensity, 1.0);
            material->addUniformValue(d.envIntensity, 1.0);
            material->addUniformValue(d.diffuseAlpha, v);
            KWPtr<SpecularMaterialLayer> specular(new SpecularMaterialLayer(2));
            specular->colorOperator =
                KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(specular.get()));
            material->appendLayer(specular);
            const VxMaterialLayerUniform& s = *VxMaterialLayerUniform::get(material.get(), specular);
            material->addUniformValue(s.anisotropicGrooviness, v);
            material->addUniformValue(s.specularIntensity, 1.0);
            material->addUniformValue(s.envIntensity, 1.0);
            material->addUniformValue(s.envShininess, 0.5);
            material->addUniformValue(s.shininess, 0.5);
            material->addUniformValue(s.specularMetallicScalar, 0.0);
            material->addUniformValue(s.diffuseAlpha, 0.0);
            KWPtr<FlatMaterialLayer> flat(new FlatMaterialLayer(3));
            flat->blendOperator = KWPtr<VxMaterialLayerOperator>(new FlatMaterialLayer::Over(flat.get()));
            material->appendLayer(flat);
            const VxMaterialLayerUniform& f = *VxMaterialLayerUniform::get(material.get(), flat);
            material->addUniformValue(f.color, v, v, v, 1.0);
            material->addUniformValue(f.diffuseAlpha, v);
            material->addUniformValue(f.diffuseIntensity, 1.0);
            KWPtr<FresnelLayer> fresnel(new FresnelLayer(4));
            material->appendLayer(fresnel);
            fresnel->onlyWhereOpaque = true;
            const VxMaterialLayerUniform& r = *VxMaterialLayerUniform::get(material.get(), fresnel);
            for (const Tintwork::Uniform* u : {&r.diffuseIntensity, &r.specularIntensity, &r.shininess,
                                               &r.faceForeground, &r.edgeForeground, &r.fresnelExponent,
                                               &r.diffuseAlpha, &r.envShininess})
                material->addUniformValue(*u, v);
            material->addUniformValue(r.color, 1.0, 1.0, 1.0, 1.0);
            benchmark::DoNotOptimize(material.get());
        }
    }
}

BENCHMARK(BM_MakeVxMaterialFor100Glyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLayeredMaterialFor100Glyphs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
