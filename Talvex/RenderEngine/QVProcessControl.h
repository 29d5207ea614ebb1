#pragma once

#include <Talvex/TalvexExport.h>

#include <atomic>
#include <cstdint>

class KWMutex;
class KWSemaphore;
class NBRenderer;

/// The abort control of one render request. It travels in the request's
/// render params; the scene renderer polls it, and whoever cancels the
/// request aborts it. Once aborted it stays aborted.
///
/// Lock order: the control's mutex, then the attached image-graph
/// renderer's own mutex.
class QV_EXPORT QVProcessControl {
public:
    /// Abort requests made within this many milliseconds of construction are
    /// dropped (a render started and stale at once still finishes).
    static constexpr std::uint32_t kGracePeriodMs = 101;

    QVProcessControl();
    virtual ~QVProcessControl();
    QVProcessControl(const QVProcessControl&) = delete;
    QVProcessControl& operator=(const QVProcessControl&) = delete;

    /// Requests an abort, unless the control is younger than the grace
    /// period; stops the attached renderer.
    void abort();
    /// Requests an abort unconditionally and remembers done, which
    /// `aborted` signals. Answers true.
    bool abort(KWSemaphore* done);
    /// Acknowledges that the abort has been carried out: signals the
    /// semaphore given to abort, and lets the attached renderer run again.
    void aborted();
    /// True once an abort was requested, or while the progress handler
    /// answers non-zero.
    virtual bool isAborted() const;

    /// An outside abort test (a host's abort function); null for none.
    void setProgressHandler(int (*handler)()) { _progressHandler.store(handler); }
    int (*getProgressHandler() const)() { return _progressHandler.load(); }
    /// The image-graph renderer executing the request (not owned).
    void setNimbrelRenderer(NBRenderer* renderer);
    NBRenderer* getNimbrelRenderer() const;

    /// Milliseconds (QVGetTime) at construction: the start of the grace
    /// period.
    std::uint32_t getCreationTime() const { return _creationTime; }
    /// Moves the start of the grace period (tests, and requests that reuse a
    /// control).
    void setCreationTime(std::uint32_t milliseconds) { _creationTime = milliseconds; }

private:
    void setRendererAbortOption(int value);

    std::atomic<bool> _abortFlag{false};
    KWSemaphore* _semaphore = nullptr;
    KWMutex* _mutex;
    std::uint32_t _creationTime;
    std::atomic<int (*)()> _progressHandler{nullptr};
    std::atomic<NBRenderer*> _nimbrelRenderer{nullptr};
};
