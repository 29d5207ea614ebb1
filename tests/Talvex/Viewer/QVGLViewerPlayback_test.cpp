// Playing in the canvas viewer of an offscreen project window on a manual
// main loop: the viewer's playback jobs are kept here and answered as the
// render queue would, so every step of a pass is driven by hand. Recording
// while playing: the three steps on a channel with a key at every frame.

#include "../UI/ProjectWindowFixture.h"

#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVPlaybackSession.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/QVTimebarView.h>
#include <Talvex/Viewer/QVViewerSnaps.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <nimbrel/core/NBRef.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVCoreGlobals.h>
#include <ui/Event.h>

#include <pictora/RSNBRenderQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qvglviewerplayback_test {

class ViewerPlaybackTest : public projectwindowfixture::ProjectWindowFixture {
protected:
    ViewerPlaybackTest()
    {
        QVPreferenceManager::Instance()->setLimitFrameRate(false);
        bindActiveView();
        scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(3)));
        setPlayMode(0);
    }
    ~ViewerPlaybackTest() override
    {
        canvas->pause(nullptr);
        std::lock_guard<std::mutex> guard(mutex);
        jobs.clear();
    }

    /// Takes the canvas's active view as the viewer under test (again after
    /// a layout change, which makes new viewers).
    void bindActiveView()
    {
        viewer = canvas->activeView();
        // Without a window the viewer is bound to the document by hand.
        viewer->setDocument(doc);
        viewer->setPlaybackJobSink({[this](NBRenderJob* job) {
                                        std::lock_guard<std::mutex> guard(mutex);
                                        jobs.emplace_back(dynamic_cast<QVNBBuilderJob*>(job));
                                    },
                                    [](NBUserJob*) {}});
        viewer->setFrameDisplayedHook([this](const CMTime& t) { shown.push_back(t); });
    }
    void setPlayMode(int mode)
    {
        QVPreferenceManager::Instance()->setPlayMode(mode);
        canvas->setPlayMode(mode);
    }

    /// Waits for the scheduler to fill the queue, then takes the oldest job.
    CMTime nextJob()
    {
        viewer->getPlaybackSession()->getScheduler()->waitUntilIdle();
        std::lock_guard<std::mutex> guard(mutex);
        if (jobs.empty())
            return kCMTimeInvalid;
        const CMTime time = jobs.front()->getTime();
        jobs.pop_front();
        return time;
    }
    void finish(const CMTime& time)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = time;
        result->isPlaybackFrame = true;
        result->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
        viewer->getPlaybackSession()->renderNodeFinished(nullptr, &result);
    }
    /// Jobs of a pass that ended are never answered.
    void forgetJobs()
    {
        std::lock_guard<std::mutex> guard(mutex);
        jobs.clear();
    }
    /// Answers the next job and lets the display tick once.
    void step()
    {
        const CMTime t = nextJob();
        if (CMTIME_IS_VALID(t))
            finish(t);
        loop.advance(0.001);
    }
    /// Frame numbers of what was shown, with the loop count as tens of frames.
    std::vector<std::int64_t> shownFrames() const
    {
        std::vector<std::int64_t> out;
        for (const CMTime& t : shown)
            out.push_back(CMTimeConvertScale(t, fd.timescale, kCMTimeRoundingMethod_Default).value / fd.value);
        return out;
    }

    QVGLViewer* viewer = nullptr;
    std::mutex mutex;
    std::deque<NBRef<QVNBBuilderJob>> jobs;
    std::vector<CMTime> shown;
};

// Playing runs under the profiler's "Playback" statistic, from the start
// of playback to the pause.
TEST_F(ViewerPlaybackTest, PlaybackIsTimedFromStartToPause)
{
    QVProfiler* profiler = QVProfiler::getInstance();
    profiler->setActive(true);
    profiler->getStat("Playback")->setEnabled(true);
    QVProfilerTimeStat* playback = profiler->getTimeStat("Playback");
    const auto calls = playback->getNumCalls();
    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(playback->getTimer().isRunning());
    canvas->pause(nullptr);
    EXPECT_FALSE(playback->getTimer().isRunning());
    EXPECT_EQ(playback->getNumCalls(), calls + 1);
    profiler->setActive(false);
}

// A scrub in the canvas's time bar reaches the viewer's requests: the
// scrub proxy's test and proxyScrub both answer yes while it lasts.
TEST_F(ViewerPlaybackTest, AScrubInTheCanvasTimeBarIsSeenByTheViewersRequests)
{
    QVTimebarView* bar = canvas->timebar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(viewer->isSomeoneScrubbing());
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    const ui::Rect c = bar->controlBounds();
    e.locationInWindow = bar->convertToWindow({c.minX() + c.width() / 2, 4});
    bar->mouseDown(e);
    ASSERT_TRUE(canvas->isScrubbingInTimebar());
    EXPECT_TRUE(viewer->isSomeoneScrubbing());
    viewer->publishRenderInputs();
    EXPECT_TRUE(viewer->proxyScrub());
    EXPECT_EQ(viewer->getScrubQuality(3), 0);
    e.type = ui::EventType::leftMouseUp;
    bar->mouseUp(e);
    EXPECT_FALSE(viewer->isSomeoneScrubbing());
    viewer->publishRenderInputs();
    EXPECT_FALSE(viewer->proxyScrub());
}

// A frame the viewer asks for while playing (the picture of a camera switch
// or of an edit made during playback) is flagged as a playback frame: its
// result takes its time's slot in the frame queue and the display timer
// shows it in turn; it is neither dropped nor put in the display queue.
TEST_F(ViewerPlaybackTest, AFrameAskedWhilePlayingIsShownFromTheFrameQueue)
{
    viewer->setRenderQueueEnabled(false);
    viewer->updateRenderManager();
    std::vector<NBRef<QVNBBuilderJob>> posted;
    viewer->setPostedJobHook([&](QVNBBuilderJob& job) { posted.emplace_back(&job); });
    viewer->postRenderInstruction();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_FALSE(posted[0]->isPlaybackFrame) << "asked while stopped";

    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    const CMTime scheduled = nextJob(); // the scheduler's job for frame 0, left unanswered
    ASSERT_EQ(CMTimeCompare(scheduled, frames(0)), 0);
    posted.clear();
    viewer->postRenderInstruction();
    viewer->setPostedJobHook({});
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0]->isPlaybackFrame) << "asked while playing";
    ASSERT_EQ(CMTimeCompare(posted[0]->getTime(), frames(0)), 0);

    auto result = std::make_shared<QVRenderResult>();
    result->time = posted[0]->getTime();
    result->isPlaybackFrame = posted[0]->isPlaybackFrame;
    result->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
    viewer->renderNodeFinished(result);
    EXPECT_TRUE(viewer->displayQueueEmpty()) << "not shown out of turn";
    EXPECT_TRUE(viewer->getPlaybackSession()->getFrameQueue()->hasFrame(frames(0)));

    loop.advance(0.001);
    EXPECT_EQ(shownFrames(), std::vector<std::int64_t>{0});
    EXPECT_EQ(viewer->getRenderBitmap(), result->image) << "the viewer's own picture is the one shown";
}

TEST_F(ViewerPlaybackTest, PlayOnceShowsEveryFrameAndPausesAtTheLastFrameOfThePlayRange)
{
    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(viewer->isScheduling());
    EXPECT_TRUE(scene->testFlag(QVCanvasModule::kPlayingSceneFlag));
    for (int i = 0; i < 10 && viewer->isPlaying(); ++i)
        step();
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_FALSE(canvas->isPlaying());
    EXPECT_FALSE(scene->testFlag(QVCanvasModule::kPlayingSceneFlag));
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_TRUE(at(frames(2)));

    // Play again on the last frame in play mode 0: nothing plays.
    shown.clear();
    canvas->play(nullptr);
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_TRUE(shown.empty());
}

TEST_F(ViewerPlaybackTest, LoopModeWrapsToTheStartWithANewEpoch)
{
    setPlayMode(1);
    canvas->play(nullptr);
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_TRUE(viewer->isPlaying());
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{0, 1, 2, 0, 1}));
    EXPECT_EQ(viewer->getPlaybackLoopCount(), 1) << "the frames after the wrap carry loop 1";
    // At the last frame in loop mode, play starts over from the range start.
    canvas->pause(nullptr);
    forgetJobs();
    canvas->setCurrentTime(frames(2));
    shown.clear();
    canvas->play(nullptr);
    step();
    EXPECT_EQ(shownFrames(), std::vector<std::int64_t>{0});
}

TEST_F(ViewerPlaybackTest, WhilePlayingEachShownFrameRefreshesTheInfoBarsFrameRate)
{
    QVPreferenceManager::Instance()->setInfoBarShowFrameRate(true);
    double now = 0.0;
    canvas->setInfoBarClock([&now] { return now; });
    setPlayMode(1);
    canvas->play(nullptr);
    for (int i = 0; i < 3; ++i) {
        now += 1.0;
        step();
    }
    ASSERT_TRUE(viewer->isPlaying());
    bool placed = false;
    for (const auto& part : canvas->infoBarParts())
        placed = placed || part.part == QVCanvasModule::InfoBarPart::fps;
    EXPECT_TRUE(placed) << "the rate takes its place in the info bar while the view plays";
    const double rate = viewer->getPlaybackFrameRate();
    ASSERT_GT(rate, 0.0);
    EXPECT_EQ(canvas->infoBarContent().fps, std::to_string(static_cast<int>(std::lround(rate))));
}

// The info bar follows the mouse at most every 1/60 s.
TEST_F(ViewerPlaybackTest, TheInfoBarFollowsTheMouseAtMostSixtyTimesASecond)
{
    QVPreferenceManager::Instance()->setInfoBarShowCoordinates(true);
    double now = 0.0;
    viewer->setInfoBarClock([&now] { return now; });
    struct Case {
        double at;
        double windowX;
        bool updates;
    };
    const Case cases[] = {
        {0.0, 100, true},                          // the first move
        {0.01, 200, false},                        // too soon
        {0.0166, 300, false},                      // still under 1/60 s
        {0.016666666666666666, 400, true},         // 1/60 s after the last update
        {0.02, 500, false},
        {0.05, 600, true},
    };
    std::string shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        now = c.at;
        ui::Event e;
        e.type = ui::EventType::mouseMoved;
        e.locationInWindow = ui::Point{c.windowX, 100};
        viewer->mouseMoved(e);
        const std::string x = canvas->infoBarContent().x;
        EXPECT_EQ(x != shown, c.updates) << "the info bar shows x " << x;
        shown = x;
    }
}

TEST_F(ViewerPlaybackTest, TheTimerDrivenDisplayMovesThePlayheadToTheFrameItShows)
{
    setPlayMode(1);
    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    struct Case {
        std::int64_t frame;
        std::int64_t epoch; // the loop count rides in the time's epoch
    };
    for (const Case& c : {Case{2, 0}, Case{1, 0}, Case{2, 3}}) {
        SCOPED_TRACE(c.frame);
        auto result = std::make_shared<QVRenderResult>();
        result->time = frames(c.frame);
        result->time.epoch = c.epoch;
        result->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
        viewer->addRender(result);
        viewer->updateDisplay();
        EXPECT_TRUE(at(frames(c.frame)));
        EXPECT_TRUE(viewer->displayQueueEmpty());
    }
}

TEST_F(ViewerPlaybackTest, WithoutVerticalSyncTheTimerDrivenModeShowsAFrameAtMostEvery16Milliseconds)
{
    struct Case {
        const char* what;
        bool vSync;
        double gap; // loop time before each of three results
        std::uint64_t shown;
    };
    const Case cases[] = {
        {"vertical sync: every result is shown", true, 0.004, 3},
        {"no vertical sync, 4 ms apart: only the first", false, 0.004, 1},
        {"no vertical sync, 16 ms apart: all three", false, 0.016, 3},
    };
    setPlayMode(1);
    // The preference is the application's: the tests after this one get
    // it back as it was.
    struct KeptTechnology {
        VxRenderingTechnology kept = QVPreferenceManager::Instance()->getRenderingTechnology();
        ~KeptTechnology() { QVPreferenceManager::Instance()->setRenderingTechnology(kept); }
    } keptTechnology;
    // Only the results handed in below are counted: a frame the view asks
    // for itself while it plays (each shown result asks for the next) would
    // come back from the render queue's thread whenever it is done and take
    // its slot in the frame queue, so the view's own requests are kept here.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    viewer->setRenderQueueEnabled(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loop.runUntilIdle();
        VxRenderingTechnology technology = QVPreferenceManager::Instance()->getRenderingTechnology();
        technology.setVSync(c.vSync);
        QVPreferenceManager::Instance()->setRenderingTechnology(technology);
        viewer->setVSync();
        ASSERT_EQ(viewer->isVSyncOn(), c.vSync);
        canvas->play(nullptr);
        ASSERT_TRUE(viewer->isPlaying());
        loop.advance(0.1);
        // What the scheduler's thread started for the pass has come in.
        viewer->getPlaybackSession()->getScheduler()->waitUntilIdle();
        loop.runUntilIdle();
        const std::uint64_t before = viewer->displayedFrameCount();
        shown.clear();
        for (std::int64_t f = 0; f < 3; ++f) {
            auto result = std::make_shared<QVRenderResult>();
            result->time = frames(f);
            result->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
            viewer->addRender(result);
            viewer->updateDisplay();
            EXPECT_TRUE(viewer->displayQueueEmpty());
            EXPECT_TRUE(at(frames(f))) << "the playhead follows every result, shown or not";
            loop.advance(c.gap);
        }
        EXPECT_EQ(viewer->displayedFrameCount() - before, c.shown) << ::testing::PrintToString(shownFrames());
        canvas->pause(nullptr);
        forgetJobs();
    }
}

TEST_F(ViewerPlaybackTest, BackwardPlaybackStopsAtTheRangeStart)
{
    canvas->setCurrentTime(frames(2));
    canvas->setPlayForward(false);
    canvas->play(nullptr);
    for (int i = 0; i < 10 && viewer->isPlaying(); ++i)
        step();
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{2, 1, 0}));
    EXPECT_TRUE(at(frames(0)));
}

TEST_F(ViewerPlaybackTest, AnAbortKeepsTheFramesRenderedAheadAndRendersOnAfterThem)
{
    scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(10)));
    canvas->play(nullptr);
    // Both slots are rendered; an abort comes before either is shown.
    finish(nextJob());
    finish(nextJob());
    viewer->pausePlaybackDuringAbort();
    loop.advance(0.001); // resumes, shows frame 0
    const CMTime next = nextJob();
    EXPECT_EQ(CMTimeCompare(next, frames(2)), 0) << "frames 0 and 1 were kept";
    loop.advance(0.001);
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{0, 1}));
    finish(next);
    loop.advance(0.001);
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_TRUE(viewer->isPlaying());
}

// A play range read from a file may start after its own last frame: the
// scene's range plays instead, rather than one frame for ever.
TEST_F(ViewerPlaybackTest, APlayRangeWithoutFramesPlaysTheScenesRange)
{
    scene->setPlayRange(KWTimeRange(frames(10), CMTimeMake(-fd.value, fd.timescale)));
    EXPECT_EQ(CMTimeCompare(viewer->getEffectivePlayRange().start, scene->getTimeRange().start), 0);
    EXPECT_EQ(CMTimeCompare(viewer->getNextFrameTime(frames(3)), frames(4)), 0);
    EXPECT_FALSE(viewer->hasReachedEndOfPlayRange(frames(3)));
    EXPECT_TRUE(viewer->hasReachedEndOfPlayRange(frames(lastFrame())));
    viewer->setPlayForward(false);
    EXPECT_EQ(CMTimeCompare(viewer->getNextFrameTime(frames(0)), frames(lastFrame())), 0);
    viewer->setPlayForward(true);
    canvas->play(nullptr);
    step();
    step();
    step();
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(ViewerPlaybackTest, NextFrameAndRangeEndFollowTheDirection)
{
    EXPECT_EQ(CMTimeCompare(viewer->getNextFrameTime(frames(1)), frames(2)), 0);
    EXPECT_EQ(CMTimeCompare(viewer->getNextFrameTime(frames(2)), frames(0)), 0);
    EXPECT_TRUE(viewer->hasReachedEndOfPlayRange(frames(2)));
    viewer->setPlayForward(false);
    EXPECT_EQ(CMTimeCompare(viewer->getNextFrameTime(frames(0)), frames(2)), 0);
    EXPECT_TRUE(viewer->hasReachedEndOfPlayRange(frames(0)));
    EXPECT_FALSE(viewer->hasReachedEndOfPlayRange(frames(1)));
}

// In loop mode, playing backward from the play range's start starts at the
// play range's last frame.
TEST_F(ViewerPlaybackTest, PlayingBackwardFromTheRangeStartInLoopModeStartsAtTheLastFrame)
{
    setPlayMode(1);
    canvas->setCurrentTime(frames(0));
    canvas->setPlayForward(false);
    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    step();
    step();
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{2, 1}));
}

// A pass started after the play range's end plays on to the scene's last
// frame and pauses there (play mode 0); once a shown frame carries a loop
// count, the play range's end holds again.
TEST_F(ViewerPlaybackTest, APassStartedAfterThePlayRangeEndsAtTheScenesLastFrame)
{
    scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(8)));
    canvas->setCurrentTime(frames(5));
    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    EXPECT_FALSE(viewer->hasReachedEndOfPlayRange(frames(2))) << "past the play range's last frame";
    EXPECT_TRUE(viewer->hasReachedEndOfPlayRange(frames(7)));
    for (int i = 0; i < 10 && viewer->isPlaying(); ++i)
        step();
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_EQ(shownFrames(), (std::vector<std::int64_t>{5, 6, 7}));
    EXPECT_TRUE(at(frames(7)));

    forgetJobs();
    canvas->setCurrentTime(frames(5));
    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    auto looped = std::make_shared<QVRenderResult>();
    looped->time = frames(0);
    looped->time.epoch = 1;
    looped->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
    viewer->addRender(looped);
    viewer->updateDisplayFromMainThread();
    EXPECT_TRUE(viewer->hasReachedEndOfPlayRange(frames(2))) << "a frame of loop 1 was shown";
}

// Only the active view moves the scene's time: another pane's viewer
// changes nothing and posts nothing.
TEST_F(ViewerPlaybackTest, SetCurrentTimeOnAViewerThatIsNotTheActiveViewChangesNothing)
{
    canvas->setSubViewLayout(7);
    loop.runUntilIdle();
    QVGLViewer* active = canvas->activeView();
    QVGLViewer* other = nullptr;
    for (QVGLViewer* v : canvas->viewers())
        if (v != active)
            other = v;
    ASSERT_NE(other, nullptr) << "the quad layout has four viewers";
    ASSERT_FALSE(other->isActiveView());
    other->setDocument(doc);
    active->setDocument(doc);
    ASSERT_TRUE(at(frames(0)));
    recorder.words = 0;
    other->setCurrentTime(frames(2));
    EXPECT_TRUE(at(frames(0)));
    EXPECT_EQ(recorder.words, 0u);
    active->setCurrentTime(frames(2));
    EXPECT_TRUE(at(frames(2))) << "the active view moves the time";
}

// While one view of the window plays, a time change heard by another view
// that does not play only takes its camera into its render state: nothing
// is aborted or rendered. With nothing playing the same change renders.
TEST_F(ViewerPlaybackTest, ATimeChangeWhileAnotherViewPlaysOnlyTakesTheCamera)
{
    canvas->setSubViewLayout(7);
    loop.runUntilIdle();
    bindActiveView();
    QVGLViewer* other = nullptr;
    for (QVGLViewer* v : canvas->viewers())
        if (v != viewer)
            other = v;
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->superview(), nullptr);
    other->setRenderQueueEnabled(false);
    other->setDocument(doc);
    other->notify(0x10); // binds the render manager
    QVRenderManager* manager = scene->getRenderManager();
    ASSERT_NE(manager, nullptr);

    canvas->play(nullptr);
    ASSERT_TRUE(viewer->isPlaying());
    ASSERT_TRUE(canvas->isPlaying());
    ASSERT_FALSE(other->isPlaying());
    other->getRenderState()->eyeMatrixSet = false;
    int renders = other->postCounts().renders;
    std::uint64_t aborts = manager->getAbortCount();
    other->notify(0x1);
    EXPECT_TRUE(other->getRenderState()->eyeMatrixSet) << "the camera transform is taken";
    EXPECT_EQ(other->postCounts().renders, renders);
    EXPECT_EQ(manager->getAbortCount(), aborts);

    canvas->pause(nullptr);
    forgetJobs();
    renders = other->postCounts().renders;
    other->notify(0x1);
    EXPECT_EQ(other->postCounts().renders, renders + 1) << "nothing plays: the change renders";
}

// Headset output belongs to the active view: a toggle received by another
// pane changes nothing, not even the preference; the active view's does.
TEST_F(ViewerPlaybackTest, AHeadsetToggleReceivedByAnInactiveViewChangesNothing)
{
    canvas->setSubViewLayout(7);
    loop.runUntilIdle();
    bindActiveView();
    QVGLViewer* other = nullptr;
    for (QVGLViewer* v : canvas->viewers())
        if (v != viewer)
            other = v;
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(other->isActiveView());
    other->setDocument(doc);
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    prefs->setOutputToHMD(true);
    other->toggleRenderingToHMD(false);
    EXPECT_TRUE(prefs->getOutputToHMD()) << "an inactive view leaves the preference";
    viewer->toggleRenderingToHMD(false);
    EXPECT_FALSE(prefs->getOutputToHMD()) << "the active view switches it";
}

// Playing with sound on the null output device, which keeps no time of its
// own: the mixer's position stays where it was started.
class ViewerPlaybackSoundTest : public ViewerPlaybackTest {
protected:
    ViewerPlaybackSoundTest()
    {
        previousDevice = QVAudioMixer::getDefaultDevice();
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
        viewer->setPlayAudio(true);
        app.setCurrentDoc(doc);
        // A track for the mixer to play (it plays nothing without one).
        static const KWUUID kAudioTrackFactory(0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu);
        sound = app.createSceneNode(kAudioTrackFactory, KWString("Sound"), 0);
        if (sound)
            scene->addNode(sound, KWString(), 0, false, nullptr);
        scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(10)));
    }
    ~ViewerPlaybackSoundTest() override
    {
        canvas->pause(nullptr);
        forgetJobs();
        app.setCurrentDoc(nullptr);
        QVAudioMixer::setDefaultDevice(previousDevice);
        QVPreferenceManager::Instance()->setAudioSyncMode(previousSync);
    }
    /// Starts playing; answers the viewer's mixer, playing.
    QVAudioMixer* play()
    {
        canvas->play(nullptr);
        QVAudioMixer* mixer = viewer->getAudioMixer();
        return viewer->isPlaying() && mixer && mixer->isPlaying() ? mixer : nullptr;
    }
    /// Shows a frame of loop `epoch` as the display step does.
    void show(std::int64_t frame, std::int64_t epoch)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = frames(frame);
        result->time.epoch = epoch;
        result->image = std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kGray8, KWColorSpaceHandle());
        viewer->addRender(result);
        viewer->updateDisplayFromMainThread();
    }

    QVAudioMixer::Device previousDevice = QVAudioMixer::Device::NullManual;
    QVPreferenceManager::QVAudioSyncMode previousSync = QVPreferenceManager::Instance()->getAudioSyncMode();
    QVSceneNode* sound = nullptr;
};

// Every pass counts the sound's loops from 0, whatever the mixer counted in
// the pass before.
TEST_F(ViewerPlaybackSoundTest, EachPassCountsTheSoundsLoopsFromZero)
{
    ASSERT_NE(sound, nullptr);
    QVAudioMixer* mixer = play();
    ASSERT_NE(mixer, nullptr) << "the sound plays on the null device";
    canvas->pause(nullptr);
    forgetJobs();
    mixer->setLoopEpoch(3); // as after three loops of the sound
    canvas->setCurrentTime(frames(4));
    ASSERT_EQ(play(), mixer);
    EXPECT_EQ(mixer->getLoopEpoch(), 0);
    EXPECT_EQ(viewer->getAudioLoopCount(), 0);
}

// Sound stopped for synchronisation starts again from the play range's
// start when the first frame of the next loop is shown, not before.
TEST_F(ViewerPlaybackSoundTest, SoundStoppedForSynchronisationRestartsAtTheNextLoop)
{
    ASSERT_NE(sound, nullptr);
    setPlayMode(1);
    QVAudioMixer* mixer = play();
    ASSERT_NE(mixer, nullptr);
    show(0, 1);
    ASSERT_TRUE(mixer->isPlaying());
    mixer->stop(true, true);
    loop.runUntilIdle();
    ASSERT_FALSE(mixer->isPlaying());
    ASSERT_TRUE(mixer->getStoppedQuietly());
    show(1, 1);
    EXPECT_FALSE(mixer->isPlaying()) << "the same loop: the sound waits";
    mixer->setLoopEpoch(2);
    show(3, 2);
    EXPECT_TRUE(mixer->isPlaying()) << "loop 2 restarts the sound";
    EXPECT_EQ(CMTimeCompare(mixer->getFrameTime(), frames(0)), 0) << "from the play range's start";
    EXPECT_EQ(viewer->getAudioLoopCount(), 2);
}

// With the sync-to-picture mode, sound more than two frames ahead of the
// frame shown is stopped quietly; closer, it plays on.
TEST_F(ViewerPlaybackSoundTest, SoundRunningAheadOfThePictureIsStoppedQuietly)
{
    ASSERT_NE(sound, nullptr);
    QVPreferenceManager::Instance()->setAudioSyncMode(static_cast<QVPreferenceManager::QVAudioSyncMode>(1));
    canvas->setCurrentTime(frames(6));
    QVAudioMixer* mixer = play();
    ASSERT_NE(mixer, nullptr);
    ASSERT_EQ(CMTimeCompare(mixer->getFrameTime(), frames(6)), 0);
    show(5, 0);
    EXPECT_TRUE(mixer->isPlaying()) << "one frame ahead";
    show(3, 0);
    loop.runUntilIdle();
    EXPECT_FALSE(mixer->isPlaying()) << "three frames ahead";
    EXPECT_TRUE(mixer->getStoppedQuietly());
}

// Recording while playing on a channel with a key at every frame.
class ViewerRecordingTest : public ViewerPlaybackTest {
protected:
    ViewerRecordingTest()
    {
        camera = new QVCamera(nullptr, "Camera", 0);
        scene->addRootNodeBefore(camera, nullptr);
        scene->setPlayRange(KWTimeRange(kCMTimeZero, frames(20)));
        QVChannel3D& position = camera->getPositionChannel();
        x = dynamic_cast<QVChannel*>(position.getChildren().at(0));
        y = dynamic_cast<QVChannel*>(position.getChildren().at(1));
        for (int k = 0; k < 30; ++k) {
            x->addKeypointAt(frames(k));
            x->setValue(frames(k), k * 10.0);
            y->addKeypointAt(frames(k));
            y->setValue(frames(k), -k * 1.0);
        }
        loop.runUntilIdle();
        scene->getSettings().setAnimateFlag(true);
    }
    /// Changes x at frame 10 as a drag would and lets the viewer collect it.
    void drag(double value)
    {
        x->setValue(frames(10), value, true);
        y->setValue(frames(10), 7.0, true);
        doc->postNotification(0x8);
        loop.runUntilIdle();
    }
    std::vector<std::int64_t> keyFrames(const QVChannel& channel) const
    {
        std::vector<std::int64_t> out;
        for (std::uint64_t handle : channel.getKeyframes()) {
            CMTime t;
            double v = 0;
            channel.getKeyframe(handle, t, v);
            out.push_back(CMTimeConvertScale(t, fd.timescale, kCMTimeRoundingMethod_Default).value / fd.value);
        }
        return out;
    }
    static std::vector<std::int64_t> without(std::vector<std::int64_t> all, std::int64_t from, std::int64_t to)
    {
        std::erase_if(all, [&](std::int64_t k) { return k >= from && k <= to; });
        return all;
    }
    static std::vector<std::int64_t> range(std::int64_t from, std::int64_t to)
    {
        std::vector<std::int64_t> out;
        for (std::int64_t k = from; k <= to; ++k)
            out.push_back(k);
        return out;
    }

    QVCamera* camera = nullptr;
    QVChannel* x = nullptr;
    QVChannel* y = nullptr;
};

TEST_F(ViewerRecordingTest, TheFolderIsCollectedOnceAndOnlyWithTheRecordSwitchOn)
{
    drag(1.0);
    ASSERT_EQ(viewer->getChannelsChanged().size(), 1u) << "one entry for the position, not one per component";
    drag(2.0);
    EXPECT_EQ(viewer->getChannelsChanged().size(), 1u);
    viewer->setupChannelsForRecordingAtTime(frames(10), true);
    EXPECT_TRUE(viewer->getChannelsChanged().empty());
    scene->getSettings().setAnimateFlag(false);
    drag(3.0);
    EXPECT_TRUE(viewer->getChannelsChanged().empty());
}

TEST_F(ViewerRecordingTest, ClearingRemovesTheNextNineFramesInThePlayingDirection)
{
    const std::vector<std::int64_t> all = range(0, 29);
    struct Case {
        bool forward;
        int playMode;
        std::int64_t at;
        std::vector<std::int64_t> left;
    };
    const Case cases[] = {
        {true, 0, 10, without(all, 11, 19)},
        {false, 0, 10, without(all, 1, 9)},
        // The play range (frames 0 to 19) and the play mode do not bend the
        // walk: near the range's end it runs on past it, and in loop mode
        // nothing wraps to the range's other end.
        {true, 0, 17, without(all, 18, 26)},
        {true, 1, 17, without(all, 18, 26)},
        {false, 1, 3, without(all, 0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        for (int k = 0; k < 30; ++k) {
            x->addKeypointAt(frames(k));
            y->addKeypointAt(frames(k));
        }
        setPlayMode(c.playMode);
        drag(1.0);
        viewer->setupChannelsForRecordingAtTime(frames(c.at), c.forward);
        EXPECT_EQ(keyFrames(*x), c.left);
        EXPECT_EQ(keyFrames(*y), c.left);
    }
}

TEST_F(ViewerRecordingTest, HoldingWritesTheValueIntoTheFrameAndTheNextFour)
{
    drag(55.0);
    viewer->finishRecordingChannelsAtTime(frames(10), true);
    for (int k = 10; k <= 14; ++k)
        EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(k)), 55.0) << k;
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(15)), 150.0);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(9)), 90.0);
    EXPECT_EQ(viewer->getChannelsChanged().size(), 1u) << "holding leaves the list";

    // A channel the recording leaves alone is neither cleared nor held.
    x->setFlag(0x8000000);
    drag(66.0);
    viewer->finishRecordingChannelsAtTime(frames(20), true);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(21)), 210.0);
    viewer->setupChannelsForRecordingAtTime(frames(20), true);
    EXPECT_EQ(keyFrames(*x).size(), 30u);
}

// Playing backward the value of frame 10 goes into frames 10 down to 6; the
// folder's component without keyframes (z) is not animated and gets none.
TEST_F(ViewerRecordingTest, HoldingBackwardWritesTheFrameAndTheFourBeforeItAndLeavesAStillChannel)
{
    auto* z = dynamic_cast<QVChannel*>(camera->getPositionChannel().getChildren().at(2));
    ASSERT_NE(z, nullptr);
    ASSERT_FALSE(z->isAnimated());
    drag(55.0);
    viewer->finishRecordingChannelsAtTime(frames(10), false);
    for (int k = 6; k <= 10; ++k) {
        EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(k)), 55.0) << k;
        EXPECT_DOUBLE_EQ(y->getValueAsDouble(frames(k)), 7.0) << k;
    }
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(5)), 50.0);
    EXPECT_DOUBLE_EQ(x->getValueAsDouble(frames(11)), 110.0);
    EXPECT_EQ(z->getNumberOfKeyframes(), 0u) << "a channel that is not animated is not held";
}

// Thinning with nothing collected only tells the document that values
// changed (notification 8); a channel that the recording neither clears nor
// holds (flag 0x8000000) is thinned all the same.
TEST_F(ViewerRecordingTest, ThinningAnEmptyListOnlyPostsEightAndThinsAChannelLeftAloneByRecording)
{
    for (int k = 0; k < 30; ++k)
        x->setValue(frames(k), k * 10.0);
    viewer->setupChannelsForRecordingAtTime(frames(29), true); // empties the list, clears nothing
    ASSERT_TRUE(viewer->getChannelsChanged().empty());
    viewer->setRecordTimes(frames(0), frames(29));
    loop.runUntilIdle();
    recorder.words = 0;
    viewer->simplifyChannels();
    loop.runUntilIdle();
    EXPECT_EQ(recorder.words & 8u, 8u);
    EXPECT_EQ(keyFrames(*x).size(), 30u) << "nothing listed, nothing thinned";

    x->setFlag(0x8000000);
    drag(100.0); // the ramp's own value at frame 10
    ASSERT_EQ(viewer->getChannelsChanged().size(), 1u);
    viewer->setupChannelsForRecordingAtTime(frames(10), true);
    EXPECT_EQ(keyFrames(*x).size(), 30u) << "not cleared";
    drag(100.0);
    viewer->simplifyChannels();
    EXPECT_LT(keyFrames(*x).size(), 30u) << "but thinned";
    EXPECT_NEAR(x->getValueAsDouble(frames(15)), 150.0, 4.0);
    x->resetFlag(0x8000000);
}

TEST_F(ViewerRecordingTest, ThinningSimplifiesTheRecordedRangeAndSwapsItBackward)
{
    // A straight ramp: thinning leaves its two ends inside the range.
    for (int k = 0; k < 30; ++k)
        x->setValue(frames(k), k * 10.0);
    scene->setFlag(0x1);
    drag(100.0);
    viewer->setupChannelsForRecordingAtTime(frames(10), true);
    drag(100.0);
    viewer->setRecordTimes(frames(15), frames(5));
    viewer->setPlayForward(false);
    viewer->thinKeyframes();
    EXPECT_EQ(CMTimeCompare(viewer->getStartRecordTime(), frames(5)), 0);
    EXPECT_EQ(CMTimeCompare(viewer->getEndRecordTime(), frames(15)), 0);
    const std::vector<std::int64_t> left = keyFrames(*x);
    EXPECT_LT(left.size(), 30u);
    for (std::int64_t k : range(0, 4))
        EXPECT_NE(std::find(left.begin(), left.end(), k), left.end()) << "outside the range kept " << k;
    // (11 to 19 were cleared by the drag step.)
    for (std::int64_t k : range(20, 29))
        EXPECT_NE(std::find(left.begin(), left.end(), k), left.end()) << "outside the range kept " << k;
    EXPECT_NEAR(x->getValueAsDouble(frames(10)), 100.0, 4.0);

    // A pass that ended where it began thins the whole play range.
    viewer->setPlayForward(true);
    viewer->setupChannelsForRecordingAtTime(frames(10), true);
    drag(100.0);
    viewer->setRecordTimes(frames(7), frames(7));
    viewer->thinKeyframes();
    EXPECT_EQ(CMTimeCompare(viewer->getStartRecordTime(), frames(0)), 0);
    EXPECT_EQ(CMTimeCompare(viewer->getEndRecordTime(), frames(19)), 0);
}

// A tool that notes whether the viewer snaps while it is dragged.
class SnapWatchingTool : public QVTool {
public:
    explicit SnapWatchingTool(QVGLViewer* viewer) : QVTool(viewer, viewer, nullptr, nullptr), _viewer(viewer) {}
    KWUUID getClassID() const override { return KWUUID(0x5A5A0001u, 2u, 3u, 4u); }
    void mouseDown(const ui::Event&) override {}
    void mouseDragged(const ui::Event&) override
    {
        ++drags;
        snappedWhileDragged = _viewer->snaps()->isSnapping();
    }
    void mouseUp(const ui::Event&) override {}
    int drags = 0;
    bool snappedWhileDragged = false;

private:
    QVGLViewer* _viewer;
};

// A drag while the project plays records only with record-while-playing on:
// then the drag never snaps (the switch is as it was afterwards), the
// pending renders are stopped when a channel changed in this pass records,
// and the keys ahead of the playhead are cleared for the pass.
TEST_F(ViewerRecordingTest, ADragWhileRecordingNeverSnapsAndRestoresTheSwitch)
{
    struct Case {
        const char* what;
        bool recordWhilePlaying;
        bool snapping;
        bool leftOut; // the changed position carries the not-recorded flag
        bool cleared;
    };
    const Case cases[] = {
        {"record while playing, snapping on", true, true, false, true},
        {"record while playing, snapping off", true, false, false, true},
        {"record while playing, the position left out", true, true, true, false},
        {"playing without recording: records nothing and snaps", false, true, false, false},
    };
    QVChannelBase& position = camera->getPositionChannel();
    if (!scene->getRenderManager())
        scene->setRenderManager(new QVRenderManager(scene));
    QVRenderManager* manager = scene->getRenderManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 30; ++k) {
            x->addKeypointAt(frames(k));
            x->setValue(frames(k), k * 10.0);
        }
        if (c.recordWhilePlaying)
            scene->setFlag(0x1);
        else
            scene->resetFlag(0x1);
        if (c.leftOut)
            position.setFlag(0x8000000);
        else
            position.resetFlag(0x8000000);
        scene->setCurrentTime(frames(5));
        canvas->play(nullptr);
        ASSERT_TRUE(viewer->isPlaying());
        auto tool = std::make_shared<SnapWatchingTool>(viewer);
        viewer->setCurrentTool(tool, false);
        viewer->snaps()->setSnapping(c.snapping);
        drag(1.0); // a change before the press: the press starts a new pass
        ui::Event e;
        e.type = ui::EventType::leftMouseDown;
        e.locationInWindow = ui::Point{100, 100};
        e.clickCount = 1;
        viewer->mouseDown(e);
        ASSERT_TRUE(viewer->getChannelsChanged().empty()) << "the press empties the list";
        drag(1.0); // a change of this pass, collected by the viewer
        // (Playing without recording suppresses the record switch: nothing is
        // collected then.)
        ASSERT_EQ(viewer->getChannelsChanged().empty(), !c.recordWhilePlaying);
        const CMTime at = viewer->getCurrentTime();
        const std::int64_t frame = CMTimeConvertScale(at, fd.timescale, kCMTimeRoundingMethod_Default).value / fd.value;
        e.type = ui::EventType::leftMouseDragged;
        e.locationInWindow = ui::Point{110, 100};
        const std::uint64_t aborts = manager->getAbortCount();
        viewer->mouseDragged(e);
        ASSERT_EQ(tool->drags, 1) << "the drag reaches the tool";
        EXPECT_EQ(tool->snappedWhileDragged, c.snapping && !c.recordWhilePlaying);
        EXPECT_EQ(viewer->snaps()->isSnapping(), c.snapping) << "the switch is as it was";
        EXPECT_EQ(manager->getAbortCount() > aborts, c.cleared) << "renders stopped before clearing";
        const std::vector<std::int64_t> keys = keyFrames(*x);
        const bool cleared = std::find(keys.begin(), keys.end(), frame + 5) == keys.end();
        EXPECT_EQ(cleared, c.cleared) << "at frame " << frame;
        e.type = ui::EventType::leftMouseUp;
        viewer->mouseUp(e);
        canvas->pause(nullptr);
        forgetJobs();
    }
    position.resetFlag(0x8000000);
}

TEST_F(ViewerRecordingTest, PlayingWithoutRecordWhilePlayingSuppressesTheRecordSwitch)
{
    canvas->play(nullptr);
    EXPECT_TRUE(QVCoreGlobals::isRecordingSuppressed());
    EXPECT_FALSE(scene->getSettings().getAnimateFlag());
    canvas->pause(nullptr);
    EXPECT_FALSE(QVCoreGlobals::isRecordingSuppressed());
    EXPECT_TRUE(scene->getSettings().getAnimateFlag());

    scene->setFlag(0x1);
    canvas->play(nullptr);
    EXPECT_FALSE(QVCoreGlobals::isRecordingSuppressed());
    EXPECT_TRUE(scene->getSettings().getAnimateFlag());
}

} // namespace qvglviewerplayback_test
