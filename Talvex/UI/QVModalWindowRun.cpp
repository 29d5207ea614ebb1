#include <Talvex/UI/QVModalWindowRun.h>

#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <functional>

int QVRunModalWindow(ui::Window* window, bool& running)
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return 0;
    ui::Application* app = ui::Application::shared();
    ui::Window* previous = app ? app->keyWindow() : nullptr;
    if (previous == window)
        previous = nullptr;
    if (window)
        window->makeKeyAndOrderFront();
    running = true;
    const int code = loop->runModal(rt::kModalPanelMode);
    running = false;
    if (window) {
        // Ordered out without its close hook: the run has ended already.
        std::function<void()> willClose = std::move(window->willClose);
        window->willClose = nullptr;
        window->orderOut();
        window->willClose = std::move(willClose);
    }
    if (previous && app) {
        for (ui::Window* open : app->windows())
            if (open == previous && previous->isVisible()) {
                previous->makeKeyAndOrderFront();
                break;
            }
    }
    return code;
}
