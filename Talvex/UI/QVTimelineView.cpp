/*
 * Sets up and tears down the timeline view, keeps its row objects, converts between time and
 * pixels and tracks which roots the time range selection covers. Row objects are made on first
 * request and stay until clearRows; a reload only empties them. The hooks answer for a minimal
 * one-row timeline, and the conversions and range code call them, so a subclass changes the
 * results by overriding them. The selected range itself sits behind getTimeRangeSelection, while
 * _rangeSelected holds the roots it applies to. Most changes end by requesting a redraw and
 * marking the view-rect cache stale.
 */
#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Document/DragManager/QVDropTargetInfo.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVRovingTip.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVViewRectCache.h>

#include <widgetry/WGColor.h>

#include <cmtime/CMTimeHelpers.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <ui/Menu.h>

#include <cmath>

const char* const QVTimelineViewFlagsChangedNotification = "QVTimelineViewFlagsChangedNotification";

namespace {

ui::TextAttributes barAttributes(const QVTextAttributeSet& set)
{
    ui::TextAttributes attributes = set.textAttributes();
    attributes.alignment = ui::TextAlignment::left;
    attributes.lineBreak = ui::LineBreak::truncateTail;
    return attributes;
}

} // namespace

QVTimelineView::QVTimelineView(const ui::Rect& frame) : QVTimingMarkersBase(frame)
{
    _barTextAttributes = barAttributes(ContextSpecificAdditions::timebarDefaultTextAttributes());
    _selectedBarTextAttributes = barAttributes(ContextSpecificAdditions::timebarSelectedTextAttributes());
    // Selected names look engraved: a hard dark shadow one point below.
    _selectedBarTextAttributes.shadowColor = JXColor::timelineClipTextSelectedEngrave();
    _selectedBarTextAttributes.shadowOffset = ui::Size{0, -1};
    _selectedBarTextAttributes.shadowBlur = 0;
    _overlapOutlineColor = JXColor::timelineOverlapOutline();
    _overlapFillColor = JXColor::timelineOverlapFill();
    _markerDisplayNames = false;
    // The callback holds a bare pointer to the view, so the destructor has to remove the observer;
    // a later notification would otherwise reach a destroyed object.
    _flagsObserver = rt::NotificationCenter::defaultCenter().addObserver(
        QVTimelineViewFlagsChangedNotification, nullptr,
        [this](const rt::Notification& notification) { timelineViewFlagsChanged(notification); });
    installMenuCommands();
}

QVTimelineView::~QVTimelineView()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_flagsObserver);
    // Releasing the shared pointer does not stop a timer that something else still holds, so it is
    // invalidated explicitly.
    if (_verticalAutoscrollTimer)
        _verticalAutoscrollTimer->invalidate();
    QVRovingTip::endTip(this);
    // A drag of a marker still under way ends without calling back.
    if (_markerDragSession) {
        _markerDragSession->ended = nullptr;
        _markerDragSession.reset();
    }
    // Rows are made with a bare pointer to this view, so they are dropped while the view's members
    // still exist.
    clearRows();
}

void QVTimelineView::setGutterMenu(std::shared_ptr<ui::Menu> gutterMenu, std::shared_ptr<ui::Menu> objectMenu,
                                   std::shared_ptr<ui::Menu> objectBlendMenu)
{
    _gutterMenu = std::move(gutterMenu);
    _objectMenu = std::move(objectMenu);
    _objectBlendMenu = std::move(objectBlendMenu);
}

// --- Rows ----------------------------------------------------------------------------------

QVTimelineRow* QVTimelineView::getRow(unsigned row)
{
    auto it = _rows.find(row);
    if (it != _rows.end())
        return it->second.get();
    std::shared_ptr<QVTimelineRow> made = allocRow(row);
    if (!made)
        return nullptr;
    // The pointer is taken before the move empties made. The map owns the row, so callers may use
    // the pointer only until clearRows.
    QVTimelineRow* raw = made.get();
    _rows.emplace(row, std::move(made));
    return raw;
}

std::shared_ptr<QVTimelineRow> QVTimelineView::allocRow(unsigned row)
{
    return std::make_shared<QVTimelineRow>(this, static_cast<int>(row));
}

void QVTimelineView::clearRows() { _rows.clear(); }

void QVTimelineView::rebuildCursorRects()
{
    discardCursorRects();
    if (_cursorRectsEnabled)
        resetCursorRects();
}

void QVTimelineView::reloadData()
{
    // The row objects stay in place and only lose their data, so pointers handed out by getRow
    // survive a reload.
    for (auto& [index, row] : _rows)
        row->clearData();
    rebuildCursorRects();
    setNeedsDisplay();
    invalidateViewRectCache();
}

void QVTimelineView::forceDisplay()
{
    invalidateViewRectCache();
    setNeedsDisplay();
}

void QVTimelineView::updateSelection()
{
    reloadData();
    _draggingKeyframes.clear();
    // The keyframe selection is held twice, in the view's list and in each row, and both have to
    // be emptied together.
    for (auto& [index, row] : _rows)
        row->clearKeyframeSelection();
    // While the ruler drags the global range, a change of the object selection must not wipe the
    // range being drawn. The comparison is exact because globalTimeRangeSelectionDone sets the
    // mode to this one value.
    if (_moving != kQVTimelineGlobalRangeSelect) {
        _rangeSelected.reset();
        _startingRangeSelected.reset();
        _startingRangeSelect.reset();
        clearTimeRangeSelection();
    }
}

// --- Hooks -----------------------------------------------------------------------------------

int QVTimelineView::numberOfRows() const { return 1; }

QVTimelineRowRange QVTimelineView::rowsInRect(const ui::Rect& /*rect*/) const { return QVTimelineRowRange{0, 1}; }

QVChannelObjectRoot* QVTimelineView::rootAtRow(int /*row*/) const { return nullptr; }

ui::Rect QVTimelineView::rectOfRow(int /*row*/) const { return bounds(); }

int QVTimelineView::rowAtPoint(ui::Point p) const
{
    const QVTimelineRowRange range = rowsInRect(bounds());
    for (int row = range.location; row < range.location + range.length; ++row)
        if (rectOfRow(row).contains(p))
            return row;
    return -1;
}

QVChannelObjectRoot* QVTimelineView::rootFilter(QVChannelBase* /*channel*/) const { return nullptr; }

QVChannelFolder* QVTimelineView::folderFilter(QVChannelBase* /*channel*/) const { return nullptr; }

CMTime QVTimelineView::getSecondsPerPixel() const { return sceneFrameDuration(); }

double QVTimelineView::getPixelsPerSecond() const { return 1.0; }

const KWTimeRange* QVTimelineView::getSceneRange() const
{
    if (QVScene* scene = currentScene())
        return &scene->getTimeRange();
    return nullptr;
}

KWTimeRange QVTimelineView::getPlayRange() const { return KWTimeRange(); }

void QVTimelineView::setTimeRangeSelection(const KWTimeRange& /*range*/) {}
void QVTimelineView::verticalScrollBy(double /*points*/) {}
void QVTimelineView::horizontalOffset(const CMTime& /*offset*/) {}
void QVTimelineView::horizontalAutoscroll(double /*distance*/) {}
void QVTimelineView::setPreventCurrentTimeScrolling(bool /*prevent*/) {}
void QVTimelineView::findCommonSnaps(QVTimeSnapList* /*snaps*/) {}

void QVTimelineView::createDropInfo(QVDropTargetInfo& info, ui::Point)
{
    info.scene = currentScene();
    info.targetKinds = kQVDropKeepsDropTime | kQVDropSplitsOnReplace | kQVDropMayReplace | kQVDropVisualOnly;
}

QVScene* QVTimelineView::currentScene() const
{
    QVDocument* document = currentQVDocument();
    return document ? document->getScene() : nullptr;
}

// --- Accessors -------------------------------------------------------------------------------

void QVTimelineView::setSnapped(bool snapped, const CMTime& time)
{
    setNeedsDisplay();
    _isSnapped = snapped ? 1 : 0;
    // The time is stored even when the snap ends, but isSnappedAtTime hands it out only while the
    // state is on.
    _snappedTime = time;
}

bool QVTimelineView::isSnappedAtTime(CMTime* time) const
{
    // When nothing is snapped the caller's time is left untouched, so it may be read only after a
    // true answer.
    if (!_isSnapped)
        return false;
    if (time)
        *time = _snappedTime;
    return true;
}

void QVTimelineView::invalidateViewRectCache()
{
    // The cache is switched off and also marked stale, so that switching it back on later does not
    // bring back the old picture.
    _useViewRectCache = false;
    _viewRectCacheNeedsRedraw = true;
}

// --- Time and pixels -------------------------------------------------------------------------

double QVTimelineView::xForTime(const CMTime& t) const { return CMTimeGetSeconds(t) * getPixelsPerSecond(); }

CMTime QVTimelineView::timeForX(double x) const
{
    const CMTime frame = sceneFrameDuration();
    // Adding half a frame before the floor picks the nearest frame. With one frame per pixel, as
    // in the base class, x = 2.6 gives 3.1 and so frame 3, while x = 2.4 gives 2.9 and so frame 2.
    const CMTime t = KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), x), KW_CMTimeHalve(frame));
    return KW_CMTimeFloorToSampleDuration(t, frame);
}

// The small extra term lifts values that rounding error left just under a half: 2.49999999 becomes
// 3.00000009 and lands on 3, where it would otherwise fall to 2. Using this one rule for all edges
// keeps neighbouring edges on the same pixel.
double QVTimelineView::pixelEdge(double v) { return std::floor(v + 0.5 + 1e-7); }

// --- Range selection -------------------------------------------------------------------------

bool& QVTimelineView::getRangeSelectedIterator(QVChannelObjectRoot* root)
{
    if (!_rangeSelected)
        _rangeSelected = std::make_unique<QVTimelineRangeSelectedMap>();
    auto it = _rangeSelected->find(root);
    if (it == _rangeSelected->end())
        it = _rangeSelected->emplace(root, isParentRangeSelected(root)).first;
    return it->second;
}

bool QVTimelineView::isParentRangeSelected(QVChannelObjectRoot* root) const
{
    if (!root || !_rangeSelected)
        return false;
    for (QVChannelFolder* parent = root->getParent(); parent; parent = parent->getParent()) {
        auto* ancestor = dynamic_cast<QVChannelObjectRoot*>(parent);
        if (!ancestor)
            continue;
        auto it = _rangeSelected->find(ancestor);
        // The nearest ancestor with an entry decides, even if its entry is off: below an ancestor
        // that is off, itself inside one that is on, the answer is false. Ancestors without an
        // entry are passed over.
        if (it != _rangeSelected->end())
            return it->second;
    }
    return false;
}

bool QVTimelineView::isParentRangeSelected(const QVChannelBase* channel, const QVTimelineRootSet& roots)
{
    if (!channel)
        return false;
    for (QVChannelFolder* parent = channel->getParent(); parent; parent = parent->getParent()) {
        auto* ancestor = dynamic_cast<QVChannelObjectRoot*>(parent);
        // Here membership in the set is all that counts, so the search goes on to the top until
        // one ancestor matches.
        if (ancestor && roots.count(ancestor))
            return true;
    }
    return false;
}

bool QVTimelineView::isRootRangeSelected(QVChannelObjectRoot* root)
{
    // Without a time range no root is covered, whatever the map still says.
    if (!getTimeRangeSelection())
        return false;
    // During the ruler's drag the map has been dropped on purpose, and its absence means that
    // every root is covered.
    if ((_moving & kQVTimelineGlobalRangeSelect) && !_rangeSelected)
        return true;
    if (!_rangeSelected)
        _rangeSelected = std::make_unique<QVTimelineRangeSelectedMap>();
    // The question can write to the map: a root without an entry gets one from its ancestors,
    // which is why this method is not const.
    return getRangeSelectedIterator(root);
}

ui::Rect QVTimelineView::rangeSelectRectFor(const ui::Rect& rowRect, double pixelsPerSecond) const
{
    const KWTimeRange* selection = getTimeRangeSelection();
    // Without a selection the rect has zero width but keeps the row's height and left edge.
    if (!selection)
        return ui::Rect(rowRect.minX(), rowRect.minY(), 0, rowRect.height());
    const double x = pixelEdge(CMTimeGetSeconds(selection->start) * pixelsPerSecond);
    double width = 1;
    // Both edges are rounded and then subtracted, so the right edge lands where any other edge at
    // that time does. At 10 points per second, 1.04 s to 2.06 s gives 10 and 21, so a width of 11;
    // rounding the length of 10.2 would end one point short. A duration of zero stays visible as
    // one point.
    if (CMTimeCompare(selection->duration, kCMTimeZero) > 0)
        width = pixelEdge(CMTimeGetSeconds(selection->getEnd()) * pixelsPerSecond) - x;
    return ui::Rect(x, rowRect.minY(), width, rowRect.height());
}

void QVTimelineView::globalTimeRangeSelectionDone(bool finished)
{
    if (!getTimeRangeSelection()) {
        _rangeSelected.reset();
    } else if (finished) {
        // Going idle ends the shortcut in isRootRangeSelected that covers every root, so the rows
        // have to be marked one by one below to keep the same answer.
        _moving = 0;
        if (!_rangeSelected)
            _rangeSelected = std::make_unique<QVTimelineRangeSelectedMap>();
        for (int row = 0; row < numberOfRows(); ++row)
            (*_rangeSelected)[rootAtRow(row)] = true;
    } else {
        // This mode together with the missing map makes isRootRangeSelected accept every root, and
        // it keeps updateSelection from clearing the range during the drag.
        _moving = kQVTimelineGlobalRangeSelect;
        _rangeSelected.reset();
    }
    rebuildCursorRects();
    setNeedsDisplay();
    invalidateViewRectCache();
}

void QVTimelineView::timeRangeSelectionUpdated()
{
    setNeedsDisplay();
    invalidateViewRectCache();
}

void QVTimelineView::rangeSelectAll()
{
    if (!_rangeSelected)
        _rangeSelected = std::make_unique<QVTimelineRangeSelectedMap>();
    // Every row is marked, not just the visible ones. A nested root without a row or entry of its
    // own takes its answer from its nearest marked ancestor when first asked.
    for (int row = 0; row < numberOfRows(); ++row)
        (*_rangeSelected)[rootAtRow(row)] = true;
}

// --- Display range ---------------------------------------------------------------------------

void QVTimelineView::timeDisplayRangeModified()
{
    QVTimingMarkersBase::timeDisplayRangeModified();
    if (!_currentTimeRect.isEmpty())
        setNeedsDisplayInRect(_currentTimeRect);
    invalidateViewRectCache();
    // The content can shift under a pointer that is held still, as when the view scrolls during a
    // drag. Replaying the last drag event brings the gesture up to date with the new range without
    // waiting for the pointer to move.
    if (_lastEvent && _lastEvent->isMouseDrag())
        qv_mouseDragged(*_lastEvent);
}
