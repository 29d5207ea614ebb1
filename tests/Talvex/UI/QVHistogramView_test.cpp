// The levels histogram: render sizes, binning of every sample type, the
// bars, and the render a filter's histogram sends for its input.

#include "LayerDocumentFixture.h"
#include "../RenderEngine/RenderJobTestKit.h"

#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/QVHistogramView.h>

#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui/Window.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

/// A bitmap of one pixel value repeated.
template <class Sample>
std::shared_ptr<KWBitmap> filled(int w, int h, KWPixelFormat::ChannelOrder order, Sample r, Sample g, Sample b,
                                 Sample a)
{
    auto bitmap = std::make_shared<KWBitmap>(w, h, order, KWColorSpaceCache::sRGB(), false);
    // The samples are written in the order of the arguments, whatever the channel order. For
    // kARGB8 the argument named r therefore lands in the alpha sample, which the alpha case below
    // uses: its 9 is counted as channel 4.
    const Sample pixel[4] = {r, g, b, a};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(bitmap->getRowAddress(y) + sizeof(pixel) * x, pixel, sizeof(pixel));
    return bitmap;
}

// Tells a bar from the background by the red byte alone: 25 is the 0x19 of the bar colour
// 0x191D26, while the background has 0xB5. Row 0 is the top of the image.
bool isBar(const ui::Image& image, int x, int y) { return image.row(y)[4 * x] == 25; }

// Answers the view's questions from plain fields, so a test can swap the channel or set it to null
// between updates. Colour channel 0 counts red, green and blue together.
class Manager : public QVHistogramManager {
public:
    QVChannelHistogram* histogramChannel() override { return channel; }
    int histogramColorChannel() override { return colorChannel; }
    QVChannelHistogram* channel = nullptr;
    int colorChannel = 0;
};

} // namespace

TEST(QVHistogramView, TheRenderKeepsItsLongSideWithin4096)
{
    // The scale is 4096 / long side and is never above 1, so 100 x 50 stays as it is. In the last
    // case the short side would come to 0.4096 and is held at 1, while the scale still follows the
    // long side.
    const struct {
        double w, h;
        double scaledW, scaledH, scale;
    } cases[] = {
        {100, 50, 100, 50, 1.0},
        {8192, 2048, 4096, 1024, 0.5},
        {10000, 1, 4096, 1, 0.4096},
    };
    for (const auto& c : cases) {
        const auto size = QVHistogramView::renderSizeFor(KWRect<double>(0, 0, c.w, c.h));
        EXPECT_DOUBLE_EQ(size.bounds.width, c.scaledW) << c.w;
        EXPECT_DOUBLE_EQ(size.bounds.height, c.scaledH) << c.w;
        EXPECT_DOUBLE_EQ(size.scale, c.scale) << c.w;
    }
}

TEST(QVHistogramView, SamplesOfEveryDepthGoToTheirBins)
{
    struct Case {
        const char* what;
        std::shared_ptr<KWBitmap> bitmap;
        int colorChannel;
        int bin;
        std::uint32_t count; // per pixel
    };
    // Wider samples are brought to 0-255 first. 0.5 * 255 = 127.5 rounds to bin 128, and 16-bit
    // values divide by 257: 65535 gives 255 and 32896 gives 128. Counting all colours adds three
    // samples per pixel, counting one colour adds one.
    const Case cases[] = {
        {"mid grey, all colours", filled<std::uint8_t>(4, 2, KWPixelFormat::kRGBA8, 128, 128, 128, 255), 0, 128, 3},
        {"bytes, green only", filled<std::uint8_t>(4, 2, KWPixelFormat::kRGBA8, 1, 7, 3, 255), 2, 7, 1},
        {"bytes, alpha first", filled<std::uint8_t>(4, 2, KWPixelFormat::kARGB8, 9, 1, 2, 3), 4, 9, 1},
        {"float 1.0", filled<float>(4, 2, KWPixelFormat::kRGBAFloat, 1.0f, 0, 0, 1), 1, 255, 1},
        {"float 0.5 rounds up", filled<float>(4, 2, KWPixelFormat::kRGBAFloat, 0.5f, 0, 0, 1), 1, 128, 1},
        {"16-bit 65535", filled<std::uint16_t>(4, 2, KWPixelFormat::kRGBA16, 65535, 0, 0, 0), 1, 255, 1},
        {"16-bit 32896", filled<std::uint16_t>(4, 2, KWPixelFormat::kRGBA16, 32896, 0, 0, 0), 1, 128, 1},
        {"channel 5 counts all colours", filled<std::uint8_t>(4, 2, KWPixelFormat::kRGBA8, 50, 50, 50, 0), 5, 50, 3},
    };
    for (const Case& c : cases) {
        QVHistogramView::Bins bins{};
        QVHistogramView::countSamples(*c.bitmap, c.colorChannel, bins);
        // Each bitmap has 4 x 2 = 8 pixels. The total checked after this must be the same number,
        // which proves that no sample went to another bin.
        EXPECT_EQ(bins[c.bin], 8 * c.count) << c.what;
        std::uint64_t total = 0;
        for (std::uint32_t n : bins)
            total += n;
        EXPECT_EQ(total, 8 * c.count) << c.what;
    }

    // Floats outside 0-1 fall outside the bins.
    QVHistogramView::Bins bins{};
    // 1.5 and -0.5 are left out, not clamped, so the end bins stay empty. 0.25 * 255 = 63.75
    // rounds to bin 64, once for each of the two pixels.
    QVHistogramView::countSamples(*filled<float>(2, 1, KWPixelFormat::kRGBAFloat, 1.5f, -0.5f, 0.25f, 1), 0, bins);
    EXPECT_EQ(bins[64], 2u);
    EXPECT_EQ(bins[0] + bins[255], 0u);
}

TEST(QVHistogramView, BarsRiseFromTheBottomInProportionToTheLargestBin)
{
    QVHistogramView::Bins bins{};
    bins[0] = 1000;
    bins[1] = 500;
    ui::Image image(256, 60);
    QVHistogramView::drawBars(bins, image);
    // The largest bin gets 59 of the 60 rows, so row 0 stays background. Half of that is 29.5, cut
    // to 29 rows, which are rows 31 to 59. An empty bin gets no row at all.
    for (int r = 0; r < 60; ++r) {
        EXPECT_EQ(isBar(image, 0, r), r >= 1) << r;
        EXPECT_EQ(isBar(image, 1, r), r >= 31) << r;
        EXPECT_FALSE(isBar(image, 2, r)) << r;
    }
    EXPECT_EQ(image.pixel(2, 0), 0xB5BBC8FFu) << "the background";
    EXPECT_EQ(image.pixel(0, 59), 0x191D26FFu) << "the bar";

    // A render of 4096 x 3000 counted in all three colours: the product of
    // count and height needs 64 bits.
    bins = {};
    // This is 36,864,000, and times the 199 usable rows about 7.3 billion, more than 32 bits hold.
    // The half bar comes to 99 rows, 101 to 199.
    bins[0] = 4096u * 3000u * 3u;
    bins[1] = bins[0] / 2;
    ui::Image tall(256, 200);
    QVHistogramView::drawBars(bins, tall);
    EXPECT_TRUE(isBar(tall, 1, 101));
    EXPECT_FALSE(isBar(tall, 1, 100));

    // No samples at all (a layer without area): the background only.
    bins = {};
    // The largest bin is 0 here, so there is nothing to scale by. The image still carries the bars
    // of the first part, so drawing has to paint the background over them.
    QVHistogramView::drawBars(bins, image);
    for (int r = 0; r < 60; ++r)
        EXPECT_FALSE(isBar(image, 0, r)) << r;
}

namespace {

// Sets up an element with a filter whose histogram channel the view shows. The view's jobs are
// collected instead of being queued, so a test decides when, and whether, each one is answered.
class HistogramRenderTest : public layerdoc::LayerDocumentFixture {
protected:
    HistogramRenderTest()
    {
        element = new renderjobtest::SolidElement();
        scene().addRootNode(element);
        element->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        scene().setRenderManager(new QVRenderManager(&scene()));
        levels = effect(element, "Levels");
        // A bare filter passes its input's bounds on: its input is a layer of
        // its own here (the chain would end at the element itself).
        levels->setInput(&source);
        manager->channel = new QVChannelHistogram(KWString("Histogram"), levels->getRootChannel(), 40, 0);
        view = std::make_unique<QVHistogramView>(ui::Rect(0, 0, 260, 64));
        view->setHistogramManager(manager);
        // Takes the place of the render queue. The reference keeps the job alive after the view
        // has handed it over.
        view->setEnqueueFunction([this](QVNBBuilderJob& job) {
            jobs.emplace_back(&job);
            return 0;
        });
    }
    // Requests still open are cancelled while the view exists, and the loop then runs whatever was
    // posted for the main thread. The filter must let go of its input last: source is a member of
    // this class and is destroyed before the base fixture.
    ~HistogramRenderTest() override
    {
        for (NBRef<QVNBBuilderJob>& job : jobs)
            job->canceled();
        jobs.clear();
        view.reset();
        loop.runUntilIdle();
        levels->setInput(nullptr);
    }

    renderjobtest::SolidElement source;
    QVEffect* levels = nullptr;
    renderjobtest::SolidElement* element = nullptr;
    std::shared_ptr<Manager> manager = std::make_shared<Manager>();
    std::unique_ptr<QVHistogramView> view;
    std::vector<NBRef<QVNBBuilderJob>> jobs;
};

} // namespace

TEST_F(HistogramRenderTest, TheFiltersObjectIsRenderedAndItsSamplesCounted)
{
    view->updateImage(ui::Size{256, 60});
    ASSERT_EQ(jobs.size(), 1u);
    QVNBBuilderJob& job = *jobs[0];
    // The node to render is the element that carries the filter, not the filter's input.
    EXPECT_EQ(job.getRenderNode(), element);
    EXPECT_EQ(job.GetPriority(), 0);
    EXPECT_EQ(job.GetUserTag(), scene().getRenderManager()->getJobTag());
    const QVRenderParams& params = job.getParams();
    // The layer is well under the 4096 limit, so it is rendered at its own size.
    EXPECT_EQ(params.getWidth(), renderjobtest::kWidth);
    EXPECT_EQ(params.getHeight(), renderjobtest::kHeight);
    EXPECT_EQ(params.getDepth(), 8);
    EXPECT_EQ(params.getImagePixelFormat(), KWPixelFormat::kRGBA8);
    EXPECT_FALSE(params.state._isPreview);
    // An image of the requested size is there at once, before any sample has been counted.
    EXPECT_EQ(view->histogramImage().pixelWidth(), 256);
    EXPECT_EQ(view->histogramImage().pixelHeight(), 60);
    EXPECT_TRUE(view->isHistogramOutOfDate());

    // Out of date until the samples are counted: every update asks again.
    view->updateImage(ui::Size{256, 60});
    EXPECT_EQ(jobs.size(), 2u);

    auto result = std::make_shared<QVRenderResult>();
    result->image = filled<std::uint8_t>(renderjobtest::kWidth, renderjobtest::kHeight, KWPixelFormat::kRGBA8, 200,
                                         200, 200, 255);
    // The request's data moves from the job to the result. Clearing the job's pointer keeps the
    // cancel in the fixture's destructor from answering the same request again.
    result->userData = job.userData;
    job.userData = nullptr;
    // The render finishes on another thread, as it would with the queue. The thread is joined
    // before the loop runs, so the answer is already waiting when the main thread looks for it.
    std::thread worker([&] { view->renderNodeFinished(nullptr, &result); });
    worker.join();
    loop.runUntilIdle();
    EXPECT_FALSE(view->isHistogramOutOfDate());
    // With every sample at 200, bin 200 is the largest and its bar fills rows 1 to 59, while its
    // neighbour 199 stays empty.
    EXPECT_TRUE(isBar(view->histogramImage(), 200, 59));
    EXPECT_TRUE(isBar(view->histogramImage(), 200, 1));
    EXPECT_FALSE(isBar(view->histogramImage(), 199, 59));
    view->updateImage(ui::Size{256, 60});
    EXPECT_EQ(jobs.size(), 2u) << "current now";
    // Marks the counted histogram as out of date again, so the next updateImage sends a third job.
    view->update(true);
    view->updateImage(ui::Size{256, 60});
    EXPECT_EQ(jobs.size(), 3u);
}

TEST_F(HistogramRenderTest, WithoutAFilterOrARenderManagerNothingIsRendered)
{
    // Without a render manager no job can be sent, yet the view still makes an image to draw.
    scene().setRenderManager(nullptr);
    view->updateImage(ui::Size{256, 60});
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(view->histogramImage().isNull()) << "an empty image";
    manager->channel = nullptr;
    view->update(true);
    view->updateImage(ui::Size{256, 60});
    EXPECT_TRUE(jobs.empty());
}

// Run under the thread sanitizer (scripts/test-sanitizer thread HistogramRender):
// the render queue's threads finish histogram renders while the main thread
// switches the view between two filters and closes its window with renders
// in flight. Answers for a closed window's view are let go; the open one
// ends with its image counted.
TEST_F(HistogramRenderTest, RenderQueueCompletionsMeetReselectionsAndClosedWindows)
{
    auto* other = new renderjobtest::SolidElement();
    scene().addRootNode(other);
    other->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    renderjobtest::SolidElement otherSource;
    QVEffect* otherLevels = effect(other, "Levels");
    otherLevels->setInput(&otherSource);
    auto otherManager = std::make_shared<Manager>();
    otherManager->channel = new QVChannelHistogram(KWString("Histogram"), otherLevels->getRootChannel(), 40, 0);
    const std::shared_ptr<Manager> managers[] = {manager, otherManager};

    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVHistogramView> histogram;
    // The window closes after rounds 2, 5, 8 and 11. Round 12 opens a new one that stays, so the
    // checks after the loop have a live view.
    for (int round = 0; round < 13; ++round) {
        if (!window) {
            window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 300, 100));
            // This view gets no enqueue function, so unlike the fixture's view it sends its jobs
            // to the real render queue.
            histogram = std::make_shared<QVHistogramView>(ui::Rect(0, 0, 260, 64));
            window->contentView()->addSubview(histogram);
        }
        // Both filters are asked for back to back, in an order that flips each round. The first
        // request can thus be answered after the view has already moved on to the second filter.
        for (int pick : {round % 2, (round + 1) % 2}) {
            histogram->setHistogramManager(managers[pick]);
            histogram->update(true);
            histogram->updateImage(ui::Size{256, 60});
        }
        loop.runUntilIdle(); // the completions that reached the main loop
        if (round % 3 == 2) {
            window->close();
            histogram->removeFromSuperview();
            histogram.reset();
            window.reset();
        }
    }
    ASSERT_TRUE(histogram);
    // The queue has to be idle before the loop runs: its threads post the last answers to the main
    // loop, and running the loop first could miss some of them.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    EXPECT_FALSE(histogram->isHistogramOutOfDate()) << "the last render was counted";
    EXPECT_EQ(histogram->histogramImage().pixelWidth(), 256);
    histogram->removeFromSuperview();
    histogram.reset();
    // otherSource is a local and goes at the end of this test, while the filter stays in the
    // scene.
    otherLevels->setInput(nullptr);
}
