// The polygon anti-aliasing texture: texel values and their order, the
// texture on GL, rebuilding after a purge, and two render threads asking
// for it while it is dropped.

#include <Talvex/RenderEngine/QVPolygonAA.h>

#include <rasterine/GL.h>
#include <rasterine/RSContext.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

/// Texel of row r, column c in a buffer of n × n written from the far corner.
int texel(const std::vector<std::uint8_t>& t, int n, int r, int c)
{
    return t[static_cast<std::size_t>((n - 1 - r) * n + (n - 1 - c))];
}

TEST(QVPolygonAA, TexelsRunFromTheFarCornerToTheEdge)
{
    const std::vector<std::uint8_t> t = QVPolygonAA::createEdgeAATexels(64, 2.0, 1.0);
    ASSERT_EQ(t.size(), 64u * 64u);
    EXPECT_EQ(t.front(), 0);  // r = 63, c = 63
    EXPECT_EQ(t.back(), 255); // r = 0, c = 0
    // Distance 2 (row 63 or column 63: the first row and column of the
    // buffer) maps to 0.
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(t[static_cast<std::size_t>(k)], 0) << k;
        EXPECT_EQ(t[static_cast<std::size_t>(k * 64)], 0) << k;
    }
    struct Case {
        int r, c, value;
    };
    for (const Case& e : {Case{0, 31, 59}, Case{31, 0, 59}, Case{10, 20, 119}, Case{20, 10, 119}, Case{20, 20, 76},
                          Case{0, 1, 255}, Case{62, 0, 0}})
        EXPECT_EQ(texel(t, 64, e.r, e.c), e.value) << e.r << ", " << e.c;
}

TEST(QVPolygonAA, GammaShapesTheColumnsOnly)
{
    const std::vector<std::uint8_t> t = QVPolygonAA::createEdgeAATexels(64, 2.0, 2.0);
    EXPECT_EQ(texel(t, 64, 0, 31), 123); // sqrt of the profile
    EXPECT_EQ(texel(t, 64, 31, 0), 59);  // the row weight as before
    EXPECT_EQ(t.back(), 255);
    EXPECT_EQ(t.front(), 0);
    EXPECT_TRUE(QVPolygonAA::createEdgeAATexels(1, 2.0, 1.0).empty());
}

TEST(QVPolygonAA, Defaults)
{
    QVPolygonAA* aa = QVPolygonAA::getInstance();
    ASSERT_EQ(aa, QVPolygonAA::getInstance());
    EXPECT_EQ(aa->getSize(), 64);
    EXPECT_EQ(aa->getRange(), 2.0);
    EXPECT_EQ(aa->getGamma(), 1.0);
    EXPECT_DOUBLE_EQ(QVPolygonAA::edgeProfile(0.0), 1.0);
    EXPECT_NEAR(QVPolygonAA::edgeProfile(2.0), 0.0, 1e-15);
}

class QVPolygonAAGL : public plexa::test::GLContextTest {};

TEST_F(QVPolygonAAGL, TextureHoldsTheTexelsInOrderAndIsRebuiltAfterAPurge)
{
    QVPolygonAA* aa = QVPolygonAA::getInstance();
    aa->purgeAll();
    EXPECT_FALSE(aa->hasEdgeAATexture());
    const std::shared_ptr<RSTexture> texture = aa->getEdgeAATexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(aa->hasEdgeAATexture());
    EXPECT_EQ(texture->getWidth(), 64);
    EXPECT_EQ(texture->getHeight(), 64);
    EXPECT_EQ(texture->getTarget(), 0x0DE1u);
    EXPECT_EQ(aa->getEdgeAATexture(), texture);

    Rasterine::GL gl;
    std::vector<std::uint8_t> read(64 * 64, 7);
    gl.bindTexture(GLe::kTexture2D, texture->getID());
    gl.pixelStorei(GLe::kPackAlignment, 1);
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kAlpha, GLe::kUnsignedByte, read.data());
    gl.pixelStorei(GLe::kPackAlignment, 4);
    gl.bindTexture(GLe::kTexture2D, 0);
    EXPECT_EQ(gl.getError(), 0u);
    EXPECT_EQ(read, QVPolygonAA::createEdgeAATexels(64, 2.0, 1.0));

    aa->purgeAll();
    EXPECT_FALSE(aa->hasEdgeAATexture());
    const std::shared_ptr<RSTexture> again = aa->getEdgeAATexture();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, texture);
    // The graphics library's purge drops it as well.
    RSPurgeAll();
    EXPECT_FALSE(aa->hasEdgeAATexture());
}

// Render threads build the texture lazily at the same time and a purge may
// drop it meanwhile: one texture is built per round and every caller gets a
// whole one.
TEST_F(QVPolygonAAGL, ConcurrentRenderThreadsShareOneTexture)
{
    QVPolygonAA* aa = QVPolygonAA::getInstance();
    constexpr int kThreads = 2;
    constexpr int kRounds = 20;
    std::barrier start(kThreads + 1);
    std::vector<std::shared_ptr<RSTexture>> got(kThreads * kRounds);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    aa->purgeAll();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                try {
                    got[static_cast<std::size_t>(round * kThreads + t)] = aa->getEdgeAATexture();
                } catch (...) {
                    ++failures;
                }
                start.arrive_and_wait();
            }
            Rasterine::releasePerThreadContext();
        });
    for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait(); // both threads ask at once
        start.arrive_and_wait(); // both have answers
        aa->purgeAll();          // the next round builds anew
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    for (int round = 0; round < kRounds; ++round) {
        const auto& a = got[static_cast<std::size_t>(round * kThreads)];
        const auto& b = got[static_cast<std::size_t>(round * kThreads + 1)];
        ASSERT_NE(a, nullptr) << round;
        EXPECT_EQ(a, b) << "round " << round << " built two textures";
        EXPECT_EQ(a->getWidth(), 64);
    }
}

// A purge racing with lookups never hands out a dropped texture.
TEST_F(QVPolygonAAGL, ConcurrentPurgeAndLookups)
{
    QVPolygonAA* aa = QVPolygonAA::getInstance();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        for (int k = 0; k < 50; ++k) {
            const std::shared_ptr<RSTexture> t = aa->getEdgeAATexture();
            if (!t || t->getID() == 0 || t->getWidth() != 64)
                ++bad;
        }
        stop = true;
        Rasterine::releasePerThreadContext();
    });
    while (!stop)
        aa->purgeAll();
    reader.join();
    EXPECT_EQ(bad, 0);
}

} // namespace
