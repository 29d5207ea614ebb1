// The bitmap pool: reuse after a return, spares freed on a size switch, at
// most 50 spares, the source's colour space on every hand-out, and requests
// and returns from several threads at once.

#include <Talvex/RenderEngine/QVBitmapPool.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace bitmappool_test {

KWColorSpaceHandle space(int id)
{
    return KWColorSpaceCache::getColorSpaceByID(id);
}

std::shared_ptr<KWBitmap> source(int w, int h, unsigned char value, int spaceID = KWColorSpaceCache::kSRGB,
                                 bool premultiplied = true)
{
    // Every byte gets the same value, so a test can tell from any byte whose contents a pooled
    // bitmap holds.
    auto b = std::make_shared<KWBitmap>(w, h, KWPixelFormat::kRGBA8, space(spaceID), premultiplied);
    std::memset(b->getData(), value, b->getSize());
    return b;
}

TEST(QVBitmapPool, AThirdRequestAfterTwoReturnsReusesOne)
{
    QVBitmapPool pool;
    auto s = source(8, 4, 9);
    auto a = pool.getBitmap(s);
    auto b = pool.getBitmap(s);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(std::memcmp(a->getData(), s->getData(), s->getSize()), 0);
    // Raw addresses are kept for comparison only: dropping the last shared pointer is what returns
    // a bitmap to the pool, so holding a or b would prevent the reuse under test.
    KWBitmap* first = a.get();
    KWBitmap* second = b.get();
    a.reset();
    b.reset();
    EXPECT_EQ(pool.getSpareCount(8, 4, KWPixelFormat::kRGBA8), 2u);
    auto c = pool.getBitmap(s);
    EXPECT_TRUE(c.get() == first || c.get() == second);
    // The count covers spares and handed-out bitmaps together; a third allocation would make it 3.
    EXPECT_EQ(pool.getBitmapCount(8, 4, KWPixelFormat::kRGBA8), 2u);
}

TEST(QVBitmapPool, ASizeSwitchFreesTheSparesButHandedOutBitmapsStillReturn)
{
    QVBitmapPool pool;
    auto small = source(8, 4, 1);
    auto spare = pool.getBitmap(small);
    auto out = pool.getBitmap(small);
    spare.reset();
    EXPECT_EQ(pool.getSpareCount(8, 4, KWPixelFormat::kRGBA8), 1u);
    // Asking for another size frees the 8 x 4 spare, but the bitmap still held in out stays
    // counted and becomes a spare of its old size once released.
    auto large = pool.getBitmap(source(16, 8, 2));
    EXPECT_EQ(pool.getSpareCount(8, 4, KWPixelFormat::kRGBA8), 0u);
    EXPECT_EQ(pool.getBitmapCount(8, 4, KWPixelFormat::kRGBA8), 1u) << "the one handed out";
    out.reset();
    EXPECT_EQ(pool.getSpareCount(8, 4, KWPixelFormat::kRGBA8), 1u);
}

TEST(QVBitmapPool, TheFiftyFirstReturnIsDestroyed)
{
    QVBitmapPool pool;
    auto s = source(2, 2, 3);
    std::vector<std::shared_ptr<KWBitmap>> out;
    // All 51 are held at once, so none can be reused and the pool has to make 51. Clearing the
    // vector then returns one more than it keeps, and both counts end at the limit.
    for (int i = 0; i < 51; ++i)
        out.push_back(pool.getBitmap(s));
    EXPECT_EQ(pool.getBitmapCount(2, 2, KWPixelFormat::kRGBA8), 51u);
    out.clear();
    EXPECT_EQ(pool.getSpareCount(2, 2, KWPixelFormat::kRGBA8), QVBitmapPool::kMaxSpares);
    EXPECT_EQ(pool.getBitmapCount(2, 2, KWPixelFormat::kRGBA8), QVBitmapPool::kMaxSpares);
}

TEST(QVBitmapPool, AReusedBitmapTakesTheSourcesSpaceAndPremultiplication)
{
    QVBitmapPool pool;
    KWBitmap* made = nullptr;
    {
        auto a = pool.getBitmap(source(4, 4, 1, KWColorSpaceCache::kSRGB));
        made = a.get();
    }
    // Spares are matched by size and format, not by colour space, so the same bitmap comes back
    // and must be relabelled from the new source.
    auto b = pool.getBitmap(source(4, 4, 1, KWColorSpaceCache::kLinearRec709));
    EXPECT_EQ(b.get(), made);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(b->getColorSpace(), space(KWColorSpaceCache::kLinearRec709)));
    b.reset();
    auto c = pool.getBitmap(source(4, 4, 1, KWColorSpaceCache::kSRGB, false));
    EXPECT_FALSE(c->isPremultiplied());
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(c->getColorSpace(), space(KWColorSpaceCache::kSRGB)));
}

TEST(QVBitmapPool, EmptyKindsAreTrimmedEveryThirtyRequests)
{
    QVBitmapPool pool;
    { auto a = pool.getBitmap(source(3, 3, 0)); }
    { auto b = pool.getBitmap(source(5, 5, 0)); } // frees the 3 x 3 spare: that kind is empty now
    EXPECT_EQ(pool.getKindCount(), 2u);
    // Counting starts at 2 for the two requests above, so the last pass is request number
    // kTrimInterval. Each result is dropped at once, which lets a single 5 x 5 spare serve the
    // whole loop.
    for (int i = 2; i < QVBitmapPool::kTrimInterval; ++i)
        pool.getBitmap(source(5, 5, 0));
    EXPECT_EQ(pool.getKindCount(), 1u);
    EXPECT_EQ(pool.getSpareCount(5, 5, KWPixelFormat::kRGBA8), 1u);
}

TEST(QVBitmapPool, FourThreadsRequestAndReturnAtOnce)
{
    QVBitmapPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            // Threads 0 and 2 share one size, 1 and 3 the other, so they compete for the same
            // spares while also switching sizes on each other.
            auto s = source(6 + (t % 2), 6, static_cast<unsigned char>(t));
            for (int i = 0; i < 200; ++i) {
                auto b = pool.getBitmap(s);
                // A bitmap handed to two threads at once, or not refilled from its source, could
                // show another thread's number here.
                ASSERT_EQ(static_cast<unsigned char*>(b->getData())[0], t);
            }
        });
    }
    // The threads use the pool by reference, so they must end before the counts are read and the
    // pool is destroyed.
    for (std::thread& t : threads)
        t.join();
    // How many spares remain depends on how the threads interleave, so only the upper limit for
    // the two sizes is checked.
    EXPECT_LE(pool.getSpareCount(6, 6, KWPixelFormat::kRGBA8) + pool.getSpareCount(7, 6, KWPixelFormat::kRGBA8),
              2 * QVBitmapPool::kMaxSpares);
}

} // namespace bitmappool_test
