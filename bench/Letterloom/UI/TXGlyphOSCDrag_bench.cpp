// One scale step of the glyph control on 200 selected glyphs against
// writing the same 200 glyphs' Scale and Offset channels directly.
//
// A text layer of 200 letters (DejaVu Sans, 100 points), every glyph
// selected; the control's start snapshot has given each glyph a style of
// its own. Each iteration:
//
// - Control: scale with factors (f, 1, 1) for handle 4 (the right middle),
//    f alternating between 1.25 and 1.5: every glyph's start scale times
//    the factors and its offset moved so that its left side stays put.
// - Direct: the 200 styles' Scale and Offset channels set to values of
//    the same kind, the channels looked up once beforehand.
//
// Goal: (1) within 2x of (2).

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSC.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/HKObjectDelegate.h>

#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphs = 200;

/// The object the control edits: the layer.
struct BenchObject final : HKObjectDelegate {
    QVObjectManipulator* object = nullptr;
    QVObjectManipulator* getObjectManipulator() override { return object; }
    QVSceneNode* getSceneNode() override { return nullptr; }
    QVChannelBase* getChannel() override { return nullptr; }
};

struct Fixture {
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    std::unique_ptr<TXTextLayout> layer;
    BenchObject object;
    std::unique_ptr<TXGlyphOSC> control;
    std::vector<std::pair<QVChannelScale3D*, QVChannelPosition3D*>> channels;

    Fixture()
    {
        rt::MainLoop::install(&loop);
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        TXRegisterTextFramework(*app.factories);
        theApp = &app;
        std::mt19937 random(128);
        std::uniform_int_distribution<int> letter('A', 'Z');
        std::u16string text;
        for (int i = 0; i < kGlyphs; ++i)
            text += static_cast<char16_t>(letter(random));
        layer.reset(TXTextLayout::create(KWString("Glyphs"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, kGlyphs);
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(100);
        layer->doLayout(QVRenderState(kCMTimeZero));
        object.object = layer.get();
        control = std::make_unique<TXGlyphOSC>(nullptr, nullptr, &object, nullptr);
        layer->selectAllGlyphs();
        control->setMActivePart(TXGlyphOSC::kRight);
        control->snapshotState(nullptr);
        for (const auto& glyph : layer->getTextObjects())
            channels.emplace_back(&glyph->styleRun->style->getScaleChannel(), &glyph->styleRun->style->getOffsetChannel());
    }
    ~Fixture()
    {
        control.reset();
        layer.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_GlyphControlScaleStep(benchmark::State& state)
{
    Fixture& f = fixture();
    bool odd = false;
    for (auto _ : state) {
        f.control->scale(nullptr, TXGlyphOSC::kRight, odd ? 1.5 : 1.25, 1, 1);
        odd = !odd;
    }
    state.counters["glyphs"] = static_cast<double>(f.layer->getGlyphSelection().size());
}

void BM_DirectScaleAndOffsetWrites(benchmark::State& state)
{
    Fixture& f = fixture();
    bool odd = false;
    for (auto _ : state) {
        const double s = odd ? 1.5 : 1.25;
        for (auto& [scale, offset] : f.channels) {
            scale->setValue(kCMTimeZero, s, 1, 1);
            offset->setPosition(kCMTimeZero, 10 * s, 0, 0);
        }
        odd = !odd;
    }
    state.counters["glyphs"] = static_cast<double>(f.channels.size());
}

BENCHMARK(BM_GlyphControlScaleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectScaleAndOffsetWrites)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
