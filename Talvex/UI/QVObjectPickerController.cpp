/*
 * Fills a pop-up button's menu with the scene's objects and links the edited channels to a given
 * one. buildMenu resets the button and hands its new menu to buildObjectMenu, which sends
 * top-level groups through the recursive addGroupToMenu and puts the other kinds into one flat
 * submenu each. Objects pass the filtered addMenuObject, then the titled overload, then
 * addMenuItemFromRoot, where the root channel's ID becomes the item's tag. _objectFilter decides
 * which sections and group members are tried. linkSceneNode writes an ID of the same sort into the
 * channels.
 */
#include <Talvex/UI/QVObjectPickerController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>

#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <widgetry/WGMenu.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Menu.h>

namespace {

constexpr const char* objPickerKSetChannelValue = "setChannelValue:";

/// The kind bit of a group member (0 for none the filter names).
bool objPickerMemberOfIncludedKind(QVObjectManipulator* member, std::uint32_t filter)
{
    // Any one match is enough, and the caller has ruled out a null member. kAudioTracks has no
    // test, so with a filter of just 0x8 no member counts and groups stay out of the menu.
    if ((filter & QVObjectPickerController::kGroups) && dynamic_cast<QVGroup*>(member))
        return true;
    if ((filter & QVObjectPickerController::kLights) && dynamic_cast<QVLight*>(member))
        return true;
    if ((filter & QVObjectPickerController::kCameras) && dynamic_cast<QVCamera*>(member))
        return true;
    if ((filter & QVObjectPickerController::kRigs) && dynamic_cast<QVRig*>(member))
        return true;
    if ((filter & QVObjectPickerController::kEffects) && dynamic_cast<QVEffect*>(member))
        return true;
    if ((filter & QVObjectPickerController::kBehaviors) && dynamic_cast<QVBehavior*>(member))
        return true;
    return (filter & QVObjectPickerController::kSceneNodes) && dynamic_cast<QVSceneNode*>(member);
}

std::shared_ptr<ui::Menu> objPickerNewSubmenu()
{
    return std::make_shared<WGMenu>();
}

} // namespace

QVObjectPickerController::QVObjectPickerController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanObjectRefWithPickerController(channel, context)
{
}

bool QVObjectPickerController::isKindOfClass(const std::string& name) const
{
    return name == "QVObjectPickerController" || QVChanObjectRefWithPickerController::isKindOfClass(name);
}

bool QVObjectPickerController::objectTypeIncluded(std::uint32_t kinds) const
{
    // kAllKinds has every bit set, so the mask test below would answer true for any filter that
    // isn't empty. With a filter of 0x30, kAllKinds gives false here, while kLights gives 0x30 &
    // 0x10 = 0x10 and so true.
    if (kinds == kAllKinds)
        return _objectFilter == kAllKinds;
    return (_objectFilter & kinds) != 0;
}

void QVObjectPickerController::includeObjectType(std::uint32_t kinds)
{
    // The filter starts as kAllKinds, where adding a bit changes nothing, so a narrow filter must
    // begin with a call with 0. Then kLights gives 0x10, and kCameras after it 0x30.
    if (kinds == 0)
        _objectFilter = 0;
    else
        _objectFilter |= kinds;
}

void QVObjectPickerController::buildMenu()
{
    if (!_pPopUp)
        return;
    _pPopUp->cell().removeAllItems();
    const std::string title = QVLocalizedString("Channel Object Ref With Picker To").toUTF8();
    _menu = std::make_shared<WGMenu>(title);
    _menu->addItem(title, std::string());
    _pPopUp->cell().setMenu(_menu);
    _pPopUp->addItemWithTitle(title);
    _pPopUp->selectItemAtIndex(0);
    // An ignored ID of 0 shuts out no object whose root has a non-zero ID. The entries land behind
    // the title, since _menu already holds it.
    buildObjectMenu(_menu, 0);
}

ui::MenuItem* QVObjectPickerController::addMenuItemFromRoot(QVChannelObjectRootBase* root, const std::string& text,
                                                            ui::Menu* menu)
{
    if (!menu)
        return nullptr;
    ui::MenuItem& item = menu->addItem(text, objPickerKSetChannelValue);
    // Without a root the tag is 0, the value linkSceneNode also writes when it gets no object.
    item.setTag(static_cast<long>(root ? root->getID() : 0));
    return &item;
}

ui::MenuItem* QVObjectPickerController::addMenuObject(QVObjectManipulator* object, const std::string& text,
                                                      ui::Menu* menu)
{
    ui::MenuItem* item = addMenuItemFromRoot(object ? object->getRootChannel() : nullptr, text, menu);
    if (item)
        item->setRepresentedObject(object);
    return item;
}

ui::MenuItem* QVObjectPickerController::addMenuCamera(QVCamera* camera, const std::string& text, ui::Menu* menu)
{
    return addMenuObject(camera, text, menu);
}

ui::MenuItem* QVObjectPickerController::addMenuObject(QVObjectManipulator* object, std::uint32_t ignoreObjID,
                                                      ui::Menu* menu)
{
    // Leaving out owner() keeps an object from being offered as its own reference.
    if (!menu || !object || object->isHidden() || object == owner())
        return nullptr;
    QVChannelObjectRootBase* root = object->getRootChannel();
    if (!root || root->getID() == ignoreObjID)
        return nullptr;
    QVFactoryBase* base = object->getFactoryBase();
    QVFactory* own = base ? base->getFactory() : nullptr;
    // An object whose class the factory registry can't find gets no entry, nor does one without a
    // factory.
    if (!own || !QVFactories::getInstance().findFactory(own->getClassID()))
        return nullptr;
    // A group the channel does not accept is still offered when asked.
    if (!isAcceptedClass(object) && !(_alwaysShowGroups && dynamic_cast<QVGroup*>(object)))
        return nullptr;
    return addMenuObject(object, menuTitleForObject(object), menu);
}

bool QVObjectPickerController::groupContainsIncludedObjects(QVGroup* group) const
{
    if (!group || group->numberOfMembers() == 0)
        return false;
    // Holds for every non-empty group, whatever its members are. Once excludeObjectType has
    // cleared a bit, say kRigs for 0xffffff7f, the members are tested one by one instead.
    if (_objectFilter == kAllKinds)
        return true;
    for (std::uint32_t i = 0; i < group->numberOfMembers(); ++i) {
        QVObjectManipulator* member = group->getMemberAtIndex(i);
        if (auto* inner = dynamic_cast<QVGroup*>(member); inner && groupContainsIncludedObjects(inner))
            return true;
        if (member && objPickerMemberOfIncludedKind(member, _objectFilter))
            return true;
    }
    return false;
}

void QVObjectPickerController::addGroupToMenu(QVGroup* group, ui::Menu* menu)
{
    ui::MenuItem* own = addMenuObject(group, 0u, menu);
    if (!group || group->numberOfMembers() == 0)
        return;
    std::shared_ptr<ui::Menu> sub = objPickerNewSubmenu();
    // Puts the group itself at the top of its submenu through the unfiltered overload, so it can
    // be chosen there next to its members.
    if (_groupsSelectable)
        addMenuObject(group, QVLocalizedString("Object Picker Group Object").toUTF8(), sub.get());
    for (std::uint32_t i = 0; i < group->numberOfMembers(); ++i) {
        QVObjectManipulator* member = group->getMemberAtIndex(i);
        if (!member)
            continue;
        if (auto* inner = dynamic_cast<QVGroup*>(member)) {
            addGroupToMenu(inner, sub.get());
            continue;
        }
        // Rigs are kept apart because they get an entry without setting
        // _menuContainsExposeableObjects, and the kSceneNodes bit alone doesn't admit them.
        const bool rig = dynamic_cast<QVRig*>(member) != nullptr;
        if (_objectFilter == kAllKinds) {
            if (addMenuObject(member, 0u, sub.get()) && !rig)
                _menuContainsExposeableObjects = true;
        } else if (((_objectFilter & kSceneNodes) && dynamic_cast<QVSceneNode*>(member) && !rig) ||
                   ((_objectFilter & kEffects) && dynamic_cast<QVEffect*>(member)) ||
                   ((_objectFilter & kBehaviors) && dynamic_cast<QVBehavior*>(member))) {
            if (addMenuObject(member, 0u, sub.get()))
                _menuContainsExposeableObjects = true;
        } else if (rig && (_objectFilter & kRigs)) {
            addMenuObject(member, 0u, sub.get());
        }
    }
    // own is null when the filtered addMenuObject refused the group; the finished submenu is then
    // dropped and its entries do not show.
    if (own)
        own->setSubmenu(sub);
}

std::shared_ptr<ui::Menu> QVObjectPickerController::buildObjectMenu(std::shared_ptr<ui::Menu> menu,
                                                                    std::uint32_t ignoreObjID)
{
    if (!menu)
        menu = std::make_shared<WGMenu>();
    QVDocument* doc = document();
    QVScene* scene = doc ? doc->getScene() : thisScene();
    if (!scene)
        return menu;
    // Top-level groups.
    for (auto it = scene->begin(); it != scene->end(); ++it) {
        auto* group = dynamic_cast<QVGroup*>(*it);
        // Groups with a parent are left to addGroupToMenu's recursion; listing them here too would
        // show them twice.
        if (!group || group->getParent())
            continue;
        // With a filter of kEffects alone, a group is tried if an effect sits in it or in a group
        // within it, at any depth.
        if (objectTypeIncluded(kGroups) || groupContainsIncludedObjects(group))
            addGroupToMenu(group, menu.get());
    }
    // Audio: the first audio container's tracks.
    if (objectTypeIncluded(kAudioTracks)) {
        for (auto it = scene->begin(); it != scene->end(); ++it) {
            auto* audio = dynamic_cast<QVAudioLayer*>(*it);
            if (!audio)
                continue;
            if (!audio->descendantList().empty()) {
                std::shared_ptr<ui::Menu> sub = objPickerNewSubmenu();
                for (QVSceneNode* track : audio->descendantList())
                    addMenuObject(track, ignoreObjID, sub.get());
                menu->addItem(QVLocalizedString("Object Picker Audio").toUTF8(), std::string()).setSubmenu(sub);
            }
            // Stops at the first audio layer even when it has no tracks, so a later one is not
            // looked at.
            break;
        }
    }
    // 3.–5. Lights, cameras, rigs: a section as soon as one exists.
    auto section = [&](std::uint32_t kind, const char* key, auto isKind) {
        if (!objectTypeIncluded(kind))
            return;
        std::shared_ptr<ui::Menu> sub;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it) {
            if (!isKind(*it))
                continue;
            // Made on the kind alone, before addMenuObject has its say: a scene whose one light is
            // hidden still gets a Lights entry, with an empty submenu.
            if (!sub)
                sub = objPickerNewSubmenu();
            addMenuObject(*it, ignoreObjID, sub.get());
        }
        if (sub)
            menu->addItem(QVLocalizedString(key).toUTF8(), std::string()).setSubmenu(sub);
    };
    section(kLights, "Object Picker Lights", [](QVObjectManipulator* o) { return dynamic_cast<QVLight*>(o) != nullptr; });
    section(kCameras, "Object Picker Cameras", [](QVObjectManipulator* o) { return dynamic_cast<QVCamera*>(o) != nullptr; });
    section(kRigs, "Object Picker Rigs", [](QVObjectManipulator* o) { return dynamic_cast<QVRig*>(o) != nullptr; });
    return menu;
}

bool QVObjectPickerController::linkSceneNode(QVObjectManipulator* object)
{
    QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
    // Null, or an object without a root, writes 0. The channels must hold the new ID before the
    // two calls below, so that whatever those reach reads the new link.
    setEveryChannel(root ? root->getID() : 0);
    postNotification(0x8);
    channelChanged(pChan, currentTime(), 0);
    return true;
}
