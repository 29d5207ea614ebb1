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

/// The process's module layouts and the one windows are built in. Two come
/// with the kit, "Classic" and "Cinema"; the user's own are kept as JSON
/// files in the "Layouts" folder of the configuration folder, one per
/// layout ({"DisplayName": …, "Layout": {…}}). Until another is applied the
/// current layout is "Classic".
class WG_EXPORT WGModuleLayoutManager {
public:
    WGModuleLayoutManager();
    virtual ~WGModuleLayoutManager();

    /// The manager windows ask; the kit's own unless the application set
    /// one of its own.
    static WGModuleLayoutManager& sharedInstance();
    /// Not owned; null goes back to the kit's own.
    static void setSharedInstance(WGModuleLayoutManager* manager);

    const WGModuleLayout& currentModuleLayout() const { return _current; }
    /// Whether the layout may be applied: the kit asks for a description.
    virtual bool canApplyLayout(const WGModuleLayout& layout) const;
    /// Makes the layout the current one when canApplyLayout allows it.
    virtual bool applyModuleLayout(const WGModuleLayout& layout);
    /// The descriptions of the layouts of the windows in use; the kit knows
    /// only the current layout's.
    virtual std::vector<rt::Json> layoutArray() const;

    /// The user-defaults key under which the layout the windows were last
    /// left in is kept, by its display name.
    static constexpr const char* kSavedStateLayoutKey = "WGModuleLayoutManager::SavedStateLayout";
    /// The layout the windows were last left in: the stored name's layout;
    /// the current one when nothing is stored or the name is no longer known.
    WGModuleLayout savedStateModuleLayout() const;
    /// Stores the current layout's name as the saved state when it differs
    /// from the stored one; answers whether it wrote.
    bool updateSavedStateLayoutIfNeeded();

    /// The shipped layouts, then the user's in name order (a user layout of
    /// a shipped name is not listed twice: the user's wins).
    std::vector<WGModuleLayout> moduleLayouts() const;
    /// The layout of the name, or false.
    bool moduleLayoutWithName(const std::string& name, WGModuleLayout& layout) const;
    /// Writes the user's layout (atomically) into the layouts folder, named
    /// after its display name. A name that is empty, ".", "..", holds "/",
    /// NUL or control characters, or is longer than 200 bytes is refused.
    bool saveModuleLayout(const WGModuleLayout& layout, std::string& error);
    /// Removes the user's layout of the name (the shipped ones stay).
    bool removeModuleLayout(const std::string& name);

    /// The folder of the user's layouts.
    static std::string layoutsFolder();
    static bool isValidLayoutName(const std::string& name);
    static WGModuleLayout classicLayout();
    static WGModuleLayout cinemaLayout();
    /// JSON text of a value (objects in key order), for the layout files.
    static std::string jsonText(const rt::Json& value);

private:
    std::vector<WGModuleLayout> storedLayouts() const;
    WGModuleLayout _current;
};
