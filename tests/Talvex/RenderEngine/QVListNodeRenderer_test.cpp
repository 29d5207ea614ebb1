// The list-row thumbnail renderer on a real render queue: thumbnail sizes,
// the requests that get no picture, the time clamped into the node's
// extent, the renderer's states from new to refreshing, cancellations and
// results without a bitmap, and results arriving on workers while the main
// loop asks.

#include "RenderJobTestKit.h"

#include <Talvex/RenderEngine/QVListImageCompletion.h>
#include <Talvex/RenderEngine/QVListController.h>
#include <Talvex/RenderEngine/QVListNodeRenderer.h>

#include <kernwell/KWBitmap.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace listnoderenderertest {

using namespace renderjobtest;

struct FakeList : QVListController {
    double imageSize() const override { return 56.0; }
    KWColorSpaceHandle viewColorSpace() const override { return KWColorSpaceCache::sRGB(); }
    void imageReady(std::uint32_t id) override { ready.push_back(id); }
    std::vector<std::uint32_t> ready;
};

/// Records the time of every render that reaches it.
class RecordingRenderer : public QVListNodeRenderer {
public:
    using QVListNodeRenderer::QVListNodeRenderer;
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back((*result)->time);
        }
        ++finished;
        QVListNodeRenderer::renderNodeFinished(node, result);
    }
    void renderNodeCancelled(const CMTime* time, void* userData) override
    {
        ++cancelled;
        QVListNodeRenderer::renderNodeCancelled(time, userData);
    }
    std::mutex mutex;
    std::vector<CMTime> times;
    std::atomic<int> finished{0};
    std::atomic<int> cancelled{0};
};

/// A layer whose bounds have no height.
class FlatElement : public SolidElement {
public:
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = KWRect<double>(0, 0, 10, 0); }
};

class QVListNodeRendererTest : public RenderJobFixture {
protected:
    QVListNodeRendererTest() { rt::MainLoop::install(&loop); }
    ~QVListNodeRendererTest() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
    }
    const QVEncodedImage* ask(QVListNodeRenderer& renderer, CMTime t = kCMTimeZero)
    {
        return renderer.imageFor(element, &t, &scene(), KWColorSpaceCache::sRGB());
    }
    /// Lets the queue finish and the main loop take what arrived.
    void settle()
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
    }
    rt::ManualLoop loop;
    FakeList list;
};

TEST(QVListNodeRendererSize, LandscapeAndPortraitNodes)
{
    struct Row {
        double w, h;
        int width, height;
        double scale;
    };
    const Row rows[] = {{200, 100, 56, 28, 0.28},
                        {100, 200, 28, 56, 0.28},
                        {100, 100, 56, 56, 0.56},
                        {199.5, 100, 56, 28, 0.28}, // the edge counts whole pixels
                        {5600, 1, 56, 1, 0.01}};   // never thinner than a pixel
    for (const Row& row : rows) {
        const QVListNodeRenderer::Size s = QVListNodeRenderer::thumbnailSize(row.w, row.h, 56.0);
        EXPECT_EQ(s.width, row.width) << row.w << " x " << row.h;
        EXPECT_EQ(s.height, row.height) << row.w << " x " << row.h;
        EXPECT_DOUBLE_EQ(s.scale, row.scale) << row.w << " x " << row.h;
    }
}

TEST_F(QVListNodeRendererTest, RequestsThatGetNoPicture)
{
    KWPtr<RecordingRenderer> renderer(new RecordingRenderer(&list));
    CMTime t = kCMTimeZero;
    EXPECT_EQ(renderer->imageFor(nullptr, &t, &scene(), KWColorSpaceCache::sRGB()), nullptr);
    // Bounds without area.
    auto* flat = new FlatElement();
    scene().addRootNode(flat);
    flat->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    EXPECT_EQ(renderer->imageFor(flat, &t, &scene(), KWColorSpaceCache::sRGB()), nullptr) << "no area";
    QVScene bare(nullptr);
    auto* lonely = new SolidElement();
    bare.addRootNode(lonely);
    lonely->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
    EXPECT_EQ(renderer->imageFor(lonely, &t, &bare, KWColorSpaceCache::sRGB()), nullptr)
        << "a scene without a render manager";
    settle();
    EXPECT_EQ(renderer->finished.load() + renderer->cancelled.load(), 0) << "no job was sent";
    EXPECT_TRUE(renderer->isOutOfDate());
}

TEST_F(QVListNodeRendererTest, TheStatesFromNewToRefreshing)
{
    KWPtr<RecordingRenderer> renderer(new RecordingRenderer(&list));
    // New, then waiting: every request sends a job. (One at a time: two
    // workers hashing one node at once race in the scene's hashing.)
    EXPECT_EQ(ask(*renderer), nullptr);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(ask(*renderer), nullptr);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(renderer->finished.load(), 2);
    EXPECT_FALSE(renderer->hasImage()) << "taken on the main thread only";
    loop.runUntilIdle();
    ASSERT_TRUE(renderer->hasImage());
    EXPECT_EQ(list.ready, (std::vector<std::uint32_t>{element->getObjectID(), element->getObjectID()}));

    // Current: the picture, no job. 32 x 16 at edge 56 is 56 x 28.
    const QVEncodedImage* picture = ask(*renderer);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelWidth, 56);
    EXPECT_EQ(picture->pixelHeight, 28);
    EXPECT_DOUBLE_EQ(picture->width, 56.0) << "square pixels";
    settle();
    EXPECT_EQ(renderer->finished.load(), 2);

    // Dirty: one job, the old picture meanwhile.
    renderer->dirty();
    EXPECT_EQ(ask(*renderer), picture);
    EXPECT_TRUE(renderer->isProcessing());
    EXPECT_EQ(ask(*renderer), picture);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(renderer->finished.load(), 3) << "exactly one job while refreshing";
    loop.runUntilIdle();
    EXPECT_FALSE(renderer->isProcessing());
    EXPECT_FALSE(renderer->isOutOfDate());
    EXPECT_EQ(list.ready.size(), 3u);
}

TEST_F(QVListNodeRendererTest, TheTimeIsClampedIntoTheNodesExtent)
{
    element->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(1, 1), CMTimeMake(2, 1)));
    KWPtr<RecordingRenderer> renderer(new RecordingRenderer(&list));
    // One job at a time (two workers hashing one node at once race in the
    // scene's hashing).
    for (const CMTime& t : {CMTimeMake(0, 1), CMTimeMake(5, 1), CMTimeMake(3, 1), CMTimeMake(3, 2)}) {
        ask(*renderer, t);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
    settle();
    ASSERT_EQ(renderer->times.size(), 4u);
    // Before the start: the first frame; at or after the end: the last one.
    const double last = 3.0 - 1.0 / 30.0;
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(renderer->times[0]), 1.0);
    EXPECT_NEAR(CMTimeGetSeconds(renderer->times[1]), last, 1e-9);
    EXPECT_NEAR(CMTimeGetSeconds(renderer->times[2]), last, 1e-9);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(renderer->times[3]), 1.5);
}

TEST_F(QVListNodeRendererTest, CancellationsAndResultsWithoutABitmap)
{
    KWPtr<RecordingRenderer> renderer(new RecordingRenderer(&list));
    ask(*renderer);
    settle();
    ASSERT_TRUE(renderer->hasImage());
    renderer->dirty();
    ask(*renderer);
    settle();
    ASSERT_FALSE(renderer->isProcessing());

    // A cancelled refresh stays refreshing: the old picture until the next
    // dirty.
    renderer->dirty();
    const QVEncodedImage* old = ask(*renderer);
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    renderer->dirty();
    ask(*renderer);
    EXPECT_TRUE(renderer->isProcessing());
    auto* cancelled = new QVListImageCompletion();
    const CMTime t = kCMTimeZero;
    renderer->renderNodeCancelled(&t, cancelled);
    EXPECT_TRUE(renderer->isProcessing());
    EXPECT_NE(old, nullptr);
    settle();

    // A result that is not a bitmap leaves the row without a picture; the
    // list still redraws it.
    QVListImageCompletion empty;
    empty.renderNodeID = 77;
    empty.setListController(&list);
    renderer->imageReady(empty);
    EXPECT_FALSE(renderer->hasImage());
    EXPECT_FALSE(renderer->isOutOfDate());
    EXPECT_EQ(list.ready.back(), 77u);
}

// A picture taken from a bitmap keeps the bitmap's pixels and is as wide as
// the node's pixel aspect ratio makes them, so that it shows square pixels.
TEST_F(QVListNodeRendererTest, APictureShowsTheNodesPixelsSquare)
{
    KWPtr<RecordingRenderer> renderer(new RecordingRenderer(&list));
    for (const double aspect : {2.0, 0.9}) {
        SCOPED_TRACE(aspect);
        QVListImageCompletion completion;
        completion.renderNodeID = 5;
        completion.pixelAspectRatio = aspect;
        completion.setListController(&list);
        completion.imageRef = std::make_shared<KWBitmap>(4, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB());
        renderer->imageReady(completion);
        ASSERT_TRUE(renderer->hasImage());
        const QVEncodedImage* picture = ask(*renderer);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixelWidth, 4);
        EXPECT_EQ(picture->pixelHeight, 2);
        EXPECT_DOUBLE_EQ(picture->width, aspect * 4);
        EXPECT_DOUBLE_EQ(picture->height, 2.0);
        EXPECT_EQ(list.ready.back(), 5u);
    }
}

TEST_F(QVListNodeRendererTest, ResultsArriveOnWorkersWhileTheMainLoopAsks)
{
    // Several rows ask on the main thread while their results come in on
    // the queue's workers; each picture is taken on the main thread.
    std::vector<KWPtr<RecordingRenderer>> rows;
    std::vector<SolidElement*> nodes;
    for (int i = 0; i < 4; ++i) {
        rows.emplace_back(new RecordingRenderer(&list));
        auto* node = new SolidElement();
        scene().addRootNode(node);
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)));
        nodes.push_back(node);
    }
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i]->dirty();
            const CMTime t = kCMTimeZero;
            rows[i]->imageFor(nodes[i], &t, &scene(), KWColorSpaceCache::sRGB());
        }
        loop.runUntilIdle();
        // A node's next job waits for its last: two workers hashing one
        // node at once race in the scene's hashing.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
    }
    settle();
    for (auto& row : rows) {
        EXPECT_TRUE(row->hasImage());
        EXPECT_FALSE(row->isProcessing());
    }
}

} // namespace listnoderenderertest
