#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// A fixed set of worker threads running one parallel loop at a time; the
/// calling thread works too.
class NBWorkerPool {
public:
    explicit NBWorkerPool(int threads);
    ~NBWorkerPool();
    NBWorkerPool(const NBWorkerPool&) = delete;
    NBWorkerPool& operator=(const NBWorkerPool&) = delete;

    int Threads() const { return static_cast<int>(_workers.size()) + 1; }
    /// Runs fn(0) .. fn(count - 1); loops from several threads are taken in turn.
    void Run(int count, const std::function<void(int)>& fn);

private:
    void work();
    void drain();

    std::mutex _runMutex; // one loop at a time
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::vector<std::thread> _workers;
    const std::function<void(int)>* _fn = nullptr;
    int _count = 0;
    int _next = 0;
    int _finished = 0;
    unsigned long _round = 0;
    bool _stop = false;
};
