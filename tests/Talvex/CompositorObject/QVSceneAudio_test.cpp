// Audio prefetch in a scene: which tracks a job reaches (one by ID, only when
// it and its parents are enabled; every enabled track for ID 0, the last
// answer standing), the blocks of 4096 frames it caches from its time at the
// scene's rate, the blocks a track cannot read, and prefetch jobs on the
// render queue, run or cancelled.

#include "QVSceneCommandTestKit.h"

#include <Talvex/Audio/QVAudioMixer.h>
#include "QVAudioTestClip.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVAudioTrackSampleSource.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

#include <kernwell/KWAudioBuffer.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <nimbrel/queue/NBUserJob.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <vector>

using namespace qvcmdtest;

namespace qvsceneaudiotest {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kChannels = 2;

/// Frame f of the sound of the track with object ID t holds t + f / 1e6 on
/// channel 0 and its negative on channel 1.
float expected(std::uint32_t trackID, std::uint64_t frame, std::uint32_t channel)
{
    return static_cast<float>((channel == 0 ? 1.0 : -1.0) * (trackID + static_cast<double>(frame) / 1e6));
}

class QVSceneAudioTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        scene->getSettings().audioSampleRate = kRate;
        scene->getSettings().audioChannels = kChannels;
        // In pre-order: a, then silent (no sound), then b.
        a = addTrack("A");
        silent = addTrack("Silent");
        b = addTrack("B");
        for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
            master = *it;
        giveSound(a);
        giveSound(b);
        QVCacheManager::Instance()->clearAudioCache();
    }
    void TearDown() override { QVCacheManager::Instance()->clearAudioCache(); }

    /// Ten seconds of stereo sound at the scene's rate.
    void giveSound(QVAudioTrack* track)
    {
        const std::uint32_t id = track->getObjectID();
        auto clip = std::make_shared<qvaudiotest::SoundClip>(
            std::vector<std::uint32_t>{2}, 480000, kRate,
            [id](std::uint32_t, std::uint32_t c, std::uint64_t f) { return expected(id, f, c); },
            id == a->getObjectID() ? "/media/a.wav" : "/media/b.wav");
        auto* footage = new QVFootage(nullptr, "sound", 0);
        scene->addRootNodeBefore(footage, nullptr);
        footage->setClip(clip);
        track->setFootage(footage, CMTimeMake(1, 30));
        clips.push_back(clip);
    }
    int readCount() const
    {
        int n = 0;
        for (const auto& clip : clips)
            n += clip->reads.load();
        return n;
    }

    QVAudioTrack* addTrack(const char* name)
    {
        auto* track = make<QVAudioTrack>(kCmdAudioTrackClass, name);
        scene->addNode(track, KWString(), 0, true, nullptr);
        return track;
    }

    /// The first frames of the blocks of the track in the audio cache, among
    /// the first `blocks` blocks.
    static std::vector<std::uint64_t> cachedBlocks(QVAudioTrack* track, std::uint64_t blocks = 12)
    {
        std::vector<std::uint64_t> out;
        for (std::uint64_t i = 0; i < blocks; ++i) {
            const std::uint64_t start = i * QVAudioTrack::kBlockFrames;
            const KWHash128 key = track->getCacheHashKey(track->getTrackID(), track->getChannelID(), start,
                                                         kChannels, kRate, false);
            if (QVCacheManager::Instance()->getAudioForKey(key))
                out.push_back(start);
        }
        return out;
    }

    static std::vector<std::uint64_t> blocksFrom(std::uint64_t first, std::uint64_t count)
    {
        std::vector<std::uint64_t> out;
        for (std::uint64_t i = 0; i < count; ++i)
            out.push_back((first + i) * QVAudioTrack::kBlockFrames);
        return out;
    }

    QVAudioTrack* a = nullptr;
    QVAudioTrack* silent = nullptr;
    QVAudioTrack* b = nullptr;
    QVAudioMasterTrack* master = nullptr;
    std::vector<std::shared_ptr<qvaudiotest::SoundClip>> clips;
};

TEST_F(QVSceneAudioTest, AJobReachesTheTracksItNamesWhenTheyAndTheirParentsAreEnabled)
{
    ASSERT_NE(master, nullptr);
    // 0.1 s at 48 kHz is frame 4800: the eight blocks of 32768 frames from
    // there start at 4096 · 1 … 4096 · 8.
    const CMTime time = CMTimeMake(1, 10);
    const std::vector<std::uint64_t> eight = blocksFrom(1, 8);
    const std::vector<std::uint64_t> none;
    enum Change { kNothing, kDisableTrack, kDisableParent };
    struct Case {
        const char* what;
        std::uint32_t id;
        Change change;
        std::int32_t answer;
        std::vector<std::uint64_t> inA, inB;
    };
    const Case cases[] = {
        {"one track by ID", a->getObjectID(), kNothing, 0, eight, none},
        {"a track without sound", silent->getObjectID(), kNothing, 2, none, none},
        {"a disabled track", a->getObjectID(), kDisableTrack, 0, none, none},
        {"a track in a disabled parent", b->getObjectID(), kDisableParent, 0, none, none},
        {"the master track is no audio track", master->getObjectID(), kNothing, 0, none, none},
        {"an unknown ID", 0x7fff0000u, kNothing, 0, none, none},
        // The silent track answers 2, but b answers last.
        {"every enabled track", 0, kNothing, 0, eight, eight},
        {"every enabled track but a", 0, kDisableTrack, 0, none, eight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVCacheManager::Instance()->clearAudioCache();
        if (c.change == kDisableTrack)
            a->disable(false);
        if (c.change == kDisableParent)
            b->getParent()->disable(false);
        NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(time, scene.get(), c.id));
        EXPECT_EQ(scene->prefetchAudio(job.get()), c.answer);
        EXPECT_EQ(cachedBlocks(a), c.inA);
        EXPECT_EQ(cachedBlocks(b), c.inB);
        EXPECT_TRUE(cachedBlocks(silent).empty());
        a->enable(false);
        b->getParent()->enable(false);
    }
}

TEST_F(QVSceneAudioTest, ATrackCachesTheBlocksFromTheJobsTimeAtTheScenesRate)
{
    struct Case {
        const char* what;
        CMTime time;
        std::vector<std::uint64_t> blocks;
    };
    const Case cases[] = {
        {"the start", kCMTimeZero, blocksFrom(0, 8)},
        {"a block boundary: 4096 frames", CMTimeMake(4096, 48000), blocksFrom(1, 8)},
        // Eight blocks from the block holding the first frame.
        {"one frame later", CMTimeMake(4097, 48000), blocksFrom(1, 8)},
        {"another timescale, truncated: 0.0854 s is frame 4099", CMTimeMake(854, 10000), blocksFrom(1, 8)},
        {"the last frame of a block", CMTimeMake(8191, 48000), blocksFrom(1, 8)},
        {"a time before the start reads from the first frame", CMTimeMake(-1, 1), blocksFrom(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVCacheManager::Instance()->clearAudioCache();
        NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(c.time, scene.get(), a->getObjectID()));
        EXPECT_EQ(a->prefetchAudio(job.get()), 0);
        EXPECT_EQ(cachedBlocks(a, 16), c.blocks);
    }
    // Cached blocks are not read again.
    const int reads = readCount();
    NBRef<QVNBAudioPrefetchJob> again(new QVNBAudioPrefetchJob(kCMTimeZero, scene.get(), a->getObjectID()));
    EXPECT_EQ(a->prefetchAudio(again.get()), 0);
    EXPECT_EQ(readCount(), reads);
    // Without a scene the job has nothing to do.
    QVCacheManager::Instance()->clearAudioCache();
    NBRef<QVNBAudioPrefetchJob> orphan(new QVNBAudioPrefetchJob(kCMTimeZero, nullptr, a->getObjectID()));
    EXPECT_EQ(a->prefetchAudio(orphan.get()), 0);
    EXPECT_TRUE(cachedBlocks(a).empty());
}

TEST_F(QVSceneAudioTest, ACacheEntryIsTheBlockHoldingTheFrameWithTheWantedPart)
{
    struct Case {
        std::uint64_t start;
        std::uint32_t count;
        std::uint64_t block;
        std::uint32_t offset, frames;
    };
    const Case cases[] = {
        {5000, 10000, 4096, 904 * kChannels, 3192},
        {5000, 100, 4096, 904 * kChannels, 100},
        {8192, 4096, 8192, 0, 4096},
        {8191, 4096, 4096, 4095 * kChannels, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::uint32_t offset = 7;
        std::uint32_t frames = 7;
        const std::shared_ptr<KWAudioBuffer> block = a->getCacheEntry(c.start, c.count, kChannels, kRate, nullptr, false, &offset, &frames);
        ASSERT_TRUE(block);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(frames, c.frames);
        ASSERT_EQ(block->getFrameCount(), QVAudioTrack::kBlockFrames);
        ASSERT_EQ(block->getChannelCount(), kChannels);
        // The block's samples are the track's from the block's first frame.
        const float* s = block->getSamples() + offset;
        EXPECT_EQ(s[0], expected(a->getObjectID(), c.start, 0));
        EXPECT_EQ(s[1], expected(a->getObjectID(), c.start, 1));
        EXPECT_EQ(block->sample(0, 0), expected(a->getObjectID(), c.block, 0));
    }
    std::uint32_t offset = 7;
    std::uint32_t frames = 7;
    EXPECT_FALSE(silent->getCacheEntry(5000, 10, kChannels, kRate, nullptr, false, &offset, &frames));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(frames, 0u);
    EXPECT_FALSE(a->cacheSampleData(0, 4096, 0, kRate)) << "no channels";
    EXPECT_FALSE(silent->cacheSampleData(0, 1, kChannels, kRate));
    EXPECT_TRUE(a->cacheSampleData(0, 0, kChannels, kRate)) << "nothing asked, nothing missing";
}

TEST_F(QVSceneAudioTest, KeysTellTracksBlocksFormatsAndPeaksApart)
{
    const KWHash128 base = a->getCacheHashKey(0, 0, 4096, 2, kRate, false);
    EXPECT_EQ(a->getCacheHashKey(0, 0, 4096, 2, kRate, false), base);
    const KWHash128 others[] = {
        b->getCacheHashKey(0, 0, 4096, 2, kRate, false) /* other media */, a->getCacheHashKey(1, 0, 4096, 2, kRate, false),
        a->getCacheHashKey(0, 1, 4096, 2, kRate, false),     a->getCacheHashKey(0, 0, 8192, 2, kRate, false),
        a->getCacheHashKey(0, 0, 4096, 1, kRate, false),     a->getCacheHashKey(0, 0, 4096, 2, 44100.0, false),
        a->getCacheHashKey(0, 0, 4096, 2, kRate, true),
    };
    for (const KWHash128& other : others)
        EXPECT_NE(other, base);
}

TEST_F(QVSceneAudioTest, ASampleSourceReadsThroughTheCacheAndLiveMissesPrefetchAhead)
{
    const std::shared_ptr<const QVAudioTrackSampleSource> source = a->makeSampleSource();
    const std::uint32_t id = a->getObjectID();
    EXPECT_EQ(source->getCacheHashKey(0, 0, 4096, 2, kRate), a->getCacheHashKey(0, 0, 4096, 2, kRate, false));
    EXPECT_EQ(source->getEndSample(kRate), a->getEndSample(kRate));
    EXPECT_EQ(source->getEndSample(44100.0), a->getEndSample(44100.0));
    // Live, nothing is read: a miss is silence.
    std::vector<float> out(512 * kChannels, 9.0f);
    EXPECT_TRUE(source->read(out.data(), 1000, 512, kChannels, kRate, true));
    EXPECT_EQ(readCount(), 0);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    // The prefetch caches eight blocks from the block 32768 frames ahead,
    // posted once however often the engine asks.
    EXPECT_TRUE(source->prefetch(1000, kChannels, kRate));
    EXPECT_TRUE(source->prefetch(1512, kChannels, kRate));
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(cachedBlocks(a, 20), blocksFrom(8, 8));
    const int reads = readCount();
    EXPECT_TRUE(source->prefetch(2000, kChannels, kRate)) << "cached: nothing posted";
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    EXPECT_EQ(readCount(), reads);
    EXPECT_FALSE(source->prefetch(480000 - 100, kChannels, kRate)) << "past the end of the media";
    // A live read of cached blocks has the samples; a block in between
    // that is missing stays silent while the next one plays.
    QVCacheManager::Instance()->clearAudioCache();
    ASSERT_TRUE(source->cacheSampleData(0, 4096, kChannels, kRate));
    ASSERT_TRUE(source->cacheSampleData(8192, 4096, kChannels, kRate));
    std::vector<float> span(12288 * kChannels, 9.0f);
    EXPECT_TRUE(source->read(span.data(), 0, 12288, kChannels, kRate, true));
    EXPECT_EQ(span[100 * kChannels], expected(id, 100, 0));
    EXPECT_EQ(span[5000 * kChannels + 1], 0.0f);
    EXPECT_EQ(span[9000 * kChannels + 1], expected(id, 9000, 1));
    // Offline it reads what is missing; frames before 0 are silence.
    std::vector<float> head(64 * kChannels, 9.0f);
    EXPECT_TRUE(source->read(head.data(), -10, 64, kChannels, kRate, false));
    EXPECT_EQ(head[9 * kChannels], 0.0f);
    EXPECT_EQ(head[10 * kChannels], expected(id, 0, 0));
    EXPECT_EQ(head[63 * kChannels + 1], expected(id, 53, 1));
    EXPECT_FALSE(source->read(head.data(), 480001, 64, kChannels, kRate, false)) << "start = E + 1";
    EXPECT_TRUE(source->read(head.data(), 480000, 64, kChannels, kRate, false)) << "start = E";
    // The source keeps what the track was when it was made.
    a->setChannelID(1);
    a->setChannelsLayout(QVAudioTrack::kMonoLayout);
    QVCacheManager::Instance()->clearAudioCache();
    EXPECT_TRUE(source->read(head.data(), 0, 64, kChannels, kRate, false));
    EXPECT_EQ(head[1], expected(id, 0, 1));
}

/// Holds a queue's only worker until released.
class BlockerJob : public NBUserJob {
public:
    explicit BlockerJob(std::shared_future<void> release)
    {
        SetQueueID(9);
        SetPriority(100);
        SetNotifyFunc([release](NBUserJob* job) {
            if (job->GetState() == NBUserJob::kStateExecuting)
                release.wait();
        });
    }
};

TEST_F(QVSceneAudioTest, AJobOnThePrefetchQueueFillsTheCacheAndACancelledOneReadsNothing)
{
    // Run: every enabled track's blocks from 0.1 s are cached.
    {
        NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(CMTimeMake(1, 10), scene.get(), 0));
        EXPECT_EQ(job->GetQueueID(), RSNBRenderQueue::_prefetchQueueID);
        EXPECT_EQ(job->GetPriority(), QVNBAudioPrefetchJob::kPriority);
        ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_prefetchQueueID), 0);
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        EXPECT_EQ(cachedBlocks(a), blocksFrom(1, 8));
        EXPECT_EQ(cachedBlocks(b), blocksFrom(1, 8));
    }
    // Cancelled while it waits behind a busy worker: it never runs.
    QVCacheManager::Instance()->clearAudioCache();
    const int reads = readCount();
    NBRenderQueue single(1);
    std::promise<void> release;
    NBRef<BlockerJob> blocker(new BlockerJob(release.get_future().share()));
    ASSERT_EQ(single.EnqueueUserJob(blocker.get()), 0);
    NBRef<QVNBAudioPrefetchJob> job(new QVNBAudioPrefetchJob(kCMTimeZero, scene.get(), a->getObjectID()));
    ASSERT_EQ(single.EnqueueUserJob(job.get()), 0);
    EXPECT_EQ(single.CancelUserJobs(RSNBRenderQueue::_prefetchQueueID, true), 1);
    release.set_value();
    single.WaitUntilIdle();
    EXPECT_EQ(job->GetState(), NBUserJob::kStateCancelled);
    EXPECT_EQ(readCount(), reads);
    EXPECT_TRUE(cachedBlocks(a).empty());
}

TEST_F(QVSceneAudioTest, NoPrefetchJobOfTheSceneIsLeftToRunOnceItIsGone)
{
    // The jobs hold the scene by pointer: when the scene goes, each of them
    // has either run or been cancelled, however far the workers got.
    std::vector<NBRef<QVNBAudioPrefetchJob>> jobs;
    for (int i = 0; i < 64; ++i) {
        jobs.emplace_back(new QVNBAudioPrefetchJob(CMTimeMake(i, 10), scene.get(), 0));
        const std::uint32_t queue = i % 2 ? RSNBRenderQueue::_audioQueueID : RSNBRenderQueue::_prefetchQueueID;
        ASSERT_EQ(RSNBRenderQueue::EnqueueUserJob(jobs.back().get(), queue), 0);
    }
    scene.reset();
    for (const auto& job : jobs) {
        const int state = job->GetState();
        EXPECT_TRUE(state == NBUserJob::kStateFinished || state == NBUserJob::kStateCancelled) << state;
    }
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
}

} // namespace qvsceneaudiotest
