#pragma once

#include <widgetry/WidgetryExport.h>

#include <runtime/Json.h>

#include <string>
#include <vector>

/// A module layout: its name as menus show it and its description (nested
/// dictionaries whose "Class" names each module's class).
struct WG_EXPORT WGModuleLayout {
    std::string displayName;
    rt::Json dictionary;
};

/// The process's module layouts and the one windows are built in. So far it
/// knows the layout in use ("Classic" until another is applied); storing
/// and restoring layouts come later.
class WG_EXPORT WGModuleLayoutManager {
public:
    WGModuleLayoutManager();
    virtual ~WGModuleLayoutManager();

    static WGModuleLayoutManager& sharedInstance();

    const WGModuleLayout& currentModuleLayout() const { return _current; }
    /// Whether the layout may be applied (the kit's own checks; none yet).
    virtual bool canApplyLayout(const WGModuleLayout& layout) const;
    /// Makes the layout the current one when canApplyLayout allows it.
    virtual bool applyModuleLayout(const WGModuleLayout& layout);

private:
    WGModuleLayout _current;
};
