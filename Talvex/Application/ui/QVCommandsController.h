#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCommandsController.h>

namespace ui {
class Responder;
}

/// The application's commands controller: a key command reaches the
/// responder that the main menu's item for it (same action and tag) would
/// reach, so keys and menus share their targets.
class QV_EXPORT QVCommandsController : public WGCommandsController {
public:
    /// The menu target when there is one, else the table's answer.
    ui::Responder* targetForCommand(const WGCommand& command) const override;
    /// Null when the command has no action or no main-menu item (searched
    /// in order, depth first through submenus) has its action and tag;
    /// otherwise the application's target for the action, seen from the
    /// item's own target.
    ui::Responder* menuTargetForCommand(const WGCommand& command) const override;
    /// Makes the one controller of the process the shared one.
    static QVCommandsController& install();
};
