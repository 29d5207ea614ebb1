#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/// The worker threads that extrude the glyphs of 3-D text, one set for the
/// whole process however many render threads build text at once. A loop
/// handed to run is shared out among the workers and the calling thread,
/// which works on its own loop until every iteration is taken, so loops
/// from several threads proceed side by side and a loop always finishes
/// even when every worker is busy elsewhere.
class TXExtrusionPool {
public:
    /// The process's pool: the engine's worker count less one (the caller
    /// works too) threads, started on first use.
    static TXExtrusionPool& shared();

    explicit TXExtrusionPool(int workers);
    ~TXExtrusionPool();
    TXExtrusionPool(const TXExtrusionPool&) = delete;
    TXExtrusionPool& operator=(const TXExtrusionPool&) = delete;

    /// Runs fn(0) .. fn(count − 1) and returns when all have finished. The
    /// first exception an iteration throws is thrown again here once the
    /// others are done.
    void run(std::size_t count, const std::function<void(std::size_t)>& fn);

    /// The threads of the pool, the caller not counted.
    int workers() const { return static_cast<int>(_threads.size()); }

private:
    struct Loop;

    void work();
    /// Takes the next iteration of loop (under _mutex); false when none is
    /// left.
    bool take(const std::shared_ptr<Loop>& loop, std::size_t& index);
    /// Runs one iteration outside the lock and counts it done.
    void execute(const std::shared_ptr<Loop>& loop, std::size_t index, std::unique_lock<std::mutex>& lock);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::deque<std::shared_ptr<Loop>> _loops;
    std::vector<std::thread> _threads;
    bool _stop = false;
};
