/*
 * Couples a layer list to the timeline beside it, so that both show the same rows at the same
 * heights and offset. The list is the source: the timeline asks for row rects and roots here, and
 * is told to reload after each rebuild, expansion or collapse. One zoom factor drives the height
 * of picture and audio track rows, and a dragged row height is turned back into that zoom.
 * Notifications arrive as a bit mask and are sorted into list redraws, timeline reloads and
 * selection updates. The image variant at the end narrows which objects get child bars.
 */
#include <Talvex/UI/QVTimelineLayerCoordinator.h>

#include <Talvex/UI/detail/QVTimelineObjectKinds.h>

#include <Talvex/Application/QVNotificationFlags.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVLayerListCells.h>
#include <Talvex/UI/QVTableHeaderView.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineLayerScroll.h>
#include <Talvex/UI/QVTimelineNodeWrapper.h>
#include <Talvex/UI/QVTimelineViewMulti.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGTableColumn.h>

#include <algorithm>
#include <cmath>

namespace {

/// floor(v + 0.5 + 1e-7), the rounding of every length in points.
double roundPoints(double v) { return std::floor(v + 0.5 + 1e-7); }

// Gives null for a null item as well as for an item of another type, so callers need a single
// test.
QVTimelineNodeWrapper* asRow(WGOutlineItem* item) { return dynamic_cast<QVTimelineNodeWrapper*>(item); }

} // namespace

QVTimelineLayerControllerIF::~QVTimelineLayerControllerIF() = default;

// The second preset equals kInitialZoom and the last equals kMaxZoom; keep them in step, as
// setZoomValue clamps to that maximum.
const double QVTimelineLayerCoordinator::zoomFactors[kNumberOfZoomFactors] = {1.0, 14.0 / 9.0, 35.0 / 18.0,
                                                                             20.0 / 9.0};

QVTimelineLayerCoordinator::QVTimelineLayerCoordinator(QVTimelineViewMulti* view,
                                                       QVTimelineLayerControllerIF* controller)
    : _timelineView(view), _timelineController(controller)
{
    // The zoom is a member of the base class, so it can't be set in the initialiser list above.
    _zoomFactor = kInitialZoom;
}

QVTimelineLayerCoordinator::~QVTimelineLayerCoordinator()
{
    // The scroll view is shared and may outlive the coordinator (a view
    // hierarchy still holds it): it must not call back into a freed one.
    if (_layerScroll)
        _layerScroll->setTimelineLayerCoordinator(nullptr);
    // The list is shared as well, so it lets go of the header strip before this object drops its
    // own reference.
    if (_outlineView)
        _outlineView->setHeaderView(nullptr);
    _tableHeader.reset();
}

QVTimelineLayerList* QVTimelineLayerCoordinator::layerList() const
{
    // The unchecked cast holds because makeView puts a QVTimelineLayerList into _outlineView;
    // anything else stored there would break it. Null stays null.
    return static_cast<QVTimelineLayerList*>(_outlineView.get());
}

// --- View

std::shared_ptr<ui::View> QVTimelineLayerCoordinator::makeView()
{
    const ui::Rect frame(0, 0, 480, 160);
    auto list = std::make_shared<QVTimelineLayerList>(frame);
    auto scroll = std::make_shared<QVTimelineLayerScroll>(frame);
    // The scroller beside the timeline stands in for the view's own.
    scroll->setHasVerticalScroller(false);
    _outlineView = list;
    // The clip pointer below is an aliasing shared pointer: it points at the content view but
    // shares ownership of the whole scroll view, so holding it keeps the scroll view alive.
    _layerScroll = scroll;
    // The base's rebuild keeps the scroll position through the clip view.
    _clipView = std::shared_ptr<ui::View>(scroll, scroll->contentView());

    list->setIntercellSpacing(ui::Size{3, 0});
    list->setBackgroundColor(ContextSpecificAdditions::qvTimelineLayerListRowColor());
    list->setSelectionColor(WGColor::alternateSelectedControlColor());
    // The returned pointer does not own the column, so it relies on the list keeping the column it
    // was given.
    auto add = [&](const char* id, std::shared_ptr<WGCell> cell) {
        auto column = std::make_shared<WGTableColumn>(id);
        column->setHeaderTitle("");
        column->setDataCell(std::move(cell));
        list->addTableColumn(column);
        return column.get();
    };
    _showColumn = add("Show", std::make_shared<QVLayerEnableCell>());
    // Equal minimum and maximum widths pin this column at 18 points, as they pin the lock column
    // at 54; the name column is left to take up changes in width.
    _showColumn->setMinWidth(18);
    _showColumn->setMaxWidth(18);
    _showColumn->setWidth(18);
    _nameCell = std::make_shared<QVLayerNameStatusCell>();
    WGTableColumn* name = add("Name", _nameCell);
    name->setMaxWidth(1000);
    name->setMinWidth(20);
    name->setEditable(true);
    list->setOutlineTableColumn(name);
    WGTableColumn* lock = add("Lock", std::make_shared<QVLayerLockStatusCell>());
    lock->setMinWidth(54);
    lock->setMaxWidth(54);
    lock->setWidth(54);
    // No header over the columns.
    list->setHeaderView(nullptr);
    scroll->setDocumentView(list);
    scroll->setTimelineLayerCoordinator(this);
    // The width comes from the clip view, so this has to follow the creation of the scroll view.
    list->setFrame(ui::Rect(0, 0, scroll->contentView()->bounds().width(), frame.height()));
    return scroll;
}

// --- Module life

void QVTimelineLayerCoordinator::moduleViewWasInstalled(WGViewModule& module)
{
    QVLayerListModule::moduleViewWasInstalled(module);
    // The hook is also given other modules; only the installation of this one may reset the zoom
    // and connect the list.
    if (&module != this)
        return;
    // Each installation starts again from the initial zoom, so a zoom set earlier does not survive
    // it.
    _zoomFactor = kInitialZoom;
    if (_outlineView) {
        // Data source and delegate are set before the rebuild below, which needs them to get its
        // rows and heights.
        _outlineView->setDataSource(this);
        _outlineView->setDelegate(this);
    }
    updateLayerList();
}

void QVTimelineLayerCoordinator::moduleViewWillBeRemoved(WGViewModule& module)
{
    QVLayerListModule::moduleViewWillBeRemoved(module);
}

void QVTimelineLayerCoordinator::setContainsHeaderView(bool contains)
{
    _containsHeaderView = contains;
    // Asking for the view makes it on demand, since the header strip needs the list to exist.
    if (!_outlineView)
        view();
    if (!_outlineView)
        return;
    if (contains) {
        if (!_tableHeader)
            _tableHeader = std::make_shared<QVTableHeaderView>();
        _outlineView->setHeaderView(_tableHeader);
        // The strip is kept after it is hidden and used again, so it is added only when it is not
        // already in this scroll view.
        if (_layerScroll && _tableHeader->superview() != _layerScroll.get())
            _layerScroll->addSubview(_tableHeader);
    } else {
        if (_tableHeader)
            _tableHeader->removeFromSuperview();
        _outlineView->setHeaderView(nullptr);
    }
    // The scroll view is laid out again first, because updateTimelineRect reads the clip view's
    // bounds and top inset.
    if (_layerScroll)
        _layerScroll->tile();
    updateTimelineRect();
}

// --- Rows

long QVTimelineLayerCoordinator::numberOfRows() const { return _outlineView ? _outlineView->numberOfRows() : 0; }

WGRange QVTimelineLayerCoordinator::rowsInRect(const ui::Rect& rect) const
{
    if (!_outlineView)
        return {};
    const ui::Rect b = _outlineView->bounds();
    // Only the vertical extent of the given rect counts. Its x and width are replaced by the
    // list's own, so a rect from a horizontally scrolled timeline still meets the rows.
    return _outlineView->rowsInRect(ui::Rect(b.minX(), rect.minY(), b.width(), rect.height()));
}

ui::Rect QVTimelineLayerCoordinator::rectOfRow(long row) const
{
    return _outlineView ? _outlineView->rectOfRow(row) : ui::Rect();
}

QVChannelObjectRoot* QVTimelineLayerCoordinator::rootAtRow(long row) const
{
    auto* item = _outlineView ? dynamic_cast<QVLayerNodeWrapper*>(_outlineView->itemAtRow(row)) : nullptr;
    // The result is null at any gap on the way: no list, no item at the row, an item of another
    // type, or a channel root that is not a QVChannelObjectRoot.
    return item ? dynamic_cast<QVChannelObjectRoot*>(item->channelRoot()) : nullptr;
}

double QVTimelineLayerCoordinator::currentVerticalScroll() const
{
    return _layerScroll ? _layerScroll->documentVisibleRect().minY() : 0;
}

void QVTimelineLayerCoordinator::verticalScrollBy(double d)
{
    if (!_layerScroll)
        return;
    WGClipView* clip = _layerScroll->contentView();
    const ui::Point p = clip->bounds().origin;
    clip->scrollPoint(clip->constrainScrollPoint(ui::Point{p.x, p.y + d}));
}

double QVTimelineLayerCoordinator::verticalLineScroll() const
{
    return _layerScroll ? _layerScroll->verticalLineScroll() : 0;
}

void QVTimelineLayerCoordinator::findSnaps(std::vector<QVTimeSnap>* snaps, bool forceAllVisible)
{
    if (_timelineView)
        _timelineView->findSnaps(snaps, forceAllVisible);
}

QVChannelObjectRoot* QVTimelineLayerCoordinator::rootFilter(QVChannelBase* channel) const
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    return root && !root->testFlag(kQVChannelFlagHidden) ? root : nullptr;
}

QVChannelFolder* QVTimelineLayerCoordinator::folderFilter(QVChannelBase* channel) const
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    return folder && !folder->testFlag(kQVChannelFlagHidden) ? folder : nullptr;
}

int QVTimelineLayerCoordinator::thumbnailMode() const
{
    if (_thumbnailModeOverride >= 0)
        return _thumbnailModeOverride;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // Without a preference manager the mode is 0, which means names and no pictures.
    return preferences ? static_cast<int>(preferences->getTimelineThumbnailMode()) : 0;
}

// Mode 1 is the one in which both names and pictures show; mode 2 shows pictures as filmstrips
// without names.
bool QVTimelineLayerCoordinator::showName() const { return thumbnailMode() != 2; }
bool QVTimelineLayerCoordinator::showImages() const { return thumbnailMode() != 0; }
bool QVTimelineLayerCoordinator::showFilmstrip() const { return thumbnailMode() == 2; }

void QVTimelineLayerCoordinator::setShowKeyframes(bool show)
{
    _showKeyframes = show;
    updateLayerList();
}

// --- Zoom

void QVTimelineLayerCoordinator::setZoomValue(double value)
{
    // A NaN would pass through the clamp and the comparison below, as every comparison with it is
    // false, and end up as the zoom.
    if (std::isnan(value))
        return;
    value = std::clamp(value, kMinZoom, kMaxZoom);
    // The comparison uses the clamped value, so asking for 3 while already at 20/9 causes no
    // rebuild.
    if (std::fabs(value - _zoomFactor) < 1e-7)
        return;
    _zoomFactor = value;
    if (_timelineView)
        _timelineView->verticalZoomChanged();
    updateLayerList();
    // The selection is set again after the rebuild, against the new rows.
    updateSelection();
}

double QVTimelineLayerCoordinator::zoomFactor(int index)
{
    return zoomFactors[std::clamp(index, 0, kNumberOfZoomFactors - 1)];
}

void QVTimelineLayerCoordinator::magnifyWithEvent(double magnification)
{
    // The magnification is added, not multiplied: 14/9 plus 0.1 gives about 1.656, and a picture
    // row grows from 28 to 30 points.
    setZoomValue(_zoomFactor + magnification);
}

// --- The list

void QVTimelineLayerCoordinator::updateLayerList()
{
    // The base rebuilds the list first; reloading the timeline earlier would make it read the old
    // rows.
    QVLayerListModule::updateLayerList();
    if (_timelineView)
        _timelineView->reloadData();
}

void QVTimelineLayerCoordinator::updateMinusButton()
{
    if (_timelineController)
        _timelineController->updateMinusButton();
}

std::unique_ptr<QVLayerNodeWrapper> QVTimelineLayerCoordinator::newNodeWrapper(QVChannelObjectRootBase* root)
{
    // The height methods rely on this type: asRow turns any other wrapper into null, and its row
    // would get the plain base height.
    return std::make_unique<QVTimelineNodeWrapper>(root, this);
}

void QVTimelineLayerCoordinator::dropExited() {}

long QVTimelineLayerCoordinator::rowToSelectForNodeWrapper(QVLayerNodeWrapper* item,
                                                           const std::vector<QVLayerNodeWrapper*>& parents)
{
    if (!_outlineView)
        return -1;
    // The nearest parent is last. With parents A, B, C the answer is C's row if it is listed;
    // otherwise, if C is selected, B's row and then A's. In all other cases the base decides.
    if (!parents.empty()) {
        QVLayerNodeWrapper* last = parents.back();
        const long row = _outlineView->rowForItem(last);
        if (row >= 0)
            return row;
        if (last->isSelected())
            for (auto it = parents.rbegin(); it != parents.rend(); ++it)
                if (const long r = _outlineView->rowForItem(*it); r >= 0)
                    return r;
    }
    return QVLayerListModule::rowToSelectForNodeWrapper(item, parents);
}

void QVTimelineLayerCoordinator::outlineViewItemDidExpand(WGOutlineView& outline, WGOutlineItem* item)
{
    QVLayerListModule::outlineViewItemDidExpand(outline, item);
    if (_timelineView) {
        // Opening an item shifts the row numbers below it, so the timeline's rows are cleared
        // before they are loaded again. Collapsing does the same.
        _timelineView->clearRows();
        _timelineView->reloadData();
    }
}

void QVTimelineLayerCoordinator::outlineViewItemDidCollapse(WGOutlineView& outline, WGOutlineItem* item)
{
    QVLayerListModule::outlineViewItemDidCollapse(outline, item);
    if (_timelineView) {
        _timelineView->clearRows();
        _timelineView->reloadData();
    }
}

// --- Notifications

void QVTimelineLayerCoordinator::notify(std::uint32_t flags)
{
    // While queueing, flags are merged into one mask and nothing is handled, so repeated
    // notifications collapse into one bit each.
    if (_queueNotifications) {
        _queuedNotificationFlags |= flags;
        return;
    }
    // The tests below are independent, not alternatives: one mask can trigger several of them, and
    // they run in this order.
    QVTimelineViewMulti* timeline = _timelineView;
    auto redrawList = [this] {
        if (_outlineView)
            _outlineView->setNeedsDisplay();
    };
    if (flags & kQVNotifySceneChange) {
        // Listening is switched off around the rebuild and is on afterwards, whatever it was
        // before.
        _listenToNotification = false;
        updateLayerList();
        _listenToNotification = true;
        if (timeline && showImages()) {
            timeline->updatePreviews();
            timeline->forceDisplay();
        }
    }
    // Changes still in progress reload the timeline only while keyframe strips are shown; a
    // finished change also redraws the list below.
    if ((flags & (kQVNotifyChangeDelta | kQVNotifyChangeDone)) && _showKeyframes && timeline)
        timeline->reloadData();
    if (flags & (kQVNotifyChangeDone | kQVNotifyEnableChange)) {
        redrawList();
        if (timeline && showImages()) {
            timeline->updatePreviews();
            timeline->reloadData();
            timeline->forceDisplay();
        }
    }
    if (flags & (kQVNotifyCurrentFrame | kQVNotifyCurrentTime)) {
        if (timeline)
            timeline->currentFrameChanged();
        QVObjCDocument* document = qv_currentDocument();
        // During playback the list is not redrawn for each frame, while the timeline still follows
        // the current frame. No document counts as not playing.
        if (!(document && document->isPlayBack()))
            redrawList();
        if ((flags & kQVNotifyCurrentTime) && timeline)
            timeline->forceDisplay();
    }
    if (flags & kQVNotifyObjectChange) {
        updateSelection();
        if (timeline)
            timeline->updateSelection();
    }
    if ((flags & 0x600) && timeline)
        timeline->reloadData();
    if ((flags & 0x1840) && timeline)
        timeline->reloadData();
    if (flags & kQVNotifySceneSettingsChange)
        redrawList();
    if (flags & 0x48080) {
        redrawList();
        if (timeline)
            timeline->reloadData();
        // This test sits inside the mask's branch, so the lock flag has to be one of the mask's
        // bits to reach the minus button.
        if (flags & kQVNotifyLockChange)
            updateMinusButton();
    }
}

// --- Row heights

double QVTimelineLayerCoordinator::heightForItem(VHOutlineView&, WGOutlineItem* item)
{
    QVTimelineNodeWrapper* row = asRow(item);
    if (!row)
        return kBaseRowHeight;
    double height = kBaseRowHeight;
    // Only the zoomed part is rounded, then the fixed extras are added. At zoom 14/9 a picture row
    // is 28 points, 43 as a group and 54 with a keyframe strip. An audio track scales even when
    // pictures are off.
    if ((showImages() && row->hasImage()) || row->isAudioTrack())
        height = roundPoints(kBaseRowHeight * _zoomFactor);
    if (row->displayAsGroup())
        height += kGroupHeaderHeight;
    if (_showKeyframes)
        height += qvIsEffectOrBehavior(row->objectManipulator()) ? kEffectKeyframeHeight : kKeyframeHeight;
    return height;
}

bool QVTimelineLayerCoordinator::canChangeHeightOfItem(VHOutlineView&, WGOutlineItem* item)
{
    QVTimelineNodeWrapper* row = asRow(item);
    return row && (row->hasImage() || row->isAudioTrack());
}

bool QVTimelineLayerCoordinator::resizesAsGroup(WGOutlineItem* item) const
{
    QVTimelineNodeWrapper* row = asRow(item);
    return row && row->displayAsGroup();
}

// Undoes the additions of heightForItem: a group row of 54 points with a keyframe strip gives 54 -
// 15 - 11 = 28. Any extra added there must be taken off here too, or dragging would set the wrong
// zoom.
double QVTimelineLayerCoordinator::zoomHeightFor(WGOutlineItem* item, double height) const
{
    QVTimelineNodeWrapper* row = asRow(item);
    const bool group = resizesAsGroup(item);
    double zoomHeight = height - (group ? kGroupHeaderHeight : 0);
    if (_showKeyframes)
        zoomHeight -= row && qvIsEffectOrBehavior(row->objectManipulator()) ? kEffectKeyframeHeight : kKeyframeHeight;
    return zoomHeight;
}

void QVTimelineLayerCoordinator::applyDraggedZoom(double zoomHeight)
{
    // The list is not rebuilt here, unlike in setZoomValue; the timeline is only realigned and
    // redrawn. The clamp matters because changedHeightOfItem passes on a height it has not
    // limited.
    _zoomFactor = std::clamp(zoomHeight / kBaseRowHeight, kMinZoom, kMaxZoom);
    if (_timelineView)
        _timelineView->verticalZoomChanged();
    updateTimelineRect();
    if (_timelineView)
        _timelineView->setNeedsDisplay();
    if (_timelineController)
        _timelineController->updateVerticalZoomButton();
}

double QVTimelineLayerCoordinator::checkChangeToHeightOfItem(VHOutlineView&, WGOutlineItem* item, double proposed)
{
    QVTimelineNodeWrapper* row = asRow(item);
    // A row drawn as a group carries its header above the bars: the same
    // answer decides the range here and the height the row is given.
    const bool group = resizesAsGroup(item);
    // A plain row may range from 18 to 40 points, a group from 33 to 55, and a group with an
    // 11-point keyframe strip from 44 to 66. Taking the extras off again always leaves 18 to 40,
    // which is zoom 1 to 20/9.
    double least = group ? kBaseRowHeight + kGroupHeaderHeight : kBaseRowHeight;
    double most = group ? kBaseRowHeight * kMaxZoom + kGroupHeaderHeight : kBaseRowHeight * kMaxZoom;
    if (_showKeyframes) {
        const double k = row && qvIsEffectOrBehavior(row->objectManipulator()) ? kEffectKeyframeHeight : kKeyframeHeight;
        least += k;
        most += k;
    }
    // A NaN proposal falls back to the least height, since the clamp would return it unchanged.
    const double height = std::isnan(proposed) ? least : std::clamp(proposed, least, most);
    // The check has a side effect: the zoom already matches the allowed height when this returns.
    applyDraggedZoom(zoomHeightFor(item, height));
    return height;
}

void QVTimelineLayerCoordinator::changingHeightOfItem(VHOutlineView&, WGOutlineItem*, double)
{
    // The height is ignored here; the zoom is set by checkChangeToHeightOfItem and
    // changedHeightOfItem.
    updateTimelineRect();
    if (_timelineView)
        _timelineView->setNeedsDisplay();
    if (_timelineController)
        _timelineController->updateVerticalZoomButton();
}

void QVTimelineLayerCoordinator::changedHeightOfItem(VHOutlineView&, WGOutlineItem* item, double height)
{
    applyDraggedZoom(zoomHeightFor(item, height));
}

// --- Keeping the timeline on the list

void QVTimelineLayerCoordinator::updateTimelineRect()
{
    if (!_layerScroll || !_timelineView)
        return;
    WGClipView* clip = _layerScroll->contentView();
    const ui::Rect c = clip->bounds();
    const double inset = clip->topContentInset();
    // With the strip shown, a list offset of 40 gives 18 when the top inset is 0, and 40 when the
    // inset is 22, as strip and inset then cancel out.
    const double y = _containsHeaderView ? c.minY() - kHeaderStripHeight + inset : c.minY();
    const ui::Rect t = _timelineView->bounds();
    // Only y follows the list; the timeline keeps its own horizontal origin.
    _timelineView->setBoundsOrigin(ui::Point{t.minX(), y});
    _timelineView->setNeedsDisplay();
}

// --- The video timeline's filters

QVTimelineImageLayerCoordinator::~QVTimelineImageLayerCoordinator() = default;

QVChannelObjectRoot* QVTimelineImageLayerCoordinator::rootFilter(QVChannelBase* channel) const
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    if (!root || root->testFlag(kQVChannelFlagHidden))
        return nullptr;
    QVObjectManipulator* object = root->getManipulator();
    // A root without an object has no type to judge, so it is let through.
    if (!object)
        return root;
    if (dynamic_cast<QVFootageLayer*>(object) || dynamic_cast<QVAudioLayer*>(object) ||
        dynamic_cast<QVAudioTrack*>(object))
        return nullptr;
    // A scene node is held back only when it is a mask and masks are switched off; the behaviour
    // and effect tests work the same way with their own switches.
    if (auto* node = dynamic_cast<QVSceneNode*>(object); node && node->isMask() && !showMasks())
        return nullptr;
    if (dynamic_cast<QVBehavior*>(object) && !showBehaviors())
        return nullptr;
    if (dynamic_cast<QVEffect*>(object) && !showEffects())
        return nullptr;
    return root;
}

QVChannelFolder* QVTimelineImageLayerCoordinator::folderFilter(QVChannelBase* channel) const
{
    // Object roots are folders too, so they must be caught before the plain folder cast, which
    // would admit them unfiltered. A root base that is not a QVChannelObjectRoot ends up null,
    // because rootFilter's cast fails.
    if (dynamic_cast<QVChannelObjectRootBase*>(channel))
        return rootFilter(channel);
    return dynamic_cast<QVChannelFolder*>(channel);
}
