#pragma once

#include <ui/Event.h>
#include <ui/UiExport.h>

namespace ui {

class Window;

/// Trackpad gestures: a pinch (`magnify`, the event's `magnification` holds
/// the change of scale since the last event: 0.1 is ten per cent larger)
/// and a turn (`rotate`, its `rotation` holds the degrees turned since the
/// last event).
enum class GestureType : unsigned char { magnify, rotate };

/// What a responder derives from to take gestures. A gesture goes to the
/// view under the pointer and on along the responder chain (its superviews,
/// the window) to the first one that takes it.
class UI_EXPORT GestureResponder {
public:
    virtual ~GestureResponder();
    /// True when the gesture was taken; false passes it on.
    virtual bool magnifyWithEvent(const Event& /*e*/) { return false; }
    virtual bool rotateWithEvent(const Event& /*e*/) { return false; }
};

/// Delivers a gesture at `e.locationInWindow` as the back-ends receive one:
/// nothing while a sheet is up over the window or while the window takes no
/// events. True when a responder took it.
UI_EXPORT bool sendGestureEvent(Window& window, GestureType type, const Event& e);

} // namespace ui
