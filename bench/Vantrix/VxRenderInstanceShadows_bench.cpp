// A render of the shadows world with 20 casters, with the spot light's
// shadows on and off: what the shadow passes (a caster search per face, one
// map per caster, the depth comparisons) add to the same render. Reported,
// not held to a goal. Processor renderer, 256 × 256.

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using Matrix = KWMatrix44Tmpl<double>;
constexpr int kSize = 256;

class CardSource : public VxImageSource {
public:
    explicit CardSource(const KWRect<double>& r) : rect(r) { setImageSpace(kImageSpaceObject); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new CardSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = rect;
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> crop(new NBCrop(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                      static_cast<int>(rect.x + rect.width), static_cast<int>(rect.y + rect.height)));
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)));
        return crop;
    }
    KWRect<double> rect;
};

/// A 256 × 256 floor and 20 cards of 16 × 16 scattered 5 to 40 above it
/// (a fixed seed), under a spot light looking down and a dim ambient light.
KWPtr<VxRenderer> world(bool shadows)
{
    VxLight spot;
    spot.type = VxLight::kSpot;
    spot.elementID = 7;
    spot.position = KWVector3<double>(0, 0, 120);
    spot.direction = KWVector3<double>(0, 0, 1);
    spot.spotAngle = 1.0;
    spot.spotPenumbraAngle = 0.04;
    spot.transform[2][3] = 120;
    spot.castsShadows = shadows;
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    ambient.elementID = 8;
    ambient.color = KWWorkingColorVector(0.25, 0.25, 0.25, 1);
    VxLightSet lights;
    lights.add(spot);
    lights.add(ambient);
    VxLightSet shadowLights;
    if (shadows)
        shadowLights.add(spot);

    KWPtr<VxGroup> group(new VxGroup());
    group->setLayerOrder(false);
    auto addGeode = [&](const KWRect<double>& r, double x, double y, double z, std::uint32_t id, bool casts) {
        KWPtr<VxGeode> g(new VxGeode(KWPtr<VxImageSource>(new CardSource(r))));
        g->elementID[0] = id;
        g->transform[0][3] = x;
        g->transform[1][3] = y;
        g->transform[2][3] = z;
        VxMaterialProperties m;
        m.castsShadows = casts;
        m.receivesShadows = !casts;
        m.bounds = r;
        g->setLighting(true, lights, m, g->transform, false, Matrix());
        group->addChild(KWPtr<VxSceneObject>(g));
    };
    addGeode(KWRect<double>(-128, -128, 256, 256), 0, 0, 0, 1, false);
    std::mt19937 random(52);
    std::uniform_real_distribution<double> place(-90, 90), height(5, 40);
    for (std::uint32_t i = 0; i < 20; ++i)
        addGeode(KWRect<double>(-8, -8, 16, 16), place(random), place(random), height(random), 10 + i, true);

    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(kSize, kSize));
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(group));
    renderer->setCamera(KWPtr<VxCamera>(camera));
    renderer->setLightSet(shadowLights);
    return renderer;
}

void renderOnce(VxRenderer& renderer, NBRenderer* nb, std::vector<NBVec4f>& out)
{
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    KWRect<double> rect(0, 0, kSize, kSize);
    Matrix pixel;
    renderer.getCamera()->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = renderer.getNimbrel(agent);
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, kSize, kSize);
    o.format = kNBFormatRGBAFloat;
    o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * kSize, o.rect, kNBFormatRGBAFloat);
    nb->RenderNode(o);
}

void BM_ShadowsWorld(benchmark::State& state)
{
    const bool shadows = state.range(0) != 0;
    KWPtr<VxRenderer> renderer = world(shadows);
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    std::vector<NBVec4f> out(kSize * kSize);
    for (auto _ : state) {
        renderOnce(*renderer, cpu.get(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(shadows ? "20 casters, shadows on" : "shadows off (baseline)");
}

} // namespace

BENCHMARK(BM_ShadowsWorld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
