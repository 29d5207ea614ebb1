// The audio mixer across threads (run under ThreadSanitizer): the engine
// renders on a thread of its own while the main thread changes levels and
// pans, deletes a track, scrubs and restarts the transport; two offline
// mixes run on two threads while the main thread edits.

#include "../CompositorObject/QVSceneCommandTestKit.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include "../CompositorObject/QVAudioTestClip.h"
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannelDecibel.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/ManualLoop.h>
#include <sonavel/QXDevice.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qvcmdtest;

namespace {

/// A minute of stereo 0.5 at 48 kHz.
std::shared_ptr<qvaudiotest::SoundClip> halfClip(std::uint32_t id)
{
    // 61 seconds of frames against the 60-second extent that SetUp gives each track, so the media
    // never runs out inside the extent. The id in the path keeps the three tracks' media apart.
    return std::make_shared<qvaudiotest::SoundClip>(
        std::vector<std::uint32_t>{2}, 61 * 48000, 48000.0,
        [](std::uint32_t, std::uint32_t, std::uint64_t) { return 0.5f; },
        ("/media/half-" + std::to_string(id) + ".wav").c_str());
}

class QVAudioMixerThreadsTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        // The loop is a member and is installed before the scene is filled, so it outlives any
        // mixer that is local to a test body.
        rt::MainLoop::install(&loop);
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
        scene->getSettings().audioSampleRate = 48000.0;
        scene->getSettings().setFrameRate(25.0, false);
        QVCacheManager::Instance()->clearAudioCache();
        for (const char* name : {"A", "B", "C"}) {
            auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, name);
            scene->addNode(track, KWString(), 0, true, nullptr);
            auto* footage = new QVFootage(nullptr, "half", 0);
            scene->addRootNodeBefore(footage, nullptr);
            footage->setClip(halfClip(track->getObjectID()));
            track->setFootage(footage, CMTimeMake(1, 25));
            track->getRootChannel()->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMake(60, 1)}, true);
            tracks.push_back(track);
        }
    }
    void TearDown() override
    {
        // The queue is drained before the cache is cleared; a job still running could otherwise
        // put a block back after the clear.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        QVCacheManager::Instance()->clearAudioCache();
        rt::MainLoop::install(nullptr);
    }

    rt::ManualLoop loop;
    std::vector<QVAudioTrack*> tracks;
};

TEST_F(QVAudioMixerThreadsTest, PlaybackWhileTheMainThreadEdits)
{
    QVAudioMixer mixer(scene.get(), 0.0);
    const std::uint32_t flags = QVAudioMixer::kPlayTimeline | QVAudioMixer::kPlayExtentGate;
    ASSERT_TRUE(mixer.openOutputDevice());
    // The engine thread keeps this one reference through the scrub and the restart, so the device
    // has to stay open until that thread is joined.
    QXDeviceRef device = mixer.getOutputDevice();
    ASSERT_TRUE(mixer.start(CMTimeMake(1, 1), CMTimeMake(50, 1), true, flags, nullptr));
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    // The engine's thread: renders until told to stop (a stopped device
    // renders nothing, so restarts in between are harmless).
    std::thread engine([&] {
        while (!done.load()) {
            QXDeviceAdvance(device, 512);
            blocks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Counts passes of the engine loop, not blocks of sound, so it also returns while the device
    // is stopped. With 10 passes counted and more = 2 it waits for 12: the 11th may have begun
    // before the call, but the 12th begins after it, so a wait of 2 covers one whole pass after
    // the edit.
    const auto waitForBlocks = [&](int more) {
        const int target = blocks.load() + more;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    // Levels run from 0 to 1.9 and pans from -50 to 45, with a new snapshot handed over at each
    // step while blocks are being rendered.
    for (int i = 0; i < 20; ++i) {
        tracks[0]->getLevelChannel().setValue(kCMTimeZero, 0.1 * i);
        tracks[1]->setPan(5.0 * i - 50.0, kCMTimeZero);
        mixer.updateSnapshots();
        waitForBlocks(2);
    }
    // The id is read before the deletion; tracks[2] stays in the vector but is not used again.
    const std::uint32_t gone = tracks[2]->getObjectID();
    scene->deleteNodes({gone}, 0, KWString("Delete"), 0, false);
    mixer.updateSnapshots();
    waitForBlocks(4);
    mixer.scrub(CMTimeMake(3, 1), kCMTimeZero, false, flags, nullptr, 5.0);
    for (int i = 0; i < 5; ++i) {
        mixer.resetScrubTime(CMTimeMake(3 + i, 1));
        waitForBlocks(2);
    }
    mixer.stopScrub(false, false);
    // EXPECT is used while the engine thread runs: a failed ASSERT would return and destroy a
    // joinable std::thread, which ends the process. If a stop is still pending, the restart
    // completes on the main loop, so the loop runs before isPlaying is read.
    EXPECT_TRUE(mixer.restart(CMTimeMake(2, 1), CMTimeMake(50, 1), true, flags, nullptr));
    loop.runUntilIdle();
    EXPECT_TRUE(mixer.isPlaying());
    waitForBlocks(4);
    EXPECT_TRUE(mixer.stop(true, true));
    // The thread uses done, blocks and device by reference, so it is joined before any of them
    // goes out of scope.
    done.store(true);
    engine.join();
    loop.runUntilIdle();
    EXPECT_TRUE(mixer.getStoppedQuietly());
}

TEST_F(QVAudioMixerThreadsTest, TwoOfflineMixesOnTwoThreads)
{
    QVAudioMixer first(scene.get(), 48000.0), second(scene.get(), 48000.0);
    for (QVAudioMixer* m : {&first, &second}) {
        m->setLive(false);
        ASSERT_TRUE(m->createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    }
    std::atomic<bool> failed{false};
    // Each thread has a mixer and a buffer of its own. They share the flag, hence the atomic, and
    // the scene's tracks. 40 blocks of 4096 frames are 163840 frames, about 3.4 s, well inside the
    // extent.
    const auto mixAll = [&failed](QVAudioMixer* m) {
        std::vector<float> buffer(4096 * 2);
        for (std::uint64_t block = 0; block < 40; ++block)
            if (!m->getSampleData(block * 4096, 4096, 2, 48000.0, 4, buffer.data(), true))
                failed.store(true);
    };
    std::thread a(mixAll, &first), b(mixAll, &second);
    // Each mixer holds its own snapshots, so every edit is handed to both. The samples are not
    // compared, because which block sees which level depends on timing.
    for (int i = 0; i < 20; ++i) {
        tracks[0]->getLevelChannel().setValue(kCMTimeZero, 0.05 * i);
        first.updateSnapshots();
        second.updateSnapshots();
    }
    a.join();
    b.join();
    EXPECT_FALSE(failed.load());
}

} // namespace
