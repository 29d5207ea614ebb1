#include <Letterloom/detail/TXExtrusionPool.h>

#include <kernwell/KWInfo.h>

#include <algorithm>
#include <exception>

struct TXExtrusionPool::Loop {
    const std::function<void(std::size_t)>* fn = nullptr;
    std::size_t count = 0;
    std::size_t next = 0;
    std::size_t finished = 0;
    std::exception_ptr error;
};

TXExtrusionPool& TXExtrusionPool::shared()
{
    static TXExtrusionPool pool(std::max(1, KWInfo::getWorkerCount()) - 1);
    return pool;
}

TXExtrusionPool::TXExtrusionPool(int workers)
{
    _threads.reserve(static_cast<std::size_t>(std::max(0, workers)));
    for (int i = 0; i < workers; ++i)
        _threads.emplace_back([this] { work(); });
}

TXExtrusionPool::~TXExtrusionPool()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    for (std::thread& thread : _threads)
        thread.join();
}

bool TXExtrusionPool::take(const std::shared_ptr<Loop>& loop, std::size_t& index)
{
    if (loop->next >= loop->count)
        return false;
    index = loop->next++;
    if (loop->next >= loop->count) {
        // Fully handed out: no one else needs to find it.
        auto it = std::find(_loops.begin(), _loops.end(), loop);
        if (it != _loops.end())
            _loops.erase(it);
    }
    return true;
}

void TXExtrusionPool::execute(const std::shared_ptr<Loop>& loop, std::size_t index, std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    std::exception_ptr error;
    try {
        (*loop->fn)(index);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !loop->error)
        loop->error = error;
    if (++loop->finished == loop->count)
        _done.notify_all();
}

void TXExtrusionPool::work()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_loops.empty(); });
        if (_loops.empty())
            return; // stopping
        std::shared_ptr<Loop> loop = _loops.front();
        std::size_t index = 0;
        if (take(loop, index))
            execute(loop, index, lock);
    }
}

void TXExtrusionPool::run(std::size_t count, const std::function<void(std::size_t)>& fn)
{
    if (count == 0)
        return;
    auto loop = std::make_shared<Loop>();
    loop->fn = &fn;
    loop->count = count;
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_threads.empty() && count > 1) {
        _loops.push_back(loop);
        _wake.notify_all();
    }
    std::size_t index = 0;
    while (take(loop, index))
        execute(loop, index, lock);
    _done.wait(lock, [&] { return loop->finished == loop->count; });
    if (loop->error)
        std::rethrow_exception(loop->error);
}
