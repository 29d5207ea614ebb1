#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/queue/NBRenderNode.h>

/// The base of the application's render nodes: the queue's reports are
/// dispatched to `finished` (state 7), `canceled` (6) and `notifyOther`.
class QV_EXPORT QVNBRenderNodeBase : public NBRenderNode {
public:
    QVNBRenderNodeBase();
    ~QVNBRenderNodeBase() override;

    /// Both call notifyOther, which does nothing.
    virtual void finished();
    virtual void canceled();
    virtual void notifyOther();

private:
    void dispatch();
};
