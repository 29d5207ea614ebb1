#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Responder;
} // namespace ui

/// A stand-in interface item: it carries an action and a tag, so that a
/// target's validation can be asked about a command that has no menu item
/// at hand (a key's up action, say).
class WG_EXPORT DummyInterfaceItem : public ui::MenuItem {
public:
    DummyInterfaceItem(std::string action, long tag) : ui::MenuItem(std::string(), std::move(action)) { setTag(tag); }
    const std::string& action() const { return command(); }
};

/// One key command: the key (characters ignoring modifiers) and modifier
/// mask it is bound to, the action sent when the key goes down and,
/// optionally, the one sent when it comes up, and the tag of the menu item
/// it stands for.
struct WG_EXPORT WGCommand {
    std::string key;
    ui::ModifierFlags modifiers = 0;
    std::string downSelector;
    std::string upSelector;
    long tag = 0;
};

/// The application's command table: which action each key command sends
/// and to whom. Commands added to the table come first; after them the key
/// equivalents of the application's main menu are the bindings. Menus
/// handed to `setMenuDelegateForCommandEditor` show the table's keys.
class WG_EXPORT WGCommandsController {
public:
    WGCommandsController();
    virtual ~WGCommandsController();
    WGCommandsController(const WGCommandsController&) = delete;
    WGCommandsController& operator=(const WGCommandsController&) = delete;

    /// The one the application installed, else a plain table.
    static WGCommandsController& sharedController();
    /// Installs `controller` as the shared one (null: the plain table again).
    static void setSharedController(WGCommandsController* controller);

    /// Binds a command; a second binding of the same key and mask replaces it.
    void addCommand(WGCommand command);
    void removeAllCommands() { _commands.clear(); }
    const std::vector<WGCommand>& commands() const { return _commands; }

    /// The command bound to a key (letters in either case) and modifier
    /// mask (Shift, Control, Option and Command count), or none.
    std::shared_ptr<const WGCommand> commandWithCharacter(const std::string& key, ui::ModifierFlags mask) const;
    /// The same for a key event (its characters ignoring modifiers).
    std::shared_ptr<const WGCommand> commandForEvent(const ui::Event& e) const;

    /// The responder that performs the command's down action: the first
    /// along the application's chain that answers it, or none.
    virtual ui::Responder* targetForCommand(const WGCommand& command) const;
    /// Sends the down action to the target when it validates it; false when
    /// there is no target or it refused.
    bool performCommand(const WGCommand& command);
    /// The responder the main menu's item for the command (the same action
    /// and tag) sends to: that item's own target here; none without such an
    /// item or target.
    virtual ui::Responder* menuTargetForCommand(const WGCommand& command) const;
    /// Sends the command's up action (the key came up): to the menu target
    /// for the command, else to the first responder from `from` along its
    /// chain that answers it. The target validates a stand-in item that
    /// carries the up action and the command's tag; false when there is no
    /// up action or target, or it refused. A command whose key-up was held
    /// back (`_setCanPerformKeyUp` with false) sends nothing and answers
    /// false; that key-up spends the hold, so the next one is sent again.
    bool performUpCommand(const WGCommand& command, ui::Responder& from);

    /// Whether the command's up action may run when its key comes up (yes
    /// unless held back). Commands are told apart by key and modifier mask.
    bool canPerformKeyUp(const WGCommand& command) const;
    /// With false the command's next key-up does not send its up action
    /// (whoever took the key down, the canvas's quick switch say, keeps the
    /// press to itself); true lifts the hold.
    void _setCanPerformKeyUp(const WGCommand& command, bool canPerform);

    /// The menu's items (and their submenus') take the key of the command
    /// bound to their action and tag (the menu is not kept).
    void setMenuDelegateForCommandEditor(ui::Menu* menu);

private:
    std::vector<WGCommand> _commands;
    /// Key and modifier mask of the commands whose next key-up is held back.
    std::set<std::pair<std::string, ui::ModifierFlags>> _keyUpHeld;
};
