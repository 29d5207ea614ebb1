/*
 * Offers single-channel behaviour presets on a right click, and carries channels in and out of the
 * curve editor by drag and drop. rightMouseDown() fixes the channel, then the presets, then the
 * menu built from both; applyBehavior() later reads that channel and a preset datum pointing into
 * the stored map, so the three have to stay together until the next click. On the drag side
 * writeItems() puts a paste list on the pasteboard, and validateDrop() and acceptDrop() read it
 * back and pass its first entry to the same classifier.
 */
#include <Talvex/UI/QVYtCurveEditorChannelList.h>

#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtAnimStatusCell.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveEditorCtrlBase.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactory.h>
#include <runtime/Pasteboard.h>
#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <algorithm>

namespace {

constexpr const char* kCurveListApplyCommand = "applyBehavior:";

} // namespace

QVCurveEditorDroppedItem QVClassifyCurveEditorDrop(const QVPasteEntry& entry)
{
    QVCurveEditorDroppedItem out;
    auto* object = dynamic_cast<QVObjectManipulator*>(entry.getObject());
    if (!object || !object->getRootChannel())
        return out;
    QVChannelBase* channel = entry.hasChannelRef() ? entry.getChannelRef().getChannel(object->getRootChannel())
                                                   : nullptr;
    // A reference to the root channel itself is treated like the whole object, so it falls through
    // to the test for a scene.
    if (channel && channel != object->getRootChannel()) {
        // A channel or folder of the object.
        if (auto* folder = dynamic_cast<QVChannelFolder*>(channel))
            out.folder = folder;
        else if (auto* leaf = dynamic_cast<QVChannel*>(channel))
            out.channel = leaf;
        out.known = true;
        return out;
    }
    // A scene node, filter or behaviour: its root, while it is in a scene.
    if (!object->getScene())
        return out;
    // An object whose root is not a folder stays unknown, with both pointers null.
    out.folder = dynamic_cast<QVChannelFolder*>(object->getRootChannel());
    out.known = out.folder != nullptr;
    return out;
}

// --- The channel list ------------------------------------------------------------------------

namespace {

/// Every item of a menu and of its submenus goes to `target`.
void targetItems(ui::Menu& menu, ui::Responder* target)
{
    for (const std::shared_ptr<ui::MenuItem>& item : menu.items()) {
        if (item->isSeparator())
            continue;
        // An item that opens a submenu gets no target itself; the items inside it do.
        if (item->submenu())
            targetItems(*item->submenu(), target);
        else
            item->setTarget(target);
    }
}

} // namespace

QVYtCurveEditorChannelList::QVYtCurveEditorChannelList(const ui::Rect& frame) : QVCurveEditorChannelList(frame)
{
    // The preset chosen from the menu comes back here, whichever view has
    // the keyboard focus.
    addCommand(kCurveListApplyCommand, [this](void* sender) { applyBehavior(static_cast<ui::MenuItem*>(sender)); });
}

QVYtCurveEditorChannelList::~QVYtCurveEditorChannelList() = default;

bool QVYtCurveEditorChannelList::validateMenuItem(const ui::MenuItem* item) const
{
    if (!item || !_pMenu)
        return false;
    // The walk keeps submenus on an explicit stack and compares items by address. An item found in
    // the last menu is valid even if its own flag is off; other items answer with their flag.
    std::vector<const ui::Menu*> pending{_pMenu.get()};
    while (!pending.empty()) {
        const ui::Menu* menu = pending.back();
        pending.pop_back();
        for (const auto& own : menu->items()) {
            if (own.get() == item)
                return true;
            if (own->submenu())
                pending.push_back(own->submenu().get());
        }
    }
    return item->isEnabled();
}

void QVYtCurveEditorChannelList::rightMouseDown(const ui::Event& e)
{
    // Old state goes before any early return, so a click that offers no menu leaves
    // applyBehavior() without a channel. The menu is released before the presets its items point
    // into.
    _pCurrentChan = nullptr;
    _pMenu.reset();
    _presets.reset();
    const ui::Point p = convertFromWindow(e.locationInWindow);
    if (columnAt(p) != "Name") {
        QVCurveEditorChannelList::rightMouseDown(e);
        return;
    }
    const std::optional<std::size_t> row = rowAt(p);
    if (!row)
        return;
    if (QVCurveEditorListController* controller = listController())
        controller->resetSelection();
    selectRow(*row, false);
    if (QVCurveEditorListController* controller = listController())
        controller->update();
    setNeedsDisplay();
    QVChannel* channel = channelOfRow(*row);
    if (!channel || !channel->isKeyframable() || dynamic_cast<QVChannelBool*>(channel))
        return;
    _pCurrentChan = channel;
    _presets = QVLibraryModule::getPresets(QVLibraryModule::kSingleChannelBehaviorType, KWUUID());
    if (!_presets)
        return;
    _pMenu = buildMenu(*_presets);
    // The handler keeps a plain pointer to the list, so the menu must not deliver a choice after
    // the list is destroyed.
    _pMenu->setChooseHandler([this](ui::Menu&, ui::MenuItem* chosen) {
        if (chosen && chosen->command() == kCurveListApplyCommand)
            applyBehavior(chosen);
    });
    // A presenter that is set replaces the pop-up; without one and without a window the menu is
    // built but not shown.
    if (_presenter)
        _presenter(_pMenu, e);
    else if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(_pMenu, *w, e.locationInWindow);
}

std::shared_ptr<ui::Menu> QVYtCurveEditorChannelList::buildMenu(const QVLibraryPresetsMap& presets)
{
    std::shared_ptr<ui::Menu> menu = QVBehaviorPresetsMenuForChannel(presets, _pCurrentChan, kCurveListApplyCommand, true);
    // Runs on the finished menu, since items added later would not get the target.
    targetItems(*menu, this);
    return menu;
}

void QVYtCurveEditorChannelList::applyBehavior(ui::MenuItem* item)
{
    if (!item || !_pCurrentChan)
        return;
    // 1, 2. A copy of the one parameter behaviour of the preset.
    QVSingleChannelBehavior* behavior =
        QVCopyParameterBehaviorPreset(static_cast<const QVLibraryPresetsMapDatum*>(item->representedObject()));
    // Leaving before the undo step means a preset that gives no copy adds no empty step.
    if (!behavior)
        return;
    // One undo step on the channel's object.
    if (QVObjectManipulator* owner = _pCurrentChan->getObjectManipulator())
        owner->addToUndo(QVLocalizedString("Undo Drop"), 0);
    // Onto the channel.
    behavior->addToChannel(_pCurrentChan);
    // The scene is read only after addToChannel(), since a fresh copy belongs to a scene through
    // the channel it sits on.
    QVScene* scene = behavior->getOwnerScene();
    // A Stop starts at the current time and keeps its end.
    if (scene)
        QVStartStopBehaviorNow(behavior, scene->getCurrentTime());
    // The behaviours tab shows it.
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (document && document->getObjCDocument()) {
        // Windows without an inspector are passed over and the loop ends at the first that has
        // one, so a single window switches tabs.
        for (QVProjectWindowController* window :
             QVProjectWindowController::controllersOfDocument(document->getObjCDocument()))
            if (QVInspectorModule* inspector = window->mainInspectorModule()) {
                inspector->showBehaviorsTab();
                break;
            }
        // Posted once, whether or not a window had an inspector.
        document->postNotification(0x30);
    }
}

// --- The list controller ---------------------------------------------------------------------

QVYtCurveEditorListController::~QVYtCurveEditorListController() = default;

void QVYtCurveEditorListController::awakeFromNib()
{
    QVCurveEditorListController::awakeFromNib();
    if (_outlineView)
        _outlineView->registerForDraggedTypes({QVPasteList::kPasteboardType});
}

bool QVYtCurveEditorListController::writeItems(const std::vector<std::size_t>& rows, rt::Pasteboard& pasteboard)
{
    if (rows.empty() || !_outlineView || !_mainCurveEditorController)
        return false;
    // The controller's picked channels and the list's selected rows are both cleared and refilled
    // from the dragged rows, so they agree. With rows 2, 3 and 5 where 3 has no channel, 2 and 5
    // end up selected.
    _mainCurveEditorController->deselectAllChannels();
    _outlineView->deselectAll();
    QVPasteList list;
    for (std::size_t row : rows) {
        QVChannel* channel = _outlineView->channelOfRow(row);
        if (!channel)
            continue;
        _mainCurveEditorController->selectChannel(channel, true);
        _outlineView->selectRow(row, true);
        if (QVObjectManipulator* object = channel->getObjectManipulator())
            if (QVPasteEntry* entry = object->getPasteEntry(channel))
                list.append(entry);
    }
    list.writeToPasteboard(pasteboard);
    // True even if no channel gave an entry; the list written is then empty, and validateDrop()
    // refuses an empty list.
    return true;
}

ui::DragOperation QVYtCurveEditorListController::validateDrop(const ui::DraggingInfo& info,
                                                              std::optional<std::size_t> /*item*/, long /*childIndex*/)
{
    if (_sheetShown ? _sheetShown() : sheetIsShown())
        return ui::kDragOperationNone;
    // The source has to permit a link, since a link is the only operation offered here.
    if (!info.pasteboard || !info.pasteboard->hasType(QVPasteList::kPasteboardType) ||
        !(info.sourceOperationMask & ui::kDragOperationLink))
        return ui::kDragOperationNone;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list || list->empty() || !list->at(0) || !_mainCurveEditorController ||
        !_mainCurveEditorController->canModifySelectedCurveSet())
        return ui::kDragOperationNone;
    // The row and child index are ignored: a drop anywhere in the list means the same.
    return QVClassifyCurveEditorDrop(*list->at(0)).known ? ui::kDragOperationLink : ui::kDragOperationNone;
}

bool QVYtCurveEditorListController::sheetIsShown() const
{
    const ui::Window* w = _outlineView ? _outlineView->window() : nullptr;
    return w && w->attachedSheet() != nullptr;
}

bool QVYtCurveEditorListController::acceptDrop(const ui::DraggingInfo& info, std::optional<std::size_t> /*item*/,
                                               long /*childIndex*/)
{
    if (!info.pasteboard || !info.pasteboard->hasType(QVPasteList::kPasteboardType) ||
        !(info.sourceOperationMask & ui::kDragOperationLink))
        return false;
    // The list is read again because validateDrop() keeps nothing, and the conditions are tested
    // again with it.
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(*info.pasteboard);
    if (!list || list->empty() || !list->at(0) || !_mainCurveEditorController ||
        !_mainCurveEditorController->canModifySelectedCurveSet())
        return false;
    const QVCurveEditorDroppedItem dropped = QVClassifyCurveEditorDrop(*list->at(0));
    // The classifier sets at most one pointer, so a channel that is not a spline finds folder null
    // and the drop is refused with the set unchanged.
    if (dropped.channel && dropped.channel->isSpline())
        _mainCurveEditorController->appendChannelToCurveSet(dropped.channel);
    else if (dropped.folder)
        _mainCurveEditorController->appendFolderToCurveSet(dropped.folder);
    else
        return false;
    // Reached only after an append call, so a refused drop posts nothing.
    if (QVCurveEditorAppDelegate* delegate = _mainCurveEditorController->appDelegate())
        delegate->postNotification(0x20000);
    return true;
}
