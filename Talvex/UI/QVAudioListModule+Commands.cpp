// The audio list's commands on the selected tracks (mute, solo, delete) and
// its drops of audio files and tracks.

#include <Talvex/UI/QVAudioListModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVAudioListCollectionView.h>
#include <Talvex/UI/QVAudioListPrototypeView.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <runtime/Pasteboard.h>
#include <ui/Menu.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <vector>

namespace {

// Raw pointers found in the scene for one command; the struct owns none of them. Tracks and
// masters stay apart because mute acts on both kinds while solo acts on tracks only.
struct Selected {
    std::vector<QVAudioTrack*> tracks;
    std::vector<QVAudioMasterTrack*> masters;
};

Selected selectedTracks(QVScene& scene)
{
    Selected out;
    for (auto it = scene.begin_t<QVAudioTrack>(); it != scene.end_t<QVAudioTrack>(); ++it)
        if (*it && (*it)->isSelected())
            out.tracks.push_back(*it);
    for (auto it = scene.begin_t<QVAudioMasterTrack>(); it != scene.end_t<QVAudioMasterTrack>(); ++it)
        if (*it && (*it)->isSelected())
            out.masters.push_back(*it);
    return out;
}

/// Keeps the node's mute or solo channel as it stands for the undo step.
void keep(QVSceneNode* node, const QVChannelBase& channel, const KWString& name)
{
    // A node without a root channel gets no undo entry, yet the callers still change its value.
    if (QVChannelObjectRootBase* root = node->getRootChannel())
        root->addToUndo(&channel, name);
}

} // namespace

// Switches the whole selection to one state instead of flipping each track. If at least one
// selected track or master is unmuted, all become muted; only when all are muted already are they
// unmuted. Mutes of on, off, on become on, on, on, and a second call makes them off, off, off.
void QVAudioListModule::muteObjects()
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    const Selected s = selectedTracks(*scene);
    bool anyUnmuted = false;
    for (QVAudioTrack* t : s.tracks)
        anyUnmuted = anyUnmuted || !t->getMute();
    for (QVAudioMasterTrack* m : s.masters)
        anyUnmuted = anyUnmuted || !m->getMute();
    const KWString name = QVLocalizedString("Undo Mute State Change");
    scene->startCaptureModifiedChannels(name);
    for (QVAudioTrack* t : s.tracks) {
        // The channel has to be kept before setMute(), so that the undo step holds the value from
        // before the change.
        keep(t, t->getMuteChannel(), name);
        t->setMute(anyUnmuted);
    }
    for (QVAudioMasterTrack* m : s.masters) {
        keep(m, m->getMuteChannel(), name);
        m->setMute(anyUnmuted);
    }
    scene->endCaptureModifiedChannels();
    // 0x8 is one of the bits on which notify() runs updateAllChannels(), which makes the rows read
    // their values again.
    document->postNotification(0x8);
}

// Makes the set of soloed tracks equal to the set of selected ones, or clears all solos if the two
// are equal already. With tracks A, B and C and only B selected, the first call solos B alone and
// the second clears it. Masters take no part.
void QVAudioListModule::soloObjects()
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    std::vector<QVAudioTrack*> all;
    for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it)
        if (*it)
            all.push_back(*it);
    // One track whose solo differs from its selected flag is enough to decide the whole command,
    // so the search stops there.
    bool differs = false;
    for (QVAudioTrack* t : all)
        if (t->getSolo() != t->isSelected()) {
            differs = true;
            break;
        }
    const KWString name = QVLocalizedString("Undo Solo State Change");
    scene->startCaptureModifiedChannels(name);
    for (QVAudioTrack* t : all) {
        const bool on = differs && t->isSelected();
        // Tracks that already have the wanted state are passed over, so the undo step holds only
        // channels that change.
        if (t->getSolo() == on)
            continue;
        keep(t, t->getSoloChannel(), name);
        t->setSolo(on);
    }
    scene->endCaptureModifiedChannels();
    document->postNotification(0x8);
}

void QVAudioListModule::deleteSelection()
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    // This check comes before the undo group is opened, so a refused delete leaves neither an
    // empty group nor an open one.
    if (!scene || !scene->validateDeleteSelected())
        return;
    const KWString name = QVLocalizedString("Undo Delete Scene Object");
    document->beginUndoGroup(name);
    scene->deleteSelected(name, 4);
    document->endUndoGroup();
}

void QVAudioListModule::importFiles()
{
    if (QVDocument* document = qv_currentQVDocument())
        document->importFiles(4);
}

// Answers whether a command can run now and, for mute and solo, also puts the check mark on the
// menu item. Without a scene every command is refused, as is any name not handled here.
bool QVAudioListModule::validateUserInterfaceItem(const std::string& command, ui::MenuItem* item) const
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return false;
    if (command == "importFiles:")
        return true;
    if (command == "cut:" || command == "delete:")
        return scene->validateDeleteSelected();
    if (command == "muteObjects:" || command == "soloObjects:") {
        int state = 0;
        // No selected track of the fitting kind means there is no state to show, so the item is
        // disabled and its mark is left as it was.
        if (!(command == "muteObjects:" ? muteState(state) : soloState(state)))
            return false;
        // A mark is set only when there is an item; a caller passing null just gets the yes or no.
        if (item)
            item->setState(state > 0 ? ui::ControlState::on : state < 0 ? ui::ControlState::mixed : ui::ControlState::off);
        return true;
    }
    return false;
}

namespace {

/// 1 all, 0 none, −1 some; false when the list is empty.
template <class List, class Test>
bool stateOf(const List& items, Test test, int& state)
{
    if (items.empty())
        return false;
    std::size_t on = 0;
    for (auto* item : items)
        on += test(item) ? 1 : 0;
    // With two of three items on, the count is 2, neither 3 nor 0, so the state is −1 and the menu
    // shows the mixed mark.
    state = on == items.size() ? 1 : on == 0 ? 0 : -1;
    return true;
}

} // namespace

bool QVAudioListModule::muteState(int& state) const
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return false;
    const Selected s = selectedTracks(*scene);
    // Both kinds go into one list of base pointers, so that a muted track together with an unmuted
    // master counts as mixed.
    std::vector<QVAudioTrackBase*> all(s.tracks.begin(), s.tracks.end());
    all.insert(all.end(), s.masters.begin(), s.masters.end());
    return stateOf(all, [](QVAudioTrackBase* t) {
        if (auto* track = dynamic_cast<QVAudioTrack*>(t))
            return track->getMute();
        // The list is filled from tracks and masters alone, so whatever fails the cast to a track
        // is a master.
        return static_cast<QVAudioMasterTrack*>(t)->getMute();
    }, state);
}

bool QVAudioListModule::soloState(int& state) const
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return false;
    // Only the tracks count here: with just a master selected the list is empty and solo is
    // refused.
    const Selected s = selectedTracks(*scene);
    return stateOf(s.tracks, [](QVAudioTrack* t) { return t->getSolo(); }, state);
}

// Turns a drop position in the shown list into scene nodes. A drop on a row has that row as target
// (location 1), one at the top takes the parent of the first row (location 2), and one further
// down refers to the row above it (location 3). Dropping before index 2, for instance, gives row 1
// as reference and its parent as parent. A negative index that is not on a row leaves the nodes
// null and the location 0.
void QVAudioListModule::createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation, long index, bool on)
{
    QVDocument* document = qv_currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    // The items as the view shows them: with a filter they are not the
    // scene's tracks one for one.
    const std::vector<Row>& items = _contentArrayController.arrangedObjects();
    // Gives null for an index outside the shown rows and for an empty row, so the branches below
    // need no range checks.
    auto nodeAt = [&](long i) -> QVSceneNode* {
        if (i < 0 || i >= static_cast<long>(items.size()) || !items[static_cast<std::size_t>(i)])
            return nullptr;
        return items[static_cast<std::size_t>(i)]->node();
    };
    QVObjectManipulator* target = nullptr;
    QVSceneNode* after = nullptr;
    QVSceneNode* parent = nullptr;
    std::uint32_t location = 0;
    if (on) {
        target = nodeAt(index);
        location = 1;
    } else if (index >= 1) {
        after = nodeAt(index - 1);
        location = 3;
    } else if (index == 0) {
        if (QVSceneNode* first = nodeAt(0))
            parent = first->getParent();
        location = 2;
    }
    info.scene = scene;
    info.target = target;
    auto* targetNode = target ? target->getSceneNode() : nullptr;
    // The three branches above exclude each other, so at most one of target, after and parent is
    // set and this order only picks the one that is there.
    info.parent = targetNode && targetNode->getParent() ? targetNode->getParent()
                  : after && after->getParent()         ? after->getParent()
                                                        : parent;
    info.reference = after;
    info.channel = nullptr;
    info.dropLocation = location;
    info.targetKinds = 84;
    info.replace = _dropReplace;
    info.dragOperation = NSDragOpToQVDragOpQV(dragOperation);
}

std::uint32_t QVAudioListModule::validateDrop(rt::Pasteboard& board, std::uint32_t dragOperation, long index, bool on)
{
    if (!qv_currentQVDocument())
        return 0;
    QVDropTargetInfo info;
    createDropInfo(info, dragOperation, index, on);
    QVDragManager& manager = QVDragManager::dragManager();
    const std::uint32_t operation = manager.validateDrop(board, &info);
    // Remembered for the next createDropInfo(), so that the drop itself starts from the replace
    // choice reached while the drag was moving.
    _dropReplace = info.replace || (info.contents & kQVDropContentsReplaces);
    return QVDragOpToNSDragOpQV(manager.draggingUpdated(board, &info, 0, 0, operation));
}

bool QVAudioListModule::acceptDrop(rt::Pasteboard& board, std::uint32_t dragOperation, long index, bool on)
{
    if (!qv_currentQVDocument())
        return false;
    // The info built during validateDrop() was local to that call, so it is built and validated
    // again before anything is performed.
    QVDropTargetInfo info;
    createDropInfo(info, dragOperation, index, on);
    QVDragManager& manager = QVDragManager::dragManager();
    bool done = false;
    if (manager.validateDrop(board, &info) != 0 && manager.prepareForDragOperation(board, &info))
        done = manager.performDrop(board, &info);
    // Reset whether or not the drop was performed, so the next drag does not begin with this one's
    // replace choice.
    _dropReplace = false;
    return done;
}

void QVAudioListModule::draggingEnteredForCollectionView(QVAudioListCollectionView& view)
{
    // The placeholder is added only to the track view, once per drag, and only when exactly one
    // item shows.
    if (&view != _collectionView.get() || _placeholderAudioNode || view.numberOfItems() != 1)
        return;
    _placeholderAudioNode = std::make_shared<QVAudioNodeWrapper>(nullptr, 0);
    const bool selects = _contentArrayController.selectsInsertedObjects();
    // Selection of inserted rows is off while the placeholder goes in; otherwise addObject() would
    // select it and the selection observer would carry that change to the scene. The earlier
    // setting is restored afterwards.
    _contentArrayController.setSelectsInsertedObjects(false);
    _contentArrayController.addObject(_placeholderAudioNode);
    _contentArrayController.setSelectsInsertedObjects(selects);
}

void QVAudioListModule::draggingEndedForCollectionView(QVAudioListCollectionView& view)
{
    if (&view != _collectionView.get())
        return;
    // Moving the pointer out empties the member before removeObject() runs the observers, and
    // makes a second call find nothing to remove.
    if (Row placeholder = std::move(_placeholderAudioNode))
        _contentArrayController.removeObject(placeholder);
    // Shows again the selected items that draggingImageForItems() hid when they were dragged out.
    for (std::size_t i : _contentArrayController.selectionIndexes())
        if (QVAudioListPrototypeView* item = view.itemAtIndex(i))
            if (item->representedObject() && item->representedObject()->classID() != QVAudioNodeWrapper::kPlaceholder)
                item->setHidden(false);
}

bool QVAudioListModule::controlTextShouldBeginEditing(QVAudioListCollectionView&)
{
    if (_collectionView)
        _collectionView->setEditingText(true);
    return true;
}

bool QVAudioListModule::controlTextShouldEndEditing(QVAudioListCollectionView&)
{
    if (_collectionView)
        _collectionView->setEditingText(false);
    return true;
}

bool QVAudioListModule::canDragItems(const QVAudioListCollectionView& view) const
{
    return &view == _collectionView.get();
}

bool QVAudioListModule::writeItems(const QVAudioListCollectionView& view, const std::set<std::size_t>& indexes,
                                   rt::Pasteboard& board) const
{
    // The indexes count shown rows, so they must be read against the controller of the view they
    // came from.
    const ArrayController& c = &view == _masterCollectionView.get() ? _masterContentArrayController
                                                                    : _contentArrayController;
    QVPasteList list;
    for (std::size_t i : indexes)
        if (i < c.arrangedObjects().size())
            if (QVSceneNode* node = c.arrangedObjects()[i]->node())
                if (QVPasteEntry* entry = node->getPasteEntry(node->getRootChannel()))
                    list.append(entry);
    list.writeToPasteboard(board);
    return true;
}

ui::Image QVAudioListModule::draggingImageForItems(QVAudioListCollectionView& view,
                                                   const std::set<std::size_t>& indexes, ui::Point mouse,
                                                   ui::Point& offset)
{
    // The picture has to be made before the items are hidden below, because hidden items are left
    // out of it.
    ui::Image image = view.draggingImageForItemsAtIndexes(indexes);
    offset = ui::Point{0, 0};
    if (indexes.empty())
        return image;
    const ui::Rect first = view.frameForItemAtIndex(*indexes.begin());
    const double cx = first.minX() + first.width() / 2, cy = first.minY() + first.height() / 2;
    // Measured from the centre of the lowest dragged item, with x and y taken in opposite
    // directions. An item at 0, 0 of 200 by 40 has its centre at 100, 20; a mouse at 50, 10 gives
    // 58, −18.
    offset = ui::Point{cx - mouse.x + 8, mouse.y - cy - 8};
    for (std::size_t i : indexes)
        if (QVAudioListPrototypeView* item = view.itemAtIndex(i))
            item->setHidden(true);
    return image;
}
