/*
 * Decides how a parameter row's animation cell shows its state, fills the cell's menu and carries
 * out the chosen command on the scene. The menu builders attach a command string, and often a raw
 * object pointer, to an item; performCommand() later matches the string, casts the pointer back
 * and calls the action. The actions start from _pChan, reach the scene through the channel's
 * object and node, and return quietly when a link they need is absent. Preset items point into a
 * presets map that _presetsOwner holds, so that member has to outlive the menu's use. At the end,
 * the indicator picks a registered cell for a channel or falls back to this one.
 */
#include <Talvex/UI/QVYtAnimStatusCell.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/Factories/QVChannelFont_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <paneline/QVUIComponents.h>

#include <paneline/QVViewController.h>
#include <paneline/YNAnimController.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Contourkit/QVChannelShape.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2DOverRange.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVFactory.h>
#include <ui/Menu.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

/// "%@" replaced in turn by each part.
std::string filled(std::string format, std::initializer_list<std::string> parts)
{
    // With the format "%@: %@" and the parts "Box" and "Fade", the first pass gives "Box: %@" and
    // the second "Box: Fade". Parts beyond the last placeholder are dropped, and placeholders
    // beyond the last part stay in the text.
    for (const std::string& part : parts) {
        const std::size_t at = format.find("%@");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, part);
    }
    return format;
}

// Null passes through: no channel, no owning object or no node gives null, so callers test only
// the result.
QVSceneNode* nodeOf(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    return object ? object->getSceneNode() : nullptr;
}

/// The inspector module of the project window of the scene's document.
QVInspectorModule* inspectorOf(QVScene* scene)
{
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return nullptr;
    // A document may have several windows. Those without a main inspector are skipped and the
    // first one found is used, so callers must still allow for null.
    for (QVProjectWindowController* window : QVProjectWindowController::controllersOfDocument(document->getObjCDocument()))
        if (QVInspectorModule* inspector = window->mainInspectorModule())
            return inspector;
    return nullptr;
}

/// The Stop behaviour of the behaviours bundle.
constexpr KWUUID kCellStopBehaviorClassID{0x9F94E4B0u, 0xA66E11D7u, 0xA13D0003u, 0x9366FB58u};
/// A plug-in bundle's nested node and the particle emitter: a published
/// parameter of theirs is revealed on the object that holds them.
constexpr KWUUID kCellNestedNodeClassID{0xDAB733BBu, 0x21AB47E0u, 0x8874D786u, 0xD2FDDDC9u};
constexpr KWUUID kCellEmitterClassID{0xCAF198BDu, 0xB7C34DCCu, 0xB8AF6EBBu, 0x4F382AE3u};
/// The text framework's character style: a selection of text spans
/// several styles, and the cell stands for the same parameter of each.
constexpr KWUUID kCellTextStyleClassID{0x044BEBA5u, 0xAD3211D7u, 0xAC9B0003u, 0x93833F6Au};
/// The text framework's font channel (the core's is QVChannelFont_Factory).
constexpr KWUUID kCellTextFontChannelClassID{0x8EAFB077u, 0xE84C45E1u, 0x996A8303u, 0x3A3A2C49u};

// With kindOf the factory's class chain counts, so derived classes match too; without it the class
// ID has to be identical. A null object, or one without a factory, matches nothing.
bool cellFactoryIs(const QVFactoryBase* object, const KWUUID& id, bool kindOf)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && (kindOf ? factory->isKindOfClass(id) : factory->getClassID() == id);
}

bool isFontChannel(const QVChannelBase* channel)
{
    return cellFactoryIs(channel, QVChannelFont_Factory::kClassID, false) ||
           cellFactoryIs(channel, kCellTextFontChannelClassID, false);
}

} // namespace

QVYtAnimStatusCell::QVYtAnimStatusCell() = default;
QVYtAnimStatusCell::~QVYtAnimStatusCell() = default;

// Looked up on each call rather than stored, so it follows _pChan. Null when the channel is unset
// or its object has no node; the actions that change the scene check for this first.
QVScene* QVYtAnimStatusCell::scene() const
{
    QVSceneNode* node = nodeOf(_pChan);
    return node ? node->getScene() : nullptr;
}

// The base class works out the keyframe state first, and this override then replaces it where a
// rig or behaviour is involved. The order matters because the switch below reads the state the
// base has just set.
void QVYtAnimStatusCell::updateState(QVViewController* controller)
{
    QVAnimStatusCell::updateState(controller);
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    if (!channel)
        return;
    // A rig wins over behaviours: the return keeps a rigged channel from being shown as merely
    // behaviour-driven.
    if (QVRigWidget::IsChannelRigged(channel)) {
        setAnimState(kRiggedState);
        return;
    }
    if (!QVBehavior::IsChannelAffectedByBehaviors(channel, false))
        return;
    // The keyframe state is folded into the behaviour state instead of being lost: 4 becomes
    // kBehaviorRecordState, 3 becomes kBehaviorMixedState, and other values become the plain
    // kBehaviorState.
    switch (animState()) {
    case 4: setAnimState(kBehaviorRecordState); break;
    case 3: setAnimState(kBehaviorMixedState); break;
    default: setAnimState(kBehaviorState); break;
    }
}

std::string QVYtAnimStatusCell::enableAnimMenuImage() const
{
    // The cast limits the behaviour image to channels of type QVChannel; a _pChan of another kind,
    // or null, gets the base class's image.
    if (dynamic_cast<QVChannel*>(_pChan) && QVBehavior::IsChannelAffectedByBehaviors(_pChan, false))
        return behaviorMenuImage();
    return QVAnimStatusCell::enableAnimMenuImage();
}

// Builds the menu from top to bottom and can stop early in two places: after the
// published-parameter items when a project node is selected, and after the widget items when the
// driving rig widget is itself selected. Whatever is added further down is absent in those cases.
void QVYtAnimStatusCell::addCustomMenuItems(ui::Menu& menu)
{
    if (!_pChan)
        return;
    // Animation on or off.
    if (allChansKeyframable() == 1 && allChansKeyframed() == 1)
        menu.addItem(QVLocalizedUTF8("Anim Menu Disable Animation"), "disableAnimationForCell:");
    else
        menu.addItem(QVLocalizedUTF8("Anim Menu Enable Animation"), "enableAnimationForCell:");
    menu.addItem(ui::MenuItem::separator());
    // The project's own parameters: the published-parameter items only.
    QVScene* s = scene();
    // Looks only at root nodes. One selected project node is enough to switch to the short menu.
    if (s)
        for (QVSceneNode* root : s->getRootNodes())
            if (root && root->isSelected() && dynamic_cast<QVProjectNode*>(root)) {
                addPublishedChanMenuItems(menu);
                return;
            }
    // The behaviours that drive the channel, the last first.
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(_pChan, behaviors, true);
    QVSceneNode* own = nodeOf(_pChan);
    bool listed = false;
    bool rigDrives = false;
    // Walks the list backwards, so the last behaviour heads the menu. Disabled and null entries
    // are left out.
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it) {
        QVBehavior* behavior = *it;
        if (!behavior || !behavior->isEnabled(false, true))
            continue;
        // Rig behaviours get reveal and remove items instead of a "showBehavior:" item. A true
        // result means the widget is selected, and the menu ends there.
        if (auto* rig = dynamic_cast<QVRigBehavior*>(behavior)) {
            if (addGoToAndRemoveWidgetMenuItem(menu, rig))
                return;
            // Remembered so that a channel already driven by a rig isn't offered the add-to-rig
            // menu further down.
            rigDrives = rigDrives || rig->isEnabled(false, true);
            continue;
        }
        QVSceneNode* owner = behavior->getOwner();
        const std::string name = behavior->getName().toUTF8();
        // A behaviour on the channel's own node, or one without an owner, is listed by name alone.
        // One that sits on another node has that node's name put in as well, so that behaviours
        // with the same name can be told apart.
        const std::string title =
            owner == own || !owner ? name : filled(QVLocalizedUTF8("HUD Title Format"), {owner->getName().toUTF8(), name});
        ui::MenuItem& item = menu.addItem(title, "showBehavior:");
        item.setRepresentedObject(behavior);
        listed = true;
    }
    // The separator depends on a listed behaviour, since the loop may have skipped all of them or
    // met only rig behaviours.
    if (listed)
        menu.addItem(ui::MenuItem::separator());
    // Parameter behaviours to apply.
    if (!dynamic_cast<QVChannelShape*>(_pChan))
        addApplyBehaviorMenu(menu);
    // Rig widgets.
    if (!rigDrives)
        addAddToRigMenu(menu);
    // Publishing.
    QVChannelBase* target = publishChannelForChannel(_pChan);
    // Computed once, because it decides both whether the item appears and whether it reads publish
    // or unpublish. The command is "publish:" either way; publish() works out the direction again
    // when it runs.
    const bool all = areAllSubchannelsPublished();
    bool add = true;
    if (all && isChanDescendantOfPublishedGradient(target))
        add = isFontChannel(target); // a gradient published as a whole publishes its parts
    if (add) {
        ui::MenuItem& item =
            menu.addItem(QVLocalizedUTF8(all ? "Inspector Unpublish Channel" : "Inspector Publish Channel"), "publish:");
        // An unsuitable channel keeps its item, greyed out.
        item.setEnabled(validatePublish());
        menu.addItem(ui::MenuItem::separator());
    }
}

// The short menu for a selected project node. Unlike the full menu, it doesn't disable the publish
// item, so the check in performCommand() is what stops an unsuitable channel.
void QVYtAnimStatusCell::addPublishedChanMenuItems(ui::Menu& menu)
{
    menu.addItem(QVLocalizedUTF8("Publish Reveal Original Parameter"), "revealOriginalPublishedParameter:");
    menu.addItem(QVLocalizedUTF8(areAllSubchannelsPublished() ? "Publish Remove Channel" : "Publish Add Channel"), "publish:");
    menu.addItem(ui::MenuItem::separator());
}

// Each branch casts the represented object to the type that the matching menu builder stored. The
// pointer travels as void*, so the compiler can't catch a mismatch: when an item's stored type
// changes, change the cast here with it. Strings not matched here, such as
// "enableAnimationForCell:", go to the base class. True means the command was recognised, even if
// the action had nothing to do.
bool QVYtAnimStatusCell::performCommand(const std::string& command, const ui::MenuItem* item)
{
    if (command == "publish:") {
        if (validatePublish())
            publish();
        return true;
    }
    if (command == "showBehavior:") {
        showBehavior(item ? static_cast<QVBehavior*>(item->representedObject()) : nullptr);
        return true;
    }
    void* represented = item ? item->representedObject() : nullptr;
    if (command == "applyBehavior:") {
        applyBehavior(item);
        return true;
    }
    if (command == "addCheckboxToRig:" || command == "addPopUpToRig:" || command == "addSliderToRig:") {
        // The widget kinds are passed on as plain numbers: checkbox 1, pop-up 2, slider 3. The
        // last is the fallback, which is sound because the enclosing test admits just these three
        // commands.
        const unsigned type = command == "addCheckboxToRig:" ? 1 : command == "addPopUpToRig:" ? 2 : 3;
        addWidgetTypeToRig(type, static_cast<QVRig*>(represented));
        return true;
    }
    if (command == "addToWidget:") {
        addToWidget(static_cast<QVRigWidget*>(represented));
        return true;
    }
    if (command == "removeFromWidget:") {
        removeFromWidget(static_cast<QVRigBehavior*>(represented));
        return true;
    }
    if (command == "showWidget:") {
        showWidget(static_cast<QVRigWidget*>(represented));
        return true;
    }
    if (command == "revealTargetRiggedParameter:") {
        revealTargetRiggedParameter();
        return true;
    }
    if (command == "revealOriginalPublishedParameter:") {
        revealOriginalPublishedParameter();
        return true;
    }
    return QVAnimStatusCell::performCommand(command, item);
}

void QVYtAnimStatusCell::addApplyBehaviorMenu(ui::Menu& menu)
{
    if (!_pChan)
        return;
    addApplyBehaviorMenu(menu, QVLibraryModule::getPresets(QVLibraryModule::kSingleChannelBehaviorType, KWUUID()));
}

// Takes ownership of the presets. Any early return frees them and leaves _presetsOwner as it was.
void QVYtAnimStatusCell::addApplyBehaviorMenu(ui::Menu& menu, std::unique_ptr<QVLibraryPresetsMap> presets)
{
    // Plain folders are refused, but a compound channel is a folder that can take a behaviour as a
    // whole.
    if (!_pChan || (_pChan->isFolder() && !dynamic_cast<QVCompoundChannel*>(_pChan)) || _pChan->testFlag(0x100))
        return;
    // The over-range channels (their ranges are what behaviours would drive).
    if (dynamic_cast<QVChannelPercentOverRange*>(_pChan) || dynamic_cast<QVChannel2DOverRange*>(_pChan))
        return;
    if (!presets || presets->empty())
        return;
    auto* value = dynamic_cast<QVChannel*>(_pChan);
    // A single channel answers for itself; other kinds ask about the cell's channels together. Any
    // nonzero answer will do here, whereas the enable/disable item in addCustomMenuItems() insists
    // on exactly 1.
    const bool keyframable = value ? value->isKeyframable() : allChansKeyframable() != 0;
    // Stored before the submenu is built, because its items will hold pointers to entries inside
    // this map. Assigning a new owner drops the cell's hold on the previous map, so items from an
    // earlier menu mustn't be used after this.
    _presetsOwner = std::make_shared<QVLibraryPresetsMapOwnershipWrapper>(std::move(presets));
    auto item = std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Inspector Add Parameter Behavior"), std::string());
    item->setSubmenu(newMenuForPresets(*_presetsOwner->presets()));
    item->setEnabled(keyframable);
    item->setRepresentedObject(_presetsOwner.get());
    menu.addItem(item);
    menu.addItem(ui::MenuItem::separator());
}

// Mirrors the presets tree as nested menus, calling itself for each group and keeping only the
// presets that can act on the channel. The items carry the address of their map entry, not a copy,
// so the presets have to stay alive and unchanged while the menu is in use.
std::shared_ptr<ui::Menu> QVBehaviorPresetsMenuForChannel(const QVLibraryPresetsMap& presets,
                                                          QVChannelBase* channel, const std::string& command,
                                                          bool dropEmptyGroups)
{
    auto menu = std::make_shared<ui::Menu>(std::string());
    for (const auto& [name, datum] : presets.map()) {
        if (datum.submap()) {
            std::shared_ptr<ui::Menu> submenu =
                QVBehaviorPresetsMenuForChannel(*datum.submap(), channel, command, dropEmptyGroups);
            // If neither of a group's two presets suits the channel, its submenu is empty: with
            // dropEmptyGroups the group vanishes, without it the group stays and opens on nothing.
            // The test comes after the recursion, so a group holding only dropped groups is
            // dropped as well.
            if (dropEmptyGroups && submenu->items().empty())
                continue;
            auto group = std::make_shared<ui::MenuItem>(name.toUTF8(), std::string());
            group->setState(ui::ControlState::off);
            group->setSubmenu(submenu);
            menu->addItem(group);
            continue;
        }
        // The preset is loaded just to ask its factory whether it fits the channel. The list is
        // released at the end of this pass, which is why the item keeps the entry and applying the
        // preset loads it again.
        std::unique_ptr<QVPasteList> loaded = QVLibraryModule::getObjectForPreset(&datum);
        QVFactoryBase* object = loaded && !loaded->empty() && loaded->at(0) ? loaded->at(0)->getObject() : nullptr;
        // Parameter behaviours' factories are behaviour factories that say
        // which channels they act on.
        auto* factory = object ? dynamic_cast<QVBehaviorFactory*>(object->getFactory()) : nullptr;
        if (!factory || !factory->canApplyToChannel(channel))
            continue;
        ui::MenuItem& item = menu->addItem(name.toUTF8(), command);
        item.setState(ui::ControlState::off);
        // The represented object is a non-const pointer, so const is cast away for storage;
        // applyBehavior() puts it back when it reads the entry.
        item.setRepresentedObject(const_cast<QVLibraryPresetsMapDatum*>(&datum));
    }
    return menu;
}

QVSingleChannelBehavior* QVCopyParameterBehaviorPreset(const QVLibraryPresetsMapDatum* datum)
{
    // The loaded list goes in every case; the copy is the caller's.
    std::unique_ptr<QVPasteList> loaded = datum ? QVLibraryModule::getObjectForPreset(datum) : nullptr;
    // Insists on exactly one object. A preset holding two behaviours is refused as a whole rather
    // than applied in part, and the caller gets null.
    if (!loaded || loaded->size() != 1 || !loaded->at(0))
        return nullptr;
    auto* source = dynamic_cast<QVSingleChannelBehavior*>(loaded->at(0)->getObject());
    auto* factory = source ? dynamic_cast<QVBehaviorFactory*>(source->getFactory()) : nullptr;
    if (!factory)
        return nullptr;
    // Returns a copy because the source goes away with the loaded list at the end of this
    // function.
    return dynamic_cast<QVSingleChannelBehavior*>(factory->createBehaviorCopy(source, 0));
}

// Moves the start to now and shortens the duration by the time already passed, so the end stays
// put. With a start of 2 s, a duration of 10 s and now at 5 s, 3 s have passed, 7 s remain, and
// the end is still 12 s. Returns false, changing nothing, for other behaviours and for one that
// has no owner yet.
bool QVStartStopBehaviorNow(QVSingleChannelBehavior* behavior, const CMTime& now)
{
    if (!cellFactoryIs(behavior, kCellStopBehaviorClassID, false) || !behavior->getOwner())
        return false;
    const KWTimeRange extent = behavior->getTimeExtent();
    CMTime duration = KW_CMTimeSaferSubtract(extent.duration, KW_CMTimeSaferSubtract(now, extent.start));
    const CMTime frame = behavior->getFrameDuration();
    // Past the old end the remainder is negative: in the same example, now at 15 s leaves 10 - 13
    // = -3 s. It is raised to one frame, provided the frame duration is valid.
    if (CMTIME_IS_VALID(frame) && CMTimeCompare(duration, frame) < 0)
        duration = frame;
    behavior->getRootChannel()->setTimeExtent(KWTimeRange(now, duration), false);
    return true;
}

std::shared_ptr<ui::Menu> QVYtAnimStatusCell::newMenuForPresets(const QVLibraryPresetsMap& presets)
{
    auto* value = dynamic_cast<QVChannel*>(_pChan);
    const bool keyframable = value ? value->isKeyframable() : allChansKeyframable() != 0;
    // An empty menu rather than null, so the caller can attach it without a check. Boolean
    // channels get no presets even when they are keyframable.
    if (!_pChan || !keyframable || dynamic_cast<QVChannelBool*>(_pChan))
        return std::make_shared<ui::Menu>();
    return QVBehaviorPresetsMenuForChannel(presets, _pChan, "applyBehavior:", false);
}

// Copies the preset before touching undo or the row, so a preset that can't be used leaves no
// empty undo step behind. From there on the order is fixed: record undo, announce the change,
// attach, adjust the time, select, then close the change.
void QVYtAnimStatusCell::applyBehavior(const ui::MenuItem* item)
{
    QVSceneNode* node = nodeOf(_pChan);
    QVScene* s = scene();
    auto* datum = item ? static_cast<const QVLibraryPresetsMapDatum*>(item->representedObject()) : nullptr;
    if (!_pChan || !node || !s || !datum)
        return;
    // 1, 2. A copy of the one parameter behaviour of the preset.
    QVSingleChannelBehavior* behavior = QVCopyParameterBehaviorPreset(datum);
    if (!behavior)
        return;
    // One undo step.
    node->addToUndo(QVLocalizedString("Undo Drop"), 0);
    // A 3D compound whose components are excluded by default.
    auto* folder = dynamic_cast<QVChannelFolder*>(_pChan);
    // All three conditions have to hold; otherwise the copy keeps the exclude flags it got from
    // the preset.
    if (folder && QVSingleChannelBehavior::Is3DCompoundChannel(_pChan) && folder->testFoldFlag(0x4))
        behavior->setExcludeFlags(QVSingleChannelBehavior::GetDefaultExcludeFlagsForChan(_pChan));
    // The row hears of the change; the behaviour goes on.
    const CMTime now = s->getCurrentTime();
    if (_pViewCtlr) {
        _pViewCtlr->aboutToChangeController();
        _pViewCtlr->aboutToChangeChannel();
        updateState(_pViewCtlr);
    }
    // Has to come before the Stop adjustment below, which does nothing for a behaviour without an
    // owner.
    behavior->addToChannel(_pChan);
    // A Stop starts now and keeps its end.
    QVStartStopBehaviorNow(behavior, now);
    // Selected and shown.
    s->selectObject(behavior, false, false);
    s->postNotification(0x30);
    if (_pViewCtlr) {
        _pViewCtlr->channelChanged(_pChan, now, 0);
        // The row's capture opened above closes here: left open, every later
        // edit would join this step.
        _pViewCtlr->didChangeChannel();
    }
    if (QVInspectorModule* inspector = inspectorOf(s))
        inspector->showBehavior(behavior);
}

// Offers a new rig first, then a submenu for each rig in the scene. Each submenu ends with the
// same three new-widget items, and the rig attached to them tells performCommand() where the
// widget goes.
void QVYtAnimStatusCell::addAddToRigMenu(ui::Menu& menu)
{
    if (!_pChan || !QVRigWidget::CanRigChannel(_pChan))
        return;
    const auto newWidgetItems = [](ui::Menu& into, QVRig* rig) {
        const char* const items[][2] = {{"Inspector Add To New Checkbox Widget", "addCheckboxToRig:"},
                                        {"Inspector Add To New Pop-up Widget", "addPopUpToRig:"},
                                        {"Inspector Add To New Slider Widget", "addSliderToRig:"}};
        for (const auto& entry : items)
            into.addItem(QVLocalizedUTF8(entry[0]), entry[1]).setRepresentedObject(rig);
    };
    auto rigs = std::make_shared<ui::Menu>();
    // A new rig.
    auto fresh = std::make_shared<ui::Menu>();
    // The null rig is a signal: addWidgetTypeToRig() takes it to mean that a rig has to be created
    // first.
    newWidgetItems(*fresh, nullptr);
    auto freshItem = std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Inspector Create New Rig"), std::string());
    freshItem->setSubmenu(fresh);
    rigs->addItem(freshItem);
    // Each rig of the scene, in scene order.
    if (QVScene* s = scene())
        for (auto it = s->begin_all(); it != s->end_all(); ++it) {
            auto* rig = dynamic_cast<QVRig*>(*it);
            if (!rig)
                continue;
            auto sub = std::make_shared<ui::Menu>();
            bool any = false;
            for (std::uint32_t i = 0; i < rig->numberOfDescendants(); ++i) {
                auto* widget = dynamic_cast<QVRigWidget*>(rig->getDescendantAtIndex(i));
                // A widget whose value channel is this very channel is left out, so the menu never
                // offers to let a widget drive itself.
                if (!widget || widget->getValueChannel() == _pChan)
                    continue;
                sub->addItem(filled(QVLocalizedUTF8("Inspector Add To Existing Widget Format"), {widget->getName().toUTF8()}),
                             "addToWidget:")
                    .setRepresentedObject(widget);
                any = true;
            }
            // A rig with no widget to offer gets just the three new-widget items, without a
            // leading separator.
            if (any)
                sub->addItem(ui::MenuItem::separator());
            newWidgetItems(*sub, rig);
            auto rigItem = std::make_shared<ui::MenuItem>(rig->getName().toUTF8(), std::string());
            rigItem->setSubmenu(sub);
            rigs->addItem(rigItem);
        }
    // All under one item.
    auto item = std::make_shared<ui::MenuItem>(QVLocalizedUTF8("Inspector Add To Rig"), std::string());
    item->setSubmenu(rigs);
    menu.addItem(item);
    menu.addItem(ui::MenuItem::separator());
}

// Adds the items for one rig behaviour and returns whether its widget is selected, which tells
// addCustomMenuItems() to stop. With the widget selected, the first item leads to the rigged
// parameter; otherwise it leads to the widget. Without a widget nothing is added and the result is
// false.
bool QVYtAnimStatusCell::addGoToAndRemoveWidgetMenuItem(ui::Menu& menu, QVRigBehavior* behavior)
{
    QVRigWidget* widget = behavior ? behavior->getWidget() : nullptr;
    if (!widget)
        return false;
    const std::string name = widget->getName().toUTF8();
    const bool selected = widget->isSelected();
    if (selected)
        menu.addItem(QVLocalizedUTF8("Inspector Reveal Rig Target Parameter"), "revealTargetRiggedParameter:");
    else
        menu.addItem(filled(QVLocalizedUTF8("Inspector Reveal Rig Widget Format"), {name}), "showWidget:")
            .setRepresentedObject(widget);
    menu.addItem(filled(QVLocalizedUTF8("Inspector Remove From Widget"), {name}), "removeFromWidget:")
        .setRepresentedObject(behavior);
    menu.addItem(ui::MenuItem::separator());
    return selected;
}

void QVYtAnimStatusCell::addWidgetTypeToRig(unsigned type, QVRig* rig)
{
    QVScene* s = scene();
    if (!_pChan || !s)
        return;
    // Comes before the rig is changed, as it does in addToWidget() and removeFromWidget(); keep it
    // ahead of the edit.
    if (_pViewCtlr)
        _pViewCtlr->abortAndWait();
    if (rig) {
        rig->addChannelToNewWidget(_pChan, type);
        return;
    }
    QVDocument* document = s->getDocument();
    if (!document)
        return;
    // The group makes the new rig and its first widget a single undo step. The end call sits
    // outside the test for a created rig, so the group is closed even when no rig could be made.
    document->beginUndoGroup(QVLocalizedString("Undo Add Rig"));
    if (QVRig* made = QVRig::AddNewRigToDocument(document))
        made->addChannelToNewWidget(_pChan, type);
    document->endUndoGroup();
}

void QVYtAnimStatusCell::addToWidget(QVRigWidget* widget)
{
    QVScene* s = scene();
    if (!_pChan || !widget || !s)
        return;
    if (_pViewCtlr)
        _pViewCtlr->abortAndWait();
    widget->addChannel(_pChan, nullptr);
    s->postNotification(0x10);
}

void QVYtAnimStatusCell::removeFromWidget(QVRigBehavior* behavior)
{
    // Fetched before the deletion, so the notification at the end doesn't depend on the behaviour.
    QVScene* s = scene();
    if (!_pChan || !behavior || !s)
        return;
    if (_pViewCtlr)
        _pViewCtlr->abortAndWait();
    // Undo has to be recorded while the behaviour is still in place; after the deletion there
    // would be nothing left to capture.
    behavior->addToUndo(QVLocalizedString("Inspector Undo Remove From Widget"), 2);
    behavior->deleteThis(behavior->getRootChannel());
    s->postNotification(0x80010);
}

// Takes the scene from the widget, not from the channel as the other actions do, because the
// widget is what gets selected.
void QVYtAnimStatusCell::showWidget(QVRigWidget* widget)
{
    QVScene* s = widget ? widget->getScene() : nullptr;
    if (!_pChan || !s)
        return;
    s->selectObject(widget, false, false);
    if (QVInspectorModule* inspector = inspectorOf(s))
        inspector->showObjectTab();
    s->postNotification(0x20);
}

void QVYtAnimStatusCell::revealTargetRiggedParameter()
{
    QVScene* s = scene();
    QVObjectManipulator* object = _pChan ? _pChan->getObjectManipulator() : nullptr;
    if (!object || !s)
        return;
    // Selects the channel's object before asking the inspector for the channel, so that the
    // inspector is already turned to the right object.
    s->selectObject(object, false, false);
    if (QVInspectorModule* inspector = inspectorOf(s))
        inspector->showChannel(_pChan);
    s->postNotification(0x20);
}

void QVYtAnimStatusCell::revealOriginalPublishedParameter()
{
    QVScene* s = scene();
    QVSceneNode* node = nodeOf(_pChan);
    if (!node || !s)
        return;
    // Climbs to the holder in two steps, and the order counts: the second test looks at the node
    // the first one may have reached. A nested node directly inside an emitter therefore ends at
    // the emitter's parent. The first test accepts derived classes, the second only the exact one,
    // and a node without a parent stays as it is.
    if (cellFactoryIs(node, kCellNestedNodeClassID, true) && node->getParent())
        node = node->getParent();
    if (cellFactoryIs(node, kCellEmitterClassID, false) && node->getParent())
        node = node->getParent();
    s->selectObject(node, false, false);
    if (QVInspectorModule* inspector = inspectorOf(s))
        inspector->showChannel(_pChan);
    s->postNotification(0x20);
}

void QVYtAnimStatusCell::showBehavior(QVBehavior* behavior)
{
    if (!_pChan || !behavior)
        return;
    QVScene* s = scene();
    QVInspectorModule* inspector = inspectorOf(s);
    // The behaviour sits on the same node as the channel, so the inspector can show it without
    // changing the selection. Otherwise the behaviour has to be selected first, and the inspector
    // opens its behaviours tab.
    if (behavior->getOwner() == nodeOf(_pChan)) {
        if (inspector)
            inspector->showBehavior(behavior);
        return;
    }
    if (s) {
        s->selectObject(behavior, false, false);
        if (inspector)
            inspector->showBehaviorsTab();
        s->postNotification(0x20);
    }
}

// Toggles: publishes when areAllSubchannelsPublished() says no, and withdraws otherwise. A partly
// published folder is therefore published as a whole first, and only the next call withdraws it.
void QVYtAnimStatusCell::publish()
{
    QVScene* s = scene();
    if (!_pChan || !s)
        return;
    QVChannelBase* target = publishChannelForChannel(_pChan);
    const bool all = areAllSubchannelsPublished();
    // Recorded ahead of both branches, so publishing and withdrawing can each be undone.
    if (QVObjectManipulator* object = target ? target->getObjectManipulator() : nullptr)
        object->addToUndo(QVLocalizedString("Undo Drop"), 0);
    if (!all) {
        s->publishChannel(target, true);
        return;
    }
    // A text style stands for the same parameter of every selected style:
    // each of them goes.
    if (ownerIsTextStyle()) {
        for (QVChannelBase* channel : cellChannels())
            s->publishChannel(publishChannelForChannel(channel), false);
        return;
    }
    s->publishChannel(target, false);
}

// A rig widget's root channel stands for the widget's value channel, and that is the one to
// publish. Other channels, and null, come back unchanged.
QVChannelBase* QVYtAnimStatusCell::publishChannelForChannel(QVChannelBase* channel)
{
    if (dynamic_cast<QVChannelObjectRootBase*>(channel))
        if (auto* widget = dynamic_cast<QVRigWidget*>(channel->getObjectManipulator()))
            if (QVChannel* value = widget->getValueChannel())
                return value;
    return channel;
}

// Descends into folders unless the folder is to be treated as a unit, and then asks the scene
// about each channel it reaches. Children with flag 0x2 don't count: if X and Y are published and
// Z carries the flag, the answer is true; if only X is published, it is false. Null is never
// published.
bool QVYtAnimStatusCell::areAllSubchannelsPublished(const QVChannelBase* channel)
{
    if (!channel)
        return false;
    auto* folder = dynamic_cast<const QVChannelFolder*>(channel);
    if (folder && !QVPublishSettings::TreatTargetFolderAsUnit(folder)) {
        for (const QVChannelBase* child : folder->getChildren())
            if (child && !child->testFlag(0x2) && !areAllSubchannelsPublished(child))
                return false;
        return true;
    }
    QVObjectManipulator* object = channel->getObjectManipulator();
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    QVScene* s = node ? node->getScene() : nullptr;
    return s && s->isChannelPublished(channel);
}

bool QVYtAnimStatusCell::areAllSubchannelsPublished() const
{
    // For a text style, one published channel among the selected styles is enough for true. The
    // menu then offers to unpublish, and publish() withdraws the parameter from each style.
    if (!ownerIsTextStyle())
        return areAllSubchannelsPublished(publishChannelForChannel(_pChan));
    for (QVChannelBase* channel : cellChannels())
        if (areAllSubchannelsPublished(publishChannelForChannel(channel)))
            return true;
    return false;
}

// The cell's own channel comes first, followed by the rest of the list without nulls or repeats.
// With _pChan A and a list of A, null, B the result is A, B, so no channel is published or counted
// twice.
std::vector<QVChannelBase*> QVYtAnimStatusCell::cellChannels() const
{
    std::vector<QVChannelBase*> channels;
    if (_pChan)
        channels.push_back(_pChan);
    for (QVChannelBase* channel : _pChanList)
        if (channel && std::find(channels.begin(), channels.end(), channel) == channels.end())
            channels.push_back(channel);
    return channels;
}

bool QVYtAnimStatusCell::ownerIsTextStyle() const
{
    return cellFactoryIs(_pChan ? _pChan->getObjectManipulator() : nullptr, kCellTextStyleClassID, true);
}

bool QVYtAnimStatusCell::isChanDescendantOfPublishedGradient(const QVChannelBase* channel)
{
    if (!channel)
        return false;
    QVObjectManipulator* object = channel->getObjectManipulator();
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    QVScene* s = node ? node->getScene() : nullptr;
    // Starts at the parent, so a gradient isn't its own descendant and keeps its unpublish item.
    // The climb stops at the object's root, and the nearest gradient above decides.
    for (const QVChannelFolder* up = channel->getParent(); up && !dynamic_cast<const QVChannelObjectRootBase*>(up);
         up = up->getParent())
        if (dynamic_cast<const QVChannelGradient*>(up))
            return s && s->isChannelPublished(up);
    return false;
}

// Three answers: 0 when no channel has the button, 1 when all have it, 2 when they differ.
// Channels with, with, without give 1, 1 and then 2 at the third. An empty cell gives 0.
int QVYtAnimStatusCell::doAllChannelsHaveEnableButton() const
{
    int answer = -1;
    for (const QVChannelBase* c : cellChannels()) {
        const auto* folder = dynamic_cast<const QVChannelFolder*>(c);
        const bool has = dynamic_cast<const QVChannelObjectRootBase*>(c) || (folder && folder->testFoldFlag(0x20000));
        const int one = has ? 1 : 0;
        if (answer < 0)
            answer = one;
        else if (answer != one)
            return 2;
    }
    return answer < 0 ? 0 : answer;
}

bool QVYtAnimStatusCell::validatePublish() const
{
    if (!_pChan || _pChan->testFlag(0x1000000000ull))
        return false;
    // A folder can be published if it is a compound, a gradient or has an enable button. Only 0
    // blocks it, so a mixed selection, answer 2, still passes.
    if (_pChan->isFolder() && !dynamic_cast<const QVCompoundChannel*>(_pChan) &&
        !dynamic_cast<const QVChannelGradient*>(_pChan) && doAllChannelsHaveEnableButton() == 0)
        return false;
    return true;
}

std::unique_ptr<QVAnimStatusCell> QVYtAnimIndicator::newCellWithChannel(QVChannelBase* channel, YNBuildContext*)
{
    return cellFor(channel, QVUIComponents::getInstance());
}

// Prefers the cell component registered for the channel's factory chain. If there is none, or what
// it creates isn't a status cell, the standard cell is returned, so the result is never null.
std::unique_ptr<QVAnimStatusCell> QVYtAnimIndicator::cellFor(QVChannelBase* channel, const QVUIComponents& registry)
{
    if (auto* component = registry.findAlongFactoryChain<QVAnimStatusCellComponent>(channel)) {
        std::unique_ptr<QVUIObject> made = component->create();
        if (auto* cell = dynamic_cast<QVAnimStatusCell*>(made.get())) {
            // Ownership moves only after the cast has succeeded; if it fails, the unique_ptr still
            // destroys the object.
            made.release();
            return std::unique_ptr<QVAnimStatusCell>(cell);
        }
    }
    return std::make_unique<QVYtAnimStatusCell>();
}

void QVYtAnimIndicator::install()
{
    // The maker captures nothing and builds a new indicator on each call, so indicators share no
    // state through it.
    YNAnimController::setIndicatorMaker([] { return std::make_shared<QVYtAnimIndicator>(); });
}
