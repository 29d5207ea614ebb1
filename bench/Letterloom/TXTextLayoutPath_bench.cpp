// Text on a spline: 1,000 glyphs carried onto an open spline path against
// finding the points at their 1,000 distances on the same path directly.
// - PathLayout: performLayoutWithPath of a one-line layer of 1,000 random
//   letters (DejaVu Sans at 12 points) on a five-point Bezier line path,
//   aligned to the path: for each glyph the point at its centre, the
//   tangent there and the placement;
// - SplineDirect: getPositionReparametrizedWithRange of the same path at
//   the glyphs' 1,000 centre distances.
// Both report glyphs per second. Goal: PathLayout within 1.5x SplineDirect.
//
// Measured on a shared machine under load (load average 12 to 17), nine
// randomly interleaved repetitions: PathLayout 442 us for the 1,000 glyphs
// against SplineDirect 357 us, 1.24x: met. Each glyph's point and tangent
// come from the spline piece's own polynomials at the parameter the
// arc-length search found (QVSplinePath::getPointAtLength), so beyond what
// SplineDirect finds a glyph costs only its turn and the writes of its
// place. (Before, a second point of the curve for a chord tangent made it
// 1.6x.)

#include "ProjectBenchKit.h"

#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace projectbench;

constexpr int kGlyphs = 1000;

std::unique_ptr<TXTextInput> makeLayer()
{
    Engine::get("text-path-bench");
    static const bool registered = [] {
        TXRegisterTextFramework(QVFactories::getInstance());
        return true;
    }();
    (void)registered;
    std::mt19937 random(1131);
    std::uniform_int_distribution<int> letter(0, 25);
    std::u16string text;
    for (int i = 0; i < kGlyphs; ++i)
        text += static_cast<char16_t>(u'a' + letter(random));
    std::unique_ptr<TXTextInput> l(TXTextInput::create(KWString("Text"), 0));
    l->setText(kCMTimeZero, KWString(text));
    l->getStyleList().front()->setFont(KWString("DejaVuSans"));
    l->getStyleList().front()->setSize(12.0);
    l->setLayoutMethod(TXTextLayout::kLayoutPath);
    // A wavy line path of five points, as long as the text or so.
    auto* path = dynamic_cast<QVChannelPosition3D*>(l->getObjectFolder().getDescendant(TXTextLayout::kLinePathID));
    const double points[5][2] = {{0, 0}, {1500, 400}, {3000, -400}, {4500, 400}, {6000, 0}};
    for (QVChannelDouble* c : {&path->getX(), &path->getY(), &path->getZ()}) {
        c->setIsSpline(true);
        c->getCurve()->setStepped(false);
        c->setInterpolation(4);
    }
    for (int i = 0; i < 5; ++i) {
        const CMTime p = CMTimeMakeWithSeconds(i, 262144);
        path->getX().getCurve()->setKeyframe(p, points[i][0]);
        path->getY().getCurve()->setKeyframe(p, points[i][1]);
        path->getZ().getCurve()->setKeyframe(p, 0.0);
    }
    path->reparametrizeChannel();
    l->doLayout(QVRenderState(kCMTimeZero));
    return l;
}

void PathLayout(benchmark::State& state)
{
    std::unique_ptr<TXTextInput> l = makeLayer();
    for (auto _ : state) {
        l->performLayoutWithPath(kCMTimeZero);
        benchmark::DoNotOptimize(l->getTextObjects().back()->basePosition.x);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kGlyphs));
}

void SplineDirect(benchmark::State& state)
{
    std::unique_ptr<TXTextInput> l = makeLayer();
    auto* path = dynamic_cast<QVChannelPosition3D*>(l->getObjectFolder().getDescendant(TXTextLayout::kLinePathID));
    std::vector<double> distances;
    double pen = 0.0;
    for (const auto& glyph : l->getTextObjects()) {
        distances.push_back(pen + glyph->advance / 2);
        pen += glyph->advance;
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (double d : distances) {
            double x = 0, y = 0, z = 0, p = 0;
            path->getPositionReparametrizedWithRange(kCMTimeZero, d, x, y, z, p);
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kGlyphs));
}

} // namespace

BENCHMARK(PathLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(SplineDirect)->Unit(benchmark::kMicrosecond);
