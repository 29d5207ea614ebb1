// 10,000 rectangles, lines and text runs through ui::Painter (its QPainter
// implementation) against bare QPainter drawing the same shapes on the same
// image. The shapes come from a seeded generator: positions, sizes, colours
// and strings vary so that no cache of glyph runs or paths can hold them all.

#include <ui-offscreen/Offscreen.h>
#include <ui-offscreen/QtPainter.h>

#include <runtime/ManualLoop.h>

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kShapes = 10000;

// For a line, w and h are the offset from its start to its end, not a size. Text uses only x and
// y, and its string stays empty for the other kinds.
struct Shape {
    int kind; // 0 rectangle, 1 line, 2 text
    double x, y, w, h;
    unsigned char r, g, b;
    std::string text;
};

const std::vector<Shape>& shapes()
{
    // Built on the first call and kept for the process, so both benchmarks draw the identical list
    // in the same order.
    static const std::vector<Shape> all = [] {
        std::mt19937 rng(51);
        std::uniform_real_distribution<double> pos(0, 1000), size(2, 120);
        std::uniform_int_distribution<int> byte(0, 255), kind(0, 2), len(3, 16), letter('a', 'z');
        std::vector<Shape> v;
        for (int i = 0; i < kShapes; ++i) {
            // Braced initialisers are evaluated from left to right, which fixes the order of the
            // random draws. Swapping fields or adding a draw changes the shapes that follow.
            Shape s{kind(rng), pos(rng), pos(rng), size(rng), size(rng), static_cast<unsigned char>(byte(rng)),
                    static_cast<unsigned char>(byte(rng)), static_cast<unsigned char>(byte(rng)), {}};
            // The length, 3 to 16 letters, is drawn once as the loop starts; the other kinds take
            // no draws here.
            if (s.kind == 2)
                for (int n = len(rng); n > 0; --n)
                    s.text += static_cast<char>(letter(rng));
            v.push_back(std::move(s));
        }
        return v;
    }();
    return all;
}

// The process-wide state that both benchmarks need before they touch fonts or painters. The loop
// is a member, so it exists before the constructor body installs it and lives as long as the
// installation is used.
struct Setup {
    Setup()
    {
        rt::MainLoop::install(&loop);
        ui::offscreen::startGui();
    }
    rt::ManualLoop loop;
};
Setup& setup()
{
    // Constructed by whichever benchmark runs first; later calls return the same object, so the
    // GUI is started once.
    static Setup s;
    return s;
}

void BM_BareQPainter(benchmark::State& state)
{
    setup();
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    font.setHintingPreference(QFont::PreferNoHinting);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter qp(&image);
        qp.setRenderHint(QPainter::Antialiasing);
        qp.setFont(font);
        for (const Shape& s : shapes()) {
            const QColor c(s.r, s.g, s.b);
            if (s.kind == 0) {
                // Filling a path takes the brush from the call and draws no outline, so a pen left
                // over from an earlier text run has no effect.
                QPainterPath p;
                p.addRect(s.x, s.y, s.w, s.h);
                qp.fillPath(p, c);
            } else if (s.kind == 1) {
                QPen pen(c);
                pen.setWidthF(1);
                QPainterPath p;
                p.moveTo(s.x, s.y);
                p.lineTo(s.x + s.w, s.y + s.h);
                qp.strokePath(p, pen);
            } else {
                qp.setPen(c);
                // The box is a fixed 200 by 20 for each string, independent of the shape's w and
                // h.
                qp.drawText(QRectF(s.x, s.y, 200, 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                            QString::fromStdString(s.text));
            }
        }
        // Painting ends before the pixels are handed over, so the image is complete at that point.
        qp.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Reports shapes per second: 10 iterations count as 100,000 items.
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_BareQPainter)->Unit(benchmark::kMillisecond);

void BM_UiPainter(benchmark::State& state)
{
    setup();
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    // 2835 dots per metre times 0.0254 is about 72 dots per inch, where one point equals one
    // pixel.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    ui::TextAttributes text;
    text.font.size = 12;
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter qp(&image);
        // The wrapper borrows the QPainter, so it is declared after it and destroyed before it.
        ui::QtPainter p(&qp);
        for (const Shape& s : shapes()) {
            const ui::Color c = ui::Color::bytes(s.r, s.g, s.b);
            if (s.kind == 0) {
                // Colours are painter state here rather than arguments of the draw call, so each
                // is set before its shape.
                p.setFillColor(c);
                p.fillRect(ui::Rect(s.x, s.y, s.w, s.h));
            } else if (s.kind == 1) {
                p.setStrokeColor(c);
                p.strokeLine({s.x, s.y}, {s.x + s.w, s.y + s.h});
            } else {
                // One attributes object serves all text runs; the size stays at 12 and only the
                // colour changes.
                text.color = c;
                p.drawText(s.text, ui::Rect(s.x, s.y, 200, 20), text);
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_UiPainter)->Unit(benchmark::kMillisecond);

} // namespace
