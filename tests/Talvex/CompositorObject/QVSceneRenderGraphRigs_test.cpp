// Rig snapshots around a scene build: every rig behaviour is cached once at
// the build's time and cleared once, also when the build throws, and builds
// on two threads at once each read their own time.

#include "ElementTestSupport.h"

#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rigsnapshot_test {

/// Counts what the scene asks of it.
class CountingRig : public QVRigBehavior {
public:
    CountingRig() : QVRigBehavior(nullptr, KWString("rig"), 0) {}
    void cacheCurrentSnapshotID(const CMTime& time) override
    {
        // Counted before the base class does the work, so a call is noted even if that work
        // throws.
        ++caches;
        QVRigBehavior::cacheCurrentSnapshotID(time);
    }
    void clearCurrentSnapshotIDCache() override
    {
        ++clears;
        QVRigBehavior::clearCurrentSnapshotIDCache();
    }
    // Atomic because two builds on different threads may count at once.
    std::atomic<int> caches{0};
    std::atomic<int> clears{0};
};

/// Reads the rig's snapshot while the scene builds it; may throw, and may
/// wait for a second build to be under way at once.
class ReadingElement : public QVElement {
public:
    ReadingElement() : QVElement(nullptr, KWString("reader"), 0) {}
    ReadingElement(const ReadingElement& other, std::uint32_t flags) : QVElement(other, flags) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = KWRect<double>(0, 0, 4, 4); }
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder&, QVRenderGraphState&) override
    {
        // Holds each build here until the other has arrived too, so their snapshots overlap. The
        // wait must stay outside the mutex: a build waiting with the lock held would keep the
        // other from noting its time.
        if (together)
            together->arrive_and_wait();
        {
            std::lock_guard lock(mutex);
            seen.emplace_back(params.getTime(), rig ? rig->getCachedSnapshotTime() : std::nullopt);
        }
        // Throws after the note is taken, so the failing build still shows what it read.
        if (throws)
            throw KWIllegalArgumentException("a layer that cannot be built");
    }

    QVRigBehavior* rig = nullptr;
    std::latch* together = nullptr;
    bool throws = false;
    std::mutex mutex;
    std::vector<std::pair<CMTime, std::optional<CMTime>>> seen;
};

class RigSnapshotTest : public elementtest::ElementFixture {
protected:
    RigSnapshotTest()
    {
        scene().getSettings().width = 8;
        scene().getSettings().height = 8;
        scene().getSettings().frameRate = 30.0;
        reader = new ReadingElement();
        scene().addRootNode(reader);
        // Covers the frames the tests build: at 30 frames per second, frame 9 lies at 0.3 seconds,
        // well within the 100.
        reader->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        rig = new CountingRig();
        reader->addBehavior(rig, nullptr);
        reader->rig = rig;
    }

    KWPtr<VxGroup> build(int frame)
    {
        // Local to the call, so builds on two threads do not share their parameters or time.
        QVRenderParams params;
        params.setWidth(8);
        params.setHeight(8);
        params.state.time = scene().getTimeForFrame(frame);
        return scene().buildSceneRenderGraph(&params);
    }

    ReadingElement* reader = nullptr;
    CountingRig* rig = nullptr;
};

TEST_F(RigSnapshotTest, OneCacheAndOneClearPerBuildAlsoWhenItThrows)
{
    build(3);
    EXPECT_EQ(rig->caches, 1);
    EXPECT_EQ(rig->clears, 1);
    ASSERT_EQ(reader->seen.size(), 1u);
    ASSERT_TRUE(reader->seen[0].second);
    EXPECT_EQ(CMTimeCompare(*reader->seen[0].second, scene().getTimeForFrame(3)), 0);
    EXPECT_FALSE(rig->getCachedSnapshotTime()) << "after the build the live selection applies";

    reader->throws = true;
    // The counts run on from the first build, so 2 means one more of each. A clear skipped by the
    // exception would leave 1 and a snapshot still cached.
    EXPECT_ANY_THROW(build(4));
    EXPECT_EQ(rig->caches, 2);
    EXPECT_EQ(rig->clears, 2);
    EXPECT_FALSE(rig->getCachedSnapshotTime());
}

TEST_F(RigSnapshotTest, BuildsOnTwoThreadsAtOnceEachSeeTheirOwnTime)
{
    // Sized for exactly the two builds below; with a single one, the reader would wait forever.
    std::latch together(2);
    reader->together = &together;
    std::thread a([&] { build(5); });
    std::thread b([&] { build(9); });
    a.join();
    b.join();
    ASSERT_EQ(reader->seen.size(), 2u);
    // Either thread may have noted first, so each entry is checked against its own time and not
    // against a fixed order.
    for (const auto& [time, snapshot] : reader->seen) {
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(CMTimeCompare(*snapshot, time), 0) << "a build reads the snapshot of its own time";
    }
    EXPECT_EQ(rig->caches, 2);
    EXPECT_EQ(rig->clears, 2);
}

} // namespace rigsnapshot_test
