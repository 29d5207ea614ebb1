#include "detail/QVReadSection.h"
#include "detail/QVSnapshotSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts live objects; every field holds the same number, so a reader that
// sees a mix, or an object already destroyed, notices.
struct Tracked {
    static constexpr int kFields = 16;

    explicit Tracked(int v, std::atomic<int>* live) : live(live)
    {
        for (int& f : fields)
            f = v;
        live->fetch_add(1);
    }
    ~Tracked()
    {
        for (int& f : fields)
            f = -1;
        live->fetch_sub(1);
    }

    bool consistent() const
    {
        for (int f : fields)
            if (f != fields[0] || f < 0)
                return false;
        return true;
    }

    int fields[kFields];
    std::atomic<int>* live;
};

using Slot = QVSnapshotSlot<Tracked>;

std::shared_ptr<const Tracked> make(int v, std::atomic<int>& live) { return std::make_shared<const Tracked>(v, &live); }

// Reclaims when it goes. A batched slot's destructor only retires what it
// still holds; declared between the counter and the slot, this runs the
// retired objects' destructors while the counter they decrement is alive
// (not in a later test, whose frame now holds the counter's old place).
struct DrainOnExit {
    ~DrainOnExit() { qv_detail::reclaim(); }
};

// Runs f on another thread and waits for it (a reader other than the test's).
template <class F>
void onOtherThread(F&& f)
{
    std::thread t(std::forward<F>(f));
    t.join();
}

}  // namespace

TEST(QVSnapshotSlot, ReplacedStateGoesAtOnceWithoutReaders)
{
    std::atomic<int> live{0};
    {
        Slot slot(true);
        slot.store(make(1, live));
        slot.store(make(2, live));
        EXPECT_EQ(live.load(), 1);
        QVReadSection section;
        EXPECT_EQ(slot.get()->fields[0], 2);
    }
    EXPECT_EQ(live.load(), 0);
}

TEST(QVSnapshotSlot, BatchedRetirementsGoOnReclaim)
{
    std::atomic<int> live{0};
    DrainOnExit drain;
    Slot slot;
    slot.store(make(1, live));
    slot.store(make(2, live));
    qv_detail::reclaim();
    EXPECT_EQ(live.load(), 1);
}

TEST(QVSnapshotSlot, AReaderInASectionKeepsWhatItMayHold)
{
    std::atomic<int> live{0};
    Slot slot(true);
    slot.store(make(1, live));

    std::atomic<int> step{0};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        QVReadSection section;
        const Tracked* held = slot.get();
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        // The writer replaced it meanwhile; it must still be intact.
        seen = held->consistent() ? held->fields[0] : -1;
    });
    while (step.load() != 1)
        std::this_thread::yield();
    slot.store(make(2, live));
    EXPECT_EQ(live.load(), 2);  // the reader's section may still use 1
    EXPECT_FALSE(qv_detail::reclaim());
    step = 2;
    reader.join();
    EXPECT_EQ(seen.load(), 1);
    EXPECT_TRUE(qv_detail::reclaim());
    EXPECT_EQ(live.load(), 1);
}

TEST(QVSnapshotSlot, SectionsThatBeginLaterDoNotHoldBackOlderStates)
{
    std::atomic<int> live{0};
    DrainOnExit drain;
    Slot slot;  // batched: reclamation runs when the test asks
    slot.store(make(1, live));
    slot.store(make(2, live));  // 1 retired, not yet reclaimed

    std::atomic<int> step{0};
    std::thread reader([&] {
        QVReadSection section;  // entered after 1 was retired
        EXPECT_EQ(slot.get()->fields[0], 2);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    slot.store(make(3, live));
    qv_detail::reclaim();  // 1 goes; 2 waits for the reader
    EXPECT_EQ(live.load(), 2);
    step = 2;
    reader.join();
    EXPECT_TRUE(qv_detail::reclaim());
    EXPECT_EQ(live.load(), 1);
}

TEST(QVSnapshotSlot, NestedSectionsEndWithTheOutermost)
{
    std::atomic<int> live{0};
    Slot slot(true);
    slot.store(make(1, live));

    std::atomic<int> step{0};
    std::thread reader([&] {
        QVReadSection outer;
        const Tracked* held = slot.get();
        {
            QVReadSection inner;
        }
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        EXPECT_TRUE(held->consistent());
    });
    while (step.load() != 1)
        std::this_thread::yield();
    slot.store(make(2, live));
    EXPECT_EQ(live.load(), 2);
    step = 2;
    reader.join();
    qv_detail::reclaim();
    EXPECT_EQ(live.load(), 1);
}

TEST(QVSnapshotSlot, CountedReferencesOutliveTheSlot)
{
    std::atomic<int> live{0};
    std::shared_ptr<const Tracked> kept;
    {
        Slot slot(true);
        slot.store(make(7, live));
        onOtherThread([&] { kept = slot.load(); });
        slot.store(make(8, live));
    }
    qv_detail::reclaim();
    EXPECT_EQ(live.load(), 1);
    EXPECT_EQ(kept->fields[0], 7);
    kept.reset();
    EXPECT_EQ(live.load(), 0);
}

TEST(QVSnapshotSlot, EndedThreadsHoldNothingBack)
{
    std::atomic<int> live{0};
    Slot slot(true);
    slot.store(make(1, live));
    for (int i = 0; i < 8; ++i)
        onOtherThread([&] {
            QVReadSection section;
            EXPECT_TRUE(slot.get()->consistent());
        });
    slot.store(make(2, live));
    EXPECT_EQ(live.load(), 1);
    EXPECT_EQ(qv_detail::pendingRetired(), 0u);
}

// Readers on four threads evaluate while the main thread replaces the state
// thousands of times: every state read is whole, nothing read is freed
// under a reader (the sanitizers check the memory), and at the end every
// replaced state has gone.
TEST(QVSnapshotSlot, ReadersNeverSeeAFreedOrHalfBuiltState)
{
    std::atomic<int> live{0};
    DrainOnExit drain;
    Slot slot;
    slot.store(make(0, live));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&] {
            int last = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                QVReadSection section;
                const Tracked* t = slot.get();
                // States are published in increasing order.
                if (!t->consistent() || t->fields[0] < last)
                    wrong.fetch_add(1);
                last = t->fields[0];
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (int i = 1; i <= 5000; ++i) {
        slot.store(make(i, live));
        if (i % 500 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (reads.load() < 1000)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(qv_detail::reclaim());
    EXPECT_EQ(live.load(), 1);
}

TEST(QVSnapshotSlot, ASharedStateIsPublishedByManySlotsAndOutlivesThemAll)
{
    std::atomic<int> live{0};
    DrainOnExit drain;
    {
        const Slot::Shared shared(make(3, live));
        {
            Slot urgent(true);
            Slot batched;
            urgent.store(shared);
            batched.store(shared);
            QVReadSection section;
            EXPECT_EQ(urgent.get(), batched.get()) << "both publish the one state";
            EXPECT_EQ(urgent.load()->fields[0], 3);
        }
        {
            // Replaced by a state of its own, then back: only the slot's own
            // state is retired.
            Slot slot(true);
            slot.store(shared);
            slot.store(make(4, live));
            EXPECT_EQ(live.load(), 2);
            slot.store(shared);
            EXPECT_EQ(live.load(), 1) << "the slot's own state goes; the shared one stays";
        }
        qv_detail::reclaim();
        EXPECT_EQ(live.load(), 1) << "slots never retire the shared state";
        QVReadSection section;
        Slot again(true);
        again.store(shared);
        EXPECT_TRUE(again.get()->consistent());
    }
    EXPECT_EQ(live.load(), 0) << "the state goes with its owner";
}

TEST(QVSnapshotSlot, SlotsSharingAHolderKeepTheStateUntilTheLastOfThemLetsGo)
{
    std::atomic<int> live{0};
    DrainOnExit drain;
    for (const bool urgent : {true, false}) {
        SCOPED_TRACE(urgent ? "urgent" : "batched");
        auto first = std::make_unique<Slot>(urgent);
        first->store(make(5, live));
        Slot second(urgent);
        Slot third(urgent);
        second.share(*first);
        third.share(second);
        {
            QVReadSection section;
            EXPECT_EQ(second.get(), first->get()) << "the copy publishes the same state";
            EXPECT_EQ(third.get(), first->get());
        }
        // One owner replaces it, another goes: the state stays for the third.
        first->store(make(6, live));
        first.reset();
        second.store(make(7, live));
        qv_detail::reclaim();
        EXPECT_EQ(live.load(), 2);
        {
            QVReadSection section;
            ASSERT_NE(third.get(), nullptr);
            EXPECT_TRUE(third.get()->consistent());
            EXPECT_EQ(third.get()->fields[0], 5);
        }
        // A slot sharing with itself, or sharing again what it holds, keeps it.
        third.share(third);
        Slot fourth(urgent);
        fourth.share(third);
        third.share(fourth);
        qv_detail::reclaim();
        EXPECT_EQ(live.load(), 2);
        third.store(nullptr);
        fourth.store(nullptr);
        qv_detail::reclaim();
        EXPECT_EQ(live.load(), 1) << "the last owner's retirement frees the shared state";
        second.store(nullptr);
        qv_detail::reclaim();
        EXPECT_EQ(live.load(), 0);
    }
}

TEST(QVSnapshotSlot, ReadersOfSharingSlotsNeverSeeAFreedState)
{
    std::atomic<int> live{0};
    DrainOnExit drain;
    Slot source(true);
    source.store(make(0, live));
    constexpr int kCopies = 8;
    std::vector<std::unique_ptr<Slot>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(std::make_unique<Slot>(i % 2 == 0));
        copies.back()->share(source);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            for (long n = 0; !stop.load(std::memory_order_acquire) || n < 1000; ++n) {
                QVReadSection section;
                const Tracked* seen = copies[std::size_t((n + r) % kCopies)]->get();
                if (seen == nullptr || !seen->consistent())
                    wrong.fetch_add(1);
            }
        });
    // The main thread keeps making copies share the source and then a state
    // of their own, and the source a new state.
    for (int round = 1; round < 2000; ++round) {
        Slot& copy = *copies[std::size_t(round % kCopies)];
        if (round % 3 == 0)
            source.store(make(round, live));
        if (round % 2 == 0)
            copy.share(source);
        else
            copy.store(make(round, live));
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    copies.clear();
    source.store(nullptr);
    qv_detail::reclaim();
    EXPECT_EQ(live.load(), 0) << "every shared state went with its last owner";
}
