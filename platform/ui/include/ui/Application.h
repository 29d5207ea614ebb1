#pragma once

#include <ui/Responder.h>
#include <ui/UiExport.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class MainLoop;
}

namespace ui {

class Backend;
class Menu;
class MenuItem;
class Window;

/// The interface of the process: the back-end, the main loop, the window
/// list with the key and main windows, the main menu and the end of the
/// responder chain. One exists at a time; it is made on the main thread.
class UI_EXPORT Application : public Responder {
public:
    Application(Backend& backend, rt::MainLoop& loop);
    ~Application() override;

    /// The application, or null when none exists.
    static Application* shared();

    Backend& backend() const { return _backend; }
    rt::MainLoop& loop() const { return _loop; }

    const std::vector<Window*>& windows() const { return _windows; }
    Window* keyWindow() const { return _key; }
    Window* mainWindow() const { return _main; }
    /// Makes w the key window (and the main window when it can be one).
    void makeKey(Window* w);

    Menu* mainMenu() const { return _mainMenu.get(); }
    /// The main menu: its items' submenus are the menus of the menu bar,
    /// which the main window shows (and the next main window once another
    /// becomes main). Null removes the bar.
    void setMainMenu(std::shared_ptr<Menu> menu);
    /// The main menu's top-level items changed: the bar shows them again.
    void mainMenuChanged();

    /// The responder that would perform the command: `target` when given,
    /// else along the key window's chain (first responder … window), then
    /// the main window's chain when it is another window, then the
    /// application and its next responders. Null when none answers.
    Responder* targetForAction(const std::string& command, Responder* target = nullptr) const;
    /// Performs the command on its target; false when none answers.
    bool sendAction(const std::string& command, Responder* target, void* sender);
    /// Whether the command is enabled for the item (its target validates it).
    bool validateAction(const std::string& command, Responder* target, MenuItem* item) const;
    /// Brings the main menu's items' enabled states up to date.
    void updateMenus();
    /// Enables each item of the menu (and of its submenus) that has a
    /// command by whether the command can be sent now, as updateMenus does
    /// for the main menu: a context menu made once is validated so before
    /// each time it is shown.
    void validateMenu(Menu& menu) const;

    /// The cursor stack: the top one shows (the arrow when empty).
    void pushCursor(const std::string& name);
    void popCursor();
    /// Sets the shown cursor without touching the stack (cursor rectangles).
    void setCursor(const std::string& name);
    const std::string& currentCursor() const { return _cursor; }
    /// Who hears of the repaints of the application's windows: the parts of
    /// the screen they drew, in screen coordinates (origin at the top left
    /// of the main screen, y down). One observer; an empty one stops.
    using RepaintObserver = std::function<void(const std::vector<Rect>&)>;
    void setRepaintObserver(RepaintObserver observer) { _repaintObserver = std::move(observer); }
    /// Back-ends report what a window drew on the screen.
    void windowRepainted(const std::vector<Rect>& rectsOnScreen) const
    {
        if (_repaintObserver)
            _repaintObserver(rectsOnScreen);
    }
    /// Detaches the pointer from mouse movement, or attaches it again
    /// (Backend::setPointerDetached).
    void setPointerDetached(bool detached);
    bool isPointerDetached() const { return _pointerDetached; }

    /// Whether the space bar is held (views that pan with it ask).
    bool isSpaceDown() const { return _spaceDown; }
    void setSpaceDown(bool down) { _spaceDown = down; }

    /// Posted on the default notification centre (object: the application)
    /// when screens came, went or changed their geometry or scale.
    static constexpr const char* kScreenParametersDidChange = "ui::Application::ScreenParametersDidChange";
    /// Posted once as the run ends, before windows and documents close.
    static constexpr const char* kWillTerminate = "ui::Application::WillTerminate";
    /// Posted on the default notification centre (object: the application)
    /// each time the application becomes active: one of its windows has the
    /// keyboard focus again after none had it (the system's own name, which
    /// the document and library observers know).
    static constexpr const char* kDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
    /// Posted likewise each time it stops being active.
    static constexpr const char* kDidResignActive = "NSApplicationDidResignActiveNotification";
    /// Back-ends call this when the screens changed.
    void screenParametersChanged();
    /// Back-ends call this when the application gains (true) or loses the
    /// focus; kDidBecomeActive or kDidResignActive is posted on each change.
    void setActive(bool active);
    bool isActive() const { return _active; }
    /// The program calls this as its run ends.
    void willTerminate();

    // Called by windows.
    void addWindow(Window* w);
    void removeWindow(Window* w);
    void windowOrderedOut(Window* w);

private:
    /// Moves the menu bar to the window that is main now.
    void placeMenuBar();

    Backend& _backend;
    rt::MainLoop& _loop;
    std::vector<Window*> _windows;
    Window* _key = nullptr;
    Window* _main = nullptr;
    std::shared_ptr<Menu> _mainMenu;
    /// The window that shows the menu bar.
    Window* _menuBarWindow = nullptr;
    bool _spaceDown = false;
    bool _active = false;
    std::vector<std::string> _cursorStack;
    std::string _cursor;
    bool _pointerDetached = false;
    RepaintObserver _repaintObserver;
};

} // namespace ui
