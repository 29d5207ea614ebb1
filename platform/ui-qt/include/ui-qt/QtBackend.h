#pragma once

#include <ui-qt/UiQtExport.h>
#include <ui/Backend.h>
#include <ui/Image.h>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace ui {
class Window;
}

namespace ui::qt {

/// What starting the toolkit found wrong; empty when it started.
struct StartError {
    std::string message;
    explicit operator bool() const { return !message.empty(); }
};

/// Starts Qt Widgets for real windows, in the order OpenGL sharing needs:
/// Qt on EGL under X11 (QT_XCB_GL_INTEGRATION=xcb_egl unless the user set
/// it; GLX contexts cannot share with the EGL contexts of render workers),
/// one share group for every context, a default surface format of OpenGL
/// 4.5 compatibility profile with the deprecated functions (immediate mode
/// and selection picking need them), depth 24 and stencil 8; then the
/// application; then Qt's global share context becomes Rasterine's master
/// context (not owned) before any other context is made. Answers why it
/// could not: no display, or an EGL interface or extension missing (the
/// caller exits with status 3). argc and argv must outlive the application.
UI_QT_EXPORT StartError startApplication(int& argc, char** argv);
/// Hands `fatal` the toolkit's text when the toolkit is about to end the
/// process (it cannot reach the display DISPLAY names, say), so the program
/// can say why in its own words and exit; `fatal` should not return. The
/// toolkit's other messages keep going where they went. Set it before
/// startApplication; null takes it away.
UI_QT_EXPORT void setFatalMessageHandler(void (*fatal)(const std::string& message));
/// Whether startApplication has succeeded in this process.
UI_QT_EXPORT bool applicationStarted();
/// Runs the toolkit's event loop until quit; answers its exit code.
UI_QT_EXPORT int exec();
UI_QT_EXPORT void quit(int code = 0);
/// Handles the events waiting now (and those they post) and returns.
UI_QT_EXPORT void processEvents();

/// Real windows: each window is a top-level widget that draws its view tree;
/// each GL view draws in a native child window placed over its rectangle
/// (held by a child widget named "GLView"), which takes no input.
class UI_QT_EXPORT QtBackend final : public ui::Backend {
public:
    QtBackend();
    ~QtBackend() override;
    std::unique_ptr<WindowPeer> makeWindowPeer(Window& window) override;
    std::unique_ptr<GLViewPeer> makeGLViewPeer(GLView& view) override;
    std::vector<Screen> screens() const override;
    void setCursor(const std::string& name) override;
    void abandonMarkedText() override;
    Point pointerLocation() const override;
    Point pointerLocationInWindow(const Window& window) const override;
    /// While detached, every move is reported at the last event's point
    /// with its distance from there as the delta, and the pointer is put
    /// back there (so the mouse can go on in any direction).
    void setPointerDetached(bool detached) override;
    std::string name() const override { return "qt"; }
    /// Runs the session as the toolkit's drag (QDrag) from its source's
    /// window; returns once it ended.
    void runDrag(DragSession& session) override;
    void popUpContextMenu(const std::shared_ptr<Menu>& menu, Window& window, Point locationInWindow) override;
    /// Shows the menu as a QMenu popped up under the view's rectangle
    /// (hover, trigger and hide reported to the menu; the close comes after
    /// a choice, on the next turn of the event loop).
    void popUpMenu(Menu& menu, View& view, const Rect& rectInView, int selected) override;
    void cancelMenu(Menu& menu) override;
    /// The toolkit's merging of high-frequency pointer and tablet events
    /// (Qt::AA_CompressHighFrequencyEvents, Qt::AA_CompressTabletEvents).
    void setMouseCoalescingEnabled(bool enabled) override;
};

/// Waits (handling events) until the window is shown on the screen and every
/// part of it has drawn at least once; false when that does not happen
/// within `timeoutMs` milliseconds (a server that never maps the window).
UI_QT_EXPORT bool waitUntilDrawn(Window& window, int timeoutMs = 120000);
/// Waits (handling events) until the window is the toolkit's active window,
/// the one the keyboard types into; false when that does not happen within
/// `timeoutMs` milliseconds.
UI_QT_EXPORT bool waitUntilActive(Window& window, int timeoutMs = 120000);
/// The top-level widget that shows the window (for QTest input).
UI_QT_EXPORT QWidget* widgetOf(const Window& window);
/// The window's pixels as the screen shows them (through the display
/// server), in its content size times the backing scale.
UI_QT_EXPORT Image grabWindow(Window& window);
/// How many times the window has painted.
UI_QT_EXPORT int paintCount(const Window& window);
/// The menu bar the window shows over its content (the main window's, made
/// from the application's main menu), or null.
UI_QT_EXPORT QMenuBar* menuBarOf(const Window& window);
/// The QMenu that shows a pop-up menu now, or null.
UI_QT_EXPORT QMenu* popUpOf(const Menu& menu);
/// Chooses the item of the window's menu bar at `path`: the titles from the
/// bar down, as the bar and its menus show them, separated by "/"
/// ("File/Quit", "Object/Add Light Setup/Three Point"). The pointer does
/// what a user's would: it presses the title in the bar, which opens its
/// menu, goes over each submenu's item until the submenu opens, and clicks
/// the item; its command has run when this returns. False with `error`
/// (the menus taken down) when the window shows no bar, the path names no
/// item shown there (the error names the path and what the menu where it
/// went wrong holds), names a menu rather than an item, or names an item
/// that is disabled.
UI_QT_EXPORT bool chooseFromMenuBar(Window& window, const std::string& path, std::string& error);

} // namespace ui::qt
