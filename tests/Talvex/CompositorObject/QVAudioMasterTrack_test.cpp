// The master track's mixed blocks: the output layout's channel count, keys
// that follow the tracks' and the master's own channels, mixed peaks from
// the first block, and copies of blocks of another sample size.

#include "QVSceneCommandTestKit.h"

#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVCurve.h>

#include <cstring>
#include <memory>

using namespace qvcmdtest;

namespace qvaudiomastertest {

constexpr double kRate = 48000.0;

// Gives each test a scene with one audio track and the scene's own master track, which is looked
// up and not made here. If the scene held none, master would stay null, hence the assertion that
// opens each test.
class QVAudioMasterTrackTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        scene->getSettings().audioSampleRate = kRate;
        track = make<QVAudioTrack>(kCmdAudioTrackClass, "T");
        scene->addNode(track, KWString(), 0, true, nullptr);
        for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
            master = *it;
        // The cache is one shared instance, so blocks left by an earlier test could answer this
        // one's requests. It is cleared before and after for that reason.
        QVCacheManager::Instance()->clearAudioCache();
    }
    void TearDown() override { QVCacheManager::Instance()->clearAudioCache(); }

    /// Stores a block of `size`-byte samples whose byte i is (i + seed) mod 251.
    void storeBlock(std::uint64_t start, std::uint32_t channels, std::uint32_t size, int seed)
    {
        // The modulus 251 keeps values within a byte and does not divide the frame or block size,
        // so a piece copied from the wrong offset shows different bytes.
        auto block = std::make_shared<KWAudioBuffer>(4096, channels, size, size == 4, kRate);
        for (std::size_t i = 0; i < block->getByteSize(); ++i)
            block->getData()[i] = static_cast<std::uint8_t>((i + seed) % 251);
        // The key comes from the master itself, with the same start, channels, rate and sample
        // size that a later request uses. That is how getSampleData finds the block without a
        // mixer.
        QVCacheManager::Instance()->addAudio(block, master->getCacheHashKey(start, channels, kRate, size, nullptr, false),
                                             2, start);
    }

    QVAudioTrack* track = nullptr;
    QVAudioMasterTrack* master = nullptr;
};

TEST_F(QVAudioMasterTrackTest, AnyOutputLayoutButZeroGivesSixChannels)
{
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->getNumChannels(), 2u);
    master->setOutputLayout(1);
    EXPECT_EQ(master->getNumChannels(), 6u);
    master->setOutputLayout(3);
    EXPECT_EQ(master->getChannelCount(), 6u);
    EXPECT_FALSE(master->canCopy());
    EXPECT_FALSE(master->canDelete());
}

TEST_F(QVAudioMasterTrackTest, KeysChangeWithATracksMuteAndWithTheMastersOwnChannels)
{
    ASSERT_NE(master, nullptr);
    const KWHash128 samples = master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false);
    const KWHash128 peaks = master->getCacheHashKey(4096, 2, kRate, 4, nullptr, true);
    // The last argument selects peaks or samples. Their keys must differ, or one kind of block
    // would be returned for the other at the same start.
    EXPECT_NE(samples, peaks);
    EXPECT_EQ(master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false), samples);
    track->setMute(true);
    EXPECT_NE(master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false), samples) << "a track's mute";
    track->setMute(false);
    // Unmuting must bring the old key back. This is an assertion because the level check below
    // compares against the same baseline.
    ASSERT_EQ(master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false), samples);
    // The master's level shapes the mixed samples: their key follows it
    // (not only the peaks').
    master->setVolume(0.5, kCMTimeZero);
    EXPECT_NE(master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false), samples);
    EXPECT_NE(master->getCacheHashKey(4096, 2, kRate, 4, nullptr, true), peaks);
    // A disabled track leaves the key.
    const KWHash128 withLevel = master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false);
    track->disable(false);
    EXPECT_NE(master->getCacheHashKey(4096, 2, kRate, 4, nullptr, false), withLevel);
}

TEST_F(QVAudioMasterTrackTest, RenderHashesHoldTheMastersChannelsAndEveryTracks)
{
    ASSERT_NE(master, nullptr);
    KWHashWriteStream stream;
    QVObjectList visited;
    const KWHash128 still = master->getStaticHash(stream, visited);
    // The stream and the visited list are used again for each call, so equal results also show
    // that what an earlier call left in them does not leak into the hash.
    EXPECT_EQ(master->getStaticHash(stream, visited), still);
    // A track's change reaches the master's stored hash.
    track->setMute(true);
    const KWHash128 muted = master->getStaticHash(stream, visited);
    EXPECT_NE(muted, still) << "a track's mute";
    track->setMute(false);
    EXPECT_EQ(master->getStaticHash(stream, visited), still);
    master->setOutputLayout(1);
    EXPECT_NE(master->getStaticHash(stream, visited), still) << "the output layout";
    master->setOutputLayout(0);
    // Back at the starting hash, so the next difference can come only from the second track.
    ASSERT_EQ(master->getStaticHash(stream, visited), still);
    // A second track adds its own.
    auto* other = make<QVAudioTrack>(kCmdAudioTrackClass, "U");
    scene->addNode(other, KWString(), 0, true, nullptr);
    EXPECT_NE(master->getStaticHash(stream, visited), still) << "another track";

    // The state hash follows the master's level and a track's level in time.
    master->getLevelChannel().getCurve()->setKeyframe(kCMTimeZero, 0.5);
    master->getLevelChannel().getCurve()->setKeyframe(CMTimeMake(2, 1), 1.5);
    // Two separate parameter objects share time 1, which shows that the hash depends on the time
    // and not on the object. Time 1 lies between the keys at 0 and 2, so the level there is no
    // longer 0.5.
    QVRenderParams at0, at1, at1Again;
    at0.setTime(kCMTimeZero);
    at1.setTime(CMTimeMake(1, 1));
    at1Again.setTime(CMTimeMake(1, 1));
    const auto stateAt = [&](QVRenderParams& params) {
        KWHashWriteStream s;
        master->calcHashForState(s, params, visited, true);
        return s.getHash();
    };
    const KWHash128 first = stateAt(at0);
    const KWHash128 second = stateAt(at1);
    EXPECT_NE(first, second);
    EXPECT_EQ(stateAt(at1Again), second);
    track->setVolume(0.25, CMTimeMake(1, 1));
    EXPECT_NE(stateAt(at1), second) << "a track's level";
}

TEST_F(QVAudioMasterTrackTest, PeaksOf2048FramesAre512FromTheFirstBlock)
{
    ASSERT_NE(master, nullptr);
    auto block = std::make_shared<KWAudioBuffer>(4096, 2);
    for (std::uint32_t f = 0; f < 4096; ++f) {
        // The left channel falls silent at frame 2048, just past the frames requested below, so
        // peaks that read too far would show it.
        block->sample(f, 0) = f < 2048 ? 0.5f : 0.0f;
        block->sample(f, 1) = -0.5f;
    }
    QVCacheManager::Instance()->addAudio(block, master->getCacheHashKey(0, 2, kRate, 4, nullptr, false), 2, 0);
    QVAudioRef peaks = master->getPeakData(0, 2048, 2, kRate, 4, nullptr);
    // Four frames make one peak: 2048 / 4 = 512.
    ASSERT_EQ(peaks->getFrameCount(), 512u);
    EXPECT_EQ(peaks->getData()[0], 192u);
    // A stereo peak takes four bytes, the low and high of the left channel and then of the right.
    // Byte 511 * 4 + 3 is the right channel's high in the last peak, where -0.5 reads as 64.
    EXPECT_EQ(peaks->getData()[511 * 4 + 3], 64u);
    std::uint32_t offset = 0, frames = 0;
    ASSERT_TRUE(master->getPeakCacheEntry(100, 10000, 2, kRate, 4, nullptr, &offset, &frames));
    EXPECT_EQ(offset, 100u);
    // The entry stops at the end of the block however much is asked for: 4096 - 100 = 3996 frames,
    // which is 999 peaks.
    EXPECT_EQ(frames, 999u);
    // Without a mixer a missing block stays missing: neutral peaks.
    QVAudioRef later = master->getPeakData(8192, 4096, 2, kRate, 4, nullptr);
    EXPECT_EQ(later->getData()[17], 128u);
}

TEST_F(QVAudioMasterTrackTest, A16BitRequestIsCopiedInPiecesOf4096And904Frames)
{
    ASSERT_NE(master, nullptr);
    storeBlock(0, 2, 2, 0);
    // The seed of 7 lets a byte tell which of the two blocks it came from.
    storeBlock(4096, 2, 2, 7);
    QVAudioRef out = master->getSampleData(0, 5000, 2, kRate, 2, nullptr, false);
    ASSERT_EQ(out->getByteSize(), 5000u * 2 * 2);
    EXPECT_FALSE(out->isInterleaved());
    const std::uint8_t* b = out->getData();
    EXPECT_EQ(b[0], 0u);
    // A frame takes 2 channels * 2 bytes = 4 bytes, so this is byte 16383, the last of the first
    // block, with the value 68.
    EXPECT_EQ(b[4096 * 4 - 1], static_cast<std::uint8_t>((4096 * 4 - 1) % 251));
    // The second piece starts at frame 4096's byte with the second block's
    // first byte.
    EXPECT_EQ(b[4096 * 4], 7u);
    // The remaining 5000 - 4096 = 904 frames end at byte 3615 of the second block, which holds
    // (3615 + 7) mod 251 = 108.
    EXPECT_EQ(b[5000 * 4 - 1], static_cast<std::uint8_t>((904 * 4 - 1 + 7) % 251));
    // From the middle of a block.
    QVAudioRef part = master->getSampleData(100, 10, 2, kRate, 2, nullptr, false);
    // Frame 100 starts at byte 400 of the block, which holds 149.
    EXPECT_EQ(part->getData()[0], static_cast<std::uint8_t>(400 % 251));
}

} // namespace qvaudiomastertest
