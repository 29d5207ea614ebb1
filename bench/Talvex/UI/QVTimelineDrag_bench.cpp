// One step of a bar drag against the redraw alone, in the same program.
//
// The generated scene of the timeline benchmarks (200 image layers at random
// spans, each with a channel of 10 keys; every seventh layer selected, 29 in
// all), at 50 pixels per second, rows built once beforehand.
// - Drag step: the selected layers' drag set is gathered once; each pass
//    moves them by the next delta (alternating +1 and -1 frames from the
//    press, so that every pass writes new timing) and draws the rows of the
//    moved layers into an image, as the window does after a step.
// - Redraw: the same rows drawn into the same image, nothing moved.
// Goal: the drag step within 1.5x of the redraw. Run with
// --benchmark_counters_tabular=true; the ratio of the means is the figure.

#include "TimelineBenchScene.h"

#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineView.h>

#include <ui-offscreen/Offscreen.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double kWidth = 1200;

using timelinebench::frames;
using timelinebench::Scene;

/// Reaches the view's gesture state the way a press sets it.
struct GestureAccess : QVTimelineView {
    static std::uint32_t QVTimelineView::*moving() { return &GestureAccess::_moving; }
    static KWTimeRange QVTimelineView::*startRange() { return &GestureAccess::_startRange; }
};

Scene& sharedScene()
{
    static Scene* scene = [] {
        auto* made = new Scene(kWidth, 50); // kept to the end of the program
        for (auto& row : made->rows)
            row->buildout();
        return made;
    }();
    return *scene;
}

ui::offscreen::Backend& backend()
{
    static ui::offscreen::Backend* b = new ui::offscreen::Backend; // kept to the end of the program
    return *b;
}

/// The selected rows, and the drag set of their layers gathered.
std::vector<int> pressSelected(Scene& s)
{
    std::vector<int> rows;
    QVTimelineRootSet roots;
    for (int i = 0; i < 200; ++i)
        if (s.view->rows[static_cast<std::size_t>(i)]->testFlag(kQVChannelFlagSelected)) {
            rows.push_back(i);
            roots.insert(s.view->rows[static_cast<std::size_t>(i)]);
        }
    QVTimelineView& view = *s.view;
    view.*GestureAccess::moving() = kQVTimelineMoveBar;
    view.*GestureAccess::startRange() = (*roots.begin())->getTimeExtent();
    view.initializeDraggingRoots(roots, nullptr, true, true, false, false);
    return rows;
}

void drawRows(Scene& s, const std::vector<int>& rows, ui::Image& image)
{
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        for (int row : rows) {
            QVTimelineRow& r = *s.rows[static_cast<std::size_t>(row)];
            r.clearData();
            r.drawRect(painter, s.view->rectOfRow(row));
        }
    });
}

void BM_DragStep(benchmark::State& state)
{
    backend();
    Scene& s = sharedScene();
    const std::vector<int> rows = pressSelected(s);
    ui::Image image(static_cast<int>(kWidth), 200 * 40);
    int step = 0;
    for (auto _ : state) {
        s.view->moveRoots(frames((step++ & 1) ? -1 : 1), 0x800);
        drawRows(s, rows, image);
        benchmark::DoNotOptimize(image.data());
    }
    s.view->moveRoots(frames(0), 0x1000);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

void BM_RedrawOnly(benchmark::State& state)
{
    backend();
    Scene& s = sharedScene();
    const std::vector<int> rows = pressSelected(s);
    ui::Image image(static_cast<int>(kWidth), 200 * 40);
    for (auto _ : state) {
        drawRows(s, rows, image);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_RedrawOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
