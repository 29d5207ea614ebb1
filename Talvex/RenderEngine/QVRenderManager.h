#pragma once

#include <Talvex/TalvexExport.h>

#include <atomic>
#include <cstdint>

/// A scene's render manager: installed by the viewer, owned by the scene,
/// which asks it to abort pending renders before it changes.
class QV_EXPORT QVRenderManager {
public:
    /// The render queue's evaluation queue whose user jobs an abort cancels.
    explicit QVRenderManager(std::uint32_t evaluationQueueID = 0);
    virtual ~QVRenderManager();
    QVRenderManager(const QVRenderManager&) = delete;
    QVRenderManager& operator=(const QVRenderManager&) = delete;

    /// Aborts the scene's pending renders: with `includeRunning` every render
    /// job of the scene's queue, running ones too; otherwise only the queued
    /// ones. Then cancels the queue's pending user jobs.
    virtual void abort(bool includeRunning);

    /// How many aborts were asked for (for diagnostics).
    std::uint64_t getAbortCount() const { return _aborts.load(std::memory_order_relaxed); }

private:
    std::uint32_t _evaluationQueueID;
    std::atomic<std::uint64_t> _aborts{0};
};
