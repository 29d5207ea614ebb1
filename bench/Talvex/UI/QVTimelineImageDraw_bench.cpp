// Drawing the image timeline with every picture in its cache, against
// drawing it names only, in the same program.
//
// 50 image layers at random spans (the same for every run) on 40-point rows
// at 50 pixels per second, 1200 points wide; each bar's first-frame picture
// (56 × 32 pixels, random content) is in the view's cache before timing.
// - Pictures: the rows drawn in the one-picture mode (the picture at the
//    start of each bar and the name beside it), every lookup answered from
//    the cache, no render asked for.
// - Names: the same rows drawn names only.
// Goal: pictures within 2x of names. Run with
// --benchmark_counters_tabular=true; the ratio of the means is the figure.

#include <bench/support/BuiltInClass.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineViewImage.h>

#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLayers = 50;
constexpr double kWidth = 1200;
constexpr double kRowHeight = 40;

using benchsupport::classOf;

/// The image timeline over the bench's rows, in the mode the bench sets.
class BenchImageTimeline : public QVTimelineViewImage {
public:
    explicit BenchImageTimeline(QVDocument* document)
        : QVTimelineViewImage(ui::Rect(0, 0, kWidth, kLayers * kRowHeight)), document(document)
    {
    }
    int numberOfRows() const override { return static_cast<int>(roots.size()); }
    QVChannelObjectRoot* rootAtRow(int row) const override { return roots[static_cast<std::size_t>(row)]; }
    ui::Rect rectOfRow(int row) const override { return ui::Rect(0, row * kRowHeight, kWidth, kRowHeight); }
    QVTimelineRowRange rowsInRect(const ui::Rect&) const override { return {0, numberOfRows()}; }
    QVChannelObjectRoot* rootFilter(QVChannelBase*) const override { return nullptr; }
    CMTime getSecondsPerPixel() const override { return CMTimeMake(1, 50); }
    double getPixelsPerSecond() const override { return 50; }
    bool showName() const override { return true; }
    bool showImages() const override { return pictures; }
    bool showFilmstrip() const override { return false; }
    bool showKeyframes() const override { return false; }
    QVDocument* currentQVDocument() const override { return document; }
    /// The first pass fills the cache straight away instead of rendering.
    bool submitRenderFor(QVElement*, const CMTime&, ui::View*) override { return true; }
    bool isPlayingBack() const override { return false; }
    KWHash128 staticHashOf(QVElement*) const override { return KWHash128(); }

    /// Every entry gets a clean picture.
    void fill(const std::shared_ptr<const QVTimelinePicture>& picture)
    {
        auto& cache = const_cast<Cache&>(images());
        for (auto& [key, entry] : cache) {
            entry.image = picture;
            entry.stale = false;
            entry.pending = false;
        }
        const_cast<std::set<std::uint32_t>&>(processing()).clear();
    }

    QVDocument* document;
    std::vector<QVChannelObjectRoot*> roots;
    bool pictures = true;
};

struct Bench {
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<BenchImageTimeline> view;
    ui::Image image{static_cast<int>(kWidth), static_cast<int>(kLayers * kRowHeight)};

    Bench()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
        document = std::make_unique<QVDocument>(false);
        view = std::make_unique<BenchImageTimeline>(document.get());
        std::mt19937 random(131);
        std::uniform_int_distribution<int> startFrame(0, 600), length(60, 600);
        for (int i = 0; i < kLayers; ++i) {
            QVSceneNode* node =
                app.createSceneNode(classOf("QVImageElement_Factory"), KWString("Layer " + std::to_string(i)), 0);
            document->getScene()->addRootNodeAfter(node, nullptr);
            node->getRootChannel()->setTimeExtent(
                KWTimeRange(CMTimeMake(startFrame(random), 30), CMTimeMake(length(random), 30)), true);
            view->roots.push_back(node->getRootChannel());
        }
        auto picture = std::make_shared<QVTimelinePicture>();
        picture->image = ui::Image(56, 32);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 56 * 4; ++x)
                picture->image.row(y)[x] = static_cast<std::uint8_t>(byte(random));
        picture->size = ui::Size{56, 32};
        draw();
        view->fill(picture);
    }
    void draw()
    {
        ui::paintIntoImage(image, [&](ui::Painter& painter) {
            for (int row = 0; row < kLayers; ++row)
                if (QVTimelineRow* r = view->getRow(static_cast<unsigned>(row)))
                    r->drawRect(painter, view->rectOfRow(row));
        });
    }
};

ui::offscreen::Backend& backend()
{
    static ui::offscreen::Backend* b = new ui::offscreen::Backend; // kept to the end of the program
    return *b;
}

Bench& shared()
{
    backend();
    static Bench* bench = new Bench; // kept to the end of the program
    return *bench;
}

void BM_PicturesFromTheCache(benchmark::State& state)
{
    Bench& b = shared();
    b.view->pictures = true;
    for (auto _ : state) {
        b.draw();
        benchmark::DoNotOptimize(b.image.data());
    }
}
BENCHMARK(BM_PicturesFromTheCache)->Unit(benchmark::kMillisecond);

void BM_NamesOnly(benchmark::State& state)
{
    Bench& b = shared();
    b.view->pictures = false;
    for (auto _ : state) {
        b.draw();
        benchmark::DoNotOptimize(b.image.data());
    }
}
BENCHMARK(BM_NamesOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
