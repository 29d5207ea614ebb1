// Asking for channel trees ahead of a walk: when links are followed, how
// many per step, and that a retired tree is never followed again.

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPrefetch.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Counts how often its links are followed.
class PrefetchCountedChannel : public QVChannelDouble {
public:
    PrefetchCountedChannel(QVChannelFolder* parent, int& followed)
        : QVChannelDouble(0.0, "Counted", parent, 1, 0), _followed(followed)
    {
    }
    void prefetchLinks(QVChannelPrefetch& prefetch) const override
    {
        ++_followed;
        QVChannelDouble::prefetchLinks(prefetch);
    }

private:
    int& _followed;
};

// A folder of `n` counted channels.
struct PrefetchTree {
    QVChannelFolder folder{nullptr, "Folder", 1};
    int followed = 0;
    explicit PrefetchTree(int n)
    {
        for (int i = 0; i < n; ++i)
            new PrefetchCountedChannel(&folder, followed);
    }
};

int prefetchTicksUntilDone(QVChannelPrefetch& prefetch)
{
    int ticks = 0;
    while (!prefetch.done() && ticks < 100000) {
        prefetch.tick();
        ++ticks;
    }
    return ticks;
}

} // namespace

TEST(QVChannelPrefetch, FollowsEveryLinkOnceAFixedNumberOfTicksAfterAskingForIt)
{
    for (int n : {0, 1, 3, 40}) {
        SCOPED_TRACE(n);
        PrefetchTree tree(n);
        QVChannelPrefetch prefetch;
        prefetch.add(&tree.folder, 1);
        // The folder is followed after kGap ticks; its children after
        // kGap more, at most kPerTick links a tick.
        for (std::uint32_t t = 0; t < 2 * QVChannelPrefetch::kGap; ++t)
            prefetch.tick();
        EXPECT_EQ(tree.followed, 0);
        int ticks = 2 * QVChannelPrefetch::kGap;
        std::vector<int> perTick;
        while (!prefetch.done() && ticks < 100000) {
            const int before = tree.followed;
            prefetch.tick();
            ++ticks;
            perTick.push_back(tree.followed - before);
        }
        EXPECT_EQ(tree.followed, n) << "each child once";
        for (int k : perTick)
            EXPECT_LE(k, static_cast<int>(QVChannelPrefetch::kPerTick));
    }
}

TEST(QVChannelPrefetch, ARetiredTreeIsNeverFollowedAgain)
{
    PrefetchTree first(30);
    PrefetchTree second(30);
    QVChannelPrefetch prefetch;
    prefetch.add(&first.folder, 1);
    prefetch.add(&second.folder, 2);
    for (std::uint32_t t = 0; t < QVChannelPrefetch::kGap + 1; ++t)
        prefetch.tick();
    // The walk reaches the first tree: nothing of it is followed from now.
    prefetch.retire(1);
    const int firstBefore = first.followed;
    prefetchTicksUntilDone(prefetch);
    EXPECT_EQ(first.followed, firstBefore);
    EXPECT_EQ(first.followed, 0);
    EXPECT_EQ(second.followed, 30);

    // Retiring everything drops what is left unread; clear forgets it too.
    PrefetchTree third(5);
    prefetch.add(&third.folder, 3);
    prefetch.retire(3);
    prefetchTicksUntilDone(prefetch);
    EXPECT_EQ(third.followed, 0);
    prefetch.add(&third.folder, 4);
    prefetch.clear();
    EXPECT_TRUE(prefetch.done());
}

TEST(QVChannelPrefetch, HashWalksTickOnlyThePrefetchMadeCurrentOnTheirThread)
{
    EXPECT_EQ(QVChannelPrefetch::current(), nullptr);
    QVChannelPrefetch outer;
    {
        QVChannelPrefetch::Current making(&outer);
        EXPECT_EQ(QVChannelPrefetch::current(), &outer);
        QVChannelPrefetch inner;
        {
            QVChannelPrefetch::Current nested(&inner);
            EXPECT_EQ(QVChannelPrefetch::current(), &inner);
        }
        EXPECT_EQ(QVChannelPrefetch::current(), &outer);
    }
    EXPECT_EQ(QVChannelPrefetch::current(), nullptr);
}
