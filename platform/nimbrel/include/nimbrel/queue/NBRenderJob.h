#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBObject.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/queue/NBRenderNode.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KWFramePhases;
class NBRenderer;
class NBRenderQueue;

/// A job of the render queue. The queue runs it on one of its workers:
/// the notify function is called with state 4 (executing; a job that builds
/// its graph does its work there, and may enqueue further jobs), then the
/// render nodes are rendered in the order added with the job's renderer, and
/// last the notify function is called with the terminal state, exactly once:
/// 8 (finished) or 6 (cancelled, also when the executing call threw). A job
/// cancelled before it ran gets only the terminal call; its render nodes are
/// then told 6 as well. The queue holds the job until those calls are over.
///
/// Higher priorities run first; equal priorities in the order enqueued.
class NB_EXPORT NBRenderJob : public NBObject {
public:
    enum State : int {
        kStateNew = 0,
        kStateQueued = 1,
        kStateExecuting = 4,
        kStateCancelled = 6,
        kStateFinished = 8,
    };
    enum Type : int { kTypeRender = 0, kTypeBuilder = 7 };
    /// Why a job was cancelled (`GetFailure`).
    enum Failure : int { kFailureNone = 0, kFailureCancelled = 1, kFailureException = 3, kFailureShutdown = 5 };
    /// Virtual-screen choices: leave it to the queue, or the primary screen.
    static constexpr int kDontCare = -1;
    static constexpr int kPrimaryGPU = -2;
    using NotifyFunc = std::function<void(NBRenderJob*)>;

    NBRenderJob();
    ~NBRenderJob() override;

    void SetNotifyFunc(NotifyFunc fn) { _notify = std::move(fn); }
    void SetType(int type) { _type = type; }
    int GetType() const { return _type; }
    void SetResource(int resource) { _resource = resource; }
    int GetResource() const { return _resource; }
    /// The renderer the render nodes are rendered with (kept by the job).
    void SetRenderer(NBRenderer* renderer);
    NBRenderer* GetRenderer() const { return _renderer.get(); }
    void SetUserName(std::string name) { _userName = std::move(name); }
    const std::string& GetUserName() const { return _userName; }
    void SetPriority(int priority) { _priority = priority; }
    int GetPriority() const { return _priority; }
    void SetRenderThreadPriority(int priority) { _threadPriority = priority; }
    int GetRenderThreadPriority() const { return _threadPriority; }
    void SetUserTag(std::uint64_t tag) { _tag = tag; }
    std::uint64_t GetUserTag() const { return _tag; }
    void SetVirtualScreen(int screen) { _screen = screen; }
    int GetVirtualScreen() const { return _screen; }
    /// The frame whose phase times the job's work adds to (bound to the
    /// worker while it runs the job); null for none. Not owned: it outlives
    /// the job's answers.
    void SetFramePhases(KWFramePhases* phases) { _phases = phases; }
    KWFramePhases* GetFramePhases() const { return _phases; }

    /// Appends a render node (kept by the job).
    void AddRenderNode(NBRenderNode* node);
    int GetRenderNodeCount() const { return static_cast<int>(_nodes.size()); }
    NBRenderNode* GetRenderNode(int index) const;

    int GetState() const { return _state.load(std::memory_order_acquire); }
    int GetFailure() const { return _failure.load(std::memory_order_acquire); }
    /// Whether a cancel reached the job (it may still be running).
    bool IsCancelRequested() const { return _cancel.load(std::memory_order_acquire); }
    /// The queue the job was enqueued on (null before).
    NBRenderQueue* GetQueue() const { return _queue.load(std::memory_order_acquire); }

    virtual std::string DebugDescription() const;

private:
    friend class NBRenderQueue;
    void Notify();

    NotifyFunc _notify;
    int _type = kTypeRender;
    int _resource = 0;
    NBRef<NBRenderer> _renderer;
    std::string _userName;
    int _priority = 0;
    int _threadPriority = 0;
    std::uint64_t _tag = 0;
    int _screen = kDontCare;
    KWFramePhases* _phases = nullptr;
    std::vector<NBRef<NBRenderNode>> _nodes;
    std::atomic<int> _state{kStateNew};
    std::atomic<int> _failure{kFailureNone};
    std::atomic<bool> _cancel{false};
    std::atomic<bool> _ended{false};
    std::atomic<NBRenderQueue*> _queue{nullptr};
    // Guarded by the renderer's mutex: a render is under way, and an abort
    // was set on the renderer for this job (the worker clears it).
    bool _rendering = false;
    bool _abortSet = false;
};
