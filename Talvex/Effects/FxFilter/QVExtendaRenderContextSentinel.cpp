/*
 * Ties a pushed render context to a C++ scope, so that the contexts come off even when the scope
 * ends by an exception. Both constructors go through push, and the destructor undoes it on the
 * same managers.
 */
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextSentinel.h>

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

QVExtendaRenderContextSentinel::QVExtendaRenderContextSentinel(QVExtendaSharedBase& base) : _base(base)
{
    push(nullptr);
}

QVExtendaRenderContextSentinel::QVExtendaRenderContextSentinel(QVExtendaSharedBase& base, const QVRenderParams& params)
    : _base(base)
{
    push(&params);
}

void QVExtendaRenderContextSentinel::push(const QVRenderParams* params)
{
    QVExtendaTemporalImageHandler* temporal = _base.getTemporalImageHandler();
    QVExtendaRenderContextManager* managers[] = {_base.getParameterHandler().contextManager(),
                                                 temporal ? temporal->contextManager() : nullptr};
    QVSceneNode* node = _base.getPlugInSceneNode();
    for (QVExtendaRenderContextManager* manager : managers) {
        if (!manager)
            continue;
        if (node) {
            // Set before pushContext, which copies both values into the new context. They stay in
            // the manager after the scope ends, and without a node it keeps its earlier ones.
            manager->setWorkingColorSpace(params ? params->getWorkingColorSpace() : node->getWorkingColorSpace());
            manager->setBlendingGamma(params ? params->getBlendingGamma() : float(node->getBlendingGamma()));
        }
        manager->pushContext();
    }
}

// Pops the calling thread's stacks, so the sentinel must end on the thread that made it, with
// scopes nested. The managers are looked up again through `_base`, which must outlive it.
QVExtendaRenderContextSentinel::~QVExtendaRenderContextSentinel()
{
    _base.getParameterHandler().contextManager()->popContext();
    if (QVExtendaTemporalImageHandler* temporal = _base.getTemporalImageHandler())
        temporal->contextManager()->popContext();
}
