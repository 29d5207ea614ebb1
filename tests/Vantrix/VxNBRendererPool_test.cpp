// The pool of image-graph renderers: GPU renderers kept per virtual screen
// on contexts of their own, processor renderers handed out newest first, at
// most four idle of each, a purge leaving a fresh pool, the caller's context
// current again after a release, and acquires and releases from four
// threads at once.

#include "support/GLTestContext.h"

#include <Vantrix/VxNBRendererPool.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

class VxNBRendererPoolGL : public plexa::test::GLContextTest {
protected:
    void SetUp() override
    {
        plexa::test::GLContextTest::SetUp();
        VxNBRendererPool::purge();
    }
    void TearDown() override
    {
        VxNBRendererPool::purge();
        plexa::test::GLContextTest::TearDown();
    }
};

TEST_F(VxNBRendererPoolGL, GPURenderersAreKeptPerScreenFourAtMost)
{
    VxNBRendererPool& pool = VxNBRendererPool::instance();
    Rasterine::Context* callers = Rasterine::currentContext();
    ASSERT_NE(callers, nullptr);
    std::shared_ptr<NBGLRenderer> first = pool.acquireHW(nullptr, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(Rasterine::currentContext(), callers) << "making a renderer leaves the caller's context current";
    NBGLRenderer* const kept = first.get();
    first.reset();
    EXPECT_EQ(Rasterine::currentContext(), callers);
    EXPECT_EQ(pool.idleHWCount(0), 1u);
    EXPECT_EQ(pool.liveCount(), 0u);

    // Screen 1 finds no idle renderer of its own: a new one.
    std::shared_ptr<NBGLRenderer> other = pool.acquireHW(nullptr, 1);
    EXPECT_NE(other.get(), kept);
    EXPECT_EQ(pool.idleHWCount(0), 1u);
    other.reset();
    EXPECT_EQ(pool.idleHWCount(1), 1u);

    // Screen 0 gets its idle one back.
    std::shared_ptr<NBGLRenderer> again = pool.acquireHW(nullptr, 0);
    EXPECT_EQ(again.get(), kept);
    EXPECT_EQ(pool.idleHWCount(0), 0u);
    EXPECT_EQ(pool.liveCount(), 1u);
    again.reset();

    // Five released renderers of one screen: four stay idle.
    std::vector<std::shared_ptr<NBGLRenderer>> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(pool.acquireHW(nullptr, 0));
    EXPECT_EQ(pool.idleHWCount(0), 0u);
    EXPECT_EQ(pool.liveCount(), 5u);
    five.clear();
    EXPECT_EQ(pool.idleHWCount(0), 4u);
    EXPECT_EQ(pool.liveCount(), 0u);
    EXPECT_EQ(Rasterine::currentContext(), callers);
}

TEST_F(VxNBRendererPoolGL, ProcessorRenderersComeBackLastInFirstOut)
{
    VxNBRendererPool& pool = VxNBRendererPool::instance();
    std::shared_ptr<NBRenderer> a = pool.acquireSW(), b = pool.acquireSW();
    NBRenderer* const ra = a.get();
    NBRenderer* const rb = b.get();
    ASSERT_NE(ra, rb);
    a.reset(); // released first
    b.reset(); // released last
    EXPECT_EQ(pool.idleSWCount(), 2u);
    std::shared_ptr<NBRenderer> c = pool.acquireSW(), d = pool.acquireSW();
    EXPECT_EQ(c.get(), rb);
    EXPECT_EQ(d.get(), ra);
    c.reset();
    d.reset();
    std::vector<std::shared_ptr<NBRenderer>> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(pool.acquireSW());
    six.clear();
    EXPECT_EQ(pool.idleSWCount(), 4u);
}

TEST_F(VxNBRendererPoolGL, APurgeLeavesAFreshPoolAndRenderersHandedOutStayUsable)
{
    std::shared_ptr<NBRenderer> held = VxNBRendererPool::instance().acquireSW();
    {
        std::shared_ptr<NBGLRenderer> idle = VxNBRendererPool::instance().acquireHW(nullptr, 0);
    }
    EXPECT_EQ(VxNBRendererPool::instance().idleHWCount(0), 1u);
    VxNBRendererPool::purge();
    VxNBRendererPool& fresh = VxNBRendererPool::instance();
    EXPECT_EQ(fresh.idleHWCount(0), 0u);
    EXPECT_EQ(fresh.idleSWCount(), 0u);
    EXPECT_EQ(fresh.liveCount(), 0u);
    // The renderer from before the purge still works and goes quietly.
    NBRendererOutput output;
    output.node = NBRef<NBNode>(new NBNode());
    output.rect = NBRect{0, 0, 4, 4};
    output.format = kNBFormatRGBAFloat;
    output.location = kNBBufferMainMemory;
    EXPECT_EQ(held->RenderNode(output), 0);
    held.reset();
    EXPECT_EQ(fresh.idleSWCount(), 0u);
}

TEST_F(VxNBRendererPoolGL, FourThreadsAcquireAndReleaseAtOnce)
{
    VxNBRendererPool& pool = VxNBRendererPool::instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < 20; ++i) {
                std::shared_ptr<NBRenderer> sw = pool.acquireSW();
                ASSERT_TRUE(sw);
                if (i % 5 == 0) {
                    std::shared_ptr<NBGLRenderer> hw = pool.acquireHW(nullptr, t % 2);
                    ASSERT_TRUE(hw);
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(pool.liveCount(), 0u);
    EXPECT_LE(pool.idleSWCount(), 4u);
    EXPECT_GE(pool.idleSWCount(), 1u);
    EXPECT_LE(pool.idleHWCount(0), 4u);
    EXPECT_LE(pool.idleHWCount(1), 4u);
}

} // namespace
