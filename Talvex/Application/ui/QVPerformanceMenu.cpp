/*
 * Builds a small menu with two recording commands and hangs it in an application's main menu.
 * registerMenuDescription stores a builder under kMenuName; loading that name against the shared
 * owner fills the owner's two outlets, and installPerformanceMenu then moves the item from its
 * holder menu into the main one. The commands themselves go straight to QVPerfController.
 */
#include <Talvex/Application/ui/QVPerformanceMenu.h>

#include <Talvex/Application/QVPerfController.h>

#include <runtime/Log.h>
#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>

QVPerformanceMenu& QVPerformanceMenu::shared()
{
    static auto* menu = new QVPerformanceMenu; // lives for the process
    return *menu;
}

void QVPerformanceMenu::registerMenuDescription()
{
    if (ui::NibRegistry::contains(kMenuName))
        return;
    ui::NibRegistry::registerBuilder<QVPerformanceMenu>(kMenuName, [](QVPerformanceMenu& owner) {
        auto holder = std::make_shared<ui::Menu>(kMenuName);
        auto submenu = std::make_shared<ui::Menu>(kMenuName);
        submenu->addItem("Record RAM Usage", kRecordRAMUsage);
        submenu->addItem("Record Drop Frames", kRecordDropFrames);
        auto item = std::make_shared<ui::MenuItem>(kMenuName, "");
        item->setSubmenu(submenu);
        holder->addItem(item);
        owner._descriptionMenu = holder;
        owner._performanceMenuItem = item.get();
    });
}

void QVPerformanceMenu::installPerformanceMenu(ui::Application& application)
{
    QVPerformanceMenu& owner = shared();
    if (!owner._performanceMenuItem) {
        registerMenuDescription();
        if (!ui::NibRegistry::load(kMenuName, owner))
            rt::Log::error("PerformanceController NOT CREATED!!!");
    }
    // A command validated without a menu item is allowed, since there is no item whose command
    // could be checked.
    const auto validate = [](ui::MenuItem* item) { return !item || validateMenuItem(*item); };
    application.addCommand(kRecordRAMUsage, [](void*) { recordRAMUsage(); }, validate);
    application.addCommand(kRecordDropFrames, [](void*) { recordDropFrames(); }, validate);

    ui::MenuItem* item = owner._performanceMenuItem;
    ui::Menu* main = application.mainMenu();
    // Without a main menu the commands stay registered and the item remains in its holder, so a
    // later call can still move it.
    if (!item || !main)
        return;
    // This share is taken before the removal and keeps the item alive between the two menus; the
    // owner's raw pointer depends on it.
    std::shared_ptr<ui::MenuItem> taken;
    if (owner._descriptionMenu) {
        const int at = owner._descriptionMenu->indexOfItem(item);
        if (at >= 0) {
            taken = owner._descriptionMenu->items()[static_cast<std::size_t>(at)];
            owner._descriptionMenu->removeItemAt(static_cast<std::size_t>(at));
        }
    }
    // Installed before: the item is in the main menu already.
    if (!taken)
        return;
    main->addItem(taken);
    application.mainMenuChanged();
}

bool QVPerformanceMenu::validateMenuItem(const ui::MenuItem& item)
{
    return item.command() == kRecordDropFrames || item.command() == kRecordRAMUsage;
}

void QVPerformanceMenu::recordRAMUsage() { QVPerfController::shared().recordRAMUsage(); }

void QVPerformanceMenu::recordDropFrames() { QVPerfController::shared().recordDropFrames(); }
