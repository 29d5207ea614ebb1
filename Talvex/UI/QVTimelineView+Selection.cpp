// The timeline view's object selection (shared with the scene), the box
// selection, the time range selection gestures and the collections of roots
// the editing commands work on.

#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTimeHelpers.h>

#include <paramlink/QVChannelFlags.h>

#include <algorithm>
#include <cmath>

namespace {

bool flaggedSelected(const QVChannelObjectRoot* root) { return root && root->testFlag(kQVChannelFlagSelected); }

} // namespace

// --- Object selection ------------------------------------------------------------------------

void QVTimelineView::clearSelection()
{
    if (QVScene* scene = currentScene())
        scene->clearSelection();
}

// The scene owns the selection and keeps it per manipulator, so a root without one cannot be
// selected here and the call leaves the selection as it was. The same holds without a scene.
void QVTimelineView::selectRoot(QVChannelObjectRoot* root, bool addToCurrent)
{
    QVScene* scene = currentScene();
    if (!scene || !root)
        return;
    if (QVObjectManipulator* object = root->getManipulator())
        scene->selectObject(object, addToCurrent, false);
}

void QVTimelineView::notifyOthersOfSelectionChange()
{
    // The window's document takes precedence; the current document is asked only when the view has
    // none of its own.
    if (_windowDocument)
        _windowDocument->postQVNotification(0x20);
    else if (QVDocument* document = currentQVDocument())
        document->postNotification(0x20);
}

bool QVTimelineView::isRootSelected(QVChannelObjectRoot* root) const
{
    // During a box drag the answer comes from the pending set, so rows can show the outcome before
    // the release commits it. Roots selected earlier read as unselected in a plain box, because
    // the release clears them, and stay selected when the box adds.
    if (_moving & kQVTimelineBoxSelect) {
        if (_selected && _selected->count(root))
            return true;
        return (_moving & kQVTimelineBoxSelectAdd) ? flaggedSelected(root) : false;
    }
    const bool flag = flaggedSelected(root);
    // While rows are being added, addToSelection collects them in _selected before the scene hears
    // of them, so a root counts if either its flag or that set says so.
    if ((_moving & kQVTimelineRangeSelectAdd) && !flag)
        return _selected && _selected->count(root);
    return flag;
}

namespace {

/// Walks the roots a timeline shows below a folder: every child the view
/// shows as a root (and the roots below it), and the folders it searches
/// further. `visit` answers false to stop.
template <class Visit>
bool walkRoots(const QVTimelineView& view, QVChannelFolder* folder, Visit& visit)
{
    // A null folder is an empty walk, not a stop, so the callers need no check when there is no
    // scene.
    if (!folder)
        return true;
    for (QVChannelBase* child : folder->getChildren()) {
        if (QVChannelObjectRoot* root = view.rootFilter(child)) {
            // A root is visited before the roots below it. A false answer passes up through every
            // level of the recursion and ends the whole walk.
            if (!visit(root))
                return false;
            // A shown root is itself a folder, and its children are walked whatever its own state,
            // so a selected child of an unselected root is still found.
            if (!walkRoots(view, root, visit))
                return false;
        } else if (QVChannelFolder* sub = view.folderFilter(child)) {
            // A plain folder is not visited, only searched. A child that neither filter accepts is
            // skipped together with everything below it.
            if (!walkRoots(view, sub, visit))
                return false;
        }
    }
    return true;
}

} // namespace

void QVTimelineView::getSelectedRoots(QVChannelFolder* folder, QVTimelineRootSet* roots) const
{
    if (!roots)
        return;
    // Null stands for the scene's root channel. Without a scene the folder stays null and the set
    // is left alone; roots already in the set are kept in either case.
    if (!folder)
        if (QVScene* scene = currentScene())
            folder = scene->getRootChannel();
    auto visit = [roots](QVChannelObjectRoot* root) {
        if (flaggedSelected(root))
            roots->insert(root);
        return true;
    };
    walkRoots(*this, folder, visit);
}

void QVTimelineView::getAllRoots(QVChannelFolder* folder, QVTimelineRootSet* roots) const
{
    if (!roots)
        return;
    if (!folder)
        if (QVScene* scene = currentScene())
            folder = scene->getRootChannel();
    auto visit = [roots](QVChannelObjectRoot* root) {
        roots->insert(root);
        return true;
    };
    walkRoots(*this, folder, visit);
}

bool QVTimelineView::isAnyRootSelected(QVChannelFolder* folder) const
{
    if (!folder)
        if (QVScene* scene = currentScene())
            folder = scene->getRootChannel();
    bool found = false;
    auto visit = [&found](QVChannelObjectRoot* root) {
        // Each visit overwrites the flag. That is enough because the walk stops at the first
        // selected root, so the last value written is the answer.
        found = flaggedSelected(root);
        return !found;
    };
    walkRoots(*this, folder, visit);
    return found;
}

// --- Gestures --------------------------------------------------------------------------------

ui::Rect QVTimelineView::gestureRect() const
{
    const double x = std::min(_startingLocation.x, _currentLocation.x);
    const double y = std::min(_startingLocation.y, _currentLocation.y);
    const double w = std::fabs(_currentLocation.x - _startingLocation.x);
    const double h = std::fabs(_currentLocation.y - _startingLocation.y);
    // The corners are sorted, so a drag in any direction gives positive sizes, and a zero size
    // becomes 1 so that a straight drag still covers something. From (30, 10) to (10, 10) the
    // result is x 10, y 10, width 20, height 1.
    return ui::Rect(x, y, w > 0 ? w : 1.0, h > 0 ? h : 1.0);
}

void QVTimelineView::dragBoxSelect(const ui::Event& /*e*/, bool finished)
{
    _selectionRect = gestureRect();
    setNeedsDisplay();
    _viewRectCacheNeedsRedraw = true;

    const CMTime frame = sceneFrameDuration();
    KWTimeRange range;
    range.start = timeForX(_selectionRect.minX());
    // The frame under the right edge belongs to the range, hence the added frame: edges on frames
    // 10 and 14 give 14 - 10 + 1 = 5 frames, and a box within one frame still lasts one frame.
    range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(timeForX(_selectionRect.maxX()), range.start), frame);

    if (!_selected)
        _selected = std::make_unique<QVTimelineRootSet>();
    // The set is built anew on each step, so roots the box no longer touches drop out again.
    _selected->clear();
    const QVTimelineRowRange rows = rowsInRect(_selectionRect);
    for (int row = rows.location; row < rows.location + rows.length; ++row)
        if (QVChannelObjectRoot* root = rootAtRow(row))
            addRoot(root, &range, _selected.get());

    if (finished) {
        bool add = true;
        if (!(_moving & kQVTimelineBoxSelectAdd)) {
            clearSelection();
            // After a plain box the old selection is gone. A single root is then selected on its
            // own, while several have to be added to one another. A box that adds keeps the true
            // value from above.
            add = _selected->size() > 1;
        }
        // The loop needs its own copy because the pending set is released before the scene's
        // selection is changed.
        const QVTimelineRootSet chosen = *_selected;
        _selected.reset();
        for (QVChannelObjectRoot* root : chosen)
            selectRoot(root, add);
        notifyOthersOfSelectionChange();
    }
    reloadData();
}

void QVTimelineView::addRoot(QVChannelObjectRoot* root, const KWTimeRange* range, QVTimelineRootSet* roots) const
{
    if (!root || !roots)
        return;
    const KWTimeRange extent = root->getTimeExtent();
    // Both comparisons admit equality: with a range from 10 s to 20 s, an extent that starts at
    // exactly 20 s is still taken. A null range admits every root.
    if (!range || (CMTimeCompare(range->getEnd(), extent.start) >= 0 && CMTimeCompare(range->start, extent.getEnd()) <= 0))
        roots->insert(root);
    // The children are tested against the range themselves, even when their parent missed it.
    // Unlike walkRoots, this descends only through children that rootFilter accepts.
    for (QVChannelBase* child : root->getChildren())
        if (QVChannelObjectRoot* childRoot = rootFilter(child))
            addRoot(childRoot, range, roots);
}

void QVTimelineView::dragRangeSelect(const ui::Event& /*e*/, bool /*finished*/)
{
    _selectionRect = gestureRect();
    setNeedsDisplay();
    _viewRectCacheNeedsRedraw = true;
    rebuildCursorRects();

    bool isNew = false;
    if (!getTimeRangeSelection()) {
        // A range has to exist before the drag can shape it. Remembering that it is new lets even
        // an adding drag draw its own range, where it would otherwise keep the existing one and
        // only add rows.
        setTimeRangeSelection(KWTimeRange());
        isNew = true;
    }
    if (!_rangeSelected)
        _rangeSelected = std::make_unique<QVTimelineRangeSelectedMap>();
    const bool adding = (_moving & kQVTimelineBoxSelectAdd) != 0;
    if (isNew || !adding) {
        KWTimeRange range;
        range.start = timeForX(_selectionRect.minX());
        // Up to 4 points of width the range keeps its default duration, so a slight wobble of the
        // pointer sets a position and does not draw a range.
        if (_selectionRect.width() > 4)
            range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(timeForX(_selectionRect.maxX()), range.start),
                                               sceneFrameDuration());
        setTimeRangeSelection(range);
    }
    if (!adding) {
        clearGlobalTimeRangeSelection();
        // A plain drag marks its rows afresh on each step. An adding drag skips this, so rows it
        // has crossed stay marked.
        _rangeSelected->clear();
    }
    const QVTimelineRowRange rows = rowsInRect(_selectionRect);
    // A row may have no root, which leaves a null key in the map; getRangeSelectedRoots passes
    // over it.
    for (int row = rows.location; row < rows.location + rows.length; ++row)
        (*_rangeSelected)[rootAtRow(row)] = true;
}

void QVTimelineView::moveRangeSelect(const ui::Event& /*e*/, bool /*finished*/)
{
    const KWTimeRange* current = getTimeRangeSelection();
    if (!current || !_startingRangeSelect)
        return;
    const CMTime frame = sceneFrameDuration();
    // Half a frame is added before flooring, which rounds the pointer's travel to the nearest
    // frame: 2.6 frames become 3.1 and then 3.
    const CMTime delta = KW_CMTimeFloorToSampleDuration(
        KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), _currentLocation.x - _startingLocation.x),
                          KW_CMTimeHalve(frame)),
        frame);
    // The travel is measured from the press, so it is applied to the range as it was then.
    // Applying it to the current range would add it again on every step.
    const KWTimeRange pressed = *_startingRangeSelect;
    KWTimeRange range = *current;
    if (_moving & kQVTimelineMoveRangeStart) {
        // The last frame stays put while the start moves. For frames 10 to 19 and a delta of 3,
        // the start is 13 and the duration 19 - 13 + 1 = 7 frames.
        const CMTime last = range.getLast(frame);
        range.start = KW_CMTimeSaferAdd(pressed.start, delta);
        range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, range.start), frame);
    }
    // This must follow the start, since it measures from the start just set. With both bits,
    // frames 10 to 19 moved by 3 start at 13 and end with 22, which is again 10 frames.
    if (_moving & kQVTimelineMoveRangeEnd) {
        const CMTime last = KW_CMTimeSaferAdd(pressed.getLast(frame), delta);
        range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, range.start), frame);
    }
    setTimeRangeSelection(range);
    rebuildCursorRects();
    setNeedsDisplay();
    _viewRectCacheNeedsRedraw = true;
}

void QVTimelineView::addToSelection(const ui::Event& /*e*/, bool finished)
{
    const int first = std::min(_startingRow, _currentRow);
    const int last = std::max(_startingRow, _currentRow);
    if (_rangeSelected) {
        *_rangeSelected = _startingRangeSelected ? *_startingRangeSelected : QVTimelineRangeSelectedMap();
        // Row -1 means no row. If either end of the drag is -1, first is -1 and the loop adds
        // nothing.
        for (int row = first; row >= 0 && row <= last; ++row)
            (*_rangeSelected)[rootAtRow(row)] = true;
        if (finished)
            _startingRangeSelected.reset();
    } else if (_selected) {
        _selected->clear();
        // The scene's flags do not change until the release, so they serve as the starting point
        // of each step, as the saved map does above.
        getSelectedRoots(nullptr, _selected.get());
        for (int row = first; row >= 0 && row <= last; ++row)
            if (QVChannelObjectRoot* root = rootAtRow(row))
                _selected->insert(root);
        if (finished) {
            const QVTimelineRootSet chosen = *_selected;
            _selected.reset();
            clearSelection();
            for (QVChannelObjectRoot* root : chosen)
                selectRoot(root, chosen.size() > 1);
            notifyOthersOfSelectionChange();
            reloadData();
        }
    }
    setNeedsDisplay();
    _viewRectCacheNeedsRedraw = true;
}

// --- Collections for editing -----------------------------------------------------------------

void QVTimelineView::getRangeSelectedRoots(QVTimelineRootSet* roots) const
{
    if (!roots)
        return;
    // An existing map is decisive even when it is empty or all its entries are off. Only without a
    // map do the scene's top-level roots stand in, and roots nested below them are not added.
    if (_rangeSelected) {
        for (const auto& [root, on] : *_rangeSelected)
            if (on && root)
                roots->insert(root);
        return;
    }
    if (QVScene* scene = currentScene())
        for (QVChannelBase* child : scene->getRootChannel()->getChildren())
            if (QVChannelObjectRoot* root = rootFilter(child))
                roots->insert(root);
}

bool QVTimelineView::getRoots(QVTimelineRootSet* roots, QVSceneNode* parent, QVSceneNode* after) const
{
    QVChannelFolder* folder = nullptr;
    if (parent)
        folder = parent->getRootChannel();
    else if (QVScene* scene = currentScene())
        folder = scene->getRootChannel();
    if (!folder)
        return false;
    bool skipping = after != nullptr;
    bool found = false;
    for (QVChannelBase* child : folder->getChildren()) {
        QVChannelObjectRoot* root = rootFilter(child);
        if (skipping) {
            // The node itself is not collected; collecting starts with the child after it. If the
            // node is not in this folder, nothing is collected and the answer is false.
            if (root && root->getManipulator() == static_cast<QVObjectManipulator*>(after))
                skipping = false;
            continue;
        }
        if (!root)
            continue;
        // This is set even without a set to fill, so a caller can pass null just to ask whether
        // such roots exist.
        found = true;
        if (roots)
            roots->insert(root);
    }
    return found;
}

void QVTimelineView::getSiblingRoots(QVTimelineRootSet* roots, QVSceneNode* parent) const
{
    getRoots(roots, parent, nullptr);
}
