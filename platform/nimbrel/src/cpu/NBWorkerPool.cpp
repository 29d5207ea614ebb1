#include "NBWorkerPool.h"

#include <algorithm>

namespace {

constexpr int kMaxThreads = 256;

} // namespace

NBWorkerPool::NBWorkerPool(int threads)
{
    std::lock_guard lock(_mutex);
    for (int i = 1; i < std::min(threads, kMaxThreads); ++i)
        _workers.emplace_back([this] { work(); });
}

NBWorkerPool::~NBWorkerPool()
{
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    for (std::thread& t : _workers)
        t.join();
}

NBWorkerPool& NBWorkerPool::Shared()
{
    // Never destroyed: renders may still run on other threads at exit.
    static auto* shared = new NBWorkerPool(1);
    return *shared;
}

int NBWorkerPool::Threads() const
{
    std::lock_guard lock(_mutex);
    return static_cast<int>(_workers.size()) + 1;
}

void NBWorkerPool::Run(int count, const std::function<void(int)>& fn, int threads)
{
    if (count <= 0)
        return;
    threads = std::clamp(threads, 1, kMaxThreads);
    if (threads == 1 || count == 1) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    Loop loop;
    loop.fn = &fn;
    loop.count = count;
    loop.maxHelpers = threads - 1;
    std::unique_lock lock(_mutex);
    while (static_cast<int>(_workers.size()) + 1 < threads)
        _workers.emplace_back([this] { work(); });
    _loops.push_back(&loop);
    _wake.notify_all();
    // The caller works on its own loop until every item is taken, then
    // waits for the ones the workers still run.
    while (loop.next < loop.count)
        runItem(lock, loop, false);
    _done.wait(lock, [&] { return loop.finished == loop.count; });
}

NBWorkerPool::Loop* NBWorkerPool::helpable()
{
    for (Loop* loop : _loops)
        if (loop->next < loop->count && loop->helpers < loop->maxHelpers)
            return loop;
    return nullptr;
}

void NBWorkerPool::runItem(std::unique_lock<std::mutex>& lock, Loop& loop, bool helper)
{
    const int i = loop.next++;
    if (loop.next == loop.count)
        _loops.remove(&loop);
    if (helper)
        ++loop.helpers;
    const std::function<void(int)>* fn = loop.fn;
    lock.unlock();
    (*fn)(i);
    lock.lock();
    if (helper) {
        --loop.helpers;
        // A place on this loop came free.
        if (loop.next < loop.count)
            _wake.notify_one();
    }
    // The last touch of a loop: its caller may return once it sees this.
    if (++loop.finished == loop.count)
        _done.notify_all();
}

void NBWorkerPool::work()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        Loop* loop = nullptr;
        _wake.wait(lock, [&] { return _stop || (loop = helpable()) != nullptr; });
        if (_stop)
            return;
        runItem(lock, *loop, true);
    }
}
