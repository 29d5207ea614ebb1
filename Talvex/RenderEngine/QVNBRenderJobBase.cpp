/*
 * Turns the queue's callback into virtual calls: the constructor installs a function that casts
 * the job back to this class and switches on its state, with executing falling back to notifyOther
 * and the finished and cancelled handlers empty by default.
 */
#include <Talvex/RenderEngine/QVNBRenderJobBase.h>

QVNBRenderJobBase::QVNBRenderJobBase()
{
    SetNotifyFunc([](NBRenderJob* job) {
        if (auto* self = dynamic_cast<QVNBRenderJobBase*>(job))
            self->dispatch();
    });
}

QVNBRenderJobBase::~QVNBRenderJobBase() = default;

void QVNBRenderJobBase::dispatch()
{
    switch (GetState()) {
    case kStateExecuting:
        executing();
        break;
    case kStateCancelled:
        canceled();
        break;
    case kStateFinished:
        finished();
        break;
    default:
        notifyOther();
        break;
    }
}

void QVNBRenderJobBase::executing() { notifyOther(); }

void QVNBRenderJobBase::finished() {}

void QVNBRenderJobBase::canceled() {}

void QVNBRenderJobBase::notifyOther() {}
