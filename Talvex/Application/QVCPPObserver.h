#pragma once

#include <Talvex/TalvexExport.h>

/// A core object that observes a document's notification manager. Objects
/// derive from it beside their main base and register with addCPPObserver.
class QV_EXPORT QVCPPObserver {
public:
    virtual ~QVCPPObserver();
    /// Receives the delivered flag word (kQVNotify... bits).
    virtual void notify(unsigned int flags) = 0;
};
