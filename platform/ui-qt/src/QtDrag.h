#pragma once

// Drags on the toolkit: a session of the interface layer run as a QDrag,
// and the drag events of a window widget handed to the session under way
// (or to one made for a drag from another program).

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QWidget;

namespace ui {
class DragSession;
class Window;
}

namespace ui::qt {

/// Runs session as the toolkit's drag from widget; returns once it ended.
void runQtDrag(DragSession& session, QWidget* widget);

/// The window widget's drag events; top is the height above the content.
void qtDragEnter(Window& window, QDragEnterEvent* e, int top);
void qtDragMove(Window& window, QDragMoveEvent* e, int top);
void qtDragLeave(Window& window, QDragLeaveEvent* e);
void qtDrop(Window& window, QDropEvent* e, int top);

} // namespace ui::qt
