#include <Vantrix/VxEventDelegator.h>

#include <algorithm>

VxEventDelegator::~VxEventDelegator() = default;

bool VxEventDelegator::handleEvent(VxEvent* event)
{
    const int n = _handlers.count();
    bool handled = false;
    bool compacting = false;
    // A nested dispatch may have compacted the list meanwhile.
    for (int i = 0; i < n && i < _handlers.count(); ++i) {
        // A share for the call: the handler may remove itself meanwhile.
        const KWPtr<VxEventHandler> handler = _handlers[i];
        if (!handler) {
            compacting = true;
            continue;
        }
        if (!handled)
            handled = handler->handleEvent(event);
        if (!compacting && handled)
            break;
    }
    if (compacting) {
        // Built from the list as it is now, so that handlers removed or
        // added during the dispatch are dropped or kept.
        HandlerList kept(0, _handlers.count());
        int k = 0;
        for (int i = 0; i < _handlers.count(); ++i)
            if (_handlers[i]) {
                kept.resize(k + 1, kept.capacity());
                kept[k++] = _handlers[i];
            }
        _handlers = std::move(kept);
    }
    return handled;
}

void VxEventDelegator::add(const KWPtr<VxEventHandler>& handler)
{
    if (!handler)
        return;
    const int n = _handlers.count();
    _handlers.resize(n + 1, n < _handlers.capacity() ? _handlers.capacity() : std::max(4, 2 * n));
    _handlers[n] = handler;
}

void VxEventDelegator::remove(const VxEventHandler* handler)
{
    if (handler == nullptr)
        return;
    for (KWPtr<VxEventHandler>& h : _handlers)
        if (h.get() == handler)
            h = nullptr;
}
