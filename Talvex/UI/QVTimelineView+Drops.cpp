// The timeline as a drop target: files, library items and paste lists
// dragged over the rows. Every update fills two candidate records (onto the
// row's object, or after it in its group), has the drag manager validate
// both, shows the drop bar where the items would land and fills the drop
// menu: composite, insert (room is made first), overwrite (the time is
// cleared first) and replace, or composite and sequential timing for
// several files. Each choice is one undo step. An object marker dragged off
// its bar's strip leaves as a drag of its picture: let go over the bar again
// it takes the frame there, anywhere else it stays deleted.

#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVDropMenuManager.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimelineBar.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <cmtime/CMTimeHelpers.h>

#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>

#include <ui/Application.h>
#include <ui/Painter.h>
#include <ui/Window.h>

#include <algorithm>
#include <memory>

namespace {

/// The items' start sits this far left of the pointer.
constexpr double kTimelineDropPointerOffset = 20;

/// Validation bits of a timeline drop record: visual media only, replacing
/// allowed and splitting the target, the drop time kept.
constexpr std::uint32_t kTimelineDropMediaBits = kQVDropVisualOnly | kQVDropAudioOnly | kQVDropVisualAndAudio;

enum TimelineDropAround { kTimelineDropPlain = 0, kTimelineDropComposite, kTimelineDropInsert, kTimelineDropOverwrite };

/// The drop menu's callbacks reach the view while it lives.
class QVTimelineDropMenuTarget : public QVDropMenuDropTarget {
public:
    QVTimelineDropMenuTarget(QVTimelineView* view, std::weak_ptr<int> alive) : _view(view), _alive(std::move(alive)) {}
    void dropMenuEntered() override
    {
        if (!_alive.expired())
            _view->dropMenuEntered();
    }
    void dropMenuExited() override
    {
        if (!_alive.expired())
            _view->dropMenuExited();
    }
    void dropMenuUpdated(QVDropMenuView* item) override
    {
        if (!_alive.expired())
            _view->dropMenuUpdated(item);
    }

private:
    QVTimelineView* _view;
    std::weak_ptr<int> _alive;
};

/// The view's document is the application's current one while a drop is
/// prepared and performed (the drag manager works on the current document).
class TimelineDropCurrentDocument {
public:
    explicit TimelineDropCurrentDocument(QVDocument* document) : _previous(theApp ? theApp->getCurrentDoc() : nullptr)
    {
        if (theApp && document)
            theApp->setCurrentDoc(document);
    }
    ~TimelineDropCurrentDocument()
    {
        if (theApp)
            theApp->setCurrentDoc(_previous);
    }
    TimelineDropCurrentDocument(const TimelineDropCurrentDocument&) = delete;
    TimelineDropCurrentDocument& operator=(const TimelineDropCurrentDocument&) = delete;

private:
    QVDocument* _previous;
};

/// The board of the drag.
rt::Pasteboard& timelineDropBoard(const ui::DraggingInfo& info)
{
    return info.pasteboard ? *info.pasteboard : rt::Pasteboard::drag();
}

/// Whether the drag is a marker's drag out of a timeline.
bool timelineIsMarkerDrag(const ui::DraggingInfo& info)
{
    const std::vector<std::string> types = timelineDropBoard(info).types();
    return std::find(types.begin(), types.end(), QVTimelineView::kMarkerDragType) != types.end();
}

/// Closes a drop's undo group: kept when the drop (or the edit before it)
/// recorded anything, else left without a step, so that Undo never offers
/// a drop that added nothing.
void endTimelineDropUndoGroup(QVDocument& document, bool editedBefore)
{
    if (editedBefore || document.isUndoRegistered())
        document.endUndoGroup();
    else
        document.discardUndoGroup();
}

} // namespace

// --- Types and the records ---------------------------------------------------------------------

std::vector<std::string> QVTimelineView::registeredDraggedTypes() const
{
    // Its own markers come back to every timeline.
    if (!dropEditing())
        return {kMarkerDragType};
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType, kMarkerDragType};
}

bool QVTimelineView::windowHasSheet() const
{
    const ui::Window* w = window();
    return w && w->attachedSheet();
}

void QVTimelineView::setDropInfoNodes(QVDropTargetInfo& info, const ui::DraggingInfo& sender, bool doOn)
{
    // The row under the pointer; below the rows, the last one.
    const ui::Point p = convertFromWindow(sender.locationInWindow);
    int row = rowAtPoint(p);
    if (row < 0) {
        const QVTimelineRowRange rows = rowsInRect(bounds());
        if (rows.length > 0)
            row = rows.location + rows.length - 1;
    }
    // The view remembers the row, and whether the drop goes into a group's row.
    _dropRow = row;
    _dropOnLayer = false;
    // A group's row receives the items; another row's object goes into
    // its parent group, if it has one.
    QVChannelObjectRoot* root = row >= 0 ? rootAtRow(row) : nullptr;
    auto* node = root ? dynamic_cast<QVSceneNode*>(root->getManipulator()) : nullptr;
    QVSceneNode* group = nullptr;
    if (dynamic_cast<QVGroup*>(node)) {
        group = node;
        _dropOnLayer = true;
    } else if (node && dynamic_cast<QVGroup*>(node->getParent())) {
        group = node->getParent();
    }
    if (doOn) {
        // Onto the object: into the group when the row is one, otherwise onto the row's object.
        info.target = _dropOnLayer ? nullptr : node;
        info.parent = _dropOnLayer ? group : nullptr;
        info.reference = nullptr;
    } else {
        // After the object: into the row's group, placed after the row's object.
        info.target = group;
        info.parent = group;
        info.reference = _dropOnLayer ? nullptr : node;
    }
}

void QVTimelineView::createDropInfo(QVDropTargetInfo& info, const ui::DraggingInfo& sender, bool doOn)
{
    const ui::Point p = convertFromWindow(sender.locationInWindow);
    // The frame at the items' start.
    CMTime t = timeForX(p.x - kTimelineDropPointerOffset);
    // Drops always snap, as a start.
    CMTime nearest = kCMTimePositiveInfinity;
    CMTime nearestDelta = kCMTimeZero;
    const bool snapped = checkSnap(t, kCMTimeZero, 1, &nearest, &nearestDelta);
    t = KW_CMTimeSaferAdd(t, nearestDelta);
    setSnapped(snapped, t);
    // The scene and the media the view takes, then the target's nodes.
    createDropInfo(info, p);
    setDropInfoNodes(info, sender, doOn);
    // The items go in at that frame, at the view's centre, together, as the drag asks.
    info.dropTime = t;
    info.placeAtViewCenter = true;
    info.sequential = false;
    info.dropLocation = 1;
    info.dragOperation = NSDragOpToQVDragOpQV(sender.sourceOperationMask);
}

void QVTimelineView::prepDropInfoForPerformingDrop(QVDropTargetInfo& info, bool /*doOn*/)
{
    info.targetKinds = (info.targetKinds & ~static_cast<std::uint32_t>(kTimelineDropMediaBits)) | kQVDropVisualAndAudio;
}

bool QVTimelineView::getDropFollowingRoots(QVTimelineRootSet* roots) const
{
    QVChannelObjectRoot* root = _dropRow >= 0 ? rootAtRow(_dropRow) : nullptr;
    auto* node = root ? dynamic_cast<QVSceneNode*>(root->getManipulator()) : nullptr;
    if (!node)
        return false;
    bool any = false;
    if (_dropOnLayer)
        any = getRoots(roots, node, nullptr);
    else
        any = getRoots(roots, node->getParent(), node);
    if (roots && any) {
        QVTimelineRootSet audio = *roots;
        QVTimelineRootSet linked;
        getLinkedVideo(&linked, &audio);
        roots->insert(linked.begin(), linked.end());
    }
    return any;
}

// --- The drag over the view --------------------------------------------------------------------

ui::DragOperation QVTimelineView::draggingEntered(const ui::DraggingInfo& info)
{
    // The drop tip stands beside the pointer.
    QVRovingTip::setPointerLocation(info.locationOnScreen);
    // A marker is let go where the view decides when its drag ends; over its
    // own view the drag moves it.
    if (timelineIsMarkerDrag(info))
        return info.source == this ? ui::kDragOperationMove : ui::kDragOperationNone;
    if (windowHasSheet())
        return ui::kDragOperationNone;
    const TimelineDropCurrentDocument current(currentQVDocument());
    _dropItemCount = 0;
    _dropping = true;
    findSnaps();
    QVDragManager& manager = QVDragManager::dragManager();
    manager.setDropMenuTarget(std::any(std::static_pointer_cast<QVDropMenuDropTarget>(
        std::make_shared<QVTimelineDropMenuTarget>(this, std::weak_ptr<int>(_alive)))));
    QVDropTargetInfo empty;
    return QVDragOpToNSDragOpQV(manager.draggingEntered(timelineDropBoard(info), &empty, 1));
}

ui::DragOperation QVTimelineView::draggingUpdated(const ui::DraggingInfo& info)
{
    QVRovingTip::setPointerLocation(info.locationOnScreen);
    if (timelineIsMarkerDrag(info))
        return info.source == this ? ui::kDragOperationMove : ui::kDragOperationNone;
    // No drop while the window shows a sheet.
    if (windowHasSheet())
        return ui::kDragOperationNone;
    const TimelineDropCurrentDocument current(currentQVDocument());
    QVDragManager& manager = QVDragManager::dragManager();
    rt::Pasteboard& board = timelineDropBoard(info);
    // Both candidates, validated.
    _dropCanReplace = false;
    if (!_dropOnTargetInfo)
        _dropOnTargetInfo = std::make_shared<QVDropTargetInfo>();
    if (!_dropAfterTargetInfo)
        _dropAfterTargetInfo = std::make_shared<QVDropTargetInfo>();
    *_dropOnTargetInfo = QVDropTargetInfo();
    createDropInfo(*_dropOnTargetInfo, info, true);
    const std::uint32_t onOperation = manager.validateDrop(board, _dropOnTargetInfo.get());
    _dropOnTargetOk = onOperation != 0;
    if (_dropOnTargetOk && (_dropOnTargetInfo->contents & kQVDropContentsReplaces))
        _dropCanReplace = true;
    const int onRow = _dropRow;
    const bool onLayer = _dropOnLayer;
    *_dropAfterTargetInfo = QVDropTargetInfo();
    createDropInfo(*_dropAfterTargetInfo, info, false);
    const std::uint32_t afterOperation = manager.validateDrop(board, _dropAfterTargetInfo.get());
    _dropAfterTargetOk = afterOperation != 0;
    if (_dropAfterTargetOk && (_dropAfterTargetInfo->contents & kQVDropContentsReplaces))
        _dropCanReplace = true;
    _dropRow = onRow;
    _dropOnLayer = onLayer;
    // The on-target first.
    QVDropTargetInfo chosen;
    std::uint32_t operation = 0;
    if (_dropOnTargetOk) {
        chosen = *_dropOnTargetInfo;
        operation = onOperation;
    } else if (_dropAfterTargetOk) {
        chosen = *_dropAfterTargetInfo;
        operation = afterOperation;
    }
    // Overwriting needs objects after the drop point.
    _dropCanOverwrite = operation != 0 && getDropFollowingRoots(nullptr);
    // The drop bar's length is worked out once per drag, when the drop is first possible.
    if (operation != 0 && !_dropRangeValid)
        updateDropData(board, chosen);
    // The bar follows the pointer; the tip shows where it starts.
    if (_dropRangeValid) {
        if (CMTimeCompare(_dropRange.start, chosen.dropTime) != 0 && operation != 0) {
            _dropRange.start = chosen.dropTime;
            reloadData();
            setNeedsDisplay();
        }
        if (QVRovingTip::tipOwner() != this)
            QVRovingTip::startTip(0x111, this);
        QVTimecodeFormatter formatter;
        const double frames = KW_CMTimeDivideToFloat64(_dropRange.start, sceneFrameDuration());
        QVRovingTip::updateTip(formatter.stringForObjectValue(frames).value_or(std::string()));
    } else {
        QVRovingTip::endTip(this);
    }
    // The menu.
    if (_dropWithMenu) {
        manager.clearDropMenu();
        std::weak_ptr<int> alive = _alive;
        const auto item = [&](const char* text, const char* sub, const char* icon, void (QVTimelineView::*action)()) {
            manager.addDropMenuItem(
                QVLocalizedString(text), QVLocalizedString(sub), KWString(icon), 0,
                [this, alive, action](const std::any&) {
                    if (!alive.expired())
                        (this->*action)();
                },
                std::any(static_cast<void*>(this)));
        };
        if (_dropWithMultiItemMenu) {
            item("Timeline Drop Timing Menu Composite Text", "Timeline Drop Timing Menu Composite Sub Text", "",
                 &QVTimelineView::dropComposite);
            item("Timeline Drop Timing Menu Sequential Text", "Timeline Drop Timing Menu Sequential Sub Text", "",
                 &QVTimelineView::dropSequential);
        } else if (dropEditing()) {
            item("Timeline Drop Menu Composite Text", "Timeline Drop Menu Composite Sub Text", "M_DropMenu_Composite",
                 &QVTimelineView::dropMenuComposite);
            item("Timeline Drop Menu Insert Text", "Timeline Drop Menu Insert Sub Text", "M_DropMenu_Insert",
                 &QVTimelineView::dropMenuInsert);
            if (_dropCanOverwrite)
                item("Timeline Drop Menu Overwrite Text", "Timeline Drop Menu Overwrite Sub Text",
                     "M_DropMenu_Overwrite", &QVTimelineView::dropMenuOverwrite);
            if (_dropCanReplace)
                item("Timeline Drop Menu Replace Text", "Timeline Drop Menu Replace Sub Text", "M_DropMenu_Exchange",
                     &QVTimelineView::dropMenuReplace);
        }
    }
    // The menu window opens once the pointer has rested.
    double x = info.locationInWindow.x, y = info.locationInWindow.y;
    if (const ui::Window* w = window()) {
        x += w->frame().minX();
        y += w->frame().minY();
    }
    return QVDragOpToNSDragOpQV(manager.draggingUpdated(board, &chosen, x, y, operation));
}

void QVTimelineView::updateDropData(rt::Pasteboard& board, const QVDropTargetInfo& info)
{
    // The lengths validation found, by the drag manager's rules (a still
    // from a file lasts the still duration; the objects' own extents say
    // nothing for footage).
    _dropCompositeDuration = info.compositeDuration;
    _dropSequentialDuration = info.sequentialDuration;
    _dropItemCount = info.itemCount;
    // A drop of media offers the timing menu.
    _dropWithMenu = (info.targetKinds & kTimelineDropMediaBits) != 0;
    _dropWithMultiItemMenu = false;
    // The bar's colour by what is dropped.
    const std::uint32_t contents = info.contents;
    if (contents & kQVDropContentsVisual)
        _dropColor = 1;
    else if (contents & kQVDropContentsAudio)
        _dropColor = 3;
    else if (contents & (kQVDropContentsBehaviors | kQVDropContentsFilters))
        _dropColor = 0;
    // Filters and behaviours onto an object take its length; no menu.
    if ((contents & (kQVDropContentsBehaviors | kQVDropContentsFilters)) && !(contents & kQVDropContentsVisual)) {
        _dropWithMenu = false;
        if (info.target)
            if (auto* root = dynamic_cast<QVChannelObjectRoot*>(info.target->getRootChannel()))
                _dropCompositeDuration = root->getTimeExtent().duration;
    } else if ((contents & kQVDropContentsAudio) && !(contents & kQVDropContentsVisual) && info.target) {
        _dropWithMenu = false;
    }
    // Several files: the timing menu.
    if (_dropWithMenu) {
        if (contents & kQVDropContentsSceneObjects) {
            if (std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board)) {
                const auto& entries = list->getEntries();
                const auto pathOf = [](const std::unique_ptr<QVPasteEntry>& entry) {
                    const KWString* path = entry ? entry->getLibraryPath() : nullptr;
                    return path ? path->toUTF8() : std::string();
                };
                for (std::size_t i = 1; i < entries.size(); ++i)
                    if (pathOf(entries[i]) != pathOf(entries[0]))
                        _dropWithMultiItemMenu = true;
            }
        } else if (contents & kQVDropContentsFootage) {
            _dropWithMultiItemMenu = _dropItemCount > 1;
        }
    }
    // With a length, the drop bar shows.
    if (CMTimeCompare(_dropCompositeDuration, kCMTimeZero) > 0) {
        _dropRange.duration = _dropCompositeDuration;
        reloadData();
        setNeedsDisplay();
        _dropRangeValid = true;
    }
}

void QVTimelineView::draggingExited(const ui::DraggingInfo& info)
{
    if (timelineIsMarkerDrag(info) || windowHasSheet())
        return;
    clearDrop();
    QVRovingTip::endTip(this);
    QVDragManager::dragManager().draggingExited();
}

bool QVTimelineView::prepareForDragOperation(const ui::DraggingInfo& info)
{
    if (timelineIsMarkerDrag(info))
        return info.source == this;
    const TimelineDropCurrentDocument current(currentQVDocument());
    QVRovingTip::endTip(this);
    clearDrop();
    QVDropTargetInfo record;
    createDropInfo(record, info, _dropOnTargetOk);
    return QVDragManager::dragManager().prepareForDragOperation(timelineDropBoard(info), &record);
}

bool QVTimelineView::performDragOperation(const ui::DraggingInfo& info)
{
    // The marker itself is placed when its drag ends (draggedImageEndedAt).
    if (timelineIsMarkerDrag(info))
        return info.source == this;
    const TimelineDropCurrentDocument current(currentQVDocument());
    clearDrop();
    rt::Pasteboard& board = timelineDropBoard(info);
    QVDragManager& manager = QVDragManager::dragManager();
    QVDropTargetInfo record;
    createDropInfo(record, info, _dropOnTargetOk);
    // Validation settles where the items go (an addition goes beside the
    // row's object, not onto it).
    if (manager.validateDrop(board, &record) == 0)
        return false;
    prepDropInfoForPerformingDrop(record, _dropOnTargetOk);
    return manager.performDrop(board, &record);
}

void QVTimelineView::concludeDragOperation(const ui::DraggingInfo& info)
{
    if (!timelineIsMarkerDrag(info))
        clearDrop();
}

// --- A marker dragged out of the view -----------------------------------------------------------

void QVTimelineView::startMarkerDragOut(const ui::Event* e, ui::Point location)
{
    const QVTimeMarker* held = markerDragging();
    if (!held || !_draggingMarkerRoot || _markerDragSession)
        return;
    const CMTime offset = _draggingMarkerRoot->getTimeOffset();
    const ui::Image image = getDragImage(offset);
    // The picture starts where the marker's picture sat on the bar, moved
    // down with the pointer.
    const double left = pixelForTime(KW_CMTimeSaferAdd(held->range.start, offset)) - markerImageMiddle(*held);
    const double top = location.y - _startingLocation.y + _draggingMarkerRect.minY();
    _markerDragHotSpot = ui::Point{location.x - left, location.y - top};
    rt::Pasteboard& board = rt::Pasteboard::drag();
    board.declareTypes({kMarkerDragType});
    board.setData(std::string(), kMarkerDragType);
    _markerDragSession = std::make_unique<ui::DragSession>(board, this, draggingSourceOperationMaskForLocal(true),
                                                           draggingSourceOperationMaskForLocal(false));
    _markerDragSession->setIgnoresModifierKeys(ignoreModifierKeysWhileDragging());
    _markerDragSession->setImage(image, _markerDragHotSpot);
    _markerDragSession->ended = [this](ui::DragOperation operation) {
        // No marker drag is under way for what the end does.
        std::unique_ptr<ui::DragSession> done(std::move(_markerDragSession));
        draggedImageEndedAt(done->info().locationInWindow, operation);
        ui::DragSession::releaseAfterCallbacks(done);
    };
    setNeedsDisplay();
    _markerDragSession->begin(e ? e->modifierFlags : 0);
}

void QVTimelineView::draggedImageEndedAt(ui::Point windowPoint, ui::DragOperation operation)
{
    QVChannelObjectRoot* root = _draggingMarkerRoot;
    QVDocument* document = currentQVDocument();
    bool deleted = false;
    if (document && root && markerDragging()) {
        const ui::Point p = convertFromWindow(windowPoint);
        const ui::Point origin{p.x - _markerDragHotSpot.x, p.y - _markerDragHotSpot.y};
        // Only a drag let go over this view can land on its bar.
        const ui::Rect strip = operation != ui::kDragOperationNone ? _draggingMarkerRect : ui::Rect();
        markerDropped(getDragImage(root->getTimeOffset()), origin, static_cast<int>(operation),
                      root->getTimeMarkers(), root->getTimeOffset(), strip);
        // Still held: it was let go away from the bar and stays deleted.
        deleted = markerDragging() != nullptr;
    }
    // The release went to the drag: the gesture ends here, with no marker
    // held any more, so that nothing moves again.
    clearMarkerDragging();
    if (_moving & kQVTimelineMoveMarker) {
        ui::Event up;
        up.type = ui::EventType::leftMouseUp;
        up.locationInWindow = windowPoint;
        up.clickCount = 1;
        finishGesture(up);
    }
    _draggingMarkerRoot = nullptr;
    _moving = 0;
    if (deleted && document)
        document->postNotification(0x400);
    reloadData();
    setNeedsDisplay();
}

// --- The drop menu ------------------------------------------------------------------------------

void QVTimelineView::dropMenuEntered() { _dropMenuOn = true; }

void QVTimelineView::dropMenuUpdated(bool sequential)
{
    const CMTime length = sequential ? _dropSequentialDuration : _dropCompositeDuration;
    if (CMTimeCompare(_dropRange.duration, length) != 0) {
        _dropRange.duration = length;
        reloadData();
        setNeedsDisplay();
    }
}

void QVTimelineView::dropMenuUpdated(QVDropMenuView* item)
{
    const bool sequential =
        item && item->mainText() == QVLocalizedString("Timeline Drop Timing Menu Sequential Text").toUTF8();
    dropMenuUpdated(sequential);
}

void QVTimelineView::dropMenuExited()
{
    _dropMenuOn = false;
    clearDrop();
}

void QVTimelineView::clearDrop()
{
    if (_dropMenuOn)
        return;
    _dropping = false;
    _dropRangeValid = false;
    setSnapped(false, kCMTimeZero);
    reloadData();
    setNeedsDisplay();
}

void QVTimelineView::performDropMenuChoice(bool replace, bool sequential, int around)
{
    QVDragManager& manager = QVDragManager::dragManager();
    rt::Pasteboard* board = manager.dropMenuPasteboard();
    QVDropTargetInfo* pending = manager.dropMenuDropInfo();
    QVDocument* document = currentQVDocument();
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!board || !pending || !scene)
        return;
    const TimelineDropCurrentDocument current(document);
    // The after-target first (unlike the drag update); replace always onto it.
    const QVDropTargetInfo* source = nullptr;
    if (replace)
        source = _dropOnTargetInfo.get();
    else if (_dropAfterTargetOk)
        source = _dropAfterTargetInfo.get();
    else if (_dropOnTargetOk)
        source = _dropOnTargetInfo.get();
    if (!source)
        return;
    *pending = *source;
    pending->sequential = sequential;
    if (replace)
        pending->replace = true;

    const auto drop = [&] {
        clearDrop();
        prepDropInfoForPerformingDrop(*pending, false);
        if (manager.prepareForDragOperation(*board, pending))
            manager.performDrop(*board, pending);
    };
    switch (around) {
    case kTimelineDropComposite:
        scene->abortRenders(true);
        document->beginUndoGroup(QVLocalizedString("Timeline Undo Composite Drop"));
        document->setUndoRegistered(false);
        drop();
        endTimelineDropUndoGroup(*document, false);
        break;
    case kTimelineDropInsert:
    case kTimelineDropOverwrite: {
        const bool insert = around == kTimelineDropInsert;
        // The roots after the drop point, with their linked video.
        QVTimelineRootSet roots;
        getDropFollowingRoots(&roots);
        // A locked one refuses the drop.
        if (anyRootsInSetLocked(roots, false)) {
            rt::Alert alert;
            alert.style = rt::Alert::Style::warning;
            alert.informativeText =
                QVLocalizedString(insert ? "Timeline Insert Drop Failed Locked" : "Timeline Overwrite Drop Failed Locked")
                    .toUTF8();
            rt::Interaction::current().runAlert(alert);
            clearDrop();
            return;
        }
        // The edit and the drop are one undo step.
        scene->abortRenders(true);
        document->beginUndoGroup(
            QVLocalizedString(insert ? "Timeline Undo Insert Drop" : "Timeline Undo Overwrite Drop"));
        document->setUndoRegistered(false);
        const KWTimeRange range = _dropRange;
        if (insert)
            editingInsertRange(range, &roots, true, nullptr, document);
        else
            editingDeleteRange(range, &roots, true, nullptr, document);
        // The drop's preparation starts its own count of what was recorded.
        const bool editedBeforeDrop = document->isUndoRegistered();
        drop();
        endTimelineDropUndoGroup(*document, editedBeforeDrop);
        break;
    }
    default:
        if (replace)
            scene->abortRenders(true);
        drop();
        break;
    }
}

void QVTimelineView::dropComposite() { performDropMenuChoice(false, false, kTimelineDropPlain); }

void QVTimelineView::dropSequential() { performDropMenuChoice(false, true, kTimelineDropPlain); }

void QVTimelineView::dropMenuComposite() { performDropMenuChoice(false, false, kTimelineDropComposite); }

void QVTimelineView::dropMenuInsert() { performDropMenuChoice(false, false, kTimelineDropInsert); }

void QVTimelineView::dropMenuOverwrite() { performDropMenuChoice(false, false, kTimelineDropOverwrite); }

void QVTimelineView::dropMenuReplace() { performDropMenuChoice(true, false, kTimelineDropPlain); }

// --- The drop bar -------------------------------------------------------------------------------

void QVTimelineView::drawDropBar(ui::Painter& painter, const ui::Rect& /*rect*/)
{
    // The row's rect and the line's offset from its top.
    ui::Rect r;
    double h = 5;
    if (_dropRow >= 0) {
        r = rectOfRow(_dropRow);
        h = r.height();
    } else if (const QVTimelineRowRange rows = rowsInRect(bounds()); rows.length > 0) {
        r = rectOfRow(rows.location + rows.length - 1);
        h = r.height();
    } else {
        r = bounds();
    }
    // The items' range in points along the row's bottom.
    const double pps = getPixelsPerSecond();
    const double x1 = CMTimeGetSeconds(_dropRange.start) * pps;
    const double x2 = CMTimeGetSeconds(KW_CMTimeSaferAdd(_dropRange.start, _dropRange.duration)) * pps;
    const double y = r.minY() + h;
    // The drop bar in its colour: the whole row for a drop into a group, otherwise a small bar of the items' length.
    painter.save();
    painter.setLineCap(ui::LineCap::butt);
    painter.setLineWidth(2);
    painter.setStrokeColor(ContextSpecificAdditions::qvTimelineDropBarColor());
    if (_dropOnLayer) {
        // Into the group: the whole row.
        painter.strokeLine(ui::Point{r.minX(), y}, ui::Point{r.maxX(), y});
    } else {
        // A small bar of the items' length, the line on either side.
        const double a = pixelLine(x1), b = pixelLine(x2);
        if (a > r.minX())
            painter.strokeLine(ui::Point{r.minX(), y}, ui::Point{a, y});
        if (b < r.maxX())
            painter.strokeLine(ui::Point{b, y}, ui::Point{r.maxX(), y});
        painter.setLineWidth(1);
        const ui::Rect bar(a, y - 2.5, b - a, 5);
        if (const std::optional<ui::Color> fill = QVTimelineBar::solidBarColor(((_dropColor % 6) + 6) % 6))
            painter.setFillColor(*fill);
        painter.fillRect(bar);
        painter.strokeRect(bar);
    }
    painter.restore();
}
