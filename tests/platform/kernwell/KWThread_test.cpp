/*
 * Checks a named thread wrapper: running a body, reporting identity, shortening names, joining,
 * and joining on destruction. The constructor starts the body at once, so a body that needs its
 * own wrapper object spins until the test has published the address. Results go into locals
 * captured by reference, and plain ones are read after the join, which orders the writes before
 * the reads.
 */
#include <kernwell/KWThread.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

std::string currentThreadName()
{
    // Zero-filled, so a failed call yields an empty name.
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(KWThread, RunsItsBodyOnANamedThreadOfItsOwn)
{
    std::string seenName;
    bool selfInside = false;
    std::uint64_t insideID = 0;
    KWThread* self = nullptr;
    std::atomic<bool> ready{false};
    KWThread thread("playback sched", [&] {
        // The body may run before the constructor returns. The atomic flag also publishes the
        // plain pointer written just before it.
        while (!ready)
            std::this_thread::yield();
        seenName = currentThreadName();
        selfInside = self->isSelf();
        insideID = KWThread::currentThreadID();
    });
    self = &thread;
    ready = true;
    EXPECT_TRUE(thread.joinable());
    EXPECT_FALSE(thread.isSelf());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    EXPECT_FALSE(thread.isSelf());
    EXPECT_EQ(seenName, "playback sched");
    EXPECT_EQ(thread.name(), KWString("playback sched"));
    EXPECT_TRUE(selfInside);
    EXPECT_NE(insideID, KWThread::currentThreadID());
    thread.join(); // nothing left to wait for
}

TEST(KWThread, LongNamesAreCutToFifteenBytesAtACharacterBoundary)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    // Eight two-byte letters take 16 bytes. A cut at 15 would split the last one, so seven
    // letters, 14 bytes, remain.
    const Case cases[] = {
        {".talvex - Converting Pasteboard", ".talvex - Conve"},
        {"exactly 15 byte", "exactly 15 byte"},
        {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", // eight two-byte letters
         "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
    };
    for (const Case& c : cases) {
        std::string shown;
        KWThread(c.name, [&] { shown = currentThreadName(); }).join();
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(KWThread, DefaultConstructedStandsForTheCallingThread)
{
    KWThread main;
    EXPECT_TRUE(main.isSelf());
    EXPECT_FALSE(main.joinable());
    main.join(); // no effect
    bool selfElsewhere = true;
    // Identity is fixed at construction: asked from another thread, the same object says no.
    std::thread([&] { selfElsewhere = main.isSelf(); }).join();
    EXPECT_FALSE(selfElsewhere);
}

TEST(KWThread, DestructorJoinsAThreadNotJoinedYet)
{
    std::atomic<bool> finished{false};
    {
        KWThread thread("worker", [&] {
            // The delay makes it likely that the scope ends while the body is still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
}

TEST(KWThread, JoiningItselfThrows)
{
    std::atomic<KWThread*> self{nullptr};
    bool threw = false;
    KWThread thread("self join", [&] {
        while (!self)
            std::this_thread::yield();
        try {
            self.load()->join();
        } catch (const KWIllegalArgumentException&) {
            threw = true;
        }
    });
    self = &thread;
    // The refused self-join must leave the thread joinable from outside.
    thread.join();
    EXPECT_TRUE(threw);
}
