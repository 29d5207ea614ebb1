/*
 * Finds who should receive a key command by asking the main menu first and the base class's
 * command table second.
 */
#include <Talvex/Application/ui/QVCommandsController.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

namespace {

// An item is tested before its own submenu is entered, so when two items match, the one met first
// wins.
ui::MenuItem* qvccMatchItemAgainstCommand(const ui::Menu& menu, const WGCommand& command)
{
    for (const auto& item : menu.items()) {
        if (!item->isSeparator() && item->command() == command.downSelector && item->tag() == command.tag)
            return item.get();
        if (item->submenu())
            if (ui::MenuItem* found = qvccMatchItemAgainstCommand(*item->submenu(), command))
                return found;
    }
    return nullptr;
}

} // namespace

ui::Responder* QVCommandsController::menuTargetForCommand(const WGCommand& command) const
{
    // Without this test an empty action could match a menu item that has no command either.
    if (command.downSelector.empty())
        return nullptr;
    ui::Application* app = ui::Application::shared();
    ui::Menu* menu = app ? app->mainMenu() : nullptr;
    ui::MenuItem* item = menu ? qvccMatchItemAgainstCommand(*menu, command) : nullptr;
    return item ? app->targetForAction(command.downSelector, item->target()) : nullptr;
}

ui::Responder* QVCommandsController::targetForCommand(const WGCommand& command) const
{
    if (ui::Responder* target = menuTargetForCommand(command))
        return target;
    return WGCommandsController::targetForCommand(command);
}

QVCommandsController& QVCommandsController::install()
{
    // Made on the first call and kept until the process exits, so the pointer handed to the base
    // class stays valid between calls.
    static QVCommandsController controller;
    WGCommandsController::setSharedController(&controller);
    return controller;
}
