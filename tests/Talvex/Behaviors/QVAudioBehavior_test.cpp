// The audio behaviour in a scene: analysis chains on the render queue over a
// synthetic sine clip (completed, cancelled, restarted, deleted while a
// job runs), the hand-over of measures to the main thread, the derivation of
// Value, the applying modes, the Graph Range clamps and the reading of old
// project files.

#include "../CompositorObject/QVSceneCommandTestKit.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include "../CompositorObject/QVAudioTestClip.h"
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <kernwell/KWAudioBuffer.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/ManualLoop.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <map>
#include <thread>

using namespace qvcmdtest;

namespace {

/// A sine of `frequency` and `amplitude` on every channel, `seconds` long
/// at `rate`.
std::shared_ptr<qvaudiotest::SoundClip> sineClip(double frequency, double amplitude, double rate, double seconds)
{
    // The lambda captures by value, because the clip keeps it and calls it after this function has
    // returned. It ignores its first two arguments, which is why all channels carry the same tone.
    return std::make_shared<qvaudiotest::SoundClip>(
        std::vector<std::uint32_t>{2}, static_cast<std::uint64_t>(seconds * rate), rate,
        [=](std::uint32_t, std::uint32_t, std::uint64_t f) {
            return static_cast<float>(amplitude * std::sin(6.283185307179586 * frequency * double(f) / rate));
        },
        "/media/sine.wav");
}

// A two second scene with a picture that carries the behaviour, a track that plays the sine, and
// the scene's master track as the usual source. Jobs run on the real render queue, while
// main-thread work waits in a loop that the test runs by hand.
class QVAudioBehaviorTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        // Installed before anything else is made, so that whatever is posted to the main loop
        // lands in this one and runs only when the test asks for it.
        rt::MainLoop::install(&loop);
        scene->getSettings().audioSampleRate = 48000.0;
        scene->getSettings().audioChannels = 2;
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        layer = rootGroup("Layer");
        picture = element(layer, "Picture");
        track = make<QVAudioTrack>(kCmdAudioTrackClass, "Sound");
        scene->addNode(track, KWString(), 0, true, nullptr);
        // Four seconds of sound for a two second scene, so the clip itself does not end inside the
        // analysed range.
        clip = sineClip(1000.0, 0.5, 48000.0, 4.0);
        auto* footage = new QVFootage(nullptr, "sine", 0);
        scene->addRootNodeBefore(footage, nullptr);
        footage->setClip(clip);
        track->setFootage(footage, CMTimeMake(1, 30));
        track->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
            master = *it;
        // A fatal failure in SetUp keeps the test body from running, so the tests can use master
        // without checking it.
        ASSERT_NE(master, nullptr);
        master->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        // The cache manager is a singleton and outlives a single test, so audio cached earlier is
        // dropped here.
        QVCacheManager::Instance()->clearAudioCache();
    }
    void TearDown() override
    {
        // Tests that delete the behaviour themselves must set the pointer back to null, or it
        // would be deleted twice here.
        if (behavior) {
            picture->removeBehavior(behavior);
            delete behavior;
            behavior = nullptr;
        }
        // The order matters: a job that is still finishing may post to the main loop, so the queue
        // is emptied first and the loop after it. The loop is uninstalled last, since it is a
        // member that goes with the fixture.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        QVCacheManager::Instance()->clearAudioCache();
        rt::MainLoop::install(nullptr);
    }

    // Adds a behaviour that covers the whole two seconds and takes the master track as its source.
    // The caller has to remove and delete it, or store it in the behavior member and leave that to
    // TearDown.
    QVAudioBehavior* addBehavior(QVSceneNode* to)
    {
        auto* b = new QVAudioBehavior(&qvnodetest::behaviorFactory(), KWString("Audio"), 0);
        to->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 1)));
        b->getSourceChannel().setObjectID(master->getObjectID());
        return b;
    }

    /// Lets the queue finish each frame's job and the main loop take its
    /// report (which queues the next frame) until the analysis is over.
    bool waitForAnalysis(QVAudioBehavior* b)
    {
        // One turn advances the chain by a frame: the job finishes on the queue, then its report
        // on the main loop starts the next one. Waiting for the queue alone would stop after one
        // frame.
        while (b->isAnalysisRunning()) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
        }
        // Delivers what the last turn may still have posted, so that callers see the final keys.
        loop.runUntilIdle();
        return true;
    }

    // Returns a copy, so a later change to the curve does not alter keys that a test has already
    // taken.
    static std::vector<QVKeyframe> keysOf(QVChannel& channel) { return channel.getCurve()->getKeyframes(); }

    rt::ManualLoop loop;
    QVGroup* layer = nullptr;
    CmdTestElement* picture = nullptr;
    QVAudioTrack* track = nullptr;
    QVAudioMasterTrack* master = nullptr;
    // Removed and deleted by TearDown when it is not null.
    QVAudioBehavior* behavior = nullptr;
    std::shared_ptr<qvaudiotest::SoundClip> clip;
};

TEST_F(QVAudioBehaviorTest, FullRangeAnalysisKeysTheTrackAndDerivesValue)
{
    behavior = addBehavior(picture);
    // Smoothness 0: Value keeps one key a frame.
    behavior->getSmoothnessChannel().setValue(kCMTimeZero, 0u);
    // Decides where the results go: with the full range the measures become keys of the master
    // track, otherwise keys of the behaviour's own frequency channels.
    ASSERT_TRUE(behavior->isFullRange());
    // Only starts the chain. The keys appear while waitForAnalysis() runs the queue and the loop.
    ASSERT_TRUE(behavior->initAudioProcessing());
    ASSERT_TRUE(waitForAnalysis(behavior));
    // 2 s at 25 fps, plus the frame after the end: one key per frame.
    const auto amplitude = keysOf(*master->getKeyAmplitudeChannel(0));
    // 2 s × 25 fps = 50 frames, plus the one after the end. The size is asserted because the code
    // below indexes into the list.
    ASSERT_EQ(amplitude.size(), 51u);
    for (std::size_t i = 0; i < amplitude.size(); ++i) {
        EXPECT_EQ(CMTimeCompare(amplitude[i].time, CMTimeMake(static_cast<std::int64_t>(i), 25)), 0) << i;
        // RMS mix of two channels of a 0.5 sine: sqrt((0.125 + 0.125) / 1).
        // The frame after the end lies past the track's time extent: only the
        // track's 50-sample fade-out sounds there.
        if (i + 1 < amplitude.size())
            EXPECT_NEAR(amplitude[i].value, 0.5, 0.01) << "stereo mix RMS at " << i;
        else
            EXPECT_LT(amplitude[i].value, 0.06) << "after the track's end";
    }
    const auto peaks = keysOf(*master->getKeyPeakChannel(1));
    ASSERT_EQ(peaks.size(), 51u);
    // The peak equals the amplitude of the sine. At 48 samples a period the crest falls on a
    // sample, and a frame of 1920 samples holds 40 periods.
    EXPECT_NEAR(peaks[10].value, 0.5, 0.01);
    // The first analysis of a source runs the graph pass: its maxima are set.
    EXPECT_GT(behavior->getMaxFrequencyPeakChannel(0).getValueAsDouble(kCMTimeZero), 0.0);
    // Value: peaks divided by the largest band peak, within 0..1.
    const auto value = keysOf(behavior->getValueChannel());
    // One Value key per analysed frame holds only because Smoothness was set to 0 above; other
    // settings thin the keys out.
    ASSERT_EQ(value.size(), 51u);
    for (const auto& k : value) {
        EXPECT_GE(k.value, 0.0);
        EXPECT_LE(k.value, 1.0);
    }
    EXPECT_FALSE(behavior->isAnalysisRunning());
}

TEST_F(QVAudioBehaviorTest, FrequencyAnalysisKeepsOnlyTheBand)
{
    behavior = addBehavior(picture);
    struct Case {
        std::uint32_t low, high;
        double expectedRms;
    };
    // The stereo stream passes the one filter interleaved, so the 1 kHz tone
    // (the same on both channels) reaches it as 500 Hz: inside 300..700 Hz,
    // far outside 5..8 kHz.
    for (const Case& c : {Case{300, 700, 0.5}, Case{5000, 8000, 0.0}}) {
        // Both ranges run on the same behaviour, so the second analysis has to replace the keys of
        // the first: the count stays 51.
        behavior->getLowFrequencyChannel().setValue(kCMTimeZero, c.low);
        behavior->getHighFrequencyChannel().setValue(kCMTimeZero, c.high);
        ASSERT_FALSE(behavior->isFullRange());
        ASSERT_TRUE(behavior->initAudioProcessing());
        ASSERT_TRUE(waitForAnalysis(behavior));
        const auto rms = keysOf(behavior->getFrequencyChannel(0));
        ASSERT_EQ(rms.size(), 51u);
        // Frame 25 is at 1 s, in the middle of the range, away from the start of the filter and
        // from the fade at the end. Inside the band the mix RMS is that of the unfiltered tone,
        // √(0.125 + 0.125) = 0.5.
        EXPECT_NEAR(rms[25].value, c.expectedRms, 0.08) << c.low << ".." << c.high;
    }
}

TEST_F(QVAudioBehaviorTest, CancelledChainStopsAndARestartCompletes)
{
    behavior = addBehavior(picture);
    behavior->getSmoothnessChannel().setValue(kCMTimeZero, 0u);
    // Leaves the full range, so the results are keyed on the behaviour itself, where the checks
    // below count them.
    behavior->getLowFrequencyChannel().setValue(kCMTimeZero, 100u);
    ASSERT_TRUE(behavior->initAudioProcessing());
    // Cancelled straight after the start, while the first job may be waiting, running or already
    // done.
    behavior->cancelAnalysis();
    EXPECT_FALSE(behavior->isAnalysisRunning());
    // Lets the job in flight finish and its report arrive before the keys are counted. Otherwise a
    // late report could still change the count afterwards.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    // How many frames got through depends on timing, so the only firm statement is that the chain
    // did not reach all 51.
    const std::size_t afterCancel = behavior->getFrequencyChannel(0).getNumberOfKeyframes();
    EXPECT_LT(afterCancel, 51u) << "no completion of a cancelled chain";
    // Value is derived when a chain completes, so a cancelled one leaves it without keys.
    EXPECT_EQ(behavior->getValueChannel().getNumberOfKeyframes(), 0u);
    // The old chain's late reports change nothing; a new chain completes.
    ASSERT_TRUE(behavior->initAudioProcessing());
    ASSERT_TRUE(waitForAnalysis(behavior));
    EXPECT_EQ(behavior->getFrequencyChannel(0).getNumberOfKeyframes(), 51u);
    EXPECT_EQ(behavior->getValueChannel().getNumberOfKeyframes(), 51u);
}

TEST_F(QVAudioBehaviorTest, ConcurrentChainsCancelledRestartedAndDeleted)
{
    // Deleting a behaviour whose chain is running: the job in flight
    // finishes its frame, nothing later reaches the behaviour.
    for (int round = 0; round < 6; ++round) {
        // Held in a local and not in the behavior member, because the loop deletes it itself and
        // TearDown must not do so again.
        auto* b = addBehavior(picture);
        b->getLowFrequencyChannel().setValue(kCMTimeZero, 200u + round);
        ASSERT_TRUE(b->initAudioProcessing());
        // A sleep of 0 to 5 ms lets the chain get to a different point in each round before it is
        // disturbed.
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        // Even rounds cancel and restart at once, so a job of the old chain may still be running
        // when the new chain begins.
        if (round % 2 == 0) {
            b->cancelAnalysis();
            ASSERT_TRUE(b->initAudioProcessing());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        picture->removeBehavior(b);
        delete b;
        // Reports posted before the deletion are delivered now, after the behaviour is gone. They
        // have to recognise this and do nothing.
        loop.runUntilIdle();
    }
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    // There is no result to compare: what counts is that the rounds end without a crash or a hang.
    SUCCEED();
}

TEST_F(QVAudioBehaviorTest, TransientsSitTwoFramesAfterTheirKeyAndReplaceEarlierOnes)
{
    behavior = addBehavior(picture);
    // No analysis runs here, so the source is looked up directly and the input keys are written by
    // hand.
    behavior->lookUpSource();
    // Property 1 selects the transients.
    behavior->getPropertyChannel().setValue(kCMTimeZero, 1.0);
    QVChannelDouble& peaks = behavior->getFrequencyPeakChannel(0);
    QVChannelDouble& transients = behavior->getTransientChannel(0);
    // An earlier detection's key at a frame the new one does not write.
    transients.getCurve()->setKeyframe(CMTimeMake(33, 25), 0.9);
    // Input keys at frames 0..19 (25 fps) with one loud frame, key 5.
    for (int i = 0; i < 20; ++i)
        peaks.getCurve()->setKeyframe(CMTimeMake(i, 25), i == 5 ? 1.0 : 0.1);
    // Replaces the whole content of the transient channel from the peak keys, so keys left by an
    // earlier run disappear even at frames that the new run does not write.
    behavior->postProcessTransients();
    const auto keys = keysOf(transients);
    // The start entry at 0 and the one transient. The key at frame 33 would make it three.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(CMTimeCompare(keys[0].time, kCMTimeZero), 0);
    EXPECT_EQ(CMTimeCompare(keys[1].time, CMTimeMake(7, 25)), 0) << "input key 5 plus two frames";
    EXPECT_EQ(keys[1].value, 1.0);
}

TEST_F(QVAudioBehaviorTest, ApplyModes)
{
    behavior = addBehavior(picture);
    behavior->getValueChannel().setValue(kCMTimeZero, 0.25);
    behavior->getScaleChannel().setValue(kCMTimeZero, 4.0);
    struct Case {
        int mode;
        double expected;
    };
    // Value times Scale is 0.25 × 4 = 1. Mode 0 therefore gives 10 + 1 and mode 1 gives 10 − 1,
    // while mode 2 stays at 10, as multiplying by 1 does.
    for (const Case& c : {Case{0, 11.0}, Case{1, 9.0}, Case{2, 10.0}, Case{3, 11.0}}) {
        behavior->getApplyModeChannel().setValue(kCMTimeZero, c.mode);
        EXPECT_DOUBLE_EQ(behavior->solveNode(0, CMTimeMake(1, 25), 0, 10.0), c.expected) << "mode " << c.mode;
    }
    // Outside the behaviour's extent the value passes.
    behavior->getApplyModeChannel().setValue(kCMTimeZero, 0);
    // addBehavior() sets an extent of two seconds, so 3 s lies outside it and the 11 of mode 0 is
    // not applied.
    EXPECT_DOUBLE_EQ(behavior->solveNode(0, CMTimeMake(3, 1), 0, 10.0), 10.0);
}

TEST_F(QVAudioBehaviorTest, NoSourceLeavesValueAtZero)
{
    behavior = addBehavior(picture);
    behavior->getSourceChannel().setObjectID(0);
    // Without a source no chain is started, so there is nothing to wait for.
    EXPECT_FALSE(behavior->initAudioProcessing());
    EXPECT_EQ(behavior->getValueChannel().getNumberOfKeyframes(), 0u);
    // Value without keys is 0, so the behaviour leaves the input of 7 as it is.
    EXPECT_DOUBLE_EQ(behavior->solveNode(0, CMTimeMake(1, 25), 0, 7.0), 7.0);
}

TEST_F(QVAudioBehaviorTest, GraphRangeClampsTheFrequencies)
{
    behavior = addBehavior(picture);
    struct Case {
        int range;
        std::uint32_t low, high;
        std::uint32_t expectedLow, expectedHigh;
    };
    // In the third row both frequencies lie above the range 11..141. Low goes to the lower limit
    // and high to the upper one; moving each to its nearest limit would put both at 141 and leave
    // a band without width.
    const std::vector<Case> cases = {
        {2, 50, 5000, 141, 1778},
        {2, 200, 1000, 200, 1000}, // inside: unchanged
        {1, 500, 500, 11, 141},
        {3, 11, 22050, 1778, 22050},
        {0, 50, 5000, 50, 5000},   // full range leaves both alone
    };
    for (const Case& c : cases) {
        behavior->getLowFrequencyChannel().setValue(kCMTimeZero, c.low);
        behavior->getHighFrequencyChannel().setValue(kCMTimeZero, c.high);
        behavior->getGraphRangeChannel().setValue(kCMTimeZero, c.range);
        // Setting Graph Range through the channel is not relied on to clamp anything; the clamp is
        // called directly, after both frequencies and the range are in place.
        behavior->clampFrequenciesToGraphRange();
        EXPECT_EQ(behavior->getLowFrequencyChannel().getValueAsUint(kCMTimeZero), c.expectedLow) << c.range;
        EXPECT_EQ(behavior->getHighFrequencyChannel().getValueAsUint(kCMTimeZero), c.expectedHigh) << c.range;
    }
}

TEST_F(QVAudioBehaviorTest, PropertyZeroTurnsTransientPeaksIntoAmplitudePeaks)
{
    behavior = addBehavior(picture);
    struct Case {
        int peaks, expected;
    };
    // Property 1 offers four kinds of peaks and Property 0 two. Odd values become 1 and even ones
    // 0, so 3 turns into 1 and 2 into 0.
    for (const Case& c : {Case{3, 1}, Case{2, 0}, Case{1, 1}, Case{0, 0}}) {
        behavior->getPropertyChannel().setValue(kCMTimeZero, 1.0);
        // The choices have to be rebuilt for Property 1 before Peaks is set, since 2 and 3 belong
        // to that list. Each round needs this, because the one before ended with Property 0.
        behavior->updatePeaksEnum(true);
        behavior->getPeaksChannel().setValue(kCMTimeZero, c.peaks);
        behavior->getPropertyChannel().setValue(kCMTimeZero, 0.0);
        behavior->updatePeaksEnum(true);
        EXPECT_EQ(behavior->getPeaksChannel().getValueAsInt(kCMTimeZero), c.expected) << c.peaks;
    }
}

TEST_F(QVAudioBehaviorTest, ACopyHasItsOwnRuntimeState)
{
    behavior = addBehavior(picture);
    behavior->getFloorChannel().setValue(kCMTimeZero, 0.25);
    QVAudioBehavior copy(*behavior, 0);
    EXPECT_DOUBLE_EQ(copy.getFloorChannel().getValueAsDouble(kCMTimeZero), 0.25);
    // The main-thread object holds the preview's timer and clock. Sharing it would let the copy
    // and its original drive each other's playback.
    EXPECT_NE(copy.getMainThreadObject(), behavior->getMainThreadObject());
    EXPECT_FALSE(copy.isAnalysisRunning());
    // If the copy created its parameters anew beside the copied ones, its folder would have more
    // children than the original.
    EXPECT_EQ(copy.getRootChannel()->getNumberOfChildren(), behavior->getRootChannel()->getNumberOfChildren())
        << "the copy binds to its copied channels";
}

// Freeing the preview's mixer (the graph row going while the preview plays)
// stops the preview first: its timer does not outlive the mixer. The
// analysis readers: nothing analysed before an analysis, the whole range once
// it is over; no stored band energies.
TEST_F(QVAudioBehaviorTest, FreeingThePreviewMixerStopsThePreviewFirst)
{
    behavior = addBehavior(picture);
    behavior->getSourceChannel().setObjectID(track->getObjectID());
    behavior->playAudio();
    ASSERT_TRUE(behavior->getMainThreadObject()->isTimerRunning()) << "the preview plays";
    behavior->deletePlaybackMixer();
    EXPECT_FALSE(behavior->getMainThreadObject()->isTimerRunning());
    // A second call finds no mixer and has to be harmless.
    behavior->deletePlaybackMixer();
    EXPECT_FALSE(behavior->hasEnergyStore());
    // Without a store any band reads as 0, so callers need not ask hasEnergyStore() first.
    EXPECT_DOUBLE_EQ(behavior->getEnergyValue(3, true, kCMTimeZero), 0.0);
    EXPECT_EQ(CMTimeGetSeconds(behavior->getAnalysisLengthDone()), 0.0) << "nothing analysed yet";
    ASSERT_TRUE(behavior->initAudioProcessing());
    ASSERT_TRUE(waitForAnalysis(behavior));
    EXPECT_GT(CMTimeGetSeconds(behavior->getAnalysisLength()), 0.0);
    // Once the analysis is over, the length done equals the full length exactly, compared as times
    // and not as rounded seconds.
    EXPECT_EQ(CMTimeCompare(behavior->getAnalysisLengthDone(), behavior->getAnalysisLength()), 0);
}

} // namespace

// The energy store: eleven smoothed and eleven peak band channels in the
// behaviour's folder, with their names, identifiers and flags; made once,
// reset with the maxima, deleted out of the folder.
TEST_F(QVAudioBehaviorTest, TheEnergyStoreChannelsAreMadeResetAndDeleted)
{
    behavior = addBehavior(picture);
    QVChannelFolder* root = behavior->getRootChannel();
    // Counted first, so the checks hold however many parameters the behaviour has.
    const int before = root->getNumberOfChildren();
    behavior->initGraphChannels();
    ASSERT_EQ(root->getNumberOfChildren(), before + 22);
    for (int i = 0; i < 11; ++i) {
        struct Case {
            bool smooth;
            std::uint32_t id;
            std::string name;
        };
        // The smoothed channels have identifiers 242 to 252 and the peak channels 262 to 272, so
        // the two sets do not overlap.
        for (const Case& c : {Case{true, 242u + i, "GraphEnergy" + std::to_string(i)},
                              Case{false, 262u + i, "GraphEnergyPeak" + std::to_string(i)}}) {
            auto* channel = dynamic_cast<QVChannel3D*>(root->getChildWithID(c.id));
            ASSERT_NE(channel, nullptr) << c.id;
            EXPECT_EQ(channel, behavior->getGraphEnergyChannel(i, c.smooth));
            EXPECT_EQ(channel->getName().toUTF8(), c.name);
            // Both bits of the mask have to be set; other flags may be present and are ignored.
            EXPECT_EQ(channel->getFlags() & 0x10002u, 0x10002u) << c.name;
        }
    }
    behavior->initGraphChannels();
    EXPECT_EQ(root->getNumberOfChildren(), before + 22) << "a second call adds no second set";

    behavior->setEnergyStoreEnabled(true);
    // The three values are the mix, left and right parts, stored in X, Y and Z of the band's
    // channel.
    behavior->setEnergyValue(5, true, 0.5, 0.25, 0.125, CMTimeMake(3, 25));
    behavior->getMaxFrequencyChannel(1).setValue(kCMTimeZero, 0.75);
    behavior->getMaxFrequencyPeakChannel(2).setValue(kCMTimeZero, 0.5);
    behavior->resetGraphChannels();
    // Resetting removes the keys and does not merely set them to 0, so old times do not stay
    // behind in the curve.
    EXPECT_TRUE(keysOf(behavior->getGraphEnergyChannel(5, true)->getX()).empty());
    EXPECT_DOUBLE_EQ(behavior->getEnergyValue(5, true, CMTimeMake(3, 25)), 0.0);
    EXPECT_DOUBLE_EQ(behavior->getMaxFrequencyChannel(1).getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_DOUBLE_EQ(behavior->getMaxFrequencyPeakChannel(2).getValueAsDouble(kCMTimeZero), 0.0);

    behavior->deleteGraphChannels();
    EXPECT_EQ(root->getNumberOfChildren(), before);
    EXPECT_EQ(root->getChildWithID(242), nullptr);
    // The accessor has to forget the deleted channels as well; a stale pointer here would outlive
    // its channel.
    EXPECT_EQ(behavior->getGraphEnergyChannel(0, true), nullptr);
    EXPECT_EQ(behavior->getGraphEnergyChannel(0, false), nullptr);
    // Made again, the store goes with the behaviour (TearDown deletes it).
    behavior->initGraphChannels();
    // 272 is 262 + 10, the last channel of the peak set, so finding it shows that the second
    // creation ran to the end.
    EXPECT_NE(root->getChildWithID(272), nullptr);
}

// getEnergyValue reads the smoothed or the peak channel of the band, its
// mix, left or right part by Channel; other Channel values, bands without a
// channel and a disabled store answer 0.
TEST_F(QVAudioBehaviorTest, EnergyValuesAreReadByBandSetAndChannel)
{
    behavior = addBehavior(picture);
    behavior->initGraphChannels();
    behavior->setEnergyStoreEnabled(true);
    const CMTime t = CMTimeMake(4, 25);
    behavior->setEnergyValue(3, true, 0.5, 0.25, 0.125, t);
    behavior->setEnergyValue(3, false, 0.9, 0.8, 0.7, t);
    struct Case {
        int band;
        bool smooth;
        std::int32_t channel;
        double expected;
    };
    // Channel 0, 1 and 2 pick mix, left and right. Band 4 has channels but no key and answers 0,
    // as do bands 11 and −1, which lie outside 0..10.
    for (const Case& c : {Case{3, true, 0, 0.5}, Case{3, true, 1, 0.25}, Case{3, true, 2, 0.125},
                          Case{3, true, 3, 0.0}, Case{3, false, 0, 0.9}, Case{3, false, 1, 0.8},
                          Case{3, false, 2, 0.7}, Case{3, false, 3, 0.0}, Case{4, true, 0, 0.0},
                          Case{11, true, 0, 0.0}, Case{-1, false, 0, 0.0}}) {
        behavior->getChannelChannel().setValue(kCMTimeZero, c.channel);
        EXPECT_DOUBLE_EQ(behavior->getEnergyValue(c.band, c.smooth, t), c.expected)
            << "band " << c.band << (c.smooth ? " smoothed" : " peak") << ", Channel " << c.channel;
    }
    // One call writes one key per part, at exactly the time given.
    const auto keys = keysOf(behavior->getGraphEnergyChannel(3, false)->getY());
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(CMTimeCompare(keys[0].time, t), 0);
    behavior->setEnergyValue(11, true, 1, 1, 1, t); // no channel there: nothing happens

    behavior->getChannelChannel().setValue(kCMTimeZero, 0);
    // Band 3 still holds 0.5 at t and Channel is back at 0, so a result of 0 can come only from
    // the switch.
    behavior->setEnergyStoreEnabled(false);
    EXPECT_DOUBLE_EQ(behavior->getEnergyValue(3, true, t), 0.0) << "a disabled store answers 0";
}

// processGraphBand stores the band's measures (smoothed: RMS, peak: peaks)
// only with the store enabled and asked to store; it raises the maxima in
// every case.
TEST_F(QVAudioBehaviorTest, AGraphBandIsStoredOnlyWhenAskedWithTheStoreOn)
{
    behavior = addBehavior(picture);
    behavior->initGraphChannels();
    // 480 stereo frames of a 250 Hz tone, louder on the left (the one
    // filter sees left and right alternately).
    std::vector<float> samples(960);
    for (std::size_t f = 0; f < 480; ++f) {
        const double phase = 6.283185307179586 * 250.0 * double(f) / 48000.0;
        samples[2 * f] = static_cast<float>(0.8 * std::sin(phase));
        samples[2 * f + 1] = static_cast<float>(0.2 * std::sin(phase));
    }
    const KWAudioBuffer buffer(480, 2, samples);
    const QVAudioAnalysis::OctaveBand band = QVAudioAnalysis::octaveBands()[4];
    std::vector<float> scratch;
    // The expected numbers come from the same band measurement, run separately on the same
    // samples. The checks therefore cover what the behaviour does with the measures, not the
    // filter itself.
    const auto m = QVAudioAnalysis::measureBand(band, samples.data(), 480, 2, 48000.0, scratch);
    const CMTime t = CMTimeMake(7, 25);
    struct Case {
        bool enabled, store, keyed;
    };
    // Needs both switches: of the three combinations only the one with the store enabled and
    // storing requested leaves a key.
    for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        behavior->setEnergyStoreEnabled(c.enabled);
        // Clears the keys and the maxima of the round before. Without it the maximum check would
        // pass on an old value, as the samples are the same each time.
        behavior->resetGraphChannels();
        behavior->processGraphBand(4, t, buffer, c.store, band.centre, band.quality, 48000.0);
        // Index 1 is the left part, the louder side of this signal.
        EXPECT_DOUBLE_EQ(behavior->getMaxFrequencyChannel(1).getValueAsDouble(kCMTimeZero), m.rmsLeft)
            << "the maxima rise on every call";
        QVChannel3D* smooth = behavior->getGraphEnergyChannel(4, true);
        QVChannel3D* peak = behavior->getGraphEnergyChannel(4, false);
        EXPECT_EQ(keysOf(smooth->getX()).size(), c.keyed ? 1u : 0u) << c.enabled << c.store;
        if (!c.keyed)
            continue;
        // The smoothed channel takes the RMS values and the peak channel the peaks, each in the
        // order mix, left, right to match X, Y and Z.
        const double expected[2][3] = {{m.rmsMix, m.rmsLeft, m.rmsRight}, {m.peakMix, m.peakLeft, m.peakRight}};
        QVChannel3D* channels[2] = {smooth, peak};
        for (int k = 0; k < 2; ++k) {
            EXPECT_DOUBLE_EQ(channels[k]->getX().getValueAsDouble(t), expected[k][0]);
            EXPECT_DOUBLE_EQ(channels[k]->getY().getValueAsDouble(t), expected[k][1]);
            EXPECT_DOUBLE_EQ(channels[k]->getZ().getValueAsDouble(t), expected[k][2]);
        }
    }
}

// postProcessGraph divides every key of the smoothed channels by the Max
// Frequency values and of the peak channels by the Max Frequency Peak
// values, each part only when its maximum is above 0.
TEST_F(QVAudioBehaviorTest, TheGraphPassNormalisesTheStoredEnergies)
{
    behavior = addBehavior(picture);
    behavior->initGraphChannels();
    behavior->setEnergyStoreEnabled(true);
    const CMTime t0 = CMTimeMake(1, 25), t1 = CMTimeMake(2, 25);
    // The first and the last band, so that a pass that leaves out either end is noticed.
    for (int band : {0, 10}) {
        behavior->setEnergyValue(band, true, 0.5, 0.25, 0.125, t0);
        behavior->setEnergyValue(band, true, 1.0, 0.5, 0.25, t1);
        behavior->setEnergyValue(band, false, 0.5, 0.25, 0.125, t0);
    }
    // Each set has one maximum or more that must not be divided by: 0 for the smoothed left part
    // and −1 for the peak right part. Those energies stay as stored.
    const double maxima[3] = {2.0, 0.0, 0.5};
    const double peakMaxima[3] = {0.25, 4.0, -1.0};
    for (int c = 0; c < 3; ++c) {
        behavior->getMaxFrequencyChannel(c).setValue(kCMTimeZero, maxima[c]);
        behavior->getMaxFrequencyPeakChannel(c).setValue(kCMTimeZero, peakMaxima[c]);
    }
    behavior->postProcessGraph();
    for (int band : {0, 10}) {
        struct Case {
            bool smooth;
            std::int32_t channel;
            const CMTime& time;
            double expected;
        };
        // Smoothed mix: 0.5 / 2 = 0.25. Smoothed left: maximum 0, so 0.25 stays. Peak mix: 0.5 /
        // 0.25 = 2, which shows that results are not clamped to 1. Peak left: 0.25 / 4 = 0.0625.
        for (const Case& c : {Case{true, 0, t0, 0.25}, Case{true, 0, t1, 0.5}, Case{true, 1, t0, 0.25},
                              Case{true, 1, t1, 0.5}, Case{true, 2, t0, 0.25}, Case{true, 2, t1, 0.5},
                              Case{false, 0, t0, 2.0}, Case{false, 1, t0, 0.0625}, Case{false, 2, t0, 0.125}}) {
            // getEnergyValue() reads the part that the Channel parameter selects, so it has to be
            // set before each reading.
            behavior->getChannelChannel().setValue(kCMTimeZero, c.channel);
            EXPECT_DOUBLE_EQ(behavior->getEnergyValue(band, c.smooth, c.time), c.expected)
                << "band " << band << (c.smooth ? " smoothed" : " peak") << ", Channel " << c.channel << " at "
                << CMTimeGetSeconds(c.time);
        }
    }
}

// A whole analysis with the store on: each band keys every frame, and after
// the graph pass the largest smoothed mix of all bands is 1.
TEST_F(QVAudioBehaviorTest, AnAnalysisWithTheStoreOnKeysEveryBandAndNormalisesIt)
{
    behavior = addBehavior(picture);
    behavior->initGraphChannels();
    behavior->setEnergyStoreEnabled(true);
    // A key at 200 s, far beyond the analysed range. If it survived, band 2 would have 52 keys and
    // its 7 would upset the largest value.
    behavior->setEnergyValue(2, true, 7, 7, 7, CMTimeMake(200, 1)); // reset by the graph pass
    ASSERT_TRUE(behavior->initAudioProcessing());
    ASSERT_TRUE(waitForAnalysis(behavior));
    double largest = 0;
    for (int band = 0; band < 11; ++band) {
        for (bool smooth : {true, false}) {
            const auto keys = keysOf(behavior->getGraphEnergyChannel(band, smooth)->getX());
            ASSERT_EQ(keys.size(), 51u) << "band " << band << (smooth ? " smoothed" : " peak");
            for (std::size_t i = 0; i < keys.size(); ++i)
                EXPECT_EQ(CMTimeCompare(keys[i].time, CMTimeMake(static_cast<std::int64_t>(i), 25)), 0);
            if (smooth)
                for (const auto& k : keys)
                    largest = std::max(largest, k.value);
        }
    }
    // All bands are divided by one common maximum, so the loudest frame of the loudest band
    // reaches 1 and the relation between bands is kept. Dividing each band by its own maximum
    // would break the comparisons below.
    EXPECT_NEAR(largest, 1.0, 1e-9);
    // The 1 kHz tone (500 Hz through the interleaved stream) is loudest in
    // the 500 Hz band.
    behavior->getChannelChannel().setValue(kCMTimeZero, 0);
    // Frame 25, at 1 s, where the tone is steady.
    const CMTime middle = CMTimeMake(25, 25);
    EXPECT_GT(behavior->getEnergyValue(5, true, middle), behavior->getEnergyValue(9, true, middle));
    EXPECT_GT(behavior->getEnergyValue(5, true, middle), behavior->getEnergyValue(1, true, middle));
}

TEST_F(QVAudioBehaviorTest, SmoothnessReducesTheValueKeys)
{
    behavior = addBehavior(picture);
    behavior->getLowFrequencyChannel().setValue(kCMTimeZero, 100u); // not the full range: the band's peaks
    behavior->lookUpSource();
    // A maximum of 1 leaves the peaks undivided, so the derived values keep the shape written
    // below, between about 0.08 and 0.92.
    behavior->getMaxFrequencyPeakChannel(0).setValue(kCMTimeZero, 1.0);
    QVChannelDouble& peaks = behavior->getFrequencyPeakChannel(0);
    // A slow swell with a flutter on it, one key a frame (25 fps, 2 s).
    for (int i = 0; i <= 50; ++i)
        peaks.getCurve()->setKeyframe(CMTimeMake(i, 25), 0.5 + 0.4 * std::sin(i / 8.0) + ((i % 2) ? 0.02 : -0.02));
    struct Row {
        std::uint32_t smoothness;
        bool reduced;
    };
    std::vector<QVKeyframe> plain;
    // The row with Smoothness 0 has to come first: its keys are the reference for the rows after
    // it.
    for (const Row row : {Row{0, false}, Row{1, true}, Row{5, true}}) {
        SCOPED_TRACE(row.smoothness);
        behavior->getSmoothnessChannel().setValue(kCMTimeZero, row.smoothness);
        behavior->setValueChannel();
        const std::vector<QVKeyframe> keys = keysOf(behavior->getValueChannel());
        ASSERT_GE(keys.size(), 2u);
        if (!row.reduced) {
            plain = keys;
            continue;
        }
        // The 51 keys of the unreduced curve give an integer half of 25, so at most 24 may remain.
        EXPECT_LT(keys.size(), plain.size() / 2);
        // The reduced curve spans the same keys' times and stays within the
        // values derived.
        EXPECT_EQ(CMTimeCompare(keys.front().time, plain.front().time), 0);
        EXPECT_EQ(CMTimeCompare(keys.back().time, plain.back().time), 0);
        double lo = plain.front().value, hi = lo;
        for (const QVKeyframe& k : plain) {
            lo = std::min(lo, k.value);
            hi = std::max(hi, k.value);
        }
        // Samples the curve every 0.01 s, four times as densely as the frames. With fewer keys the
        // interpolation between them could swing past the derived values even when the keys
        // themselves do not.
        for (int i = 0; i <= 200; ++i) {
            const double v = behavior->getValueChannel().getCurve()->getValue(CMTimeMake(i, 100));
            EXPECT_GE(v, lo - 1e-9);
            EXPECT_LE(v, hi + 1e-9);
        }
    }
    // Transients are not reduced.
    behavior->getPropertyChannel().setValue(kCMTimeZero, 1.0);
    // The strongest setting used above, so that any reduction of transients would show.
    behavior->getSmoothnessChannel().setValue(kCMTimeZero, 5u);
    QVChannelDouble& transients = behavior->getTransientChannel(0);
    // Loud at frames 0, 10, 20, 30, 40 and 50, which gives the six keys expected at least.
    for (int i = 0; i <= 50; ++i)
        transients.getCurve()->setKeyframe(CMTimeMake(i, 25), (i % 10) == 0 ? 1.0 : 0.0);
    behavior->setValueChannel();
    EXPECT_GE(behavior->getValueChannel().getNumberOfKeyframes(), 6u);
}

TEST_F(QVAudioBehaviorTest, ModifiedChannelsOfTheSourceStartAnAnalysis)
{
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    struct Row {
        const char* name;
        bool sourceIsMaster;
        // A function and not a pointer, because the rows are built before the behaviour of each
        // round exists.
        std::function<QVChannelBase*(QVAudioBehavior*)> modified;
        bool analyses;
    };
    // The master's sound depends on the tracks, so with the master as source a change to an
    // ordinary track starts an analysis too. With a single track as source, a change to the master
    // does not.
    const Row rows[] = {
        {"master source, an ordinary track", true, [&](QVAudioBehavior*) { return track->getRootChannel(); }, true},
        {"master source, the master track", true, [&](QVAudioBehavior*) { return master->getRootChannel(); }, true},
        {"master source, a picture", true, [&](QVAudioBehavior*) { return picture->getRootChannel(); }, false},
        {"track source, the track", false, [&](QVAudioBehavior*) { return track->getRootChannel(); }, true},
        {"track source, the master track", false, [&](QVAudioBehavior*) { return master->getRootChannel(); },
         false},
        {"the behaviour itself", false, [](QVAudioBehavior* b) { return &b->getScaleChannel(); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        behavior = addBehavior(picture);
        behavior->getSourceChannel().setObjectID(row.sourceIsMaster ? master->getObjectID() : track->getObjectID());
        behavior->lookUpSource();
        // Settle what adding the behaviour started, then begin a pass with
        // an empty list of modified channels (an object change clears it).
        for (int i = 0; i < 3; ++i) {
            // Processing may start an analysis, whose end may in turn post something new, so the
            // two steps are repeated until things are quiet.
            manager->processNotifications();
            ASSERT_TRUE(waitForAnalysis(behavior));
        }
        manager->postNotification(0x20);
        manager->processNotifications();
        // Needed for the check below to mean anything: if a chain were already running, the
        // modified channel could not be seen as its cause.
        ASSERT_FALSE(behavior->isAnalysisRunning());
        // Puts the channel on the manager's list of modified ones. The behaviour reacts only when
        // the notifications are processed two lines further on.
        row.modified(behavior)->willBeModified(1);
        manager->postNotification(0x1000);
        manager->processNotifications();
        EXPECT_EQ(behavior->isAnalysisRunning(), row.analyses);
        // Lets a started chain end, so the next row begins with an idle queue.
        ASSERT_TRUE(waitForAnalysis(behavior));
        picture->removeBehavior(behavior);
        delete behavior;
        // Tells TearDown that there is nothing left to delete. If an assertion above ends the test
        // early, the pointer is still set and TearDown does the deleting.
        behavior = nullptr;
    }
}

TEST_F(QVAudioBehaviorTest, SliderStepsAndTheFrequencySuffix)
{
    behavior = addBehavior(picture);
    struct Row {
        const char* name;
        QVChannel* channel;
        double coarse, fine;
    };
    const Row rows[] = {
        {"Low Frequency", &behavior->getLowFrequencyChannel(), 11, 1},
        {"High Frequency", &behavior->getHighFrequencyChannel(), 11, 1},
        {"Floor", &behavior->getFloorChannel(), 0.1, 0.01},
        {"Ceiling", &behavior->getCeilingChannel(), 0.1, 0.01},
        {"Smoothness", &behavior->getSmoothnessChannel(), 1, 0.1},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(row.channel->getCoarseStep(), row.coarse) << row.name;
        EXPECT_DOUBLE_EQ(row.channel->getFineStep(), row.fine) << row.name;
    }
    // The suffix is compared with the looked-up text and not with a literal, so the check does not
    // depend on the wording.
    const std::string suffix = text("Audio Behavior Frequency Suffix");
    EXPECT_EQ(behavior->getLowFrequencyChannel().getUnitSuffix().toUTF8(), suffix);
    EXPECT_EQ(behavior->getHighFrequencyChannel().getUnitSuffix().toUTF8(), suffix);

    // Each Graph Range sets the slider limits and the coarse step of both.
    struct Range {
        int range;
        double lowMin, lowMax, highMin, highMax, coarse;
    };
    // The order of the rows matters. Range 0 has to restore the full limits after range 3, and the
    // unknown range 7 follows it, so "changes nothing" means that the limits of range 0 are still
    // there.
    const Range ranges[] = {
        {1, 11, 112, 14, 141, 3},
        {2, 141, 1413, 178, 1778, 37},
        {3, 1778, 17780, 2239, 22390, 461},
        {0, 11, 11312, 22, 22050, 11},
        {7, 11, 11312, 22, 22050, 11}, // any other value changes nothing
    };
    for (const Range& r : ranges) {
        behavior->getGraphRangeChannel().setValue(kCMTimeZero, r.range);
        behavior->resetFrequencyRanges();
        QVChannelUint32& low = behavior->getLowFrequencyChannel();
        QVChannelUint32& high = behavior->getHighFrequencyChannel();
        EXPECT_DOUBLE_EQ(low.getSliderMin(), r.lowMin) << r.range;
        EXPECT_DOUBLE_EQ(low.getSliderMax(), r.lowMax) << r.range;
        EXPECT_DOUBLE_EQ(high.getSliderMin(), r.highMin) << r.range;
        EXPECT_DOUBLE_EQ(high.getSliderMax(), r.highMax) << r.range;
        // The two sliders share one coarse step, which grows with the range: 3 for the lowest and
        // 461 for the highest.
        EXPECT_DOUBLE_EQ(low.getCoarseStep(), r.coarse) << r.range;
        EXPECT_DOUBLE_EQ(high.getCoarseStep(), r.coarse) << r.range;
    }
}

TEST_F(QVAudioBehaviorTest, TurningPeaksIntoAnAmplitudePeakIsRecordedForUndo)
{
    behavior = addBehavior(picture);
    behavior->getPropertyChannel().setValue(kCMTimeZero, 1.0);
    behavior->updatePeaksEnum(true);
    behavior->getPeaksChannel().setValue(kCMTimeZero, 3.0);
    // Takes the steps recorded so far out of the way, so that the next count covers only the
    // change of Peaks.
    undoSteps();
    behavior->getPropertyChannel().setValue(kCMTimeZero, 0.0);
    behavior->updatePeaksEnum(true);
    ASSERT_EQ(behavior->getPeaksChannel().getValueAsInt(kCMTimeZero), 1);
    // At least one step and not exactly one, since only the presence of the record matters.
    EXPECT_GE(undoSteps().first, 1u) << "Peaks went into the undo record before it changed";
    // Without registering, nothing is recorded.
    behavior->updatePeaksEnum(false);
    EXPECT_EQ(undoSteps().first, 0u);
}

TEST_F(QVAudioBehaviorTest, ReanalysingOrRederivingStopsThePlayback)
{
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    // The hooks are shared by the whole process, so the current set is kept and put back at the
    // end. This matters because the replacement refers to the local counter.
    const QVDocumentInterfaceHooks saved = QVObjCDocument::interfaceHooks();
    int stops = 0;
    // Starts from the saved hooks and replaces only stopPlayback, so the other hooks keep working.
    QVDocumentInterfaceHooks hooks = saved;
    hooks.stopPlayback = [&](QVObjCDocument&) { ++stops; };
    QVObjCDocument::setInterfaceHooks(hooks);

    behavior = addBehavior(picture);
    for (int i = 0; i < 3; ++i) {
        manager->processNotifications();
        ASSERT_TRUE(waitForAnalysis(behavior));
    }
    // The hook is given this object, so without it no stop could be counted.
    ASSERT_NE(scene->getDocument()->getObjCDocument(), nullptr);
    struct Row {
        const char* name;
        QVChannelBase* channel;
        bool stopsPlayback;
        bool analyses;
    };
    // Three kinds of reaction: Floor and Smoothness only derive Value again, Low Frequency and
    // Source need a new analysis, and Scale is used when the behaviour is applied, so it needs
    // neither.
    const Row rows[] = {
        {"Floor re-derives", &behavior->getFloorChannel(), true, false},
        {"Smoothness re-derives", &behavior->getSmoothnessChannel(), true, false},
        {"Low Frequency re-analyses", &behavior->getLowFrequencyChannel(), true, true},
        {"Source re-analyses", &behavior->getSourceChannel(), true, true},
        {"Scale does neither", &behavior->getScaleChannel(), false, false},
    };
    for (const Row& row : rows) {
        manager->postNotification(kQVNotifyChangeDone);
        manager->processNotifications();
        ASSERT_TRUE(waitForAnalysis(behavior));
        // Set back after the settling above, so that only stops caused by this row are counted.
        stops = 0;
        manager->willModifyChannel(row.channel, 1);
        // Calls the behaviour directly after the channel was put on the modified list, so that the
        // reaction is complete when the checks run.
        behavior->notify(0x8);
        // How often playback is stopped is left open; what counts is whether it happens at all.
        EXPECT_EQ(stops > 0, row.stopsPlayback) << row.name;
        EXPECT_EQ(behavior->isAnalysisRunning(), row.analyses) << row.name;
        // The next row has to start without a running chain, or its check of isAnalysisRunning()
        // would see this one.
        ASSERT_TRUE(waitForAnalysis(behavior));
    }
    QVObjCDocument::setInterfaceHooks(saved);
}

TEST_F(QVAudioBehaviorTest, ParametersShownByPropertyAndPeaks)
{
    behavior = addBehavior(picture);
    // A second behaviour on another node, so that the flags are worked out for a list of two.
    auto* other = new QVAudioBehavior(&qvnodetest::behaviorFactory(), KWString("Other"), 0);
    layer->addBehavior(other, nullptr);
    auto shown = [](QVChannelBase& c) { return !c.testFlag(kQVChannelFlagHiddenForNow); };
    struct Case {
        const char* what;
        int property, otherProperty, peaks;
        bool sensitivity, smoothness, attackRelease;
    };
    // Both behaviours have the same property in these rows. Transients swap Smoothness for
    // Sensitivity, and Peaks 3, the unshaped kind, has no use for Attack and Release.
    const Case cases[] = {
        {"amplitude", 0, 0, 0, false, true, false},
        {"transients", 1, 1, 0, true, false, true},
        {"transients unshaped", 1, 1, 3, true, false, false},
    };
    for (const Case& c : cases) {
        behavior->getPropertyChannel().setValue(kCMTimeZero, c.property);
        other->getPropertyChannel().setValue(kCMTimeZero, c.otherProperty);
        // Set on the first behaviour only, yet the loop below expects the same flags on both: they
        // are decided for the list as a whole and not for each member.
        behavior->getPeaksChannel().setValue(kCMTimeZero, c.peaks);
        behavior->updateHiddenFlags(std::vector<QVAudioBehavior*>{behavior, other});
        for (QVAudioBehavior* b : {behavior, other}) {
            EXPECT_EQ(shown(b->getSensitivityChannel()), c.sensitivity) << c.what;
            EXPECT_EQ(shown(b->getSmoothnessChannel()), c.smoothness) << c.what;
            EXPECT_EQ(shown(b->getAttackChannel()), c.attackRelease) << c.what;
            EXPECT_EQ(shown(b->getReleaseChannel()), c.attackRelease) << c.what;
        }
    }
    // Properties that differ show every shaping parameter.
    behavior->getPropertyChannel().setValue(kCMTimeZero, 0);
    other->getPropertyChannel().setValue(kCMTimeZero, 1);
    // With one amplitude and one transient behaviour in the list, hiding what either does not use
    // would take it from the other, so everything is shown.
    behavior->updateHiddenFlags(std::vector<QVAudioBehavior*>{behavior, other});
    for (QVAudioBehavior* b : {behavior, other})
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(&b->getPeaksChannel()),
                                 static_cast<QVChannelBase*>(&b->getSensitivityChannel()),
                                 static_cast<QVChannelBase*>(&b->getAttackChannel()),
                                 static_cast<QVChannelBase*>(&b->getReleaseChannel()),
                                 static_cast<QVChannelBase*>(&b->getDelayChannel()),
                                 static_cast<QVChannelBase*>(&b->getLowFrequencyChannel()),
                                 static_cast<QVChannelBase*>(&b->getHighFrequencyChannel()),
                                 static_cast<QVChannelBase*>(&b->getFloorChannel()),
                                 static_cast<QVChannelBase*>(&b->getCeilingChannel())})
            EXPECT_TRUE(shown(*c)) << c->getName().toUTF8();
    // Property and Peaks change which parameters are visible, so the interface has to be rebuilt
    // after them. Floor changes only a value.
    EXPECT_TRUE(behavior->isRebuildUIChannel(&behavior->getPropertyChannel()));
    EXPECT_TRUE(behavior->isRebuildUIChannel(&behavior->getPeaksChannel()));
    EXPECT_FALSE(behavior->isRebuildUIChannel(&behavior->getFloorChannel()));
    // Removed before it is deleted, so the layer keeps no pointer to it. TearDown does not know
    // this one.
    layer->removeBehavior(other);
    delete other;
}

TEST_F(QVAudioBehaviorTest, TheScaleRangeFollowsTheTargetChannel)
{
    behavior = addBehavior(picture);
    QVChannelDouble bounded(0.0, KWString("Bounded"), nullptr, 9300, 0);
    bounded.setMin(-5);
    bounded.setMax(15);
    const QVChannelInfo info(-50, 150, 1, 0.1, 1, KWString());
    behavior->didSetChannelInfo(&info, &bounded);
    QVChannelDouble& scale = behavior->getScaleChannel();
    // The slider begins at 0 although the limits of Scale below reach down to −2000: negative
    // scales are allowed but lie outside the slider.
    EXPECT_DOUBLE_EQ(scale.getSliderMin(), 0);
    EXPECT_DOUBLE_EQ(scale.getSliderMax(), 200);
    EXPECT_DOUBLE_EQ(scale.getMin(), -2000);
    EXPECT_DOUBLE_EQ(scale.getMax(), 2000);
    // Unbounded limits (a plain channel's are the double maximum): a slider
    // of 1000 and a finite range of ±3.4e40.
    QVChannelDouble open(0.0, KWString("Open"), nullptr, 9301, 0);
    // 3.4028234663852886e38 is the largest float. The assertion makes sure that a plain channel
    // really counts as unbounded here, or the expected numbers would not apply.
    ASSERT_GE(open.getMax(), 3.4028234663852886e38);
    const QVChannelInfo wide(-3.4028234663852886e38, 3.4028234663852886e38, 1, 0.1, 1, KWString());
    behavior->didSetChannelInfo(&wide, &open);
    EXPECT_DOUBLE_EQ(scale.getSliderMax(), 1000);
    // 100 times the largest float, too large for a float but well inside the range of a double.
    EXPECT_DOUBLE_EQ(scale.getMax(), 3.4028234663852886e40);
    EXPECT_DOUBLE_EQ(scale.getMin(), -3.4028234663852886e40);
}

TEST_F(QVAudioBehaviorTest, ThePreviewClockLoopsOverThePlayRange)
{
    behavior = addBehavior(picture);
    QVAudioMainThreadObject& clock = *behavior->getMainThreadObject();
    const CMTime in = CMTimeMake(1, 2);
    const CMTime out = CMTimeMake(3, 2);
    // Plays from 0.5 s to 1.5 s.
    clock.setTimeRange(in, out);
    struct Case {
        const char* what;
        CMTime from;
        bool wraps;
    };
    // The out point itself already wraps, so it is not part of the range. A time before the in
    // point goes to the in point as well, not one frame on.
    const Case cases[] = {
        {"inside: one frame on", CMTimeMake(1, 1), false},
        {"at the out point", out, true},
        {"after the out point", CMTimeMake(2, 1), true},
        {"before the in point", kCMTimeZero, true},
    };
    for (const Case& c : cases) {
        clock.setPlaybackTime(c.from);
        // Called by hand in place of the timer, so one call is one step and the result does not
        // depend on real time.
        clock.timerCallback();
        const CMTime now = clock.getPlaybackTime();
        if (c.wraps) {
            EXPECT_EQ(CMTimeCompare(now, in), 0) << c.what;
        } else {
            // The length of a step is not fixed here, only that the clock moves on and stays
            // before the out point.
            EXPECT_GT(CMTimeCompare(now, c.from), 0) << c.what;
            EXPECT_LT(CMTimeCompare(now, out), 0) << c.what;
        }
    }
}
