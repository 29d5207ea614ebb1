/*
 * Runs a window in a nested modal loop, as a sheet or on its own, and returns the loop's stop
 * code. Both public entry points share one routine that remembers the key window, shows the given
 * one, blocks, then hides it and restores the key window. A separate helper commits a text field's
 * unfinished typing.
 */
#include <Talvex/UI/QVModalWindowRun.h>

#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <widgetry/WGTextField.h>

#include <functional>

namespace {

int qvRunModal(ui::Window* window, bool& running, bool asSheet)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return 0;
    ui::Application* app = ui::Application::shared();
    ui::Window* previous = app ? app->keyWindow() : nullptr;
    // A window that is already key must not become its own sheet parent, nor be brought back after
    // it is hidden.
    if (previous == window)
        previous = nullptr;
    ui::Window* parent = asSheet && previous && !previous->isPanel() && previous->isVisible() ? previous : nullptr;
    // A refused sheet falls through to being shown as a window of its own.
    if (window && parent && !parent->beginSheet(*window))
        parent = nullptr;
    if (window && !parent)
        window->makeKeyAndOrderFront();
    running = true;
    const int code = loop->runModal(rt::kModalPanelMode);
    running = false;
    // The sheet may have ended during the run, so its parent is checked again.
    if (window && parent && window->sheetParent() == parent) {
        std::function<void()> willClose = std::move(window->willClose);
        window->willClose = nullptr;
        parent->endSheet(*window, code);
        window->willClose = std::move(willClose);
    }
    if (window) {
        // Ordered out without its close hook: the run has ended already.
        std::function<void()> willClose = std::move(window->willClose);
        window->willClose = nullptr;
        window->orderOut();
        window->willClose = std::move(willClose);
    }
    if (previous && app) {
        // The run may have destroyed the previous window, so its pointer is looked up among the
        // open windows before it is dereferenced.
        for (ui::Window* open : app->windows())
            if (open == previous && previous->isVisible()) {
                previous->makeKeyAndOrderFront();
                break;
            }
    }
    return code;
}

} // namespace

int QVRunModalWindow(ui::Window* window, bool& running) { return qvRunModal(window, running, false); }

int QVRunModalSheet(ui::Window* window, bool& running) { return qvRunModal(window, running, true); }

std::string QVEndFieldEditing(WGTextField& field)
{
    if (field.isEditing()) {
        std::string typed = field.editText();
        // Escape leaves the typing; the text typed is kept as the value.
        ui::Event escape;
        escape.type = ui::EventType::keyDown;
        escape.characters = escape.charactersIgnoringModifiers = std::string(1, char(ui::kEscapeCharacter));
        field.keyDown(escape);
        field.setStringValue(std::move(typed));
    }
    return field.stringValue();
}
