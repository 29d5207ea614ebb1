/*
 * Checks that a per-thread slot gives each thread its own value, frees that value when the thread
 * ends, and leaves alone an object it merely points or refers to. The stored types report their
 * destruction through static or pointed-to counters. The tests read those counters after joining
 * the thread, because the join guarantees that its cleanup has run. The slots are function-local
 * statics, so they outlive the threads that use them.
 */
#include <kernwell/KWThreadSpecific.h>

#include "KWTestAllocation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// Lists owner numbers in order of destruction. Destructors run on the ending thread while another
// may be reading, hence the mutex.
struct RecursionRecord {
    static inline std::mutex mutex;
    static inline std::vector<int> destroyed;
    virtual ~RecursionRecord()
    {
        std::lock_guard<std::mutex> guard(mutex);
        destroyed.push_back(owner);
    }
    int owner = 0;
};

struct DerivedRecord : RecursionRecord {
    static inline std::atomic<int> derivedDestroyed{0};
    ~DerivedRecord() override { ++derivedDestroyed; }
};

// Returns a copy made under the lock, so the caller compares without holding the mutex.
std::vector<int> destroyedRecords()
{
    std::lock_guard<std::mutex> guard(RecursionRecord::mutex);
    return RecursionRecord::destroyed;
}

struct Renderer {
    ~Renderer() { ++*deaths; }
    int* deaths;
};

struct Document {
    ~Document() { ++*deaths; }
    int* deaths;
};

} // namespace

TEST(KWThreadSpecific, EachThreadHasItsOwnValueFreedWhenThatThreadEnds)
{
    static KWThreadSpecific<RecursionRecord> slot;
    // The list is static and another test's record adds a 0 to it, so an exact comparison needs it
    // emptied first.
    RecursionRecord::destroyed.clear();

    // Each thread keeps its value alive until released, which fixes the order of the two exits.
    std::binary_semaphore finishA(0), finishB(0);
    std::atomic<RecursionRecord*> valueA{nullptr}, valueB{nullptr};
    auto body = [&](int owner, std::atomic<RecursionRecord*>& out, std::binary_semaphore& finish) {
        RecursionRecord* record = slot.get();
        record->owner = owner;
        EXPECT_EQ(slot.get(), record); // made once per thread
        EXPECT_EQ(slot.value(), record);
        out = record;
        finish.acquire();
    };
    std::thread a(body, 1, std::ref(valueA), std::ref(finishA));
    std::thread b(body, 2, std::ref(valueB), std::ref(finishB));
    // Both values must exist together here, or a freed address could be reused and the comparison
    // below would prove nothing.
    while (!valueA || !valueB)
        std::this_thread::yield();
    EXPECT_NE(valueA.load(), valueB.load());
    EXPECT_EQ(slot.value(), nullptr); // this thread never asked

    finishA.release();
    a.join();
    EXPECT_EQ(destroyedRecords(), std::vector<int>{1});
    finishB.release();
    b.join();
    EXPECT_EQ(destroyedRecords(), (std::vector<int>{1, 2}));
}

TEST(KWThreadSpecific, ValuesAreDeletedThroughTheirVirtualDestructor)
{
    static KWThreadSpecific<RecursionRecord> slot;
    DerivedRecord::derivedDestroyed = 0;
    // The slot knows just the base type, so the derived counter moves only through virtual
    // destruction.
    std::thread([] { slot.setValue(new DerivedRecord); }).join();
    EXPECT_EQ(DerivedRecord::derivedDestroyed, 1);
    KWThreadSpecific<RecursionRecord>::destroy(nullptr); // null is left alone
}

TEST(KWThreadSpecific, PointerSlotFreesItsCellAndNotThePointedObject)
{
    static KWThreadSpecific<Renderer*> slot;
    int deaths = 0;
    std::unique_ptr<Renderer> renderer(new Renderer{&deaths});
    std::thread([&] {
        Renderer** cell = slot.get();
        EXPECT_EQ(*cell, nullptr); // a pointer-valued slot starts null
        *cell = renderer.get();
        kwtest::watchDeallocation(cell);
    }).join();
    EXPECT_TRUE(kwtest::watchedAddressFreed());
    kwtest::watchDeallocation(nullptr);
    EXPECT_EQ(deaths, 0);
    renderer.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(KWThreadSpecific, ReferringSlotLeavesItsObjectAlone)
{
    static KWThreadSpecific<Document> currentDocument(KWThreadSpecific<Document>::Ownership::refers);
    int deaths = 0;
    {
        Document document{&deaths};
        std::thread([&] {
            EXPECT_EQ(currentDocument.value(), nullptr);
            currentDocument.setValue(&document);
            EXPECT_EQ(currentDocument.value(), &document);
        }).join();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1); // only its owner's scope ended it
}
