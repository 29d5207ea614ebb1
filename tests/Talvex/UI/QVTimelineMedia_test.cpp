// The timelines' media: the image timeline's thumbnail cache (the lookup
// table, the neighbour fallback, the sweep, render sizes, filmstrip cells),
// the audio timeline's waveform chunks (chunk sizes, the column rule, the
// bitmap), the canvas's mini timeline (scale, merged bars, hits, drops,
// snaps), the audio editor's press answers and the audio list's iterator.
// Each expected value is worked by hand from the rules in the sources.

#include "TimelineRowFixture.h"
#include "../RenderEngine/RenderJobTestKit.h"

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVNBAudioJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVTimelineAudioLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineRowForAudioEditor.h>
#include <Talvex/UI/QVTimelineRowForViewer.h>
#include <Talvex/UI/QVTimelineRowImage.h>
#include <Talvex/UI/QVTimelineViewAudio.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/QVTimelineViewImage.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVChannelFlags.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace timelinemedia_test {

using timelinerow_test::sec;
using timelinerow_test::span;

// ---- Render sizes, cells and fitting --------------------------------------------------------

TEST(TimelineThumbnailGeometry, RenderSizes)
{
    struct Case {
        double w, h, S;
        int width, height;
        double scale;
    };
    // Landscape: 112 / ceil(1920); 1080 × 112/1920 = 63. Portrait the same
    // turned. Square: 56 both ways. 1000.4 wide: ceil 1001.
    const Case cases[] = {
        {1920, 1080, 112, 112, 63, 112.0 / 1920},
        {1080, 1920, 112, 63, 112, 112.0 / 1920},
        {500, 500, 56, 56, 56, 56.0 / 500},
        {1000.4, 200, 56, 56, 11, 56.0 / 1001},
    };
    for (const Case& c : cases) {
        const auto size = QVTimelineViewImage::thumbnailRenderSize(c.w, c.h, c.S);
        ASSERT_TRUE(size) << c.w << "x" << c.h;
        EXPECT_EQ(size->width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(size->height, c.height) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(size->scale, c.scale) << c.w << "x" << c.h;
    }
    // Zero is refused like negative (no infinite scale, no NaN size).
    EXPECT_FALSE(QVTimelineViewImage::thumbnailRenderSize(0, 100, 56));
    EXPECT_FALSE(QVTimelineViewImage::thumbnailRenderSize(100, 0, 56));
    EXPECT_FALSE(QVTimelineViewImage::thumbnailRenderSize(-1, -1, 56));
}

TEST(TimelineThumbnailGeometry, FilmstripCells)
{
    // Height 30: H = 24, cells every 23 points from x + 5 while below
    // x + width − 5.
    EXPECT_EQ(QVTimelineRowImage::cellPositions(ui::Rect(10, 0, 100, 30), true),
              (std::vector<double>{15, 38, 61, 84}));
    EXPECT_EQ(QVTimelineRowImage::cellPositions(ui::Rect(10, 0, 200, 30), true),
              (std::vector<double>{15, 38, 61, 84, 107, 130, 153, 176, 199}));
    EXPECT_EQ(QVTimelineRowImage::cellPositions(ui::Rect(10, 0, 200, 30), false), (std::vector<double>{15}));
}

TEST(TimelineThumbnailGeometry, NamesOnlyThresholdsAndFit)
{
    struct Case {
        double w, h;
        bool pictures;
    };
    const Case cases[] = {{100, 23, false}, {47, 40, false}, {48, 24, true}, {300, 40, true}};
    for (const Case& c : cases)
        EXPECT_EQ(QVTimelineRowImage::showsPictures(ui::Rect(0, 0, c.w, c.h)), c.pictures) << c.w << "x" << c.h;
    // 1920 × 1080 in 24: 24 × round(13.5) = 14; portrait turned; a picture
    // without a size is the empty square.
    EXPECT_EQ(QVTimelineRowImage::fitInSquare(1920, 1080, 24), (ui::Size{24, 14}));
    EXPECT_EQ(QVTimelineRowImage::fitInSquare(1080, 1920, 24), (ui::Size{14, 24}));
    EXPECT_EQ(QVTimelineRowImage::fitInSquare(0, 0, 24), (ui::Size{24, 24}));
}

// ---- The thumbnail cache ----------------------------------------------------------------------

/// An image timeline whose renders, playback and object hashes the test sets.
class TestImageView : public QVTimelineViewImage {
public:
    explicit TestImageView(QVDocument* document) : QVTimelineViewImage(ui::Rect(0, 0, 600, 200)), document(document)
    {
    }
    QVDocument* currentQVDocument() const override { return document; }
    bool submitRenderFor(QVElement*, const CMTime& time, ui::View*) override
    {
        submitted.push_back(time);
        return accept;
    }
    bool isPlayingBack() const override { return playing; }
    KWHash128 staticHashOf(QVElement*) const override { return hash; }
    void setMoving(std::uint32_t moving) { _moving = moving; }
    Cache& cache() { return const_cast<Cache&>(images()); }
    void markProcessing(std::uint32_t id) { const_cast<std::set<std::uint32_t>&>(processing()).insert(id); }

    QVDocument* document;
    std::vector<CMTime> submitted;
    bool accept = true;
    bool playing = false;
    KWHash128 hash;
};

class TimelineThumbnailCache : public timelinerow_test::TimelineRowFixture {
protected:
    TimelineThumbnailCache() : image(document.get())
    {
        element = dynamic_cast<QVElement*>(layer("A", span(0, 10)));
        id = element->getObjectID();
    }
    static std::shared_ptr<const QVTimelinePicture> picture(int w)
    {
        auto p = std::make_shared<QVTimelinePicture>();
        p->image = ui::Image(w, 1);
        p->size = ui::Size{static_cast<double>(w), 1};
        return p;
    }
    /// An entry at t seconds (relative to the object).
    QVTimelineImage& put(double t, std::shared_ptr<const QVTimelinePicture> p, bool stale, bool pending = false)
    {
        QVTimelineImage& e = image.cache()[QVTimelineImageTag{id, sec(t)}];
        e.image = std::move(p);
        e.stale = stale;
        e.pending = pending;
        e.used = false;
        return e;
    }
    const QVTimelineImage* at(double t) const
    {
        auto it = image.images().find(QVTimelineImageTag{id, sec(t)});
        return it == image.images().end() ? nullptr : &it->second;
    }

    TestImageView image;
    QVElement* element = nullptr;
    std::uint32_t id = 0;
};

TEST_F(TimelineThumbnailCache, LookupTableRowByRow)
{
    const auto own = picture(1), later = picture(2), earlier = picture(3);

    // Exact entry, clean: its picture, no render, no stand-in (a fresh
    // neighbour is not preferred).
    put(1, own, false);
    put(2, later, false);
    EXPECT_EQ(image.imageFor(element, sec(1), &image), own);
    EXPECT_TRUE(image.submitted.empty());
    EXPECT_TRUE(at(1)->used);

    // Exact entry, stale, busy for each reason: its picture unless a clean
    // neighbour after it stands in; no render.
    put(1, own, true);
    struct Busy {
        const char* why;
        std::uint32_t moving;
        bool playing;
        bool processing;
    };
    for (const Busy& b : {Busy{"dragging", 0x3400, false, false}, Busy{"playing", 0, true, false},
                          Busy{"processing", 0, false, true}}) {
        image.setMoving(b.moving);
        image.playing = b.playing;
        if (b.processing)
            image.markProcessing(id);
        EXPECT_EQ(image.imageFor(element, sec(1), &image), later) << b.why;
        EXPECT_TRUE(image.submitted.empty()) << b.why;
        const_cast<std::set<std::uint32_t>&>(image.processing()).clear();
    }
    image.setMoving(0);
    image.playing = false;

    // Exact entry, stale and pending: no render either.
    put(1, own, true, true);
    EXPECT_EQ(image.imageFor(element, sec(1), &image), later);
    EXPECT_TRUE(image.submitted.empty());

    // Exact entry, stale, idle: a render only when the object's hash moved.
    QVTimelineImage& e = put(1, own, true);
    e.hash = image.hash;
    EXPECT_EQ(image.imageFor(element, sec(1), &image), later);
    EXPECT_TRUE(image.submitted.empty());
    image.hash = KWHash128(1, 2, 3, 4);
    EXPECT_EQ(image.imageFor(element, sec(1), &image), later);
    ASSERT_EQ(image.submitted.size(), 1u);
    EXPECT_TRUE(at(1)->pending);
    EXPECT_EQ(image.processing().count(id), 1u);
}

TEST_F(TimelineThumbnailCache, LookupWithoutExactEntry)
{
    const auto next = picture(4), fresh = picture(5);
    // L of the same object with a picture (stale), busy: L's picture,
    // nothing inserted.
    put(3, next, true);
    image.setMoving(0x1000);
    EXPECT_EQ(image.imageFor(element, sec(1), &image), next);
    EXPECT_EQ(at(1), nullptr);
    EXPECT_TRUE(image.submitted.empty());
    // Idle: L's picture, a new pending entry and a render.
    image.setMoving(0);
    EXPECT_EQ(image.imageFor(element, sec(1), &image), next);
    ASSERT_NE(at(1), nullptr);
    EXPECT_TRUE(at(1)->pending);
    EXPECT_TRUE(at(1)->stale);
    EXPECT_EQ(image.submitted.size(), 1u);

    // Nothing of the object, busy: nil and no entry.
    image.cache().clear();
    const_cast<std::set<std::uint32_t>&>(image.processing()).clear();
    image.submitted.clear();
    image.playing = true;
    EXPECT_EQ(image.imageFor(element, sec(1), &image), nullptr);
    EXPECT_TRUE(image.images().empty());
    // Idle: nil, a new entry, a render.
    image.playing = false;
    EXPECT_EQ(image.imageFor(element, sec(1), &image), nullptr);
    EXPECT_EQ(image.images().size(), 1u);
    EXPECT_EQ(image.submitted.size(), 1u);

    // A refused render answers nil whatever was found, and nothing pends.
    image.cache().clear();
    const_cast<std::set<std::uint32_t>&>(image.processing()).clear();
    put(0.5, fresh, false);
    image.accept = false;
    EXPECT_EQ(image.imageFor(element, sec(1), &image), nullptr);
    ASSERT_NE(at(1), nullptr);
    EXPECT_FALSE(at(1)->pending);
    EXPECT_EQ(image.processing().count(id), 0u);
}

TEST_F(TimelineThumbnailCache, NeighbourFallbackForwardThenBackward)
{
    const auto before = picture(6), after = picture(7), staleAfter = picture(8);
    put(0, before, false);
    put(2, staleAfter, true);
    put(3, after, false);
    image.setMoving(0x3400);
    // Forward first: the stale entry after is skipped, the clean one taken.
    EXPECT_EQ(image.imageFor(element, sec(1), &image), after);
    // Nothing clean after: backward.
    image.cache().erase(QVTimelineImageTag{id, sec(3)});
    EXPECT_EQ(image.imageFor(element, sec(1), &image), staleAfter);
    image.cache().erase(QVTimelineImageTag{id, sec(2)});
    EXPECT_EQ(image.imageFor(element, sec(1), &image), before);
    EXPECT_TRUE(at(0)->used);
}

TEST_F(TimelineThumbnailCache, SweepOverTwoPeriods)
{
    put(0, picture(1), false).used = true;
    put(1, picture(1), false);
    put(2, nullptr, true, true);
    // First period: the used entry survives with `used` cleared, the unused
    // one goes, the pending one stays.
    image.sweepImages();
    ASSERT_NE(at(0), nullptr);
    EXPECT_FALSE(at(0)->used);
    EXPECT_EQ(at(1), nullptr);
    EXPECT_NE(at(2), nullptr);
    // Second period without a lookup: gone; pending still there.
    image.sweepImages();
    EXPECT_EQ(at(0), nullptr);
    EXPECT_NE(at(2), nullptr);
}

TEST_F(TimelineThumbnailCache, StaleMarksAndCompletions)
{
    put(0, picture(1), false);
    image.updatePreviews();
    EXPECT_TRUE(at(0)->stale);
    put(0, picture(1), false);
    image.verticalZoomChanged();
    EXPECT_TRUE(at(0)->stale);

    // A render that comes back to a view without a layer list is dropped.
    QVTimelineImageCompletion completion;
    completion.setElementID(id);
    completion.setNodeRelativeTime(sec(0));
    auto bitmap = std::make_shared<KWBitmap>(4, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    completion.setImage(bitmap);
    image.imageReady(completion);
    EXPECT_TRUE(at(0)->stale);
}

TEST_F(TimelineThumbnailCache, CompletionsOnTheMainThread)
{
    QVTimelineImageLayerCoordinator list(&image, nullptr);
    image.setLayerCoordinator(&list);
    std::vector<std::uint32_t> ready;
    image.setImageReadyHook([&](std::uint32_t object) { ready.push_back(object); });
    put(0, nullptr, true, true);
    image.markProcessing(id);

    // A render with a bitmap: the picture at the pixel aspect's width, clean,
    // the hash kept, no longer pending or in flight.
    QVTimelineImageCompletion completion;
    completion.setElementID(id);
    completion.setNodeRelativeTime(sec(0));
    completion.setPixelAspectRatio(2.0);
    completion.setImageHash(KWHash128(5, 6, 7, 8));
    completion.setImage(std::make_shared<KWBitmap>(4, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false));
    image.imageReady(completion);
    ASSERT_NE(at(0)->image, nullptr);
    EXPECT_EQ(at(0)->image->size, (ui::Size{8, 2}));
    EXPECT_FALSE(at(0)->stale);
    EXPECT_FALSE(at(0)->pending);
    EXPECT_EQ(at(0)->hash, KWHash128(5, 6, 7, 8));
    EXPECT_EQ(image.processing().count(id), 0u);
    EXPECT_EQ(ready, (std::vector<std::uint32_t>{id}));

    // A cancelled render keeps the old picture and its stale flag.
    at(0);
    image.cache()[QVTimelineImageTag{id, sec(0)}].stale = true;
    QVTimelineImageCompletion cancelled;
    cancelled.setElementID(id);
    cancelled.setNodeRelativeTime(sec(0));
    image.imageReady(cancelled);
    EXPECT_NE(at(0)->image, nullptr);
    EXPECT_TRUE(at(0)->stale);

    // A render that outlived a sweep of its entry: released, the object out
    // of the in-flight set, nothing inserted.
    image.markProcessing(id);
    QVTimelineImageCompletion late;
    late.setElementID(id);
    late.setNodeRelativeTime(sec(7));
    late.setImage(std::make_shared<KWBitmap>(4, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false));
    image.imageReady(late);
    EXPECT_EQ(at(7), nullptr);
    EXPECT_EQ(image.processing().count(id), 0u);
    image.setLayerCoordinator(nullptr);
}

/// An image timeline of the fixture's document whose renders go to the
/// render queue.
class QueuedImageView : public QVTimelineViewImage {
public:
    explicit QueuedImageView(QVDocument* document) : QVTimelineViewImage(ui::Rect(0, 0, 600, 200)), document(document)
    {
    }
    QVDocument* currentQVDocument() const override { return document; }
    bool isPlayingBack() const override { return false; }
    QVDocument* document;
};

// Run under the thread sanitizer (scripts/test-sanitizer thread TimelineThumbnail):
// thumbnails render on the render queue's threads and come back while the
// main thread zooms (every picture out of date), scrolls (pictures asked
// for at other times) and deletes layers. Once the queue is idle no entry
// waits for a render, and every layer left has its picture.
TEST_F(TimelineThumbnailCache, RenderQueueThumbnailsMeetZoomsScrollsAndDeletions)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    scene().setRenderManager(new QVRenderManager(&scene()));
    std::vector<QVElement*> layers;
    for (int i = 0; i < 6; ++i) {
        auto* solid = new renderjobtest::SolidElement();
        scene().addRootNode(solid);
        rootOf(solid)->setTimeExtent(span(0, 10), true);
        layers.push_back(solid);
    }
    {
        QueuedImageView view(document.get());
        QVTimelineImageLayerCoordinator list(&view, nullptr);
        view.setLayerCoordinator(&list);
        int ready = 0;
        view.setImageReadyHook([&](std::uint32_t) { ++ready; });
        auto lookUp = [&](double from) {
            for (QVElement* e : layers)
                for (double t : {from, from + 1, from + 2})
                    view.imageFor(e, sec(t), &view);
        };
        for (int round = 0; round < 12; ++round) {
            lookUp(0.5 * round); // scrolled along
            if (round % 3 == 1)
                view.verticalZoomChanged();
            if (round % 4 == 3) {
                const std::uint32_t id = layers.front()->getObjectID();
                layers.erase(layers.begin());
                scene().deleteNodes({id}, 0, KWString("Delete"), 0, false);
            }
            loop.runUntilIdle(); // the completions that reached the main loop
        }
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        EXPECT_GT(ready, 0);
        EXPECT_TRUE(view.processing().empty());
        for (const auto& [tag, entry] : view.images())
            EXPECT_FALSE(entry.pending) << tag.elementID << " " << CMTimeGetSeconds(tag.time);

        // One more look at each layer left: its render comes back whole.
        ASSERT_EQ(layers.size(), 3u);
        for (QVElement* e : layers)
            view.imageFor(e, sec(9), &view);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        for (QVElement* e : layers) {
            std::shared_ptr<const QVTimelinePicture> picture = view.imageFor(e, sec(9), &view);
            ASSERT_NE(picture, nullptr) << e->getObjectID();
            EXPECT_FALSE(picture->image.isNull());
        }
        view.setLayerCoordinator(nullptr);
        view.stopTimers();
    }
    loop.runUntilIdle();
    rt::MainLoop::install(nullptr);
}

/// The tone sample: 2 s of stereo in a track of the audio layer.
class ToneWaveforms : public elementtest::ElementFixture {
protected:
    ToneWaveforms() : tone(false)
    {
        tone.setLocalizesContent(false);
        opened = tone.open(KWURL{KWString(PLEXA_TEST_DATA_DIR "/../../samples/media/tone.plxn")});
        if (opened)
            track = dynamic_cast<QVAudioTrack*>(tone.getScene()->getObject(10005));
    }
    double rate() { return tone.getScene()->getSettings().audioSampleRate; }
    /// Seconds as samples at the scene's rate, away from zero, then truncated
    /// to a multiple of 4.
    CMTimeValue samples4(double seconds)
    {
        const auto v = static_cast<CMTimeValue>(std::ceil(seconds * static_cast<CMTimeScale>(rate()) - 1e-9));
        return v - v % 4;
    }
    QVDocument tone;
    bool opened = false;
    QVAudioTrack* track = nullptr;
};

TEST_F(ToneWaveforms, ChunkRequestsClippedAtTheEndOfTheMix)
{
    ASSERT_TRUE(opened);
    ASSERT_NE(track, nullptr);
    ASSERT_GT(track->getChannelCount(), 0u);
    const double r = rate();
    const double mixed = CMTimeGetSeconds(track->getMixedDuration(r, true));
    ASSERT_GT(mixed, 0.5);

    // A chunk inside the sound: its samples, 4 to a peak value.
    auto inside = QVTimelineViewAudio::requestFor(track, r, CMTimeMake(0, 10), CMTimeMake(1, 10), 10);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->startSample.value, 0);
    EXPECT_EQ(inside->endSample.value, samples4(0.1));
    EXPECT_EQ(inside->count, samples4(0.1));
    EXPECT_FLOAT_EQ(inside->horizontalScale, static_cast<float>((samples4(0.1) + 1) >> 2) / 10.0f);
    EXPECT_DOUBLE_EQ(inside->rate, r);

    // A chunk across the end is asked for up to the end; its scale stays
    // that of the whole chunk.
    const CMTime mixedTime = CMTimeMakeWithSeconds(mixed, 48000);
    auto across = QVTimelineViewAudio::requestFor(track, r, KW_CMTimeSaferSubtract(mixedTime, CMTimeMake(1, 20)),
                                                  KW_CMTimeSaferAdd(mixedTime, CMTimeMake(1, 20)), 10);
    ASSERT_TRUE(across);
    CMTime mixedSamples = CMTimeConvertScale(track->getMixedDuration(r, true), static_cast<CMTimeScale>(r),
                                             kCMTimeRoundingMethod_RoundAwayFromZero);
    EXPECT_EQ(across->endSample.value, mixedSamples.value - mixedSamples.value % 4);
    EXPECT_GT(across->count, across->endSample.value - across->startSample.value);

    // A chunk wholly past it: nothing.
    EXPECT_FALSE(QVTimelineViewAudio::requestFor(track, r, KW_CMTimeSaferAdd(mixedTime, CMTimeMake(1, 10)),
                                                 KW_CMTimeSaferAdd(mixedTime, CMTimeMake(2, 10)), 10));
    // A scene sample rate below 1: nothing either.
    EXPECT_FALSE(QVTimelineViewAudio::requestFor(track, 0, CMTimeMake(0, 10), CMTimeMake(1, 10), 10));
}

/// An audio timeline of the tone document whose jobs run at once on the
/// test's thread.
class ToneAudioView : public QVTimelineViewAudio {
public:
    explicit ToneAudioView(QVDocument* document) : QVTimelineViewAudio(ui::Rect(0, 0, 400, 100)), document(document)
    {
        setEnqueueFunction([this](QVNBAudioJob& job) {
            ++jobs;
            job.executing();
            return 0;
        });
    }
    QVDocument* currentQVDocument() const override { return document; }
    QVDocument* document;
    int jobs = 0;
};

TEST_F(ToneWaveforms, CacheEntriesFromRequestToPicture)
{
    ASSERT_TRUE(opened);
    // Completions reach the view through the main loop, as from a render
    // thread.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    ToneAudioView view(&tone);
    QVTimelineAudioLayerCoordinator list(&view, nullptr);
    view.setLayerCoordinator(&list);
    std::vector<std::uint32_t> ready;
    view.setImageReadyHook([&](std::uint32_t id) { ready.push_back(id); });

    // The first lookup asks for the chunk; the job comes back at once and
    // its picture is in the cache: the next lookup answers it, no new job.
    EXPECT_EQ(view.imageForAudio(track, CMTimeMake(0, 10), CMTimeMake(1, 10), ui::Size{10, 34}), nullptr);
    EXPECT_EQ(view.jobs, 1);
    EXPECT_TRUE(ready.empty()) << "handed to the main thread, not taken at once";
    loop.runUntilIdle();
    ASSERT_EQ(ready, (std::vector<std::uint32_t>{track->getObjectID()}));
    std::shared_ptr<const ui::Image> picture =
        view.imageForAudio(track, CMTimeMake(0, 10), CMTimeMake(1, 10), ui::Size{10, 34});
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(view.jobs, 1);
    EXPECT_EQ(picture->pixelWidth(), 10);
    EXPECT_EQ(picture->pixelHeight(), 34);
    // A half-scale tone paints the middle of every column, in the colour.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(picture->pixel(x, 17), 0x388A4EFFu) << x;

    // Out of date: the stale picture is answered while a new job runs.
    view.imagesOutOfDate();
    EXPECT_EQ(view.imageForAudio(track, CMTimeMake(0, 10), CMTimeMake(1, 10), ui::Size{10, 34}), picture);
    EXPECT_EQ(view.jobs, 2);
    // Pending entries survive sweeps.
    view.sweepAudioImages();
    view.sweepAudioImages();
    EXPECT_EQ(view.images().size(), 1u);
    loop.runUntilIdle();

    // Back, and not looked up since the last sweep: the next sweep drops it.
    view.sweepAudioImages();
    EXPECT_TRUE(view.images().empty());
    view.setLayerCoordinator(nullptr);
    view.stopTimers();
    rt::MainLoop::install(nullptr);
}

/// An audio timeline of the tone document whose jobs go to the render
/// queue's audio thread.
class QueuedAudioView : public QVTimelineViewAudio {
public:
    explicit QueuedAudioView(QVDocument* document) : QVTimelineViewAudio(ui::Rect(0, 0, 400, 100)), document(document)
    {
    }
    QVDocument* currentQVDocument() const override { return document; }
    QVDocument* document;
};

// Run under the thread sanitizer (scripts/test-sanitizer thread ToneWaveforms):
// waveform chunks are read on the audio thread and come back while the
// main thread zooms, scrolls and deletes one of two tracks. Once the queue
// is idle no chunk waits, and the track left has its chunks drawn.
TEST_F(ToneWaveforms, AudioQueueChunksMeetZoomsScrollsAndADeletion)
{
    ASSERT_TRUE(opened);
    ASSERT_NE(track, nullptr);
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    QVScene& scene = *tone.getScene();
    scene.clearSelection();
    scene.selectObject(track, false, false);
    scene.duplicateSelected();
    QVAudioTrack* copy = nullptr;
    for (auto it = scene.begin_t<QVAudioTrack>(); it != scene.end_t<QVAudioTrack>(); ++it)
        if (*it && *it != track)
            copy = *it;
    ASSERT_NE(copy, nullptr);
    {
        QueuedAudioView view(&tone);
        QVTimelineAudioLayerCoordinator list(&view, nullptr);
        view.setLayerCoordinator(&list);
        std::vector<QVAudioTrack*> tracks = {copy, track};
        const ui::Size size{10, 34};
        auto lookUp = [&](int from) {
            for (QVAudioTrack* t : tracks)
                for (int chunk = from; chunk < from + 4; ++chunk)
                    view.imageForAudio(t, CMTimeMake(chunk, 10), CMTimeMake(chunk + 1, 10), size);
        };
        for (int round = 0; round < 12; ++round) {
            lookUp(round); // scrolled along
            if (round % 3 == 1)
                view.verticalZoomChanged();
            if (round == 6) {
                const std::uint32_t id = copy->getObjectID();
                tracks.erase(tracks.begin());
                scene.deleteNodes({id}, 0, KWString("Delete"), 0, false);
            }
            loop.runUntilIdle(); // the chunks that reached the main loop
        }
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        for (const auto& [tag, entry] : view.images())
            EXPECT_FALSE(entry.pending) << tag.audioTrackID << " " << CMTimeGetSeconds(tag.time);
        for (int chunk = 11; chunk < 15; ++chunk) {
            std::shared_ptr<const ui::Image> picture =
                view.imageForAudio(track, CMTimeMake(chunk, 10), CMTimeMake(chunk + 1, 10), size);
            ASSERT_NE(picture, nullptr) << chunk;
            EXPECT_EQ(picture->pixel(5, 17), 0x388A4EFFu) << chunk;
        }
        view.setLayerCoordinator(nullptr);
        view.stopTimers();
    }
    loop.runUntilIdle();
    rt::MainLoop::install(nullptr);
}

TEST_F(TimelineThumbnailCache, DropsOverTheImageAndAudioTimelines)
{
    // The image timeline takes visual media only (0x2); the audio timeline
    // replaces those bits by 0x4; both keep replacing, splitting and the
    // drop time (0xB0).
    QVDropTargetInfo onImages;
    image.createDropInfo(onImages, ui::Point{10, 10});
    EXPECT_EQ(onImages.targetKinds, 0xB2u);
    QVTimelineViewAudio audio(ui::Rect(0, 0, 100, 100));
    QVDropTargetInfo onSound;
    audio.createDropInfo(onSound, ui::Point{10, 10});
    EXPECT_EQ(onSound.targetKinds, 0xB4u);
    audio.stopTimers();
}

// ---- Waveform chunks ------------------------------------------------------------------------

TEST(TimelineWaveformChunks, ChunkSizes)
{
    struct Case {
        double rate;
        CMTime spp;
        CMTimeValue samples;
    };
    // Ten pixels of time plus half a sample, floored to whole samples:
    // 48 kHz at 1/480 s a pixel is 1000 samples; 44.1 kHz 918.75 + 0.5 → 919.
    const Case cases[] = {
        {48000, CMTimeMake(1, 480), 1000},   {48000, CMTimeMake(1, 48), 10000}, {48000, CMTimeMake(1, 4800), 100},
        {44100, CMTimeMake(1, 480), 919},    {44100, CMTimeMake(1, 48), 9188},  {44100, CMTimeMake(1, 4800), 92},
        {48000, CMTimeMake(1, 10000000), 1}, // less than half a sample: one sample, never zero
    };
    for (const Case& c : cases) {
        const CMTime chunk = QVTimelineViewAudio::chunkDurationFor(c.rate, c.spp);
        EXPECT_EQ(chunk.timescale, static_cast<CMTimeScale>(c.rate)) << c.rate << " " << c.spp.timescale;
        EXPECT_EQ(chunk.value, c.samples) << c.rate << " " << c.spp.timescale;
    }
    // No sample rate (0 from a file): no chunk, so no waveform.
    EXPECT_FALSE(CMTIME_IS_NUMERIC(QVTimelineViewAudio::chunkDurationFor(0, CMTimeMake(1, 480))));
    EXPECT_FALSE(CMTIME_IS_NUMERIC(QVTimelineViewAudio::chunkDurationFor(0.5, CMTimeMake(1, 480))));
}

TEST(TimelineWaveformChunks, BitmapRowsPaddedTo16Bytes)
{
    struct Case {
        std::uint32_t width, bytes;
    };
    for (const Case c : {Case{1, 16}, Case{3, 16}, Case{4, 16}, Case{5, 32}, Case{10, 48}}) {
        const QVTimelineAudioBitmap b = QVTimelineViewAudio::createEmptyBitmap(c.width, 2);
        EXPECT_EQ(b.bytesPerRow, c.bytes) << c.width;
        EXPECT_EQ(b.bytes.size(), c.bytes * 2u);
        for (std::uint8_t v : b.bytes)
            ASSERT_EQ(v, 0);
    }
}

/// The peak values of frame i are (i, i): column c's rows then tell which
/// frames it merged.
std::vector<std::uint8_t> rampPeaks(int frames, int channels)
{
    std::vector<std::uint8_t> peaks;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            peaks.push_back(static_cast<std::uint8_t>(i));
            peaks.push_back(static_cast<std::uint8_t>(i));
        }
    return peaks;
}

/// The rows [first, last] a column is painted over, or (−1, −1).
std::pair<int, int> columnSpan(const QVTimelineAudioBitmap& b, std::uint32_t x)
{
    int first = -1, last = -1;
    for (std::uint32_t y = 0; y < b.height; ++y)
        if (b.pixel(x, y) == QVTimelineViewAudio::kRasterColor) {
            if (first < 0)
                first = static_cast<int>(y);
            last = static_cast<int>(y);
        } else {
            EXPECT_EQ(b.pixel(x, y), 0u) << x << "," << y;
        }
    return {first, last};
}

TEST(TimelineWaveformChunks, ColumnRule)
{
    // Height 256: one row per peak value. Scale 3: columns take values 0–2,
    // 3–5, 6–8; scale 2.5: 3 and 2 in turn (0–2, 3–4, 5–7, 8–9).
    struct Case {
        double h;
        std::vector<std::pair<int, int>> spans;
    };
    const Case cases[] = {
        {3.0, {{0, 2}, {3, 5}, {6, 8}}},
        {2.5, {{0, 2}, {3, 4}, {5, 7}, {8, 9}}},
    };
    for (int channels : {1, 2})
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> peaks = rampPeaks(20, channels);
            QVTimelineAudioBitmap b = QVTimelineViewAudio::createEmptyBitmap(16, 256);
            QVTimelineViewAudio::rasterisePeaks(peaks.data(), peaks.size(), 20 * 4, static_cast<std::uint32_t>(channels),
                                                c.h, QVTimelineViewAudio::kRasterColor, b);
            for (std::size_t x = 0; x < c.spans.size(); ++x)
                EXPECT_EQ(columnSpan(b, static_cast<std::uint32_t>(x)), c.spans[x])
                    << "h " << c.h << " column " << x << " channels " << channels;
        }
    // The raster colour is (56, 138, 78, 255) in memory order.
    const std::uint32_t c = QVTimelineViewAudio::kRasterColor;
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&c)[0], 56);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&c)[1], 138);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&c)[2], 78);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&c)[3], 255);
}

// ---- The mini timeline ------------------------------------------------------------------------

class TestMiniTimeline : public QVTimelineViewForViewer {
public:
    explicit TestMiniTimeline(QVDocument* document, double width = 101)
        : QVTimelineViewForViewer(ui::Rect(0, 0, width, 20)), document(document)
    {
    }
    QVDocument* currentQVDocument() const override { return document; }
    QVDocument* document;
};

class MiniTimeline : public timelinerow_test::TimelineRowFixture {
protected:
    MiniTimeline() : mini(document.get()) { scene().setTimeRange(span(0, 10)); }
    TestMiniTimeline mini;
};

TEST_F(MiniTimeline, ScaleAndDegenerateScenes)
{
    // 101 points over 10 seconds: 10 points a second, 0.1 s a point.
    EXPECT_DOUBLE_EQ(mini.getPixelsPerSecond(), 10.0);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(mini.getSecondsPerPixel()), 0.1);
    EXPECT_EQ(mini.getDisplayRange(), span(0, 10));
    QVSceneNode* a = layer("A", span(0, 5));
    EXPECT_EQ(mini.numberOfRows(), 0);
    select(a);
    EXPECT_EQ(mini.numberOfRows(), 1);
    // Narrower than 2 points, or a scene of no duration: no scale, no rows.
    TestMiniTimeline narrow(document.get(), 1);
    EXPECT_EQ(narrow.getPixelsPerSecond(), 0);
    EXPECT_EQ(narrow.numberOfRows(), 0);
    scene().setTimeRange(span(0, 0));
    EXPECT_EQ(mini.getPixelsPerSecond(), 0);
    EXPECT_EQ(CMTimeGetSeconds(mini.getSecondsPerPixel()), 0);
    EXPECT_EQ(mini.numberOfRows(), 0);
}

TEST_F(MiniTimeline, MergedBarsApartBySelection)
{
    QVSceneNode* a = layer("A", span(0, 4));
    QVSceneNode* b = layer("B", span(2, 4));
    layer("C", span(0, 10));
    select(a);
    select(b);
    QVTimelineRow* row = mini.getRow(0);
    ASSERT_NE(row, nullptr);
    row->buildout();
    // Both unselected here: one merged bar with the overlap 2–4.
    ASSERT_EQ(row->bars().size(), 1u);
    EXPECT_EQ(row->bars()[0].timeRange, span(0, 6));
    ASSERT_NE(row->overlaps(), nullptr);
    ASSERT_EQ(row->overlaps()->size(), 1u);
    EXPECT_EQ(row->overlaps()->front().range, span(2, 2));

    // A selected here, B not: merged apart, no overlap between them; the
    // selected bar last.
    mini.selectRoot(rootOf(a), false);
    row->buildout();
    ASSERT_EQ(row->bars().size(), 2u);
    EXPECT_EQ(row->overlaps(), nullptr);
    EXPECT_EQ(row->bars()[0].objectID, rootOf(b)->getID());
    EXPECT_TRUE(row->bars()[1].selected);

    // Any change of the scene's selection empties the bar selection.
    mini.updateSelection();
    EXPECT_TRUE(mini.singleSelected().empty());
}

TEST_F(MiniTimeline, GroupsAsOneBarAndHits)
{
    QVGroup* g = group("G", span(1, 6));
    QVSceneNode* inside = layer("In", span(1, 3), g);
    QVGroup* empty = group("Empty", span(0, 10));
    select(g);
    select(empty);
    QVTimelineRow* row = mini.getRow(0);
    row->buildout();
    // The group is one bar, its children not shown; the empty group nothing.
    ASSERT_EQ(row->bars().size(), 1u);
    EXPECT_EQ(row->bars()[0].objectID, rootOf(g)->getID());
    EXPECT_EQ(row->bars()[0].kind, kQVTimelineBarKindObject);

    // The objects under a time: the selected group and its child there.
    std::set<QVChannelObjectRoot*> under;
    row->findRootsFrom(nullptr, sec(2), under);
    EXPECT_EQ(under, (std::set<QVChannelObjectRoot*>{rootOf(g), rootOf(inside)}));
    under.clear();
    row->findRootsFrom(nullptr, sec(8), under);
    EXPECT_TRUE(under.empty());
}

TEST_F(MiniTimeline, DropTargets)
{
    QVGroup* g = group("G", span(0, 10));
    QVSceneNode* inside = layer("In", span(0, 4), g);
    QVSceneNode* top = layer("Top", span(6, 4));
    struct Case {
        const char* what;
        QVSceneNode* selected;
        double x;
        QVSceneNode* after;
        QVSceneNode* parent;
        bool onLayer;
    };
    // x 20 is 2 s, x 80 is 8 s (10 points a second).
    const Case cases[] = {
        {"a layer in a group", inside, 20, inside, g, false},
        {"a selected group", g, 80, g, g, true},
        {"a top-level layer", top, 80, top, nullptr, false},
        {"nothing there", top, 20, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        for (QVSceneNode* n : {static_cast<QVSceneNode*>(g), inside, top})
            rootOf(n)->setFlag(kQVChannelFlagSelected, false);
        select(c.selected);
        mini.reloadData();
        QVDropTargetInfo info;
        mini.createDropInfo(info, ui::Point{c.x, 10});
        EXPECT_EQ(info.target, nullptr) << c.what;
        EXPECT_EQ(info.reference, c.after) << c.what;
        EXPECT_EQ(info.parent, c.parent) << c.what;
        EXPECT_EQ(mini.dropOnLayer(), c.onLayer) << c.what;
        // Visual and audio media.
        EXPECT_EQ(info.targetKinds & 0xF, kQVDropVisualOnly | kQVDropAudioOnly) << c.what;
    }
}

TEST_F(MiniTimeline, SnapRedrawOnlyOnChange)
{
    mini.setSnapped(true, sec(2));
    EXPECT_TRUE(mini.needsDisplay());
    mini.clearNeedsDisplay();
    mini.setSnapped(true, sec(2));
    EXPECT_FALSE(mini.needsDisplay());
    mini.setSnapped(true, sec(3));
    EXPECT_TRUE(mini.needsDisplay());
    mini.clearNeedsDisplay();
    mini.setSnapped(false, sec(3));
    EXPECT_TRUE(mini.needsDisplay());
}

// ---- The audio editor's press answers -----------------------------------------------------------

TEST(AudioEditorTimeline, PressAnswers)
{
    struct Case {
        int base;
        bool master;
        int answer;
    };
    // A body press (whole-bar move) becomes a reversed content slip; the
    // option slip nothing; trims pass; the master track nothing.
    const Case cases[] = {
        {0x3400, false, 0x800400}, {0x400, false, 0},     {0x1000, false, 0x1000}, {0x2000, false, 0x2000},
        {0x1400, false, 0x1000},   {0x3400, true, 0},     {0, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVTimelineRowForAudioEditor::editorMode(c.base, c.master), c.answer) << std::hex << c.base;
}

} // namespace timelinemedia_test
