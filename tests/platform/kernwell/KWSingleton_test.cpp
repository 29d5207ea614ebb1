#include <kernwell/KWSingleton.h>
#include <kernwell/KWSingletonObject.h>

#include <kernwell/KWMutex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct Probe {
    static inline std::atomic<int> constructed{0};
    Probe()
    {
        ++constructed;
        // Widen the window in which a second creation could slip in.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};
struct ProbeTag {};
struct RecursiveLockTag {};

// Prints its name when destroyed, so a child process can show the order.
class NamedSingleton : public KWSingleton {
public:
    NamedSingleton(unsigned order, const char* name) : KWSingleton(order), _name(name) {}
    ~NamedSingleton() override { std::fprintf(stderr, "%s ", _name); }

private:
    const char* _name;
};

struct LateLockTag {};
using LateLock = KWSingletonObject<KWMutex, LateLockTag, 0>;

struct Announcer {
    ~Announcer() { std::fprintf(stderr, "lock "); }
};
struct AnnouncerTag {};

// A singleton whose destructor still needs a lock that the teardown has
// already destroyed, and makes a new singleton on its way out.
class LateUser : public KWSingleton {
public:
    LateUser() : KWSingleton(60) {}
    ~LateUser() override
    {
        LateLock::object().lock();
        LateLock::object().unlock();
        new NamedSingleton(1, "made-late");
        std::fprintf(stderr, "late-user ");
    }
};

NamedSingleton& staticSingleton()
{
    static NamedSingleton instance(0, "static");
    return instance;
}

[[noreturn]] void makeSingletonsAndExit()
{
    staticSingleton();
    new NamedSingleton(100, "100");
    new NamedSingleton(0, "0a");
    new NamedSingleton(50, "50");
    new NamedSingleton(0, "0b");
    (new NamedSingleton(0, "kept"))->keepUntilProcessEnd();
    KWSingletonObject<Announcer, AnnouncerTag, 99>::object();
    LateLock::object();
    new LateUser;
    std::fprintf(stderr, "order: ");
    std::exit(0);
}

} // namespace

TEST(KWSingletonObject, ThreadsAskingAtOnceSeeOneObject)
{
    using Single = KWSingletonObject<Probe, ProbeTag, 100000>;
    EXPECT_EQ(Single::instance(), nullptr);

    constexpr int threads = 8;
    std::barrier start(threads);
    std::vector<Probe*> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = &Single::object();
        });
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(Probe::constructed, 1);
    for (Probe* probe : seen)
        EXPECT_EQ(probe, seen[0]);
    ASSERT_NE(Single::instance(), nullptr);
    EXPECT_EQ(Single::instance()->order(), 100000u);
    EXPECT_TRUE(Single::instance()->isRegistered());
}

TEST(KWSingletonObject, ARecursiveLockTakenTwiceAndReleasedTwiceIsFreeAgain)
{
    KWRecursiveMutex& lock = KWSingletonObject<KWRecursiveMutex, RecursiveLockTag, 0>::object();
    lock.lock();
    lock.lock();
    lock.unlock();
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt); // still held once
    lock.unlock();
    std::thread([&] {
        otherGotIt = lock.tryLock();
        if (otherGotIt)
            lock.unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(KWSingleton, RegistersForItsLifetime)
{
    const KWSingleton* seen = nullptr;
    {
        NamedSingleton scoped(5, "");
        seen = &scoped;
        EXPECT_TRUE(scoped.isRegistered());
        EXPECT_EQ(scoped.order(), 5u);
    }
    (void)seen; // gone, and out of the list: the process teardown will not meet it

    auto* kept = new NamedSingleton(7, "");
    kept->keepUntilProcessEnd();
    EXPECT_FALSE(kept->isRegistered());
    KWSingleton::destroyAll(); // leaves it alone
    EXPECT_EQ(kept->order(), 7u);
    delete kept;
}

TEST(KWSingletonDeathTest, ExitDeletesSingletonsInAscendingOrderNewestFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Lowest number first, the newest of equals first; the static one has
    // left the list through its own destructor before the teardown runs; a
    // lock destroyed already is made again for a late user; one kept until
    // the process ends is never deleted.
    EXPECT_EXIT(makeSingletonsAndExit(), ::testing::ExitedWithCode(0),
                "order: static 0b 0a 50 late-user made-late lock 100 ");
}
