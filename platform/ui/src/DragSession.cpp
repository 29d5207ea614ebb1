/*
 * Carries one drag from begin() to its end, telling the views under the pointer about it through
 * DragDestination. moveTo() finds the destination, sends entered, updated or exited, and keeps the
 * agreed operation; drop(), cancel() and endedElsewhere() all end in finish(), which runs the
 * ended callback. Sessions can nest: gCurrent is the newest one and _previous links back to the
 * one it interrupted. A list of live sessions lets views and windows be forgotten when they go. A
 * session runs once, and outside the span between begin() and finish() the calls that move or end
 * it do nothing.
 */
#include <ui/DragSession.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

namespace {

DragSession* gCurrent = nullptr;

/// Every session alive, for forgetting views and windows that go away.
/// Never destroyed: sessions and views held in static storage may go after
/// it at exit.
std::vector<DragSession*>& liveSessions()
{
    static auto* sessions = new std::vector<DragSession*>();
    return *sessions;
}

} // namespace

DragOperation dragOperationMaskForModifiers(unsigned modifierFlags)
{
    const bool option = (modifierFlags & kOptionKeyMask) != 0;
    const bool command = (modifierFlags & kCommandKeyMask) != 0;
    // The pair is tested first, or Option alone would answer for it and Link could not be reached.
    if (option && command)
        return kDragOperationLink;
    if (option)
        return kDragOperationCopy;
    if (command)
        return kDragOperationGeneric | kDragOperationMove;
    return kDragOperationEvery;
}

DragDestination::~DragDestination() = default;
DragOperation DragDestination::draggingEntered(const DraggingInfo&) { return kDragOperationNone; }
// A destination that defines only draggingEntered is asked again on each move, so its answer there
// must bear being called repeatedly.
DragOperation DragDestination::draggingUpdated(const DraggingInfo& info) { return draggingEntered(info); }
void DragDestination::draggingExited(const DraggingInfo&) {}
bool DragDestination::prepareForDragOperation(const DraggingInfo&) { return true; }
bool DragDestination::performDragOperation(const DraggingInfo&) { return false; }
void DragDestination::concludeDragOperation(const DraggingInfo&) {}

DragSession* DragSession::current() { return gCurrent; }

// Empties the owner at once but puts off the destruction, so a callback of the session can give it
// up while the session's own methods are still on the stack.
void DragSession::releaseAfterCallbacks(std::unique_ptr<DragSession>& owner)
{
    std::shared_ptr<DragSession> done(owner.release());
    if (!done)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    if (Application* app = Application::shared())
        loop = &app->loop();
    if (loop) {
        // The task does nothing; its capture holds the session until the loop discards the task. A
        // shared_ptr is used because it keeps the closure copyable.
        loop->post([done] {});
        return;
    }
    // No loop to wait for: the one parked before is surely done with. The
    // slot is never destroyed, so that a session parked at exit is not
    // freed after the caches its image and board use.
    static auto* parked = new std::shared_ptr<DragSession>();
    *parked = std::move(done);
}

DragSession::DragSession(rt::Pasteboard& board, View* source, DragOperation localMask, DragOperation externalMask)
    : _board(board), _source(source), _localMask(localMask), _externalMask(externalMask)
{
    _info.session = this;
    _info.pasteboard = &_board;
    _info.source = source;
    liveSessions().push_back(this);
}

DragSession::~DragSession()
{
    // Cancelling first lets the destination hear draggingExited and the ended callback run while
    // the members still exist.
    if (_active)
        cancel();
    if (gCurrent == this)
        gCurrent = _previous;
    std::vector<DragSession*>& live = liveSessions();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A session begun after this one and still under way must not fall back
    // onto it.
    for (DragSession* other : live)
        if (other->_previous == this)
            other->_previous = _previous;
    if (gCurrent == this)
        gCurrent = nullptr;
}

// The view is going away, so it gets no draggingExited. The session stays active, and the next
// moveTo() looks for a destination afresh.
void DragSession::forgetView(const View* view)
{
    if (!view)
        return;
    for (DragSession* session : liveSessions())
        if (session->_destinationView == view) {
            session->_destination = nullptr;
            session->_destinationView = nullptr;
            session->_operation = kDragOperationNone;
        }
}

void DragSession::forgetWindow(const Window* window)
{
    if (!window)
        return;
    for (DragSession* session : liveSessions())
        if (session->_info.window == window)
            session->_info.window = nullptr;
}

void DragSession::setImage(Image image, Point offset)
{
    _image = std::move(image);
    _imageOffset = offset;
}

void DragSession::begin(unsigned modifierFlags)
{
    // _ended is not reset, so a finished session cannot be started a second time.
    if (_active || _ended)
        return;
    _active = true;
    _previous = gCurrent;
    gCurrent = this;
    _info.modifierFlags = modifierFlags;
    // The session is already active and current here, so a backend that calls moveTo() or drop()
    // from inside runDrag finds it ready.
    if (Application* app = Application::shared())
        app->backend().runDrag(*this);
}

// Climbs from the hit view to the first ancestor that is a destination and registered at least one
// type on the board. A destination that wants none of them is passed over, so a text field inside
// a file drop area does not block the area. When nothing takes the drag, both the result and *view
// are null.
DragDestination* DragSession::destinationAt(Window& window, Point p, const rt::Pasteboard& board, View** view)
{
    View* content = window.contentView();
    View* hit = content ? content->hitTest(p) : nullptr;
    const std::vector<std::string> types = board.types();
    for (View* v = hit; v; v = v->superview()) {
        auto* destination = dynamic_cast<DragDestination*>(v);
        if (!destination)
            continue;
        const std::vector<std::string> wanted = destination->registeredDraggedTypes();
        const bool takes = std::any_of(wanted.begin(), wanted.end(), [&](const std::string& type) {
            return std::find(types.begin(), types.end(), type) != types.end();
        });
        if (takes) {
            if (view)
                *view = v;
            return destination;
        }
    }
    if (view)
        *view = nullptr;
    return nullptr;
}

void DragSession::leaveDestination()
{
    if (_destination)
        _destination->draggingExited(_info);
    _destination = nullptr;
    _destinationView = nullptr;
    _operation = kDragOperationNone;
}

// Returns what a drop at this point would do, already limited to what the source allows.
DragOperation DragSession::moveTo(Window& window, Point p, unsigned modifierFlags)
{
    if (!_active)
        return kDragOperationNone;
    _info.window = &window;
    _info.locationInWindow = p;
    _info.locationOnScreen = Point{window.frame().minX() + p.x, window.frame().minY() + p.y};
    _info.modifierFlags = modifierFlags;
    // A source view inside the program uses the local mask. Without one, an external mask of zero
    // counts as unspecified and offers every operation.
    const DragOperation offered = _source ? _localMask : _externalMask ? _externalMask : kDragOperationEvery;
    // If Copy and Move are offered, holding Option leaves Copy and holding Command leaves Move,
    // unless the session ignores modifier keys.
    _info.sourceOperationMask = _ignoresModifierKeys ? offered : offered & dragOperationMaskForModifiers(modifierFlags);
    View* view = nullptr;
    DragDestination* destination = destinationAt(window, p, _board, &view);
    if (destination != _destination) {
        // The old destination must hear its exit before the new one hears its entry, and
        // leaveDestination() also clears the fields set next.
        leaveDestination();
        _destination = destination;
        _destinationView = view;
        _operation = destination ? destination->draggingEntered(_info) : kDragOperationNone;
    } else if (destination) {
        _operation = destination->draggingUpdated(_info);
    }
    // A destination may answer with more than it was offered; the mask cuts that back before
    // drop() relies on it.
    _operation &= _info.sourceOperationMask;
    // Copied before the callback, which may end the session and so change _operation.
    const DragOperation answer = _operation;
    if (moved)
        moved(p);
    return answer;
}

void DragSession::exitWindows()
{
    exitWindows(_info.locationOnScreen);
}

// Leaves the destination but keeps the session active, so a later moveTo() can enter a window
// again. The moved callback gets a screen point here, whereas moveTo() gives it a point in the
// window.
void DragSession::exitWindows(Point locationOnScreen)
{
    if (!_active)
        return;
    leaveDestination();
    _info.window = nullptr;
    _info.locationOnScreen = locationOnScreen;
    if (moved)
        moved(locationOnScreen);
}

DragOperation DragSession::drop()
{
    if (!_active)
        return kDragOperationNone;
    DragDestination* destination = _destination;
    DragOperation operation = _operation;
    // Nobody agreed to take the data, so the drop becomes a cancel and a destination still under
    // the pointer hears draggingExited.
    if (!destination || operation == kDragOperationNone) {
        cancel();
        return kDragOperationNone;
    }
    // A refusal in prepareForDragOperation skips the perform step, and concludeDragOperation
    // follows only a successful one.
    bool performed = destination->prepareForDragOperation(_info) && destination->performDragOperation(_info);
    if (performed)
        destination->concludeDragOperation(_info);
    else
        operation = kDragOperationNone;
    // Cleared directly rather than through leaveDestination(), since a destination that was
    // offered the drop gets no draggingExited.
    _destination = nullptr;
    _destinationView = nullptr;
    finish(operation);
    return operation;
}

void DragSession::cancel()
{
    if (!_active)
        return;
    leaveDestination();
    finish(kDragOperationNone);
}

// For a drag whose outcome was decided outside these windows. The reported operation is cut down
// to the external mask, or to the local one if no external mask was given.
void DragSession::endedElsewhere(DragOperation operation)
{
    if (!_active)
        return;
    leaveDestination();
    finish(operation & (_externalMask ? _externalMask : _localMask));
}

void DragSession::finish(DragOperation operation)
{
    _active = false;
    _ended = true;
    _operation = operation;
    // If a newer session is current, it stays so.
    if (gCurrent == this)
        gCurrent = _previous;
    if (ended) {
        // Moved out and cleared before the call, so it runs at most once. Nothing after the call
        // touches a member.
        auto callback = std::move(ended);
        ended = nullptr;
        callback(operation);
    }
}

} // namespace ui
