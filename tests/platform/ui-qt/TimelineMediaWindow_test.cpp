// The timelines' media in samples/hello's project window in the real Qt
// back-end: the image timeline's bars get pictures once their renders come
// back (the test waits for the view's image-ready hook between rounds of
// the render queue, never for a time), and dragging the end of the title's
// bar in the canvas's mini timeline trims it in one undo step; in the tone
// sample, dragging the zoom slider re-chunks the waveform at the release,
// not during the drag.

#include "HelloWindowFixture.h"
#include "support/GoldenImage.h"
#include "support/TimelinePreferences.h"
#include "support/WindowPictures.h"

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/QVTimelineViewImage.h>
#include <Talvex/UI/QVTimelineViewAudio.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <widgetry/WGScrollView.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <paneline/QVUIComponents.h>

#include <cmtime/CMTimeHelpers.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui-offscreen/Offscreen.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace timelinemediawindow_test {

/// A project window whose timelines show pictures, with the helpers that
/// drive it.
class TimelineMediaWindowBase : public uitest::HelloWindowFixture {
protected:
    // Tall enough for the timing area to show a picture row whole.
    TimelineMediaWindowBase() { windowSize = ui::Size{1280, 1000}; }
    void beforeReading() override
    {
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        plexa::test::resetTimelinePreferences();
        QVPreferenceManager::Instance()->setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFirstFrame);
    }

    /// Rounds of the render queue and the main loop until the condition
    /// holds (or the rounds run out).
    template <class Condition>
    bool pump(Condition done, int rounds = 200)
    {
        for (int i = 0; i < rounds && !done(); ++i) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
        }
        return done();
    }
    QPoint windowPoint(ui::View& view, ui::Point p) const
    {
        const ui::Point w = view.convertToWindow(p);
        const QMenuBar* bar = ui::qt::menuBarOf(*window);
        const int menu = bar ? bar->height() : 0;
        return QPoint(static_cast<int>(std::lround(w.x)), static_cast<int>(std::lround(w.y)) + menu);
    }
    void moveTo(const QPoint& at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
        loop.runUntilIdle();
    }
    /// The part of the window's picture a timeline view shows: its frame
    /// within the scroll view that holds it.
    std::shared_ptr<KWBitmap> timelinePicture(ui::View& view)
    {
        ui::Rect visible = view.convertRectToWindow(view.bounds());
        for (ui::View* v = view.superview(); v; v = v->superview())
            if (auto* clip = dynamic_cast<WGClipView*>(v)) {
                visible = visible.intersection(clip->convertRectToWindow(clip->bounds()));
                break;
            }
        return plexa::test::cropTo(ui::qt::grabWindow(*window), view, visible);
    }
    std::string shot(const char* name)
    {
        const std::string written = (std::filesystem::temp_directory_path() / name).string();
        ui::offscreen::writePNG(ui::qt::grabWindow(*window), written);
        return written;
    }
};

class TimelineMediaWindowTest : public TimelineMediaWindowBase {
protected:
    void afterShown() override
    {
        canvas = controller->mainCanvasModule();
        timeline = controller->mainTimelineModule();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(timeline, nullptr);
        image = dynamic_cast<QVTimelineViewImage*>(timeline->timelineView(0));
        ASSERT_NE(image, nullptr) << "the video timeline draws pictures";
        canvas->setShowsMiniTimeline(true);
        mini = canvas->miniTimeline();
        ASSERT_NE(mini, nullptr);
        loop.runUntilIdle();
        ui::qt::processEvents();
        for (QVSceneNode* node : scene->getRootNodes())
            if (node->getName() == KWString("Title"))
                title = node;
        ASSERT_NE(title, nullptr);
        application->setMainMenu(QVMakeMainMenu());
    }

    CMTime frames(std::int64_t n) const { return CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(n)); }
    std::int64_t frameOf(const CMTime& t) const
    {
        return std::llround(CMTimeGetSeconds(t) / CMTimeGetSeconds(scene->getFrameDuration()));
    }

    QVCanvasModule* canvas = nullptr;
    QVTimelineModule* timeline = nullptr;
    QVTimelineViewImage* image = nullptr;
    QVTimelineViewForViewer* mini = nullptr;
    QVSceneNode* title = nullptr;
};

TEST_F(TimelineMediaWindowTest, ThumbnailsAppearAfterTheirRenders)
{
    // Rows at the largest zoom: bars tall enough for pictures.
    timeline->layerCoordinator(0)->setZoomValue(QVTimelineLayerCoordinator::kMaxZoom);
    std::vector<std::uint32_t> ready;
    image->setImageReadyHook([&](std::uint32_t id) { ready.push_back(id); });
    image->forceDisplay();
    ASSERT_TRUE(pump([&] { return !ready.empty(); })) << "no render came back; screenshot " << shot("timeline-thumbs-none.png");
    // Drawn once more with the pictures in the cache: some entry is clean.
    image->forceDisplay();
    pump([] { return false; }, 3);
    const QVTimelinePicture* picture = nullptr;
    for (const auto& [key, entry] : image->images())
        if (!entry.stale && entry.image && !entry.image->image.isNull())
            picture = entry.image.get();
    ASSERT_NE(picture, nullptr) << "screenshot " << shot("timeline-thumbs.png");
    // The picture is the layer's (hello.png, a colour ramp), at most 56
    // pixels on its longer side: not an empty or black square.
    const std::string pictureFile = (std::filesystem::temp_directory_path() / "timeline-thumb-picture.png").string();
    ui::offscreen::writePNG(picture->image, pictureFile);
    EXPECT_LE(std::max(picture->image.pixelWidth(), picture->image.pixelHeight()), 56);
    int bright = 0;
    for (int y = 0; y < picture->image.pixelHeight(); ++y)
        for (int x = 0; x < picture->image.pixelWidth(); ++x) {
            const std::uint32_t p = picture->image.pixel(x, y);
            if (((p >> 24) & 0xFF) > 100 || ((p >> 16) & 0xFF) > 100 || ((p >> 8) & 0xFF) > 100)
                ++bright;
        }
    EXPECT_GT(bright, picture->image.pixelWidth() * picture->image.pixelHeight() / 2) << "picture in " << pictureFile;
    const std::string written = shot("timeline-thumbs.png");
    std::printf("timeline screenshot: %s\n", written.c_str());
    // The video timeline as the window shows it: each bar of a picture
    // begins with the layer's first frame.
    plexa::test::expectGoldenImage(timelinePicture(*image), std::string(PLEXA_UI_TEST_DATA_DIR "/timeline-thumbs-window.png"),
                                   "samples/hello's video timeline with first-frame pictures");
}

TEST_F(TimelineMediaWindowTest, DraggingTheEndOfABarInTheMiniTimelineTrimsIt)
{
    title->select();
    canvas->notify(0x20);
    loop.runUntilIdle();
    ui::qt::processEvents();
    ASSERT_EQ(mini->numberOfRows(), 1) << "the selected title has its bar";
    const KWTimeRange before = title->getRootChannel()->getTimeExtent();
    const double endX = mini->xForTime(KW_CMTimeSaferSubtract(before.getEnd(), frames(1)));
    const ui::Rect b = mini->bounds();
    const QPoint from = windowPoint(*mini, ui::Point{endX - 1, b.minY() + b.height() / 2});
    const QPoint to(from.x() - 40, from.y());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    moveTo(QPoint(from.x() - 20, from.y()));
    moveTo(to);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();
    const KWTimeRange after = title->getRootChannel()->getTimeExtent();
    const std::string written = shot("mini-timeline-trim.png");
    EXPECT_EQ(after.start, before.start) << "the start stays; screenshot " << written;
    EXPECT_LT(frameOf(after.duration), frameOf(before.duration)) << "the end moved in; screenshot " << written;
    // One undo step puts it back.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    loop.runUntilIdle();
    EXPECT_EQ(title->getRootChannel()->getTimeExtent(), before);
}

/// The tone sample (2 s of stereo in a track of the audio layer) with the
/// audio timeline shown.
class ToneTimelineWindowTest : public TimelineMediaWindowBase {
protected:
    // On the screen whole; the audio timeline alone in the timing area.
    ToneTimelineWindowTest() { windowSize = ui::Size{1280, 960}; }
    std::string projectFile() const override { return "samples/media/tone.plxn"; }
    void beforeReading() override
    {
        TimelineMediaWindowBase::beforeReading();
        QVPreferenceManager::Instance()->setTimelineDisplayVideo(false);
        QVPreferenceManager::Instance()->setTimelineDisplayAudio(true);
    }
    void afterShown() override
    {
        timeline = controller->mainTimelineModule();
        ASSERT_NE(timeline, nullptr);
        timeline->setTimeline(1, true);
        audio = dynamic_cast<QVTimelineViewAudio*>(timeline->timelineView(1));
        ASSERT_NE(audio, nullptr) << "the audio timeline draws waveforms";
        QVMainTimingModule* timing = controller->mainTimingModule();
        ASSERT_NE(timing, nullptr);
        slider = timing->timingControlModule()->zoomSlider();
        ASSERT_NE(slider, nullptr);
        loop.runUntilIdle();
        ui::qt::processEvents();
    }
    QVTimelineModule* timeline = nullptr;
    QVTimelineViewAudio* audio = nullptr;
    WGSlider* slider = nullptr;
};

TEST_F(ToneTimelineWindowTest, ZoomingReChunksTheWaveformWhenTheGestureEnds)
{
    timeline->layerCoordinator(1)->setZoomValue(QVTimelineLayerCoordinator::kMaxZoom);
    int ready = 0;
    audio->setImageReadyHook([&](std::uint32_t) { ++ready; });
    audio->forceDisplay();
    ASSERT_TRUE(pump([&] { return ready > 0; })) << "no chunk came back; screenshot " << shot("tone-wave-none.png");
    const CMTime first = audio->audioChunkFrames();
    ASSERT_TRUE(CMTIME_IS_NUMERIC(first) && first.value > 0) << "the chunk is fixed at the first display";
    QVTimingCoordinator* coordinator = timeline->timingCoordinator();
    const double pps = coordinator->getPixelsPerSecond();

    // Drag the zoom slider's knob a long way: the scale follows every step,
    // the chunks stay as they were (stretched) until the release.
    const ui::Rect b = slider->bounds();
    const double knob = slider->xForValue(slider->doubleValue());
    const double target = knob > (b.minX() + b.width() / 2) ? b.minX() + 8 : b.maxX() - 8;
    const QPoint from = windowPoint(*slider, ui::Point{knob, (b.minY() + b.height() / 2)});
    const QPoint to = windowPoint(*slider, ui::Point{target, (b.minY() + b.height() / 2)});
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    loop.runUntilIdle();
    for (int step = 1; step <= 4; ++step) {
        moveTo(QPoint(from.x() + (to.x() - from.x()) * step / 4, from.y()));
        audio->forceDisplay();
        settle();
        EXPECT_EQ(CMTimeCompare(audio->audioChunkFrames(), first), 0) << "step " << step << ": no new chunks during the gesture";
    }
    EXPECT_NE(coordinator->getPixelsPerSecond(), pps) << "the drag zoomed the timeline; screenshot " << shot("tone-wave-drag.png");
    const std::string during = shot("tone-wave-during.png");
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    loop.runUntilIdle();

    // The release ends the gesture: ten pixels of the new scale, floored to
    // whole samples, and the chunks of that size asked for and drawn.
    const CMTime after = audio->audioChunkFrames();
    EXPECT_NE(CMTimeCompare(after, first), 0) << "re-chunked at the release; screenshot " << during;
    EXPECT_EQ(CMTimeCompare(after, QVTimelineViewAudio::chunkDurationFor(scene->getSettings().audioSampleRate,
                                                                         audio->getSecondsPerPixel())),
              0);
    const int before = ready;
    audio->forceDisplay();
    EXPECT_TRUE(pump([&] { return ready > before; })) << "chunks of the new size came back";
    audio->forceDisplay();
    settle();
    const std::string written = shot("tone-wave-rechunked.png");
    std::printf("waveform screenshots: %s (during the drag), %s (after the release)\n", during.c_str(), written.c_str());
    audio->setImageReadyHook(nullptr);
}

TEST_F(ToneTimelineWindowTest, TheVideoTimelineShownAgainFromTheToolbarStandsAboveTheAudioOne)
{
    QVToolbarModule* toolbar = controller->mainToolbarModule();
    ASSERT_NE(toolbar, nullptr);
    WGSegmentedControl& buttons = *toolbar->timelineControls();
    const auto clickVideo = [&] {
        const ui::Rect r = buttons.rectForSegment(0);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          windowPoint(buttons, ui::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2}));
        loop.runUntilIdle();
        ui::qt::processEvents();
    };
    ASSERT_NE(timeline->timelineView(1), nullptr);
    if (timeline->timelineView(0)) {
        ASSERT_TRUE(buttons.isSelectedForSegment(0));
        clickVideo(); // the video timeline hidden, the audio one stays
    }
    ASSERT_EQ(timeline->timelineView(0), nullptr) << "only the audio timeline; screenshot " << shot("timelines-audio-only.png");
    ASSERT_NE(timeline->timelineView(1), nullptr);
    ASSERT_FALSE(buttons.isSelectedForSegment(0));
    const auto top = [&](ui::View* v) { return v->convertRectToWindow(v->bounds()).minY(); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        clickVideo(); // shown
        QVTimelineViewMulti* video = timeline->timelineView(0);
        QVTimelineViewMulti* sound = timeline->timelineView(1);
        const std::string written = shot(round == 0 ? "timelines-video-shown.png" : "timelines-video-shown-again.png");
        ASSERT_NE(video, nullptr) << "the toolbar's first segment shows the video timeline; screenshot " << written;
        ASSERT_NE(sound, nullptr) << "the audio timeline stays";
        EXPECT_TRUE(buttons.isSelectedForSegment(0));
        EXPECT_NE(video->window(), nullptr);
        EXPECT_NE(sound->window(), nullptr) << "the audio timeline is still in the window";
        EXPECT_LT(top(video), top(sound)) << "the video timeline above the audio one; screenshot " << written;
        ui::View* videoList = timeline->layerCoordinator(0)->view().get();
        ui::View* soundList = timeline->layerCoordinator(1)->view().get();
        EXPECT_LT(top(videoList), top(soundList)) << "and its layer list above the audio list";
        EXPECT_GT(video->bounds().height(), 0.0);
        EXPECT_GT(sound->bounds().height(), 0.0);
        std::printf("timelines screenshot: %s\n", written.c_str());
        if (round == 0) {
            clickVideo(); // hidden again
            EXPECT_EQ(timeline->timelineView(0), nullptr);
            ASSERT_NE(timeline->timelineView(1), nullptr);
        }
    }
}

} // namespace timelinemediawindow_test
