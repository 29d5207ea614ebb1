#include "NBWorkerPool.h"

NBWorkerPool::NBWorkerPool(int threads)
{
    for (int i = 1; i < threads; ++i)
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

void NBWorkerPool::Run(int count, const std::function<void(int)>& fn)
{
    if (count <= 0)
        return;
    if (_workers.empty() || count == 1) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    std::lock_guard run(_runMutex);
    {
        std::lock_guard lock(_mutex);
        _fn = &fn;
        _count = count;
        _next = 0;
        _finished = 0;
        ++_round;
    }
    _wake.notify_all();
    drain();
    std::unique_lock lock(_mutex);
    _done.wait(lock, [this] { return _finished == _count; });
    _fn = nullptr;
}

void NBWorkerPool::drain()
{
    std::unique_lock lock(_mutex);
    while (_fn && _next < _count) {
        const int i = _next++;
        const std::function<void(int)>* fn = _fn;
        lock.unlock();
        (*fn)(i);
        lock.lock();
        if (++_finished == _count)
            _done.notify_all();
    }
}

void NBWorkerPool::work()
{
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] { return _stop || (_round != seen && _fn && _next < _count); });
            if (_stop)
                return;
            seen = _round;
        }
        drain();
    }
}
