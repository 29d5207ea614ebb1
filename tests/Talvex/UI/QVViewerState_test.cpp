// The viewer-state switches that render threads read while the main thread
// changes them.

#include <Talvex/UI/QVViewerState.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Reads the state's switches from one worker thread while the main thread changes them a thousand
// times, then checks that a copy holds the values set last. The worker loops until done is set and
// is joined before the copy is made, so the copying itself does not run against other threads.
TEST(QVViewerState, RenderThreadsReadTheSwitchesWhileTheyChange)
{
    QVViewerState state;
    EXPECT_TRUE(state.getShowLighting());
    EXPECT_TRUE(state.getShowShadows());
    EXPECT_EQ(state.getCameraType(), 0u);

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        while (!done.load()) {
            const bool lit = state.getShowLighting();
            const bool shadows = state.getShowShadows();
            const std::uint32_t kind = state.getCameraType();
            const bool full = state.getRenderFullView();
            (void)lit;
            (void)shadows;
            (void)full;
            EXPECT_LE(kind, 9u);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        state.setShowLighting(i % 2 == 0);
        state.setShowShadows(i % 3 == 0);
        state.setCameraType(i % 2 == 0 ? 9u : 1u);
        state.setRenderFullView(i % 5 == 0);
    }
    // The worker may be scheduled late, even after the loop above, so done waits until it has
    // completed ten passes.
    while (reads.load() < 10)
        std::this_thread::yield();
    done.store(true);
    worker.join();

    // Copies carry the switches.
    state.setShowLighting(false);
    state.setCameraType(9);
    const QVViewerState copy(state);
    EXPECT_FALSE(copy.getShowLighting());
    EXPECT_EQ(copy.getCameraType(), 9u);
}
