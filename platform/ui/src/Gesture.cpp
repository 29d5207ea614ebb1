/*
 * Offers a magnify or rotate event to the responders from the view under the pointer upwards,
 * until one takes it. A window with a sheet attached takes none.
 */
#include <ui/Gesture.h>

#include <ui/MainThread.h>
#include <ui/Responder.h>
#include <ui/View.h>
#include <ui/Window.h>

namespace ui {

GestureResponder::~GestureResponder() = default;

bool sendGestureEvent(Window& window, GestureType type, const Event& e)
{
    requireMainThread("ui::sendGestureEvent");
    if (window.attachedSheet() || !window.acceptsEvent(e) || !window.contentView())
        return false;
    bool taken = false;
    dispatchGuarded([&] {
        for (Responder* r = window.contentView()->hitTest(e.locationInWindow); r && !taken; r = r->nextResponder())
            if (auto* g = dynamic_cast<GestureResponder*>(r))
                taken = type == GestureType::magnify ? g->magnifyWithEvent(e) : g->rotateWithEvent(e);
    });
    return taken;
}

} // namespace ui
