// The image well: the job it sends for a node, the picture put in place when
// the render comes back (late, out of order, for a node no longer shown,
// cancelled), the pixel-aspect sizes, the frame styles and the drawing.

#include "LayerDocumentFixture.h"
#include "../RenderEngine/RenderJobTestKit.h"
#include "support/RecordingPainter.h"

#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/QVImagePreview.h>
#include <Talvex/UI/QVSceneNodeDragTarget.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui/Window.h>


#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

/// A w × h render of one grey level.
std::shared_ptr<KWImage> renderOf(int w, int h, std::uint8_t grey)
{
    auto bitmap = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = bitmap->getRowAddress(y) + 4 * x;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    // All pixels are alike, so a test can tell by one byte which render the well is showing.
    return bitmap;
}

// Counts the renders that reached the well and remembers which well reported last, so a dropped
// result shows as a count that did not change.
class CountingDelegate : public QVImagePreviewRenderDelegate {
public:
    void renderComplete(QVImagePreview* preview) override
    {
        ++calls;
        last = preview;
    }
    int calls = 0;
    QVImagePreview* last = nullptr;
};

// Holds one well and one element to show in it. The well's jobs are collected in jobs, in the
// order they were sent, and a test answers them through finish in any order it likes.
class ImagePreviewTest : public layerdoc::LayerDocumentFixture {
protected:
    ImagePreviewTest()
    {
        element = new renderjobtest::SolidElement();
        scene().addRootNode(element);
        element->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        scene().setRenderManager(new QVRenderManager(&scene()));
        // The well is shared because a render in flight holds a reference to it as well.
        preview = std::make_shared<QVImagePreview>(ui::Rect(0, 0, 120, 80));
        preview->setEnqueueFunction([this](QVNBBuilderJob& job) {
            jobs.emplace_back(&job);
            return 0;
        });
    }
    ~ImagePreviewTest() override
    {
        // Jobs no test answered are cancelled, as the queue would.
        for (NBRef<QVNBBuilderJob>& job : jobs)
            job->canceled();
        jobs.clear();
        // The loop runs after the well's own reference is gone, so what the cancelled jobs posted,
        // including the last hold on the well, is dealt with on the main thread.
        preview.reset();
        loop.runUntilIdle();
    }

    /// The job's render, finished on a render thread of its own.
    void finish(QVNBBuilderJob& job, std::shared_ptr<KWImage> image)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->image = std::move(image);
        // Hands the request over to the result. The job is left without it, so the cancel in the
        // destructor has nothing to answer twice.
        result->userData = job.userData;
        job.userData = nullptr;
        // Joining means the result has been posted by the time this returns, but the picture
        // changes only when the test runs the loop. Several results can therefore be lined up
        // first.
        std::thread worker([this, result] { preview->renderNodeFinished(nullptr, &result); });
        worker.join();
    }
    /// The grey level of the well's picture (−1 for none).
    int shownGrey() const
    {
        const ui::Image image = preview->image();
        // Reads the red byte of the first pixel, which is enough for the even greys of renderOf.
        return image.isNull() ? -1 : static_cast<int>(image.row(0)[0]);
    }

    renderjobtest::SolidElement* element = nullptr;
    std::shared_ptr<QVImagePreview> preview;
    std::vector<NBRef<QVNBBuilderJob>> jobs;
};

} // namespace

TEST_F(ImagePreviewTest, DisplaySendsOnePreviewJobSizedToTheWell)
{
    preview->display(element);
    ASSERT_EQ(jobs.size(), 1u);
    QVNBBuilderJob& job = *jobs[0];
    EXPECT_EQ(job.getRenderNode(), element);
    EXPECT_EQ(job.GetPriority(), 0);
    EXPECT_EQ(job.GetUserTag(), scene().getRenderManager()->getJobTag());
    const QVRenderParams& params = job.getParams();
    // The well is 120 x 80 and its frame takes nothing off until a style is set.
    EXPECT_EQ(params.getWidth(), 120);
    EXPECT_EQ(params.getHeight(), 80);
    EXPECT_EQ(params.getImageType(), KWImageAttributes::kImageTypeBitmap);
    EXPECT_EQ(params.getDepth(), 16);
    EXPECT_EQ(params.getNumChannels(), 4);
    // Four channels of 16-bit half floats, unlike the histogram's 8-bit render.
    EXPECT_EQ(params.getImagePixelFormat(), KWPixelFormat::kRGBAHalf);
    EXPECT_EQ(params.getRenderQuality(), 2);
    EXPECT_EQ(params.getTextRenderQuality(), 2);
    EXPECT_FALSE(params.getDoHighQualityResampling());
    EXPECT_TRUE(params.getDoShapeAntialiasing());
    EXPECT_FALSE(params.getDo3DIntersectionAntialiasing());
    EXPECT_TRUE(params.getFlipVertically());
    EXPECT_FALSE(params.getDisplay3DGrid());
    EXPECT_TRUE(params.state._isPreview);
    EXPECT_EQ(preview->renderNode(), element);

    // The scene's current time, unless a time is given.
    scene().setCurrentTime(CMTimeMake(2, 1));
    // Showing the same node again sends another job; nothing is skipped for being on display
    // already. This one takes the scene's time of 2 s, the next one the 1 s passed to it.
    preview->display(element);
    const CMTime given = CMTimeMake(1, 1);
    preview->display(element, &given);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(CMTimeCompare(jobs[1]->getTime(), CMTimeMake(2, 1)), 0);
    EXPECT_EQ(CMTimeCompare(jobs[2]->getTime(), given), 0);
}

TEST_F(ImagePreviewTest, FrameStylesSetTheInsetAndTheGreyBezelShrinksTheRender)
{
    const struct {
        QVImagePreview::FrameStyle style;
        double inset;
    } cases[] = {
        {QVImagePreview::FrameStyle::none, 0},      {QVImagePreview::FrameStyle::grayBezel, 7},
        {QVImagePreview::FrameStyle::photo, 2},     {QVImagePreview::FrameStyle::groove, 2},
        {QVImagePreview::FrameStyle::button, 2},
    };
    for (const auto& c : cases) {
        preview->setImageFrameStyle(c.style);
        EXPECT_EQ(preview->getInset(), c.inset);
        preview->display(element);
        ASSERT_FALSE(jobs.empty());
        // The inset comes off both sides, for the other styles as well as for the grey bezel: 120
        // - 2 * 7 = 106 by 80 - 2 * 7 = 66 with the bezel, 116 by 76 with an inset of 2.
        EXPECT_EQ(jobs.back()->getParams().getWidth(), 120 - 2 * static_cast<int>(c.inset));
        EXPECT_EQ(jobs.back()->getParams().getHeight(), 80 - 2 * static_cast<int>(c.inset));
    }

    // The background is filled inside the frame, except with the grey bezel.
    const auto blackFills = [&] {
        // A fresh painter for each call, so only the marks of this one drawing are counted.
        plexa::test::RecordingPainter painter;
        preview->draw(painter, preview->bounds());
        int fills = 0;
        for (const auto& mark : painter.marks)
            if (mark.kind == plexa::test::RecordingPainter::Mark::fill && mark.color == ui::Color::rgb(0, 0, 0))
                ++fills;
        return fills;
    };
    preview->setImageFrameStyle(QVImagePreview::FrameStyle::photo);
    EXPECT_EQ(blackFills(), 1);
    preview->setShouldDrawBackground(false);
    EXPECT_EQ(blackFills(), 0);
    preview->setShouldDrawBackground(true);
    preview->setImageFrameStyle(QVImagePreview::FrameStyle::grayBezel);
    EXPECT_EQ(blackFills(), 0);
}

TEST_F(ImagePreviewTest, DisplayingNothingClearsTheWellAndDropsTheRenderInFlight)
{
    CountingDelegate delegate;
    preview->setRenderDelegate(&delegate);
    preview->display(element);
    finish(*jobs[0], renderOf(120, 80, 10));
    loop.runUntilIdle();
    EXPECT_EQ(shownGrey(), 10);
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.last, preview.get());

    preview->display(element);
    // Clearing the well does not take back the job sent just before. That job is still answered
    // below, and its result has to be recognised as no longer wanted.
    preview->display(nullptr);
    EXPECT_EQ(preview->renderNode(), nullptr);
    EXPECT_TRUE(preview->image().isNull());
    finish(*jobs[1], renderOf(120, 80, 20));
    loop.runUntilIdle();
    EXPECT_TRUE(preview->image().isNull()) << "the late result is dropped";
    // The delegate hears only of pictures that were put in place, so the count stays at the one
    // from the first render.
    EXPECT_EQ(delegate.calls, 1);
}

TEST_F(ImagePreviewTest, PicturesArePutInPlaceInTheOrderTheirRendersFinish)
{
    preview->display(element);
    preview->display(element);
    preview->display(element);
    ASSERT_EQ(jobs.size(), 3u);
    finish(*jobs[2], renderOf(120, 80, 30));
    // Both results are posted before the loop runs and are taken in that order. Job 0 was sent
    // first but finished last, so its grey 10 replaces the 30 of job 2.
    finish(*jobs[0], renderOf(120, 80, 10));
    loop.runUntilIdle();
    EXPECT_EQ(shownGrey(), 10);
    finish(*jobs[1], renderOf(120, 80, 20));
    loop.runUntilIdle();
    EXPECT_EQ(shownGrey(), 20);

    // A render of a node the well no longer shows is dropped.
    auto* other = new renderjobtest::SolidElement();
    scene().addRootNode(other);
    preview->display(element);
    // From here on the well shows other. The answer to job 3 belongs to element and is ignored, so
    // the grey 20 stays until job 4 is answered.
    preview->display(other);
    finish(*jobs[3], renderOf(120, 80, 40));
    loop.runUntilIdle();
    EXPECT_EQ(shownGrey(), 20);
    finish(*jobs[4], renderOf(120, 80, 50));
    loop.runUntilIdle();
    EXPECT_EQ(shownGrey(), 50);
}

TEST_F(ImagePreviewTest, ThePictureTakesTheNodesPixelAspect)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The size only ever shrinks along one axis. An aspect of 2 halves the height, 100 / 2 = 50,
    // and an aspect of 0.5 halves the width, 200 * 0.5 = 100.
    const struct {
        double aspect;
        double width, height;
    } cases[] = {
        {1.0, 200, 100}, {2.0, 200, 50}, {0.5, 100, 100},
        // Unusable aspects count as square.
        {0.0, 200, 100}, {-2.0, 200, 100}, {nan, 200, 100}, {inf, 200, 100},
    };
    // The well has to be showing element, or it would drop the completions made below for that
    // node.
    preview->display(element);
    for (const auto& c : cases) {
        QVImagePreviewCompletion completion;
        completion.setRenderNode(element);
        completion.setPixelAspect(c.aspect);
        completion.setImage(renderOf(200, 100, 1));
        // The completion is handed over directly on the main thread, without a job or a render
        // thread.
        preview->imagePreviewRenderReady(completion);
        EXPECT_EQ(preview->imageSize(), (ui::Size{c.width, c.height})) << c.aspect;
        // Only the size for drawing changes; the picture keeps all its 200 pixels across.
        EXPECT_EQ(preview->image().pixelWidth(), 200);
    }
    EXPECT_EQ(QVImagePreviewCompletion().pixelAspect(), 1.0);
}

TEST_F(ImagePreviewTest, ACancelledRenderKeepsThePictureAndLetsTheWellGo)
{
    preview->display(element);
    finish(*jobs[0], renderOf(120, 80, 10));
    loop.runUntilIdle();
    preview->display(element);
    ASSERT_EQ(jobs.size(), 2u);
    std::weak_ptr<QVImagePreview> weak = preview;
    // One reference is the fixture's, the other belongs to the second render. The first render was
    // answered and no longer counts.
    EXPECT_EQ(weak.use_count(), 2) << "the render in flight keeps the well";
    // Cancelled on another thread, as the queue might do. The render's reference is gone once the
    // loop has run, and the picture of the first render stays.
    std::thread worker([&] { jobs[1]->canceled(); });
    worker.join();
    loop.runUntilIdle();
    EXPECT_EQ(weak.use_count(), 1);
    EXPECT_EQ(shownGrey(), 10);
}

TEST_F(ImagePreviewTest, ARenderInFlightKeepsTheWellUntilItsResultIsPosted)
{
    preview->display(element);
    std::weak_ptr<QVImagePreview> weak = preview;
    // The test keeps the job itself and empties the list, so the destructor does not cancel a job
    // that is answered here.
    NBRef<QVNBBuilderJob> job = jobs[0];
    jobs.clear();
    auto result = std::make_shared<QVRenderResult>();
    result->image = renderOf(120, 80, 10);
    result->userData = job->userData;
    job->userData = nullptr;
    // A plain pointer, because after the reset below the render in flight alone keeps the well
    // alive. The helper finish cannot be used, as it goes through preview.
    QVImagePreview* well = preview.get();
    preview.reset();
    ASSERT_FALSE(weak.expired());
    std::thread worker([&] { well->renderNodeFinished(nullptr, &result); });
    worker.join();
    // The render thread has finished, but the last reference waits in the main loop. This way a
    // view is never destroyed on a render thread.
    ASSERT_FALSE(weak.expired()) << "let go on the main thread only";
    loop.runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ImagePreviewTest, NodesWithoutARenderManagerOrBoundsRenderNothing)
{
    // Something to lose: the picture put here shows below whether a display that renders nothing
    // leaves the well's content alone.
    preview->setImage(ui::Image(4, 4));
    scene().setRenderManager(nullptr);
    preview->display(element);
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(preview->image().isNull()) << "the picture stays";
    EXPECT_EQ(preview->renderNode(), element);
    EXPECT_EQ(preview->renderManagerForNode(nullptr), nullptr);

    // A well too small for anything inside its frame shows nothing.
    scene().setRenderManager(new QVRenderManager(&scene()));
    // The bezel takes 7 from each side and 10 - 14 is negative, so there is no area to render.
    // Unlike the case without a render manager, the old picture goes as well.
    preview->setFrame(ui::Rect(0, 0, 10, 10));
    preview->setImageFrameStyle(QVImagePreview::FrameStyle::grayBezel);
    preview->display(element);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(preview->image().isNull());
}

TEST_F(ImagePreviewTest, ThePictureIsDrawnCentredAtItsSize)
{
    // The second argument is the size to draw at, apart from the 40 x 20 pixels. Centred in 120 x
    // 80 that gives x = (120 - 40) / 2 = 40 and y = (80 - 10) / 2 = 35.
    preview->setImage(ui::Image(40, 20), ui::Size{40, 10});
    plexa::test::RecordingPainter painter;
    preview->draw(painter, preview->bounds());
    ASSERT_GE(painter.marks.size(), 2u);
    EXPECT_EQ(painter.marks.front().kind, plexa::test::RecordingPainter::Mark::image) << "the frame first";
    EXPECT_EQ(painter.marks.front().bounds, preview->bounds());
    EXPECT_EQ(painter.marks.back().kind, plexa::test::RecordingPainter::Mark::image);
    EXPECT_EQ(painter.marks.back().bounds, ui::Rect(40, 35, 40, 10));

    // Larger than the well: scaled down proportionally.
    preview->setImage(ui::Image(240, 80));
    painter.marks.clear();
    preview->draw(painter, preview->bounds());
    // 240 x 80 is halved to fit the width of 120, which makes it 40 high and puts it at y = (80 -
    // 40) / 2 = 20.
    EXPECT_EQ(painter.marks.back().bounds, ui::Rect(0, 20, 120, 40));
}

TEST_F(ImagePreviewTest, ARealRenderFitsTheNodeIntoTheWell)
{
    // The 32 x 16 red layer fitted into 120 x 80: 120 x 60, centred.
    preview->setEnqueueFunction({});
    preview->display(element);
    // Wait for the render first and run the loop second, since the picture is put in place only on
    // the main thread.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    const ui::Image image = preview->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelWidth(), 120);
    // The render has the well's full size, with the layer in rows 10 to 69 and transparent bands
    // above and below.
    EXPECT_EQ(image.pixelHeight(), 80);
    const auto red = [&](int x, int y) {
        const std::uint8_t* p = image.row(y) + 4 * x;
        return p[0] > 250 && p[1] < 5 && p[2] < 5 && p[3] > 250;
    };
    const auto clear = [&](int x, int y) { return image.row(y)[4 * x + 3] == 0; };
    // Inside the edges, which are antialiased.
    for (int x : {3, 60, 116}) {
        // Rows 13 and 66 lie a few pixels inside the layer's edges, rows 8 and 71 just outside
        // them, so the blended edge rows are not tested.
        EXPECT_TRUE(red(x, 13) && red(x, 40) && red(x, 66)) << x << ": " << std::hex << image.pixel(x, 13) << " "
                                                             << image.pixel(x, 40) << " " << image.pixel(x, 66);
        EXPECT_TRUE(clear(x, 8) && clear(x, 71)) << x;
    }
}

// Run under the thread sanitizer (scripts/test-sanitizer thread ImagePreview):
// the render queue's threads finish wells' renders while the main thread
// shows other layers in them and closes their windows with renders in
// flight. A closed window's well lives until its last render is answered
// and goes on the main thread; the open one ends with the picture of what
// it shows.
TEST_F(ImagePreviewTest, RenderQueueCompletionsMeetReselectionsAndClosedWindows)
{
    auto* other = new renderjobtest::SolidElement();
    scene().addRootNode(other);
    other->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
    QVRenderNode* const shown[] = {element, other};
    std::vector<std::weak_ptr<QVImagePreview>> closed;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVImagePreview> well;
    constexpr int kRounds = 13;
    // Rounds 2, 5, 8 and 11 close the window. 13 rounds leave the one opened in round 12 standing
    // for the checks at the end.
    for (int round = 0; round < kRounds; ++round) {
        if (!window) {
            window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 200, 120));
            well = std::make_shared<QVImagePreview>(ui::Rect(0, 0, 120, 80));
            window->contentView()->addSubview(well);
        }
        well->display(shown[round % 2]);
        // The second display makes the first one's render stale while it may still be running. The
        // last round, 12, ends with shown[13 % 2], the node checked after the loop.
        well->display(shown[(round + 1) % 2]);
        loop.runUntilIdle(); // the completions that reached the main loop
        if (round % 3 == 2) {
            // Only a weak reference is kept, so the test itself does not keep the closed well
            // alive.
            closed.push_back(well);
            window->close();
            well->removeFromSuperview();
            well.reset();
            window.reset();
        }
    }
    ASSERT_TRUE(well);
    // All renders must be answered before the loop runs for the last time, because each answer
    // gives up its hold on a well only there. The wells are checked as expired after that.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    for (const std::weak_ptr<QVImagePreview>& gone : closed)
        EXPECT_TRUE(gone.expired()) << "a closed window's well goes once its renders are answered";
    EXPECT_EQ(well->renderNode(), shown[kRounds % 2]);
    const ui::Image image = well->image();
    ASSERT_FALSE(image.isNull()) << "the last render of the shown layer is in place";
    EXPECT_EQ(image.pixelWidth(), 120);
    well->removeFromSuperview();
}

TEST_F(ImagePreviewTest, AMoveableWellShowsThePartOfTheRenderItsOffsetMovesToTheMiddle)
{
    // A 24-point well shows 20 × 20 pixels of a 40 × 30 render whose pixel
    // (x, y) has red x and green y.
    auto well = std::make_shared<QVMoveableImageDragTarget>(ui::Rect(0, 0, 24, 24));
    well->setEnqueueFunction([this](QVNBBuilderJob& job) {
        jobs.emplace_back(&job);
        return 0;
    });
    well->display(element);
    auto bitmap = std::make_shared<KWBitmap>(40, 30, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            unsigned char* p = bitmap->getRowAddress(y) + 4 * x;
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 7;
            p[3] = 255;
        }
    // The corner is the centred position minus the offset, rounded down: left is (40 - 20) / 2 -
    // offsetX and top is (30 - 20) / 2 - offsetY. For the last case 10 + 2.5 = 12.5 gives 12 and 5
    // - 0.5 = 4.5 gives 4.
    struct Case {
        const char* name;
        double offsetX, offsetY;
        int left, top; // the render's pixel at the picture's corner
    };
    const Case cases[] = {
        {"no offset: the middle", 0, 0, 10, 5},
        {"moved right and down", 5, 3, 5, 2},
        {"past the render's edge", 15, 0, -5, 5},
        {"a fraction floors", -2.5, 0.5, 12, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offsets are set before the completion arrives, as the part to show is cut from the
        // render at that moment.
        well->setOffsets(c.offsetX, c.offsetY);
        QVImagePreviewCompletion completion;
        completion.setRenderNode(element);
        completion.setImage(bitmap);
        well->imagePreviewRenderReady(completion);
        const ui::Image shown = well->image();
        ASSERT_EQ(shown.pixelWidth(), 20);
        ASSERT_EQ(shown.pixelHeight(), 20);
        // The four corners and one point inside. With left = -5 the left corners fall outside the
        // render and the right ones, at 14, inside, so one picture covers both branches.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{19, 0}, std::pair{0, 19}, std::pair{19, 19}, std::pair{7, 11}}) {
            const std::uint8_t* p = shown.row(y) + 4 * x;
            const int sx = c.left + x, sy = c.top + y;
            // Inside the render a pixel's red and green bytes tell its source position directly.
            // Outside it the pixel is transparent, with 255 left in its red byte.
            if (sx >= 0 && sx < 40 && sy >= 0 && sy < 30) {
                EXPECT_EQ(p[0], sx) << x << "," << y;
                EXPECT_EQ(p[1], sy) << x << "," << y;
                EXPECT_EQ(p[3], 255);
            } else {
                EXPECT_EQ(p[0], 255) << "outside the render" << x << "," << y;
                EXPECT_EQ(p[3], 0) << "and transparent";
            }
        }
    }
    // A render of a node the well no longer shows is dropped.
    const ui::Image kept = well->image();
    QVImagePreviewCompletion stale;
    // The well shows element, so a null node does not match.
    stale.setRenderNode(nullptr);
    stale.setImage(bitmap);
    // Makes a wrongly accepted result visible: with no offset the corner's red would be 10, while
    // the kept picture has 12 there.
    well->setOffsets(0, 0);
    well->imagePreviewRenderReady(stale);
    EXPECT_EQ(well->image().row(0)[0], kept.row(0)[0]);
    // The well is a local of this test, so its open render is cancelled here and not left to the
    // fixture's destructor.
    for (NBRef<QVNBBuilderJob>& job : jobs)
        job->canceled();
    jobs.clear();
}
