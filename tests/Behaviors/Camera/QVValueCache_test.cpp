// The camera behaviours' value cache: exact keys, the oldest dropped for a
// sixth key, a key added again replaced in place, removal, resizing, items
// of another class, adds from computations begun before a flush, and edits
// of any curve, which flush like a notification would.

#include <Behaviors/Camera/QVValueCache.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVCurveDouble.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace bhcameratest {
namespace {

struct PoseItem : QVValueCacheItemOf<PoseItem> {
    explicit PoseItem(double k = 0, double v = 0) : QVValueCacheItemOf(k), value(v) {}
    double value;
};

struct OtherItem : QVValueCacheItemOf<OtherItem> {
    using QVValueCacheItemOf::QVValueCacheItemOf;
};

/// The behaviours' form: items of any class, flushed by channel edits.
struct Cache : QVValueCache<QVValueCacheItem> {
    Cache() : QVValueCache(5, QVValueCacheEdits::kFlushed) {}
};

bool has(const Cache& cache, double key, double* value = nullptr)
{
    PoseItem out;
    if (!cache.find(key, out))
        return false;
    EXPECT_EQ(out.key, key);
    if (value)
        *value = out.value;
    return true;
}

TEST(QVValueCache, KeepsFiveExactKeysAndDropsTheOldest)
{
    Cache cache;
    EXPECT_EQ(cache.getCapacity(), 5);
    for (int i = 0; i < 5; ++i)
        cache.add(PoseItem(0.1 * i, i));
    EXPECT_EQ(cache.size(), 5);
    cache.add(PoseItem(0.5, 5));
    struct Case {
        const char* what;
        double key;
        bool found;
    };
    const Case cases[] = {
        {"the oldest is gone", 0.0, false},
        {"the second stays", 0.1, true},
        {"the newest", 0.5, true},
        {"one bit above", std::nextafter(0.1, 1.0), false},
        {"one bit below", std::nextafter(0.1, 0.0), false},
        {"NaN never matches", std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(has(cache, c.key), c.found) << c.what;
    EXPECT_EQ(cache.size(), 5);
}

TEST(QVValueCache, AKeyAddedAgainIsReplacedWithoutEvicting)
{
    Cache cache;
    for (int i = 0; i < 5; ++i)
        cache.add(PoseItem(i, i));
    cache.add(PoseItem(2, 20));
    EXPECT_EQ(cache.size(), 5);
    double value = 0;
    ASSERT_TRUE(has(cache, 2, &value));
    EXPECT_EQ(value, 20.0);
    EXPECT_TRUE(has(cache, 0)) << "nothing else was evicted";
    // The replaced key is now the newest: the next new key drops key 0.
    cache.add(PoseItem(9, 9));
    EXPECT_FALSE(has(cache, 0));
    EXPECT_TRUE(has(cache, 2));
}

TEST(QVValueCache, RemovesResizesAndKeepsClassesApart)
{
    Cache cache;
    cache.add(PoseItem(1, 1));
    cache.add(PoseItem(2, 2));
    cache.remove(PoseItem(1));
    EXPECT_FALSE(has(cache, 1));
    EXPECT_TRUE(has(cache, 2));
    cache.remove(PoseItem(std::nextafter(2.0, 3.0)));
    EXPECT_TRUE(has(cache, 2)) << "remove takes the exact key only";
    OtherItem other;
    EXPECT_FALSE(cache.find(2, other)) << "an item of another class is not copied";
    cache.resize(0);
    EXPECT_EQ(cache.getCapacity(), 1);
    EXPECT_EQ(cache.size(), 0);
    cache.add(PoseItem(3, 3));
    cache.add(PoseItem(4, 4));
    EXPECT_FALSE(has(cache, 3));
    EXPECT_TRUE(has(cache, 4));
}

TEST(QVValueCache, AResultBegunBeforeAFlushIsNotKept)
{
    Cache cache;
    const std::uint64_t begun = cache.getFlushCount();
    cache.flush(); // an edit's notification while the pose was computed
    cache.add(PoseItem(0.5, 1), begun);
    EXPECT_FALSE(has(cache, 0.5));
    const std::uint64_t now = cache.getFlushCount();
    cache.add(PoseItem(0.5, 2), now);
    double value = 0;
    ASSERT_TRUE(has(cache, 0.5, &value));
    EXPECT_EQ(value, 2.0);
}

TEST(QVValueCache, AnEditOfAnyCurveFlushesTheCache)
{
    QVCurveDouble curve;
    Cache cache;
    cache.add(PoseItem(0.25, 1));
    const std::uint64_t begun = cache.getFlushCount();
    ASSERT_TRUE(has(cache, 0.25));
    // A key set while a pose is computed, with no notification after it.
    curve.setKeyframe(CMTimeMake(0, 30), 5.0);
    EXPECT_FALSE(has(cache, 0.25)) << "a result from before the edit";
    EXPECT_EQ(cache.size(), 0);
    cache.add(PoseItem(0.5, 2), begun);
    EXPECT_FALSE(has(cache, 0.5)) << "a result begun before the edit";
    cache.add(PoseItem(0.5, 3), cache.getFlushCount());
    double value = 0;
    ASSERT_TRUE(has(cache, 0.5, &value));
    EXPECT_EQ(value, 3.0);
}

// Made to keep its items through edits (the text layer's bounds by time,
// which its owner flushes), the cache holds a result across a curve edit.
TEST(QVValueCache, ACacheThatKeepsItsItemsIgnoresCurveEdits)
{
    QVCurveDouble curve;
    QVValueCache<QVValueCacheItem> cache(5, QVValueCacheEdits::kKept);
    cache.add(PoseItem(0.25, 1));
    const std::uint64_t begun = cache.getFlushCount();
    curve.setKeyframe(CMTimeMake(0, 30), 5.0);
    PoseItem out;
    EXPECT_TRUE(cache.find(0.25, out)) << "kept through the edit";
    EXPECT_EQ(out.value, 1.0);
    EXPECT_EQ(cache.getFlushCount(), begun);
    cache.add(PoseItem(0.5, 2), begun);
    EXPECT_EQ(cache.size(), 2);
}

TEST(QVValueCache, ThreadsAddingOneKeyLeaveOneItem)
{
    Cache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 1000; ++i) {
                cache.add(PoseItem(i % 7, 1.0));
                PoseItem out;
                cache.find(double(t), out);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(cache.size(), 5);
    for (int k = 0; k < 7; ++k) {
        double value = 0;
        if (has(cache, k, &value)) {
            EXPECT_EQ(value, 1.0);
        }
    }
}

} // namespace
} // namespace bhcameratest
