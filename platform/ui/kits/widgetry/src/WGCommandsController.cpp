#include <widgetry/WGCommandsController.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <algorithm>

namespace {

constexpr ui::ModifierFlags wgKeyMask = ui::kShiftKeyMask | ui::kControlKeyMask | ui::kOptionKeyMask | ui::kCommandKeyMask;

std::string wgLowered(std::string key)
{
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

WGCommandsController*& wgInstalledController()
{
    static WGCommandsController* installed = nullptr;
    return installed;
}

/// The main menu's item with that key equivalent, searched depth first.
ui::MenuItem* wgMenuItemForKey(const ui::Menu& menu, const std::string& key, ui::ModifierFlags mask)
{
    for (const auto& item : menu.items()) {
        if (item->submenu())
            if (ui::MenuItem* found = wgMenuItemForKey(*item->submenu(), key, mask))
                return found;
        if (!item->isSeparator() && !item->command().empty() && wgLowered(item->keyEquivalent()) == key &&
            (item->keyEquivalentModifiers() & wgKeyMask) == mask)
            return item.get();
    }
    return nullptr;
}

ui::MenuItem* wgMenuItemForCommand(const ui::Menu& menu, const WGCommand& command)
{
    for (const auto& item : menu.items()) {
        if (item->submenu())
            if (ui::MenuItem* found = wgMenuItemForCommand(*item->submenu(), command))
                return found;
        if (item->command() == command.downSelector && item->tag() == command.tag)
            return item.get();
    }
    return nullptr;
}

void wgShowKeys(WGCommandsController& controller, ui::Menu& menu)
{
    for (const auto& item : menu.items()) {
        if (item->submenu())
            wgShowKeys(controller, *item->submenu());
        if (item->isSeparator() || item->command().empty())
            continue;
        for (const WGCommand& command : controller.commands())
            if (command.downSelector == item->command() && command.tag == item->tag()) {
                item->setKeyEquivalent(command.key, command.modifiers);
                break;
            }
    }
}

} // namespace

WGCommandsController::WGCommandsController() = default;

WGCommandsController::~WGCommandsController()
{
    if (wgInstalledController() == this)
        wgInstalledController() = nullptr;
}

WGCommandsController& WGCommandsController::sharedController()
{
    static WGCommandsController plain;
    WGCommandsController* installed = wgInstalledController();
    return installed ? *installed : plain;
}

void WGCommandsController::setSharedController(WGCommandsController* controller)
{
    wgInstalledController() = controller;
}

void WGCommandsController::addCommand(WGCommand command)
{
    command.modifiers &= wgKeyMask;
    command.key = wgLowered(command.key);
    auto same = std::find_if(_commands.begin(), _commands.end(), [&](const WGCommand& c) {
        return c.key == command.key && c.modifiers == command.modifiers;
    });
    if (same != _commands.end())
        *same = std::move(command);
    else
        _commands.push_back(std::move(command));
}

std::shared_ptr<const WGCommand> WGCommandsController::commandWithCharacter(const std::string& character,
                                                                          ui::ModifierFlags mask) const
{
    mask &= wgKeyMask;
    const std::string key = wgLowered(character);
    if (key.empty())
        return nullptr;
    for (const WGCommand& command : _commands)
        if (command.key == key && command.modifiers == mask)
            return std::make_shared<const WGCommand>(command);
    ui::Application* app = ui::Application::shared();
    ui::Menu* menu = app ? app->mainMenu() : nullptr;
    ui::MenuItem* item = menu ? wgMenuItemForKey(*menu, key, mask) : nullptr;
    if (!item)
        return nullptr;
    WGCommand command;
    command.key = key;
    command.modifiers = mask;
    command.downSelector = item->command();
    command.tag = item->tag();
    return std::make_shared<const WGCommand>(std::move(command));
}

std::shared_ptr<const WGCommand> WGCommandsController::commandForEvent(const ui::Event& e) const
{
    // Letters bind in either case; Shift is in the mask.
    return commandWithCharacter(e.charactersIgnoringModifiers, e.modifierFlags);
}

ui::Responder* WGCommandsController::targetForCommand(const WGCommand& command) const
{
    ui::Application* app = ui::Application::shared();
    return app && !command.downSelector.empty() ? app->targetForAction(command.downSelector) : nullptr;
}

bool WGCommandsController::performCommand(const WGCommand& command)
{
    ui::Responder* target = targetForCommand(command);
    if (!target)
        return false;
    // The menu item the command stands for goes along as the sender (its
    // tag chooses, for commands that several items share).
    ui::Application* app = ui::Application::shared();
    ui::Menu* menu = app ? app->mainMenu() : nullptr;
    ui::MenuItem* item = menu ? wgMenuItemForCommand(*menu, command) : nullptr;
    if (!target->validate(command.downSelector, item))
        return false;
    return target->perform(command.downSelector, item);
}

ui::Responder* WGCommandsController::menuTargetForCommand(const WGCommand& command) const
{
    ui::Application* app = ui::Application::shared();
    ui::Menu* menu = app ? app->mainMenu() : nullptr;
    ui::MenuItem* item = menu && !command.downSelector.empty() ? wgMenuItemForCommand(*menu, command) : nullptr;
    return item ? item->target() : nullptr;
}

bool WGCommandsController::performUpCommand(const WGCommand& command, ui::Responder& from)
{
    // A held-back key-up is spent by this key coming up, run or not.
    if (_keyUpHeld.erase({wgLowered(command.key), command.modifiers & wgKeyMask}) != 0)
        return false;
    const std::string& up = command.upSelector;
    if (up.empty())
        return false;
    ui::Responder* target = menuTargetForCommand(command);
    if (!target)
        target = from.targetForCommand(up);
    if (!target || !target->respondsToCommand(up))
        return false;
    DummyInterfaceItem stand(up, command.tag);
    if (!target->validate(up, &stand))
        return false;
    return target->perform(up, &stand);
}

bool WGCommandsController::canPerformKeyUp(const WGCommand& command) const
{
    return _keyUpHeld.count({wgLowered(command.key), command.modifiers & wgKeyMask}) == 0;
}

void WGCommandsController::_setCanPerformKeyUp(const WGCommand& command, bool canPerform)
{
    const std::pair<std::string, ui::ModifierFlags> binding{wgLowered(command.key), command.modifiers & wgKeyMask};
    if (canPerform)
        _keyUpHeld.erase(binding);
    else
        _keyUpHeld.insert(binding);
}

void WGCommandsController::setMenuDelegateForCommandEditor(ui::Menu* menu)
{
    if (menu)
        wgShowKeys(*this, *menu);
}
