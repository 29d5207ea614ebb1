// Audio tracks over media with known sound: the format answers with and
// without footage, the mixed sample count of a retimed track, the activity
// of the extent's last frame, the source numbering, the picture's place by
// speaker position, and the sample and peak caches (block parts, the end of
// the media, the mono split of two stereo tracks, tracks of no channels,
// peak data across blocks).

#include "QVAudioTestClip.h"
#include "QVSceneCommandTestKit.h"

#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Talvex/CompositorObject/QVAudioNimbrelNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <pictora/RSNBRenderQueue.h>
#include <nimbrel/queue/NBRenderQueue.h>

#include <algorithm>
#include <paramlink/QVChannelDouble.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qvcmdtest;

namespace qvaudiotracktest {

// The scene setting, the clips' default rate and most requests share this value, so a sample index
// there means the same frame in media, cache and expected value. Rate conversion is tested with
// 44100 passed explicitly.
constexpr double kRate = 48000.0;

/// Frame f of channel c of track t: (t · 10 + c + 1) / 100 + f / 1e7.
float soundValue(std::uint32_t t, std::uint32_t c, std::uint64_t f)
{
    // Track 1, channel 0, frame 5 gives 11 / 100 + 0.0000005 = 0.1100005. The sum is made in
    // double and narrowed once, and clip and expectation both come through here, so tests can
    // compare floats exactly. Below frame 100000 the frame part stays under the 0.01 step between
    // channels.
    return static_cast<float>((t * 10.0 + c + 1.0) / 100.0 + static_cast<double>(f) / 1e7);
}

// Fixture that builds a track in the base class's scene, backs it with generated sound and lets a
// test query the track. Beyond the scene, tests share the process-wide audio cache, which is why
// it is emptied on both sides of each test.
class QVAudioTrackTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        scene->getSettings().audioSampleRate = kRate;
        scene->getSettings().audioChannels = 2;
        // The cache is a singleton and outlives a test. A block left from an earlier one could
        // answer a request without touching the media and upset the read counts.
        QVCacheManager::Instance()->clearAudioCache();
    }
    void TearDown() override { QVCacheManager::Instance()->clearAudioCache(); }

    QVAudioTrack* addTrack(const char* name)
    {
        auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, name);
        // Membership in the scene matters later: replaceFootage answers false for a track that has
        // none.
        scene->addNode(track, KWString(), 0, true, nullptr);
        return track;
    }
    /// Footage of tracks with these channel counts, `frames` frames at
    /// `rate`, given to the track.
    std::shared_ptr<qvaudiotest::SoundClip> giveSound(QVAudioTrack* track, std::vector<std::uint32_t> channels,
                                                      std::uint64_t frames, double rate = kRate)
    {
        // The vector holds one channel count per media track: {2, 0, 1} is a stereo track, one
        // without channels and a mono one, and {} is media without sound.
        auto clip = std::make_shared<qvaudiotest::SoundClip>(std::move(channels), frames, rate, soundValue);
        auto* footage = new QVFootage(nullptr, "sound", 0);
        scene->addRootNodeBefore(footage, nullptr);
        // The clip goes into the footage before the track gets the footage, so the track finds its
        // media in place when it is connected.
        footage->setClip(clip);
        track->setFootage(footage, CMTimeMake(1, 30));
        // Returned so that a test can count the reads or make them fail while the footage uses the
        // same clip.
        return clip;
    }
};

TEST_F(QVAudioTrackTest, WithoutFootageATrackIsSilentStereoAt44100)
{
    QVAudioTrack* track = addTrack("Empty");
    EXPECT_EQ(track->getChannelCount(), 2u);
    // The scene is set to 48000, so this shows that an empty track answers with a fixed default
    // and not the scene's rate.
    EXPECT_EQ(track->getSampleRate(), 44100.0);
    EXPECT_EQ(track->getSampleCount(), 0u);
    EXPECT_EQ(CMTimeCompare(track->getNaturalDuration(), kCMTimeZero), 0);
    EXPECT_EQ(track->getNaturalDurationFlags(), 6u);
    EXPECT_EQ(track->getFootageChannels(), 2u);
    EXPECT_TRUE(track->getChannelName().empty());
    // Its peaks are neutral and its samples silent.
    QVAudioRef peaks = track->getPeakData(0, 4096, 2, kRate, 4, nullptr);
    ASSERT_TRUE(peaks);
    // Four frames fold into one peak: 4096 / 4 = 1024.
    EXPECT_EQ(peaks->getFrameCount(), 1024u);
    // 128 is the byte for silence, midway between the 192 of a 0.5 sample and the 64 of a -0.5
    // sample.
    EXPECT_EQ(peaks->getData()[100], 128u);
}

TEST_F(QVAudioTrackTest, TheChannelCountFollowsTheLayoutAndTheMediasTracks)
{
    // A row pairs the media's channel count per track and the layout (0 is the default, 1 is mono)
    // with the count the track must answer.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> tracks;
        std::int32_t layout;
        std::uint32_t channels;
    };
    // In layout 0 a lone mono track stays at 1, six channels come down to 2, and two mono tracks
    // together give 2. Layout 1 gives 1 even for six channels.
    const Case cases[] = {
        {"one mono track", {1}, 0, 1},
        {"one stereo track", {2}, 0, 2},
        {"one six-channel track", {6}, 0, 2},
        {"mono layout of six channels", {6}, 1, 1},
        {"two tracks", {1, 1}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new track per row keeps the layout set for one case from reaching the next.
        QVAudioTrack* track = addTrack("T");
        giveSound(track, c.tracks, 1000);
        track->setChannelsLayout(c.layout);
        EXPECT_EQ(track->getChannelCount(), c.channels);
    }
}

TEST_F(QVAudioTrackTest, MixedCountsConvertRatesAndDivideByTheTimeScale)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 96000, 48000.0);
    // 96000 frames at 48000 last 2 seconds, and 2 × 44100 = 88200.
    EXPECT_EQ(track->getMixedSampleCount(44100.0, false), 88200u);
    const CMTime d = track->getMixedDuration(44100.0, false);
    EXPECT_EQ(d.value, 88200);
    EXPECT_EQ(d.timescale, 44100);
    // At half speed the track plays twice as long (not a quarter of it).
    track->getTimeScale()->setValue(kCMTimeZero, 0.5);
    // 88200 / 0.5 = 176400. Dividing twice would give 352800, four times the unscaled count.
    EXPECT_EQ(track->getMixedSampleCount(44100.0, true), 176400u);
    EXPECT_EQ(track->getMixedDuration(44100.0, true).value, 176400);
    // With the flag false the time scale is left out, so the count is the same as before the speed
    // changed.
    EXPECT_EQ(track->getMixedSampleCount(44100.0, false), 88200u);
    // A time scale of 0 from a file is held to the smallest speed.
    track->getTimeScale()->setValue(kCMTimeZero, 0.0);
    // 96000 / 96000000 gives a smallest speed of 0.001. Without that floor the count would be
    // divided by zero.
    EXPECT_EQ(track->getMixedSampleCount(48000.0, true), 96000000u);
}

TEST_F(QVAudioTrackTest, TheLastFrameOfTheExtentIsNotActive)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 48000);
    track->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), true); // 30 frames
    // 48000 / 30 = 1600 samples a frame.
    EXPECT_TRUE(track->isActiveAtSample(0));
    // Sample 46399 is the last of frame 28. Frame 29, the thirtieth and last, starts at 46400.
    EXPECT_TRUE(track->isActiveAtSample(29 * 1600 - 1));
    EXPECT_FALSE(track->isActiveAtSample(29 * 1600 + 1)) << "in the last frame";
    // Sample 64000 lies beyond the extent itself, which ends at 48000.
    EXPECT_FALSE(track->isActiveAtSample(40 * 1600));
}

TEST_F(QVAudioTrackTest, SourceNumbersFollowTheFootage)
{
    QVAudioTrack* track = addTrack("T");
    // Two stereo tracks make four channels, so channel IDs 1 to 4 are in range for the checks
    // below.
    giveSound(track, {2, 2}, 1000);
    track->setChannelID(3);
    EXPECT_EQ(track->getOutputBus(), 3) << "the channel ID sets the output bus";
    track->setChannelID(2);
    EXPECT_EQ(track->getChannelName(), KWString("ch2"));
    // A track ID equal to the number of tracks stays; one above goes to 0.
    track->setTrackID(2);
    // The layout is moved off its default first, so that a reset, or the lack of one, shows in the
    // value read back.
    track->setChannelsLayout(1);
    track->resetFootageInfo();
    EXPECT_EQ(track->getTrackID(), 2u);
    EXPECT_EQ(track->getChannelsLayout(), 1);
    track->setTrackID(3);
    track->resetFootageInfo();
    EXPECT_EQ(track->getTrackID(), 0u);
    EXPECT_EQ(track->getChannelsLayout(), 0) << "a changed track resets the layout";
    // 5 is above the four channels of the media, so the reset takes the channel ID, and the output
    // bus with it, back to 0.
    track->setChannelID(5);
    track->setChannelsLayout(1);
    track->resetFootageInfo();
    EXPECT_EQ(track->getChannelID(), 0u);
    EXPECT_EQ(track->getOutputBus(), 0);
    EXPECT_EQ(track->getChannelsLayout(), 0);
}

TEST_F(QVAudioTrackTest, AMonoChannelsPictureSitsAtItsSpeakerPosition)
{
    scene->getSettings().width = 1920;
    scene->getSettings().height = 1080;
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {6}, 1000);
    const QVRenderState state;
    KWRect<double> rect;
    track->getBounds(&rect, state);
    // The origin is the middle of the frame, so a 140 by 101 picture centred there starts at -70
    // and -50.5.
    EXPECT_EQ(rect.x, -70.0) << "not in mono layout";
    EXPECT_EQ(rect.y, 50.5 - 101.0);
    track->setChannelsLayout(1);
    // The position comes from the channel ID, which counts from 1. It takes effect here together
    // with the mono layout; in layout 0 the picture was centred.
    track->setChannelID(1); // speaker position 1: left
    track->getBounds(&rect, state);
    // The left edge of a 1920 wide frame is at -1920 / 2 = -960.
    EXPECT_EQ(rect.x, -960.0);
    // y grows upwards: the frame's top is 1080 / 2 = 540, so the picture's top is at 490 and its y
    // at 389.
    EXPECT_EQ(rect.y + rect.height, 540.0 - 50.0) << "its top 50 below the frame's top";
    EXPECT_EQ(rect.width, 140.0);
    EXPECT_EQ(rect.height, 101.0);
}

TEST_F(QVAudioTrackTest, ACacheEntryFromFrame5000IsTheSecondBlocksPart)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 100000);
    std::uint32_t offset = 0, frames = 0;
    QVAudioRef block = track->getCacheEntry(5000, 10000, 2, kRate, nullptr, false, &offset, &frames);
    ASSERT_TRUE(block);
    // Blocks hold 4096 frames, so frame 5000 is 904 frames into the second. The offset counts
    // floats of interleaved stereo, hence the factor 2.
    EXPECT_EQ(offset, 904u * 2);
    // 4096 - 904 = 3192 frames are left in the block although 10000 were asked for. A caller that
    // wants more has to ask again from the next block.
    EXPECT_EQ(frames, 3192u);
    EXPECT_EQ(block->getSamples()[offset], soundValue(0, 0, 5000));
    EXPECT_EQ(block->getSamples()[offset + 1], soundValue(0, 1, 5000));
}

TEST_F(QVAudioTrackTest, ARequestAtTheEndStillReadsAndOnePastItIsSilent)
{
    QVAudioTrack* track = addTrack("T");
    auto clip = giveSound(track, {1}, 10000);
    const std::uint64_t end = track->getEndSample(kRate);
    ASSERT_EQ(end, 10000u);
    // Filled with 7 so that the zeros found later must have been written by the call.
    std::vector<float> out(4, 7.0f);
    // The last frame is 9999, yet a start equal to the end sample still counts as in range and
    // costs one read.
    EXPECT_TRUE(track->getSampleData(out.data(), end, 4, 1, kRate, nullptr));
    EXPECT_EQ(clip->reads.load(), 1);
    // One sample further the call answers false, clears the buffer and does not go to the media,
    // so the read count stays at 1.
    EXPECT_FALSE(track->getSampleData(out.data(), end + 1, 4, 1, kRate, nullptr));
    EXPECT_EQ(out, std::vector<float>(4, 0.0f));
    EXPECT_EQ(clip->reads.load(), 1);
    // Across blocks the samples follow on.
    QVAudioRef joined = track->getSampleData(4090, 12, 1, kRate, nullptr);
    // Frames 4090 to 4101 cross the block border at 4096, between i = 5 and i = 6. A gap or repeat
    // there would show in the frame part of the value.
    for (std::uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(joined->getSamples()[i], soundValue(0, 0, 4090 + i)) << i;
}

TEST_F(QVAudioTrackTest, OneMonoReadStoresEveryChannelOfEveryTrack)
{
    QVAudioTrack* track = addTrack("T");
    auto clip = giveSound(track, {2, 2}, 20000);
    track->setChannelsLayout(1);
    // In mono layout the channel ID runs on over the tracks: 1 and 2 are track 0, 3 and 4 are
    // track 1.
    track->setChannelID(3);
    std::uint32_t offset = 0, frames = 0;
    QVAudioRef block = track->getCacheEntry(0, 10, 1, kRate, nullptr, false, &offset, &frames);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->getSamples()[5], soundValue(1, 0, 5)) << "channel 3 is track 1's first";
    EXPECT_EQ(clip->reads.load(), 1);
    // The other three blocks were stored by that read.
    const struct {
        // The first pair is what the cache key uses, with channels numbered from 1 across the
        // whole media. The second pair names the sound, where channels restart at 0 in each track:
        // key channel 4 is source track 1, channel 1.
        std::uint32_t track, channel, sourceTrack, sourceChannel;
    } stored[] = {{0, 1, 0, 0}, {0, 2, 0, 1}, {1, 3, 1, 0}, {1, 4, 1, 1}};
    for (const auto& s : stored) {
        // The cache is asked directly, because going through the track would read a missing block
        // from the media and hide the miss.
        QVAudioRef b = QVCacheManager::Instance()->getAudioForKey(
            track->getCacheHashKey(s.track, s.channel, 0, 1, kRate, false));
        ASSERT_TRUE(b) << s.channel;
        EXPECT_EQ(b->getSamples()[7], soundValue(s.sourceTrack, s.sourceChannel, 7));
    }
    // Channel ID 0 in mono layout finds no block.
    track->setChannelID(0);
    // Valid IDs start at 1, so 0 matches no channel in the split.
    EXPECT_FALSE(track->getCacheEntry(0, 10, 1, kRate, nullptr, false, &offset, &frames));
}

TEST_F(QVAudioTrackTest, ATrackOfNoChannelsStillCountsAsOneInTheMonoSplit)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2, 0, 1}, 5000);
    track->setChannelsLayout(1);
    // Channels: 1, 2 (track 0), 3 (track 1: none, silent), 4 (track 2).
    track->setChannelID(4);
    // The two result pointers may be null. The request starts at frame 0, so the block can be
    // indexed without an offset.
    QVAudioRef block = track->getCacheEntry(0, 10, 1, kRate, nullptr, false, nullptr, nullptr);
    ASSERT_TRUE(block);
    // If the empty track took no number, this sound would be channel 3 and ID 4 would match
    // nothing.
    EXPECT_EQ(block->getSamples()[2], soundValue(2, 0, 2));
}

TEST_F(QVAudioTrackTest, PeakDataCopiesWholeBlocksAndStopsWhereNoneIsDelivered)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 4096);
    QVAudioRef one = track->getPeakData(0, 4096, 2, kRate, 4, nullptr);
    ASSERT_EQ(one->getFrameCount(), 1024u);
    const std::uint8_t* p = one->getData();
    EXPECT_EQ(p[0], QVAudioTrackBase::peakByte(soundValue(0, 0, 0)));
    // Channels are interleaved, so byte 3 is the right channel of the second peak. The frame part
    // of the value is far below one byte step of about 1/128, so the exact frame hardly matters.
    EXPECT_EQ(p[3], QVAudioTrackBase::peakByte(soundValue(0, 1, 3)));
    // 4097 frames: 1024 peaks; the second block lies past the end.
    QVAudioRef more = track->getPeakData(0, 4097, 2, kRate, 4, nullptr);
    // Frame 4096 would open a second block, but the media ends before it. The result is cut to the
    // peaks delivered and not padded.
    ASSERT_EQ(more->getFrameCount(), 1024u);
    // The peak key differs from the sample key and follows the time scale.
    const KWHash128 peaks = track->getCacheHashKey(0, 0, 0, 2, kRate, true);
    EXPECT_NE(peaks, track->getCacheHashKey(0, 0, 0, 2, kRate, false));
    track->getTimeScale()->setValue(kCMTimeZero, 2.0);
    // Retiming gives the peaks a new key, so peaks cached at the old speed are not found for the
    // new one.
    EXPECT_NE(track->getCacheHashKey(0, 0, 0, 2, kRate, true), peaks);
    std::uint32_t offset = 0, frames = 0;
    ASSERT_TRUE(track->getPeakCacheEntry(100, 10000, 2, kRate, nullptr, &offset, &frames));
    EXPECT_EQ(offset, 200u);
    EXPECT_EQ(frames, 999u);
}

TEST_F(QVAudioTrackTest, APrefetchOfUnreadableMediaAnswers2)
{
    QVAudioTrack* track = addTrack("T");
    auto clip = giveSound(track, {2}, 100000);
    clip->setFailing(true);
    // The job is given the scene and the track's object ID, not the track itself.
    NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(kCMTimeZero, scene.get(), track->getObjectID()));
    EXPECT_EQ(track->prefetchAudio(job.get()), 2);
    clip->setFailing(false);
    // The same job succeeds once the media can be read, so the failed attempt left nothing behind
    // that blocks a retry.
    EXPECT_EQ(track->prefetchAudio(job.get()), 0);
    // Past the end nothing is posted.
    EXPECT_FALSE(track->prefetchAudio(CMTimeMake(99000, 48000), 2, kRate));
}

TEST_F(QVAudioTrackTest, TheWaveformFoldsTheFetchedPeaksAndLeavesTheRestSilent)
{
    QVAudioTrack* track = addTrack("T");
    // One second of stereo: left 0.5 → 192, right −0.5 → 64.
    auto clip = std::make_shared<qvaudiotest::SoundClip>(
        std::vector<std::uint32_t>{2}, 48000, kRate,
        [](std::uint32_t, std::uint32_t c, std::uint64_t) { return c == 0 ? 0.5f : -0.5f; });
    auto* footage = new QVFootage(nullptr, "sound", 0);
    scene->addRootNodeBefore(footage, nullptr);
    footage->setClip(clip);
    track->setFootage(footage, CMTimeMake(1, 30));
    // One second at 48000 with four frames to a peak gives the 12000 peaks spread over the
    // columns.
    track->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), true);
    track->rebuildWaveform(140);
    auto data = track->getWaveformBuffer();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->getColumns(), 140u);
    // 12000 peaks over 140 columns; blocks up to 45056 are fetched (11264
    // peaks), which close 131 columns.
    const std::vector<std::uint8_t> loud{192, 192, 64, 64}, quiet{128, 128, 128, 128};
    // A column has four bytes, the first two for the left channel and the last two for the right.
    // The sound is constant, so both bytes of a pair are equal.
    EXPECT_EQ(std::vector<std::uint8_t>(data->bytes.begin(), data->bytes.begin() + 4), loud);
    // 11264 peaks × 140 / 12000 = 131.4, so column 130 is the last complete one and column 131
    // keeps its silent fill.
    EXPECT_EQ(std::vector<std::uint8_t>(data->bytes.begin() + 4 * 130, data->bytes.begin() + 4 * 131), loud);
    EXPECT_EQ(std::vector<std::uint8_t>(data->bytes.begin() + 4 * 131, data->bytes.begin() + 4 * 132), quiet);

    // A graph keeps the buffer it was made with, whatever later rebuilds do.
    QVRenderParams params;
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> matrix;
    NBRef<NBNode> graph = track->getNimbrelGraph(params, nullptr, space, matrix);
    auto* node = dynamic_cast<QVAudioNimbrelNode*>(graph.get());
    ASSERT_NE(node, nullptr);
    // Compares pointers: the node shares the track's buffer and does not copy it.
    EXPECT_EQ(node->getWaveform(), data);
    // A rebuild must put a new buffer in place of the old one. Writing into the old one would
    // change a graph already handed out.
    track->rebuildWaveform(10);
    EXPECT_EQ(node->getWaveform()->getColumns(), 140u);
    EXPECT_NE(track->getWaveformBuffer(), data);
    // Thumbnails get no graph; CPU renders an empty blend node.
    params.getRenderState()._isPreview = true;
    EXPECT_FALSE(track->getNimbrelGraph(params, nullptr, space, matrix));
    // Has to be switched off again, or the CPU request below would get no graph either.
    params.getRenderState()._isPreview = false;
    VxRenderingTechnology cpu;
    cpu.setIsCPU(true);
    params.setRenderingTechnology(cpu);
    EXPECT_TRUE(dynamic_cast<NBGLMultiBlend*>(track->getNimbrelGraph(params, nullptr, space, matrix).get()));
}

TEST_F(QVAudioTrackTest, AShortOrLateExtentFetchesFromLocalSampleZero)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 48000);
    // Shorter than a block: nothing is fetched, every column stays silent.
    track->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(2, 30)), true);
    track->rebuildWaveform(140);
    auto silent = track->getWaveformBuffer();
    ASSERT_TRUE(silent);
    // All 560 bytes must be 128, which shows that the buffer is made and filled even when no peaks
    // arrive.
    EXPECT_EQ(std::count(silent->bytes.begin(), silent->bytes.end(), 128), 140 * 4);
    // An offset after the extent's start: drawn from local sample 0.
    track->setTimeOffset(CMTimeMake(1, 1), true);
    // The extent starts at 0.5 s and the offset is 1 s, so the local start would be -0.5 s, or
    // -24000 samples. It is held at 0.
    track->setTimeExtent(KWTimeRange(CMTimeMake(1, 2), CMTimeMake(1, 1)), true);
    track->rebuildWaveform(140);
    auto late = track->getWaveformBuffer();
    EXPECT_EQ(late->bytes[0], QVAudioTrackBase::peakByte(soundValue(0, 0, 0)));
}

TEST_F(QVAudioTrackTest, PlaybackPrefetchPostsAJobForTheBlockAhead)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 100000);
    EXPECT_TRUE(track->prefetchAudio(kCMTimeZero, 2, kRate));
    // The job runs on the render queue, so the cache may be looked at once the queue is idle.
    // Earlier lookups would race with it.
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    // The job caches 32768 frames from the block ahead: 32768 … 65535.
    for (std::uint64_t start : {32768u, 61440u})
        EXPECT_TRUE(QVCacheManager::Instance()->getAudioForKey(track->getCacheHashKey(0, 0, start, 2, kRate, false)))
            << start;
    // The block at the play position is not part of the job, so it stays out of the cache.
    EXPECT_FALSE(QVCacheManager::Instance()->getAudioForKey(track->getCacheHashKey(0, 0, 0, 2, kRate, false)));
}

} // namespace qvaudiotracktest

namespace qvaudiotracktest {

TEST_F(QVAudioTrackTest, WithoutSoundTheTrackShowsTheErrorPatternAndMissingMediaThePlaceholder)
{
    QVRenderParams params;
    params.setWidth(100);
    params.setHeight(50);
    // Each row builds its track when its turn comes. A negative centreY means that the vertical
    // position is not checked.
    struct Case {
        const char* what;
        std::function<QVAudioTrack*()> make;
        double centreX, centreY;
    };
    const Case cases[] = {
        {"no footage: the error pattern over the render size", [&] { return addTrack("None"); }, 50.0, 25.0},
        {"a clip without sound: the error pattern",
         [&] {
             QVAudioTrack* t = addTrack("Mute");
             // An empty list gives footage that has a clip but no audio tracks, unlike the next
             // row, where no clip is set at all.
             giveSound(t, {}, 0);
             return t;
         },
         50.0, 25.0},
        {"a missing file: the footage's placeholder (256 wide)",
         [&] {
             QVAudioTrack* t = addTrack("Missing");
             auto* footage = new QVFootage(nullptr, "missing", 0);
             scene->addRootNodeBefore(footage, nullptr);
             t->setFootage(footage, CMTimeMake(1, 30));
             return t;
         },
         128.0, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVAudioTrack* track = c.make();
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> matrix;
        NBRef<NBNode> graph = track->getNimbrelGraph(params, nullptr, space, matrix);
        ASSERT_TRUE(graph);
        EXPECT_FALSE(dynamic_cast<QVAudioNimbrelNode*>(graph.get()));
        // The last matrix column holds the shift to the picture's centre: half of 100 by 50 for
        // the error pattern, 256 / 2 = 128 for the placeholder.
        EXPECT_EQ(matrix[0][3], c.centreX);
        if (c.centreY >= 0.0) {
            EXPECT_EQ(matrix[1][3], c.centreY);
        }
        params.getRenderState()._isPreview = true;
        EXPECT_FALSE(track->getNimbrelGraph(params, nullptr, space, matrix)) << "thumbnails: nothing";
        // The parameters are shared by the rows, so a flag left on would deny the next row its
        // graph.
        params.getRenderState()._isPreview = false;
    }
}

TEST_F(QVAudioTrackTest, TheEmptyImageIsATransparentBitmapOfTheOutputSize)
{
    QVRenderParams params;
    params.setWidth(64);
    params.setHeight(48);
    params.setImageType(KWImageAttributes::kImageTypeBitmap);
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
    const std::shared_ptr<KWImage> image = QVAudioTrackBase::getEmptyImage(params);
    auto* bitmap = dynamic_cast<KWBitmap*>(image.get());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->getWidth(), 64);
    EXPECT_EQ(bitmap->getHeight(), 48);
    EXPECT_EQ(bitmap->getChannelOrder(), KWPixelFormat::kARGB8);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(bitmap->getAttributes().colorSpace, KWColorSpaceCache::linearRec709()));
    // Samples every seventh row over its full 64 × 4 bytes. Rows are found through getRowAddress,
    // so padding between them does no harm. Zero in all four channels, alpha included, means
    // transparent.
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64 * 4; ++x)
            ASSERT_EQ(bitmap->getRowAddress(y)[x], 0) << x << "," << y;
}

TEST_F(QVAudioTrackTest, ReplacingTheFootageKeepsTheTimingAndAFailedReplaceChangesNothing)
{
    QVAudioTrack* track = addTrack("T");
    giveSound(track, {2}, 96000);
    // Starts at 1 s and lasts 1.5 s, so a replacement that reset the timing to the new media's 10
    // s would be noticed.
    const KWTimeRange extent(CMTimeMake(30, 30), CMTimeMake(45, 30));
    track->setTimeExtent(extent, true);
    track->getRootChannel()->setTimeOffset(CMTimeMake(12, 30));
    // Kept to show later that media from a file gets an item of its own and not the first footage
    // again.
    QVFootage* before = track->getFootage();
    // Another footage item of the scene.
    auto other = std::make_shared<qvaudiotest::SoundClip>(std::vector<std::uint32_t>{1}, 480000, kRate, soundValue,
                                                          "/media/other.wav");
    auto* footage = new QVFootage(nullptr, "other", 0);
    scene->addRootNodeBefore(footage, nullptr);
    footage->setClip(other);
    ASSERT_TRUE(track->replaceFootage(footage, KWURL(), KWString(), 0));
    EXPECT_EQ(track->getFootage(), footage);
    EXPECT_EQ(CMTimeCompare(track->getTimeExtent().start, extent.start), 0);
    EXPECT_EQ(CMTimeCompare(track->getTimeExtent().duration, extent.duration), 0);
    EXPECT_EQ(CMTimeCompare(track->getRootChannel()->getTimeOffset(), CMTimeMake(12, 30)), 0);
    // The count goes from 2 to 1, so the track really reads the new mono clip.
    EXPECT_EQ(track->getChannelCount(), 1u);
    // A file that does not open leaves the track as it was.
    EXPECT_FALSE(track->replaceFootage(nullptr, KWURL(KWString("/no/such/sound.wav")), KWString(), 0));
    EXPECT_EQ(track->getFootage(), footage);
    // Media from a file: a footage item is made and added to the scene.
    const std::string tone = std::string(PLEXA_TEST_DATA_DIR "/../../samples/media/tone.wav");
    ASSERT_TRUE(track->replaceFootage(nullptr, KWURL(KWString::fromUTF8(tone)), KWString(), 0));
    QVFootage* made = track->getFootage();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, footage);
    EXPECT_NE(made, before);
    // The new item must belong to the scene, not just hang on the track.
    EXPECT_EQ(made->getScene(), scene.get());
    EXPECT_GT(made->getAudioTracks(), 0);
    EXPECT_EQ(CMTimeCompare(track->getTimeExtent().start, extent.start), 0);
    // Without a scene nothing happens.
    QVAudioTrack alone(nullptr, KWString("Alone"), 0);
    EXPECT_FALSE(alone.replaceFootage(footage, KWURL(), KWString(), 0));
}

} // namespace qvaudiotracktest
