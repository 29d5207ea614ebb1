#pragma once

// The window side of the performance controller: the "Performance" menu that
// records the process's memory and a frame-rate item on the facility's
// "General" instrument.

#include <Talvex/TalvexExport.h>

#include <memory>

namespace ui {
class Application;
class Menu;
class MenuItem;
} // namespace ui

class QV_EXPORT QVPerformanceMenu {
public:
    /// The menu description the item comes from.
    static constexpr const char* kMenuName = "Performance";
    static constexpr const char* kRecordRAMUsage = "performance_recordRAMUsage:";
    static constexpr const char* kRecordDropFrames = "performance_recordDropFrames:";

    /// The one instance: the loaded description and its item.
    static QVPerformanceMenu& shared();
    /// Registers the menu description "Performance" (once).
    static void registerMenuDescription();

    /// Loads the description when its item is not loaded yet (a failure is
    /// logged as "PerformanceController NOT CREATED!!!" and the rest goes on
    /// without an item), adds the two recording commands to the application,
    /// then moves the item out of the menu that holds it to the end of the
    /// application's main menu.
    static void installPerformanceMenu(ui::Application& application);
    /// True exactly for the two recording actions.
    static bool validateMenuItem(const ui::MenuItem& item);

    /// "Resident RAM" and then "Virtual RAM", as signed 64-bit items.
    static void recordRAMUsage();
    /// "Frames per Second" with the text "29.97".
    static void recordDropFrames();

    // Outlets (set by the menu description).
    std::shared_ptr<ui::Menu> _descriptionMenu;
    ui::MenuItem* _performanceMenuItem = nullptr;
};
