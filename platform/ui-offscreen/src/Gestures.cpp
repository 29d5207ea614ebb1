/*
 * Builds pinch and turn events at a window point and hands them to sendGestureEvent; both public
 * calls share one helper, which puts the amount in the event field that fits the gesture type.
 */
#include <ui-offscreen/Gestures.h>

#include <runtime/MainLoop.h>

namespace ui::offscreen {

namespace {

bool sendGesture(Window& window, GestureType type, Point location, double amount, ModifierFlags modifiers)
{
    Event e;
    e.locationInWindow = location;
    e.modifierFlags = modifiers;
    (type == GestureType::magnify ? e.magnification : e.rotation) = amount;
    // Without a main loop the event keeps its default timestamp.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        e.timestamp = loop->now();
    return sendGestureEvent(window, type, e);
}

} // namespace

bool magnify(Window& window, Point location, double magnification, ModifierFlags modifiers)
{
    return sendGesture(window, GestureType::magnify, location, magnification, modifiers);
}

bool rotate(Window& window, Point location, double degrees, ModifierFlags modifiers)
{
    return sendGesture(window, GestureType::rotate, location, degrees, modifiers);
}

} // namespace ui::offscreen
