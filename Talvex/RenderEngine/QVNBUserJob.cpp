/*
 * Installs a queue callback that casts the job back to this class and switches on its state to
 * reach the virtual handlers, which do nothing until a subclass overrides them.
 */
#include <Talvex/RenderEngine/QVNBUserJob.h>

QVNBUserJobClient::~QVNBUserJobClient() = default;

QVNBUserJob::QVNBUserJob() : QVNBUserJob(nullptr) {}

QVNBUserJob::QVNBUserJob(QVNBUserJobClient* client) : _client(client)
{
    SetNotifyFunc([](NBUserJob* job) {
        if (auto* self = dynamic_cast<QVNBUserJob*>(job))
            self->dispatch();
    });
}

QVNBUserJob::~QVNBUserJob() = default;

void QVNBUserJob::dispatch()
{
    switch (GetState()) {
    case kStateExecuting:
        executing();
        break;
    case kStateCancelled:
        // Set before the handler runs, so an override of canceled already finds isAborted true.
        _processControl.abort();
        canceled();
        break;
    default:
        notifyOther();
        break;
    }
}

void QVNBUserJob::executing() {}

void QVNBUserJob::canceled() {}

void QVNBUserJob::notifyOther() {}
