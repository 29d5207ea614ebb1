/*
 * Runs the playback scheduler against a real scene and frame queue, with a sink that records jobs
 * instead of rendering them. The scheduler takes times from a clock, fills free queue slots and
 * hands a builder job and a prefetch job per frame to the sink, so the number of slots bounds what
 * a test sees. Tests call waitUntilIdle before they look at the recorded jobs, because scheduling
 * happens on another thread. The last test adds a headset runtime and a second client to check how
 * mirrored playback shares its jobs.
 */
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVEveryFramePlaybackClock.h>
#include <Talvex/RenderEngine/QVFrameQueue.h>
#include <Talvex/RenderEngine/QVHMDRender.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVPlaybackScheduler.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/RenderEngine/QVTimeStrategy.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHMDRender.h>
#include <kernwell/KWPtr.h>
#include <nimbrel/queue/NBRenderJob.h>
#include <nimbrel/queue/NBUserJob.h>
#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

CMTime psFrame(CMTimeValue n, CMTimeEpoch epoch = 0) { return CMTimeMakeWithEpoch(n, 1, epoch); }

/// Answers as a playing viewer; records the times it is asked parameters for.
class PlayingClient : public QVRenderClient {
public:
    explicit PlayingClient(bool looping) : _looping(looping) {}
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>*) override {}
    void renderNodeCancelled(const CMTime*, void*) override {}
    // Runs during scheduling, off the test's thread, hence the lock. Returning true lets the frame
    // go ahead; the parameters are left as they came.
    bool getRenderRequestRenderParams(QVRenderParams*, CMTime time) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        asked.push_back(time);
        return true;
    }
    std::optional<bool> isPlaying() const override { return true; }
    // Decides what a wrap does: with false the scheduler ends at the first wrapped frame, with
    // true it carries on into the next epoch.
    std::optional<bool> isLooping() const override { return _looping; }

    std::mutex mutex;
    std::vector<CMTime> asked;

private:
    bool _looping;
};

/// Records the jobs the scheduler enqueues; tests wait for a count.
struct RecordingSink {
    // The callbacks capture this object, so it must outlive the scheduler that holds them. As a
    // fixture member it does, since the schedulers are locals of the tests.
    QVPlaybackScheduler::JobSink sink()
    {
        return {[this](NBRenderJob* job) {
                    std::lock_guard<std::mutex> guard(mutex);
                    auto* builder = dynamic_cast<QVNBBuilderJob*>(job);
                    // A job of another type is still counted, with an invalid time and a false
                    // playback flag, so it upsets the expected lists instead of passing unnoticed.
                    // Such a job adds no entry to the headset details.
                    builderTimes.push_back(builder ? builder->getTime() : kCMTimeInvalid);
                    playbackFlags.push_back(builder && builder->isPlaybackFrame);
                    if (builder)
                        jobs.push_back(Job{builder->getParams().getFlag4(), builder->getParams().state.fullViewRender,
                                           builder->userData, builder->GetVirtualScreen(),
                                           builder->getSecondClient().get()});
                    changed.notify_all();
                },
                [this](NBUserJob*) {
                    std::lock_guard<std::mutex> guard(mutex);
                    ++prefetchJobs;
                    changed.notify_all();
                }};
    }
    // Takes the lock itself, so it must not be called by a thread that already holds this mutex.
    std::size_t builders()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return builderTimes.size();
    }

    /// What a builder job carries for a headset.
    struct Job {
        bool combined;
        bool fullView;
        void* userData;
        int virtualScreen;
        // Kept as a bare address to compare with the expected client; the tests do not dereference
        // it.
        QVRenderClient* secondClient;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job> jobs;
    std::vector<CMTime> builderTimes;
    std::vector<bool> playbackFlags;
    int prefetchJobs = 0;
};

/// The headset output's render client: its canvas and headset screens.
class HeadsetClient : public QVRenderClient {
public:
    // Equal screens let both clients share one plain job, while different screens lead to a
    // combined render.
    HeadsetClient(int canvas, int current) : _canvas(canvas), _current(current) {}
    void renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>*) override {}
    void renderNodeCancelled(const CMTime*, void*) override {}
    std::optional<std::int32_t> canvasVirtualScreen() const override { return _canvas; }
    std::optional<std::int32_t> currentVirtualScreen() const override { return _current; }

private:
    int _canvas, _current;
};

/// A headset whose checks pass and that shows nothing.
class QuietHeadset : public KWHMDRuntime {
public:
    // The size is arbitrary for these tests, which look at jobs and not at pixels.
    int width() const override { return 32; }
    int height() const override { return 16; }
    KWColorSpaceHandle colorSpaceGamma() const override { return KWColorSpaceCache::sRGB(); }
    // Zero from both checks and true from initialize let setRenderingToHMD(true) succeed, which
    // the mirroring test requires before it goes on.
    int checkRequirements() override { return 0; }
    int checkGPU(void*) override { return 0; }
    bool initialize(KWHMDRender&) override { return true; }
    void startThreads(KWHMDRender&) override {}
    void stopThreads() override {}
    void shutdown() override {}
};

class PlaybackSchedulerTest : public ::testing::Test {
protected:
    PlaybackSchedulerTest()
    {
        scene.getSettings().setFrameRate(1.0, false);
        // The scene is longer than the play range, 0-199 against 0-99, so a prefetch that wraps at
        // 100 shows that the play range is the one used.
        scene.setTimeRange(KWTimeRange(psFrame(0), psFrame(200)));
        scene.setPlayRange(KWTimeRange(psFrame(0), psFrame(100)));
    }

    std::unique_ptr<QVPlaybackScheduler> makeScheduler(QVRenderClient* client)
    {
        // The null viewer state and null second client leave headset mirroring out, so the tests
        // built on this see jobs for a single client.
        return std::make_unique<QVPlaybackScheduler>(queue, std::make_shared<QVIdentityTimeStrategy>(), nullptr,
                                                     nullptr, client, nullptr, sink.sink());
    }

    /// Fills the placeholder of `n` and pulls it, freeing one slot.
    void showFrame(const CMTime& time)
    {
        auto result = std::make_shared<QVRenderResult>();
        result->time = time;
        queue->insertFrame(result, time);
        ASSERT_NE(queue->pullFrame(time), nullptr);
    }

    QVScene scene{nullptr};
    // Four slots: a scheduler that is started and not stopped by a wrap enqueues four frames and
    // then waits for one to be pulled.
    std::shared_ptr<QVFrameQueue> queue = std::make_shared<QVFrameQueue>(1.0, 4);
    RecordingSink sink;
};

} // namespace

TEST_F(PlaybackSchedulerTest, OneBuilderAndOnePrefetchJobPerFreeSlot)
{
    KWPtr<PlayingClient> client(new PlayingClient(true));
    auto scheduler = makeScheduler(client.get());
    scheduler->waitUntilIdle();
    // Free slots alone cause no work; nothing is scheduled before start.
    EXPECT_EQ(sink.builders(), 0u);

    queue->setForward(true);
    scheduler->start(std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(0), true), &scene);
    scheduler->waitUntilIdle();
    EXPECT_EQ(sink.builders(), 4u);
    EXPECT_EQ(sink.prefetchJobs, 4);
    EXPECT_FALSE(queue->hasAvailableSlot());

    // Pulling frame 0 frees one slot, which brings exactly one more frame, number 4, and one more
    // prefetch.
    showFrame(psFrame(0));
    scheduler->waitUntilIdle();
    EXPECT_EQ(sink.builders(), 5u);
    EXPECT_EQ(sink.prefetchJobs, 5);
    // Read without the sink's lock, which relies on waitUntilIdle having returned and on no slot
    // being freed since.
    EXPECT_EQ(sink.builderTimes, (std::vector<CMTime>{psFrame(0), psFrame(1), psFrame(2), psFrame(3), psFrame(4)}));
    EXPECT_EQ(sink.playbackFlags, std::vector<bool>(5, true));
    // Per psFrame: the prefetch time 34 frames ahead, then the psFrame itself.
    ASSERT_GE(client->asked.size(), 2u);
    // 0 + 34 lies inside the play range 0-99, so no wrap enters into this value.
    EXPECT_EQ(client->asked[0], psFrame(34));
    EXPECT_EQ(client->asked[1], psFrame(0));

    // Stop does not wake the thread: a freed slot stays free.
    scheduler->stop();
    showFrame(psFrame(1));
    scheduler->waitUntilIdle();
    EXPECT_EQ(sink.builders(), 5u);
    EXPECT_TRUE(queue->hasAvailableSlot());
}

TEST_F(PlaybackSchedulerTest, ASlotFreedWithoutASignalIsStillFilled)
{
    // A slot can free itself between the scheduler's test and its wait, so
    // that its signal wakes nobody; removing a placeholder, which never
    // signals, stands for that.
    KWPtr<PlayingClient> client(new PlayingClient(true));
    auto scheduler = makeScheduler(client.get());
    scheduler->start(std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(0), true), &scene);
    scheduler->waitUntilIdle();
    ASSERT_EQ(sink.builders(), 4u);
    queue->removePlaceholder(psFrame(2));
    scheduler->waitUntilIdle();
    // No signal announced this slot, so the count would stay at 4 if the scheduler relied on
    // signals alone.
    EXPECT_EQ(sink.builders(), 5u);
    EXPECT_FALSE(queue->hasAvailableSlot());
}

TEST_F(PlaybackSchedulerTest, AWrapWithoutLoopingEndsSchedulingAndALaterStartResumes)
{
    // A length of 2 leaves frames 10 and 11. The clock's third time is 10 in epoch 1, a wrap, and
    // without looping that frame is not enqueued, so two of the four slots stay free.
    scene.setPlayRange(KWTimeRange(psFrame(10), psFrame(2)));
    KWPtr<PlayingClient> client(new PlayingClient(false));
    auto scheduler = makeScheduler(client.get());
    scheduler->start(std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(10), true), &scene);
    scheduler->waitUntilIdle();
    EXPECT_EQ(sink.builderTimes, (std::vector<CMTime>{psFrame(10), psFrame(11)}));
    EXPECT_FALSE(scheduler->isRunning());
    EXPECT_TRUE(queue->hasAvailableSlot());

    scheduler->start(std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(10), true), &scene);
    scheduler->waitUntilIdle();
    // The sink's count runs on across starts: two frames from the first and two from the second.
    EXPECT_EQ(sink.builders(), 4u);
}

TEST_F(PlaybackSchedulerTest, LoopingSchedulesTheWrappedFrameWithTheNextEpoch)
{
    scene.setPlayRange(KWTimeRange(psFrame(10), psFrame(3)));
    KWPtr<PlayingClient> client(new PlayingClient(true));
    auto scheduler = makeScheduler(client.get());
    scheduler->start(std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(11), true), &scene);
    scheduler->waitUntilIdle();
    // The range holds 10, 11 and 12, so the four slots take 11, 12, then 10 and 11 of the next
    // pass. Frame 11 is queued twice, and its epoch is what tells the two apart.
    EXPECT_EQ(sink.builderTimes, (std::vector<CMTime>{psFrame(11), psFrame(12), psFrame(10, 1), psFrame(11, 1)}));
    // The render parameters are asked for epoch 0, the prefetch inside the range.
    for (const CMTime& t : client->asked)
        EXPECT_EQ(t.epoch, 0);
}

TEST_F(PlaybackSchedulerTest, PrefetchLoopsInsideThePlayRange)
{
    // The prefetch looks 34 frames ahead and wraps at 100: 90 + 34 = 124 becomes 24, and 70 + 34 =
    // 104 becomes 4. The result has epoch 0 both when the input carried epoch 3 and when the
    // addition itself wrapped.
    const struct {
        CMTime time;
        CMTime expected;
    } cases[] = {{psFrame(90), psFrame(24)}, {psFrame(0), psFrame(34)}, {psFrame(70, 3), psFrame(4)}};
    for (const auto& c : cases)
        EXPECT_EQ(QVPlaybackScheduler::prefetchTime(c.time, &scene), c.expected);
}

// Start, stop, freed slots and destruction on the scheduler thread against the
// main thread, many times over; run under ThreadSanitizer by scripts/test-sanitizer.
TEST_F(PlaybackSchedulerTest, StartStopAndDestructionRepeatCleanly)
{
    KWPtr<PlayingClient> client(new PlayingClient(true));
    for (int round = 0; round < 1000; ++round) {
        auto scheduler = makeScheduler(client.get());
        // The queue is shared by all rounds, so placeholders left by the previous scheduler must
        // go before the new one starts, or it would find no free slot.
        queue->clear();
        queue->setForward(true);
        auto clock = std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(0), true);
        scheduler->start(clock, &scene);
        // The two conditions combine differently over six rounds: round 0 waits and stops, round 1
        // does neither, round 2 just stops and round 3 just waits. Rounds without a stop destroy a
        // scheduler that was never told to end.
        if (round % 3 == 0) {
            // Frame 0 must have its placeholder before showFrame can fill and pull it.
            scheduler->waitUntilIdle();
            showFrame(psFrame(0));
        }
        if (round % 2 == 0)
            scheduler->stop();
        scheduler.reset();
        // The slots themselves stay, filled or empty, so their number must still be the capacity
        // of 4.
        ASSERT_TRUE(queue->getSlots().size() == 4u);
    }
}

TEST_F(PlaybackSchedulerTest, MirroringAHeadsetRendersFullViewFramesForBothClients)
{
    // The loop and the interaction are installed before headset rendering is switched on, and at
    // the end they are removed last.
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    KWHMDRender::setRuntime(std::make_shared<QuietHeadset>());
    ASSERT_TRUE(QVHMDRender::instance()->setRenderingToHMD(true));

    struct Case {
        const char* what;
        int canvasScreen, headsetScreen;
        bool combined;
        int jobScreen;
    };
    // One screen: both clients share the job; two: one combined render on
    // the canvas's screen.
    const Case cases[] = {{"one screen", 0, 0, false, NBRenderJob::kDontCare},
                          {"two screens", 1, 0, true, 1}};
    // One run of a scheduler for the two clients from frame 0, its jobs
    // recorded afresh.
    const auto playOnce = [&](QVViewerState& state, PlayingClient* client, HeadsetClient* headset) {
        {
            // The lock must be released before the scheduler starts: its sink takes the same
            // mutex, so holding it through waitUntilIdle would block both threads.
            std::lock_guard<std::mutex> guard(sink.mutex);
            sink.jobs.clear();
        }
        // A fresh queue with two slots limits each run to two jobs, which is why the checks below
        // can ask for exactly two.
        auto queue2 = std::make_shared<QVFrameQueue>(1.0, 2);
        auto scheduler = std::make_unique<QVPlaybackScheduler>(queue2, std::make_shared<QVIdentityTimeStrategy>(),
                                                               nullptr, &state, client, headset, sink.sink());
        queue2->setForward(true);
        scheduler->start(std::make_shared<QVEveryFramePlaybackClock>(&scene, psFrame(0), true), &scene);
        scheduler->waitUntilIdle();
        scheduler.reset();
    };
    for (const Case& c : cases) {
        KWPtr<PlayingClient> client(new PlayingClient(true));
        KWPtr<HeadsetClient> headset(new HeadsetClient(c.canvasScreen, c.headsetScreen));
        QVViewerState state;
        state.setMirrorHMD(true);
        playOnce(state, client.get(), headset.get());
        // Taken after playOnce, which locks this mutex itself; a std::mutex must not be locked
        // twice by one thread.
        std::lock_guard<std::mutex> guard(sink.mutex);
        ASSERT_EQ(sink.jobs.size(), 2u) << c.what;
        for (const RecordingSink::Job& job : sink.jobs) {
            EXPECT_TRUE(job.fullView) << c.what;
            EXPECT_EQ(job.combined, c.combined) << c.what;
            // A shared job leaves the choice of screen open, while a combined one is tied to the
            // canvas's screen: 1 in the second case, not the headset's 0.
            EXPECT_EQ(job.virtualScreen, c.jobScreen) << c.what;
            EXPECT_EQ(job.secondClient, headset.get()) << c.what;
            EXPECT_NE(job.userData, nullptr) << c.what;
        }
        // One tag for every mirroring job of a scheduler.
        EXPECT_EQ(sink.jobs[0].userData, sink.jobs[1].userData) << c.what;
    }

    // Without mirroring the headset client is left out.
    {
        KWPtr<PlayingClient> client(new PlayingClient(true));
        KWPtr<HeadsetClient> headset(new HeadsetClient(0, 0));
        // Headset rendering is still on and a headset client is still passed; the mirror flag, not
        // set here, is what differs from the one-screen case.
        QVViewerState state;
        playOnce(state, client.get(), headset.get());
        std::lock_guard<std::mutex> guard(sink.mutex);
        ASSERT_EQ(sink.jobs.size(), 2u);
        for (const RecordingSink::Job& job : sink.jobs) {
            EXPECT_FALSE(job.fullView);
            EXPECT_FALSE(job.combined);
            EXPECT_EQ(job.secondClient, nullptr);
            EXPECT_EQ(job.userData, nullptr);
        }
    }

    // Rendering is switched off and the instance released while the runtime is still set, and the
    // runtime is cleared after that.
    QVHMDRender::instance()->setRenderingToHMD(false);
    QVHMDRender::releaseInstance();
    KWHMDRender::setRuntime(nullptr);
    // The clients' last references go on the main thread.
    loop.runUntilIdle();
    rt::Interaction::install(nullptr);
    rt::MainLoop::install(nullptr);
}
