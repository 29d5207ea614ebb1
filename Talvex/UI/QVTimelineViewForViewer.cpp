/*
 * Draws one selected-objects row for the current scene, scaled so that the scene's whole duration
 * spans the view's width less one. Scale, play range, current time and row count are read from the
 * scene on each call, and hasScale gates the conversions between time and pixels. The scene's
 * selection decides which objects the row shows, while a separate list of roots in the view
 * records which of their bars are selected. Drops reuse the same scale to turn a point into a
 * frame and find the object there, and drawing layers the row, markers, play range and cached
 * frames over the background.
 */
#include <Talvex/UI/QVTimelineViewForViewer.h>

#include <Talvex/UI/QVTimebarViewBase.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimelineRowForViewer.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelFlags.h>
#include <ui/Painter.h>

#include <algorithm>

namespace {

/// The light form of a marker colour, for indices 0 to 8.
std::optional<ui::Color> miniTimelineMarkerColor(int index)
{
    using C = ContextSpecificAdditions;
    // Holds functions rather than colours, so the table is built once while the colour itself is
    // asked for on each call.
    static ui::Color (*const colors[9])() = {C::qvTimingMarkersColor1, C::qvTimingMarkersColor2,
                                             C::qvTimingMarkersColor3, C::qvTimingMarkersColor4,
                                             C::qvTimingMarkersColor5, C::qvTimingMarkersColor6,
                                             C::qvTimingMarkersColor7, C::qvTimingMarkersColor8,
                                             C::qvTimingMarkersColor9};
    // The cast turns a negative index into a huge unsigned value, so one comparison rejects both
    // ends: -1 and 9 both give no colour.
    if (static_cast<unsigned>(index) > 8)
        return std::nullopt;
    ui::Color c = colors[index]();
    c.alpha = 0.25;
    return c;
}

} // namespace

QVTimelineViewForViewer::QVTimelineViewForViewer(const ui::Rect& frame) : QVTimelineView(frame)
{
    _allowBoxSelect = false;
    _allowRangeSelect = false;
}

QVTimelineViewForViewer::~QVTimelineViewForViewer()
{
    // The manager is not owned and may outlive the view, so the view has to leave its displays
    // before it is destroyed.
    if (_cacheDisplayManager)
        _cacheDisplayManager->removeDisplay(this);
}

// --- Hooks ------------------------------------------------------------------------------------

KWTimeRange QVTimelineViewForViewer::getDisplayRange() const
{
    QVScene* scene = currentScene();
    _singleRange = scene ? scene->getTimeRange() : KWTimeRange();
    return _singleRange;
}

bool QVTimelineViewForViewer::hasScale() const
{
    // The width less one is the divisor in getSecondsPerPixel, and the duration is the divisor in
    // getPixelsPerSecond, so both must be positive. A view 1 wide fails here.
    QVScene* scene = currentScene();
    return scene && bounds().width() - 1 > 0 && CMTimeGetSeconds(scene->getTimeRange().duration) > 0;
}

CMTime QVTimelineViewForViewer::getSecondsPerPixel() const
{
    if (!hasScale())
        return kCMTimeZero;
    // A 10 s scene in a view 1001 wide gives 10 / 1000 = 0.01 s per pixel; getPixelsPerSecond
    // gives the inverse, 100. hasScale has already established that there is a scene.
    return CMTimeMultiplyByFloat64(currentScene()->getTimeRange().duration, 1.0 / (bounds().width() - 1));
}

double QVTimelineViewForViewer::getPixelsPerSecond() const
{
    if (!hasScale())
        return 0;
    return (bounds().width() - 1) / CMTimeGetSeconds(currentScene()->getTimeRange().duration);
}

CMTime QVTimelineViewForViewer::getCurrentTime() const
{
    QVScene* scene = currentScene();
    return scene ? scene->getCurrentTime() : kCMTimeZero;
}

KWTimeRange QVTimelineViewForViewer::getPlayRange() const
{
    QVScene* scene = currentScene();
    return scene ? scene->getPlayRange() : KWTimeRange();
}

int QVTimelineViewForViewer::numberOfRows() const
{
    QVScene* scene = currentScene();
    if (!scene || !hasScale())
        return 0;
    // Tests the scene's selection before rootFilter is applied, so the row can exist while
    // selectedObjectRoots returns an empty list.
    return scene->begin_sel() != scene->end_sel() ? 1 : 0;
}

// The rectangle is ignored because the single row fills the whole view, as rectOfRow answers.
QVTimelineRowRange QVTimelineViewForViewer::rowsInRect(const ui::Rect&) const { return {0, numberOfRows()}; }

ui::Rect QVTimelineViewForViewer::rectOfRow(int) const { return bounds(); }

QVChannelObjectRoot* QVTimelineViewForViewer::rootFilter(QVChannelBase* channel) const
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
    if (!root)
        return nullptr;
    // A root without a manipulator skips the type tests but still has to pass the flag tests
    // below.
    if (QVObjectManipulator* object = root->getManipulator())
        if (dynamic_cast<QVFootage*>(object) || dynamic_cast<QVFootageLayer*>(object) ||
            dynamic_cast<QVAudioLayer*>(object) || dynamic_cast<QVAudioMasterTrack*>(object))
            return nullptr;
    // Flag 0x20 is on every object root here, so only 0x10000 and hidden
    // exclude one.
    if (root->testFlag(0x10000) || root->testFlag(kQVChannelFlagHidden))
        return nullptr;
    return root;
}

QVChannelFolder* QVTimelineViewForViewer::folderFilter(QVChannelBase* channel) const { return rootFilter(channel); }

std::shared_ptr<QVTimelineRow> QVTimelineViewForViewer::allocRow(unsigned)
{
    return std::make_shared<QVTimelineRowForViewer>(this);
}

std::vector<QVChannelObjectRoot*> QVTimelineViewForViewer::selectedObjectRoots() const
{
    std::vector<QVChannelObjectRoot*> roots;
    QVScene* scene = currentScene();
    if (!scene)
        return roots;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it) {
        QVObjectManipulator* object = *it;
        if (!object)
            continue;
        if (auto* group = dynamic_cast<QVGroup*>(object); group && !group->hasDescendants())
            continue;
        // rootFilter also takes a null channel, since its dynamic_cast then yields null, so an
        // object without a root channel is simply left out.
        if (QVChannelObjectRoot* root = rootFilter(object->getRootChannel()))
            roots.push_back(root);
    }
    return roots;
}

// --- Selection --------------------------------------------------------------------------------

void QVTimelineViewForViewer::selectRoot(QVChannelObjectRoot* root, bool addToCurrent)
{
    if (!addToCurrent)
        _singleSelected.clear();
    // Adding a root that is already in the list leaves it selected; this is not a toggle. A null
    // root with addToCurrent false just empties the list.
    if (root && std::find(_singleSelected.begin(), _singleSelected.end(), root) == _singleSelected.end())
        _singleSelected.push_back(root);
}

bool QVTimelineViewForViewer::isRootSelected(QVChannelObjectRoot* root) const
{
    return std::find(_singleSelected.begin(), _singleSelected.end(), root) != _singleSelected.end();
}

void QVTimelineViewForViewer::getSelectedRoots(QVChannelFolder*, QVTimelineRootSet* roots) const
{
    // Adds to whatever the caller's set already holds and does not look at the folder.
    if (roots)
        roots->insert(_singleSelected.begin(), _singleSelected.end());
}

void QVTimelineViewForViewer::clearSelection() { _singleSelected.clear(); }

void QVTimelineViewForViewer::updateSelection()
{
    QVTimelineView::updateSelection();
    clearSelection();
}

void QVTimelineViewForViewer::notifyOthersOfSelectionChange() { reloadData(); }

// --- Snapping ---------------------------------------------------------------------------------

void QVTimelineViewForViewer::findCommonSnaps(QVTimeSnapList* snaps)
{
    if (!snaps)
        return;
    if (QVScene* scene = currentScene()) {
        const CMTime frame = scene->getFrameDuration();
        if (const QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers())
            for (const QVTimeMarker& marker : *markers) {
                snaps->emplace_back(std::nullopt, QVTimeSnap::kPoint, marker.range.start);
                // The second snap is the start of the marker's last frame, not its end: start 2 s,
                // duration 1 s and frames of 0.04 s give 2.96 s. A marker one frame long therefore
                // yields the same time twice.
                if (marker.type == 0 && CMTimeCompare(marker.range.duration, kCMTimeZero) > 0)
                    snaps->emplace_back(
                        miniTimelineMarkerColor(marker.color % 9), QVTimeSnap::kPoint,
                        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(marker.range.start, marker.range.duration), frame));
            }
    }
    findSnaps(snaps, false);
}

void QVTimelineViewForViewer::findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible)
{
    // Passing the address selects the base's pointer overload; the qualified name keeps the call
    // from being dispatched back to an override.
    QVTimelineView::findSnaps(&snaps, forceAllVisible);
}

void QVTimelineViewForViewer::setSnapped(bool snapped, const CMTime& time)
{
    // Compared before the members are overwritten below. A new time counts as a change even if the
    // view stays unsnapped.
    const bool changed = (_isSnapped != 0) != snapped || CMTimeCompare(_snappedTime, time) != 0;
    if (changed)
        setNeedsDisplay();
    _isSnapped = snapped ? 1 : 0;
    _snappedTime = time;
}

// --- Drops ------------------------------------------------------------------------------------

void QVTimelineViewForViewer::createDropInfo(QVDropTargetInfo& info, ui::Point p)
{
    // The timeline's record, taking sound as well.
    QVTimelineView::createDropInfo(info, p);
    // Added after the base call, which receives the same record, so that the extra kind joins the
    // kinds already set there.
    info.targetKinds |= kQVDropAudioOnly;

    // The one selected object under the point, if exactly one.
    QVObjectManipulator* targetObject = nullptr;
    const int row = rowAtPoint(p);
    if (QVTimelineRow* rowObject = row >= 0 ? getRow(static_cast<unsigned>(row)) : nullptr) {
        const CMTime fd = currentScene() ? currentScene()->getFrameDuration() : CMTimeMake(1, 30);
        // Adding half a frame before rounding down picks the nearest frame. At 0.01 s per pixel
        // and 0.04 s frames, x = 5 gives 0.05 + 0.02, floored to 0.04, and x = 7 gives 0.09,
        // floored to 0.08.
        const CMTime t = KW_CMTimeFloorToSampleDuration(
            KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), p.x), CMTimeMultiplyByRatio(fd, 1, 2)), fd);
        std::set<QVChannelObjectRoot*> under;
        rowObject->findRootsFrom(nullptr, t, under);
        // With no object or several overlapping ones the target stays null, and the record then
        // gets neither reference nor parent.
        if (under.size() == 1)
            targetObject = (*under.begin())->getManipulator();
    }
    // The view remembers the row; a drop into a group is noted below.
    _dropRow = row;
    // Cleared on each call, so a group hit at an earlier point does not linger once the pointer
    // has moved on.
    _dropOnLayer = false;
    // A group receives the items itself; another object's group receives them.
    auto* node = dynamic_cast<QVSceneNode*>(targetObject);
    QVSceneNode* receiving = nullptr;
    if (node) {
        if (dynamic_cast<QVGroup*>(node)) {
            receiving = node;
            // Set only for a group hit directly; in that case reference and parent below are both
            // the group. An object inside a group leaves it false.
            _dropOnLayer = true;
        } else if (dynamic_cast<QVGroup*>(node->getParent())) {
            receiving = node->getParent();
        }
    }
    // The items go in after the object, into its group.
    info.target = nullptr;
    info.reference = node;
    info.parent = receiving;
}

// --- Drawing ----------------------------------------------------------------------------------

void QVTimelineViewForViewer::drawBackground(ui::Painter& painter, const ui::Rect& rect)
{
    // Loaded on the first draw and then shared by all views of this class.
    static const ui::Image well = KWImageForResource("M_MiniTimeline_Well");
    if (KWImageIsPlaceholder(well)) {
        // The well's artwork is not among the resources: its dark ground.
        painter.setFillColor(ui::Color::white(0.12));
        painter.fillRect(bounds());
    } else {
        painter.drawImage(well, bounds());
    }
    // Comes after the background, so a view without a scale still shows its well.
    if (!hasScale())
        return;
    const QVTimelineRowRange rows = rowsInRect(rect);
    // The length is 0 or 1 here, so row 0 is drawn and the markers and snaps appear even when
    // nothing is selected.
    if (rows.length < 2) {
        drawRow(painter, rows.location, bounds());
        drawMarkersAndSnaps(painter, rect);
    }
    drawPlayRange(painter, rect);
    if (_cacheDisplayManager)
        QVTimebarViewBase::drawCachedFrames(painter, _cacheDisplayManager->getFrames(), getPixelsPerSecond(), 0,
                                            bounds().height());
}

void QVTimelineViewForViewer::setCacheDisplayManager(QVCacheDisplayManager* manager)
{
    // The member is not assigned here; it goes to moveCacheDisplay together with the new manager.
    moveCacheDisplay(_cacheDisplayManager, manager);
}
