#include <widgetry/WGModuleLayoutManager.h>

WGModuleLayoutManager::WGModuleLayoutManager() { _current.displayName = "Classic"; }

WGModuleLayoutManager::~WGModuleLayoutManager() = default;

WGModuleLayoutManager& WGModuleLayoutManager::sharedInstance()
{
    static WGModuleLayoutManager manager;
    return manager;
}

bool WGModuleLayoutManager::canApplyLayout(const WGModuleLayout&) const { return true; }

bool WGModuleLayoutManager::applyModuleLayout(const WGModuleLayout& layout)
{
    if (!canApplyLayout(layout))
        return false;
    _current = layout;
    return true;
}
