// One glyph at 2,000 pixels (DejaVu Sans "&" at 2,700 points), on GL:
// - CurveGlyphOnGL: the best-quality source pulled (its drawing node of the
//   glyph's triangles, six coordinate sets a vertex) and the glyph's frame
//   rendered and read back;
// - TextureGlyphOnGL: the standard source of normal quality pulled (its
//   2,000-pixel glyph texture, uploaded once and then found in the render
//   cache, placed by a transform) and the same frame rendered and read back.
// Goal: CurveGlyphOnGL within 2x of TextureGlyphOnGL.
// Measured on a shared machine under heavy load (load average 29, llvmpipe):
// 531 ms against 446 ms wall, 1.19x (136 ms against 102 ms of this thread's
// time, 1.33x); both include reading the 2200 x 2200 frame back. Met.

#include "ProjectBenchKit.h"

#include <Letterloom/TXShaderRender.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace projectbench;

constexpr double kSize = 2700.0;
const NBRect kFrame{0, 0, 2200, 2200};

struct Glyph {
    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> object;
    KWMatrix44Tmpl<double> placement;
};

Glyph& glyph()
{
    static Glyph made = [] {
        Engine::get("curve-shader-bench");
        TXRegisterTextFramework(QVFactories::getInstance());
        Glyph g;
        g.layer.reset(TXTextLayout::create(KWString("Text"), 0));
        g.layer->setString(KWString(u"&"), false);
        g.layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        g.layer->getStyleRuns().front()->setRange(0, 1);
        g.layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        g.layer->getStyleList().front()->setSize(kSize);
        g.layer->doLayout(QVRenderState(kCMTimeZero));
        g.object = g.layer->getTextObjects().front();
        g.placement[0][3] = 60.0;
        g.placement[1][3] = 300.0;
        return g;
    }();
    return made;
}

QVRenderParams paramsAt(int quality)
{
    QVRenderParams params;
    params.setTextRenderQuality(quality);
    VxRenderingTechnology technology = params.getRenderingTechnology();
    technology.setSharpText(true);
    technology.setIsCPU(false);
    params.setRenderingTechnology(technology);
    return params;
}

void pullAndRender(benchmark::State& state, TXTextObjectRender& source, bool wantCurve)
{
    Glyph& g = glyph();
    NBRef<NBRenderer> gl = RSNimbrel::Instance().acquireRenderer(false);
    if (!gl) {
        state.SkipWithError("no GL renderer");
        return;
    }
    VxRenderParameters parameters;
    auto once = [&] {
        KWMatrix44Tmpl<double> m = g.placement;
        VxAgent agent(parameters, &g.placement, true);
        source.fixPixelTransform(agent, &m, parameters);
        VxAgent fixed(parameters, &m, true);
        NBRef<NBNode> node = source.getNimbrel(fixed);
        return std::make_pair(node, RSNimbrel::renderNodeToBitmap(gl.get(), node.get(), kFrame, KWPixelFormat::kRGBA8,
                                                                  KWColorSpaceCache::linearRec709(), 8));
    };
    const auto first = once(); // warm the caches and the programs
    if (!first.first || !first.second || (wantCurve != (dynamic_cast<TXShaderRender*>(&source) != nullptr))) {
        state.SkipWithError("nothing drawn");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
}

void CurveGlyphOnGL(benchmark::State& state)
{
    TXShaderRender source(glyph().object, paramsAt(6));
    VxRenderParameters parameters;
    VxAgent agent(parameters, &glyph().placement, true);
    if (!source.takesCurvePath(agent)) {
        state.SkipWithError("the glyph is not drawn from its outline");
        return;
    }
    pullAndRender(state, source, true);
}

void TextureGlyphOnGL(benchmark::State& state)
{
    TXTextObjectRender source(glyph().object, paramsAt(2));
    pullAndRender(state, source, false);
}

} // namespace

BENCHMARK(CurveGlyphOnGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TextureGlyphOnGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
