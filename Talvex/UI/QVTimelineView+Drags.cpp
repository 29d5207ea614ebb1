// The bar drags of the timeline: which objects a press drags (the drag set),
// how far each may go (its media, the scene, one frame at least), and how a
// drag step writes the new timing: moving, trimming, slipping, scaling and
// moving the loop point. Also the nudge and the gesture's undo capture.

#include <Talvex/UI/detail/QVTimelineObjectKinds.h>
#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWString.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactory.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

// --- Records ---------------------------------------------------------------------------------

CMTime QVFloorToFrame(const CMTime& t, const CMTime& frameDuration)
{
    // Rounds down to a frame boundary: with 2.9 frames as input the result is 2 frames.
    return KW_CMTimeFloorToSampleDuration(t, frameDuration);
}

CMTime QVNearestFrame(const CMTime& t, const CMTime& frameDuration)
{
    // Adding half a frame before rounding down gives the nearest frame: 2.4 frames become 2.9 and
    // then 2, while 2.6 become 3.1 and then 3.
    return KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(t, CMTimeMultiplyByFloat64(frameDuration, 0.5)),
                                          frameDuration);
}

CMTime QVLastFrame(const KWTimeRange& r, const CMTime& frameDuration)
{
    // The last frame lies inside the range, one frame before its end: a range starting at 10 and
    // lasting 5 frames gives 14. An empty range gives the frame before its start, here 9.
    return KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(r.start, r.duration), frameDuration);
}

QVTVRootDrag::QVTVRootDrag(const CMTime& offset, const CMTime& natural, const KWTimeRange& extent, double scale,
                           const CMTime& loop, const CMTime& frameDuration)
    : timeOffset(offset), naturalDuration(natural), timeExtent(extent), startOffset(offset), timeScale(scale),
      loopOffset(loop)
{
    // Media played at another speed fills another length of timeline: 100 frames at scale 2 or -2
    // last 50, at 0.5 they last 200. A scale of zero or a non-finite one is left out because of
    // the division, and a natural duration that is invalid or no longer than one frame stays as
    // given.
    if (CMTIME_IS_VALID(natural) && CMTimeCompare(natural, frameDuration) > 0 && std::fabs(scale) > 0 &&
        std::isfinite(scale))
        naturalDuration = QVNearestFrame(CMTimeMultiplyByFloat64(natural, 1.0 / std::fabs(scale)), frameDuration);
}

namespace {

// Links are followed when the folders at both ends carry this flag; one flagged end is not enough.
constexpr std::uint32_t kLinkedFold = kQVFoldFlagLinkOn;
// Set on an object when it joins the drag set. resetIndependentFlag() deals with it again at the
// releasing step.
constexpr std::uint32_t kIndependentFold = kQVFoldFlagTimeIndependent;

// Objects of the first class have their contents searched on every drag, even when the caller asks
// for no recursion. Objects of the second are taken into the drag set even when hidden.
constexpr KWUUID kTextLayoutClassID{0x3E59CF3Au, 0x534547BCu, 0xA4EB6C6Fu, 0x794D294Eu};
constexpr KWUUID kTextStyleClassID{0x044BEBA5u, 0xAD3211D7u, 0xAC9B0003u, 0x93833F6Au};

const KWUUID& builtInClass(const char* factoryName)
{
    // The null ID stands for a name that is not in the table; isKindOf() answers false for it, so
    // a missing class matches nothing.
    static const KWUUID none{};
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return none;
}

bool isKindOf(QVObjectManipulator* object, const KWUUID& classID)
{
    if (!object || classID == KWUUID())
        return false;
    QVFactoryBase* base = object->getFactoryBase();
    QVFactory* factory = base ? base->getFactory() : nullptr;
    return factory && factory->isKindOfClass(classID);
}

bool neverDragged(QVObjectManipulator* object)
{
    // The IDs are looked up once, on the first call, and kept for the life of the program.
    static const KWUUID project = builtInClass("QVProjectNode_Factory");
    static const KWUUID rig = builtInClass("QVRig_Factory");
    static const KWUUID widget = builtInClass("QVRigWidget_Factory");
    return isKindOf(object, project) || isKindOf(object, rig) || isKindOf(object, widget);
}

QVSceneNode* sceneNodeOf(const QVChannelObjectRoot* root)
{
    return root ? dynamic_cast<QVSceneNode*>(root->getManipulator()) : nullptr;
}

bool linkedFold(const QVChannelBase* channel)
{
    const auto* folder = dynamic_cast<const QVChannelFolder*>(channel);
    return folder && (folder->getFoldFlags() & kLinkedFold) != 0;
}

QVChannelObjectRoot* rootOfNode(QVSceneNode* node)
{
    return node ? dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()) : nullptr;
}

/// Keyframes of the folder's channels (not of nested objects, except of
/// roots marked as styles) with their global times, within the range when given.
void getAllKeyframes(QVTimelineKeyframeTimes* keyframes, QVChannelFolder* folder, const KWTimeRange* range,
                     bool retiming, const CMTime& fd)
{
    // A null folder adds nothing, so callers may pass the result of a failed cast.
    if (!folder)
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child)) {
            if (channel->testFlag(kQVChannelFlagHidden) || channel->testFlag(kQVChannelFlagObjectRootMarker))
                continue;
            // Channels marked as not retimed keep their keyframe times when a trim stretches the
            // others, so they must not enter the map.
            if (retiming && channel->testFlag(kQVChannelFlagNotRetimed))
                continue;
            for (std::uint64_t handle : channel->getKeyframes()) {
                CMTime local = kCMTimeZero;
                double value = 0;
                if (!channel->getKeyframe(handle, local, value))
                    continue;
                // The map holds global times as they are at the press. moveRoots() works from
                // these on every step, while the keyframe's own local time changes under it.
                const CMTime global = channel->localToGlobalTime(local);
                // Both limits are inclusive, the upper one being the last frame: for a range of 10
                // frames from 10, keyframes at 10 to 19 are kept and one at 20 is not.
                if (range && (CMTimeCompare(global, range->start) < 0 ||
                              CMTimeCompare(global, QVLastFrame(*range, fd)) > 0))
                    continue;
                keyframes->emplace(QVTimelineKeyframeDrag{channel, handle}, global);
            }
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            const bool isRoot = dynamic_cast<QVChannelObjectRoot*>(sub) != nullptr;
            const bool styles = sub->testFoldFlag(kQVFoldFlagStylesFolder);
            const bool shown = !sub->testFlag(kQVChannelFlagHidden) && !sub->testFlag(kQVChannelFlagObjectRootMarker);
            // A nested object has keyframes of its own and gets its own record, so the walk stops
            // at its root. A styles folder is entered although it may be a root or hidden.
            if ((!isRoot || styles) && (styles || shown) && !sub->testFoldFlag(kQVFoldFlagNotRetimed))
                getAllKeyframes(keyframes, sub, range, retiming, fd);
        }
    }
}

bool lessThan(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; }
bool greaterThan(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) > 0; }
CMTime add(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime sub(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }
// The end is the first time after the range, one frame later than QVLastFrame(): start 10 and
// duration 5 frames give 15, not 14.
CMTime endOf(const KWTimeRange& r) { return KW_CMTimeSaferAdd(r.start, r.duration); }

/// Which change of a keyframe the flags get: 8 with the release bit, else 4.
std::uint32_t keyframeBit(std::uint32_t flags) { return (flags & 0x1000) ? 0x8u : 0x4u; }

} // namespace

// --- The drag set ----------------------------------------------------------------------------

void QVTimelineView::initializeDraggingRoots(const QVTimelineRootSet& roots, const KWTimeRange* selectRange,
                                             bool recurse, bool doLinked, bool useRangeForLinked,
                                             bool retimeEffectsAndBehaviors)
{
    // Records from an earlier gesture must go first, since they hold the timing of that press.
    _draggingRoots.clear();
    for (QVChannelObjectRoot* root : roots) {
        // A lock on the object, on something inside it, or inside a linked partner keeps the whole
        // object out of the drag.
        if (!root || anyRootsLocked(root, true, false))
            continue;
        const bool textLayer = isKindOf(root->getManipulator(), kTextLayoutClassID);
        addFolderToDraggingRoots(root, selectRange, recurse || textLayer, doLinked, useRangeForLinked,
                                 retimeEffectsAndBehaviors);
    }
}

void QVTimelineView::addFolderToDraggingRoots(QVChannelFolder* folder, const KWTimeRange* range, bool recurse,
                                              bool doLinked, bool useRangeForLinked, bool retimeEffectsAndBehaviors)
{
    if (!folder)
        return;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(folder);
    if (root) {
        QVObjectManipulator* object = root->getManipulator();
        // Returning here also skips the children, so nothing beneath such an object joins the set
        // by this path.
        if (neverDragged(object))
            return;
        // Within this block the variable hides the add() helper for times.
        bool add = false;
        if (!root->isLocked(true)) {
            // This test has to come before the one for hidden roots, or hidden text styles would
            // stay behind when their text moves.
            if (isKindOf(object, kTextStyleClassID)) {
                add = true;
            } else if (root->testFlag(kQVChannelFlagHidden) || root->testFlag(kQVChannelFlagSubChannel) ||
                       root->testFlag(kQVChannelFlagObjectRootMarker)) {
                add = false;
            } else if (!range) {
                add = true;
            } else {
                const KWTimeRange e = root->getTimeExtent();
                // When one edge is trimmed with a range given, an object joins if that same edge
                // lies exactly on the range's edge. With a range starting at 10 and a start trim,
                // an effect starting at 10 follows and one starting at 12 stays.
                const std::uint32_t edges = _moving & 0x3000;
                if (edges == 0x1000)
                    add = CMTimeCompare(e.start, range->start) == 0;
                else if (edges == 0x2000)
                    add = CMTimeCompare(endOf(e), endOf(*range)) == 0;
                else
                    add = !lessThan(endOf(e), range->start) && !greaterThan(e.start, endOf(*range));
            }
        }
        if (add) {
            const CMTime fd = root->getFrameDuration();
            root->setFoldFlag(kIndependentFold);
            const KWTimeRange extent = root->getTimeExtent();
            // The loop point counts from the bar's start. Without looping it is the full duration,
            // which makes validMove() demand media under the whole bar when the content slides.
            CMTime loop = extent.duration;
            double scale = 1.0;
            // Scale and loop point are read for simple retiming without a time remap; other
            // objects count as running at scale 1.
            if (QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetTimeRemap(root) == 0) {
                scale = QVRetimingUtil::GetTimeScale(root);
                if (QVRetimingUtil::GetEndCondition(root) != 0)
                    loop = QVRetimingUtil::GetLoopOffset(root);
            }
            const bool effect = qvIsEffectOrBehavior(object);
            const unsigned id = root->getID();
            // While scaling, effects and behaviors get no record here, so they are not given a new
            // time scale of their own.
            if (!((_moving & kQVTimelineScale) && effect)) {
                const CMTime natural = object ? object->getNaturalDuration() : kCMTimeInvalid;
                // The record freezes the timing at the press. Later steps add the total movement
                // to these values, which is why repeating a step does not add up.
                _draggingRoots[id] = std::make_shared<QVTVRootDrag>(root->getTimeOffset(), natural, extent, scale, loop,
                                                                    fd);
            }
            // Finds the record made above, or makes one with no natural duration when there is
            // none, so keyframes always have a place to go.
            auto recordOf = [&]() -> QVTVRootDrag& {
                auto& slot = _draggingRoots[id];
                if (!slot)
                    slot = std::make_shared<QVTVRootDrag>(root->getTimeOffset(), kCMTimeInvalid, extent, scale, loop,
                                                          fd);
                return *slot;
            };
            // Here the content slides while both edges stay. The keyframes are recorded so that
            // moveRoots() can hold them at their global times against the moving offset.
            if ((_moving & 0x1003400) == 0x400) {
                ::getAllKeyframes(&recordOf().keyframes, root, nullptr, false, fd);
            } else if (retimeEffectsAndBehaviors && !(_moving & 0x400) && (_moving & 0x3000) != 0x3000 &&
                       !(_moving & kQVTimelineScale) && effect) {
                ::getAllKeyframes(&recordOf().keyframes, root, nullptr, true, fd);
            }
        }
        // Linked objects.
        QVSceneNode* node = sceneNodeOf(root);
        // Links are followed even when the object itself was not added, for example because it
        // missed the range.
        if (doLinked && node && linkedFold(root)) {
            if (QVScene* scene = node->getScene())
                for (std::uint32_t linkedID : node->getLinkedIDs()) {
                    QVSceneNode* partner = scene->getNode(linkedID);
                    QVChannelObjectRoot* partnerRoot = rootOfNode(partner);
                    // A locked partner is passed over and keeps its timing while the rest moves.
                    if (!partnerRoot || partnerRoot == root || !linkedFold(partnerRoot) || partnerRoot->isLocked(true))
                        continue;
                    // Passing false for doLinked stops the partner from following the link back,
                    // which would never end. The partner's own contents do come along.
                    addFolderToDraggingRoots(partnerRoot, useRangeForLinked ? range : nullptr, true, false, false,
                                             retimeEffectsAndBehaviors);
                }
        }
    }
    // A plain folder gets no record; it merely leads to the objects beneath it. Children are also
    // searched when their parent was not added.
    if (recurse)
        for (QVChannelBase* child : folder->getChildren())
            if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
                addFolderToDraggingRoots(sub, range, recurse, doLinked, useRangeForLinked, retimeEffectsAndBehaviors);
}

bool QVTimelineView::isRootMoving(const QVChannelObjectRoot* root) const
{
    return root && _draggingRoots.count(root->getID()) != 0;
}

bool QVTimelineView::isRootSlipable(const QVChannelObjectRoot* root)
{
    // Slipping needs media under the bar. moveRoots() passes over other kinds of object while
    // _slipping is set.
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    return dynamic_cast<QVImageElement*>(object) != nullptr || dynamic_cast<QVAudioTrack*>(object) != nullptr;
}

bool QVTimelineView::anyRootsLocked(QVChannelFolder* folder, bool checkLinked, bool ignoreBehaviorsAndEffects)
{
    if (!folder)
        return false;
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        QVObjectManipulator* object = root->getManipulator();
        // Returns before looking inside, so a lock on something nested in an ignored effect goes
        // unnoticed too.
        if (ignoreBehaviorsAndEffects && qvIsEffectOrBehavior(object))
            return false;
        if (root->isLocked(true))
            return true;
        QVSceneNode* node = sceneNodeOf(root);
        if (checkLinked && node && linkedFold(root))
            if (QVScene* scene = node->getScene())
                for (std::uint32_t linkedID : node->getLinkedIDs()) {
                    QVChannelObjectRoot* partner = rootOfNode(scene->getNode(linkedID));
                    // A partner that is locked itself does not block the drag, because
                    // addFolderToDraggingRoots() leaves it out anyway. A lock deeper inside an
                    // unlocked partner does block it.
                    if (!partner || partner == root || !linkedFold(partner) || partner->isLocked(true))
                        continue;
                    // False for checkLinked keeps the partner from checking this object in return.
                    if (anyRootsLocked(partner, false, ignoreBehaviorsAndEffects))
                        return true;
                }
    }
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            if (anyRootsLocked(sub, true, ignoreBehaviorsAndEffects))
                return true;
    return false;
}

bool QVTimelineView::anyRootsInSetLocked(const QVTimelineRootSet& roots, bool ignoreBehaviorsAndEffects)
{
    // An empty set is unlocked, and null entries count as unlocked as well.
    for (QVChannelObjectRoot* root : roots)
        if (anyRootsLocked(root, true, ignoreBehaviorsAndEffects))
            return true;
    return false;
}

void QVTimelineView::getLinkedVideo(QVTimelineRootSet* video, QVTimelineRootSet* audio)
{
    if (!video || !audio)
        return;
    // Replaces audio objects by the partners they are linked to. A track without a usable partner
    // stays in the audio set, so a caller can still treat it by itself.
    for (auto it = audio->begin(); it != audio->end();) {
        QVChannelObjectRoot* root = *it;
        auto* track = root ? dynamic_cast<QVAudioTrack*>(root->getManipulator()) : nullptr;
        bool inserted = false;
        if (track && linkedFold(root))
            if (QVScene* scene = track->getScene())
                for (std::uint32_t linkedID : track->getLinkedIDs()) {
                    QVChannelObjectRoot* partner = rootOfNode(scene->getNode(linkedID));
                    if (!partner || partner == root || !linkedFold(partner) || partner->isLocked(true))
                        continue;
                    video->insert(partner);
                    inserted = true;
                }
        // The loop header does not advance, so this line must: erase() returns the element after
        // the removed one, and next() steps over one that stays.
        it = inserted ? audio->erase(it) : std::next(it);
    }
}

// --- Move rules ------------------------------------------------------------------------------

CMTime QVTimelineView::validMove(std::uint32_t mode, const CMTime& delta, const KWTimeRange* mediaRange,
                                 const KWTimeRange* timeExtent, const CMTime& loopOffset, std::uint32_t durationFlags,
                                 const KWTimeRange* sceneRange) const
{
    QVScene* scene = currentScene();
    // Without a scene a frame counts as 1/30 second, so the rules still have a frame length to
    // work with.
    const CMTime fd = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    // A default range takes the place of each range that was not passed.
    const KWTimeRange none;
    return validMove(mode, delta, mediaRange ? *mediaRange : none, timeExtent ? *timeExtent : none, loopOffset,
                     durationFlags, sceneRange ? *sceneRange : none, fd);
}

CMTime QVTimelineView::validMove(std::uint32_t mode, const CMTime& delta, const KWTimeRange& m, const KWTimeRange& e,
                                 const CMTime& loop, std::uint32_t durationFlags, const KWTimeRange& s,
                                 const CMTime& fd)
{
    // The limits are tested against last frames, so that a bar cut down to the limit still has one
    // frame left.
    const CMTime lastM = QVLastFrame(m, fd);
    const CMTime lastE = QVLastFrame(e, fd);
    const CMTime lastS = QVLastFrame(s, fd);
    // Sliding content must keep the bar covered up to its loop point. With media on frames 0 to
    // 99, a bar starting at 10 and a loop offset of 50, the media may go right by 10 at most, and
    // left by 40, where its last frame lies on 59.
    if ((mode & 0x3400) == 0x400) {
        if (greaterThan(add(m.start, delta), e.start))
            return sub(e.start, m.start);
        const CMTime coverEnd = sub(add(e.start, loop), fd);
        if (lessThan(add(lastM, delta), coverEnd))
            return sub(coverEnd, lastM);
        return delta;
    }
    // A whole bar may leave the scene except for one frame. With the bar on 10 to 19 and the scene
    // on 0 to 99, a move of 100 becomes 89 and a move of -30 becomes -19.
    if ((mode & 0x400) && (mode & 0x3000)) {
        if (greaterThan(add(e.start, delta), lastS))
            return sub(lastS, e.start);
        if (lessThan(add(lastE, delta), s.start))
            return sub(s.start, lastE);
        return delta;
    }
    // Scaling changes how long the media lasts, so its present length is no limit then. The same
    // goes for objects whose duration flags have one of the bits in 0x6.
    const bool mediaLimits = !(mode & kQVTimelineScale) && !(durationFlags & 0x6);
    if (mode & 0x1000) {
        CMTime d = delta;
        // The start may pass neither the scene's last frame nor the bar's own. For a bar on 10 to
        // 19, a trim of 15 becomes 9 and leaves frame 19.
        if (greaterThan(add(e.start, delta), lastS)) {
            d = sub(lastS, e.start);
            if (greaterThan(add(e.start, d), lastE))
                d = sub(lastE, e.start);
        } else if (greaterThan(add(e.start, delta), lastE)) {
            d = sub(lastE, e.start);
        }
        // Tested last, so the media limit has the final say: with media from frame 5, pulling the
        // start from 10 by -8 gives -5.
        if (mediaLimits && lessThan(add(e.start, d), m.start))
            d = sub(m.start, e.start);
        return d;
    }
    if (mode & 0x2000) {
        CMTime d = delta;
        // Mirrors the start trim: for a bar on 10 to 19, pulling the end by -15 becomes -9 and
        // leaves frame 10.
        if (lessThan(add(lastE, delta), s.start)) {
            d = sub(s.start, lastE);
            if (lessThan(add(lastE, d), e.start))
                d = sub(e.start, lastE);
        } else if (lessThan(add(lastE, delta), e.start)) {
            d = sub(e.start, lastE);
        }
        // With the media's last frame at 24, pulling the end from 19 by 10 gives 5.
        if (mediaLimits && greaterThan(add(lastE, d), lastM))
            d = sub(lastM, lastE);
        return d;
    }
    return delta;
}

// --- Drag steps ------------------------------------------------------------------------------

namespace {

QVChannelObjectRoot* rootForID(QVScene* scene, unsigned id)
{
    // Records are kept by object ID and looked up again on each step, so an object that has left
    // the scene during the drag shows up as null instead of a stale pointer.
    QVObjectManipulator* object = scene ? scene->getObject(id) : nullptr;
    return object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
}

/// A range with start s and last frame l.
KWTimeRange rangeFromStartAndLast(const CMTime& s, const CMTime& l, const CMTime& fd)
{
    // Undoes QVLastFrame(): start 12 and last frame 19 make a duration of 8 frames.
    return KWTimeRange(s, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(l, s), fd));
}

} // namespace

void QVTimelineView::dragRoots(ui::Point location, std::uint32_t flags)
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    const CMTime fd = scene->getFrameDuration();
    // The distance is measured from the press, not from the previous step, and rounded to whole
    // frames, so rounding errors do not pile up as the mouse moves.
    CMTime delta = QVNearestFrame(CMTimeMultiplyByFloat64(getSecondsPerPixel(), location.x - _startingLocation.x), fd);
    if (_moving & kQVTimelineReverseDelta)
        delta = CMTimeMultiply(delta, -1);
    if (isSnapping()) {
        // The checks below share this value and delta through pointers, so the candidates are
        // weighed against each other and not one by one.
        CMTime nearest = kCMTimePositiveInfinity;
        bool snapped = false;
        if (_moving & kQVTimelineStartSideBits)
            if (checkSnap(_startRange.start, delta, 1, &nearest, &delta)) {
                setSnapped(true, add(_startRange.start, delta));
                snapped = true;
            }
        if (_moving & kQVTimelineEndSideBits) {
            // The end side snaps with its last frame, since the end of the range already belongs
            // to whatever follows the bar.
            const CMTime last = QVLastFrame(_startRange, fd);
            if (checkSnap(last, delta, 2, &nearest, &delta)) {
                setSnapped(true, add(last, delta));
                snapped = true;
            }
        }
        // An object's markers travel with it when both sides move. In a trim they do not, so they
        // are no snap candidates there.
        if ((_moving & kQVTimelineStartSideBits) && (_moving & kQVTimelineEndSideBits))
            for (const auto& [id, record] : _draggingRoots) {
                QVChannelObjectRoot* root = rootForID(scene, id);
                QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
                if (!markers)
                    continue;
                for (const QVTimeMarker& m : *markers) {
                    // Marker times are relative to the object. The offset from the press is used
                    // because delta still has to be added on top.
                    const CMTime at = add(m.range.start, record->timeOffset);
                    if (checkSnap(at, delta, 0, &nearest, &delta)) {
                        setSnapped(true, add(at, delta));
                        snapped = true;
                    }
                    // A marker longer than one frame can snap by its end too: starting at 4 with 6
                    // frames, in an object at offset 10, it offers 14 and 19.
                    if (m.type == 0 && CMTimeCompare(m.range.duration, fd) > 0) {
                        const CMTime last = add(QVLastFrame(m.range, fd), record->timeOffset);
                        if (checkSnap(last, delta, 0, &nearest, &delta)) {
                            setSnapped(true, add(last, delta));
                            snapped = true;
                        }
                    }
                }
            }
        // Clears the snap of an earlier step once nothing is close enough.
        if (!snapped)
            setSnapped(false, kCMTimeZero);
    }
    moveRoots(delta, flags);
}

void QVTimelineView::moveRoots(const CMTime& delta, std::uint32_t flags)
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    // The undo capture opens before the first change is written. A press that does not move the
    // mouse opens none.
    if (CMTimeCompare(delta, kCMTimeZero) != 0)
        openGestureCapture();
    const CMTime fd = scene->getFrameDuration();
    const KWTimeRange* sceneRange = getSceneRange();
    const KWTimeRange sceneR = sceneRange ? *sceneRange : scene->getTimeRange();
    const bool subframe = QVPreferenceManager::Instance()->getAllowSubframeKeyframing();
    // The largest movement granted to an object, in the drag's direction: grants of 3 and 5 leave
    // 5, grants of -3 and -5 leave -5. The drop range at the end is built from it.
    CMTime acc = kCMTimeZero;
    bool changed = false;

    for (auto it = _draggingRoots.begin(); it != _draggingRoots.end();) {
        QVChannelObjectRoot* root = rootForID(scene, it->first);
        if (!root) {
            it = _draggingRoots.erase(it);
            continue;
        }
        QVTVRootDrag& record = *it->second;
        // The iterator moves on here so that the continue statements below cannot repeat an entry.
        // The reference to the record stays valid.
        ++it;
        if (_slipping && !isRootSlipable(root))
            continue;

        std::uint32_t d = _moving;
        if (_moving & kQVTimelineScale) {
            if ((d & kQVTimelineStartSideBits) && record.timeScale > 0)
                d |= kQVTimelineStartSideBits;
            if ((d & kQVTimelineEndSideBits) && record.timeScale < 0)
                d |= kQVTimelineEndSideBits;
        }
        const KWTimeRange e = record.timeExtent;
        // An object of no extent (read so from a file) cannot be rescaled:
        // it is moved like a whole bar.
        const bool emptyExtent = !(CMTimeCompare(e.duration, kCMTimeZero) > 0);
        if (emptyExtent && (d & 0x3000) && (d & 0x3000) != 0x3000)
            d = (d & ~std::uint32_t(kQVTimelineScale)) | kQVTimelineBarDragBits;

        // The media range starts at the object's offset. Without a usable natural duration it runs
        // to the bar's last frame: offset 10 and a bar on 15 to 24 give 15 frames. If the bar ends
        // at or before the offset, it is one frame long.
        KWTimeRange m(record.timeOffset, kCMTimeZero);
        if (CMTimeCompare(record.naturalDuration, kCMTimeZero) > 0 && CMTIME_IS_VALID(record.naturalDuration))
            m.duration = record.naturalDuration;
        else if (greaterThan(QVLastFrame(e, fd), record.timeOffset))
            m.duration = add(sub(QVLastFrame(e, fd), record.timeOffset), fd);
        else
            m.duration = fd;
        QVObjectManipulator* object = root->getManipulator();
        const std::uint32_t durationFlags = object ? object->getNaturalDurationFlags() : 0;

        // Objects are limited one by one, so in one step a bar with short media may stop while the
        // others go on.
        const CMTime r = validMove(d, delta, m, e, record.loopOffset, durationFlags, sceneR, fd);
        if ((lessThan(r, kCMTimeZero) && greaterThan(acc, r)) || (!lessThan(r, kCMTimeZero) && lessThan(acc, r)))
            acc = r;

        // The new timing is built from the values at the press: 0x400 moves the offset, 0x1000 the
        // start and 0x2000 the end.
        KWTimeRange m2 = m;
        KWTimeRange e2 = e;
        if (d & 0x400)
            m2.start = add(m.start, r);
        if (d & 0x1000)
            e2 = rangeFromStartAndLast(add(e.start, r), QVLastFrame(e, fd), fd);
        // Starting from e2 lets both edges work together: a bar on 10 to 19 moved by 3 becomes 13
        // to 19 above and 13 to 22 here, still 10 frames.
        if (d & 0x2000)
            e2 = rangeFromStartAndLast(e2.start, add(QVLastFrame(e, fd), r), fd);

        // Keyframes.
        if ((d & 0x3400) == 0x400 && !record.keyframes.empty()) {
            std::set<QVChannel*> done;
            for (const auto& [key, pressTime] : record.keyframes) {
                // The shift below applies to the channel's whole curve, so one keyframe is enough
                // to find it and the channel's other keyframes are passed over.
                if (!done.insert(key.channel).second)
                    continue;
                CMTime local = kCMTimeZero;
                double value = 0;
                // Reads where the keyframe is now, after earlier steps, so the shift covers just
                // what is still missing.
                if (!key.channel->getKeyframe(key.keyframe, local, value))
                    continue;
                // Keeps the keyframe at its global time while the offset moves. With offset 10 and
                // local time 5 it lies at 15; a new offset of 13 needs local time 2, a shift of
                // -3.
                const CMTime target = sub(subframe ? pressTime : QVNearestFrame(pressTime, fd), m2.start);
                const CMTime shift = sub(target, local);
                if (CMTimeCompare(shift, kCMTimeZero) == 0)
                    continue;
                if (QVCurve* curve = key.channel->getCurve()) {
                    // Has to precede the edit, while the curve still holds its old values.
                    key.channel->willBeModified(1);
                    curve->linearTimeWarp(1.0, shift);
                }
            }
            flags |= keyframeBit(flags);
        } else if (!(d & 0x400) && ((d & 0x3000) == 0x1000 || (d & 0x3000) == 0x2000) && !record.keyframes.empty() &&
                   !emptyExtent) {
            // Keyframes keep their relative place in the bar. Trimming the start of a bar on 10 to
            // 19 to 15 halves it, so a keyframe at 14 goes to 15 + 4 × 0.5 = 17. Empty extents are
            // excluded above, as they would divide by zero.
            const double ratio = CMTimeGetSeconds(e2.duration) / CMTimeGetSeconds(e.duration);
            for (const auto& [key, pressTime] : record.keyframes) {
                CMTime local = kCMTimeZero;
                double value = 0;
                if (!key.channel->getKeyframe(key.keyframe, local, value))
                    continue;
                CMTime to = add(e2.start, CMTimeMultiplyByFloat64(sub(pressTime, e.start), ratio));
                if (!subframe)
                    to = QVNearestFrame(to, fd);
                // The curve works in channel time, so the offset is added for the comparison and
                // taken off again for the move.
                const CMTime channelOffset = key.channel->getTimeOffset();
                const CMTime from = add(local, channelOffset);
                if (CMTimeCompare(from, to) == 0)
                    continue;
                if (QVCurve* curve = key.channel->getCurve()) {
                    key.channel->willBeModified(1);
                    curve->moveValue(local, sub(to, channelOffset));
                }
            }
            flags |= keyframeBit(flags);
        }

        // Leaves an object alone if it already has this timing, so a step within the same frame
        // writes nothing. After a first change the remaining objects are written without this
        // test.
        if (!changed && CMTimeCompare(root->getTimeOffset(), m2.start) == 0 && root->getTimeExtent() == e2)
            continue;
        changed = true;

        if ((_moving & kQVTimelineScale) && QVRetimingUtil::CanRetimeSimple(root) && !emptyExtent &&
            CMTimeCompare(e2.duration, kCMTimeZero) > 0) {
            // A shorter bar means faster playback: 10 frames squeezed into 5 give a ratio of 2,
            // and a scale of 1.5 at the press becomes 3.
            const double ratio = CMTimeGetSeconds(e.duration) / CMTimeGetSeconds(e2.duration);
            if (std::isfinite(ratio) && ratio > 0) {
                QVRetimingUtil::RootSet set;
                QVRetimingUtil::GetRootSetForSetTimeScale({root}, set);
                QVRetimingUtil::SetTimeScale(set, record.timeScale * ratio);
                _timeScale = QVRetimingUtil::GetTimeScale(root);
                // Setting the time scale can change the object's offset and extent, so both are
                // read back. Otherwise the call below would write over them with the values
                // computed before.
                m2.start = root->getTimeOffset();
                e2 = root->getTimeExtent();
                flags |= keyframeBit(flags);
            }
        }
        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, m2.start, e2, fd);

        if (QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetTimeRemap(root) == 0 &&
            QVRetimingUtil::GetEndCondition(root) != 0) {
            // The loop point counts from the bar's start. A start trim therefore takes the
            // distance off to keep it at the same place in the scene: offset 50 with the start
            // going from 10 to 13 becomes 47. In the other case the value from the press is
            // written back.
            const std::uint32_t edges = d & 0x3000;
            if ((d & 0x3400) == 0x400 || edges == 0x2000)
                QVRetimingUtil::SetLoopOffset(root, record.loopOffset);
            else if (edges == 0x1000)
                QVRetimingUtil::SetLoopOffset(root, sub(record.loopOffset, sub(root->getTimeExtent().start, e.start)));
            _loopDuration = QVRetimingUtil::GetLoopDuration(root);
        }
    }

    // In flags, 0x1000 marks the releasing step; it is unrelated to the start edge bit of the same
    // value in _moving. The release is announced even if this step changed nothing, because
    // earlier steps may have.
    if (flags & 0x1000) {
        resetIndependentFlag();
        if (QVDocument* document = scene->getDocument())
            document->postNotification(flags);
        _viewRectCacheNeedsRedraw = true;
    } else if (changed) {
        if (QVDocument* document = scene->getDocument())
            document->postNotification(flags);
        _viewRectCacheNeedsRedraw = true;
    }
    _useViewRectCache = false;

    // The drop range feeds dragTipText(). Sliding content moves it against the drag, keeping its
    // length; otherwise the sides being dragged move by the granted distance.
    const KWTimeRange& s = _startRange;
    if ((_moving & 0x3400) == 0x400) {
        _dropRange = KWTimeRange(sub(s.start, acc), s.duration);
    } else {
        const CMTime start = add(s.start, (_moving & kQVTimelineStartSideBits) ? acc : kCMTimeZero);
        const CMTime last = add(QVLastFrame(s, fd), (_moving & kQVTimelineEndSideBits) ? acc : kCMTimeZero);
        _dropRange = rangeFromStartAndLast(start, last, fd);
    }
}

void QVTimelineView::dragLoopBarrier(ui::Point location, std::uint32_t flags)
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    const CMTime fd = scene->getFrameDuration();
    const CMTime delta =
        QVNearestFrame(CMTimeMultiplyByFloat64(getSecondsPerPixel(), location.x - _startingLocation.x), fd);
    if (CMTimeCompare(delta, kCMTimeZero) != 0)
        openGestureCapture();
    bool changed = false;
    for (auto it = _draggingRoots.begin(); it != _draggingRoots.end();) {
        QVChannelObjectRoot* root = rootForID(scene, it->first);
        if (!root) {
            it = _draggingRoots.erase(it);
            continue;
        }
        const QVTVRootDrag& record = *it->second;
        ++it;
        // Objects without an end condition have no loop point to move.
        if (!QVRetimingUtil::CanRetimeSimple(root) || QVRetimingUtil::GetEndCondition(root) == 0)
            continue;
        // Counts from the loop point at the press and keeps at least one frame: an offset of 5
        // dragged by -8 ends at 1, not -3.
        CMTime loop = add(record.loopOffset, delta);
        if (lessThan(loop, fd))
            loop = fd;
        const CMTime before = QVRetimingUtil::GetLoopOffset(root);
        QVRetimingUtil::SetLoopOffset(root, loop);
        // Compares the value read back with the one before, so a write that has no effect does not
        // cause a notification.
        if (CMTimeCompare(QVRetimingUtil::GetLoopOffset(root), before) != 0)
            changed = true;
        _loopDuration = QVRetimingUtil::GetLoopDuration(root);
    }
    if ((flags & 0x1000) || changed)
        if (QVDocument* document = scene->getDocument())
            document->postNotification(flags);
}

void QVTimelineView::resetIndependentFlag()
{
    QVScene* scene = currentScene();
    // Without a scene the lookup gives null for each record, so this does nothing.
    for (const auto& entry : _draggingRoots)
        if (QVChannelObjectRoot* root = rootForID(scene, entry.first))
            root->resetTimeIndependentFlagIfNeeded(false, true);
}

// --- The gesture's undo step -------------------------------------------------------------------

void QVTimelineView::getAllKeyframes(QVTimelineKeyframeTimes* keyframes, QVChannelFolder* folder,
                                     const KWTimeRange* range, bool retiming) const
{
    QVScene* scene = currentScene();
    // The leading colons pick the function at the top of this file; the plain name would call this
    // method again.
    if (keyframes)
        ::getAllKeyframes(keyframes, folder, range, retiming, scene ? scene->getFrameDuration() : CMTimeMake(1, 30));
}

void QVTimelineView::getAllChannelsWithKeyframes(std::vector<QVChannel*>* channels, QVChannelFolder* folder)
{
    // Channels are appended to whatever the vector already holds; it is not cleared.
    if (!channels || !folder)
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child)) {
            if (!channel->testFlag(kQVChannelFlagHidden) && !channel->testFlag(kQVChannelFlagObjectRootMarker) &&
                channel->getNumberOfKeyframes() > 0)
                channels->push_back(channel);
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            const bool isRoot = dynamic_cast<QVChannelObjectRoot*>(sub) != nullptr;
            const bool styles = sub->testFoldFlag(kQVFoldFlagStylesFolder);
            const bool shown = !sub->testFlag(kQVChannelFlagHidden) && !sub->testFlag(kQVChannelFlagObjectRootMarker);
            // Follows the same rule for nested objects and styles as the keyframe walk above.
            if ((!isRoot || styles) && (styles || shown))
                getAllChannelsWithKeyframes(channels, sub);
        }
    }
}

void QVTimelineView::openGestureCapture()
{
    // Called on each step that moves, but the capture opens once. An empty name means that the
    // running action wants no undo step.
    if (_captureOpen || _captureName.empty())
        return;
    if (QVScene* scene = currentScene()) {
        scene->startCaptureModifiedChannels(QVLocalizedString(_captureName.c_str()));
        // Set only after the capture has started, so that closeGestureCapture() ends exactly what
        // was begun.
        _captureOpen = true;
    }
}

void QVTimelineView::closeGestureCapture()
{
    // Makes the call harmless after a gesture that did not move.
    if (!_captureOpen)
        return;
    _captureOpen = false;
    if (QVScene* scene = currentScene())
        scene->endCaptureModifiedChannels();
}

// --- Nudging and the drag tip -------------------------------------------------------------------

void QVTimelineView::nudgeBy(const CMTime& delta)
{
    // A running gesture owns the dragging roots and its undo step.
    QVScene* scene = currentScene();
    if (!scene || _moving != 0)
        return;
    QVTimelineRootSet roots;
    getSelectedRoots(nullptr, &roots);
    if (roots.empty())
        return;
    // The mode has to be set before the drag set is built, because addFolderToDraggingRoots()
    // decides by it what to record.
    _moving = kQVTimelineBarDragBits;
    _captureName = "Timeline Undo Slip";
    initializeDraggingRoots(roots, nullptr, true, true, false, true);
    if (!_draggingRoots.empty()) {
        // The union of the bars serves as the range at the press, from which moveRoots() works out
        // the drop range.
        KWTimeRange all = _draggingRoots.begin()->second->timeExtent;
        for (const auto& entry : _draggingRoots)
            all = all.getUnionWith(entry.second->timeExtent, scene->getFrameDuration());
        _startRange = all;
        // A nudge is a gesture of a single step, so it goes straight to the releasing one.
        moveRoots(delta, 0x1000);
    }
    // The capture has to stay open until the move is written. After that the name and mode are
    // cleared, so a later step cannot open a capture by mistake and the next nudge is let through.
    closeGestureCapture();
    _draggingRoots.clear();
    _captureName.clear();
    _moving = 0;
    reloadData();
    setNeedsDisplay();
}

void QVTimelineView::dragRootsBy(const QVTimelineRootSet& roots, std::uint32_t mode, const CMTime& delta)
{
    QVScene* scene = currentScene();
    if (!scene || roots.empty() || !(mode & kQVTimelineBarDragBits))
        return;
    // The caller's mode is put back at the end, unlike in nudgeBy(), which starts from zero.
    const std::uint32_t saved = _moving;
    _moving = mode;
    // Scale is tested first because a scaling mode has drag bits as well and would otherwise be
    // named a trim.
    if (mode & kQVTimelineScale)
        _captureName = "Timeline Undo Scale";
    else if ((mode & kQVTimelineBarDragBits) == kQVTimelineBarDragBits)
        _captureName = "Timeline Undo Slip";
    else if ((mode & kQVTimelineBarDragBits) == kQVTimelineMoveContent)
        _captureName = "Timeline Undo Slide";
    else
        _captureName = "Timeline Undo Trim";
    // Moving a whole bar takes the objects nested in it along. A trim does not search them, except
    // in text layers.
    const bool both = (mode & kQVTimelineStartSideBits) && (mode & kQVTimelineEndSideBits);
    initializeDraggingRoots(roots, nullptr, both, true, false, !(mode & kQVTimelineScale));
    if (!_draggingRoots.empty()) {
        KWTimeRange all = _draggingRoots.begin()->second->timeExtent;
        for (const auto& entry : _draggingRoots)
            all = all.getUnionWith(entry.second->timeExtent, scene->getFrameDuration());
        _startRange = all;
        // Runs an interim step and then the release, as a mouse drag would. Both start from the
        // values at the press, so a delta of 5 takes a bar from 10 to 15, not to 20.
        moveRoots(delta, 0x800);
        moveRoots(delta, 0x1000);
    }
    closeGestureCapture();
    _draggingRoots.clear();
    _captureName.clear();
    _moving = saved;
}

std::string QVTimelineView::dragTipText() const
{
    QVScene* scene = currentScene();
    if (!scene)
        return std::string();
    const CMTime fd = scene->getFrameDuration();
    // Frame counts written as the project shows times and durations.
    QVTimecodeFormatter times;
    QVTimecodeFormatter durations;
    durations.setIsDuration(true);
    // Times are passed to the formatter as frame counts. A count it cannot format becomes an empty
    // string.
    const auto time = [&](const CMTime& t) {
        return times.stringForObjectValue(KW_CMTimeDivideToFloat64(t, fd)).value_or(std::string());
    };
    const auto duration = [&](const CMTime& t) {
        return durations.stringForObjectValue(KW_CMTimeDivideToFloat64(t, fd)).value_or(std::string());
    };
    const KWTimeRange& r = _dropRange;
    const std::string newStart = time(r.start);
    // Shows the last frame of the bar, not the time after it: a start of 10 with 5 frames gives
    // 14.
    const std::string newEnd = time(sub(add(r.start, r.duration), fd));
    const std::string newDuration = duration(r.duration);
    const std::string shift = duration(sub(r.start, _startRange.start));
    char text[512];
    // The localized text is itself the format, so each translation must take its three strings in
    // the order passed here. Results longer than 511 bytes are cut off.
    const auto fill = [&](const char* key, const std::string& a, const std::string& b, const std::string& c) {
        const std::string format = QVLocalizedUTF8(key);
        std::snprintf(text, sizeof text, format.c_str(), a.c_str(), b.c_str(), c.c_str());
        return std::string(text);
    };
    const bool start = (_moving & kQVTimelineStartSideBits) != 0;
    const bool end = (_moving & kQVTimelineEndSideBits) != 0;
    // Scaling comes first, since its mode also has side bits and would match a trim tip below. Its
    // format takes a whole percentage and two strings: a scale of 1.5 is passed as 150.
    if (_moving & kQVTimelineScale) {
        const std::string format = QVLocalizedUTF8("Timeline Drag Scale Tip");
        std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(_timeScale * 100.0), newEnd.c_str(),
                      shift.c_str());
        return text;
    }
    if (_moving & kQVTimelineShortcutEndCondition)
        return fill("Timeline Drag Loop Tip", newEnd, newDuration, duration(_loopDuration));
    // Both sides have to be tested before the single ones, or moving a whole bar would show the
    // tip for its beginning.
    if (start && end)
        return fill("Timeline Drag Both Ends Tip", newStart, newEnd, shift);
    if (start)
        return fill("Timeline Drag Beginning Tip", newStart, newDuration, shift);
    if (end)
        return fill("Timeline Drag End Tip", newEnd, newDuration, shift);
    // Without side bits, as when the content slides, there is no tip.
    return std::string();
}
