#pragma once

#include <nimbrel/NimbrelExport.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

/// Worker threads running parallel loops: the calling thread works on its
/// own loop too, and the workers take the items of every loop under way, so
/// that loops run from several threads at once (frames in flight) share
/// the threads rather than each holding a set of its own.
class NB_EXPORT NBWorkerPool {
public:
    /// A pool with `threads - 1` workers to start with.
    explicit NBWorkerPool(int threads = 1);
    ~NBWorkerPool();
    NBWorkerPool(const NBWorkerPool&) = delete;
    NBWorkerPool& operator=(const NBWorkerPool&) = delete;

    /// The pool the processor renderers share; it lives for the process.
    static NBWorkerPool& Shared();

    /// The workers and the caller.
    int Threads() const;
    /// Runs fn(0) .. fn(count - 1) on at most `threads` threads at a time
    /// (the caller among them; the pool grows to that many when it has
    /// fewer) and returns when all have run.
    void Run(int count, const std::function<void(int)>& fn, int threads);

private:
    struct Loop {
        const std::function<void(int)>* fn = nullptr;
        int count = 0;
        int next = 0;
        int finished = 0;
        int helpers = 0;    ///< workers on it now
        int maxHelpers = 0; ///< threads - 1
    };

    void work();
    /// The first loop a worker may help, or null; with the lock held.
    Loop* helpable();
    /// Runs one item of `loop` taken with the lock held; comes back with it held.
    void runItem(std::unique_lock<std::mutex>& lock, Loop& loop, bool helper);

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::vector<std::thread> _workers;
    std::list<Loop*> _loops; ///< loops with items not yet taken
    bool _stop = false;
};
