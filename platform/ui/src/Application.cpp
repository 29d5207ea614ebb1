/*
 * Holds the state the whole interface shares: the window list, the key and main windows, the menu
 * bar's window, the cursor stack and the active flag. Window changes come in through makeKey and
 * windowOrderedOut, which update the pointers, move the menu bar and post notifications. Commands
 * search the key window, then the main window, then the application, and menu validation uses the
 * same search, so an item is enabled for the target that would get its command. Windows are held
 * by plain pointers and have to be removed before they go away.
 */
#include <ui/Application.h>

#include <runtime/NotificationCenter.h>
#include <ui/Backend.h>
#include <ui/MainThread.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <kernwell/KWException.h>

#include <algorithm>

namespace ui {

namespace {
Application* gShared = nullptr;
}

Application::Application(Backend& backend, rt::MainLoop& loop) : _backend(backend), _loop(loop)
{
    requireMainThread("Application");
    // Throws before gShared is touched, so the first application stays registered.
    if (gShared)
        throw KWException("an interface application exists already");
    gShared = this;
}

Application::~Application()
{
    if (gShared == this)
        gShared = nullptr;
}

Application* Application::shared() { return gShared; }

void Application::addWindow(Window* w) { _windows.push_back(w); }

void Application::removeWindow(Window* w)
{
    // Takes out every entry for the window, should it have been added twice.
    _windows.erase(std::remove(_windows.begin(), _windows.end(), w), _windows.end());
    windowOrderedOut(w);
}

void Application::windowOrderedOut(Window* w)
{
    if (_key == w) {
        // Cleared before the notification, so an observer that asks finds no key window instead of
        // the departing one. No successor is chosen here.
        _key = nullptr;
        rt::NotificationCenter::defaultCenter().post(Window::kDidResignKey, w);
    }
    if (_main == w) {
        _main = nullptr;
        rt::NotificationCenter::defaultCenter().post(Window::kDidResignMain, w);
    }
    if (_menuBarWindow == w) {
        // A window going away keeps no bar; one that is only hidden gives
        // it up too.
        if (w->peer())
            w->peer()->setMenuBar(nullptr);
        _menuBarWindow = nullptr;
    }
}

// Null is allowed and leaves no key window, while the main window stays. A window that cannot
// become key changes nothing.
void Application::makeKey(Window* w)
{
    if (w && !w->canBecomeKeyWindow())
        return;
    Window* previous = _key;
    _key = w;
    // The release of a key held while another window takes the keys is not
    // seen: the space bar counts as up again.
    if (previous != w)
        _spaceDown = false;
    if (previous && previous != w)
        rt::NotificationCenter::defaultCenter().post(Window::kDidResignKey, previous);
    // A panel that takes the keys but cannot be main leaves the main window and its menu bar
    // alone, so commands can still reach the document window behind it.
    if (w && w->canBecomeMainWindow()) {
        Window* previousMain = _main;
        _main = w;
        placeMenuBar();
        if (previousMain != w) {
            if (previousMain)
                rt::NotificationCenter::defaultCenter().post(Window::kDidResignMain, previousMain);
            rt::NotificationCenter::defaultCenter().post(Window::kDidBecomeMain, w);
        }
    }
}

void Application::setMainMenu(std::shared_ptr<Menu> menu)
{
    _mainMenu = std::move(menu);
    if (_menuBarWindow && _menuBarWindow->peer())
        _menuBarWindow->peer()->setMenuBar(nullptr);
    // Without this reset placeMenuBar would see the bar already on the main window and return, and
    // the new menu would not be put up.
    _menuBarWindow = nullptr;
    placeMenuBar();
}

// Hands the same menu to the window that has the bar; the bar does not move.
void Application::mainMenuChanged()
{
    if (_menuBarWindow && _menuBarWindow->peer())
        _menuBarWindow->peer()->setMenuBar(_mainMenu.get());
}

void Application::placeMenuBar()
{
    if (_menuBarWindow == _main)
        return;
    if (_menuBarWindow && _menuBarWindow->peer())
        _menuBarWindow->peer()->setMenuBar(nullptr);
    _menuBarWindow = nullptr;
    // The bar's window is recorded only when the bar was really placed. A main window without a
    // peer, or a missing menu, leaves it null, and a later call tries again.
    if (_main && _mainMenu && _main->peer()) {
        _main->peer()->setMenuBar(_mainMenu.get());
        _menuBarWindow = _main;
    }
}

namespace {
Responder* alongWindow(Window* w, const std::string& command)
{
    if (!w)
        return nullptr;
    Responder* start = w->firstResponder() ? w->firstResponder() : w;
    if (Responder* r = start->targetForCommand(command))
        return r;
    // A first responder whose chain does not reach its window (a detached
    // view): the window's own chain still counts.
    return start == w ? nullptr : w->targetForCommand(command);
}
} // namespace

Responder* Application::targetForAction(const std::string& command, Responder* target) const
{
    // An explicit target is final: if it does not respond, the search does not go on to the
    // windows.
    if (target)
        return target->respondsToCommand(command) ? target : nullptr;
    if (Responder* r = alongWindow(_key, command))
        return r;
    if (_main != _key)
        if (Responder* r = alongWindow(_main, command))
            return r;
    return const_cast<Application*>(this)->targetForCommand(command);
}

// Returns false when nobody takes the command, and otherwise whatever perform reports.
bool Application::sendAction(const std::string& command, Responder* target, void* sender)
{
    requireMainThread("Application::sendAction");
    Responder* r = targetForAction(command, target);
    return r && r->perform(command, sender);
}

bool Application::validateAction(const std::string& command, Responder* target, MenuItem* item) const
{
    Responder* r = targetForAction(command, target);
    return r && r->validate(command, item);
}

void Application::pushCursor(const std::string& name)
{
    _cursorStack.push_back(name);
    setCursor(name);
}

// Goes back to the name below: after pushing two cursors, one pop restores the first. Popping an
// empty stack is allowed.
void Application::popCursor()
{
    if (!_cursorStack.empty())
        _cursorStack.pop_back();
    setCursor(_cursorStack.empty() ? std::string() : _cursorStack.back());
}

void Application::setPointerDetached(bool detached)
{
    _pointerDetached = detached;
    _backend.setPointerDetached(detached);
}

// Leaves the stack alone, so a cursor set here lasts until the next push or pop.
void Application::setCursor(const std::string& name)
{
    _cursor = name;
    _backend.setCursor(name);
}

void Application::updateMenus()
{
    if (_mainMenu)
        validateMenu(*_mainMenu);
}

void Application::validateMenu(Menu& menu) const
{
    // Each item's target, or the chain as sendAction walks it.
    for (const auto& item : menu.items()) {
        if (item->submenu())
            validateMenu(*item->submenu());
        // Such items have nothing to look up and keep the enabled state they have.
        if (item->isSeparator() || item->command().empty())
            continue;
        item->setEnabled(validateAction(item->command(), item->target(), item.get()));
    }
}

void Application::screenParametersChanged()
{
    rt::NotificationCenter::defaultCenter().post(kScreenParametersDidChange, this);
}

void Application::setActive(bool active)
{
    // Observers hear only of real changes, not of a repeated state.
    if (active == _active)
        return;
    _active = active;
    rt::NotificationCenter::defaultCenter().post(active ? kDidBecomeActive : kDidResignActive, this);
}

void Application::willTerminate() { rt::NotificationCenter::defaultCenter().post(kWillTerminate, this); }

} // namespace ui
