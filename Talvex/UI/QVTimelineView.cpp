#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVViewRectCache.h>

#include <cmtime/CMTimeHelpers.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <ui/Menu.h>
#include <ui/Painter.h>

#include <cmath>

const char* const QVTimelineViewFlagsChangedNotification = "QVTimelineViewFlagsChangedNotification";

QVTimelineView::QVTimelineView(const ui::Rect& frame) : QVTimingMarkersBase(frame) {}

QVTimelineView::~QVTimelineView() = default;

void QVTimelineView::setGutterMenu(std::shared_ptr<ui::Menu> gutterMenu, std::shared_ptr<ui::Menu> objectMenu,
                                   std::shared_ptr<ui::Menu> objectBlendMenu)
{
    _gutterMenu = std::move(gutterMenu);
    _objectMenu = std::move(objectMenu);
    _objectBlendMenu = std::move(objectBlendMenu);
}

QVTimelineRow* QVTimelineView::getRow(unsigned row)
{
    auto it = _rows.find(row);
    if (it != _rows.end())
        return it->second.get();
    std::shared_ptr<QVTimelineRow> made = allocRow(row);
    if (!made)
        return nullptr;
    QVTimelineRow* raw = made.get();
    _rows.emplace(row, std::move(made));
    return raw;
}

std::shared_ptr<QVTimelineRow> QVTimelineView::allocRow(unsigned /*row*/) { return nullptr; }

void QVTimelineView::clearRows() { _rows.clear(); }

void QVTimelineView::reloadData()
{
    setNeedsDisplay();
    invalidateViewRectCache();
}

void QVTimelineView::forceDisplay()
{
    invalidateViewRectCache();
    setNeedsDisplay();
}

void QVTimelineView::updateSelection() { reloadData(); }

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
    if (QVDocument* document = currentQVDocument())
        if (QVScene* scene = document->getScene())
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

void QVTimelineView::setSnapped(bool snapped, const CMTime& time)
{
    setNeedsDisplay();
    _isSnapped = snapped ? 1 : 0;
    _snappedTime = time;
}

bool QVTimelineView::isSnappedAtTime(CMTime* time) const
{
    if (!_isSnapped)
        return false;
    if (time)
        *time = _snappedTime;
    return true;
}

void QVTimelineView::invalidateViewRectCache()
{
    _useViewRectCache = false;
    _viewRectCacheNeedsRedraw = true;
}

double QVTimelineView::xForTime(const CMTime& t) const { return CMTimeGetSeconds(t) * getPixelsPerSecond(); }

CMTime QVTimelineView::timeForX(double x) const
{
    const CMTime frame = sceneFrameDuration();
    const CMTime t = KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), x), KW_CMTimeHalve(frame));
    return KW_CMTimeFloorToSampleDuration(t, frame);
}

double QVTimelineView::pixelEdge(double v) { return std::floor(v + 0.5 + 1e-7); }

bool& QVTimelineView::getRangeSelectedIterator(QVChannelObjectRoot* root)
{
    auto it = _rangeSelected->find(root);
    if (it == _rangeSelected->end())
        it = _rangeSelected->emplace(root, isParentRangeSelected(root)).first;
    return it->second;
}

bool QVTimelineView::isParentRangeSelected(QVChannelObjectRoot* /*root*/) const { return false; }

bool QVTimelineView::isParentRangeSelected(const QVChannelBase* /*channel*/, const QVTimelineRootSet& /*roots*/)
{
    return false;
}

bool QVTimelineView::isRootRangeSelected(QVChannelObjectRoot* /*root*/) { return false; }

ui::Rect QVTimelineView::rangeSelectRectFor(const ui::Rect& rowRect, double /*pixelsPerSecond*/) const
{
    return rowRect;
}

void QVTimelineView::globalTimeRangeSelectionDone(bool /*finished*/) {}

void QVTimelineView::timeRangeSelectionUpdated()
{
    setNeedsDisplay();
    invalidateViewRectCache();
}

void QVTimelineView::timeDisplayRangeModified() { QVTimingMarkersBase::timeDisplayRangeModified(); }

void QVTimelineView::mouseDown(const ui::Event& /*e*/) {}
void QVTimelineView::mouseDragged(const ui::Event& /*e*/) {}
void QVTimelineView::mouseUp(const ui::Event& /*e*/) {}
void QVTimelineView::rightMouseDown(const ui::Event& e) { QVTimingMarkersBase::rightMouseDown(e); }
void QVTimelineView::mouseMoved(const ui::Event& e) { QVTimingMarkersBase::mouseMoved(e); }
void QVTimelineView::scrollWheel(const ui::Event& /*e*/) {}
void QVTimelineView::keyDown(const ui::Event& e) { QVTimingMarkersBase::keyDown(e); }
void QVTimelineView::keyUp(const ui::Event& e) { QVTimingMarkersBase::keyUp(e); }
void QVTimelineView::flagsChanged(const ui::Event& e) { QVTimingMarkersBase::flagsChanged(e); }
bool QVTimelineView::resignFirstResponder() { return QVTimingMarkersBase::resignFirstResponder(); }

bool QVTimelineView::respondsToCommand(const std::string& name) const
{
    return QVTimingMarkersBase::respondsToCommand(name);
}

bool QVTimelineView::perform(const std::string& name, void* sender) { return QVTimingMarkersBase::perform(name, sender); }

void QVTimelineView::resetCursorRects() {}
void QVTimelineView::qv_mouseDragged(const ui::Event& /*e*/) {}
bool QVTimelineView::customKeyEquivalent(const ui::Event& /*e*/) { return false; }
void QVTimelineView::timelineViewFlagsChanged(const rt::Notification& /*notification*/) {}
void QVTimelineView::nudgeBy(const CMTime& /*delta*/) {}
bool QVTimelineView::performSelectorOnFirstResponder(const std::string& /*command*/, void* /*sender*/) { return false; }
bool QVTimelineView::isSnapping() const { return _snapping; }
void QVTimelineView::setSnapping(bool snapping) { _snapping = snapping; }
void QVTimelineView::findSnaps() { _snaps.clear(); }
void QVTimelineView::findSnaps(QVTimeSnapList* /*snaps*/, bool /*forceAllVisible*/) {}
void QVTimelineView::verticalAutoscroll(double /*distance*/) {}
void QVTimelineView::verticalAutoscrollUpdate() {}
void QVTimelineView::updateDragTip(const ui::Event& /*e*/) {}

void QVTimelineView::setDragMarker(QVChannelObjectRoot* root, const ui::Rect& barRect)
{
    _draggingMarkerRoot = root;
    _draggingMarkerRect = barRect;
}

double QVTimelineView::scrollWheelMultiplier() { return 1.0; }
void QVTimelineView::flushScrollWheel() {}

void QVTimelineView::initializeDraggingRoots(const QVTimelineRootSet& /*roots*/, const KWTimeRange* /*selectRange*/,
                                             bool /*recurse*/, bool /*doLinked*/, bool /*useRangeForLinked*/,
                                             bool /*retimeEffectsAndBehaviors*/)
{
}

void QVTimelineView::dragRoots(ui::Point /*location*/, std::uint32_t /*flags*/) {}
void QVTimelineView::dragLoopBarrier(ui::Point /*location*/, std::uint32_t /*flags*/) {}
void QVTimelineView::dragKeyframes(ui::Point /*location*/, std::uint32_t /*flags*/) {}
void QVTimelineView::dragSqueezeKeyframes(ui::Point /*location*/, std::uint32_t /*flags*/) {}
void QVTimelineView::dragMarker(const ui::Event* /*e*/, ui::Point /*location*/, std::uint32_t /*flags*/) {}
void QVTimelineView::moveRoots(const CMTime& /*delta*/, std::uint32_t /*flags*/) {}

void QVTimelineView::clearSelection() {}
void QVTimelineView::selectRoot(QVChannelObjectRoot* /*root*/, bool /*addToCurrent*/) {}
bool QVTimelineView::isRootSelected(QVChannelObjectRoot* /*root*/) const { return false; }
void QVTimelineView::getSelectedRoots(QVChannelFolder* /*folder*/, QVTimelineRootSet* /*roots*/) const {}
void QVTimelineView::getAllRoots(QVChannelFolder* /*folder*/, QVTimelineRootSet* /*roots*/) const {}
bool QVTimelineView::isAnyRootSelected(QVChannelFolder* /*folder*/) const { return false; }
void QVTimelineView::notifyOthersOfSelectionChange() {}
void QVTimelineView::dragBoxSelect(const ui::Event& /*e*/, bool /*finished*/) {}
void QVTimelineView::dragRangeSelect(const ui::Event& /*e*/, bool /*finished*/) {}
void QVTimelineView::moveRangeSelect(const ui::Event& /*e*/, bool /*finished*/) {}
void QVTimelineView::addToSelection(const ui::Event& /*e*/, bool /*finished*/) {}

void QVTimelineView::addRoot(QVChannelObjectRoot* /*root*/, const KWTimeRange* /*range*/,
                             QVTimelineRootSet* /*roots*/) const
{
}

void QVTimelineView::rangeSelectAll() {}
void QVTimelineView::getRangeSelectedRoots(QVTimelineRootSet* /*roots*/) const {}

bool QVTimelineView::getRoots(QVTimelineRootSet* /*roots*/, QVSceneNode* /*parent*/, QVSceneNode* /*after*/) const
{
    return false;
}

void QVTimelineView::getSiblingRoots(QVTimelineRootSet* /*roots*/, QVSceneNode* /*parent*/) const {}
ui::Rect QVTimelineView::gestureRect() const { return ui::Rect(); }

void QVTimelineView::draw(ui::Painter& /*painter*/, const ui::Rect& /*dirty*/) {}
void QVTimelineView::drawBackground(ui::Painter& /*painter*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawForeground(ui::Painter& /*painter*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawRowBackgroundAndGutters(ui::Painter& /*painter*/, int /*row*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawRow(ui::Painter& /*painter*/, int /*row*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawMarkersAndSnaps(ui::Painter& /*painter*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawPlayRange(ui::Painter& /*painter*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawBoxSelect(ui::Painter& /*painter*/, const ui::Rect& /*rect*/) {}
void QVTimelineView::drawDropBar(ui::Painter& /*painter*/, const ui::Rect& /*rect*/) {}

void QVTimelineView::updateModifierStates(ui::ModifierFlags /*flags*/) {}
void QVTimelineView::replaceSelection(const QVTimelineRootSet& /*roots*/) {}
