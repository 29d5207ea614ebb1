#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>

#include <cstdint>
#include <memory>
#include <string>

class QVCamera;
class QVChannelObjectRootBase;
class QVGroup;

/// A picker whose menu is sorted by kind: the scene's top-level groups with
/// submenus for their members, then audio tracks, lights, cameras and rigs,
/// each in a submenu of its own. A filter of object kinds decides which
/// sections and members are offered. The behaviours' link source picker
/// derives from it.
class QV_EXPORT QVObjectPickerController : public QVChanObjectRefWithPickerController {
public:
    /// The kinds of the filter.
    enum : std::uint32_t {
        kSceneNodes = 0x1,
        kEffects = 0x2,
        kBehaviors = 0x4,
        kAudioTracks = 0x8,
        kLights = 0x10,
        kCameras = 0x20,
        kRigs = 0x80,
        kGroups = 0x100,
        kAllKinds = 0xffffffffu,
    };

    QVObjectPickerController(QVChannelBase* channel, YNBuildContext* context);
    bool isKindOfClass(const std::string& name) const override;

    /// For kAllKinds: whether the filter is exactly every kind; otherwise
    /// whether the filter has any of the bits.
    bool objectTypeIncluded(std::uint32_t kinds) const;
    /// 0 empties the filter; other values are added to it.
    void includeObjectType(std::uint32_t kinds);
    void excludeObjectType(std::uint32_t kinds) { _objectFilter &= ~kinds; }
    std::uint32_t objectFilter() const { return _objectFilter; }
    void setAlwaysShowGroups(bool on) { _alwaysShowGroups = on; }
    bool alwaysShowGroups() const { return _alwaysShowGroups; }
    void setGroupsSelectable(bool on) { _groupsSelectable = on; }
    bool groupsSelectable() const { return _groupsSelectable; }
    bool menuContainsExposeableObjects() const { return _menuContainsExposeableObjects; }

    /// The button's menu with nothing left out (the menu that opens from
    /// the button leaves out the current reference).
    void buildMenu();
    using QVChanObjectRefWithPickerController::buildMenu;
    std::shared_ptr<ui::Menu> buildObjectMenu(std::shared_ptr<ui::Menu> menu, std::uint32_t ignoreObjID) override;
    bool groupContainsIncludedObjects(QVGroup* group) const;
    void addGroupToMenu(QVGroup* group, ui::Menu* menu);
    /// The filtered item of one object (no link test), or null.
    ui::MenuItem* addMenuObject(QVObjectManipulator* object, std::uint32_t ignoreObjID, ui::Menu* menu);
    /// Unfiltered items with a given title.
    ui::MenuItem* addMenuObject(QVObjectManipulator* object, const std::string& text, ui::Menu* menu);
    ui::MenuItem* addMenuCamera(QVCamera* camera, const std::string& text, ui::Menu* menu);
    ui::MenuItem* addMenuItemFromRoot(QVChannelObjectRootBase* root, const std::string& text, ui::Menu* menu);
    /// Links every edited channel, without the image-element and audio-track
    /// follow-ups of the base.
    bool linkSceneNode(QVObjectManipulator* object) override;

private:
    bool _menuContainsExposeableObjects = false;
    bool _alwaysShowGroups = false;
    bool _groupsSelectable = true;
    std::uint32_t _objectFilter = kAllKinds;
};
