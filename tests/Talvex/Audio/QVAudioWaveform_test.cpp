// The waveform view's build: a chain of audio jobs on the render queue, one
// in flight, folding a track's peaks into columns; redisplays paced by the
// clock; the main thread drawing only copies handed to it while the chain
// runs; an abort stopping the chain after the running block; the columns of
// a range that starts before zero.

#include "../CompositorObject/QVAudioTestClip.h"
#include "../CompositorObject/QVSceneCommandTestKit.h"

#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Audio/QVAudioWaveform.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace qvcmdtest;

namespace qvaudiowaveformtest {

constexpr double kRate = 48000.0;

/// A view whose main thread is the test's: posts queue up until drained.
class TestView : public QVAudioWaveformView {
public:
    QVScene* scene = nullptr;
    QVAudioTrack* track = nullptr;
    std::uint32_t masterID = 0;
    KWTimeRange range{kCMTimeZero, CMTimeMake(1, 1)};
    double width = 100.0;
    double pixelsPerSecond = 100.0;
    /// Each call of now() advances the clock by 1/8 s; the callback runs
    /// at the given call (on the job's thread).
    std::atomic<int> clockCalls{0};
    int abortAtCall = 0;
    std::function<void()> onAbortCall;
    std::atomic<int> redisplays{0};

    QVScene* getScene() override { return scene; }
    std::uint32_t getMasterTrackID() override { return masterID; }
    QVAudioTrack* getCurrTrack() override { return track; }
    bool hasCurrAudioNode() override { return track != nullptr; }
    KWTimeRange getDisplayRange() override { return range; }
    CMTime getCurrentTime() override { return kCMTimeZero; }
    double getPixelsPerSecond() override { return pixelsPerSecond; }
    double getBoundsWidth() override { return width; }
    double getBackingScale() override { return 1.0; }
    double now() override
    {
        const int call = clockCalls.fetch_add(1) + 1;
        if (call == abortAtCall && onAbortCall)
            onAbortCall();
        return call / 8.0;
    }
    void postToMainThread(std::function<void()> work) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _posted.push_back(std::move(work));
        _wake.notify_all();
    }
    void redisplay() override { redisplays.fetch_add(1); }

    /// Runs what was posted until the render queue is idle and nothing is
    /// left; `each` runs after every posted piece of work (main thread).
    void runUntilIdle(const std::function<void()>& each = {})
    {
        std::atomic<bool> idle{false};
        std::thread waiter([&] {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            idle = true;
            std::lock_guard<std::mutex> lock(_mutex);
            _wake.notify_all();
        });
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [&] { return idle.load() || !_posted.empty(); });
                if (_posted.empty()) {
                    if (idle)
                        break;
                    continue;
                }
                work = std::move(_posted.front());
                _posted.pop_front();
            }
            work();
            if (each)
                each();
        }
        waiter.join();
        // Work posted by the last job before the queue went idle.
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_posted.empty())
                    break;
                work = std::move(_posted.front());
                _posted.pop_front();
            }
            work();
        }
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _posted;
};

class QVAudioWaveformTest : public SceneCommandTest {
protected:
    void SetUp() override
    {
        scene->getSettings().audioSampleRate = kRate;
        scene->getSettings().audioChannels = 2;
        QVCacheManager::Instance()->clearAudioCache();
        track = make<QVAudioTrack>(kCmdAudioTrackClass, "T");
        scene->addNode(track, KWString(), 0, true, nullptr);
        // One second of stereo sound: left at 0.5, right at −0.5.
        clip = std::make_shared<qvaudiotest::SoundClip>(
            std::vector<std::uint32_t>{2}, 48000, kRate,
            [](std::uint32_t, std::uint32_t c, std::uint64_t) { return c == 0 ? 0.5f : -0.5f; });
        auto* footage = new QVFootage(nullptr, "sound", 0);
        scene->addRootNodeBefore(footage, nullptr);
        footage->setClip(clip);
        track->setFootage(footage, CMTimeMake(1, 30));
        view.scene = scene.get();
        view.track = track;
        for (auto it = scene->begin_t<QVAudioMasterTrack>(); it != scene->end_t<QVAudioMasterTrack>(); ++it)
            view.masterID = (*it)->getObjectID();
        waveform = QVAudioWaveform::create(&view);
        waveform->setShowInCurveEditor(false);
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        waveform.reset();
        QVCacheManager::Instance()->clearAudioCache();
    }

    QVAudioTrack* track = nullptr;
    std::shared_ptr<qvaudiotest::SoundClip> clip;
    TestView view;
    std::shared_ptr<QVAudioWaveform> waveform;
};

TEST_F(QVAudioWaveformTest, AChainOfBlocksFoldsTheTrackIntoEveryColumn)
{
    waveform->rebuildWaveform();
    // The main thread draws while the chain runs: it only ever sees copies.
    std::size_t drawn = 0;
    view.runUntilIdle([&] { drawn += waveform->waveformLines(100).size(); });
    // 48000 samples in blocks of 4096: twelve jobs, one clock reading each.
    EXPECT_EQ(view.clockCalls.load(), 12);
    // Redisplays at readings 4, 7 and 10 (0.375 s after the last, more than
    // 0.3), and at the end.
    EXPECT_EQ(view.redisplays.load(), 4);
    std::shared_ptr<const QVAudioWaveformData> data = waveform->getWaveBuffer();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->getColumns(), 100u);
    ASSERT_EQ(data->channels, 2u);
    for (std::uint32_t i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data->bytes[4 * i + 0], 192u);
        EXPECT_EQ(data->bytes[4 * i + 1], 192u);
        EXPECT_EQ(data->bytes[4 * i + 2], 64u);
        EXPECT_EQ(data->bytes[4 * i + 3], 64u);
    }
    EXPECT_GT(drawn, 0u);
    // The lines: left in the upper band (192 / 2 + 128), right in the lower.
    const auto lines = waveform->waveformLines(100);
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(lines[0].x, 0.5);
    EXPECT_EQ(lines[0].y1, 224);
    EXPECT_EQ(lines[0].y2, 225);
    EXPECT_EQ(lines[100].y1, 32);
}

TEST_F(QVAudioWaveformTest, EachShownChannelIsDrawnInItsOwnBand)
{
    waveform->rebuildWaveform();
    view.runUntilIdle();
    // Left at 0.5 (bytes 192), right at −0.5 (64), halved into bands of 128.
    struct Case {
        std::uint32_t channel;
        std::size_t lines;
        int y1, y2;
    } const cases[] = {{0, 100, 128 + 96, 128 + 97}, {1, 100, 32, 33}, {2, 0, 0, 0}};
    std::size_t all = 0;
    for (const Case& c : cases) {
        const auto lines = waveform->channelLines(100, c.channel);
        ASSERT_EQ(lines.size(), c.lines) << "channel " << c.channel;
        all += lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].x, double(i) + 0.5) << "channel " << c.channel;
            EXPECT_EQ(lines[i].y1, c.y1) << "channel " << c.channel;
            EXPECT_EQ(lines[i].y2, c.y2) << "channel " << c.channel << ": equal ends are one apart";
        }
    }
    EXPECT_EQ(waveform->waveformLines(100).size(), all) << "the whole picture is its channels";
    EXPECT_EQ(waveform->channelLines(40, 0).size(), 40u) << "as many columns as the width holds";
}

TEST_F(QVAudioWaveformTest, AnAbortStopsTheChainAfterTheRunningBlock)
{
    view.abortAtCall = 3;
    view.onAbortCall = [this] { waveform->timeDisplayRangeModifiedKeepWaveform(); };
    waveform->rebuildWaveform();
    view.runUntilIdle();
    EXPECT_EQ(view.clockCalls.load(), 3);
    EXPECT_TRUE(waveform->drawingAborted());
    // The columns of three blocks are drawn; the rest stay silent.
    std::shared_ptr<const QVAudioWaveformData> data = waveform->getWaveBuffer();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes[0], 192u);
    EXPECT_EQ(data->bytes[4 * 99], 128u);
    // A range change marks a rebuild, which starts from scratch.
    waveform->timeDisplayRangeModified();
    EXPECT_TRUE(waveform->isRebuildDue());
    view.abortAtCall = 0;
    waveform->rebuildWaveform();
    view.runUntilIdle();
    EXPECT_EQ(waveform->getWaveBuffer()->bytes[4 * 99], 192u);
}

// A range change (a zoom, a scroll) sets the mixer's tracks going again:
// it does not add the tracks to the mixer once more, so the mix keeps its
// level however often the range changes.
TEST_F(QVAudioWaveformTest, RangeChangesKeepOneMixerTrackAndTheMixsLevel)
{
    waveform->rebuildWaveform();
    view.runUntilIdle();
    QVAudioMixer* mixer = waveform->getAudioMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->getNumMixerTracks(), 1u);
    ASSERT_TRUE(waveform->getWaveBuffer());
    EXPECT_EQ(waveform->getWaveBuffer()->bytes[4 * 50], 192u);
    for (int i = 0; i < 3; ++i)
        waveform->timeDisplayRangeModified();
    EXPECT_EQ(waveform->getAudioMixer(), mixer);
    EXPECT_EQ(mixer->getNumMixerTracks(), 1u);
    // Mixed afresh (nothing cached), the columns are as before.
    QVCacheManager::Instance()->clearAudioCache();
    EXPECT_TRUE(waveform->isRebuildDue());
    waveform->rebuildWaveform();
    view.runUntilIdle();
    std::shared_ptr<const QVAudioWaveformData> data = waveform->getWaveBuffer();
    ASSERT_TRUE(data);
    for (std::uint32_t i : {0u, 50u, 99u}) {
        EXPECT_EQ(data->bytes[4 * i + 0], 192u) << i;
        EXPECT_EQ(data->bytes[4 * i + 1], 192u) << i;
        EXPECT_EQ(data->bytes[4 * i + 2], 64u) << i;
        EXPECT_EQ(data->bytes[4 * i + 3], 64u) << i;
    }
}

TEST_F(QVAudioWaveformTest, ARangeFromMinusTwoSecondsDrawsFromTheColumnOfTimeZero)
{
    view.range = KWTimeRange(CMTimeMake(-2, 1), CMTimeMake(3, 1));
    view.width = 300;
    waveform->rebuildWaveform();
    view.runUntilIdle();
    const auto lines = waveform->waveformLines(300);
    ASSERT_FALSE(lines.empty());
    // 2 s at 100 pixels a second: time zero at column 201.
    EXPECT_EQ(lines.front().x, 201.5);
    EXPECT_EQ(lines.size(), 2u * 99u) << "the columns right of time zero";
    // Without a track nothing is built or drawn.
    view.track = nullptr;
    waveform->rebuildWaveform();
    EXPECT_FALSE(waveform->getWaveBuffer());
}

TEST(QVAudioWaveformEndpoints, EqualExtentsAreDrawnOnce)
{
    const std::vector<KWTimeRange> extents = {KWTimeRange(CMTimeMake(1, 1), CMTimeMake(2, 1)),
                                              KWTimeRange(CMTimeMake(1, 1), CMTimeMake(2, 1)),
                                              KWTimeRange(CMTimeMake(5, 2), CMTimeMake(1, 1))};
    // At their own times, not rounded to whole seconds: 2.5 s stays 2.5 s.
    const std::vector<double> at = QVAudioWaveform::endpointPositions(extents, CMTimeMake(1, 30));
    const std::vector<double> expected = {1.0, 3.0 - 1.0 / 30, 2.5, 3.5 - 1.0 / 30};
    ASSERT_EQ(at.size(), expected.size());
    for (std::size_t i = 0; i < at.size(); ++i)
        EXPECT_NEAR(at[i], expected[i], 1e-9) << i;
}

TEST_F(QVAudioWaveformTest, MarkersAndTheAreaOutsideThePlayRangeAreDrawnWhereTheSceneHasThem)
{
    QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers();
    ASSERT_NE(markers, nullptr);
    QVTimeMarker a, b;
    a.range = KWTimeRange(CMTimeMake(1, 2), kCMTimeZero);
    a.color = 3;
    b.range = KWTimeRange(CMTimeMake(3, 1), CMTimeMake(1, 1));
    b.color = 11;
    markers->insert(a);
    markers->insert(b);
    const auto lines = QVAudioWaveform::markerLines(scene.get());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x, 0.5);
    EXPECT_EQ(lines[0].colorIndex, 3);
    EXPECT_EQ(lines[1].x, 3.0);
    EXPECT_EQ(lines[1].colorIndex, 2) << "11 mod 9";
    EXPECT_TRUE(QVAudioWaveform::markerLines(nullptr).empty());

    scene->setPlayRange(KWTimeRange(CMTimeMake(1, 1), CMTimeMake(2, 1)));
    struct Case {
        double left, right;
        std::vector<std::pair<double, double>> spans;
    };
    const Case cases[] = {
        {0.0, 5.0, {{0.0, 1.0}, {3.0, 5.0}}},
        {1.5, 2.5, {}},
        {-1.0, 2.0, {{-1.0, 1.0}}},
        {4.0, 6.0, {{4.0, 6.0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<double, double>> got;
        for (const auto& span : QVAudioWaveform::outsidePlayRange(scene.get(), c.left, c.right))
            got.emplace_back(span.from, span.to);
        EXPECT_EQ(got, c.spans) << c.left << " .. " << c.right;
    }
}

} // namespace qvaudiowaveformtest
