/*
 * Lends out GPU and CPU renderers as shared pointers whose deleters hand them back to the pool.
 * Acquiring takes an idle renderer or builds one, and records it as live; releasing removes that
 * record and keeps the renderer if there is room. One mutex guards the shared instance, another
 * the pool's own lists. Purging drops the shared instance, and the next call to instance() makes a
 * new one.
 */
#include <Vantrix/VxNBRendererPool.h>

#include <nimbrel/core/NBLogger.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <rasterine/RSContext.h>

#include <iostream>
#include <mutex>

namespace {

std::mutex& poolInstanceMutex()
{
    // Allocated once and never deleted, so it stays usable while other static objects are being
    // destroyed at exit.
    static auto* m = new std::mutex();
    return *m;
}

std::shared_ptr<VxNBRendererPool>& poolInstance()
{
    static auto* p = new std::shared_ptr<VxNBRendererPool>();
    return *p;
}

/// Destroying a renderer and its context may change the calling thread's
/// current context: the one current before comes back.
class CurrentContextKeeper {
public:
    CurrentContextKeeper() : _previous(Rasterine::currentContext()) {}
    ~CurrentContextKeeper()
    {
        if (Rasterine::currentContext() == _previous)
            return;
        if (_previous)
            _previous->makeCurrent();
        else
            Rasterine::Context::clearCurrent();
    }
    CurrentContextKeeper(const CurrentContextKeeper&) = delete;
    CurrentContextKeeper& operator=(const CurrentContextKeeper&) = delete;

private:
    Rasterine::Context* _previous;
};

} // namespace

/// Gives a GPU renderer back to its pool when the last holder lets go; the
/// deleter owns the renderer until then, so a renderer outlives a purge.
struct VxReleaseHWToCache {
    // Weak, so a renderer still on loan does not keep a purged pool alive.
    std::weak_ptr<VxNBRendererPool> pool;
    VxNBRendererPool::HWEntry entry;
    // The raw pointer is ignored because `entry` holds the reference that keeps the renderer
    // alive.
    void operator()(NBGLRenderer*)
    {
        CurrentContextKeeper keeper;
        if (std::shared_ptr<VxNBRendererPool> p = pool.lock())
            p->releaseHW(std::move(entry));
        // With the pool gone, this drops the deleter's references while the keeper is still in
        // scope, so the caller's current context is restored afterwards.
        entry = VxNBRendererPool::HWEntry();
    }
};

// Counterpart for CPU renderers, which are built without a GL context, so no context keeper is
// used.
struct VxReleaseSWToCache {
    std::weak_ptr<VxNBRendererPool> pool;
    NBRef<NBRenderer> renderer;
    void operator()(NBRenderer*)
    {
        if (std::shared_ptr<VxNBRendererPool> p = pool.lock())
            p->releaseSW(std::move(renderer));
        renderer = NBRef<NBRenderer>();
    }
};

VxNBRendererPool& VxNBRendererPool::instance()
{
    std::lock_guard<std::mutex> hold(poolInstanceMutex());
    std::shared_ptr<VxNBRendererPool>& pool = poolInstance();
    if (!pool) {
        pool.reset(new VxNBRendererPool());
        // The deleters made by the acquire methods copy this to find their way back to the pool.
        pool->_self = pool;
    }
    return *pool;
}

void VxNBRendererPool::purge()
{
    std::shared_ptr<VxNBRendererPool> gone;
    {
        std::lock_guard<std::mutex> hold(poolInstanceMutex());
        // Only the swap happens under the instance lock; the pool is let go after it is released,
        // so teardown does not block instance().
        gone.swap(poolInstance());
    }
    CurrentContextKeeper keeper;
    gone.reset();
}

VxNBRendererPool::~VxNBRendererPool() = default;

std::shared_ptr<NBGLRenderer> VxNBRendererPool::acquireHW(const Rasterine::ContextPtr& context, int screen)
{
    KWLockGuard<KWMutex> hold(_lock);
    HWEntry entry;
    const auto idle = _idleHW.find(screen);
    if (idle != _idleHW.end()) {
        // An idle renderer is reused with the context it was built with; the `context` argument
        // matters only when a new one is made.
        entry = std::move(idle->second);
        _idleHW.erase(idle);
    } else {
        CurrentContextKeeper keeper;
        entry.context = context ? Rasterine::makeContext(context.get()) : Rasterine::makeSharedContext();
        RSContext::setVirtualScreen(entry.context.get(), screen);
        entry.screen = screen;
        entry.renderer = NBRef<NBGLRenderer>(new NBGLRenderer(entry.context));
        entry.renderer->SetOption(23, 1);
        entry.renderer->GetLogger().setLevel("graph", 2);
    }
    NBGLRenderer* raw = entry.renderer.get();
    _liveHW[raw] = screen;
    // `raw` was read beforehand because the entry is moved into the deleter here.
    return std::shared_ptr<NBGLRenderer>(raw, VxReleaseHWToCache{_self, std::move(entry)});
}

std::shared_ptr<NBRenderer> VxNBRendererPool::acquireSW()
{
    KWLockGuard<KWMutex> hold(_lock);
    NBRef<NBRenderer> renderer;
    if (_idleSW.empty()) {
        renderer = NBRef<NBRenderer>(new NBCPURenderer());
        renderer->GetLogger().setLevel("graph", 2);
    } else {
        renderer = std::move(_idleSW.back());
        _idleSW.pop_back();
    }
    NBRenderer* raw = renderer.get();
    _liveSW[raw] = 1;
    return std::shared_ptr<NBRenderer>(raw, VxReleaseSWToCache{_self, std::move(renderer)});
}

void VxNBRendererPool::releaseHW(HWEntry entry)
{
    // Declared outside the locked block so that it is destroyed after the lock is released.
    HWEntry dropped;
    {
        KWLockGuard<KWMutex> hold(_lock);
        _liveHW.erase(entry.renderer.get());
        // The limit applies to each screen separately, whereas releaseSW has a single limit for
        // all CPU renderers.
        if (_idleHW.count(entry.screen) < kMaxIdle)
            _idleHW.emplace(entry.screen, std::move(entry));
        else
            dropped = std::move(entry);
    }
    // A renderer not kept goes here, with its context, outside the lock.
}

void VxNBRendererPool::releaseSW(NBRef<NBRenderer> renderer)
{
    KWLockGuard<KWMutex> hold(_lock);
    _liveSW.erase(renderer.get());
    if (_idleSW.size() < kMaxIdle)
        _idleSW.push_back(std::move(renderer));
}

void VxNBRendererPool::printLiveRenderers()
{
    std::cout << "VxNBRendererPool::printLiveRenderers() called, but live renderer tracking is disabled." << std::endl;
}

std::size_t VxNBRendererPool::idleHWCount(int screen) const
{
    KWLockGuard<KWMutex> hold(_lock);
    return _idleHW.count(screen);
}

std::size_t VxNBRendererPool::idleSWCount() const
{
    KWLockGuard<KWMutex> hold(_lock);
    return _idleSW.size();
}

// Counts renderers on loan from this pool; idle ones are not included.
std::size_t VxNBRendererPool::liveCount() const
{
    KWLockGuard<KWMutex> hold(_lock);
    return _liveHW.size() + _liveSW.size();
}
