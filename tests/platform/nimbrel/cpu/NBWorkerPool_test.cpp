// The worker pool the processor renderers share: loops run from several
// threads at once take its workers together (one loop never waits for
// another to end), each keeps to its own thread cap, and the pool grows to
// the cap a loop asks.

#include "cpu/NBWorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace nbworkerpool_test {

/// Lets its callers through once `parties` of them are in at once. A wait
/// that would never end gives up after a minute and says so.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : _parties(parties) {}
    bool arrive()
    {
        std::unique_lock lock(_mutex);
        if (++_in >= _parties)
            _all.notify_all();
        return _all.wait_for(lock, std::chrono::minutes(1), [this] { return _in >= _parties; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _all;
    int _parties;
    int _in = 0;
};

TEST(NBWorkerPool, LoopsRunFromTwoThreadsShareTheWorkersAtOnce)
{
    // Each of the four items waits until all four run at once: the two
    // callers and the pool's two workers, one on each loop.
    NBWorkerPool pool(3);
    Rendezvous gate(4);
    std::atomic<int> through{0};
    auto loop = [&] {
        pool.Run(2, [&](int) {
            if (gate.arrive())
                ++through;
        }, 2);
    };
    std::thread a(loop), b(loop);
    a.join();
    b.join();
    EXPECT_EQ(through.load(), 4) << "one loop waited for the other to end";
}

TEST(NBWorkerPool, ALoopKeepsToItsThreadCapAndThePoolGrowsToIt)
{
    struct Case {
        int poolThreads, cap;
    };
    for (const Case c : {Case{4, 2}, Case{1, 3}, Case{2, 1}}) {
        NBWorkerPool pool(c.poolThreads);
        std::atomic<int> running{0}, most{0};
        // The first cap items wait for each other: the loop must reach its
        // cap, and no item may run beyond it.
        Rendezvous gate(c.cap);
        pool.Run(64, [&](int i) {
            const int now = ++running;
            int m = most.load();
            while (now > m && !most.compare_exchange_weak(m, now)) {
            }
            if (i < c.cap) {
                EXPECT_TRUE(gate.arrive());
            }
            --running;
        }, c.cap);
        EXPECT_EQ(most.load(), c.cap) << c.poolThreads << " threads, cap " << c.cap;
        EXPECT_EQ(pool.Threads(), std::max(c.poolThreads, c.cap));
    }
}

} // namespace nbworkerpool_test
