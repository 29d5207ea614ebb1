#pragma once

#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <ui/Event.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class DragSession;
class GLView;
class Menu;
class View;
class Window;

/// The native side of a window, made by the back-end.
class UI_EXPORT WindowPeer {
public:
    virtual ~WindowPeer();
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    /// A part of the window (window coordinates) must be drawn again.
    virtual void invalidate(const Rect& rect) = 0;
    /// Draws the dirty part of the window (at least `rect`) before returning.
    virtual void displayNow(const Rect& rect) = 0;
    virtual double backingScale() const = 0;
    /// Shows the menu as the window's menu bar, its items' submenus as the
    /// bar's menus; null removes the bar. The menu outlives its use here.
    /// Back-ends without menu bars ignore it.
    virtual void setMenuBar(Menu* menu);
    /// The window's opacity, 0 to 1 (back-ends without it ignore it).
    virtual void setAlpha(double alpha);
    /// Whether the pointer's events pass through the window to what lies
    /// under it (back-ends without it ignore it).
    virtual void setIgnoresMouseEvents(bool ignores);
    /// The window's level (Window::level; back-ends without levels ignore
    /// it).
    virtual void setLevel(int level);
    /// Whether the window casts a drop shadow (back-ends that cannot give
    /// one ignore it).
    virtual void setHasShadow(bool shadow);
    /// Shows the window as a sheet of `parent` (modal for that window
    /// alone), or as a window of its own again when null; before it is
    /// shown. Back-ends without sheets ignore it.
    virtual void setSheetParent(WindowPeer* parent);
    /// Lets the user move the window with the pointer from the press under
    /// way (a window that draws its own title bar). Back-ends without it
    /// ignore it.
    virtual void beginMove();
};

/// The native side of a GL view: its context and drawing surface.
class UI_EXPORT GLViewPeer {
public:
    virtual ~GLViewPeer();
    /// Makes the view's context current on the calling (main) thread.
    virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    virtual void setSwapInterval(int interval) = 0;
    /// The framebuffer the view draws into (never assume 0).
    virtual unsigned framebuffer() const = 0;
};

/// A display screen: its frame, the part windows may use, and pixels per point.
struct Screen {
    Rect frame;
    Rect visibleFrame;
    double backingScale = 1;
};

/// A rectangle of screen coordinates turned between the y-down form windows
/// and screens are given in (origin at the main screen's top left) and the
/// y-up form stored window places are kept in (origin at the main screen's
/// bottom left, a rectangle's origin its bottom-left corner). The turn is
/// its own inverse; `mainScreenHeight` is the height of the main screen.
constexpr Rect flipScreenRect(const Rect& r, double mainScreenHeight)
{
    return Rect(r.minX(), mainScreenHeight - r.maxY(), r.width(), r.height());
}

/// A point turned the same way.
constexpr Point flipScreenPoint(Point p, double mainScreenHeight)
{
    return Point{p.x, mainScreenHeight - p.y};
}

/// Makes native peers for the toolkit-neutral objects.
class UI_EXPORT Backend {
public:
    virtual ~Backend();
    virtual std::unique_ptr<WindowPeer> makeWindowPeer(Window& window) = 0;
    virtual std::unique_ptr<GLViewPeer> makeGLViewPeer(GLView& view) = 0;
    virtual std::vector<Screen> screens() const = 0;
    /// Shows the named cursor (empty: the arrow).
    virtual void setCursor(const std::string& name) = 0;
    /// The pointer's location in screen coordinates (origin at the top left
    /// of the main screen, y down); back-ends that cannot tell answer 0, 0.
    virtual Point pointerLocation() const { return {}; }
    /// The pointer's location in `window`'s base coordinates (the content's
    /// top left, y down: where a mouse event over it would say it is). By
    /// default the screen location less the window frame's origin.
    virtual Point pointerLocationInWindow(const Window& window) const;
    /// Detaches the pointer from the mouse (the pointer stands where the
    /// last mouse event was while moves keep reporting their deltas in
    /// `Event::deltaX`/`deltaY`) or attaches it again. By default nothing
    /// happens: events go on reporting where the mouse is.
    virtual void setPointerDetached(bool detached);
    /// The back-end's name ("offscreen", "qt").
    virtual std::string name() const = 0;
    /// Runs a drag that has begun: a back-end with a toolkit drag returns
    /// once it ended; by default the session waits to be driven (tests).
    virtual void runDrag(DragSession& session);
    /// Shows a context menu at a point of the window (window coordinates)
    /// and returns once it is closed, its chosen item's command sent; by
    /// default nothing is shown.
    virtual void popUpContextMenu(const std::shared_ptr<Menu>& menu, Window& window, Point locationInWindow);
    /// Shows `menu` as a pop-up over `rectInView` of `view` (a pop-up
    /// button's bounds), the item at `selected` under the pointer, and
    /// returns at once: the menu reports its open, highlight, choice and
    /// close (Menu::opened …) as they happen. By default the menu is only
    /// opened and waits to be driven (tests).
    virtual void popUpMenu(Menu& menu, View& view, const Rect& rectInView, int selected);
    /// Takes a pop-up that is up down without a choice.
    virtual void cancelMenu(Menu& menu);
    /// Takes pen events queued for `window` and not delivered yet: up to
    /// `max` left-button drags, in the order they came, taken off the queue
    /// (a tool that follows a fast pen reads them in one go). None while a
    /// left-button release is queued for the window: what comes before the
    /// release is then delivered as usual. By default, and for a toolkit
    /// that hands its events over one at a time, none.
    virtual std::vector<Event> takeQueuedPenEvents(Window& window, std::size_t max);
    /// Takes the scroll-wheel events queued for `window` right behind the
    /// one being handled (those before any other kind of event), in order,
    /// off the queue: a view merges a fast wheel into one step. By default,
    /// and for a toolkit that hands its events over one at a time, none.
    virtual std::vector<Event> takeQueuedScrollWheelEvents(Window& window);
    /// Whether the toolkit may merge a run of pointer moves and drags into
    /// the latest one before handing it over (on at the start). A tool that
    /// records every sample of a stroke switches it back on once the stroke
    /// is over. By default only the setting is kept.
    virtual void setMouseCoalescingEnabled(bool enabled);
    /// The input method drops the text it is composing (a click put the
    /// insertion point elsewhere). By default nothing.
    virtual void abandonMarkedText();
    bool isMouseCoalescingEnabled() const { return _mouseCoalescing; }

private:
    bool _mouseCoalescing = true;
};

} // namespace ui
