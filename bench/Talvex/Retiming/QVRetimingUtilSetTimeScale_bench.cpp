// SetTimeScale on a set of 200 linked audio tracks with 20 dependent object
// roots each (goal: within 20 times the bare loop), against the bare loop
// that only sets each track's time-scale channel.
//
// Inputs: tracks at random starts and durations (frames of a 30 fps
// scene), dependents sharing their track's extent; each iteration sets one
// of 4,096 random speeds in [0.25, 4]. The timed loop collects the set too,
// as a speed drag does once per step.
//
// Measured (13 shared cores under the load of several builds, CPU time):
// SetTimeScale 27.2 ms, the bare loop 2.6 ms: about 10.5x. Before the key
// walks left channels without keys alone and warped each curve once (three
// warps, each publishing a new curve, on every channel of every track), it
// was 65 ms, about 27x. What remains goes mostly to the per-root edits
// (extent, offset, the two-key curve, each announced for undo) and to the
// 4,000 dependents' extents and refits.

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kTracks = 200;
constexpr int kDependents = 20;
constexpr std::size_t kSpeeds = 4096;

class BenchScene : public QVScene {
public:
    BenchScene() : QVScene(nullptr) {}
    CMTime getFrameDuration() const override { return CMTimeMake(1, 30); }
};

struct Fixture {
    BenchScene scene;
    std::vector<QVAudioTrack*> tracks;
    std::vector<double> speeds;

    Fixture()
    {
        std::mt19937 random(103);
        std::uniform_int_distribution<int> start(0, 600), length(30, 900);
        for (int i = 0; i < kTracks; ++i) {
            auto* track = new QVAudioTrack(nullptr, KWString("track"), 0);
            scene.addRootNodeBefore(track, nullptr);
            QVChannelObjectRoot* root = track->getRootChannel();
            const KWTimeRange extent(CMTimeMake(start(random), 30), CMTimeMake(length(random), 30));
            root->setTimeExtent(extent, true);
            QVRetimingUtil::SetDefaultRetimingState(root);
            for (int d = 0; d < kDependents; ++d) {
                auto* dependent = new QVChannelObjectRoot(KWString("part"), root, 20000 + d, 0);
                dependent->setTimeExtent(extent, true);
            }
            root->setFoldFlag(kQVFoldFlagLinkOn);
            tracks.push_back(track);
        }
        for (QVAudioTrack* track : tracks)
            for (QVAudioTrack* other : tracks)
                if (other != track)
                    track->addLinkedID(other->getInstanceID());
        std::uniform_real_distribution<double> speed(0.25, 4.0);
        for (std::size_t i = 0; i < kSpeeds; ++i)
            speeds.push_back(speed(random));
    }
};

Fixture& fixture()
{
    static Fixture* shared = new Fixture;
    return *shared;
}

void BM_SetTimeScale(benchmark::State& state)
{
    Fixture& f = fixture();
    QVRetimingUtil::RootSet set;
    std::size_t i = 0;
    for (auto _ : state) {
        QVRetimingUtil::GetRootSetForSetTimeScale({f.tracks.front()->getRootChannel()}, set);
        QVRetimingUtil::SetTimeScale(set, f.speeds[i++ % kSpeeds]);
        benchmark::DoNotOptimize(set.size());
    }
    state.counters["roots"] = static_cast<double>(set.size());
}
BENCHMARK(BM_SetTimeScale)->Unit(benchmark::kMillisecond);

void BM_BareTimeScaleLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        const double speed = f.speeds[i++ % kSpeeds];
        for (QVAudioTrack* track : f.tracks)
            QVRetimingUtil::GetTimeScaleChannel(track->getRootChannel())->setValue(kCMTimeZero, speed, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareTimeScaleLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
