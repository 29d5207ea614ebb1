#pragma once

#include <Talvex/TalvexExport.h>

/// Wraps the host application's delegate, which the host may give the engine
/// to adjust text layout. The delegate is kept, never retained or released:
/// the host keeps it alive for the life of the engine.
class QV_EXPORT QVHostApplicationDelegateHandler {
public:
    /// delegate may be null (no host, or a host without questions).
    explicit QVHostApplicationDelegateHandler(void* delegate) : _delegate(delegate) {}
    ~QVHostApplicationDelegateHandler();
    QVHostApplicationDelegateHandler(const QVHostApplicationDelegateHandler&) = delete;
    QVHostApplicationDelegateHandler& operator=(const QVHostApplicationDelegateHandler&) = delete;

    void* getDelegate() const { return _delegate; }

private:
    void* _delegate;
};
