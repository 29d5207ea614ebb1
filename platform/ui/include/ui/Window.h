#pragma once

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Geometry.h>
#include <ui/Responder.h>
#include <ui/UiExport.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Application;
class View;
class WindowPeer;

/// Window style bits.
using WindowStyle = unsigned;
inline constexpr WindowStyle kBorderlessWindowMask = 0;
inline constexpr WindowStyle kTitledWindowMask = 1 << 0;
inline constexpr WindowStyle kClosableWindowMask = 1 << 1;
inline constexpr WindowStyle kMiniaturizableWindowMask = 1 << 2;
inline constexpr WindowStyle kResizableWindowMask = 1 << 3;
inline constexpr WindowStyle kUtilityWindowMask = 1 << 4;
inline constexpr WindowStyle kNonactivatingPanelMask = 1 << 7;

/// A window: a content view of the window's size, a first responder, and
/// the events of its views. Made and used on the main thread; it joins the
/// application's window list while it lives.
class UI_EXPORT Window : public Responder {
public:
    /// `frame`: the content rectangle on the screen (origin at the top left of
    /// the screen, y down).
    Window(Application& app, const Rect& frame, WindowStyle style = kTitledWindowMask | kClosableWindowMask |
                                                                         kMiniaturizableWindowMask | kResizableWindowMask);
    ~Window() override;

    Application& application() const { return _app; }
    WindowStyle style() const { return _style; }
    const Rect& frame() const { return _frame; }
    void setFrame(const Rect& frame);
    Size contentSize() const { return _frame.size; }
    const std::string& title() const { return _title; }
    void setTitle(std::string title);

    /// What the window shows where its views draw nothing.
    const Color& backgroundColor() const { return _background; }
    void setBackgroundColor(const Color& c) { _background = c; }

    View* contentView() const { return _content.get(); }
    /// Replaces the content view; it takes the window's size.
    void setContentView(std::shared_ptr<View> view);

    void show();
    void orderOut();
    bool isVisible() const { return _visible; }
    /// Closes the window: the will-close hook runs, then it is ordered out.
    void close();
    /// The close the user asks for (the close button, a Close command): the
    /// should-close hook may refuse it; otherwise close. Answers whether the
    /// window closed.
    bool performClose();
    /// A press on a title bar the window draws itself: the window follows
    /// the pointer until the button goes up (where the back-end can).
    void performWindowDrag();

    bool isKeyWindow() const;
    /// Posted on the default notification centre (object: the window) when
    /// the window stops being the key window.
    static constexpr const char* kDidResignKey = "ui::Window::DidResignKey";
    /// Posted on rt::NotificationCenter's default centre, object the window,
    /// after every change of the window's size (and after didResize).
    static constexpr const char* kDidResize = "ui::Window::DidResize";
    bool isMainWindow() const;
    /// Posted on the default notification centre (object: the window) when
    /// the window becomes the main window and when it stops being it (the
    /// system's own names, which the window document observes).
    static constexpr const char* kDidBecomeMain = "NSWindowDidBecomeMainNotification";
    static constexpr const char* kDidResignMain = "NSWindowDidResignMainNotification";
    void makeKeyAndOrderFront();
    virtual bool canBecomeKeyWindow() const { return true; }
    virtual bool canBecomeMainWindow() const { return true; }
    virtual bool isPanel() const { return false; }

    Responder* firstResponder() const { return _firstResponder; }
    /// Makes r (a view of the window, the window itself, or null for the
    /// window) the first responder when the current one resigns and r accepts.
    bool makeFirstResponder(Responder* r);
    /// Moves the keyboard along the first responder's key-view loop to the
    /// next (previous) view that takes it; false when there is none. Tab and
    /// Shift-Tab do this while the first responder is in a loop.
    bool selectNextKeyView();
    bool selectPreviousKeyView();

    /// Delivers an event to the window's views: mouse-downs to the view under
    /// the pointer, drags and the mouse-up to the view that had the mouse-down,
    /// keys to the first responder (key equivalents of the main menu first),
    /// enter/exit/moved to the tracking areas. An exception a handler throws
    /// is logged and goes no further.
    void sendEvent(const Event& e);
    /// The event sendEvent is delivering now (views that answer a question
    /// about "the current event" ask), or null between events.
    const Event* currentEvent() const { return _currentEvent; }
    /// The view that had the last mouse-down until the mouse is up.
    View* mouseCapture() const { return _capture; }
    /// The tool tip at a point of the window: that of the deepest view
    /// under it with a tip there (its tool-tip rectangles, then its own
    /// tip), else of the nearest superview with one; empty when none has.
    /// `areaInWindow`, when given, receives the rectangle the tip holds for.
    std::string toolTipAt(Point locationInWindow, Rect* areaInWindow = nullptr) const;
    /// The cursor at a point of the window: that of the deepest view under
    /// it with a cursor rectangle there, else of the nearest superview with
    /// one; empty (the default cursor) when none has.
    std::string cursorAt(Point locationInWindow) const;

    double backingScale() const;
    /// The window's opacity (1 opaque, 0 invisible).
    double alphaValue() const { return _alpha; }
    void setAlphaValue(double alpha);
    /// A window that ignores mouse events lets the pointer's events through
    /// to what lies under it (a tip shown under the pointer, say).
    bool ignoresMouseEvents() const { return _ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores);
    /// Window levels: 0 the normal windows; a window of a higher level
    /// stays in front of every window of a lower one (kTipWindowLevel: the
    /// tips that follow the pointer, over panels and menus).
    static constexpr int kNormalWindowLevel = 0;
    static constexpr int kTipWindowLevel = 1000;
    int level() const { return _level; }
    void setLevel(int level);
    /// Whether the window casts a drop shadow (where the back-end can give
    /// one); off until asked for.
    bool hasShadow() const { return _hasShadow; }
    void setHasShadow(bool shadow);
    /// Whether sendEvent delivers the event (a window that ignores input
    /// for a while answers false); the base takes every event.
    virtual bool acceptsEvent(const Event& e) const
    {
        (void)e;
        return true;
    }
    /// Draws what needs drawing now. This is the window's flush: it ends a
    /// hold of its updates.
    void displayIfNeeded();
    /// Holds the drawing views ask for at once (View::display) until the
    /// window's next flush: such a view is marked instead, and the next
    /// displayIfNeeded (or the window system's next paint of the window)
    /// shows everything in one pass. A view rebuilding its drawing state
    /// uses it so that no half-made picture reaches the screen.
    void disableScreenUpdatesUntilFlush() { _updatesHeld = true; }
    bool updatesHeld() const { return _updatesHeld; }
    /// Called by peers when the window system paints the window.
    void didFlush() { _updatesHeld = false; }
    /// The part of the window (window coordinates) its views have marked.
    const Rect& needsDisplayRect() const { return _needsDisplay; }
    WindowPeer* peer() const { return _peer.get(); }

    /// Sheets: `sheet` shown over this window, which takes no mouse or key
    /// event of its own while it is attached (on screen a window-modal
    /// child). One sheet at a time: false when one is attached already, or
    /// for the window itself. endSheet takes it off, orders it out and hands
    /// `code` to the completion given; nothing for a window that is not this
    /// one's sheet.
    bool beginSheet(Window& sheet, std::function<void(int)> completion = nullptr);
    void endSheet(Window& sheet, int code = 0);
    Window* attachedSheet() const { return _sheet; }
    /// The window this one is a sheet of (null when it is none).
    Window* sheetParent() const { return _sheetParent; }

    /// Hooks of the window's owner. shouldClose answers whether a close the
    /// user asked for may go on (unsaved changes are asked about there).
    std::function<bool()> shouldClose;
    std::function<void()> willClose;
    std::function<void(Size)> didResize;
    /// Around each pass that draws the window's views.
    std::function<void()> willDisplay;
    std::function<void()> didDisplay;

    // Called by views.
    void viewNeedsDisplay(const Rect& rectInWindow);
    void displayNow(const Rect& rectInWindow);
    void viewWillLeave(View* view);

private:
    void updateTracking(const Event& e);

    Application& _app;
    WindowStyle _style;
    Rect _frame;
    std::string _title;
    Color _background = Color::bytes(38, 38, 38);
    std::shared_ptr<View> _content;
    std::unique_ptr<WindowPeer> _peer;
    Responder* _firstResponder = nullptr;
    const Event* _currentEvent = nullptr;
    View* _capture = nullptr;
    bool _visible = false;
    bool _updatesHeld = false;
    double _alpha = 1;
    bool _ignoresMouseEvents = false;
    int _level = kNormalWindowLevel;
    bool _hasShadow = false;
    Rect _needsDisplay;
    // The tracking areas the pointer is inside: (view, tag).
    std::vector<std::pair<View*, int>> _inside;
    Window* _sheet = nullptr;
    Window* _sheetParent = nullptr;
    std::function<void(int)> _sheetCompletion;
};

/// A floating panel (palettes, heads-up displays).
class UI_EXPORT Panel : public Window {
public:
    Panel(Application& app, const Rect& frame, WindowStyle style = kTitledWindowMask | kUtilityWindowMask);
    bool isPanel() const override { return true; }
    bool isFloating() const { return _floating; }
    void setFloating(bool f) { _floating = f; }
    /// A panel that takes the keyboard only when a view in it needs it.
    bool becomesKeyOnlyIfNeeded() const { return _keyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool b) { _keyOnlyIfNeeded = b; }
    bool canBecomeMainWindow() const override { return false; }

private:
    bool _floating = true;
    bool _keyOnlyIfNeeded = false;
};

} // namespace ui
