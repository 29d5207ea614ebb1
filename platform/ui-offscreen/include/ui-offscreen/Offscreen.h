#pragma once

#include <ui-offscreen/OffscreenExport.h>
#include <ui/Backend.h>
#include <ui/Event.h>

#include <cstddef>
#include <deque>
#include <map>
#include <ui/Image.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Application;
class Window;
}

namespace ui::offscreen {

/// Starts QtGui on the offscreen platform (no display server) when it has
/// not started; every use of the back-end calls it. The platform is forced
/// to "offscreen" whatever QT_QPA_PLATFORM says.
UI_OFFSCREEN_EXPORT void startGui();

/// Windows in memory. Screens: one of 1280 × 800 points at 1x unless set.
class UI_OFFSCREEN_EXPORT Backend final : public ui::Backend {
public:
    Backend();
    ~Backend() override;
    std::unique_ptr<WindowPeer> makeWindowPeer(Window& window) override;
    std::unique_ptr<GLViewPeer> makeGLViewPeer(GLView& view) override;
    std::vector<Screen> screens() const override { return _screens; }
    void setScreens(std::vector<Screen> screens) { _screens = std::move(screens); }
    void setCursor(const std::string& name) override { _cursor = name; }
    const std::string& cursor() const { return _cursor; }
    Point pointerLocation() const override { return _pointer; }
    void setPointerLocation(Point p) { _pointer = p; }
    std::string name() const override { return "offscreen"; }
    /// Pixels per point of the windows made after this call.
    void setBackingScale(double scale) { _scale = scale; }
    /// Context menus are not shown: the last one asked for is kept, with
    /// its place, for tests to look at (and choose from).
    void popUpContextMenu(const std::shared_ptr<Menu>& menu, Window& window, Point locationInWindow) override
    {
        (void)window;
        _lastContextMenu = menu;
        _lastContextMenuLocation = locationInWindow;
    }
    const std::shared_ptr<Menu>& lastContextMenu() const { return _lastContextMenu; }
    Point lastContextMenuLocation() const { return _lastContextMenuLocation; }
    /// Queues an event for the window as a toolkit holds what it has not
    /// delivered yet (tests stand for a fast pen with it): pen events are
    /// taken off by takeQueuedPenEvents, deliverQueuedEvents sends the rest.
    void queueEvent(Window& window, const Event& event) { _queued[&window].push_back(event); }
    /// Sends what is queued for the window to it, in order.
    void deliverQueuedEvents(Window& window);
    std::size_t queuedEventCount(const Window& window) const;
    std::vector<Event> takeQueuedPenEvents(Window& window, std::size_t max) override;
    std::vector<Event> takeQueuedScrollWheelEvents(Window& window) override;
    /// How many times the input method was told to drop its composition.
    void abandonMarkedText() override { ++_abandonedCompositions; }
    std::size_t abandonedCompositions() const { return _abandonedCompositions; }

private:
    std::size_t _abandonedCompositions = 0;
    std::map<const Window*, std::deque<Event>> _queued;
    std::vector<Screen> _screens;
    std::string _cursor;
    Point _pointer;
    double _scale = 1;
    std::shared_ptr<Menu> _lastContextMenu;
    Point _lastContextMenuLocation;
};

/// The window drawn into an image of its content size times `scale`: the
/// background colour, then every view (GL views composited in their place).
/// Clears the views' dirty marks.
UI_OFFSCREEN_EXPORT Image renderToImage(Window& window, double scale = 1);

/// What the offscreen peer records about its window.
struct PeerState {
    bool visible = false;
    std::string title;
    int displays = 0;      // synchronous draws done
    Rect pendingDirty;     // invalidated, not drawn yet
};
UI_OFFSCREEN_EXPORT const PeerState& peerState(const Window& window);
/// The window as if moved to a display of `scale` pixels per point: its
/// backing scale from now on (views see it at their next reshape).
UI_OFFSCREEN_EXPORT void moveToScreenOfScale(Window& window, double scale);

/// Building events in window coordinates.
UI_OFFSCREEN_EXPORT Event mouseEvent(EventType type, Point location, ModifierFlags modifiers = 0, int clickCount = 1);
UI_OFFSCREEN_EXPORT Event keyEvent(EventType type, const std::string& characters, ModifierFlags modifiers = 0,
                                   const std::string& charactersIgnoringModifiers = {});
/// A press and release at one point.
UI_OFFSCREEN_EXPORT void click(Window& window, Point location, ModifierFlags modifiers = 0);
/// A press at `from`, drags through `steps` evenly spaced points to `to`, a release there.
UI_OFFSCREEN_EXPORT void drag(Window& window, Point from, Point to, int steps = 4, ModifierFlags modifiers = 0);

/// Moves the main loop (a rt::ManualLoop) on by `ms` milliseconds, running
/// what falls due, then draws every window of the application that needs it.
/// @throws KWException when the main loop is not a manual loop.
UI_OFFSCREEN_EXPORT void advance(Application& app, double ms);

/// Chooses the item of the application's main menu that sends `command`,
/// as a click on it would: false when no item sends it or when its target
/// does not enable it now.
UI_OFFSCREEN_EXPORT bool chooseMenuItem(Application& app, const std::string& command);

/// PNG files of images (for goldens and for looking at results).
UI_OFFSCREEN_EXPORT bool writePNG(const Image& image, const std::string& path);
UI_OFFSCREEN_EXPORT Image readPNG(const std::string& path);

} // namespace ui::offscreen
