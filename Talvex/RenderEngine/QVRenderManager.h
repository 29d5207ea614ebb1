#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderClient.h>

#include <kernwell/KWPtr.h>

#include <atomic>
#include <cstdint>

class GLRenderer;
class QVScene;

/// A scene's render handle: installed by the viewer, owned by the scene. It
/// owns the scene's scene renderer, gives every render job of the scene one
/// tag so they can be cancelled together, and aborts the scene's renders
/// before the scene changes.
class QV_EXPORT QVRenderManager {
public:
    /// Takes the next job tag and makes the renderer; the scene is not kept.
    explicit QVRenderManager(QVScene* scene = nullptr);
    virtual ~QVRenderManager();
    QVRenderManager(const QVRenderManager&) = delete;
    QVRenderManager& operator=(const QVRenderManager&) = delete;

    GLRenderer* getGLRenderer() const { return _glRenderer; }
    const KWPtr<QVRenderClient>& getRenderClient() const { return _renderClient; }
    /// Holds the new client and lets the old one go (nothing when equal).
    void setRenderClient(const KWPtr<QVRenderClient>& client);
    /// The tag of every render job of the scene.
    std::uint32_t getJobTag() const { return _jobTag; }

    /// Aborts the scene's renders: pauses a playing render client, cancels
    /// the render jobs carrying the scene's tag (running ones too with
    /// includeRunning, else only queued ones), then the queue's user jobs;
    /// with includeRunning it returns once no job of the scene runs (off the
    /// render workers), so that the caller may change the scene.
    virtual void abort(bool includeRunning);
    /// Aborts every render of the scene, running ones too, and waits until
    /// none is left (not on a render worker, which cannot wait): after it
    /// no job reads the scene any more.
    void abortAndWait();

    /// The renderer's canRenderThisSize for the bits per channel of the
    /// depth (a KWBitDepth::Type).
    bool canRenderThisSize(int width, int height, int depth) const;

    /// Set by the expose overlay while it is open; renders read it from any
    /// thread.
    void setExposeFlag(bool on) { _expose.store(on, std::memory_order_relaxed); }
    bool getExposeFlag() const { return _expose.load(std::memory_order_relaxed); }

    /// How many aborts were asked for (diagnostics).
    std::uint64_t getAbortCount() const { return _aborts.load(std::memory_order_relaxed); }

    /// The tag the next manager takes; starts at 1. Render threads may ask
    /// for tags too, so it is atomic.
    static std::atomic<std::uint32_t> _nextUniqueID;

private:
    bool _flag = false;
    GLRenderer* _glRenderer;
    KWPtr<QVRenderClient> _renderClient;
    std::uint32_t _jobTag;
    std::atomic<std::uint64_t> _aborts{0};
    std::atomic<bool> _expose{false};
};
