#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxEventHandler.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWPtr.h>

/// Hands each event to a list of handlers, in order, until one takes it.
///
/// Removing a handler empties its entry and never shrinks the list, so a
/// handler may remove itself or others, or add handlers, while an event is
/// dispatched; every call holds a share of its handler. A dispatch that meets
/// an empty entry before the event is taken drops the empty entries at its
/// end, keeping the handlers added meanwhile.
class VX_EXPORT VxEventDelegator : public VxEventHandler {
public:
    using HandlerList = KWArray<KWPtr<VxEventHandler>>;

    VxEventDelegator() = default;
    ~VxEventDelegator() override;

    bool handleEvent(VxEvent* event) override;

    /// Appends handler (an empty one is ignored); a handler added twice is
    /// called twice.
    void add(const KWPtr<VxEventHandler>& handler);
    /// Empties every entry that holds handler.
    void remove(const VxEventHandler* handler);
    /// The entries, empty ones included.
    const HandlerList& handlers() const { return _handlers; }

private:
    HandlerList _handlers;
};
