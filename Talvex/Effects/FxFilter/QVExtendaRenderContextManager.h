#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FxImage;
class KWImage;
class QVExtendaRenderContext;
class QVExtendaSharedBase;
class QVRenderParams;
class VxAgent;
class VxImageSource;

/// One stack of render contexts per calling thread, for the callbacks of
/// one plug-in instance's handler (the parameter handler and the temporal
/// image handler each embed one). A thread's stack is made by its first
/// operation and stays until the manager goes; only its own thread pushes
/// or pops it, so the pointers handed out stay valid until that thread pops
/// the context.
///
/// A lookup that finds no agent on its thread (a callback outside any
/// render) builds a self-contained temporal context: a camera with the
/// scene's frame size, a graph renderer, the filter's or generator's image
/// source and an agent over it. The build runs outside the manager's lock
/// (it pulls scene objects, which may ask this manager again on the same
/// thread) and is published under it.
class QV_EXPORT QVExtendaRenderContextManager {
public:
    QVExtendaRenderContextManager();
    QVExtendaRenderContextManager(const QVExtendaRenderContextManager&) = delete;
    QVExtendaRenderContextManager& operator=(const QVExtendaRenderContextManager&) = delete;
    virtual ~QVExtendaRenderContextManager();

    /// What fresh contexts take.
    void setWorkingColorSpace(const KWColorSpaceHandle& space);
    void setBlendingGamma(float gamma);
    KWColorSpaceHandle getWorkingColorSpace() const;
    float getBlendingGamma() const;

    /// Fills the thread's top context for a render: the input, the agent
    /// (borrowed; an agent the context owned is deleted) and, when given, a
    /// copy of `params`. On an empty stack a context is pushed first, in the
    /// colour space and gamma of `params`, which must then be given.
    void setThreadInfo(KWPtr<VxImageSource> input, VxAgent* agent, const QVRenderParams* params);

    /// The top context's agent, building the temporal context first when
    /// there is none (null only when the build could not make one).
    VxAgent* getAgent(QVExtendaSharedBase& base);
    /// The top context's render parameters, after the same build.
    QVRenderParams* getRenderParams(QVExtendaSharedBase& base);
    /// The top context's input, after the same build.
    KWPtr<VxImageSource> getVantrixInput(QVExtendaSharedBase& base);

    void setHandlingOSCEvent(bool on);
    bool getHandlingOSCEvent();
    std::vector<std::shared_ptr<KWImage>>* getImageList();
    /// Keeps a plug-in image handed out on this thread alive with the
    /// thread's top context (pushing one on an empty stack).
    void keepImage(std::shared_ptr<FxImage> image);
    void setIsRendering(bool on);
    /// The calling thread's top context's rendering flag; false on a thread
    /// without contexts (none is made for asking).
    bool isRendering() const;

    /// Pushes a fresh context in the manager's colour space and gamma.
    void pushContext();
    /// Takes the thread's top context off and deletes it; nothing on an
    /// empty stack.
    void popContext();

    /// How many contexts the calling thread's stack holds (0 when it has
    /// none yet); for tests and diagnostics.
    std::size_t depthForCurrentThread() const;

    /// Builds the temporal render set-up into `context` (which must be on
    /// the calling thread's stack and hold no agent) for `base`, a plug-in
    /// filter or generator. Takes the lock only to publish.
    void createTemporalContext(QVExtendaRenderContext* context, QVExtendaSharedBase& base);

private:
    using Stack = std::deque<std::unique_ptr<QVExtendaRenderContext>>;
    /// The calling thread's top context, pushing a fresh one in the
    /// manager's settings on an empty stack. The caller holds the lock.
    QVExtendaRenderContext* getCurrentTemporalContext();
    Stack& stackForCurrentThread();
    /// The top context after building its temporal set-up when it has no
    /// agent; the lock is not held on return.
    QVExtendaRenderContext* contextWithAgent(QVExtendaSharedBase& base);

    KWColorSpaceHandle _workingColorSpace;
    float _blendingGamma;
    std::map<std::thread::id, Stack> _stacks;
    mutable std::mutex _lock;
};
