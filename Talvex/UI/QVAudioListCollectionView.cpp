/*
 * Stacks one item view per controller row in a single column and turns mouse, key and drag input
 * into selections, control edits, commands and drops. The items are rebuilt whole from the
 * controller's rows, while a new selection from a press goes to the controller rather than
 * straight to the items. A press leaves behind either a tracked item or a possible drag, and the
 * later mouse events act on whichever was set. An item's place follows from its index alone, so a
 * hidden item keeps its slot but is passed over by hit tests, drops and pictures. The module
 * decides what may be dragged or dropped.
 */
#include <Talvex/UI/QVAudioListCollectionView.h>

#include <Talvex/UI/QVAudioListPrototypeView.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Window.h>
#include <runtime/MainLoop.h>
#include <ui/Color.h>
#include <ui/Menu.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <Talvex/Undo/QVPasteList.h>
#include <runtime/Pasteboard.h>

#include <widgetry/WGCommandsController.h>
#include <ui/ImagePainting.h>
#include <Talvex/UI/QVAudioNodeWrapper.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

QVAudioListCollectionView::QVAudioListCollectionView(const ui::Rect& frame, bool master)
    : ui::View(frame), _master(master)
{
}

// A press may still be held when the view goes; the tracked item is told that its tracking is
// over.
QVAudioListCollectionView::~QVAudioListCollectionView() { endTracking(); }

bool QVAudioListCollectionView::beginEditingNameOfItem(std::size_t index)
{
    QVAudioListPrototypeView* item = itemAtIndex(index);
    if (!item || item->isHidden())
        return false;
    // Both callbacks look at _module when they run, not when the edit starts, so a module set or
    // cleared in between is taken into account.
    return item->beginEditingName(
        [this] {
            if (_module)
                _module->controlTextShouldBeginEditing(*this);
        },
        [this] {
            if (_module)
                _module->controlTextShouldEndEditing(*this);
        });
}

void QVAudioListCollectionView::setController(QVAudioListModule::ArrayController* controller)
{
    _controller = controller;
    reloadItems();
}

void QVAudioListCollectionView::reloadItems()
{
    // A name being edited is taken as typed before its item goes.
    for (const auto& item : _items)
        item->endEditingName(true);
    for (const auto& item : _items)
        item->removeFromSuperview();
    _items.clear();
    if (_controller)
        for (const QVAudioListModule::Row& row : _controller->arrangedObjects()) {
            auto item = std::make_shared<QVAudioListPrototypeView>(ui::Rect(), _master);
            item->setRepresentedObject(row);
            addSubview(item);
            _items.push_back(item);
        }
    // New items come with an empty frame and know nothing of selection or drop place, so all three
    // are applied again from state kept outside the items.
    layoutItems();
    updateSelectedItems();
    showDropHighlight();
    setNeedsDisplay();
}

// Matches by position: the controller's indexes must refer to the same row order the items were
// built from. Without a controller every item is deselected.
void QVAudioListCollectionView::updateSelectedItems()
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        _items[i]->setSelected(_controller && _controller->selectionIndexes().count(i) != 0);
}

QVAudioListPrototypeView* QVAudioListCollectionView::itemAtIndex(std::size_t index) const
{
    return index < _items.size() ? _items[index].get() : nullptr;
}

ui::Rect QVAudioListCollectionView::frameForItemAtIndex(std::size_t index) const
{
    // Items lie without gaps, item 2 starting at twice kItemHeight. The width is the view's own,
    // which is why a resize has to lay the items out again.
    return ui::Rect(0, static_cast<double>(index) * QVAudioListPrototypeView::kItemHeight, bounds().width(),
                    QVAudioListPrototypeView::kItemHeight);
}

// Gives -1 for a point outside the items and also for one on a hidden item, whose slot counts as
// empty.
long QVAudioListCollectionView::indexOfItemAtPoint(ui::Point p) const
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (!_items[i]->isHidden() && frameForItemAtIndex(i).contains(p))
            return static_cast<long>(i);
    return -1;
}

double QVAudioListCollectionView::contentHeight() const
{
    return static_cast<double>(_items.size()) * QVAudioListPrototypeView::kItemHeight;
}

void QVAudioListCollectionView::layoutItems()
{
    for (std::size_t i = 0; i < _items.size(); ++i)
        _items[i]->setFrame(frameForItemAtIndex(i));
}

void QVAudioListCollectionView::frameDidChange(const ui::Rect&) { layoutItems(); }

void QVAudioListCollectionView::mouseDown(const ui::Event& e)
{
    if (!_controller)
        return;
    const long index = indexOfItemAtPoint(convertFromWindow(e.locationInWindow));
    // A press on an item's control edits that item and leaves the selection.
    endTracking();
    if (index >= 0 && static_cast<std::size_t>(index) < _items.size()) {
        // This copy keeps the item alive through the calls below, even if _items is rebuilt
        // meanwhile.
        const std::shared_ptr<QVAudioListPrototypeView> item = _items[static_cast<std::size_t>(index)];
        // A double click on the name edits it.
        if (e.clickCount >= 2 && item->nameRect().contains(item->convertFromWindow(e.locationInWindow)) &&
            beginEditingNameOfItem(static_cast<std::size_t>(index)))
            return;
        // Only a press that no control takes goes on to the selection; tracking also remembers the
        // item for the drag and release that follow.
        switch (item->pressAtPoint(item->convertFromWindow(e.locationInWindow), e.modifierFlags)) {
        case QVAudioListPrototypeView::Press::tracking:
            _trackedItem = item;
            // Noted at the press, so that later points are measured from where the item stood
            // then.
            _trackedOrigin = item->frame().origin;
            return;
        case QVAudioListPrototypeView::Press::done:
            return;
        case QVAudioListPrototypeView::Press::none:
            break;
        }
    }
    // Merely allows a drag; mouseDragged starts it once the pointer has moved far enough. The
    // selection set below is what the drag will carry.
    _mayDrag = index >= 0 && _module && _module->canDragItems(*this);
    _mouseDownPoint = convertFromWindow(e.locationInWindow);
    std::set<std::size_t> selection = _controller->selectionIndexes();
    // A press on no item empties the selection and drops the anchor, so a Shift press after it
    // selects just the one item.
    if (index < 0) {
        selection.clear();
        _anchor = -1;
    } else if (_multiple && (e.modifierFlags & ui::kCommandKeyMask)) {
        // erase returns how many it removed: 0 means the item was not selected, so it is added.
        // Either way the anchor moves here.
        if (!selection.erase(static_cast<std::size_t>(index)))
            selection.insert(static_cast<std::size_t>(index));
        _anchor = index;
    } else if (_multiple && (e.modifierFlags & ui::kShiftKeyMask) && _anchor >= 0) {
        // The range is added to what is selected, and the anchor stays for the next Shift press.
        // With the anchor at 5, a press on 2 adds 2, 3, 4 and 5.
        const long from = std::min(_anchor, index), to = std::max(_anchor, index);
        for (long i = from; i <= to; ++i)
            selection.insert(static_cast<std::size_t>(i));
    } else {
        selection = {static_cast<std::size_t>(index)};
        _anchor = index;
    }
    _controller->setSelectionIndexes(selection);
}

void QVAudioListCollectionView::mouseDragged(const ui::Event& e)
{
    if (_mayDrag && !_dragSession) {
        const ui::Point p = convertFromWindow(e.locationInWindow);
        // Each axis is tested by itself: a move of (3, 3) starts nothing, one of (4, 0) starts the
        // drag.
        if (std::abs(p.x - _mouseDownPoint.x) >= 4 || std::abs(p.y - _mouseDownPoint.y) >= 4) {
            // Cleared before the attempt, so a drag the module refuses is not tried again at each
            // further move of the same press.
            _mayDrag = false;
            startDrag(e);
        }
        return;
    }
    if (!_trackedItem)
        return;
    const ui::Point p = convertFromWindow(e.locationInWindow);
    // The control gets the point in its item's coordinates: with the item's origin at (0, 40), a
    // pointer at (30, 55) arrives as (30, 15).
    _trackedItem->trackTo({p.x - _trackedOrigin.x, p.y - _trackedOrigin.y});
}

void QVAudioListCollectionView::startDrag(const ui::Event& e)
{
    if (!_module || !_controller || _controller->selectionIndexes().empty())
        return;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    // The board is filled before the session exists; if the module writes nothing, no drag begins.
    if (!_module->writeItems(*this, _controller->selectionIndexes(), board))
        return;
    _dragSession = std::make_unique<ui::DragSession>(board, this, ui::kDragOperationEvery, ui::kDragOperationCopy);
    // The picture of the dragged items, held where the module puts its
    // centre from the pointer (the session takes the pointer's place in
    // the picture, y down).
    const ui::Point mouse = convertFromWindow(e.locationInWindow);
    ui::Point offset;
    ui::Image image = _module->draggingImageForItems(*this, _controller->selectionIndexes(), mouse, offset);
    if (!image.isNull()) {
        const ui::Size size = image.size();
        // The offset counts y upwards and the picture downwards, hence the two signs. For a 200 by
        // 40 picture and an offset of (10, 5), the pointer sits at (90, 25).
        _dragSession->setImage(std::move(image), ui::Point{size.width / 2 - offset.x, size.height / 2 + offset.y});
    }
    _dragSession->ended = [this](ui::DragOperation) {
        QVPasteList::SetForPasteboard(rt::Pasteboard::drag(), nullptr);
        // The dragged items show again wherever the drag ended (one that
        // never came back over this view would leave them hidden).
        showItemsHiddenForDrag();
        // This closure belongs to the session, so destroying the session right here would destroy
        // the closure while it runs.
        ui::DragSession::releaseAfterCallbacks(_dragSession);
    };
    // Begun last, once the picture and the ended callback are in place.
    _dragSession->begin(e.modifierFlags);
}

// The placeholder stays hidden, as does an item without a represented object.
void QVAudioListCollectionView::showItemsHiddenForDrag()
{
    for (const auto& item : _items)
        if (item->isHidden() && item->representedObject() &&
            item->representedObject()->classID() != QVAudioNodeWrapper::kPlaceholder)
            item->setHidden(false);
}

ui::Image QVAudioListCollectionView::draggingImageForItemsAtIndexes(const std::set<std::size_t>& indexes,
                                                                    ui::Rect* frame) const
{
    ui::Rect united;
    bool any = false;
    for (std::size_t i : indexes) {
        if (i >= _items.size() || _items[i]->isHidden())
            continue;
        const ui::Rect f = frameForItemAtIndex(i);
        // The first frame is taken as it is, so that the default rectangle does not enter the
        // union.
        united = any ? united.united(f) : f;
        any = true;
    }
    // Written before the checks below, so the caller gets a default rectangle along with the null
    // image when no item qualifies.
    if (frame)
        *frame = united;
    // Rounded up so that a fractional edge is not cut off: a height of 39.5 gives 40.
    const int w = static_cast<int>(std::ceil(united.width()));
    const int h = static_cast<int>(std::ceil(united.height()));
    if (!any || w <= 0 || h <= 0)
        return ui::Image();
    ui::Image image(w, h);
    image.fill(0, 0, 0, 0);
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        // The items draw as in the view, this view's origin moved to the
        // picture's corner; the gaps between items stay clear.
        painter.translate(-united.minX(), -united.minY());
        for (std::size_t i : indexes)
            if (i < _items.size() && !_items[i]->isHidden())
                _items[i]->drawTree(painter, frameForItemAtIndex(i));
    });
    // Fades the picture to three quarters by its fourth byte, the alpha: 255 becomes 191, and
    // clear pixels stay at 0. The loops run over the image's pixels, which need not equal w and h.
    for (int y = 0; y < image.pixelHeight(); ++y) {
        std::uint8_t* px = image.row(y);
        for (int x = 0; x < image.pixelWidth(); ++x)
            px[4 * x + 3] = static_cast<std::uint8_t>(std::lround(px[4 * x + 3] * 0.75));
    }
    return image;
}

void QVAudioListCollectionView::mouseUp(const ui::Event& e)
{
    _mayDrag = false;
    if (!_trackedItem)
        return;
    // Hands the control the release point as its last position. With _mayDrag already cleared,
    // this call cannot start a drag.
    mouseDragged(e);
    endTracking();
}

void QVAudioListCollectionView::endTracking()
{
    // Moving the pointer out empties _trackedItem before the item is told, so a second or nested
    // call finds nothing to end.
    if (std::shared_ptr<QVAudioListPrototypeView> item = std::move(_trackedItem))
        item->endTracking();
}

std::shared_ptr<ui::Menu> QVAudioListCollectionView::menuForEvent(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    std::set<std::size_t> hit;
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (!_items[i]->isHidden() && frameForItemAtIndex(i).contains(p))
            hit.insert(i);
    // Away from the items the list's own menu is offered; on an item, the object menu.
    if (hit.empty())
        return _menu;
    // The module hears of the item hit before the menu is returned, because rightMouseDown
    // validates the menu's states straight afterwards.
    if (_module && _controller)
        _module->collectionViewSelectionIndexesDidChange(*_controller, hit);
    return _objectMenu;
}

void QVAudioListCollectionView::keyDown(const ui::Event& e)
{
    // U+F702 left, U+F703 right, U+F728 forward delete, U+F729 home,
    // U+F72B end, U+F72C page up, U+F72D page down, in UTF-8.
    static const char* const functionKeys[] = {"\xEF\x9C\x82", "\xEF\x9C\x83", "\xEF\x9C\xA8", "\xEF\x9C\xA9",
                                               "\xEF\x9C\xAB", "\xEF\x9C\xAC", "\xEF\x9C\xAD"};
    const std::string& c = e.charactersIgnoringModifiers;
    // rfind with position 0 tests only the start of the string. A space typed into a text being
    // edited is left out, so that it does not run a command.
    bool offered = (c.rfind(" ", 0) == 0 && !_editingText) || c.rfind("F", 0) == 0 || c.rfind("\x7F", 0) == 0;
    for (const char* key : functionKeys)
        offered = offered || c.rfind(key, 0) == 0;
    if (offered) {
        // The application's command table (the main menu's keys among its
        // bindings).
        WGCommandsController& commands = WGCommandsController::sharedController();
        if (const std::shared_ptr<const WGCommand> command = commands.commandForEvent(e))
            if (commands.performCommand(*command))
                return;
    }
    // Reached by keys that are not offered, and by offered ones that have no command or whose
    // command was not performed.
    ui::View::keyDown(e);
}

void QVAudioListCollectionView::keyUp(const ui::Event& e)
{
    // The release of the space bar goes to its command too, unless text is being edited; if no
    // command takes it, the base class does.
    if (e.charactersIgnoringModifiers.rfind(" ", 0) == 0 && !_editingText && performUpCommand(e))
        return;
    ui::View::keyUp(e);
}

bool QVAudioListCollectionView::performUpCommand(const ui::Event& e)
{
    WGCommandsController& commands = WGCommandsController::sharedController();
    const std::shared_ptr<const WGCommand> command = commands.commandForEvent(e);
    return command && commands.performUpCommand(*command, *this);
}

// --- Drops ------------------------------------------------------------------------------------

std::vector<std::string> QVAudioListCollectionView::registeredDraggedTypes() const
{
    // The master list registers no types; the drop methods below test _master as well.
    if (_master)
        return {};
    return {rt::Pasteboard::kTypeFileNames, QVPasteList::kPasteboardType};
}

QVAudioListCollectionView::ProposedDrop QVAudioListCollectionView::proposedDropAt(ui::Point p) const
{
    const long count = static_cast<long>(_items.size());
    for (long i = 0; i < count; ++i) {
        if (_items[static_cast<std::size_t>(i)]->isHidden())
            continue;
        const ui::Rect f = frameForItemAtIndex(static_cast<std::size_t>(i));
        if (!f.contains(p))
            continue;
        // The top quarter of an item means before it, the bottom quarter after it, the middle half
        // on it. Were item 2 to span 80 to 120, y 85 would give {2, false}, 100 {2, true} and 115
        // {3, false}.
        const double quarter = f.height() / 4;
        if (p.y < f.minY() + quarter)
            return {i, false};
        if (p.y >= f.maxY() - quarter)
            return {i + 1, false};
        return {i, true};
    }
    // Below the shown items (the placeholder is not one): before the end.
    long shown = 0;
    for (const auto& item : _items)
        shown += item->isHidden() ? 0 : 1;
    return {shown, false};
}

ui::DragOperation QVAudioListCollectionView::draggingEntered(const ui::DraggingInfo& info)
{
    // The flag lets the module hear of the entry once per visit; draggingEnded clears it.
    if (!_dragInside) {
        _dragInside = true;
        if (_module)
            _module->draggingEnteredForCollectionView(*this);
    }
    return draggingUpdated(info);
}

ui::DragOperation QVAudioListCollectionView::draggingUpdated(const ui::DraggingInfo& info)
{
    ProposedDrop proposed;
    ui::DragOperation operation = ui::kDragOperationNone;
    if (_module && info.pasteboard && !_master) {
        proposed = proposedDropAt(convertFromWindow(info.locationInWindow));
        operation = _module->validateDrop(*info.pasteboard, info.sourceOperationMask, proposed.index, proposed.on);
    }
    // A refused place is shown as no place at all, so the highlight goes as soon as the module
    // says no.
    const ProposedDrop shown = operation != ui::kDragOperationNone ? proposed : ProposedDrop();
    // The items are touched only when the place changes, not at each move of the pointer.
    if (!(shown == _dropHighlight)) {
        _dropHighlight = shown;
        showDropHighlight();
    }
    return operation;
}

void QVAudioListCollectionView::draggingExited(const ui::DraggingInfo&) { draggingEnded(); }

bool QVAudioListCollectionView::performDragOperation(const ui::DraggingInfo& info)
{
    // Worked out before draggingEnded, while the items still stand as they did under the pointer.
    const ProposedDrop proposed = proposedDropAt(convertFromWindow(info.locationInWindow));
    // The placeholder goes before the drop changes the rows.
    draggingEnded();
    if (!_module || !info.pasteboard || _master)
        return false;
    // The module gets the place found above; its answer tells whether the drop was taken.
    return _module->acceptDrop(*info.pasteboard, info.sourceOperationMask, proposed.index, proposed.on);
}

void QVAudioListCollectionView::draggingEnded()
{
    _dropHighlight = ProposedDrop();
    showDropHighlight();
    // A drop and an exit both come through here, so this may run twice for one drag; the module is
    // told just once.
    if (!_dragInside)
        return;
    _dragInside = false;
    if (_module)
        _module->draggingEndedForCollectionView(*this);
}

void QVAudioListCollectionView::rightMouseDown(const ui::Event& e)
{
    // Held in a member, so the menu outlives this call while it is up.
    _lastContextMenu = menuForEvent(e);
    ui::Window* w = window();
    if (!_lastContextMenu || !w)
        return;
    // The menu's commands go to this view first (the list's mute and solo
    // before the window's); their states are those of the selection now.
    if (w->firstResponder() != this)
        w->makeFirstResponder(this);
    w->application().validateMenu(*_lastContextMenu);
    w->application().backend().popUpContextMenu(_lastContextMenu, *w, e.locationInWindow);
}

void QVAudioListCollectionView::draw(ui::Painter& painter, const ui::Rect&)
{
    painter.setFillColor(ui::SystemColor::windowBackgroundColor());
    painter.fillRect(bounds());
}

void QVAudioListCollectionView::showDropHighlight()
{
    // The item dropped on is framed; a drop between items is a line along
    // the top of the item after it, or the bottom of the last one.
    using Highlight = QVAudioListPrototypeView::DropHighlight;
    // Cleared everywhere first, so at most one item carries a mark afterwards.
    for (const auto& item : _items)
        item->setDropHighlight(Highlight::none);
    const long index = _dropHighlight.index;
    if (index < 0)
        return;
    const long count = static_cast<long>(_items.size());
    if (_dropHighlight.on) {
        // An index past the last item marks nothing.
        if (index < count)
            _items[static_cast<std::size_t>(index)]->setDropHighlight(Highlight::frame);
        return;
    }
    // With three shown items, index 1 draws above item 1 and index 3 below item 2. If the item at
    // the index is hidden, the line goes below the one before it; index 0 in an empty list draws
    // nothing.
    if (index < count && !_items[static_cast<std::size_t>(index)]->isHidden())
        _items[static_cast<std::size_t>(index)]->setDropHighlight(Highlight::lineAbove);
    else if (index > 0 && index - 1 < count)
        _items[static_cast<std::size_t>(index - 1)]->setDropHighlight(Highlight::lineBelow);
}
