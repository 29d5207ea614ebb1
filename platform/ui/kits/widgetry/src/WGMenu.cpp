/*
 * Drops one separator from the menu's end by emptying the menu and adding the kept items again in
 * order.
 */
#include <widgetry/WGMenu.h>

WGMenu::WGMenu(std::string title) : ui::Menu(std::move(title)) {}

void WGMenu::removeTrailingSeparator()
{
    std::vector<std::shared_ptr<ui::MenuItem>> kept(items().begin(), items().end());
    if (kept.empty() || !kept.back()->isSeparator())
        return;
    kept.pop_back();
    removeAllItems();
    for (auto& item : kept)
        addItem(std::move(item));
}
