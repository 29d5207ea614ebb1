// Drawing a timeline against bare painter calls in the same program.
//
// A generated scene of 200 image layers at random times (each with a
// channel of 10 keys at random times), one per 40-point row of a timeline
// 1,200 points wide at 50 pixels per second, keyframes shown, rows built
// once beforehand.
// 1. Timeline: the view's background (scene span, ticks) and every row
//    (bar image, name, keyframe strip and marks) drawn into a 1,200 x 8,000
//    image.
// 2. Bare: the same image filled with the row backgrounds, each row's bar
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

CMTime frames(int n) { return CMTimeMake(n, 30); }

constexpr double kWidth = 1200;

class BenchTimeline : public QVTimelineView {
public:
    explicit BenchTimeline(QVDocument* document) : QVTimelineView(ui::Rect(0, 0, kWidth, 200 * 40)), document(document) {}
    int numberOfRows() const override { return static_cast<int>(rows.size()); }
    QVChannelObjectRoot* rootAtRow(int row) const override { return rows[static_cast<std::size_t>(row)]; }
    ui::Rect rectOfRow(int row) const override { return ui::Rect(0, row * 40, kWidth, 40); }
    QVTimelineRowRange rowsInRect(const ui::Rect& rect) const override
    {
        const int first = std::max(0, static_cast<int>(std::floor(rect.minY() / 40)));
        const int last = std::min(numberOfRows(), static_cast<int>(std::ceil(rect.maxY() / 40)));
        return {first, std::max(0, last - first)};
    }
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override
    {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        return root && dynamic_cast<QVSceneNode*>(root->getManipulator()) ? root : nullptr;
    }
    CMTime getSecondsPerPixel() const override { return CMTimeMake(1, 50); }
    double getPixelsPerSecond() const override { return 50; }
    bool showKeyframes() const override { return true; }
    bool isRootSelected(QVChannelObjectRoot* root) const override { return root->testFlag(kQVChannelFlagSelected); }
    QVDocument* currentQVDocument() const override { return document; }

    QVDocument* document;
    std::vector<QVChannelObjectRoot*> rows;
};

struct Scene {
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<BenchTimeline> view;
    std::vector<std::unique_ptr<QVTimelineRow>> rows;

    Scene()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        QVScene* scene = document->getScene();
        view = std::make_unique<BenchTimeline>(document.get());
        std::mt19937 random(84);
        std::uniform_int_distribution<int> startFrame(0, 600), length(30, 600), keyFrame(0, 600);
        for (int i = 0; i < 200; ++i) {
            QVSceneNode* node =
                app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Layer " + std::to_string(i)), 0);
            scene->addRootNodeAfter(node, nullptr);
            QVChannelObjectRoot* root = node->getRootChannel();
            root->setTimeExtent(KWTimeRange(frames(startFrame(random)), frames(length(random))), true);
            auto* channel = new QVChannelDouble(0.0, "Keyed", root, QVChannelBase::nextID(), 0);
            for (int k = 0; k < 10; ++k)
                channel->getCurve()->setKeyframe(frames(keyFrame(random)), k);
            if (i % 7 == 0)
                root->setFlag(kQVChannelFlagSelected);
            view->rows.push_back(root);
        }
        for (int i = 0; i < 200; ++i)
            rows.push_back(std::make_unique<QVTimelineRow>(view.get(), i));
        // Built once: the drawing is measured, not the build-out.
        for (auto& row : rows)
            row->buildout();
    }
    static Scene& shared()
    {
        static Scene* scene = new Scene; // kept to the end of the program
        return *scene;
    }
};

ui::offscreen::Backend& backend()
{
    static ui::offscreen::Backend* b = new ui::offscreen::Backend; // kept to the end of the program
    return *b;
}

void BM_TimelineDraw(benchmark::State& state)
{
    backend();
    Scene& s = Scene::shared();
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
    Scene& s = Scene::shared();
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
