// Drawing a timeline against bare painter calls in the same program.
//
// A generated scene of 200 image layers at random times (each with a
// channel of 10 keys at random times), one per 40-point row of a timeline
// 1,200 points wide at 50 pixels per second, keyframes shown, rows built
// once beforehand.
// - Timeline: the view's background (scene span, ticks) and every row
//    (bar image, name, keyframe strip and marks) drawn into a 1,200 x 8,000
//    image.
// - Bare: the same image filled with the row backgrounds, each row's bar
//    image stretched over its span, its name, the keyframe strip and ten
//    keyframe marks drawn as images, with plain painter calls.
// Both draw through one paintIntoImage call per pass (its copies in and out
// are in both). Goal: the timeline within 1.5x of the bare calls. Run with
// --benchmark_counters_tabular=true; the ratio of the means is the figure.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineView.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Color.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>

#include "TimelineBenchScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kWidth = 1200;

using timelinebench::frames;
using timelinebench::Scene;

Scene& sharedScene()
{
    // Built once: the drawing is measured, not the build-out.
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

void BM_TimelineDraw(benchmark::State& state)
{
    backend();
    Scene& s = sharedScene();
    ui::Image image(static_cast<int>(kWidth), 200 * 40);
    const ui::Rect all(0, 0, kWidth, 200 * 40);
    for (auto _ : state) {
        ui::paintIntoImage(image, [&](ui::Painter& painter) { s.view->draw(painter, all); });
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_TimelineDraw)->Unit(benchmark::kMillisecond);

void BM_BarePainterCalls(benchmark::State& state)
{
    backend();
    Scene& s = sharedScene();
    const ui::Image bar = KWImageForResource("M_Timeline_Timebar-Tall-Blue_Normal");
    const ui::Image strip = KWImageForResource("M_Timeline_Track-KeyframeBackground");
    // A keyframe mark: a small diamond drawn once into an image.
    ui::Image mark(9, 9);
    ui::paintIntoImage(mark, [](ui::Painter& p) {
        p.setFillColor(ui::Color::white(0.9));
        p.fill(ui::Path().moveTo({4.5, 0}).lineTo({9, 4.5}).lineTo({4.5, 9}).lineTo({0, 4.5}).close());
    });
    struct Row {
        ui::Rect rect, barRect;
        std::string name;
        std::vector<double> keys;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) {
        QVChannelObjectRoot* root = s.view->rows[static_cast<std::size_t>(i)];
        const KWTimeRange extent = root->getTimeExtent();
        const double x0 = std::floor(CMTimeGetSeconds(extent.start) * 50 + 0.5);
        const double x1 = std::floor(CMTimeGetSeconds(extent.getEnd()) * 50 + 0.5);
        Row r{ui::Rect(0, i * 40, kWidth, 40), ui::Rect(x0, i * 40 + 3, x1 - x0, 24), root->getName().toUTF8(), {}};
        std::vector<CMTime> keys;
        for (QVChannelBase* child : root->getChildren())
            if (auto* channel = dynamic_cast<QVChannel*>(child))
                if (channel->getNumberOfKeyframes() != 0)
                    for (const QVKeyframe& key : channel->getCurve()->getKeyframes())
                        keys.push_back(channel->localToGlobalTime(key.time));
        for (const CMTime& k : keys)
            r.keys.push_back(std::floor(CMTimeGetSeconds(k) * 50 + 0.5));
        rows.push_back(std::move(r));
    }
    ui::TextAttributes name;
    name.font.size = 11;
    name.color = ui::Color::white(0.8);
    ui::Image image(static_cast<int>(kWidth), 200 * 40);
    for (auto _ : state) {
        ui::paintIntoImage(image, [&](ui::Painter& painter) {
            painter.setFillColor(ui::Color::white(25 / 255.0));
            painter.fillRect(ui::Rect(0, 0, kWidth, 200 * 40));
            for (const Row& r : rows) {
                painter.setFillColor(ui::Color::white(38 / 255.0));
                painter.fillRect(r.rect);
                painter.drawImage(bar, r.barRect);
                painter.drawText(r.name, ui::Rect(r.barRect.minX() + 4, r.barRect.minY() + 4, r.barRect.width(), 14),
                                 name);
                painter.drawImage(strip, ui::Rect(r.barRect.minX(), r.rect.maxY() - 12, r.barRect.width(), 11));
                for (double k : r.keys)
                    painter.drawImage(mark, ui::Rect(k - 4.5, r.rect.maxY() - 11, 9, 9));
            }
        });
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_BarePainterCalls)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
