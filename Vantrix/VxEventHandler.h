#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWShared.h>

class VxEvent;

/// Receives the events of the renderer's own views (VxView). Shared through
/// KWPtr.
class VX_EXPORT VxEventHandler : public virtual KWShared {
public:
    VxEventHandler() = default;
    ~VxEventHandler() override;

    /// Whether the handler took the event; an event taken goes no further.
    virtual bool handleEvent(VxEvent* event) = 0;
};
