#pragma once

#include <ui/Geometry.h>
#include <ui/Image.h>
#include <ui/UiExport.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class Pasteboard;
}

namespace ui {

class DragSession;
class View;
class Window;

/// Drag operations, as bits (the values the kits use).
using DragOperation = unsigned;
inline constexpr DragOperation kDragOperationNone = 0;
inline constexpr DragOperation kDragOperationCopy = 1;
inline constexpr DragOperation kDragOperationLink = 2;
inline constexpr DragOperation kDragOperationGeneric = 4;
inline constexpr DragOperation kDragOperationPrivate = 8;
inline constexpr DragOperation kDragOperationMove = 16;
inline constexpr DragOperation kDragOperationDelete = 32;
inline constexpr DragOperation kDragOperationEvery = ~0u;

/// The operations the held keys allow: Option alone copy, Command alone
/// generic and move, Option with Command link, no key every operation.
UI_EXPORT DragOperation dragOperationMaskForModifiers(unsigned modifierFlags);

/// What a destination is told of the drag over it.
struct DraggingInfo {
    DragSession* session = nullptr;
    rt::Pasteboard* pasteboard = nullptr;
    /// The application's window under the pointer; null once the pointer
    /// has left them all (over the desktop or another program's window).
    Window* window = nullptr;
    /// The pointer in the window's coordinates (the last place over a window
    /// once it has left them).
    Point locationInWindow;
    /// The pointer on the screen (origin at its top left, y down), over a
    /// window or not.
    Point locationOnScreen;
    /// The source's operations that the held keys allow.
    DragOperation sourceOperationMask = kDragOperationNone;
    /// The view the drag started in; null for a drag from another program.
    View* source = nullptr;
    unsigned modifierFlags = 0;
};

/// A view that takes drops: it also derives from this class and answers the
/// pasteboard types it takes. The session finds the deepest destination
/// under the pointer that takes one of the dragged types.
class UI_EXPORT DragDestination {
public:
    virtual ~DragDestination();
    virtual std::vector<std::string> registeredDraggedTypes() const = 0;
    /// The operation a drop here would perform (none: refused).
    virtual DragOperation draggingEntered(const DraggingInfo& info);
    /// The pointer moved inside; the entered answer by default.
    virtual DragOperation draggingUpdated(const DraggingInfo& info);
    virtual void draggingExited(const DraggingInfo& info);
    virtual bool prepareForDragOperation(const DraggingInfo& info);
    virtual bool performDragOperation(const DraggingInfo& info);
    virtual void concludeDragOperation(const DraggingInfo& info);
};

/// One drag from a view (or into the application from another program):
/// its pasteboard, the operations its source offers, the destination under
/// the pointer and the operation that destination answers.
///
/// begin hands the session to the interface back-end: the Qt back-end runs
/// the toolkit's drag (QDrag) and returns when it has ended; the offscreen
/// back-end returns at once and the session waits for moveTo, drop or
/// cancel, which tests call. The source hears the end once, through ended,
/// with the operation performed (none when the drag was cancelled, refused
/// or dropped where nothing took it).
///
/// Main thread only; one session is current at a time.
class UI_EXPORT DragSession {
public:
    /// The session under way, or null.
    static DragSession* current();

    /// A drag from source (null for one from another program) offering
    /// localMask to the application's own views and externalMask to other
    /// programs.
    DragSession(rt::Pasteboard& board, View* source, DragOperation localMask,
                DragOperation externalMask = kDragOperationNone);
    /// A session still under way is cancelled.
    ~DragSession();
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;

    rt::Pasteboard& pasteboard() const { return _board; }
    View* source() const { return _source; }
    DragOperation localOperationMask() const { return _localMask; }
    DragOperation externalOperationMask() const { return _externalMask; }
    void setImage(Image image, Point offset);
    /// Whether the held keys leave the offered operations whole (a source
    /// whose operations do not depend on the keys); off by default.
    void setIgnoresModifierKeys(bool on) { _ignoresModifierKeys = on; }
    bool ignoresModifierKeys() const { return _ignoresModifierKeys; }
    const Image& image() const { return _image; }
    Point imageOffset() const { return _imageOffset; }

    /// Called once when the session ends, with the operation performed.
    std::function<void(DragOperation operation)> ended;
    /// Called each time the pointer moves, for a source that follows its
    /// image: over one of the application's windows with its place there
    /// (window coordinates, info().window that window); when it leaves them
    /// all with its place on the screen (info().window null).
    std::function<void(Point location)> moved;

    /// Starts the session from the mouse event that began the drag.
    void begin(unsigned modifierFlags);
    /// Lets an ended session go once the callbacks under way (its ended
    /// among them) have returned: on the main loop's next pass, or, with no
    /// main loop, when the next session is let go. The owner is empty after.
    static void releaseAfterCallbacks(std::unique_ptr<DragSession>& owner);
    bool isActive() const { return _active; }

    // --- Driving (the back-ends and tests)

    /// The pointer is at p (window coordinates) of window with these keys:
    /// the destination there is entered or updated (the one left, exited);
    /// answers its operation.
    DragOperation moveTo(Window& window, Point p, unsigned modifierFlags);
    /// The pointer left the application's windows for locationOnScreen: the
    /// destination is exited, info().window is cleared and the source hears
    /// the place through moved. Without a place, the last one over a window
    /// stands for it.
    void exitWindows();
    void exitWindows(Point locationOnScreen);
    /// Drops on the destination under the pointer: prepare, perform and
    /// conclude; the session ends with the operation performed.
    DragOperation drop();
    /// Ends without a drop (Escape, dropped outside).
    void cancel();
    /// Ends with an operation another program performed.
    void endedElsewhere(DragOperation operation);

    DragDestination* destination() const { return _destination; }
    View* destinationView() const { return _destinationView; }
    DragOperation operation() const { return _operation; }
    const DraggingInfo& info() const { return _info; }

    /// The destination that takes one of the board's types under p of the
    /// window (and its view), or null.
    static DragDestination* destinationAt(Window& window, Point p, const rt::Pasteboard& board, View** view);

    /// A view or window being destroyed: every session still holding it as
    /// its destination (or the window it is over) forgets it, sending it
    /// nothing, so that the session's later moves, drop or end never reach
    /// it. Main thread.
    static void forgetView(const View* view);
    static void forgetWindow(const Window* window);

private:
    void finish(DragOperation operation);
    void leaveDestination();

    rt::Pasteboard& _board;
    View* _source;
    DragOperation _localMask;
    DragOperation _externalMask;
    Image _image;
    Point _imageOffset;
    bool _ignoresModifierKeys = false;
    bool _active = false;
    bool _ended = false;
    DragSession* _previous = nullptr;
    DragDestination* _destination = nullptr;
    View* _destinationView = nullptr;
    DragOperation _operation = kDragOperationNone;
    DraggingInfo _info;
};

} // namespace ui
