/*
 * Turns the queue's node callback into virtual calls: the constructor installs a function that
 * casts the node back to this class, and dispatch picks the handler from its state, with
 * notifyOther as the empty fallback.
 */
#include <Talvex/RenderEngine/QVNBRenderNodeBase.h>

QVNBRenderNodeBase::QVNBRenderNodeBase()
{
    SetNotifyFunc([](NBRenderNode* node) {
        if (auto* self = dynamic_cast<QVNBRenderNodeBase*>(node))
            self->dispatch();
    });
}

QVNBRenderNodeBase::~QVNBRenderNodeBase() = default;

void QVNBRenderNodeBase::dispatch()
{
    switch (GetState()) {
    case kStateFinished:
        finished();
        break;
    case kStateCancelled:
        canceled();
        break;
    default:
        notifyOther();
        break;
    }
}

void QVNBRenderNodeBase::finished() { notifyOther(); }

void QVNBRenderNodeBase::canceled() { notifyOther(); }

void QVNBRenderNodeBase::notifyOther() {}
