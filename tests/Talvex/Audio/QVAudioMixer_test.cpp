// The audio mixer over the mix engine: set-up, offline mixes of constant
// tracks (levels, pan, master level, the 0.99 clamp), animated levels, loop
// mappings, scrub positions, the transport on the null device's manual
// clock (loop restart and epoch, restart, quiet stop), tracks that go, and the
// master level and pan of a project saved and opened again.

#include "../CompositorObject/QVSceneCommandTestKit.h"
#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Audio/QVAudioHardwareSettings.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include "../CompositorObject/QVAudioTestClip.h"
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackSampleSource.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>
#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <runtime/ManualLoop.h>
#include <sonavel/QXDevice.h>
#include <sonavel/QXMixer.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace qvcmdtest;

namespace {

constexpr double kPi = 3.14159265358979323846;

/// Constant stereo sound: (value, −value), `seconds` long at 48 kHz.
std::shared_ptr<qvaudiotest::SoundClip> constantClip(float value, double seconds, const std::string& url)
{
    // The right channel is the left with its sign turned, so swapped or summed channels show in
    // the result. As the sound is constant, a test can read any position inside the media and know
    // the value before levels and pan.
    return std::make_shared<qvaudiotest::SoundClip>(
        std::vector<std::uint32_t>{2}, static_cast<std::uint64_t>(seconds * 48000.0), 48000.0,
        [value](std::uint32_t, std::uint32_t c, std::uint64_t) { return c == 0 ? value : -value; },
        url.c_str());
}

/// A behaviour's node: scales the incoming value by 0.25 + t / 4 (t in
/// seconds).
class RampNode : public QVCurveNode {
public:
    // The node's own value, the second argument, is ignored; the incoming value alone is scaled.
    // The factor is 0.25 at 0 s, 0.5 at 1 s and 1.0 at 3 s.
    double solveNode(const CMTime& t, double, double incoming) override
    {
        return incoming * (0.25 + CMTimeGetSeconds(t) / 4.0);
    }
};

// Base of the mixer tests: a stereo scene at 48 kHz and 25 frames per second, filled by addTrack
// with constant tracks and read back through offline. Playback tests use the null device, which
// moves when a test advances it, and the manual loop, which runs queued work when a test asks for
// it.
class QVAudioMixerTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
        scene->getSettings().audioSampleRate = 48000.0;
        scene->getSettings().audioChannels = 2;
        scene->getSettings().setFrameRate(25.0, false);
        // The cache belongs to the process, not to the fixture, so it is emptied before and after
        // each test. Otherwise blocks of an earlier scene could be found under the same key, and
        // the tests that expect a block to be absent would fail.
        QVCacheManager::Instance()->clearAudioCache();
        if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
            preferences->setAudioScrubLooping(false);
    }
    void TearDown() override
    {
        // Playback's prefetch jobs end before the next test's cache.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        QVCacheManager::Instance()->clearAudioCache();
        rt::MainLoop::install(nullptr);
    }

    // Adds a track whose media is one second longer than its extent: with seconds = 2 there are 3
    // s of sound behind an extent of 2 s. The track joins the scene before its media path is built
    // from its object id, and the footage has its clip before the track is given the footage.
    QVAudioTrack* addTrack(const char* name, float value, double seconds = 30.0)
    {
        auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, name);
        scene->addNode(track, KWString(), 0, true, nullptr);
        // Each track its own media (the key holds the media's path).
        auto clip = constantClip(value, seconds + 1.0, "/media/constant-" + std::to_string(track->getObjectID()) + ".wav");
        auto* footage = new QVFootage(nullptr, "constant", 0);
        scene->addRootNodeBefore(footage, nullptr);
        footage->setClip(clip);
        track->setFootage(footage, CMTimeMake(1, 25));
        track->getRootChannel()->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMakeWithSeconds(seconds, 600)}, true);
        // Looked up again after each added track, so master stays null until the first call.
        // Should the scene hold several master tracks, the last one found is kept.
        for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
            master = *it;
        return track;
    }

    std::vector<float> offline(QVAudioMixer& mixer, std::uint64_t start, std::uint32_t frames)
    {
        // Filled with -9, a value no mix here can give, so a sample left unwritten stands out. The
        // 4 in the call is the bytes per sample and selects float output; two samples are stored
        // per frame, left first.
        std::vector<float> out(std::size_t(frames) * 2, -9.0f);
        EXPECT_TRUE(mixer.getSampleData(start, frames, 2, 48000.0, 4, out.data(), true));
        return out;
    }

    rt::ManualLoop loop;
    QVAudioMasterTrack* master = nullptr;
};

TEST_F(QVAudioMixerTest, RatesAndAnEmptyScene)
{
    // A rate of 0 makes the mixer follow the hardware settings. A rate given changes getSampleRate
    // alone; getHardwareSampleRate goes on reporting the hardware's.
    QVAudioMixer hardware(scene.get(), 0.0);
    EXPECT_EQ(hardware.getSampleRate(), QVAudioHardwareSettings::getInstance().getSampleRate());
    QVAudioMixer fixed(scene.get(), 48000.0);
    EXPECT_EQ(fixed.getSampleRate(), 48000.0);
    EXPECT_EQ(fixed.getHardwareSampleRate(), QVAudioHardwareSettings::getInstance().getSampleRate());
    // With no track to play, the call reports false and leaves the mixer empty; that is the
    // expected answer for an empty scene.
    EXPECT_FALSE(fixed.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 0));
    EXPECT_EQ(fixed.getNumMixerTracks(), 0u);
}

// Without a channel count the mix follows the master track's layout, not
// the project's channel setting; a count given wins.
TEST_F(QVAudioMixerTest, WithoutAChannelCountTheMixTakesTheMasterTracksLayout)
{
    // The track is needed for two reasons: createMixerTracks fails on a scene without one, and
    // addTrack is what sets master.
    addTrack("A", 0.25f);
    ASSERT_NE(master, nullptr);
    struct Case {
        QVAudioMasterLayout layout;
        std::uint32_t projectChannels;
        std::uint32_t expected;
    };
    // Layout 0 stands for 2 channels here and layout 1 for 6. The first two cases set the project
    // to the opposite count, so a mix that followed the project would give 6 and 2 instead of 2
    // and 6; in the last two both agree.
    for (const Case c : {Case{0, 6, 2}, Case{1, 2, 6}, Case{0, 2, 2}, Case{1, 6, 6}}) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << ", project " << c.projectChannels);
        master->setOutputLayout(c.layout);
        scene->getSettings().audioChannels = c.projectChannels;
        QVAudioMixer mixer(scene.get(), 48000.0);
        mixer.setLive(false);
        ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 0));
        EXPECT_EQ(mixer.getMixChannelCount(), c.expected);
        // The first set of tracks is cleared before the second is made. The count of 4 matches
        // neither a layout nor a project setting in the table, so it can come from the argument
        // alone.
        mixer.clear(true);
        ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 4));
        EXPECT_EQ(mixer.getMixChannelCount(), 4u);
    }
}

TEST_F(QVAudioMixerTest, ConstantTracksMixWithLevelsPanAndMasterLevel)
{
    QVAudioTrack* a = addTrack("A", 0.25f);
    QVAudioTrack* b = addTrack("B", 0.125f);
    ASSERT_NE(master, nullptr);
    a->getLevelChannel().setValue(kCMTimeZero, 0.5);
    // A pan of 50 on the scale to 100 halves the left side and leaves the right side whole.
    b->setPan(50.0, kCMTimeZero);
    master->getLevelChannel().setValue(kCMTimeZero, 2.0);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    EXPECT_EQ(mixer.getNumMixerTracks(), 2u);
    // Starting at sample 4800 keeps the range clear of the fade at the start of the extent, so the
    // values are constant over the whole buffer.
    const std::vector<float> out = offline(mixer, 4800, 4096);
    // a: (0.125, −0.125); b balanced at 0.5: (0.0625, −0.125); master × 2.
    const float left = 2.0f * (0.25f * 0.5f + 0.125f * 0.5f);
    // The sums come to 2 × (0.125 + 0.0625) = 0.375 on the left and 2 × (-0.125 - 0.125) = -0.5 on
    // the right. Both lie inside the clamp, so the clamp does not affect this test.
    const float right = 2.0f * (-0.25f * 0.5f - 0.125f);
    for (std::uint32_t i = 0; i < 4096; i += 511) {
        EXPECT_FLOAT_EQ(out[i * 2], left) << i;
        EXPECT_FLOAT_EQ(out[i * 2 + 1], right) << i;
    }
    // The fade-in at the extent's start: 50 samples from 0.
    const std::vector<float> head = offline(mixer, 0, 64);
    EXPECT_FLOAT_EQ(head[0], 0.0f);
    // Frame 25 is halfway through the 50-sample fade, so the gain is 0.5 and the left sample is
    // 0.1875. The index is doubled because the buffer is interleaved.
    EXPECT_NEAR(head[25 * 2], left * 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(head[60 * 2], left);
}

// Neither the timeline nor the extent gate: the track plays from its own
// start for as long as its media lasts, also past its (shorter) extent.
TEST_F(QVAudioMixerTest, WithoutTimelineOrGateATrackSoundsForItsWholeMedia)
{
    QVAudioTrack* a = addTrack("A", 0.25f, 2.0); // 3 s of media, an extent of 2 s
    ASSERT_NE(master, nullptr);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    // The flags are those of the last start (the audio editor's: neither
    // timeline nor gate).
    const std::uint32_t flags = QVAudioMixer::kPlayAudioEditor | QVAudioMixer::kPlaySingleTrack;
    // The start is there to leave its flags and its single track on the mixer; the sound is then
    // read offline. The stop passes false first, which keeps the track, whereas the stops with
    // true in the playback tests empty the mixer.
    mixer.start(kCMTimeZero, kCMTimeZero, true, flags, a);
    mixer.stop(false, true);
    ASSERT_EQ(mixer.getPlayFlags(), flags);
    ASSERT_EQ(mixer.getNumMixerTracks(), 1u);
    const struct {
        double seconds;
        float left;
        const char* what;
    } cases[] = {
        {1.0, 0.25f, "inside the extent"},
        {2.5, 0.25f, "past the extent, inside the media"},
        {3.2, 0.0f, "past the media"},
    };
    // The cases begin at samples 48000, 120000 and 153600, while the media holds 144000. Entries
    // 200 and 201 are the two channels of frame 100 of each block. For silence the right side
    // expects -0.0, which compares equal to 0.
    for (const auto& c : cases) {
        const std::vector<float> out = offline(mixer, static_cast<std::uint64_t>(c.seconds * 48000.0), 256);
        EXPECT_FLOAT_EQ(out[200], c.left) << c.what;
        EXPECT_FLOAT_EQ(out[201], -c.left) << c.what;
    }
}

TEST_F(QVAudioMixerTest, FloatMixesAreHeldBelow099)
{
    addTrack("Loud", 0.8f);
    addTrack("Louder", 0.7f);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    // The sums are 1.5 and -1.5, well outside the range on both sides. The bounds are not
    // symmetric: the left is held at 0.99, the right at -1.0.
    const std::vector<float> out = offline(mixer, 1000, 512);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        ASSERT_EQ(out[i], 0.99f);
        ASSERT_EQ(out[i + 1], -1.0f);
    }
    // 16-bit output is coded from the unclamped mix (clipped to the range).
    std::vector<std::int16_t> ints(512 * 2);
    // The 2 asks for 16-bit samples. Coded from the clamped 0.99 the left would be about 32440;
    // full scale at 32767 shows that the integer path starts from the sum of 1.5.
    ASSERT_TRUE(mixer.getSampleData(1000, 512, 2, 48000.0, 2, ints.data(), true));
    EXPECT_EQ(ints[0], 32767);
    EXPECT_EQ(ints[1], -32768);
}

TEST_F(QVAudioMixerTest, AnAnimatedLevelIsFollowedAtEvery32ndSample)
{
    QVAudioTrack* a = addTrack("A", 0.5f);
    // The level rises from 0 to 1 over the first second. The test asks the channel itself for the
    // expected level at each point, so it does not depend on how the curve runs between its two
    // keyframes.
    QVCurve* curve = a->getLevelChannel().getCurve();
    curve->setKeyframe(kCMTimeZero, 0.0);
    curve->setKeyframe(CMTimeMake(1, 1), 1.0);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    const std::vector<float> out = offline(mixer, 0, 48000);
    // 64 is the first multiple of 32 past the 50-sample fade-in, which would otherwise lower the
    // first values compared.
    for (std::uint32_t s = 64; s < 48000; s += 32) {
        // The level is asked in frames (25 per second, rounded away from zero).
        const CMTime frames = CMTimeConvertScale(CMTimeMake(s, 48000), 25, kCMTimeRoundingMethod_RoundAwayFromZero);
        // One frame is 1920 samples. Sample 64 is 0.03 of a frame and rounds up to frame 1, sample
        // 1920 is exactly frame 1, and sample 1952 rounds up to frame 2. The expected level
        // therefore changes once a frame, although it is compared every 32 samples.
        const double level = a->getLevelChannel().getValueAsDouble(frames);
        ASSERT_NEAR(out[s * 2], 0.5 * level, 1e-6) << s;
    }
}

TEST_F(QVAudioMixerTest, ABehaviourOnTheLevelIsFollowedFrameByFrame)
{
    QVAudioTrack* a = addTrack("A", 0.5f, 4.0);
    a->getLevelChannel().setValue(kCMTimeZero, 0.8);
    // The node is laid over the constant 0.8 set just before, so the level changes in time
    // although the curve has no moving keyframes.
    a->getLevelChannel().appendCurveProcessingNode(new RampNode);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    const auto* record = mixer.getSupplierData(0);
    ASSERT_NE(record, nullptr);
    // A sampled level means that the node's results were worked out when the snapshot was made;
    // the mix below reads stored values and does not call solveNode.
    ASSERT_TRUE(record->snapshot.load()->level.isSampled()) << "the node is not run on the engine's thread";
    const std::vector<float> out = offline(mixer, 0, 2 * 48000);
    for (std::uint32_t s = 64; s < 2 * 48000; s += 32) {
        const CMTime frames = CMTimeConvertScale(CMTimeMake(s, 48000), 25, kCMTimeRoundingMethod_RoundAwayFromZero);
        const double level = a->getLevelChannel().getValueAsDouble(frames);
        ASSERT_NEAR(out[s * 2], 0.5 * level, 1e-6) << s;
    }
    // The loop takes its expectation from the channel, so a wrong result shared by channel and
    // mixer would pass it. This value is worked out by hand: at 1 s the node gives 0.5, and 0.5 ×
    // 0.8 × 0.5 = 0.2.
    EXPECT_NEAR(out[48000 * 2], 0.5 * 0.8 * 0.5, 1e-6) << "at 1 s: 0.25 + 1/4 of 0.8";
}

TEST_F(QVAudioMixerTest, APlayingMixerTakesEditsTheDocumentNotifies)
{
    QVAudioTrack* a = addTrack("A", 0.5f);
    scene->setPlayRange(KWTimeRange{kCMTimeZero, CMTimeMake(30, 1)});
    QVNotificationManager* notes = scene->getDocument() ? scene->getDocument()->getNotificationManager() : nullptr;
    ASSERT_NE(notes, nullptr);
    QVAudioMixer mixer(scene.get(), 0.0);
    const std::uint32_t flags = QVAudioMixer::kPlayTimeline | QVAudioMixer::kPlayExtentGate;
    ASSERT_TRUE(mixer.start(CMTimeMake(1, 1), CMTimeMake(5, 1), true, flags, nullptr));
    const auto* record = mixer.getSupplierData(0);
    ASSERT_NE(record, nullptr);
    // Run before the snapshot is read: a change still waiting in the queue would otherwise be
    // handled together with the time change below and replace the snapshot, and the comparison of
    // pointers would fail.
    notes->processNotifications(); // what setting up the scene posted
    // An edit puts a new snapshot in place of the old one, while the record itself stays.
    // Comparing the pointers thus tells whether the mixer took an update, even where the values
    // would be equal.
    const auto before = record->snapshot.load();
    EXPECT_DOUBLE_EQ(before->level.value(CMTimeMake(30, 25), 1.0), 1.0);
    notes->postNotification(kQVNotifyCurrentTime);
    notes->processNotifications();
    EXPECT_EQ(record->snapshot.load(), before) << "a time change is no edit";
    a->getLevelChannel().setValue(kCMTimeZero, 0.25);
    // updateSnapshots is not called here; the playing mixer has to hear of the edit through the
    // document's notifications. Posting alone is not enough, since they are delivered by
    // processNotifications.
    notes->postNotification(kQVNotifyChangeDone);
    notes->processNotifications();
    const auto after = record->snapshot.load();
    ASSERT_NE(after, before);
    EXPECT_DOUBLE_EQ(after->level.value(CMTimeMake(30, 25), 1.0), 0.25);
    EXPECT_TRUE(mixer.stop(true, true));
    loop.runUntilIdle();
}

TEST_F(QVAudioMixerTest, TwoRangesMixedApartEqualOneMix)
{
    QVAudioTrack* a = addTrack("A", 0.3f);
    a->getLevelChannel().getCurve()->setKeyframe(kCMTimeZero, 0.2);
    // The level climbs from 0.2 to 1.5 over 24000 samples, so the split at 12345 falls on the
    // slope, and the second range also covers the flat part after it.
    a->getLevelChannel().getCurve()->setKeyframe(CMTimeMake(1, 2), 1.5);
    addTrack("B", 0.1f)->setPan(-30.0, kCMTimeZero);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    const std::vector<float> whole = offline(mixer, 0, 30000);
    // 12345 is 385 × 32 + 25, so the split lies inside a 32-sample level step. The joined mix can
    // match the whole one if the steps are counted from the timeline and not from the start of
    // each request.
    std::vector<float> joined = offline(mixer, 0, 12345);
    const std::vector<float> rest = offline(mixer, 12345, 30000 - 12345);
    joined.insert(joined.end(), rest.begin(), rest.end());
    ASSERT_EQ(joined.size(), whole.size());
    // The bytes are compared, with no tolerance: one differing bit in any of the 60000 samples
    // fails the test.
    EXPECT_EQ(std::memcmp(joined.data(), whole.data(), whole.size() * sizeof(float)), 0);
}

TEST(QVAudioMixerLoop, PositionsOfRepeatAndForwardAndBack)
{
    // The mapping works from the record alone, so no scene or mixer is needed. Both lengths are
    // 1000 samples, so the loop is not stretched.
    QVSupplierData record;
    record.loopLength = CMTimeMake(1000, 48000);
    record.scaledLoopLength = CMTimeMake(1000, 48000);
    record.endCondition = 1;
    const std::int64_t times[] = {0, 999, 1000, 2500};
    // Repeat takes the remainder of the loop length: 999 stays, 1000 goes back to 0, and 2500 has
    // gone round twice and lands on 500.
    const std::int64_t repeat[] = {0, 999, 0, 500};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QVAudioMixer::mapTrackPosition(record, times[i]), repeat[i]) << times[i];
    record.endCondition = 2;
    const std::int64_t backTimes[] = {0, 999, 1000, 1500};
    // Forward and back has a period of twice the length. Past 1000 the position runs down as 2000
    // - t, so 1500 gives 500, and the turning point 1000 maps to itself.
    const std::int64_t back[] = {0, 999, 1000, 500};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QVAudioMixer::mapTrackPosition(record, backTimes[i]), back[i]) << backTimes[i];
    // A loop whose scaled length truncated to 0 is no loop (and no division).
    record.scaledLoopLength = CMTimeMake(0, 48000);
    EXPECT_EQ(QVAudioMixer::mapTrackPosition(record, 2500), 2500);
    record.timelineOffset = CMTimeMake(100, 48000);
    // The timeline offset is taken off the time first: 2500 - 100 = 2400. The scaled length is
    // still 0 here, so no loop alters the result.
    EXPECT_EQ(QVAudioMixer::mapTrackPosition(record, 2500), 2400);
}

TEST_F(QVAudioMixerTest, ScrubPositionsAndPerMixerScrubState)
{
    addTrack("A", 0.5f);
    QVAudioMixer mixer(scene.get(), 0.0);
    QVAudioMixer other(scene.get(), 0.0);
    const double hw = mixer.getHardwareSampleRate();
    // The time is counted at the hardware rate, so the values in this test are plain sample
    // numbers and the scrub position is sample 1000.
    const CMTime at = CMTimeMake(1000, static_cast<CMTimeScale>(hw));
    ASSERT_TRUE(mixer.scrub(at, kCMTimeZero, true, QVAudioMixer::kPlayTimeline, nullptr, 5.0));
    EXPECT_TRUE(mixer.isScrubbing());
    const CMTimeScale scale = static_cast<CMTimeScale>(hw);
    // 2600 is 1600 samples past the position and comes back 64 past it: the time wraps inside a
    // window, and the 1536 samples taken off are a whole number of windows. 900 lies before the
    // position and is returned as it is.
    EXPECT_EQ(mixer.getSampleTimeForScrub(CMTimeMake(2600, scale), 1.0).value, 1064);
    EXPECT_EQ(mixer.getSampleTimeForScrub(CMTimeMake(900, scale), 1.0).value, 900);
    // A new position is invalid until the engine reaches it. Another
    // mixer's checks leave this mixer's last-seen time alone, so reading the
    // same time again does not exhaust the window.
    EXPECT_TRUE(mixer.isScrubInvalid(CMTimeMake(500, scale)));
    // Each call also records the time it was given, so the order of these checks matters. 1000 is
    // valid twice in a row because the time did not change, but it is invalid after 1200 has been
    // seen.
    EXPECT_FALSE(mixer.isScrubInvalid(CMTimeMake(1000, scale)));
    other.isScrubInvalid(CMTimeMake(0, scale));
    EXPECT_FALSE(mixer.isScrubInvalid(CMTimeMake(1000, scale)));
    EXPECT_FALSE(mixer.isScrubInvalid(CMTimeMake(1200, scale)));
    // Back at the position at another time: the window was played once.
    EXPECT_TRUE(mixer.isScrubInvalid(CMTimeMake(1000, scale)));
    // Moving the position to 3000 puts 1000 before it, so that time is invalid again until the
    // engine gets there.
    mixer.resetScrubTime(CMTimeMake(3000, scale));
    EXPECT_TRUE(mixer.isScrubInvalid(CMTimeMake(1000, scale)));
    EXPECT_TRUE(mixer.stopScrub(true, true));
    EXPECT_FALSE(mixer.isScrubbing());
}

TEST_F(QVAudioMixerTest, LoopingRestartsAtThePlayRangeAndRaisesTheEpoch)
{
    QVAudioTrack* a = addTrack("A", 0.5f, 60.0);
    // A range is a start and a duration, so this one runs from 10 s to 20 s; the track's 60 s
    // reach well past it.
    scene->setPlayRange(KWTimeRange{CMTimeMake(10, 1), CMTimeMake(10, 1)});
    QVAudioMixer mixer(scene.get(), 0.0);
    const double hw = mixer.getHardwareSampleRate();
    // Playback reads only cached blocks: the play range is cached first.
    ASSERT_TRUE(a->cacheSampleData(static_cast<std::uint64_t>(10 * hw), static_cast<std::uint32_t>(10 * hw + 4096), 2, hw));
    const std::uint32_t flags = QVAudioMixer::kPlayTimeline | QVAudioMixer::kPlayExtentGate | QVAudioMixer::kPlayLoop;
    // No end time is given, so the end follows from the scene's play range.
    ASSERT_TRUE(mixer.start(CMTimeMake(10, 1), kCMTimeZero, true, flags, nullptr));
    QXDeviceRef device = mixer.getOutputDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(mixer.getSampleTime().value, static_cast<CMTimeValue>(10 * hw));
    // The end callback is due at 19.96 s: one frame before the range's end.
    const auto due = static_cast<std::uint32_t>(std::llround(19.96 * hw) - 10 * hw);
    // The two advances bracket the callback: the first stops 512 samples short of it, the second
    // ends 512 samples past it.
    QXDeviceAdvance(device, due - 512);
    EXPECT_TRUE(mixer.isPlaying());
    EXPECT_TRUE(mixer.isMasterLevelObserved()) << "the timeline flag observes the master";
    QXDeviceAdvance(device, 1024);
    EXPECT_FALSE(mixer.isPlaying());
    EXPECT_FALSE(mixer.isMasterLevelObserved()) << "the loop's end takes the master's observer off";
    // The engine's callback ends this pass, but the next one is started on the main loop. Until
    // the loop runs, the mixer is stopped and the epoch is unchanged.
    EXPECT_EQ(mixer.getLoopEpoch(), 0);
    loop.runUntilIdle();
    EXPECT_TRUE(mixer.isPlaying());
    EXPECT_TRUE(mixer.isMasterLevelObserved()) << "the next pass puts it back";
    EXPECT_EQ(mixer.getLoopEpoch(), 1);
    const CMTime now = mixer.getFrameTimeWithEpoch();
    EXPECT_EQ(now.epoch, 1);
    // Frame 250 is 10 s at 25 frames per second, the start of the play range; the epoch is what
    // tells this pass from the first.
    EXPECT_EQ(now.value, 250);
    EXPECT_EQ(now.timescale, 25);
    EXPECT_GT(mixer.getMasterLevelData() ? mixer.getMasterLevelData()->level(0) : 0.0f, 0.0f);
    EXPECT_TRUE(mixer.stop(true, true));
    loop.runUntilIdle();
}

TEST_F(QVAudioMixerTest, RestartWhilePlayingResumesAfterTheStopAndAQuietStopEmpties)
{
    addTrack("A", 0.5f);
    QVAudioMixer mixer(scene.get(), 0.0);
    const std::uint32_t flags = QVAudioMixer::kPlayTimeline | QVAudioMixer::kPlayExtentGate;
    ASSERT_TRUE(mixer.start(CMTimeMake(1, 1), CMTimeMake(5, 1), true, flags, nullptr));
    QXDeviceAdvance(mixer.getOutputDevice(), 2048);
    // A restart during playback stops first and returns true while nothing is playing. The new
    // start is held as pending until the main loop runs, so the checks on both sides of
    // runUntilIdle see different states.
    EXPECT_TRUE(mixer.restart(CMTimeMake(3, 1), CMTimeMake(5, 1), true, flags, nullptr));
    EXPECT_FALSE(mixer.isPlaying());
    EXPECT_TRUE(mixer.isRestartPending());
    loop.runUntilIdle();
    EXPECT_TRUE(mixer.isPlaying());
    // 75 frames at 25 per second are 3 s, the start time of the restart and not a position of the
    // first run.
    EXPECT_EQ(CMTimeCompare(mixer.getFrameTime(), CMTimeMake(75, 25)), 0);
    EXPECT_EQ(mixer.getNumMixerTracks(), 1u);
    // stop (rebuild, quiet): emptied, stopped quietly, nothing restarts.
    EXPECT_TRUE(mixer.stop(true, true));
    loop.runUntilIdle();
    EXPECT_FALSE(mixer.isPlaying());
    EXPECT_TRUE(mixer.getStoppedQuietly());
    EXPECT_EQ(mixer.getNumMixerTracks(), 0u);
}

TEST_F(QVAudioMixerTest, PlaybackReadsTheCacheWhichTheStartFillsAhead)
{
    QVAudioTrack* a = addTrack("A", 0.5f);
    scene->setPlayRange(KWTimeRange{kCMTimeZero, CMTimeMake(30, 1)});
    QVAudioMixer mixer(scene.get(), 0.0);
    const double hw = mixer.getHardwareSampleRate();
    // Blocks are keyed by their first frame, so the frame asked for is rounded down to a block
    // start. With blocks of 4096 frames, frame 44100 gives 44100 - 3140 = 40960.
    const auto blockCached = [&](std::uint64_t frame) {
        const std::uint64_t start = frame - frame % QVAudioTrack::kBlockFrames;
        return QVCacheManager::Instance()->getAudioForKey(
                   a->getCacheHashKey(a->getTrackID(), a->getChannelID(), start, 2, hw, false)) != nullptr;
    };
    const auto first = static_cast<std::uint64_t>(hw);
    // Checked before the start, so that the blocks found below are known to come from it.
    EXPECT_FALSE(blockCached(first));
    const std::uint32_t flags = QVAudioMixer::kPlayTimeline | QVAudioMixer::kPlayExtentGate;
    ASSERT_TRUE(mixer.start(CMTimeMake(1, 1), CMTimeMake(5, 1), true, flags, nullptr));
    // The start cached 32768 frames from 1 s.
    // Eight blocks from the one holding the first frame.
    EXPECT_TRUE(blockCached(first));
    // At 44100 Hz the eight blocks begin at 40960 and the last of them at 69632. The block at
    // 73728 is not cached, although 32768 frames counted from frame 44100 itself would reach into
    // it: the count starts at the block, not at the frame.
    EXPECT_TRUE(blockCached(first + 7 * QVAudioTrack::kBlockFrames));
    EXPECT_FALSE(blockCached(first + 8 * QVAudioTrack::kBlockFrames));
    // What plays is the track's sound, read from the cache.
    QXDeviceAdvance(mixer.getOutputDevice(), 2048);
    ASSERT_NE(mixer.getMasterLevelData(), nullptr);
    // The track is a constant 0.5 at full level. As playback reads cached blocks alone, a miss
    // would be heard as silence and the level would stay near 0.
    EXPECT_GT(mixer.getMasterLevelData()->level(0), 0.4f);
    EXPECT_TRUE(mixer.stop(true, true));
    loop.runUntilIdle();
}

// Making the tracks of a live mixer posts a prefetch of the first blocks of
// each track's own time; an offline mixer posts none.
TEST_F(QVAudioMixerTest, ALiveMixerPrefetchesTheStartOfEachTrack)
{
    QVAudioTrack* a = addTrack("A", 0.5f);
    QVAudioTrack* b = addTrack("B", 0.25f);
    // There is no rounding here, so start has to be the first frame of a block. The key uses the
    // scene's 48000 Hz although both mixers below follow the hardware rate.
    const auto cached = [](QVAudioTrack* t, std::uint64_t start) {
        return QVCacheManager::Instance()->getAudioForKey(
                   t->getCacheHashKey(t->getTrackID(), t->getChannelID(), start, 2, 48000.0, false)) != nullptr;
    };
    {
        QVAudioMixer offline(scene.get(), 0.0);
        offline.setLive(false);
        ASSERT_TRUE(offline.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
        // The queue is drained before the absence is checked; otherwise a job posted by mistake
        // might just not have run yet, and the test would pass.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        EXPECT_FALSE(cached(a, 0));
        EXPECT_FALSE(cached(b, 0));
    }
    // A mixer is live unless setLive(false) is called, so nothing has to be switched on here.
    QVAudioMixer live(scene.get(), 0.0);
    ASSERT_TRUE(live.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    // The jobs cache 32768 samples (eight blocks) at the scene's rate.
    for (QVAudioTrack* t : {a, b}) {
        EXPECT_TRUE(cached(t, 0)) << t->getName().toUTF8();
        EXPECT_TRUE(cached(t, 7 * QVAudioTrack::kBlockFrames)) << t->getName().toUTF8();
        EXPECT_FALSE(cached(t, 8 * QVAudioTrack::kBlockFrames)) << t->getName().toUTF8();
    }
}

TEST_F(QVAudioMixerTest, ATrackThatGoesFallsSilentWhileTheOthersPlay)
{
    QVAudioTrack* a = addTrack("A", 0.25f);
    QVAudioTrack* b = addTrack("B", 0.5f);
    QVAudioMixer mixer(scene.get(), 48000.0);
    mixer.setLive(false);
    ASSERT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
    // Both tracks sound: 0.25 + 0.5 on the left, read at sample 1000, past the fade-in.
    EXPECT_FLOAT_EQ(offline(mixer, 1000, 64)[0], 0.75f);
    const std::uint32_t id = b->getObjectID();
    scene->deleteNodes({id}, 0, KWString("Delete"), 0, false);
    ASSERT_EQ(scene->getNode(id), nullptr);
    // The mixer is not live, so it is told of the deletion by hand. The record of the deleted
    // track keeps its place and its id and loses its snapshot, which is what makes it silent; the
    // other track's index does not move.
    mixer.updateSnapshots();
    EXPECT_FLOAT_EQ(offline(mixer, 1000, 64)[0], 0.25f);
    EXPECT_EQ(mixer.getSupplierData(1)->trackID, id);
    EXPECT_EQ(mixer.getSupplierData(1)->snapshot.load(), nullptr);
    (void)a;
}

/// Six constant channels for an engine track of its own: 0.1 to 0.6.
QXStatus sixChannelSupplier(void*, double, std::uint32_t channels, std::uint32_t frames, float* out)
{
    // Writes interleaved frames in which the value depends on the channel alone, so each term of a
    // downmix can be told from the sum.
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c)
            out[i * channels + c] = 0.1f * static_cast<float>(c + 1);
    return kQXNoErr;
}

// On a stereo mix a surround bus is the first pair of channels: asked for
// a track (getQXOutputBus) it is the plain pair, made once; made directly
// (createQXOutputBus) it also turns the six channels with the left and
// right downmix rows: left 1, 0, 0.25, 0.25, 0.5, 0; right 0, 1, 0.25,
// 0.25, 0, 0.5. Busses that overlap one already made are not made.
TEST_F(QVAudioMixerTest, ASurroundBusOfAStereoMixIsTheFirstPairAndDownmixesSixChannels)
{
    QXCallbackRef supplier = nullptr;
    ASSERT_EQ(QXCallbackMakeSupplier(&sixChannelSupplier, &supplier), kQXNoErr);
    {
        QVAudioMixer mixer(scene.get(), 48000.0);
        mixer.setLive(false);
        ASSERT_EQ(mixer.getMixChannelCount(), 2u);
        QXMixerRef engine = mixer.getEngineMixer();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(mixer.createQXOutputBus(1, 2), nullptr) << "channels 1 and 2 of a stereo mix";
        QXOutputBusRef bus = mixer.getQXOutputBus(0, 6);
        ASSERT_NE(bus, nullptr);
        // The outputs begin at 9, which is neither expected answer, so a call that wrote nothing
        // would be noticed.
        std::uint32_t first = 9, count = 9, busses = 0, mixChannels = 0;
        double rate = 0;
        ASSERT_EQ(QXMixerGetOutputBusInfo(engine, bus, &first, &count), kQXNoErr);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(count, 2u);
        ASSERT_EQ(QXMixerGetMixFormat(engine, &mixChannels, &rate), kQXNoErr);
        EXPECT_EQ(mixChannels, 2u) << "asked as a pair, no downmix";
        // Asked again, the same bus; overlapping ones are refused.
        EXPECT_EQ(mixer.getQXOutputBus(0, 6), bus);
        // On a stereo mix a request for six channels and one for two at channel 0 mean the same
        // pair, so both find the bus already made.
        EXPECT_EQ(mixer.getQXOutputBus(0, 2), bus);
        EXPECT_EQ(mixer.getQXOutputBus(0, 1), nullptr) << "starts where the bus starts, another count";
        EXPECT_EQ(mixer.getQXOutputBus(1, 1), nullptr) << "inside the bus";
        QXMixerCountOutputBusses(engine, &busses);
        // Still one bus: the refused requests left nothing behind in the engine.
        EXPECT_EQ(busses, 1u);
    }
    {
        // A new mixer, because the first one already has a bus on channel 0 and a second
        // overlapping it would be refused.
        QVAudioMixer mixer(scene.get(), 48000.0);
        mixer.setLive(false);
        QXMixerRef engine = mixer.getEngineMixer();
        ASSERT_NE(engine, nullptr);
        QXOutputBusRef bus = mixer.createQXOutputBus(0, 6);
        ASSERT_NE(bus, nullptr);
        std::uint32_t first = 9, count = 9, mixChannels = 0, outputs = 0;
        double rate = 0;
        ASSERT_EQ(QXMixerGetOutputBusInfo(engine, bus, &first, &count), kQXNoErr);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(count, 2u);
        ASSERT_EQ(QXMixerGetMixFormat(engine, &mixChannels, &rate), kQXNoErr);
        // The bus is two channels wide, yet the engine now mixes six and gives out two: the
        // downmix sits between the mix and the output.
        EXPECT_EQ(mixChannels, 6u);
        EXPECT_EQ(rate, 48000.0);
        ASSERT_EQ(QXMixerGetOutputChannels(engine, &outputs), kQXNoErr);
        EXPECT_EQ(outputs, 2u);

        // Six channels through the downmix.
        QXTrackRef track = nullptr;
        // The track delivers six channels, matching the width of the mix, so each supplier channel
        // meets its own downmix coefficient.
        ASSERT_EQ(QXMixerCreateTrackInterleavedSupplier(engine, supplier, nullptr, 6, false, 28, 48000.0, nullptr,
                                                        &track),
                  kQXNoErr);
        QXTransportRef transport = nullptr;
        ASSERT_EQ(QXMixerGetTransport(engine, &transport), kQXNoErr);
        QXStreamDescription d;
        ASSERT_EQ(QXStreamFormatBuildDescription(2, false, 0, 1, 32, &d, 48000.0), kQXNoErr);
        QXTransportSetStartTime(transport, 0);
        // The transport covers exactly the 256 frames asked for. frames goes in as the room in the
        // buffer and comes back as the number rendered, which is checked before the samples are.
        QXTransportSetEndTime(transport, 256);
        ASSERT_EQ(QXMixerStartProcessing(engine, &d, 0), kQXNoErr);
        std::vector<float> out(2 * 256, -7.0f);
        std::uint32_t frames = 256;
        double reached = 0;
        QXMixerProcess(engine, out.data(), &frames, &reached);
        QXMixerStopProcessing(engine);
        ASSERT_EQ(frames, 256u);
        for (std::uint32_t i = 0; i < 256; i += 51) {
            // Left is 0.1 + 0.075 + 0.1 + 0.25 = 0.525 and right is 0.2 + 0.075 + 0.1 + 0.3 =
            // 0.675. The third and fourth channels feed both sides, the fifth the left alone and
            // the sixth the right alone.
            EXPECT_NEAR(out[2 * i], 0.1 + 0.25 * 0.3 + 0.25 * 0.4 + 0.5 * 0.5, 1e-6) << i;
            EXPECT_NEAR(out[2 * i + 1], 0.2 + 0.25 * 0.3 + 0.25 * 0.4 + 0.5 * 0.6, 1e-6) << i;
        }
        // A six-channel downmix request switches it off again.
        EXPECT_TRUE(mixer.setupDownmix(6));
        ASSERT_EQ(QXMixerGetOutputChannels(engine, &outputs), kQXNoErr);
        EXPECT_EQ(outputs, 6u);
    }
    // Freed after both scopes have closed, because the second mixer's engine track draws on this
    // supplier.
    QXCallbackFree(supplier);
}

} // namespace

// The master track's level and pan, spline curves, in a project file: saved
// and opened again they keep their values, and the project opened mixes at
// the saved master level.

namespace qvaudiomasterfile {

// Looks the class id up by factory name in the built-in table. An unknown name is reported with
// ADD_FAILURE, since ASSERT cannot be used in a function that returns a value; the caller then
// gets a default id.
KWUUID amfClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

// Returns the last master track of the scene, or null if it has none, so callers check the result.
QVAudioMasterTrack* masterOf(QVScene& scene)
{
    QVAudioMasterTrack* master = nullptr;
    for (auto it = scene.begin_t<QVAudioMasterTrack>(); it != scene.end_t<QVAudioMasterTrack>(); ++it)
        master = *it;
    return master;
}

/// Constant stereo sound (0.25, 0.25), 10 seconds at 48 kHz.
std::shared_ptr<qvaudiotest::SoundClip> masterConstantClip()
{
    // Both channels carry the same value, so any difference between the two sides of a mix comes
    // from the pan.
    return std::make_shared<qvaudiotest::SoundClip>(
        std::vector<std::uint32_t>{2}, std::uint64_t(480000), 48000.0,
        [](std::uint32_t, std::uint32_t, std::uint64_t) { return 0.25f; }, "/media/master-constant.wav");
}

class QVAudioMasterFileTest : public doctest::ProjectFileFixture {
protected:
    QVAudioMasterFileTest() : ProjectFileFixture("qvaudiomaster") {}
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        // The default device is shared by the whole process, so the one in force is kept here and
        // put back in TearDown.
        previousDevice = QVAudioMixer::getDefaultDevice();
        QVAudioMixer::setDefaultDevice(QVAudioMixer::Device::NullManual);
        QVCacheManager::Instance()->clearAudioCache();
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        QVCacheManager::Instance()->clearAudioCache();
        QVAudioMixer::setDefaultDevice(previousDevice);
        rt::MainLoop::install(nullptr);
    }

    /// The RMS of each of the two channels of an offline mix of the scene.
    static std::vector<double> mixRMS(QVScene& scene)
    {
        QVAudioMixer mixer(&scene, 48000.0);
        mixer.setLive(false);
        EXPECT_TRUE(mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, 2));
        const std::uint32_t frames = 4096;
        std::vector<float> out(std::size_t(frames) * 2, -9.0f);
        // Reading starts at 1 s, clear of the fade-in. For a constant signal the RMS equals its
        // absolute value, so each result is simply 0.25 times the gain on that side.
        EXPECT_TRUE(mixer.getSampleData(48000, frames, 2, 48000.0, 4, out.data(), true));
        std::vector<double> rms(2, 0.0);
        for (std::uint32_t f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c)
                rms[c] += double(out[f * 2 + c]) * out[f * 2 + c];
        for (double& r : rms)
            r = std::sqrt(r / frames);
        return rms;
    }

    rt::ManualLoop loop;
    QVAudioMixer::Device previousDevice = QVAudioMixer::Device::NullManual;
};

TEST_F(QVAudioMasterFileTest, ASavedMasterLevelAndPanReadBackAndTheMixKeepsTheLevel)
{
    QVDocument& first = read("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"5.10\">\n<scene>\n"
                             "</scene>\n</qvml>\n");
    QVScene* scene = first.getScene();
    ASSERT_NE(scene, nullptr);
    scene->getSettings().audioSampleRate = 48000.0;
    scene->getSettings().audioChannels = 2;
    auto* track = dynamic_cast<QVAudioTrack*>(
        _app.createSceneNode(amfClassOf("QVAudioTrack_Factory"), KWString("Tone"), 0));
    ASSERT_NE(track, nullptr);
    scene->addNode(track, KWString(), 0, true, nullptr);
    const std::shared_ptr<qvaudiotest::SoundClip> clip = masterConstantClip();
    auto* footage = new QVFootage(nullptr, "tone", 0);
    scene->addRootNodeBefore(footage, nullptr);
    footage->setClip(clip);
    track->setFootage(footage, CMTimeMake(1, 25));
    track->getRootChannel()->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMake(5, 1)}, true);
    QVAudioMasterTrack* master = masterOf(*scene);
    // The test makes no master track itself; the scene has to hold one once an audio track has
    // been added.
    ASSERT_NE(master, nullptr);
    // Checked before the values are set, so that the round trip is known to go through spline
    // curves.
    ASSERT_TRUE(master->getLevelChannel().isSpline());
    ASSERT_TRUE(master->getPanChannel().isSpline());

    const double gain = std::pow(10.0, -6.0 / 20.0); // -6 dB
    master->setVolume(gain, kCMTimeZero);
    master->setPan(0.3, kCMTimeZero);
    // The balance of the pan: the left side at 1 - 0.3 / 100, the right whole.
    const double expected[2] = {0.25 * gain * (1.0 - 0.003), 0.25 * gain};
    // The gain is about 0.5012, which gives 0.12492 on the left and 0.12530 on the right. The pan
    // moves the left by about 0.0004, far more than the tolerance of 0.00001, so a lost pan would
    // be noticed.
    const std::vector<double> before = mixRMS(*scene);
    EXPECT_NEAR(before[0], expected[0], 1e-5);
    EXPECT_NEAR(before[1], expected[1], 1e-5);

    const std::string xml = save(first);
    QVDocument& again = read(xml);
    ASSERT_NE(again.getScene(), nullptr);
    QVAudioMasterTrack* reread = masterOf(*again.getScene());
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->getLevelChannel().isSpline());
    EXPECT_TRUE(reread->getPanChannel().isSpline());
    double level = 0, pan = 0;
    ASSERT_TRUE(reread->getVolume(&level, kCMTimeZero));
    ASSERT_TRUE(reread->getPan(&pan, kCMTimeZero));
    // EXPECT_DOUBLE_EQ allows four units in the last place, so the file has to carry the gain,
    // which has no short decimal form, at nearly full double precision.
    EXPECT_DOUBLE_EQ(level, gain) << xml;
    EXPECT_DOUBLE_EQ(pan, 0.3);
    EXPECT_EQ(reread->getLevelChannel().getDefaultValue(), 1.0) << "the channel's default stays";

    // The test's sound is no file: the track read back is given it again,
    // with the rate and extent the test gave the first.
    again.getScene()->getSettings().audioSampleRate = 48000.0;
    // The id is asked of the first document's track, so that document must still be alive after
    // the second read, and the id must have survived the file.
    auto* readTrack = dynamic_cast<QVAudioTrack*>(again.getScene()->getNode(track->getObjectID()));
    ASSERT_NE(readTrack, nullptr);
    auto* media = new QVFootage(nullptr, "tone", 0);
    again.getScene()->addRootNodeBefore(media, nullptr);
    media->setClip(clip);
    readTrack->setFootage(media, CMTimeMake(1, 25));
    readTrack->getRootChannel()->setTimeExtent(KWTimeRange{kCMTimeZero, CMTimeMake(5, 1)}, true);
    // The new media has the same path and the track the same id as before, so blocks of the first
    // mix might answer for this one. Cleared, the second mix has to be built from the project
    // opened again.
    QVCacheManager::Instance()->clearAudioCache();
    const std::vector<double> after = mixRMS(*again.getScene());
    EXPECT_NEAR(after[0], expected[0], 1e-5) << "the mix of the project opened again";
    EXPECT_NEAR(after[1], expected[1], 1e-5);
}

} // namespace qvaudiomasterfile
