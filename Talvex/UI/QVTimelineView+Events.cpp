// The timeline view's pointer, wheel and keyboard handling: which gesture a
// press starts, what it selects, and how drags, releases, hand scrolling,
// autoscrolling, the wheel and the modifier keys are routed.

#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVTimelineRow.h>

#include <cmtime/CMTimeHelpers.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UserDefaults.h>

#include <ui/Application.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

/// Keeps the roving tips' idea of the pointer current from the view's own
/// events: a tip placed by the pointer (or opened at it) stands beside it.
void noteTimelinePointer(const ui::View& view, const ui::Event& e)
{
    // The window frame's origin plus the event's window position gives the pointer's screen
    // position: a frame at 200, 100 and an event at 30, 40 give 230, 140. A view without a window
    // leaves the last noted position as it was.
    if (const ui::Window* w = view.window())
        QVRovingTip::setPointerLocation(
            ui::Point{w->frame().minX() + e.locationInWindow.x, w->frame().minY() + e.locationInWindow.y});
}

bool hasShift(const ui::Event& e) { return (e.modifierFlags & ui::kShiftKeyMask) != 0; }
bool hasCommand(const ui::Event& e) { return (e.modifierFlags & ui::kCommandKeyMask) != 0; }
bool hasOption(const ui::Event& e) { return (e.modifierFlags & ui::kOptionKeyMask) != 0; }

// Simple retiming needs both conditions: the root must allow it and must have no time remap.
// applyBarRules asks this of each hit root before it lets an end drag scale or loop objects.
bool retimesSimply(QVChannelObjectRoot* root)
{
    return QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetTimeRemap(root) == 0;
}

} // namespace

// Turns the held modifiers into the two states that applyBarRules reads when a bar's end is
// pressed. Called both on a press and on a modifier change, so the states follow the keys before
// and during a gesture.
void QVTimelineView::updateModifierStates(ui::ModifierFlags flags)
{
    const bool option = (flags & ui::kOptionKeyMask) != 0;
    const bool shift = (flags & ui::kShiftKeyMask) != 0;
    const bool command = (flags & ui::kCommandKeyMask) != 0;
    // Command cancels both states. Option alone gives slipping 1 and shortcutting 0, Option with
    // Shift gives 1 and 1, Option with Command gives 0 and 0, so shortcutting never holds here
    // without slipping.
    const char slipping = (option && !command) ? 1 : 0;
    const char shortcutting = (option && shift && !command) ? 1 : 0;
    // Cursor rectangles are rebuilt only on a real change, since this runs for modifier changes
    // that affect neither state too.
    if (slipping == _slipping && shortcutting == _shortcutting)
        return;
    _slipping = slipping;
    _shortcutting = shortcutting;
    rebuildCursorRects();
}

// Clears first and then selects root by root, with a single notification at the end, so observers
// hear once about the finished selection. An empty set amounts to a deselection and still
// notifies.
void QVTimelineView::replaceSelection(const QVTimelineRootSet& roots)
{
    clearSelection();
    // With several roots each one must be added to those before it; without the flag, a later root
    // could displace the earlier ones.
    const bool add = roots.size() > 1;
    for (QVChannelObjectRoot* root : roots)
        selectRoot(root, add);
    notifyOthersOfSelectionChange();
}

// --- Press -----------------------------------------------------------------------------------

void QVTimelineView::mouseDown(const ui::Event& e)
{
    // The pointer has to be noted before any tip is opened further down, because tips are placed
    // from it.
    noteTimelinePointer(*this, e);
    _startingLocation = _currentLocation = convertFromWindow(e.locationInWindow);

    // Holding space turns any press into a hand scroll, ahead of all hit testing. It returns
    // before the gesture setup below, so no selection changes and no undo name is chosen;
    // finishGesture still does the cleanup on release.
    if (ui::Application* app = ui::Application::shared(); app && app->isSpaceDown()) {
        _lastWindowLocation = e.locationInWindow;
        _moving = kQVTimelineHandScroll;
        _space = true;
        rebuildCursorRects();
        return;
    }

    // Zero means that no gesture has been chosen yet. The blocks below run in order of priority
    // and test for zero, so the first one to set a gesture keeps the later ones out.
    _moving = 0;
    _startingRow = _currentRow = rowAtPoint(_startingLocation);
    // Must come before the row is hit, because applyBarRules decides between trimming, scaling and
    // looping from the states set here.
    updateModifierStates(e.modifierFlags);

    // With a time range selection, presses on its rows are range gestures.
    if (_rangeSelected && _startingRow >= 0)
        pressInRangeSelection(e);

    // Option with Command draws a new time range selection.
    if (_allowRangeSelect && _moving == 0 && hasOption(e) && hasCommand(e)) {
        _moving = kQVTimelineRangeSelect;
        clearSelection();
        notifyOthersOfSelectionChange();
        // The false marks a step of a gesture that is still running; finishGesture makes the same
        // call with true to complete it.
        dragRangeSelect(e, false);
    }

    // A row hit: the row says what was pressed; the selection follows.
    if (_moving == 0 && _startingRow >= 0) {
        QVTimelineRootSet hit;
        signed char selected = 0;
        KWTimeRange selectRange;
        QVTimelineRow* row = getRow(static_cast<unsigned>(_startingRow));
        // The row returns the gesture bits and also fills in the hit roots, whether they were
        // already selected, the range to select and _startRange. A row that cannot be fetched
        // counts as a miss, and the press then falls through to the empty space rules.
        _moving = row ? static_cast<std::uint32_t>(
                            row->checkMouseInBars(e, _startingLocation, hit, &selected, selectRange, _startRange))
                      : 0;
        // Until something moves, the drop range equals the start range just filled in by the row.
        _dropRange = _startRange;
        if (_moving & kQVTimelineBarDragBits) {
            // A refused bar press leaves _moving at zero. Returning here keeps it from reaching
            // the empty space block, which would otherwise clear the selection or start a box
            // selection from a press on a bar.
            if (!applyBarRules(e, hit, selected != 0, selectRange))
                return;
        } else if (_moving == kQVTimelineMoveKeyframes) {
            findSnaps();
            setSnapping(hasShift(e));
            reloadData();
            setNeedsDisplay();
        } else if (_moving == kQVTimelineMoveLoop) {
            // A loop press on an unselected object selects it first; on a selected one the
            // selection stays, but only the hit roots are handed over for dragging.
            if (!selected)
                replaceSelection(hit);
            initializeDraggingRoots(hit, nullptr, false, false, false, false);
        }
        if (_moving == kQVTimelineSqueezeKeyframes) {
            // Squeezing starts with Shift snapping off, which also drops a snap still shown from
            // before.
            setSnapping(false);
            reloadData();
            setNeedsDisplay();
        }
    }

    // Empty space: a box selection, or a plain deselection.
    if (_moving == 0) {
        if (_allowBoxSelect) {
            // Shift adds its bit to the box selection, so the gesture carries the choice between
            // adding and replacing from its start.
            _moving = kQVTimelineBoxSelect | (hasShift(e) ? std::uint32_t(kQVTimelineBoxSelectAdd) : 0u);
            dragBoxSelect(e, false);
        } else {
            clearSelection();
            notifyOthersOfSelectionChange();
        }
    }

    if (_moving != 0) {
        // Cursor rectangles and scrolling to the current time are held back while a gesture runs.
        // Every way of ending it must undo both, as finishGesture and the double click branch
        // below do.
        _cursorRectsEnabled = false;
        setPreventCurrentTimeScrolling(true);
        // The gesture's undo name; its capture opens at the first real move,
        // so that a click records nothing (unless the press itself changed
        // objects and opened it).
        _captureName.clear();
        // The order matters, because several bits can be set at once. An Option drag of a bar's
        // end carries the scale bit together with an end bit, and would be named a trim if the
        // trim test came first. Likewise all bar bits together mean a slip, so that is tested
        // before the single sides.
        if (_moving & kQVTimelineScale)
            _captureName = "Timeline Undo Scale";
        else if (_moving & kQVTimelineShortcutEndCondition)
            _captureName = "Timeline Undo Shortcut End Condition";
        else if ((_moving & kQVTimelineBarDragBits) == kQVTimelineBarDragBits)
            _captureName = "Timeline Undo Slip";
        else if ((_moving & kQVTimelineBarDragBits) == kQVTimelineMoveContent)
            _captureName = "Timeline Undo Slide";
        else if (_moving & (kQVTimelineMoveStart | kQVTimelineMoveEnd))
            _captureName = "Timeline Undo Trim";
        else if (_moving & kQVTimelineMoveLoop)
            _captureName = "Timeline Undo Moving Loop";
        else if (_moving == kQVTimelineMoveKeyframes)
            _captureName = "Timeline Undo Moving Keyframes";
        else if (_moving == kQVTimelineSqueezeKeyframes)
            _captureName = "Timeline Undo Squeezing Keyframes";
        // updateDragTip ignores tips that this view does not own, so any other tip is ended and
        // one is started for this view before the text is set.
        if (_moving & kQVTimelineBarDragBits) {
            QVRovingTip::endTip();
            QVRovingTip::startTip(0, this);
            updateDragTip(e);
        }
    }

    setNeedsDisplay();
    reloadData();
    invalidateViewRectCache();

    // A double click on keyframes edits them: a value for one, a menu to
    // choose from for several. The gesture ends here.
    if (e.clickCount == 2 && (_moving & kQVTimelineMoveKeyframes)) {
        if (_startingRow >= 0)
            if (QVTimelineRow* row = getRow(static_cast<unsigned>(_startingRow)))
                row->modifySelectedKeyframes(e, _startingLocation);
        // With _moving at zero the coming release skips finishGesture, so the parts of its cleanup
        // that matter here are done by hand: the undo name, the capture, scrolling and the cursor
        // rectangles.
        _moving = 0;
        _captureName.clear();
        closeGestureCapture();
        if (QVDocument* document = currentQVDocument())
            document->postNotification(0x8);
        setPreventCurrentTimeScrolling(false);
        _cursorRectsEnabled = true;
        rebuildCursorRects();
    }
}

// Decides what a press means on a row while a time range is selected. When no case applies it
// leaves _moving at zero, and mouseDown goes on to treat the press as an ordinary one.
void QVTimelineView::pressInRangeSelection(const ui::Event& e)
{
    // This is a reference, so assigning to it below changes the row's membership in place.
    bool& entry = getRangeSelectedIterator(rootAtRow(_startingRow));
    if (hasShift(e) && !entry) {
        // Shift on a row outside the range adds the rows up to the pointer.
        _moving = kQVTimelineRangeSelectAdd;
        if (!_startingRangeSelected)
            _startingRangeSelected = std::make_unique<QVTimelineRangeSelectedMap>();
        // The roots that are on are copied as they stand at the press. Entries that are present
        // but switched off are left out, since being in the map does not by itself mean being in
        // the range.
        _startingRangeSelected->clear();
        for (const auto& [root, on] : *_rangeSelected)
            if (on)
                _startingRangeSelected->emplace(root, true);
        clearGlobalTimeRangeSelection();
        return;
    }
    if (hasCommand(e) && !hasShift(e)) {
        // Command takes the row out of the range, or puts it in and moves it.
        const bool was = entry;
        // Example: Command on a row in the range switches it off and leaves a click that drags
        // nothing; Command on a row outside switches it on and starts moving the range, from its
        // present extent if there is one.
        entry = !was;
        if (was) {
            _moving = kQVTimelineClickOnly;
        } else {
            _moving = kQVTimelineMoveRange;
            if (const KWTimeRange* range = getTimeRangeSelection())
                _startingRangeSelect = std::make_unique<KWTimeRange>(*range);
            else
                _startingRangeSelect.reset();
        }
        clearGlobalTimeRangeSelection();
        return;
    }
    // A plain press only counts on a row that belongs to an existing range. Shift on a row that is
    // already in the range also ends up here.
    if (!entry || !getTimeRangeSelection())
        return;
    const ui::Rect r = rangeSelectRectFor(rectOfRow(_startingRow), getPixelsPerSecond());
    if (!r.contains(_startingLocation))
        return;
    // The outer six points at each side are handles. For a rectangle from 100 to 200, a press at
    // 104 moves the start, at 197 the end and at 150 the whole range. In a very narrow rectangle
    // the start is tested first and wins.
    if (_startingLocation.x < r.minX() + 6)
        _moving = kQVTimelineMoveRangeStart;
    else if (_startingLocation.x > r.maxX() - 6)
        _moving = kQVTimelineMoveRangeEnd;
    else
        _moving = kQVTimelineMoveRange;
    // The drag needs the range as it was at the press, so a copy is kept rather than the pointer
    // to the live one.
    _startingRangeSelect = std::make_unique<KWTimeRange>(*getTimeRangeSelection());
    findSnaps();
    setSnapping(hasShift(e));
}

// Settles what a bar press does to the selection, which roots the drag gets and whether an end
// drag trims, scales or loops. Returns false when the gesture is refused, with _moving already
// zero; otherwise _moving may have gained or changed bits, so the caller must read it again.
bool QVTimelineView::applyBarRules(const ui::Event& e, const QVTimelineRootSet& hit, bool selected, const KWTimeRange& selectRange)
{
    const bool hasStart = (_moving & kQVTimelineStartSideBits) != 0;
    const bool hasEnd = (_moving & kQVTimelineEndSideBits) != 0;

    // Only a press on the end side alone can loop or scale; the start side and the whole bar keep
    // the gesture the row reported.
    if (hasEnd && !hasStart) {
        const bool allSimple = std::all_of(hit.begin(), hit.end(), retimesSimply);
        // Option with Shift also sets _slipping, so when some hit object cannot be retimed simply,
        // control passes to the next branch and the press is refused there.
        if (_shortcutting && allSimple) {
            // The hit objects that stop at their end loop from there on, with
            // no loop yet: the drag then draws the loop out. The change is
            // the gesture's first, in its undo step even without a move.
            _moving |= kQVTimelineShortcutEndCondition;
            // Named already here because the capture may open a few lines below, before mouseDown
            // picks a name. mouseDown arrives at the same name afterwards from the bit set above.
            _captureName = "Timeline Undo Shortcut End Condition";
            for (QVChannelObjectRoot* root : hit) {
                // Objects with another end condition keep it and their loop duration, and if no
                // object qualifies the capture is not opened at all.
                if (!root || QVRetimingUtil::GetEndCondition(root) != 0)
                    continue;
                openGestureCapture();
                QVRetimingUtil::RootSet set;
                QVRetimingUtil::GetRootSetForSetLoopDuration({root}, set);
                // The loop duration is zeroed before the end condition changes, so a duration left
                // from earlier does not show up as a loop when looping starts.
                QVRetimingUtil::SetLoopDuration(set, kCMTimeZero, false);
                QVRetimingUtil::SetEndCondition(root, 1);
            }
        } else if (_slipping) {
            if (!allSimple) {
                _moving = 0;
                return false;
            }
            _slipping = 0;
            _moving |= kQVTimelineScale;
        }
    }
    const bool both = hasStart && hasEnd;
    bool retime = !(_moving & kQVTimelineScale);
    // The range matters only when a single edge is held; a drag of the whole bar passes none.
    const KWTimeRange* edgeRange = both ? nullptr : &selectRange;

    // Command on one edge acts on just the hit objects, even if more are selected, and is tested
    // before Shift. Unless at least one of them is manipulated by a scene node, the drag does not
    // retime.
    if (hasCommand(e) && !both) {
        bool anyNode = false;
        for (QVChannelObjectRoot* root : hit)
            anyNode = anyNode || (root && dynamic_cast<QVSceneNode*>(root->getManipulator()));
        if (!anyNode)
            retime = false;
        if (!selected)
            replaceSelection(hit);
        initializeDraggingRoots(hit, &selectRange, false, true, true, retime);
    } else if (hasShift(e)) {
        // Shift on a selected bar drags the entire selection. On an unselected bar it only extends
        // the selection, and observers are told only if a root was really added.
        if (selected) {
            QVTimelineRootSet roots;
            getSelectedRoots(nullptr, &roots);
            initializeDraggingRoots(roots, edgeRange, true, true, !both, retime);
        } else {
            bool added = false;
            for (QVChannelObjectRoot* root : hit) {
                if (isRootSelected(root))
                    continue;
                selectRoot(root, true);
                added = true;
            }
            if (added)
                notifyOthersOfSelectionChange();
        }
    } else if (hasCommand(e)) {
        // Command on a whole bar toggles it. With A and B selected, pressing B leaves A and drags
        // nothing, while pressing C selects A, B and C and drags all three. The roots are
        // collected before replaceSelection, which clears the selection they are read from.
        QVTimelineRootSet roots;
        getSelectedRoots(nullptr, &roots);
        for (QVChannelObjectRoot* root : hit) {
            if (selected)
                roots.erase(root);
            else
                roots.insert(root);
        }
        replaceSelection(roots);
        if (selected)
            _moving = kQVTimelineClickOnly;
        else
            initializeDraggingRoots(roots, nullptr, true, true, !both, true);
    } else if (selected) {
        QVTimelineRootSet roots;
        getSelectedRoots(nullptr, &roots);
        initializeDraggingRoots(roots, edgeRange, true, true, !both, retime);
    } else {
        replaceSelection(hit);
        initializeDraggingRoots(hit, edgeRange, true, true, !both, retime);
    }

    // Tested again because the Command toggle may have turned the press into a mere click, which
    // needs no snaps.
    if (_moving & kQVTimelineBarDragBits) {
        findSnaps();
        setSnapping(hasShift(e));
    }
    return true;
}

// --- Drag --------------------------------------------------------------------------------------

void QVTimelineView::mouseDragged(const ui::Event& e)
{
    noteTimelinePointer(*this, e);
    // A marker dragged out of the view is the drag session's until it ends.
    if (_markerDragSession)
        return;
    if (_moving != 0) {
        qv_mouseDragged(e);
        // The step may have reset _moving or started a marker session, so both are checked anew.
        // Without stopping here, an autoscroll begun by an earlier step would run on with no
        // gesture behind it.
        if (_moving == 0 || _markerDragSession) {
            // The gesture ended inside the step (a marker's drag out ran to
            // its end), or a marker's drag out of the view has begun.
            horizontalAutoscroll(0);
            verticalAutoscroll(0);
        } else if (!(_moving & kQVTimelineHandScroll)) {
            _lastEvent = e;
            const ui::Rect b = bounds();
            if (b.contains(_currentLocation)) {
                horizontalAutoscroll(0);
                verticalAutoscroll(0);
            } else {
                // The signed distance past the edge sets direction and speed. With bounds from 0
                // to 400, a pointer at 415 passes 15 and one at -8 passes -8.
                if (_currentLocation.x < b.minX())
                    horizontalAutoscroll(_currentLocation.x - b.minX());
                else if (_currentLocation.x > b.maxX())
                    horizontalAutoscroll(_currentLocation.x - b.maxX());
                if (_currentLocation.y < b.minY())
                    verticalAutoscroll(_currentLocation.y - b.minY());
                else if (_currentLocation.y > b.maxY())
                    verticalAutoscroll(_currentLocation.y - b.maxY());
            }
        }
    }
    setNeedsDisplay();
    reloadData();
    invalidateViewRectCache();
}

// Performs one step of the running gesture and leaves autoscrolling and redrawing to mouseDragged.
void QVTimelineView::qv_mouseDragged(const ui::Event& e)
{
    _lastLocation = _currentLocation;
    _currentLocation = convertFromWindow(e.locationInWindow);
    _currentRow = rowAtPoint(_currentLocation);

    // Exactly one handler runs per step, chosen by the first matching bit. finishGesture tests the
    // gestures in the same order; if the two diverged, a gesture could be completed by a different
    // handler than the one that moved it.
    if (_moving & kQVTimelineBarDragBits) {
        dragRoots(_currentLocation, 0x800);
        updateDragTip(e);
    } else if (_moving & kQVTimelineMoveLoop) {
        dragLoopBarrier(_currentLocation, 0x804);
        updateDragTip(e);
    } else if (_moving & kQVTimelineMoveKeyframes) {
        dragKeyframes(_currentLocation, 0x4);
    } else if (_moving & kQVTimelineSqueezeKeyframes) {
        dragSqueezeKeyframes(_currentLocation, 0x4);
    } else if (_moving & kQVTimelineMoveMarker) {
        dragMarker(&e, _currentLocation, 0x200);
    } else if (_moving & kQVTimelineBoxSelect) {
        dragBoxSelect(e, false);
    } else if (_moving & kQVTimelineRangeSelect) {
        dragRangeSelect(e, false);
    } else if (_moving & kQVTimelineMoveRange) {
        moveRangeSelect(e, false);
    } else if (_moving & kQVTimelineRangeSelectAdd) {
        addToSelection(e, false);
    } else if (_moving & kQVTimelineHandScroll) {
        // Window points grow downwards: a hand moving up shows what lies below.
        const ui::Point p = e.locationInWindow;
        // Each step scrolls by the distance since the previous one, so the last location is
        // renewed afterwards. Moving the pointer 10 points left passes +10 pixels, converted to
        // time, as the horizontal offset.
        horizontalOffset(CMTimeMultiplyByFloat64(getSecondsPerPixel(), _lastWindowLocation.x - p.x));
        verticalScrollBy(_lastWindowLocation.y - p.y);
        _lastWindowLocation = p;
    }
}

// --- Release -----------------------------------------------------------------------------------

void QVTimelineView::mouseUp(const ui::Event& e)
{
    if (_markerDragSession)
        return;
    if (_moving != 0)
        finishGesture(e);
    // A double click on an object shows it in the inspector.
    if (e.clickCount == 2) {
        // The row is looked up afresh from the event, because finishGesture has already reset the
        // stored rows to -1.
        const int row = rowAtPoint(convertFromWindow(e.locationInWindow));
        if (QVChannelObjectRoot* root = row >= 0 ? rootAtRow(row) : nullptr)
            showInInspector(root);
    }
}

// Brings the inspector forward in its container before giving it the object. The two modules are
// looked up separately, so the object is passed on even when there is no container to switch.
void QVTimelineView::showInInspector(QVChannelObjectRoot* root)
{
    QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(window());
    if (!controller || !root)
        return;
    if (QVLibraryInspectorContainerModule* container = controller->mainLibraryInspectorContainerModule())
        container->showInspectorModule();
    if (QVInspectorModule* inspector = controller->mainInspectorModule())
        inspector->showObject(root->getManipulator());
}

// Takes the last step at the release point and then returns the view to its idle state. mouseUp
// calls it only while a gesture is active.
void QVTimelineView::finishGesture(const ui::Event& e)
{
    _lastLocation = _currentLocation;
    _currentLocation = convertFromWindow(e.locationInWindow);
    _currentRow = rowAtPoint(_currentLocation);
    QVRovingTip::endTip(this);

    if (_moving & kQVTimelineBarDragBits) {
        dragRoots(_currentLocation, 0x1000);
        // The dragging roots are still needed by the final step, so they are released only after
        // it.
        _draggingRoots.clear();
    } else if (_moving & kQVTimelineMoveLoop) {
        dragLoopBarrier(_currentLocation, 0x1008);
        _draggingRoots.clear();
    } else if (_moving & kQVTimelineMoveKeyframes) {
        dragKeyframes(_currentLocation, 0x8);
    } else if (_moving & kQVTimelineSqueezeKeyframes) {
        dragSqueezeKeyframes(_currentLocation, 0x8);
    } else if (_moving & kQVTimelineMoveMarker) {
        dragMarker(&e, _currentLocation, 0x400);
        _draggingMarkerRoot = nullptr;
    } else if (_moving & kQVTimelineBoxSelect) {
        dragBoxSelect(e, true);
    } else if (_moving & kQVTimelineRangeSelect) {
        dragRangeSelect(e, true);
    } else if (_moving & kQVTimelineMoveRange) {
        moveRangeSelect(e, true);
    } else if (_moving & kQVTimelineRangeSelectAdd) {
        addToSelection(e, true);
    }

    // The capture closes after the final step, so that the changes made on release belong to the
    // same undo step as the drag.
    closeGestureCapture();
    _captureName.clear();
    // The row of the release is saved before the working rows are reset.
    _finishedRow = _currentRow;
    _startingRow = _currentRow = -1;
    // Cleared before the cursor rectangles are rebuilt, because resetCursorRects shows the hand
    // for as long as the hand scroll bit is set.
    _moving = 0;
    setSnapped(false, kCMTimeZero);
    setPreventCurrentTimeScrolling(false);
    _cursorRectsEnabled = true;
    rebuildCursorRects();
    horizontalAutoscroll(0);
    verticalAutoscroll(0);
    _lastEvent.reset();
}

void QVTimelineView::mouseMoved(const ui::Event& e) { QVTimingMarkersBase::mouseMoved(e); }

// --- Autoscroll --------------------------------------------------------------------------------

void QVTimelineView::verticalAutoscroll(double distance)
{
    // A distance of practically zero is the stop signal: the timer is cancelled and the amount
    // cleared.
    if (std::fabs(distance) < 1e-7) {
        if (_verticalAutoscrollTimer) {
            _verticalAutoscrollTimer->invalidate();
            _verticalAutoscrollTimer.reset();
        }
        _verticalAutoscrollAmount = 0;
        return;
    }
    const double t = std::clamp(distance / 20.0, -1.0, 1.0);
    // The speed grows exponentially with the distance and levels off 20 points out. A distance of
    // 10 gives 20 times e to the 0.5, about 33 per tick; 20 or more gives about 54; negative
    // distances give the same amounts upwards.
    _verticalAutoscrollAmount = std::copysign(20.0 * std::exp(std::fabs(t)), distance);
    // Starting scrolls at once. When a timer is already pending only the amount changes, and the
    // next tick picks it up, so frequent drag events do not speed up the scrolling.
    if (!_verticalAutoscrollTimer)
        verticalAutoscrollUpdate();
}

void QVTimelineView::verticalAutoscrollUpdate()
{
    _verticalAutoscrollTimer.reset();
    if (std::fabs(_verticalAutoscrollAmount) < 1e-7)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        // The callback holds a plain pointer to the view, so it first checks a weak reference to
        // _alive and does nothing once that has expired.
        std::weak_ptr<int> alive = _alive;
        _verticalAutoscrollTimer = rt::RunLoopTimer::create(0.1, false, [this, alive](rt::RunLoopTimer&) {
            if (!alive.expired())
                verticalAutoscrollUpdate();
        });
        loop->addTimer(_verticalAutoscrollTimer, rt::kCommonModes);
    }
    // The timer is armed before scrolling, so a stop requested during the scroll finds it and can
    // cancel it.
    verticalScrollBy(_verticalAutoscrollAmount);
}

// --- Wheel -------------------------------------------------------------------------------------

double QVTimelineView::scrollWheelMultiplier()
{
    static std::once_flag once;
    static double multiplier = 1.0;
    // The default is read once per process, so a later change has no effect until the next launch.
    // A missing, zero or negative value counts as 1.
    std::call_once(once, [] {
        const double value = rt::UserDefaults::standard().doubleForKey("NSScrollWheelMultiplier");
        multiplier = value > 0 ? value : 1.0;
    });
    return multiplier;
}

void QVTimelineView::scrollWheel(const ui::Event& e)
{
    // The wheel events of one burst are summed and scroll once: the first
    // waits for the others that are already queued behind it.
    _pendingWheel.push_back(e);
    if (_wheelFlushPosted)
        return;
    rt::MainLoop* loop = rt::MainLoop::main();
    // Without a main loop nothing could flush later, so the event is handled at once.
    if (!loop) {
        flushScrollWheel();
        return;
    }
    // Set until the flush runs, so further events of the burst only join the list instead of
    // posting again.
    _wheelFlushPosted = true;
    std::weak_ptr<int> alive = _alive;
    loop->post(
        [this, alive] {
            if (!alive.expired())
                flushScrollWheel();
        },
        rt::kCommonModes);
}

void QVTimelineView::flushScrollWheel()
{
    // Cleared before the work, so an event that arrives from here on posts its own flush.
    _wheelFlushPosted = false;
    if (_pendingWheel.empty())
        return;
    // This is a copy, since the list is emptied before the first event is consulted again below.
    const ui::Event first = _pendingWheel.front();
    double dx = 0;
    double dy = 0;
    for (const ui::Event& event : _pendingWheel) {
        dx += event.deltaX;
        dy += event.deltaY;
    }
    _pendingWheel.clear();
    const double multiplier = scrollWheelMultiplier();
    // The first event decides which axes scroll, and the sums decide how far. Three events with a
    // deltaY of 1 and a multiplier of 1 scroll by minus three lines in one call instead of three.
    if (std::fabs(first.deltaY) > 1e-7)
        verticalScrollBy(-(verticalLineScroll() * multiplier * dy));
    if (std::fabs(first.deltaX) > 1e-7)
        horizontalOffset(CMTimeMultiplyByFloat64(getSecondsPerPixel(), multiplier * -20.0 * dx));
}

// --- Keys ----------------------------------------------------------------------------------------

bool QVTimelineView::customKeyEquivalent(const ui::Event& e)
{
    if (e.type == ui::EventType::keyDown && !e.characters.empty() && e.characters[0] == ' ') {
        // The first press of space is taken here as a key equivalent; the repeats that follow
        // reach keyDown.
        _space = true;
        return true;
    }
    return false;
}

// Handles held space, the play range keys and the arrow nudges; whatever none of them uses goes on
// to the base class.
void QVTimelineView::keyDown(const ui::Event& e)
{
    // Repeats of a held space are swallowed, and the cursor is rebuilt only when the state was not
    // yet set.
    if (e.isARepeat && e.characters == " ") {
        if (!_space) {
            _space = true;
            rebuildCursorRects();
        }
        return;
    }
    // I and O mark the play range's in and out points at the current frame.
    const ui::ModifierFlags mods = e.modifierFlags & (ui::kCommandKeyMask | ui::kOptionKeyMask | ui::kControlKeyMask |
                                                      ui::kShiftKeyMask);
    if (mods == 0 && (e.charactersIgnoringModifiers == "i" || e.charactersIgnoringModifiers == "o")) {
        if (ui::Application* app = ui::Application::shared()) {
            const char* command = e.charactersIgnoringModifiers == "i" ? "setPlayRangeInPoint:" : "setPlayRangeOutPoint:";
            // If nothing accepts the action, the key is not consumed and continues to the base
            // class.
            if (app->sendAction(command, nullptr, this))
                return;
        }
    }
    // The arrow keys nudge the selected objects by one frame (ten with shift).
    const bool left = e.charactersIgnoringModifiers == ui::utf8(ui::kLeftArrowKey);
    const bool right = e.charactersIgnoringModifiers == ui::utf8(ui::kRightArrowKey);
    // Nudging is barred during a gesture, which would otherwise be moving the same objects, and
    // with Command or Option held.
    if ((left || right) && _moving == 0 && !(e.modifierFlags & (ui::kCommandKeyMask | ui::kOptionKeyMask))) {
        if (QVScene* scene = currentScene(); scene && isAnyRootSelected(nullptr)) {
            // Left counts as negative, so Shift with the left arrow gives -10 frames and the right
            // arrow alone gives +1.
            const std::int32_t frames = (hasShift(e) ? 10 : 1) * (left ? -1 : 1);
            nudgeBy(CMTimeMultiply(scene->getFrameDuration(), frames));
            return;
        }
    }
    QVTimingMarkersBase::keyDown(e);
}

// The release that ends a space hold is consumed here and restores the normal cursors; other
// releases go to the base class.
void QVTimelineView::keyUp(const ui::Event& e)
{
    if (_space) {
        _space = false;
        rebuildCursorRects();
        return;
    }
    QVTimingMarkersBase::keyUp(e);
}

// Lets Shift switch snapping in the middle of a drag. The last step is repeated at the same
// location, so the objects snap or let go at once instead of waiting for the pointer to move.
void QVTimelineView::flagsChanged(const ui::Event& e)
{
    const bool shift = hasShift(e);
    if (shift != _snapping) {
        _snapping = shift;
        if (_moving & kQVTimelineBarDragBits)
            dragRoots(_currentLocation, 0x800);
        else if (_moving & kQVTimelineMoveMarker)
            dragMarker(nullptr, _currentLocation, 0x200);
    }
    updateModifierStates(e.modifierFlags);
    QVTimingMarkersBase::flagsChanged(e);
}

// Receives modifier changes by notification and replays them through flagsChanged. The flags
// travel as a decimal string; text that does not parse yields 0, which reads as all modifiers
// released.
void QVTimelineView::timelineViewFlagsChanged(const rt::Notification& notification)
{
    auto it = notification.userInfo.find("eventKey");
    if (it == notification.userInfo.end())
        return;
    ui::Event e;
    e.type = ui::EventType::flagsChanged;
    e.modifierFlags = static_cast<ui::ModifierFlags>(std::strtoul(it->second.c_str(), nullptr, 10));
    flagsChanged(e);
}

// Once focus is gone the key releases may go elsewhere, so slipping and Shift snapping are dropped
// here rather than left stuck.
bool QVTimelineView::resignFirstResponder()
{
    if (_slipping) {
        _slipping = 0;
        rebuildCursorRects();
    }
    _snapping = false;
    return QVTimingMarkersBase::resignFirstResponder();
}

// Claims undo so that the command comes to this view first, which lets perform and validate hold
// it back during a gesture.
bool QVTimelineView::respondsToCommand(const std::string& name) const
{
    return name == "undo:" || QVTimingMarkersBase::respondsToCommand(name);
}

// Undo during a gesture is swallowed and still reported as handled, so nobody else undoes objects
// that are being dragged. Otherwise it is passed to the responder behind this view.
bool QVTimelineView::perform(const std::string& name, void* sender)
{
    if (name == "undo:") {
        if (_moving == 0)
            performSelectorOnFirstResponder(name, sender);
        return true;
    }
    return QVTimingMarkersBase::perform(name, sender);
}

// Undo is disabled during a gesture; at other times the responder that would really perform it
// decides on the menu item.
bool QVTimelineView::validate(const std::string& name, ui::MenuItem* item)
{
    if (name == "undo:") {
        if (_moving != 0)
            return false;
        ui::Responder* behind = responderBehind(name);
        return behind && behind->validate(name, item);
    }
    return QVTimingMarkersBase::validate(name, item);
}

// Finds who would handle a command if this view did not claim it. The search starts after this
// view, and both fallbacks exclude it, since returning it would make undo call itself without end.
ui::Responder* QVTimelineView::responderBehind(const std::string& command) const
{
    for (ui::Responder* r = nextResponder(); r; r = r->nextResponder())
        if (r->respondsToCommand(command))
            return r;
    // A chain that ends before the window: the window's own chain, then the
    // application's.
    if (ui::Window* w = window())
        if (ui::Responder* r = w->targetForCommand(command); r && r != this)
            return r;
    if (ui::Application* app = ui::Application::shared())
        if (ui::Responder* r = app->targetForCommand(command); r && r != this)
            return r;
    return nullptr;
}

bool QVTimelineView::performSelectorOnFirstResponder(const std::string& command, void* sender)
{
    ui::Responder* behind = responderBehind(command);
    return behind && behind->perform(command, sender);
}

// With space held or a hand scroll running, one hand cursor covers the whole view and the rows add
// none of their own.
void QVTimelineView::resetCursorRects()
{
    if (_space || (_moving & kQVTimelineHandScroll)) {
        addCursorRect(bounds(), "openHandCursor");
        return;
    }
    const QVTimelineRowRange range = rowsInRect(bounds());
    // The row range is half open: location 3 with length 2 covers rows 3 and 4. Rows that cannot
    // be fetched are skipped.
    for (int row = range.location; row < range.location + range.length; ++row)
        if (QVTimelineRow* object = getRow(static_cast<unsigned>(row)))
            object->resetCursorRects();
}

// --- Snapping ----------------------------------------------------------------------------------

bool QVTimelineView::isSnapping() const { return moduleSnapping() != _snapping; }

void QVTimelineView::setSnapping(bool snapping)
{
    _snapping = snapping;
    if (!snapping)
        setSnapped(false, kCMTimeZero);
}

// Rebuilds the list of times a drag can snap to, sorted and without duplicates. Called as a
// gesture starts, so the list reflects the rows at that moment.
void QVTimelineView::findSnaps()
{
    _snaps.clear();
    _snaps.emplace_back(std::nullopt, QVTimeSnap::kPoint, getCurrentTime());
    _snaps.emplace_back(std::nullopt, QVTimeSnap::kPoint, kCMTimeZero);
    findCommonSnaps(&_snaps);
    // Unique only removes neighbours, so sorting must come first. The sort is stable, so among
    // equal times the entry added first survives: the current time wins over an object's snap at
    // the same instant.
    std::stable_sort(_snaps.begin(), _snaps.end(),
                     [](const QVTimeSnap& a, const QVTimeSnap& b) { return CMTimeCompare(a.time, b.time) < 0; });
    _snaps.erase(std::unique(_snaps.begin(), _snaps.end(),
                             [](const QVTimeSnap& a, const QVTimeSnap& b) {
                                 return CMTimeCompare(a.time, b.time) == 0;
                             }),
                 _snaps.end());
}

// Collects snaps from the rows inside the visible bounds only; rows scrolled out of view
// contribute none.
void QVTimelineView::findSnaps(QVTimeSnapList* snaps, bool forceAllVisible)
{
    if (!snaps)
        return;
    const QVTimelineRowRange range = rowsInRect(bounds());
    for (int row = range.location; row < range.location + range.length; ++row)
        if (QVTimelineRow* object = getRow(static_cast<unsigned>(row)))
            object->findSnaps(*snaps, forceAllVisible);
}

// Remembers which root's marker is being dragged and the bar it sits on; finishGesture clears the
// root again.
void QVTimelineView::setDragMarker(QVChannelObjectRoot* root, const ui::Rect& barRect)
{
    _draggingMarkerRoot = root;
    _draggingMarkerRect = barRect;
}

// --- What the drags do (the editing of objects, keyframes and markers) ----------


void QVTimelineView::updateDragTip(const ui::Event& e)
{
    if (!(_moving & (kQVTimelineBarDragBits | kQVTimelineMoveLoop)))
        return;
    if (QVRovingTip::tipOwner() != this)
        return;
    const std::string text = dragTipText();
    if (text.empty())
        return;
    ui::Window* w = window();
    // Without a window or a starting row there is nothing to place the tip by, so only its text
    // changes.
    if (!w || _startingRow < 0) {
        QVRovingTip::updateTip(text);
        return;
    }
    // Above the row the drag started on, centred on the pointer; the tip
    // takes its frame in upward screen coordinates.
    const ui::Size size = QVRovingTip::tipSize(text);
    const ui::Point rowTop = convertToWindow(rectOfRow(_startingRow).origin);
    const ui::Point origin = w->frame().origin;
    // The rectangle is built in downward coordinates and flipped last. With the window at 100, 50,
    // the pointer at x 250, the row's top at 300 and a tip of 80 by 20, it starts at 310, 330, its
    // lower edge touching the row.
    QVRovingTip::updateTipWithFrame(
        text, QVRovingTip::toUpward(ui::Rect{origin.x + e.locationInWindow.x - size.width / 2,
                                             origin.y + rowTop.y - size.height, size.width, size.height}));
}
