// The curve view drawing one curve of 2,000 keyframes (random times and
// values, linear and Bézier keys mixed) into a 2000 x 400 image: sampling
// the curve from the channel library, the polyline, the 2,000 keyframe
// marks and the grid; against a bare ui::Painter polyline of the same
// samples (taken once, outside the timing) on the same image. The goal is
// within 3 times the bare polyline.

#include <splinery/QVCurveEditorViewBase.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-offscreen/QtPainter.h>
#include <ui/Path.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int kKeys = 2000;
constexpr int kWidth = 2000;
constexpr int kHeight = 400;

struct Fixture {
    Fixture()
    {
        rt::MainLoop::install(&loop);
        ui::offscreen::startGui();
        std::mt19937 rng(123);
        std::uniform_real_distribution<double> value(-500, 500), gap(0.02, 0.2);
        double t = 0;
        QVCurve& curve = *channel.getCurve();
        for (int i = 0; i < kKeys; ++i) {
            t += gap(rng);
            const std::uint64_t h = curve.setKeyframe(CMTimeMakeWithSeconds(t, 600), value(rng));
            curve.setKeyframeInterpolation(h, (i % 3 == 0) ? kQVInterpolationBezier : kQVInterpolationLinear);
        }
        view = std::make_unique<QVCurveEditorViewBase>(ui::Rect(0, 0, kWidth, kHeight));
        view->setChannels({&channel});
        view->setViewVolume(QVCurveViewVolume{0, 600, t, 1200});
        samples = view->getSamples(channel, static_cast<std::size_t>(kWidth * QVCurveEditorViewBase::kSamplesPerPoint) + 1);
    }
    rt::ManualLoop loop;
    QVChannelDouble channel{0.0, KWString("Bench"), nullptr, 1, 0};
    std::unique_ptr<QVCurveEditorViewBase> view;
    QVCurveEditorViewBase::Samples samples;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_BarePolyline(benchmark::State& state)
{
    Fixture& f = fixture();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter qp(&image);
        ui::QtPainter p(&qp);
        p.setAntialiased(true);
        p.setLineWidth(1.5);
        p.setStrokeColor(ui::Color::rgb(0.9, 0.3, 0.28));
        ui::Path path;
        for (std::size_t i = 0; i < f.samples.seconds.size(); ++i) {
            const ui::Point pt = f.view->worldToView(f.samples.seconds[i], f.samples.original[i]);
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.stroke(path);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BarePolyline)->Unit(benchmark::kMillisecond);

void BM_CurveView(benchmark::State& state)
{
    Fixture& f = fixture();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter qp(&image);
        ui::QtPainter p(&qp);
        f.view->draw(p, f.view->bounds());
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_CurveView)->Unit(benchmark::kMillisecond);

} // namespace
