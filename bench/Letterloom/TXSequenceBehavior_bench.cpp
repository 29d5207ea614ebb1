// The sequence behaviour over a text layer of 2,000 characters (random
// letters and spaces), Through mode, random order, ease in and out, at one
// time of a 60-frame behaviour:
// - InfluenceFromCache: the 2,000 influences read from the time's cache
//   record (what every further sequenced channel of a frame does);
// - InfluenceUncached: the same 2,000 influences worked out by getInfluence
//   without a record. Goal: the cache at least 5x faster.
// - SequencedChannel: the layer's format opacity evaluated for each of the
//   2,000 glyphs through the behaviour's node, the cache in place;
// - BareChannel: a channel without nodes evaluated 2,000 times. Goal:
//   SequencedChannel within 3x of BareChannel.
//
// Measured on the shared machine under load (a sanitizer build running), in
// the debug build: InfluenceFromCache 70 us against InfluenceUncached
// 15,000 us, about 210x (met; 10x before the one attempt, which took the
// layer's lock off the cached path). SequencedChannel 1,720 us against
// BareChannel 36 us, about 48x (125x before the attempt, which took the
// layer's lock off the glyph-value path): not met. Where the time goes, per
// glyph: the framework's activity test (enable state, extent, frame
// rounding), about eight parameter evaluations (mode, offsets, variance,
// position option, the target), the behaviour's mutex and the record's map
// look-up. What 3x would take: the record of a frame holding, besides the
// influences, the frame's activity and parameter values and the target's
// value, so that a glyph's solve is one lock, one look-up and one blend.

#include "ProjectBenchKit.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace projectbench;

constexpr std::uint32_t kGlyphs = 2000;

struct Setup {
    std::unique_ptr<QVDocument> document;
    TXTextLayout* layer = nullptr;
    TXSequenceBehavior* behavior = nullptr;
    QVChannel* text = nullptr;
    std::unique_ptr<QVChannelDouble> bare;
    CMTime time = CMTimeMake(27, 30);
};

Setup& setup()
{
    static Setup s = [] {
        Engine::get("sequence-bench");
        TXRegisterTextFramework(QVFactories::getInstance());
        Setup made;
        made.document = std::make_unique<QVDocument>(false);
        QVScene* scene = made.document->getScene();
        scene->getSettings().setFrameRate(30, false);
        std::mt19937 random(78);
        std::uniform_int_distribution<int> pick(0, 26);
        std::u16string text;
        while (text.size() < kGlyphs)
            text += pick(random) == 26 ? u' ' : static_cast<char16_t>(u'a' + pick(random) % 26);
        made.layer = TXTextLayout::create(KWString("Text"), 0);
        made.layer->setString(KWString(text), false);
        made.layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        scene->addRootNode(made.layer);
        auto* b = dynamic_cast<TXSequenceBehavior*>(
            TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
        made.layer->addBehavior(b, nullptr);
        b->getParameter(TXSequenceBehavior::kSequencingID)->setValue(kCMTimeZero, TXSequenceBehavior::kThrough);
        b->getParameter(TXSequenceBehavior::kDirectionID)->setValue(kCMTimeZero, TXSequenceBehavior::kRandom);
        b->getParameter(TXSequenceBehavior::kSpeedID)->setValue(kCMTimeZero, TXSequenceBehavior::kEaseInOut);
        b->getParameter(TXSequenceBehavior::kSpreadID)->setValue(kCMTimeZero, 40.0);
        QVChannelBase* opacity = b->getSequenceChannels().findChannel(TXSequenceChannels::kFormatOpacityID, 0, 0);
        b->arAddChannel(opacity);
        dynamic_cast<QVChannel*>(opacity)->setValue(kCMTimeZero, 0.0);
        made.behavior = b;
        made.text = dynamic_cast<QVChannel*>(b->textChannelFor(opacity));
        made.bare = std::make_unique<QVChannelDouble>(1.0, KWString("Bare"), nullptr, 1, 0);
        return made;
    }();
    return s;
}

void InfluenceFromCache(benchmark::State& state)
{
    Setup& s = setup();
    s.behavior->createInfluenceCache(s.time, kGlyphs);
    for (auto _ : state)
        for (std::uint32_t g = 0; g < kGlyphs; ++g)
            benchmark::DoNotOptimize(s.behavior->getInfluence(s.time, g));
    s.behavior->clearInfluenceCache(s.time);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kGlyphs));
}

void InfluenceUncached(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        for (std::uint32_t g = 0; g < kGlyphs; ++g)
            benchmark::DoNotOptimize(s.behavior->getInfluence(s.time, g));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kGlyphs));
}

void SequencedChannel(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.text) {
        state.SkipWithError("the layer has no format opacity");
        return;
    }
    s.behavior->createInfluenceCache(s.time, kGlyphs);
    for (auto _ : state)
        for (std::uint32_t g = 0; g < kGlyphs; ++g)
            benchmark::DoNotOptimize(s.text->getValueAsDouble(s.time, g));
    s.behavior->clearInfluenceCache(s.time);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kGlyphs));
}

void BareChannel(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        for (std::uint32_t g = 0; g < kGlyphs; ++g)
            benchmark::DoNotOptimize(s.bare->getValueAsDouble(s.time, g));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kGlyphs));
}

BENCHMARK(InfluenceFromCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(InfluenceUncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(SequencedChannel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareChannel)->Unit(benchmark::kMicrosecond);

} // namespace

