#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMutex.h>
#include <nimbrel/core/NBRef.h>
#include <rasterine/Context.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

class NBGLRenderer;
class NBRenderer;

/// The process-wide pool of image-graph renderers: GPU renderers, each on a
/// GL context of its own sharing with the caller's, kept per virtual screen,
/// and processor renderers. Callers get shared pointers whose deleter gives
/// the renderer back; at most four idle renderers of each kind (and, for the
/// GPU kind, of each screen) are kept for reuse, the newest processor
/// renderer handed out first. Any thread may acquire and release; one mutex
/// guards the pool for the whole of each call.
class VX_EXPORT VxNBRendererPool {
public:
    /// Idle renderers kept per kind and screen.
    static constexpr std::size_t kMaxIdle = 4;

    /// A GPU renderer and the context it was made on.
    struct HWEntry {
        NBRef<NBGLRenderer> renderer;
        Rasterine::ContextPtr context;
        int screen = 0;
    };

    /// The pool, made on the first call (once, whatever the threads).
    static VxNBRendererPool& instance();
    /// Destroys the pool and every idle renderer; the next `instance` makes
    /// a fresh one. Renderers handed out stay usable and are dropped when
    /// their last holder lets go.
    static void purge();

    /// An idle GPU renderer of the virtual screen, or a new one on a new
    /// context sharing with `context` (the current one when null).
    /// @throws KWException when no context can be made; the pool is unchanged.
    std::shared_ptr<NBGLRenderer> acquireHW(const Rasterine::ContextPtr& context, int screen);
    /// The idle processor renderer released last, or a new one.
    std::shared_ptr<NBRenderer> acquireSW();

    /// Writes that live renderers are not tracked, on standard output.
    void printLiveRenderers();

    std::size_t idleHWCount(int screen) const;
    std::size_t idleSWCount() const;
    std::size_t liveCount() const;

    VxNBRendererPool(const VxNBRendererPool&) = delete;
    VxNBRendererPool& operator=(const VxNBRendererPool&) = delete;
    ~VxNBRendererPool();

private:
    VxNBRendererPool() = default;
    friend struct VxReleaseHWToCache;
    friend struct VxReleaseSWToCache;
    void releaseHW(HWEntry entry);
    void releaseSW(NBRef<NBRenderer> renderer);

    mutable KWMutex _lock;
    std::multimap<int, HWEntry> _idleHW;
    std::map<const NBGLRenderer*, int> _liveHW;
    std::vector<NBRef<NBRenderer>> _idleSW;
    std::map<const NBRenderer*, int> _liveSW;
    std::weak_ptr<VxNBRendererPool> _self;
};
