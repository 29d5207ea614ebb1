// The canvas's context menus, edit commands, nudges and the space-bar
// quick switch of tools.

#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Talvex/Viewer/Tools/QVMagnifyTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <Vantrix/VxCamera.h>

#include <handlewick/HKOnScreenControl.h>
#include <paramlink/QVChannelBase.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>

#include <memory>
#include <optional>
#include <string>

namespace {

const KWUUID& menusEditToolID()
{
    // The static is filled on the first call, so the class name is looked up when the ID is first
    // needed and not while the program's globals are being set up.
    static const KWUUID id = QVToolClassID("QVEditTool");
    return id;
}

const KWUUID kQuickPanToolID{0x82347DC1u, 0xF82111D6u, 0x968D0003u, 0x93670732u};
const KWUUID kQuickMagnifyToolID{0x9922CCAEu, 0xF82111D6u, 0xB93D0000u, 0x33670732u};
const KWUUID kQuickTextToolID{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u};
const KWUUID kQuick3DTextToolID{0x784812EFu, 0xAA3147DCu, 0x9676C285u, 0x08C6314Bu};
const KWUUID kMenuRotoshapeOSCID{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
const KWUUID kMenuTransform3DOSCID{0xAF0C5FAEu, 0x1C7E4AC0u, 0x9D56F6D4u, 0xBE8D6AC9u};

/// A control or tool that takes commands (a responder too) answers one.
std::optional<bool> menuOfferCommand(HKOnScreenControl& control, const std::string& action, void* sender)
{
    // The order decides who answers. A tool that takes the command settles it alone, even with a
    // false result. Next come the three selection commands, each of which counts only when its
    // method returns true: a "delete:" for which deleteInOSC() returns false goes on to the
    // responder test below.
    if (auto* tool = dynamic_cast<QVTool*>(&control); tool && tool->takesEditCommand(action))
        return tool->performEditCommand(action);
    // The selection commands of the kit's controls.
    if ((action == "selectAll:" && control.selectAllInOSC()) || (action == "selectNone:" && control.selectNoneInOSC()) ||
        (action == "delete:" && control.deleteInOSC()))
        return true;
    auto* responder = dynamic_cast<ui::Responder*>(&control);
    if (!responder || !responder->respondsToCommand(action))
        return std::nullopt;
    // An empty optional above means the command is not this control's; a value here means it was
    // performed, and carries what perform() returned.
    return responder->perform(action, sender);
}

bool menuLeftButtonDown(const QVGLViewerOSC& viewer) { return viewer.isMouseDown(); }

// menuForEvent() hands out such a copy because addOnScreenControlMenuItems() inserts control items
// at the top of the menu it gets. Inserting them into the cached menu would pile up a new set at
// each right click.
std::shared_ptr<ui::Menu> menuCopyOf(const ui::Menu& menu)
{
    auto copy = std::make_shared<ui::Menu>(menu.title());
    for (const auto& item : menu.items())
        copy->addItem(item);
    return copy;
}

bool menuHiddenRoot(QVObjectManipulator* object)
{
    // A null object, or one without a root channel, counts as not hidden, so callers test the
    // object itself before they use it.
    QVChannelBase* root = object ? object->getRootChannel() : nullptr;
    return root && root->testFlag(2);
}

/// One submenu item for an effect, behaviour or mask: its name, the
/// selecting command and its identifier (the item's tag).
void menuAddObjectItem(ui::Menu& menu, QVObjectManipulator* object, const char* command, const CMTime& now,
                   ui::Responder* target)
{
    auto item = std::make_shared<ui::MenuItem>(object->getName().toUTF8(), command);
    item->setTarget(target);
    // The tag carries the object's ID, not a pointer: selectObjectByNumber() and
    // selectMaskByNumber() look the object up again, so an object that is gone by the time the
    // item is chosen is not found instead of being reached through an old address.
    item->setTag(static_cast<long>(object->getObjectID()));
    // An object that is not active at the given time is still listed, but its item is disabled.
    item->setEnabled(object->isActiveAtTime(now, true, true, true));
    menu.addItem(item);
}

} // namespace

// ---------------------------------------------------------------------------
// Menus

namespace {

/// The fixed items of the canvas's two context menus, by their main-menu
/// titles: the commands go along the window's responder chain, as the Edit
/// menu's do (null: a separator).
struct ContextMenuEntry {
    const char* titleKey;
    const char* command;
};

const ContextMenuEntry kObjectMenuItems[] = {
    {"Main Menu Cut", "cut:"},
    {"Main Menu Copy", "copy:"},
    {"Main Menu Paste", "paste:"},
    {"Main Menu Delete", "delete:"},
    {nullptr, nullptr},
    {"Main Menu Bring to Front", "bringToFront:"},
    {"Main Menu Send to Back", "sendToBack:"},
    {nullptr, nullptr},
    {"Main Menu Group", "group:"},
    {"Main Menu Ungroup", "ungroup:"},
};

const ContextMenuEntry kCanvasMenuItems[] = {
    {"Main Menu Paste", "paste:"},
    {"Main Menu Select All", "selectAll:"},
};

// N is taken from the array itself, so a table needs no end marker, and a null title can stand for
// a separator in the middle of it.
template <std::size_t N>
void menuAddFixedItems(ui::Menu& menu, const ContextMenuEntry (&entries)[N])
{
    for (const ContextMenuEntry& e : entries) {
        if (!e.titleKey)
            menu.addItem(ui::MenuItem::separator());
        else
            menu.addItem(QVLocalizedString(e.titleKey).toUTF8(), e.command);
    }
}

void menuAddSubmenu(ui::Menu& menu, const std::shared_ptr<ui::Menu>& submenu)
{
    // The item takes its title from the submenu and shares the menu object. The fill methods later
    // empty and refill that same object, so what they put in shows up under this item without the
    // parent menu being rebuilt.
    auto item = std::make_shared<ui::MenuItem>(submenu->title(), "");
    item->setSubmenu(submenu);
    menu.addItem(item);
}

} // namespace

ui::Menu& QVGLViewerOSC::objectContextMenu()
{
    // Built once and kept; only the contents of the four submenus change afterwards. Add fixed
    // entries to the table and not here, as the separator after them divides them from the
    // submenus.
    if (!_objectContextMenu) {
        _objectContextMenu = std::make_shared<ui::Menu>("Object");
        menuAddFixedItems(*_objectContextMenu, kObjectMenuItems);
        _objectContextMenu->addItem(ui::MenuItem::separator());
        // The submenus are filled from the selection each time the menu opens.
        objectBlendContextMenu();
        // These accessor calls are made for their side effect: each creates its menu member if it
        // is still null. menuAddSubmenu() reads the submenu's title at once, so without them the
        // lines below would dereference a null pointer.
        filtersContextMenu();
        behaviorsContextMenu();
        masksContextMenu();
        menuAddSubmenu(*_objectContextMenu, _objectBlendContextMenu);
        menuAddSubmenu(*_objectContextMenu, _filtersContextMenu);
        menuAddSubmenu(*_objectContextMenu, _behaviorsContextMenu);
        menuAddSubmenu(*_objectContextMenu, _masksContextMenu);
        // The items show the keys of their commands.
        WGCommandsController::sharedController().setMenuDelegateForCommandEditor(_objectContextMenu.get());
    }
    return *_objectContextMenu;
}

ui::Menu& QVGLViewerOSC::nonObjectContextMenu()
{
    if (!_nonObjectContextMenu) {
        _nonObjectContextMenu = std::make_shared<ui::Menu>("Canvas");
        menuAddFixedItems(*_nonObjectContextMenu, kCanvasMenuItems);
        WGCommandsController::sharedController().setMenuDelegateForCommandEditor(_nonObjectContextMenu.get());
    }
    return *_nonObjectContextMenu;
}

ui::Menu& QVGLViewerOSC::filtersContextMenu()
{
    if (!_filtersContextMenu)
        _filtersContextMenu = std::make_shared<ui::Menu>(QVLocalizedString("Canvas Menu Filters").toUTF8());
    return *_filtersContextMenu;
}

ui::Menu& QVGLViewerOSC::behaviorsContextMenu()
{
    if (!_behaviorsContextMenu)
        _behaviorsContextMenu = std::make_shared<ui::Menu>(QVLocalizedString("Canvas Menu Behaviors").toUTF8());
    return *_behaviorsContextMenu;
}

ui::Menu& QVGLViewerOSC::masksContextMenu()
{
    if (!_masksContextMenu)
        _masksContextMenu = std::make_shared<ui::Menu>(QVLocalizedString("Canvas Menu Masks").toUTF8());
    return *_masksContextMenu;
}

ui::Menu& QVGLViewerOSC::objectBlendContextMenu()
{
    if (!_objectBlendContextMenu)
        _objectBlendContextMenu = std::make_shared<ui::Menu>(QVLocalizedString("Canvas Menu Blend Mode").toUTF8());
    return *_objectBlendContextMenu;
}

// Picks a menu in a fixed order: the controls from the last to the first if the tool lets them
// handle the mouse, then the current tool, and for the edit tool a hit check in the scene. Returns
// null when there is no tool, when the left button is down, or when none of these gives a menu.
// Besides building the menu it can change the selection and hide the roving tip.
std::shared_ptr<ui::Menu> QVGLViewerOSC::menuForEvent(const ui::Event& e)
{
    QVTool* tool = currentTool();
    if (!tool || menuLeftButtonDown(*this))
        return nullptr;
    std::shared_ptr<ui::Menu> menu;
    bool decided = false;
    if (tool->handlesMousingInOnScreenControls())
        for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend() && !menu; ++it)
            menu = (*it)->menuForEvent(e);
    if (menu) {
        // decided means that the search is over, even with a null menu: a tool other than the edit
        // tool that offers no menu gets none, and the scene is not hit-checked for it.
        decided = true;
    } else if (tool->getClassID() != menusEditToolID()) {
        menu = tool->menuForEvent(e);
        decided = true;
    }
    if (!decided) {
        QVScene* scene = oscScene();
        auto* viewer = dynamic_cast<QVGLViewer*>(this);
        QVRenderState* state = viewer ? viewer->renderState() : nullptr;
        if (scene && viewer && state) {
            const KWVector2<float> film = viewer->filmCoords2DForEvent(&e);
            const KWPtr<VxCamera> camera = QVGLViewerBase::getCamera();
            QVSceneNode* hit = scene->hitCheck(film, *state, camera.get(), true, true);
            if (hit) {
                // The submenus show the selection from before the click.
                fillInBlendMenu();
                fillInBehaviorsFiltersAndMasksMenus();
                menu = menuCopyOf(objectContextMenu());
                // The selection changes only after the submenus were filled and the menu copied.
                // An object that is already selected is left alone, so a right click on one of
                // several selected objects keeps them all selected.
                if (!hit->isSelected()) {
                    scene->selectObject(hit, false, false);
                    postNotification(0x20, false);
                }
            } else {
                menu = menuCopyOf(nonObjectContextMenu());
                // A click beside the objects clears the selection, but posts the notification only
                // if there was something to clear.
                if (scene->isAnyObjectSelected()) {
                    scene->clearSelection();
                    postNotification(0x20, false);
                }
            }
            // This runs after the selection change above, so the controls on offer are asked for
            // with the clicked object already selected, unlike the submenus.
            if (menu)
                addOnScreenControlMenuItems(*menu);
        }
    }
    if (menu && QVHUDRovingTip::isTipUp())
        QVHUDRovingTip::hideTip();
    return menu;
}

void QVGLViewerOSC::addOnScreenControlMenuItems(ui::Menu& menu)
{
    std::vector<QVOnScreenControlComponent*> common;
    commonOnScreenControls(common);
    // No common control means no separator either, or the menu would begin with one.
    if (common.empty())
        return;
    const KWUUID current = currentOSCClass();
    std::size_t index = 0;
    for (QVOnScreenControlComponent* component : common) {
        auto item = std::make_shared<ui::MenuItem>(component->getDisplayName().toUTF8(), "controlMenuAction:");
        item->setTarget(this);
        item->setState(component->getClassID() == current ? ui::ControlState::on : ui::ControlState::off);
        // index counts up with each insertion, which keeps the controls in their given order ahead
        // of the fixed items. With two controls they land at 0 and 1, the separator at 2, and the
        // item that used to be first moves to 3.
        menu.insertItem(item, index++);
    }
    menu.insertItem(ui::MenuItem::separator(), index);
}

void QVGLViewerOSC::controlMenuAction(ui::MenuItem& item)
{
    std::vector<QVOnScreenControlComponent*> common;
    commonOnScreenControls(common);
    // Remembered so that choosing the control that is already current posts no notification at the
    // end.
    const KWUUID before = currentOSCClass();
    for (QVOnScreenControlComponent* component : common) {
        // The item carries no class ID, so the control is found again by its display name. This
        // must be the same string that addOnScreenControlMenuItems() used as title. The loop does
        // not stop at a match: if two components shared a name, the last would win.
        if (component->getDisplayName().toUTF8() != item.title())
            continue;
        setCurrentOSCClass(component->getClassID());
        // Bit 4 of the state is also read by resetCursorRects(): once it is set, the edit tool no
        // longer gets the special selection cursor there.
        setOSCState(getOSCState() | 4u);
        updateOnScreenControls();
        if (QVCanvasModule* module = canvasModule())
            module->updateToolbarState();
    }
    if (currentOSCClass() != before)
        postNotification(0x40, false);
}

void QVGLViewerOSC::fillInBlendMenu()
{
    // The document's key responder fills the blend modes of the selection
    // (the window's responder chain hears it).
    if (ui::Window* w = window())
        if (ui::Responder* r = w->firstResponder())
            if (ui::Responder* target = r->targetForCommand("blendMenuNeedsUpdate:"))
                target->perform("blendMenuNeedsUpdate:", &objectBlendContextMenu());
}

void QVGLViewerOSC::fillInBehaviorsFiltersAndMasksMenus()
{
    QVScene* scene = oscScene();
    if (!scene)
        return;
    // The loop counts the selection and keeps the last node seen, so the pointer is the one
    // selected node only when count is 1. With an empty selection it stays null, and the count
    // test keeps it from being used.
    QVSceneNode* only = nullptr;
    int count = 0;
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it) {
        only = *it;
        ++count;
    }
    if (count != 1 || !showOSCsForNode(only, true))
        return;
    const CMTime now = scene->getCurrentTime();
    ui::Menu& filters = filtersContextMenu();
    // The menu object lives on between openings, so it is emptied first; otherwise the items of
    // the last object would stay above the new ones.
    filters.removeAllItems();
    for (auto* effect : only->getEffects())
        if (auto* object = dynamic_cast<QVObjectManipulator*>(effect); object && !menuHiddenRoot(object))
            menuAddObjectItem(filters, object, "selectObjectByNumber:", now, this);
    ui::Menu& behaviors = behaviorsContextMenu();
    behaviors.removeAllItems();
    for (auto* behavior : only->getBehaviors())
        if (auto* object = dynamic_cast<QVObjectManipulator*>(behavior); object && !menuHiddenRoot(object))
            menuAddObjectItem(behaviors, object, "selectObjectByNumber:", now, this);
    if (only->hasMasks()) {
        ui::Menu& masks = masksContextMenu();
        masks.removeAllItems();
        for (auto it = only->masks_begin(); it != only->masks_end(); ++it)
            if (*it && !menuHiddenRoot(*it))
                menuAddObjectItem(masks, *it, "selectMaskByNumber:", now, this);
    }
}

void QVGLViewerOSC::selectObjectByNumber(ui::MenuItem& item)
{
    QVScene* scene = oscScene();
    // The cast turns the menu item's long back into the 32-bit ID that menuAddObjectItem() stored.
    // With no scene, or no object of that ID, the command does nothing.
    QVObjectManipulator* object = scene ? scene->getObject(static_cast<std::uint32_t>(item.tag())) : nullptr;
    if (!object)
        return;
    scene->selectObject(object, false, false);
    postNotification(0x20, false);
}

void QVGLViewerOSC::selectMaskByNumber(ui::MenuItem& item)
{
    QVScene* scene = oscScene();
    QVObjectManipulator* object = scene ? scene->getObject(static_cast<std::uint32_t>(item.tag())) : nullptr;
    if (!object)
        return;
    scene->selectObject(object, false, false);
    // The common controls are asked for after the mask has been selected. The rotoshape control
    // becomes current only if it is among them; otherwise the current control class stays as it
    // was.
    std::vector<QVOnScreenControlComponent*> common;
    commonOnScreenControls(common);
    for (QVOnScreenControlComponent* component : common)
        if (component->getClassID() == kMenuRotoshapeOSCID)
            setCurrentOSCClass(kMenuRotoshapeOSCID);
    postNotification(0x20, false);
}

// ---------------------------------------------------------------------------
// Menu validation and edit commands

namespace {

bool menuIsEditAction(const std::string& a)
{
    return a == "cut:" || a == "copy:" || a == "paste:" || a == "pasteAsPlainText:" || a == "duplicate:" ||
           a == "delete:" || a == "selectNone:";
}

} // namespace

// Decides whether a menu item is enabled. Edit commands ask the controls, then the tool, then the
// first responder beyond the canvas that knows the command. Undo and redo go straight to that
// responder chain. Commands not named here, "selectAll:" among them, count as valid.
bool QVGLViewerOSC::validateEditMenuItem(const std::string& action, ui::MenuItem* item)
{
    if (menuIsEditAction(action)) {
        // validateMenuItem() takes a reference, so a null item needs a temporary one that carries
        // the action. The responders further down still get the original pointer, null or not.
        ui::MenuItem probe(item ? item->title() : std::string(), action);
        const ui::MenuItem& asked = item ? *item : probe;
        // A control or the tool that enables the command decides.
        for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
            if ((*it)->validateMenuItem(asked))
                return true;
        // A tool that takes the command itself (the text tool while it edits
        // a text) decides, yes or no: the document behind it is not asked.
        if (QVTool* tool = currentTool(); tool && tool->takesEditCommand(action))
            return tool->validateMenuItem(asked);
        if (QVTool* tool = currentTool(); tool && tool->validateMenuItem(asked))
            return true;
        // The walk starts at nextResponder(), because starting at the canvas could find the canvas
        // itself. The first responder that knows the command gives the answer, even if it is no.
        for (ui::Responder* r = nextResponder(); r; r = r->nextResponder())
            if (r->respondsToCommand(action))
                return r->validate(action, item);
        return false;
    }
    if (action == "dummyToDisableMenuItem:")
        return false;
    if (action == "undo:" || action == "redo:") {
        for (ui::Responder* r = nextResponder(); r; r = r->nextResponder())
            if (r->respondsToCommand(action))
                return r->validate(action, item);
        return false;
    }
    return true;
}

bool QVGLViewerOSC::performSelectorOnFirstResponder(const std::string& action, void* sender)
{
    bool done = false;
    // Only the first responder beyond the canvas that knows the command is asked. Should its
    // perform() return false, the walk still ends there and false is returned.
    for (ui::Responder* r = nextResponder(); r; r = r->nextResponder())
        if (r->respondsToCommand(action)) {
            done = r->perform(action, sender);
            break;
        }
    // The module's flag is cleared whether or not a responder took the command.
    if (QVCanvasModule* module = canvasModule())
        module->setUpdateToolOnSelectionChanged(false);
    return done;
}

bool QVGLViewerOSC::performSelectorOnControlsOrFirstResponder(const std::string& action, void* sender)
{
    // The controls come first, so that a command meant for points or a part selected in a control
    // does not reach the document behind it. Only when none takes it does it go along the
    // responder chain.
    const bool taken = performSelectorOnControls([&](HKOnScreenControl& control) -> std::optional<bool> {
        return menuOfferCommand(control, action, sender);
    });
    if (taken)
        return true;
    return performSelectorOnFirstResponder(action, sender);
}

void QVGLViewerOSC::undo(void* sender)
{
    // Undo and redo skip the controls and the tool. They are held back during a press, as is
    // cut(), so that the document does not change under a drag; copy and the paste commands have
    // no such test.
    if (!menuLeftButtonDown(*this))
        performSelectorOnFirstResponder("undo:", sender);
}

void QVGLViewerOSC::redo(void* sender)
{
    if (!menuLeftButtonDown(*this))
        performSelectorOnFirstResponder("redo:", sender);
}

void QVGLViewerOSC::cut(void* sender)
{
    if (!menuLeftButtonDown(*this))
        performSelectorOnControlsOrFirstResponder("cut:", sender);
}

void QVGLViewerOSC::copy(void* sender) { performSelectorOnControlsOrFirstResponder("copy:", sender); }
void QVGLViewerOSC::paste(void* sender) { performSelectorOnControlsOrFirstResponder("paste:", sender); }
void QVGLViewerOSC::pasteAsPlainText(void* sender)
{
    performSelectorOnControlsOrFirstResponder("pasteAsPlainText:", sender);
}
void QVGLViewerOSC::duplicate(void* sender) { performSelectorOnControlsOrFirstResponder("duplicate:", sender); }
bool QVGLViewerOSC::offerSelectionCommandToControls(const std::string& action)
{
    // This offers the selection commands alone, without the tool and responder steps of
    // menuOfferCommand(). The action is compared first in each pair, so a control's delete or
    // select method is not run for another command.
    return performSelectorOnControls([&](HKOnScreenControl& control) -> std::optional<bool> {
        if ((action == "selectAll:" && control.selectAllInOSC()) ||
            (action == "selectNone:" && control.selectNoneInOSC()) || (action == "delete:" && control.deleteInOSC()))
            return true;
        return std::nullopt;
    });
}

void QVGLViewerOSC::selectAll(void* sender) { performSelectorOnControlsOrFirstResponder("selectAll:", sender); }
void QVGLViewerOSC::selectNone(void* sender) { performSelectorOnControlsOrFirstResponder("selectNone:", sender); }

void QVGLViewerOSC::deleteSelection(void* sender)
{
    performSelectorOnControlsOrFirstResponder("delete:", sender);
    // Done whether or not something was deleted, so that controls of an object that is gone do not
    // stay on the canvas.
    updateOnScreenControls();
}

bool QVGLViewerOSC::nudge(const std::string& action)
{
    if (performSelectorOnControls([&](HKOnScreenControl& control) -> std::optional<bool> {
            return menuOfferCommand(control, action, this);
        }))
        return true;
    // No control took it: the edit tool moves the selection by 1 view
    // pixel, or 10 for the big nudges.
    auto* edit = dynamic_cast<QVEditTool*>(currentTool());
    if (!edit)
        return false;
    // Big is told by the suffix: "nudgeUpBig:" ends in "Big:" and gives true, "nudgeUp:" ends in
    // "eUp:" and gives false. The direction below is a test of the prefix only, so one line serves
    // both forms.
    const bool big = action.size() > 4 && action.compare(action.size() - 4, 4, "Big:") == 0;
    if (action.rfind("nudgeUp", 0) == 0)
        return edit->nudgeUp(big);
    if (action.rfind("nudgeDown", 0) == 0)
        return edit->nudgeDown(big);
    if (action.rfind("nudgeLeft", 0) == 0)
        return edit->nudgeLeft(big);
    if (action.rfind("nudgeRight", 0) == 0)
        return edit->nudgeRight(big);
    return false;
}

void QVGLViewerOSC::toggleTool(const std::string& action)
{
    auto offer = [&] {
        return performSelectorOnControls([&](HKOnScreenControl& control) -> std::optional<bool> {
            return menuOfferCommand(control, action, this);
        });
    };
    // The first offer goes to the controls as they stand. If none takes the action, the control
    // class is switched, updateOnScreenControls() brings the controls in line with it, and the
    // same offer is made once more; a refusal the second time is ignored.
    if (offer())
        return;
    setCurrentOSCClass(kMenuTransform3DOSCID);
    updateOnScreenControls();
    if (QVCanvasModule* module = canvasModule())
        module->updateToolbarState();
    offer();
}

// ---------------------------------------------------------------------------
// The quick switch

bool QVGLViewerOSC::quickSwitchToolEvent(const ui::Event& e)
{
    QVTool* tool = currentTool();
    // While one of the two text tools is current the quick switch stays out of the way, so a space
    // goes on to the text tool.
    if (tool && (tool->getClassID() == kQuickTextToolID || tool->getClassID() == kQuick3DTextToolID))
        return false;
    const ui::Application* app = ui::Application::shared();
    const bool spaceHeld = app && app->isSpaceDown();
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    // engaged says whether the event concerns the quick switch at all. Mouse presses and modifier
    // changes need the space bar held; a key-up needs a tool waiting to come back.
    bool engaged = false;
    bool spaceKeyDown = false;
    switch (e.type) {
    case ui::EventType::leftMouseDown:
    case ui::EventType::rightMouseDown:
    case ui::EventType::flagsChanged:
    case ui::EventType::otherMouseDown:
        engaged = spaceHeld;
        break;
    case ui::EventType::keyDown:
    case ui::EventType::keyUp: {
        if (e.charactersIgnoringModifiers.empty() || e.charactersIgnoringModifiers[0] != ' ')
            return false;
        if (e.type == ui::EventType::keyUp) {
            engaged = lastTool() != nullptr;
        } else {
            spaceKeyDown = true;
            // A first plain space press does not switch tools: it stays free for the command bound
            // to the key. The switch begins with the key's repeat, with command held, or with a
            // mouse press or modifier change while space is down.
            engaged = command || e.isARepeat;
            // Whoever the space press turns out to belong to, the key command
            // bound to it does not run its up action when the key comes up.
            WGCommandsController& commands = WGCommandsController::sharedController();
            if (const std::shared_ptr<const WGCommand> bound = commands.commandForEvent(e))
                commands._setCanPerformKeyUp(*bound, false);
        }
        break;
    }
    default:
        return false;
    }
    if (!engaged)
        return false;
    // During a mouse press the event is taken but the tool stays, so a drag is not handed from one
    // tool to another half way.
    if (_isMouseDown)
        return true;
    if (e.type == ui::EventType::keyUp) {
        undoQuickSwitchToTool();
        return true;
    }
    // The target is chosen again at each event. Pressing command while space is held sends a
    // modifier change that swaps the pan tool for the magnify tool.
    const KWUUID& target = command ? kQuickMagnifyToolID : kQuickPanToolID;
    bool switched = false;
    if (!tool || tool->getClassID() != target) {
        // Undo comes first because quickSwitchToToolID() does nothing while a last tool is stored;
        // this also keeps the user's own tool, not the pan tool, as the one to return to. The
        // local tool pointer may be stale after this call and must not be used again.
        undoQuickSwitchToTool();
        quickSwitchToToolID(target);
        switched = true;
        if (command)
            if (auto* magnify = dynamic_cast<QVMagnifyTool*>(currentTool()))
                magnify->setSpacebarMode(true, (e.modifierFlags & ui::kOptionKeyMask) != 0);
    }
    // True means that the event is used up. A space press with command counts as used even when
    // the target tool was already current.
    return switched || (spaceKeyDown && command);
}

void QVGLViewerOSC::quickSwitchToToolID(const KWUUID& classID)
{
    if (lastTool())
        return;
    // Held by shared pointer and stored as the last tool before the new one is set, so the
    // replaced tool stays alive until undoQuickSwitchToTool() brings it back.
    std::shared_ptr<QVTool> current = currentToolShared();
    if (QVCanvasModule* module = canvasModule()) {
        module->setLastTool(current);
        module->setCurrentToolID(classID, nullptr, false);
    } else {
        _ownLastTool = current;
        setCurrentToolID(classID);
    }
    // The hit control belongs to the old tool's view of the canvas: its active part is reset while
    // the pointer is still at hand, then the hit is forgotten.
    if (_pHitControl)
        _pHitControl->setActivePart(0);
    _pHitControl = nullptr;
    _hitActivePart = 0;
    postRedisplay();
}

void QVGLViewerOSC::undoQuickSwitchToTool()
{
    if (!lastTool())
        return;
    // The local shared pointer takes over the tool before the stored one is cleared, so the tool
    // lives on until it is current again.
    std::shared_ptr<QVTool> last;
    if (QVCanvasModule* module = canvasModule()) {
        last = module->getLastToolShared();
        module->setLastTool(nullptr);
    } else {
        last = _ownLastTool;
        _ownLastTool.reset();
    }
    // The tool comes back with notify false. In a viewer without a canvas module this leaves out
    // endWithDocument() on the temporary tool and the document's notification.
    setCurrentTool(last, false);
    // A fresh hit check where the pointer is now.
    ui::Event moved;
    moved.type = ui::EventType::mouseMoved;
    if (auto* viewer = dynamic_cast<QVGLViewer*>(this))
        moved.locationInWindow = viewer->pointerLocationInWindow();
    mouseMoved(moved);
    invalidateCursorRects();
    postRedisplay();
}

// ---------------------------------------------------------------------------
// The pointer while a camera tool drags

void QVGLViewerOSC::hideAndDetachCursor()
{
    // The flag keeps the cursor stack balanced: each hide pushes one cursor and
    // showAndReattachCursor() pops one, so a second hide in a row must not push again.
    if (_cursorIsHiddenAndDetached)
        return;
    _cursorIsHiddenAndDetached = true;
    // The pointer stays where the press was; the mouse keeps reporting deltas.
    if (auto* viewer = dynamic_cast<QVGLViewer*>(this))
        _cursorDetachPoint = viewer->lastMouseLocationInWindow();
    if (ui::Application* app = ui::Application::shared()) {
        app->pushCursor("none");
        app->setPointerDetached(true);
    }
}

void QVGLViewerOSC::showAndReattachCursor()
{
    if (!_cursorIsHiddenAndDetached)
        return;
    _cursorIsHiddenAndDetached = false;
    if (ui::Application* app = ui::Application::shared()) {
        // Undoes hideAndDetachCursor() in reverse: the pointer is attached again before the former
        // cursor comes back. checkStates() also calls this on a later mouse move.
        app->setPointerDetached(false);
        app->popCursor();
    }
}
