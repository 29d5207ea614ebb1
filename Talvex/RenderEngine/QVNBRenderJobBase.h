#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/queue/NBRenderJob.h>

/// The base of the application's render jobs: the queue's state reports are
/// dispatched to `executing` (state 4), `finished` (8), `canceled` (6) and
/// `notifyOther` (every other state).
class QV_EXPORT QVNBRenderJobBase : public NBRenderJob {
public:
    QVNBRenderJobBase();
    ~QVNBRenderJobBase() override;

    /// Calls notifyOther.
    virtual void executing();
    virtual void finished();
    virtual void canceled();
    virtual void notifyOther();

private:
    void dispatch();
};
