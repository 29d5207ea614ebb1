// Time edits of the selected objects: trimming and moving in and out points,
// shifting in time, the head and tail of the selection, and time markers.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <cmath>
#include <vector>

namespace sceneTimeEdit {
namespace {

// Changes when the selected objects start and end, finds the extent of the selection and sets
// markers. Trims and moves walk the channel folders from a root downwards; a selected object root
// hands its old point or its shift on to the folders below it, and linked partners are edited
// along with it. The scene-wide commands run inside runSceneWideTimeEdit, which brackets the walk
// with the undo capture and then brings the scene's time range up to date. An out point is the
// time of the last frame, one frame before the end of the extent.
constexpr std::uint32_t kTimeEditFoldCollapsed = 0x1;
constexpr std::uint32_t kTimeEditFoldLinked = 0x4000;
constexpr std::uint32_t kTimeEditFoldTimeIndependent = 0x10000;
constexpr std::uint32_t kTimeEditFoldNotRetimed = 0x200000;
constexpr std::uint32_t kTimeEditMarkersNotification = 0x400;

CMTime timeAdd(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime timeSub(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }

/// The time of the last frame of an extent.
CMTime outPointOf(const KWTimeRange& extent, const CMTime& frame) { return timeSub(timeAdd(extent.start, extent.duration), frame); }

// The walks return as soon as they meet such a root, so everything below a project node, a rig or
// a widget is left alone too.
bool isExcludedFromTimeEdits(const QVChannelObjectRoot* root)
{
    QVObjectManipulator* object = root->getManipulator();
    return dynamic_cast<QVProjectNode*>(object) || dynamic_cast<QVRig*>(object) ||
           dynamic_cast<QVRigWidget*>(object);
}

bool isSelectedTimeRoot(const QVChannelBase* root) { return root->testFlag(kQVChannelFlagSelected); }

/// The roots of the node's linked partners that take part: registered scene
/// nodes of the scene whose roots carry the link flag (and, when asked, are
/// not shown collapsed).
std::vector<QVChannelObjectRoot*> timeEditPartners(QVScene& scene, QVChannelObjectRoot* root, bool skipCollapsed)
{
    std::vector<QVChannelObjectRoot*> partners;
    auto* node = dynamic_cast<QVSceneNode*>(root->getManipulator());
    // Links work only from flagged root to flagged root: if this one lacks the flag, none of its
    // partners is looked up.
    if (!node || !root->testFoldFlag(kTimeEditFoldLinked))
        return partners;
    for (std::uint32_t id : node->getLinkedIDs()) {
        QVSceneNode* partner = scene.getNode(id);
        // A linked ID may name a node that the scene no longer has; it is passed over.
        if (!partner)
            continue;
        QVChannelObjectRoot* partnerRoot = partner->getRootChannel();
        if (!partnerRoot || !partnerRoot->testFoldFlag(kTimeEditFoldLinked))
            continue;
        if (skipCollapsed && partnerRoot->testFoldFlag(kTimeEditFoldCollapsed))
            continue;
        partners.push_back(partnerRoot);
    }
    return partners;
}

// Stands for "nothing selected found" in findHead and findTail. Zero would not do, because it is
// an ordinary time.
CMTime timeMinusInfinity() { return kCMTimeNegativeInfinity; }
bool isTimeMinusInfinity(const CMTime& t) { return CMTIME_IS_NEGATIVE_INFINITY(t); }

} // namespace
} // namespace sceneTimeEdit

using namespace sceneTimeEdit;

// --- Scene-wide edits ----------------------------------------------------------------------------

namespace {

// The order matters: the walk changes the extents, then the time-independent flags are settled,
// and only then is the root's range recomputed from the children. All of it lies inside one
// capture and so under one undo name.
template <class Walk>
void runSceneWideTimeEdit(QVScene& scene, const char* undoKey, Walk walk)
{
    scene.abortRenders(false);
    scene.startCaptureModifiedChannels(QVLocalizedString(undoKey));
    walk();
    QVChannelObjectRoot* root = scene.getRootChannel();
    root->resetTimeIndependentFlagIfNeeded(false, true);
    root->recomputeTimeRangeFromChildren(true, false, true, true, false);
    scene.endCaptureModifiedChannels();
}

} // namespace

void QVScene::setInPointOfSelectedObjects()
{
    // The trim goes to the current time, which the inner setPoint reads itself. The zero time is a
    // mere filler, as it is not compared while match is false.
    runSceneWideTimeEdit(*this, "Undo Set Selected In Point",
                     [&] { setPoint(&_rootChannel, true, false, kCMTimeZero); });
}

void QVScene::setOutPointOfSelectedObjects()
{
    runSceneWideTimeEdit(*this, "Undo Set Selected Out Point",
                     [&] { setPoint(&_rootChannel, false, false, kCMTimeZero); });
}

void QVScene::moveInPointOfSelectedObjects()
{
    // The current time is the target for the in point. Each selected root works out its own shift
    // from it, so objects with different starts all end up starting there.
    runSceneWideTimeEdit(*this, "Undo Move Selected In Point",
                     [&] { movePoint(&_rootChannel, _currentTime, true, false, kCMTimeZero); });
}

void QVScene::moveOutPointOfSelectedObjects()
{
    runSceneWideTimeEdit(*this, "Undo Move Selected Out Point",
                     [&] { movePoint(&_rootChannel, _currentTime, false, false, kCMTimeZero); });
}

void QVScene::moveTimeOfSelectedObjectsTo(const CMTime& time)
{
    // The in point is the reference, so the given time becomes the start of each selected object,
    // within the limits movePoint sets.
    runSceneWideTimeEdit(*this, "Undo Move Selected In Point",
                     [&] { movePoint(&_rootChannel, time, true, false, kCMTimeZero); });
}

void QVScene::timeOffsetSelectedObjectsBy(const CMTime& offset)
{
    // With isOffset set, the time is a distance and not a target, so selected objects keep their
    // spacing unless a limit applies. The in-point flag has no influence on the shift then.
    runSceneWideTimeEdit(*this, "Undo Move Selected In Point",
                     [&] { movePoint(&_rootChannel, offset, true, true, kCMTimeZero); });
}

namespace {

void moveObjectTimePoint(QVScene& scene, QVObjectManipulator* object, const CMTime& time, bool isIn)
{
    // A null object, or one whose root channel is not an object root, ends here before renders are
    // aborted or a capture is opened.
    auto* root = object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
    if (!root)
        return;
    scene.abortRenders(false);
    scene.startCaptureModifiedChannels(
        QVLocalizedString(isIn ? "Undo Move Selected In Point" : "Undo Move Selected Out Point"));
    scene.movePoint(root, time, isIn, false, kCMTimeZero);
    root->resetTimeIndependentFlagIfNeeded(false, true);
    // Starts from the object's own root and not from the scene's, with other switches than the
    // scene-wide edits use.
    root->recomputeTimeRangeFromChildren(false, true, true, true, true);
    scene.endCaptureModifiedChannels();
}

} // namespace

void QVScene::moveInPointOfObjectTo(QVObjectManipulator* object, const CMTime& time)
{
    moveObjectTimePoint(*this, object, time, true);
}

void QVScene::moveOutPointOfObjectTo(QVObjectManipulator* object, const CMTime& time)
{
    moveObjectTimePoint(*this, object, time, false);
}

// --- Trimming -------------------------------------------------------------------------------------

void QVScene::setPoint(QVChannelFolder* folder, bool isIn, bool match, CMTime time)
{
    // A locked folder ends the walk for its whole branch, including selected objects below it.
    if (!folder || folder->isLocked(true))
        return;
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        if (isExcludedFromTimeEdits(root))
            return;
        const CMTime frame = getFrameDuration();
        const KWTimeRange extent = root->getTimeExtent();
        // Read before the trim, because the descendants are compared with the old point. An extent
        // from frame 0 with 150 frames has its out point at frame 149.
        const CMTime point = isIn ? extent.start : outPointOf(extent, frame);
        const bool selected = isSelectedTimeRoot(root);
        // An unselected descendant follows when its point coincides with that of the selected root
        // above it. Trim a group that starts at 0 to frame 10: a child starting at 0 is trimmed
        // too, while one starting at 20 stays.
        if (selected || (match && time == point)) {
            setPoint(root, isIn);
            for (QVChannelObjectRoot* partner : timeEditPartners(*this, root, true))
                setPoint(partner, isIn);
        }
        // Replaces what came from further up, so the folders below compare with the nearest
        // selected root.
        if (selected) {
            match = true;
            time = point;
        }
    }
    // The children may change the list (a retimed child never does, but the
    // walk holds no iterator across the edits).
    const std::vector<QVChannelBase*> children = folder->getChildren();
    for (QVChannelBase* child : children)
        if (child->isFolder())
            setPoint(static_cast<QVChannelFolder*>(child), isIn, match, time);
}

// Trims one root to the current time and rescales the keys of behaviours and effects to the new
// length. Linked partners and children are the business of the calling overload.
void QVScene::setPoint(QVChannelObjectRoot* root, bool isIn)
{
    if (!root)
        return;
    const CMTime frame = getFrameDuration();
    // Kept because the retiming below needs the old start and length, which the trim overwrites.
    const KWTimeRange before = root->getTimeExtent();
    QVRetimingUtil::RootSet set;
    if (isIn) {
        QVRetimingUtil::GetRootSetForSetOffset({root}, set, true);
        QVRetimingUtil::SetOffset(set, _currentTime, false, frame);
    } else {
        QVRetimingUtil::GetRootSetForSetEnd({root}, set, true);
        QVRetimingUtil::SetEnd(set, _currentTime, false, frame);
    }
    const KWTimeRange after = root->getTimeExtent();
    // A trim that changed nothing must not mark the root or touch its keys.
    if (after.start == before.start && after.duration == before.duration)
        return;
    root->setFoldFlag(kTimeEditFoldTimeIndependent);
    QVObjectManipulator* object = root->getManipulator();
    // Keys of these two stretch with the extent. An effect from 0 to 4 s trimmed to start at 1 s
    // has the ratio 3/4, and its key at 2 s goes to 2 × 0.75 + 1 = 2.5 s.
    if (dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object)) {
        const double ratio = CMTimeGetSeconds(after.duration) / CMTimeGetSeconds(before.duration);
        retimeAllKeyframes(root, ratio, before.start, after.start);
    }
}

void QVScene::retimeAllKeyframes(QVChannelBase* channel, double ratio, CMTime oldStart, CMTime newStart)
{
    // The flag excludes a channel or a folder together with everything below it.
    if (!channel || channel->testFlag(kQVChannelFlagNotRetimed))
        return;
    if (auto* keyed = dynamic_cast<QVChannel*>(channel)) {
        QVCurve* curve = keyed->getCurve();
        // A channel without keys has nothing to move and is not reported as modified.
        if (!curve || keyed->getNumberOfKeyframes() == 0)
            return;
        // Every key at once: a key at local time k (global k + o) goes to
        // (k + o − oldStart)·ratio + newStart − o. Moving keys one by one
        // could drop a key onto one not moved yet. A ratio that cannot scale
        // (an empty old extent gives an infinite or undefined one) shifts the
        // keys by the move of the start instead.
        const CMTime o = keyed->getTimeOffset();
        double scale = ratio;
        CMTime offset;
        if (std::isfinite(ratio) && ratio > 0.0) {
            // With o = 1, old start 1, new start 2 and ratio 0.5 the offset is (1 − 1) × 0.5 + 2 −
            // 1 = 1. A key at local 2 then goes to 2 × 0.5 + 1 = 2, which is global 3: its
            // distance of 2 from the start has been halved to 1.
            offset = timeSub(timeAdd(CMTimeMultiplyByFloat64(timeSub(o, oldStart), ratio), newStart), o);
        } else {
            scale = 1.0;
            offset = timeSub(newStart, oldStart);
        }
        // An invalid or infinite offset would destroy the key times. The channel is left before it
        // is announced as modified.
        if (!CMTIME_IS_NUMERIC(offset))
            return;
        // The warp works directly on the curve, so the channel has to be told first.
        keyed->willBeModified(0);
        curve->linearTimeWarp(scale, offset);
        return;
    }
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        // A second, folder-only mark that also keeps the whole subtree from being retimed.
        if (folder->testFoldFlag(kTimeEditFoldNotRetimed))
            return;
        for (QVChannelBase* child : folder->getChildren())
            retimeAllKeyframes(child, ratio, oldStart, newStart);
    }
}

// --- Moving ----------------------------------------------------------------------------------------

void QVScene::movePoint(QVChannelFolder* folder, CMTime time, bool isIn, bool isOffset, CMTime shift)
{
    if (!folder || folder->isLocked(true))
        return;
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        if (isExcludedFromTimeEdits(root))
            return;
        const CMTime frame = getFrameDuration();
        const KWTimeRange range = _timeRange;
        const CMTime last = outPointOf(range, frame);
        KWTimeRange extent = root->getTimeExtent();
        // A selected root replaces the shift from above with its own; an unselected one keeps the
        // inherited shift and moves with its parent. With an extent of 20 frames from 10, the time
        // 25 gives 15 for the in point, and the time 40 gives 40 − 29 = 11 for the out point.
        if (isSelectedTimeRoot(root))
            shift = isOffset ? time : timeSub(time, isIn ? extent.start : outPointOf(extent, frame));
        // The object keeps at least one frame inside the scene's range.
        const CMTime zero = kCMTimeZero;
        // In a scene from frame 0 to 149, an object starting at 100 and shifted by 60 would leave
        // the range; the shift becomes 49 and the object starts on the last frame. Going left, an
        // object whose last frame is 29 and whose shift is −40 gets −29 and ends on frame 0.
        if (shift > zero && timeAdd(extent.start, shift) >= last)
            shift = timeSub(last, extent.start);
        else if (shift < zero && timeAdd(outPointOf(extent, frame), shift) <= range.start)
            shift = timeSub(range.start, outPointOf(extent, frame));
        if (shift != zero) {
            extent.start = timeAdd(extent.start, shift);
            // The time offset and the extent move by the same amount, so the object's content
            // travels with its extent and is not trimmed.
            QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, timeAdd(root->getTimeOffset(), shift), extent, frame);
            // Partners receive the shift as limited for this root. Collapsed partners move as
            // well, whereas a trim leaves them out.
            for (QVChannelObjectRoot* partner : timeEditPartners(*this, root, false)) {
                KWTimeRange partnerExtent = partner->getTimeExtent();
                partnerExtent.start = timeAdd(partnerExtent.start, shift);
                QVRetimingUtil::SetTimeOffsetAndExtentInteractive(partner, timeAdd(partner->getTimeOffset(), shift),
                                                                  partnerExtent, frame);
            }
        }
    }
    const std::vector<QVChannelBase*> children = folder->getChildren();
    // The limited shift is what goes down, so the children start from the distance their parent
    // really moved.
    for (QVChannelBase* child : children)
        if (child->isFolder())
            movePoint(static_cast<QVChannelFolder*>(child), time, isIn, isOffset, shift);
}

// --- Head and tail ----------------------------------------------------------------------------------

CMTime QVScene::findHead(QVChannelFolder* folder)
{
    CMTime head = timeMinusInfinity();
    if (!folder)
        return head;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(folder);
    // A material root does not count with its own extent, but the walk still goes through its
    // children.
    if (root && isSelectedTimeRoot(root) && !dynamic_cast<QVChannelMaterialRoot*>(root))
        head = root->getTimeExtent().start;
    for (QVChannelBase* child : folder->getChildren()) {
        if (!child->isFolder())
            continue;
        const CMTime c = findHead(static_cast<QVChannelFolder*>(child));
        // The explicit tests are needed because minus infinity is smaller than any real time and
        // would otherwise win as the earliest head.
        if (!isTimeMinusInfinity(c) && (isTimeMinusInfinity(head) || c < head))
            head = c;
    }
    return head;
}

CMTime QVScene::findTail(QVChannelFolder* folder)
{
    CMTime tail = timeMinusInfinity();
    if (!folder)
        return tail;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(folder);
    if (root && isSelectedTimeRoot(root) && !dynamic_cast<QVChannelMaterialRoot*>(root))
        tail = outPointOf(root->getTimeExtent(), getFrameDuration());
    for (QVChannelBase* child : folder->getChildren()) {
        if (!child->isFolder())
            continue;
        // No test for "nothing found" is needed here: minus infinity is never greater than another
        // time, so the largest real tail wins by itself.
        const CMTime c = findTail(static_cast<QVChannelFolder*>(child));
        if (c > tail)
            tail = c;
    }
    return tail;
}

namespace {

// Expects the scene's last frame and not its end, so the result is a time at which a frame can be
// shown.
CMTime clampIntoSceneRange(const CMTime& t, const KWTimeRange& range, const CMTime& last)
{
    if (t < range.start)
        return range.start;
    return t <= last ? t : last;
}

} // namespace

CMTime QVScene::headOfSelectedObjects()
{
    const CMTime head = findHead(&_rootChannel);
    // With nothing selected the start of the play range answers, and it is not limited to the
    // scene's range here.
    if (isTimeMinusInfinity(head))
        return getPlayRange().start;
    return clampIntoSceneRange(head, _timeRange, outPointOf(_timeRange, getFrameDuration()));
}

CMTime QVScene::tailOfSelectedObjects()
{
    const CMTime tail = findTail(&_rootChannel);
    // The fallback is the last frame of the play range, matching what findTail gives for an
    // object.
    if (isTimeMinusInfinity(tail))
        return outPointOf(getPlayRange(), getFrameDuration());
    return clampIntoSceneRange(tail, _timeRange, outPointOf(_timeRange, getFrameDuration()));
}

void QVScene::gotoHeadOfSelectedObjects() { _currentTime = headOfSelectedObjects(); }
void QVScene::gotoTailOfSelectedObjects() { _currentTime = tailOfSelectedObjects(); }
void QVScene::gotoHeadOfPlayRange() { _currentTime = getPlayRange().start; }
// One frame before the end of the range, since the end itself already lies after the last frame.
void QVScene::gotoTailOfPlayRange() { _currentTime = outPointOf(getPlayRange(), getFrameDuration()); }

// --- Markers ----------------------------------------------------------------------------------------

namespace {

/// Adds a marker at t to the root's set (making the set when there is none);
/// answers whether the markers changed.
bool insertTimeMarker(QVChannelObjectRoot& root, const CMTime& t)
{
    // A root may have no set until its first marker. The new set is filled and then handed to the
    // root.
    QVTimeMarkerSet* set = root.getTimeMarkers();
    if (!set) {
        auto* created = new QVTimeMarkerSet();
        created->insert(QVTimeMarker(t));
        root.setTimeMarkers(created);
        return true;
    }
    // Only the start time decides: a marker that begins at t blocks a new one, whatever its
    // length.
    for (const QVTimeMarker& marker : *set)
        if (marker.range.start == t)
            return false;
    set->insert(QVTimeMarker(t));
    return true;
}

void recordTimeMarkersUndo(QVScene& scene, const QVChannelObjectRoot& root)
{
    // A scene without a document has no undo list, and the marker is then added without a record.
    if (QVDocument* document = scene.getDocument()) {
        const KWString name = QVLocalizedString("Undo Marker Add");
        document->addToUndo(new QVMarkersUndo(root), name);
    }
}

} // namespace

void QVScene::createMarker(const CMTime& time)
{
    std::vector<QVObjectManipulator*> selected;
    // Null entries are left out, so a selection made up of them counts as empty and leads to a
    // global marker.
    if (!_rootNodes.empty())
        for (auto it = begin_all_sel(); it != end_all_sel(); ++it)
            if (*it)
                selected.push_back(*it);
    if (selected.empty()) {
        createGlobalMarker(time);
        return;
    }
    const CMTime frame = getFrameDuration();
    for (QVObjectManipulator* object : selected) {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel());
        if (!root)
            continue;
        const KWTimeRange extent = root->getTimeExtent();
        // The last frame of the object still counts as inside. Objects that fail the test get no
        // marker, and no global one is made in their place.
        if (time < extent.start || time > outPointOf(extent, frame) || root->isLocked(true))
            continue;
        // Has to come before the insertion, as the record is made from the root as it stands.
        recordTimeMarkersUndo(*this, *root);
        // Markers of an object are kept in its local time: at scene time 5 s and a time offset of
        // 2 s the marker is stored at 3 s, so it moves along with the object.
        if (insertTimeMarker(*root, timeSub(time, root->getTimeOffset())))
            postNotification(kTimeEditMarkersNotification);
    }
}

// Puts the marker on the scene's own root channel, with the time taken as it is and no offset
// removed.
void QVScene::createGlobalMarker(const CMTime& time)
{
    recordTimeMarkersUndo(*this, _rootChannel);
    if (insertTimeMarker(_rootChannel, time))
        postNotification(kTimeEditMarkersNotification);
}
