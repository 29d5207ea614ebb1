// Range editing across objects: split at a time, delete a range (leaving a
// gap or closing it), insert time, each as one undo step. An object that
// straddles the time is split in two: the object keeps the part before and
// a copy of it, placed just before it, takes the part from the time on.

#include <Talvex/UI/QVTimelineView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/detail/QVTimelineObjectKinds.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVTVRootDrag.h>
#include <Talvex/UI/detail/QVTimelineObjectKinds.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVFactory.h>

#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Passes a null root through as null, so callers can feed it the result of a failed cast or an
// absent half of a split.
QVObjectManipulator* objectOf(const QVChannelObjectRoot* root) { return root ? root->getManipulator() : nullptr; }

// The way back from an object to its channel root. The result is null for a null object and also
// when the root channel is of another class, so callers test it before use.
QVChannelObjectRoot* rootOf(QVObjectManipulator* object)
{
    return object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
}

// Falls back to 1/30 s when there is no document or no scene, so the time arithmetic that follows
// has a usable step.
CMTime frameDurationOf(QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    return scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
}

/// Removes locked roots, effects, behaviours and roots inside other members.
void eliminateLockedAndChildrenAndEffectsAndBehaviors(QVTimelineRootSet* roots)
{
    // The loop reads a copy because it erases from the set it was given. The copy also keeps the
    // ancestor test independent of order: a child whose parent is itself dropped as locked still
    // finds that parent here and is dropped too.
    const QVTimelineRootSet all = *roots;
    for (QVChannelObjectRoot* root : all) {
        bool drop = !root || root->isLocked(true) || qvIsEffectOrBehavior(objectOf(root));
        // Climbs the whole chain of folders, so a root is dropped even when the member that
        // contains it is several levels up. Editing both would treat the inner object twice, once
        // with its container and once by itself.
        for (QVChannelFolder* up = root ? root->getParent() : nullptr; up && !drop; up = up->getParent())
            if (auto* upRoot = dynamic_cast<QVChannelObjectRoot*>(up); upRoot && all.count(upRoot))
                drop = true;
        if (drop)
            roots->erase(root);
    }
}

/// Sets an edge of the extent of every scene-node root below (and of) the
/// folder that contains the time: as a start [T, last], as an end [start, T].
void setExtentRecursive(QVChannelFolder* folder, const CMTime& t, const CMTime& fd, bool asStart, bool withUndo)
{
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        auto* node = dynamic_cast<QVSceneNode*>(objectOf(root));
        // A root that isn't a scene node ends the descent here, so nothing below it is trimmed
        // either.
        if (!node)
            return;
        // Times are whole frames and both ends count as inside, hence the extra frame duration in
        // the new lengths. Frames 0 to 99 trimmed to start at 40 get a length of 99 - 40 + 1 = 60;
        // trimmed to end at 39 they get 39 - 0 + 1 = 40.
        const KWTimeRange e = root->getTimeExtent();
        const CMTime last = QVLastFrame(e, fd);
        if (CMTimeCompare(e.start, t) <= 0 && CMTimeCompare(t, last) <= 0) {
            const KWTimeRange changed =
                asStart ? KWTimeRange(t, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(last, t), fd))
                        : KWTimeRange(e.start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(t, e.start), fd));
            // The record must come before the change so that it holds the old extent. Callers pass
            // false for a fresh copy, whose arrival in the scene is recorded as an addition
            // instead.
            if (withUndo)
                node->addToUndo(QVLocalizedString("Timeline Undo Trim"), 0);
            QVRetimingUtil::SetTimeExtent(root, changed, fd);
        }
    }
    // Descends even when this root did not contain the time. Nested roots lying wholly to one side
    // are left as they are here; deleteOutOfExtentObjectsRecursive deals with them.
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            setExtentRecursive(sub, t, fd, asStart, withUndo);
}

/// Whether the folder's object lies wholly outside the half; deletes the
/// children that do (never a top-level root).
bool deleteOutOfExtentObjectsRecursive(QVChannelFolder* folder, const CMTime& t, const CMTime& fd, bool asStart)
{
    // With asStart, t is the first frame kept, and an object ending before it is outside.
    // Otherwise t is the last frame kept, and an object starting after it is outside. The caller
    // does the deleting, so a true result ends the work on this subtree.
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        const KWTimeRange e = root->getTimeExtent();
        // A root without a parent is the part being trimmed and is not reported. An empty extent
        // says nothing about position, so such a root is kept and its children are judged one by
        // one.
        if (root->getParent() && CMTimeCompare(e.duration, kCMTimeZero) > 0) {
            if (asStart ? CMTimeCompare(QVLastFrame(e, fd), t) < 0 : CMTimeCompare(e.start, t) > 0)
                return true;
        }
    }
    // Children are collected first and deleted afterwards, because deleting during the walk would
    // change the list being iterated.
    std::vector<QVChannelFolder*> doomed;
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            if (deleteOutOfExtentObjectsRecursive(sub, t, fd, asStart))
                doomed.push_back(sub);
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(*it);
        QVObjectManipulator* object = objectOf(root);
        if (!object || !root->getParent())
            continue;
        // The record first: a piece deleted before it is recorded cannot be restored.
        object->addToUndo(QVLocalizedString("Timeline Undo Delete"), kQVUndoDeletion);
        object->deleteThis(root);
    }
    return false;
}

/// A copy of the object for the second part, or null for kinds not split.
QVChannelObjectRoot* copyForSplit(QVChannelObjectRoot* root)
{
    // The result is not attached to any scene or owner. Whoever receives it must either place it,
    // as insertDuplicate does, or delete it.
    QVObjectManipulator* object = objectOf(root);
    auto* base = dynamic_cast<QVFactoryBase*>(object);
    QVFactory* factory = base ? base->getFactory() : nullptr;
    // Scene nodes, effects and behaviors can be copied; for other kinds the null result tells
    // splitRoots to leave the object whole.
    if (!factory || !(dynamic_cast<QVSceneNode*>(object) || qvIsEffectOrBehavior(object)))
        return nullptr;
    QVFactoryBase* made = factory->createCopy(base, 0);
    auto* copy = dynamic_cast<QVObjectManipulator*>(made);
    if (!copy) {
        // Nothing else holds the failed copy yet, so it is freed here; deleting null is harmless.
        delete made;
        return nullptr;
    }
    // Two objects of one scene never share identifiers.
    std::map<std::uint32_t, std::uint32_t> oldToNew;
    // This has to happen before the copy is linked or inserted, since links are stored as instance
    // identifiers. A link made earlier would name the original.
    copy->renumberIDs(oldToNew, false);
    return rootOf(copy);
}

// Tells whether an object already has a place in the document, which separates a fresh copy from
// an object that was there before. A top-level scene node has no parent node, so its scene is
// asked as well.
bool hasParent(QVChannelObjectRoot* root)
{
    QVObjectManipulator* object = objectOf(root);
    if (auto* node = dynamic_cast<QVSceneNode*>(object))
        return node->getParent() || node->getScene();
    if (auto* effect = dynamic_cast<QVEffect*>(object))
        return effect->getOwner() != nullptr;
    if (auto* behavior = dynamic_cast<QVBehavior*>(object))
        return behavior->getOwner() != nullptr;
    return root && root->getParent();
}

/// Puts the copy into the scene just before the object it was copied from
/// (an audio track where the scene keeps its tracks).
void insertDuplicate(QVChannelObjectRoot* first, QVChannelObjectRoot* second)
{
    // Skipping an object that already has a place lets insertNewRoots run over a full result list:
    // audio copies that splitLinkedAudio has already added, and remainders placed by
    // deleteTimeRange, are not inserted twice.
    if (!first || !second || hasParent(second))
        return;
    QVObjectManipulator* original = objectOf(first);
    QVObjectManipulator* copy = objectOf(second);
    if (auto* node = dynamic_cast<QVSceneNode*>(copy)) {
        auto* source = dynamic_cast<QVSceneNode*>(original);
        QVScene* scene = source ? source->getScene() : nullptr;
        if (!source || !scene)
            return;
        if (dynamic_cast<QVAudioTrack*>(node)) {
            // The scene places a track in its audio layer itself.
            scene->addNode(node, QVLocalizedString("Timeline Undo Duplicate"), QVScene::kAddNodeRecordUndo, false,
                           nullptr);
            // Returns before the addition record further down, because addNode was already asked
            // to record the undo itself.
            return;
        }
        // The copy goes to the same level as its source: among the masks if the source is a mask,
        // among the descendants of the same parent otherwise, or among the scene's root nodes when
        // there is no parent.
        if (QVSceneNode* parent = source->getParent()) {
            if (source->isMask())
                parent->addMaskBefore(node, source);
            else
                parent->addDescendantBefore(node, source);
        } else {
            scene->addRootNodeBefore(node, source);
        }
        // Recorded after insertion and as an addition, so undo takes the copy out again.
        node->addToUndo(QVLocalizedString("Timeline Undo Delete"), kQVUndoAddition);
    } else if (auto* effect = dynamic_cast<QVEffect*>(copy)) {
        // Effects and behaviors have no place of their own in the scene, so the copy is attached
        // to the node that carries the original.
        QVSceneNode* owner = original ? original->getSceneNode() : nullptr;
        if (owner && owner->addEffect(effect, dynamic_cast<QVEffect*>(original)))
            effect->addToUndo(QVLocalizedString("Undo Add Filter"), kQVUndoAddition);
    } else if (auto* behavior = dynamic_cast<QVBehavior*>(copy)) {
        QVSceneNode* owner = original ? original->getSceneNode() : nullptr;
        if (!owner)
            return;
        owner->addBehavior(behavior, dynamic_cast<QVBehavior*>(original));
        behavior->addToUndo(QVLocalizedString("Timeline Undo Delete"), kQVUndoAddition);
    }
}

// Moves the object and the object roots nested in it by the same delta. Offset and extent start
// change together while the duration stays: with offset 100, start 120 and a delta of -30, the
// result is offset 70 and start 90.
void shiftRecursive(QVChannelFolder* folder, const CMTime& delta, const CMTime& fd)
{
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder)) {
        KWTimeRange e = root->getTimeExtent();
        e.start = KW_CMTimeSaferAdd(e.start, delta);
        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, KW_CMTimeSaferAdd(root->getTimeOffset(), delta), e, fd);
    }
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            shiftRecursive(sub, delta, fd);
}

// --- Linked audio of a split -------------------------------------------------------------------

bool rangeEditIsLinked(const QVSceneNode* node)
{
    // The fold flag on the root channel decides, not the list of linked identifiers: a node may
    // still list partners while its flag is off, and then it counts as unlinked.
    return node && node->getRootChannel() && (node->getRootChannel()->getFoldFlags() & kQVSceneNodeFoldLinked);
}

// Looks at both halves of each pair. Two elements may share a linked track, and this keeps the
// second element from splitting it again.
bool resultsHold(const QVTimelineView::SplitResults& results, const QVChannelObjectRoot* root)
{
    return std::any_of(results.begin(), results.end(),
                       [root](const auto& pair) { return pair.first == root || pair.second == root; });
}

/// The audio tracks linked with the element that take part: linked, not
/// locked, in onlyLinkedIn when given, not edited as roots of their own and
/// not handled for another element already.
std::vector<QVAudioTrack*> linkedAudioTracks(QVSceneNode* element, const QVTimelineRootSet* onlyLinkedIn,
                                             const QVTimelineRootSet* editedRoots,
                                             const QVTimelineView::SplitResults& results)
{
    // The tracks are gathered into a separate list before the caller touches them, so the caller
    // may add and remove links while going through it. An element that is not in a scene yet, such
    // as a fresh copy, yields an empty list.
    std::vector<QVAudioTrack*> tracks;
    QVScene* scene = element ? element->getScene() : nullptr;
    if (!scene)
        return tracks;
    for (std::uint32_t id : element->getLinkedIDs()) {
        // An element's own identifier may appear among its linked ones and is not a partner.
        if (id == element->getInstanceID())
            continue;
        auto* track = dynamic_cast<QVAudioTrack*>(scene->getNode(id));
        auto* root = track ? rootOf(track) : nullptr;
        if (!root || !rangeEditIsLinked(track) || track->isLocked(true))
            continue;
        if (onlyLinkedIn && !onlyLinkedIn->count(root))
            continue;
        // A track that is itself being edited is split by the main loop of splitRoots; taking it
        // here as well would cut it twice.
        if ((editedRoots && editedRoots->count(root)) || resultsHold(results, root))
            continue;
        tracks.push_back(track);
    }
    return tracks;
}

// Each side stores the other's identifier, so both lists must change together. One-sided links
// would make the result depend on which object is asked.
void linkBothWays(QVSceneNode* a, QVSceneNode* b)
{
    a->addLinkedID(b->getInstanceID());
    b->addLinkedID(a->getInstanceID());
}

void unlinkBothWays(QVSceneNode* a, QVSceneNode* b)
{
    a->removeLinkedID(b->getInstanceID());
    b->removeLinkedID(a->getInstanceID());
}

/// The image-element form: the element split at t into first and second
/// (either may be missing) takes its linked audio tracks along.
void splitLinkedAudio(QVSceneNode* first, QVSceneNode* second, const CMTime& t, const QVTimelineRootSet* onlyLinkedIn,
                      const QVTimelineRootSet* editedRoots, QVTimelineView::SplitResults* results, QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !results || (!first && !second))
        return;
    const CMTime fd = scene->getFrameDuration();
    // Tracks are sorted by their own extents, not the element's. With t at frame 50, a track on
    // frames 0 to 39 stays with the first part, one on 60 to 99 goes to the second, and one on 20
    // to 79 is cut into 20 to 49 and 50 to 79.
    if (first) {
        std::vector<QVSceneNode*> moved;
        for (QVAudioTrack* track : linkedAudioTracks(first, onlyLinkedIn, editedRoots, *results)) {
            QVChannelObjectRoot* trackRoot = rootOf(track);
            const KWTimeRange x = trackRoot->getTimeExtent();
            if (CMTimeCompare(QVLastFrame(x, fd), t) < 0) {
                results->emplace_back(trackRoot, nullptr);
            } else if (CMTimeCompare(t, x.start) <= 0) {
                // Wholly after t: it goes with the second part.
                if (second)
                    linkBothWays(second, track);
                moved.push_back(track);
                results->emplace_back(nullptr, trackRoot);
            } else {
                // Across t: its copy takes the part from t, linked with the second part.
                QVChannelObjectRoot* copyRoot = copyForSplit(trackRoot);
                auto* copy = copyRoot ? dynamic_cast<QVSceneNode*>(objectOf(copyRoot)) : nullptr;
                if (!copy) {
                    // The track could not be copied, so it stays whole and is listed with the
                    // first part; it will not be shifted.
                    results->emplace_back(trackRoot, nullptr);
                    continue;
                }
                // The copy brings along the original's links, which would tie it to the first
                // part. They are cleared before it is linked with the second. The loop runs over a
                // copy of the list because removeLinkedID changes the list itself.
                for (std::uint32_t other : std::vector<std::uint32_t>(copy->getLinkedIDs()))
                    copy->removeLinkedID(other);
                // Unlike the copies made in splitRoots, an audio copy enters the scene right away,
                // so the later insertNewRoots passes over it.
                scene->addNode(copy, QVLocalizedString("Timeline Undo Duplicate"), QVScene::kAddNodeRecordUndo, false,
                               nullptr);
                if (second)
                    linkBothWays(second, copy);
                // The original's last frame is the one before t and the copy starts at t, so the
                // parts meet without gap or overlap. The original is recorded for undo; the copy
                // is covered by its addition.
                setExtentRecursive(trackRoot, KW_CMTimeSaferSubtract(t, fd), fd, false, true);
                setExtentRecursive(copyRoot, t, fd, true, false);
                results->emplace_back(trackRoot, copyRoot);
            }
        }
        for (QVSceneNode* track : moved)
            unlinkBothWays(first, track);
        return;
    }
    // Only a second part (the element starts at or after t): tracks wholly
    // before t stay behind, unlinked; the others move with it.
    for (QVAudioTrack* track : linkedAudioTracks(second, onlyLinkedIn, editedRoots, *results)) {
        // A track that lies across t is not cut in this case: it counts as moving and follows the
        // element whole.
        QVChannelObjectRoot* trackRoot = rootOf(track);
        if (CMTimeCompare(QVLastFrame(trackRoot->getTimeExtent(), fd), t) < 0) {
            unlinkBothWays(second, track);
            results->emplace_back(trackRoot, nullptr);
        } else {
            results->emplace_back(nullptr, trackRoot);
        }
    }
}

/// The image elements below a folder that are locked drop zones, in order.
void lockedDropZonesBelow(QVChannelFolder* folder, std::vector<QVImageElement*>* out)
{
    // Walks depth first, listing a zone before those nested inside it. The starting folder itself
    // is not tested. The fixed order is what allows zones of an object and of its copy to be
    // paired by index.
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            if (auto* root = dynamic_cast<QVChannelObjectRoot*>(sub))
                if (auto* element = dynamic_cast<QVImageElement*>(objectOf(root)); element && element->isLockedDropZone())
                    out->push_back(element);
            lockedDropZonesBelow(sub, out);
        }
}

/// The object-root form: an image element has its audio split; a group
/// has that of its locked drop zones, walked in step in both parts.
void splitLinkedAudio(QVChannelObjectRoot* first, QVChannelObjectRoot* second, const CMTime& t,
                      const QVTimelineRootSet* onlyLinkedIn, const QVTimelineRootSet* editedRoots,
                      QVTimelineView::SplitResults* results, QVDocument* document)
{
    auto* firstNode = dynamic_cast<QVSceneNode*>(objectOf(first));
    auto* secondNode = dynamic_cast<QVSceneNode*>(objectOf(second));
    // One image element is enough, since either part may be null when the object lies wholly on
    // one side of t.
    if (dynamic_cast<QVImageElement*>(firstNode) || dynamic_cast<QVImageElement*>(secondNode)) {
        splitLinkedAudio(firstNode, secondNode, t, onlyLinkedIn, editedRoots, results, document);
        return;
    }
    std::vector<QVImageElement*> firstZones, secondZones;
    if (first)
        lockedDropZonesBelow(first, &firstZones);
    if (second)
        lockedDropZonesBelow(second, &secondZones);
    // Taking the larger count covers a missing part: if there is no second object, each zone of
    // the first is handled with a null partner.
    const std::size_t n = std::max(firstZones.size(), secondZones.size());
    for (std::size_t i = 0; i < n; ++i)
        splitLinkedAudio(i < firstZones.size() ? firstZones[i] : nullptr,
                         i < secondZones.size() ? secondZones[i] : nullptr, t, onlyLinkedIn, editedRoots, results,
                         document);
}

// Also narrows the caller's set, even when the answer is true. What is left can still contain
// locked objects further down, and then the user gets an alert and the edit must not begin.
bool refusedForLocks(QVTimelineRootSet* roots, const char* alertKey)
{
    eliminateLockedAndChildrenAndEffectsAndBehaviors(roots);
    if (!QVTimelineView::anyRootsInSetLocked(*roots, true))
        return false;
    rt::Alert alert;
    alert.style = rt::Alert::Style::warning;
    alert.informativeText = QVLocalizedString(alertKey).toUTF8();
    rt::Interaction::current().runAlert(alert);
    return true;
}

} // namespace

// Sorts the roots into pairs of (before, after) around t. A root ending before t gives (root,
// null), one starting at or after t gives (null, root), and one across t gives (root, copy). The
// copy is not in the scene yet; the caller has to insert or delete it.
void QVTimelineView::splitRoots(QVTimelineRootSet* roots, const CMTime& t, SplitResults* results, bool splitLinked,
                                const QVTimelineRootSet* onlyLinkedIn, QVDocument* document)
{
    if (!roots || !results)
        return;
    const CMTime fd = frameDurationOf(document);
    // Works on the caller's set, so locked and nested members are gone from it afterwards too.
    eliminateLockedAndChildrenAndEffectsAndBehaviors(roots);
    // The linked audio comes after the roots' own pairs of each object.
    const QVTimelineRootSet edited = *roots;
    for (QVChannelObjectRoot* root : edited) {
        const KWTimeRange e = root->getTimeExtent();
        // For an object on frames 10 to 29, t = 30 leaves it first, t = 10 makes it second, and t
        // = 20 cuts it into 10 to 19 and 20 to 29.
        if (CMTimeCompare(QVLastFrame(e, fd), t) < 0) {
            results->emplace_back(root, nullptr);
            if (splitLinked)
                splitLinkedAudio(root, nullptr, t, onlyLinkedIn, &edited, results, document);
        } else if (CMTimeCompare(t, e.start) > 0) {
            QVChannelObjectRoot* copy = copyForSplit(root);
            // An object that can't be copied stays whole and gets no pair, so later steps such as
            // shifting pass it by.
            if (!copy)
                continue;
            // Must run before the trimming below: locked drop zones in the two parts are matched
            // by position, and deleting nested objects from either part would put the lists out of
            // step.
            if (splitLinked) {
                // The copy joins the scene's registry of links once placed;
                // its identifier is already its own.
                splitLinkedAudio(root, copy, t, onlyLinkedIn, &edited, results, document);
            }
            // The last frame of the first part; t itself belongs to the copy.
            const CMTime end = KW_CMTimeSaferSubtract(t, fd);
            setExtentRecursive(root, end, fd, false, true);
            setExtentRecursive(copy, t, fd, true, false);
            // After the objects across the cut are trimmed, nested ones wholly on the wrong side
            // are removed from each part. Without this, both parts would keep the complete
            // contents.
            deleteOutOfExtentObjectsRecursive(root, end, fd, false);
            deleteOutOfExtentObjectsRecursive(copy, t, fd, true);
            results->emplace_back(root, copy);
        } else {
            results->emplace_back(nullptr, root);
            if (splitLinked)
                splitLinkedAudio(nullptr, root, t, onlyLinkedIn, &edited, results, document);
        }
    }
}

// Cuts twice and drops the middle. Take an object on frames 0 to 99 and a range of 20 frames from
// 30. The first cut gives A (0 to 29) and B (30 to 99); the second leaves B with 30 to 49 and
// makes C (50 to 99). The results hold (A, C), and B is removed.
void QVTimelineView::deleteTimeRange(const KWTimeRange& range, QVTimelineRootSet* roots, SplitResults* results,
                                     bool deleteLinked, const QVTimelineRootSet* onlyLinkedIn, QVDocument* document)
{
    if (!roots || !results)
        return;
    SplitResults a;
    splitRoots(roots, range.start, &a, deleteLinked, onlyLinkedIn, document);
    // Linked tracks listed by the first cut enter this set too, so the second cut treats them as
    // roots in their own right and not again through their element.
    QVTimelineRootSet seconds;
    for (const auto& [f, s] : a)
        if (s)
            seconds.insert(s);
    SplitResults b;
    splitRoots(&seconds, KW_CMTimeSaferAdd(range.start, range.duration), &b, deleteLinked, onlyLinkedIn, document);
    // Pieces of the second cut are looked up by what they were after the first: bByFirst leads
    // from a piece inside the range to its remainder, if there is one, and bSeconds holds those
    // starting at or after the range's end.
    std::map<QVChannelObjectRoot*, QVChannelObjectRoot*> bByFirst;
    std::set<QVChannelObjectRoot*> bSeconds;
    for (const auto& [f, s] : b) {
        if (f)
            bByFirst[f] = s;
        else if (s)
            bSeconds.insert(s);
    }
    for (const auto& [f, s] : a) {
        if (!s) {
            results->emplace_back(f, nullptr);
        } else if (auto it = bByFirst.find(s); it != bByFirst.end()) {
            results->emplace_back(f, it->second);
            // If s is in the scene, the remainder is placed beside it now, while it still exists
            // as a reference. This matters for an object starting inside the range: its pair has
            // no first part, and insertNewRoots would skip it. If s is itself an unplaced copy,
            // the remainder waits for insertNewRoots, which puts it before f.
            if (it->second && !hasParent(it->second) && hasParent(s))
                insertDuplicate(s, it->second);
        } else if (bSeconds.count(s)) {
            results->emplace_back(f, s);
        }
    }
    // The pieces inside the range go.
    for (const auto& [f, s] : b) {
        if (!f)
            continue;
        // The pointer leaves the caller's set before the object is deleted, so the set does not
        // keep a dangling root.
        roots->erase(f);
        QVObjectManipulator* object = objectOf(f);
        if (!object)
            continue;
        if (hasParent(f)) {
            // The record first: a piece deleted before it is recorded cannot be restored.
            object->addToUndo(QVLocalizedString("Timeline Undo Delete"), kQVUndoDeletion);
            object->deleteThis(f);
        } else {
            // A copy made by the split that never joined the scene.
            delete object;
        }
    }
}

// Moves the later parts by delta, negative to close a gap. Parts not yet inserted move as well,
// since the shift works on their channels and needs no scene.
void QVTimelineView::shiftSecond(const SplitResults& results, const CMTime& delta, const CMTime* frameDuration)
{
    const CMTime fd = frameDuration ? *frameDuration : CMTimeMake(1, 30);
    for (const auto& pair : results)
        if (pair.second)
            shiftRecursive(pair.second, delta, fd);
}

void QVTimelineView::insertNewRoots(const SplitResults& results)
{
    // A pair with one half missing needs no insertion: that object was not cut here, or its
    // remainder has already been placed.
    for (const auto& [f, s] : results)
        if (f && s)
            insertDuplicate(f, s);
}

// Run after the parts have been trimmed, shifted and inserted, so that the ranges are taken from
// the final children.
void QVTimelineView::recomputeTimeRanges(const SplitResults& results)
{
    for (const auto& [f, s] : results) {
        if (f)
            f->recomputeTimeRangeFromChildren(true, true, true, true, false);
        if (s)
            s->recomputeTimeRangeFromChildren(true, true, true, true, false);
    }
}

// Splits at the range's start and moves the later parts by its length. Inserting 10 frames at
// frame 30 into an object on 0 to 99 leaves 0 to 29 and puts the rest on 40 to 109. Returns false
// when there is no scene or set, or when locks forbid the edit.
bool QVTimelineView::editingInsertRange(const KWTimeRange& range, QVTimelineRootSet* roots, bool insertInLinked,
                                        const QVTimelineRootSet* onlyLinkedIn, QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    // The lock check comes before rendering is stopped and before the capture opens, so a refused
    // edit leaves both alone.
    if (!scene || !roots || refusedForLocks(roots, "Timeline Insert Time Failed Locked Children"))
        return false;
    scene->abortRenders(true);
    const CMTime fd = scene->getFrameDuration();
    // Changes up to endCaptureModifiedChannels belong to one undo step. Nothing between the two
    // calls returns early, and the pair must stay balanced.
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Insert Range"));
    SplitResults results;
    splitRoots(roots, range.start, &results, insertInLinked, onlyLinkedIn, document);
    shiftSecond(results, range.duration, &fd);
    insertNewRoots(results);
    recomputeTimeRanges(results);
    scene->endCaptureModifiedChannels();
    document->postNotification(0x30);
    return true;
}

// The same sequence as inserting a range but without the shift, so the parts stay adjacent in
// time.
bool QVTimelineView::editingSplitAt(const CMTime& t, QVTimelineRootSet* roots, bool splitLinked,
                                    const QVTimelineRootSet* onlyLinkedIn, QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !roots || refusedForLocks(roots, "Timeline Split Failed Locked Children"))
        return false;
    scene->abortRenders(true);
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Split"));
    SplitResults results;
    splitRoots(roots, t, &results, splitLinked, onlyLinkedIn, document);
    insertNewRoots(results);
    recomputeTimeRanges(results);
    scene->endCaptureModifiedChannels();
    document->postNotification(0x30);
    return true;
}

// There is no alert for locked objects here: splitRoots drops locked roots from the set and the
// rest is edited. The later parts keep their times, which leaves the gap.
void QVTimelineView::editingDeleteRange(const KWTimeRange& range, QVTimelineRootSet* roots, bool deleteLinked,
                                        const QVTimelineRootSet* onlyLinkedIn, QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !roots)
        return;
    scene->abortRenders(true);
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Delete Range"));
    SplitResults results;
    deleteTimeRange(range, roots, &results, deleteLinked, onlyLinkedIn, document);
    insertNewRoots(results);
    recomputeTimeRanges(results);
    scene->endCaptureModifiedChannels();
    document->postNotification(0x30);
}

void QVTimelineView::editingRippleDeleteRange(const KWTimeRange& range, QVTimelineRootSet* roots, bool deleteLinked,
                                              const QVTimelineRootSet* onlyLinkedIn, SplitResults* splitList,
                                              QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !roots)
        return;
    scene->abortRenders(true);
    const CMTime fd = scene->getFrameDuration();
    scene->startCaptureModifiedChannels(QVLocalizedString("Timeline Undo Ripple Delete Range"));
    SplitResults results;
    deleteTimeRange(range, roots, &results, deleteLinked, onlyLinkedIn, document);
    // Closes the gap by moving the later parts back by the range's length: a remainder on frames
    // 50 to 99 after a 20-frame deletion ends up on 30 to 79.
    shiftSecond(results, CMTimeMultiply(range.duration, -1), &fd);
    insertNewRoots(results);
    recomputeTimeRanges(results);
    // The caller receives the surviving pairs as plain pointers to objects that are now in the
    // scene; the removed pieces are not among them.
    if (splitList)
        *splitList = results;
    scene->endCaptureModifiedChannels();
    document->postNotification(0x30);
}

// --- Copying a range ---------------------------------------------------------------------------

namespace {

/// The folder's object and every object root inside it keep only their part
/// within the range.
void trimFolder(QVChannelFolder* folder, const KWTimeRange& range, const CMTime& fd)
{
    if (!folder)
        return;
    // Applied to a detached copy, so no undo record is taken. Unlike setExtentRecursive, it trims
    // object roots of any kind, including effects and behaviors.
    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(folder))
        QVRetimingUtil::SetTimeExtent(root, root->getTimeExtent().getIntersectionWith(range, fd), fd);
    for (QVChannelBase* child : folder->getChildren())
        if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
            trimFolder(sub, range, fd);
}

bool extentTouchesRange(const KWTimeRange& extent, const KWTimeRange& range)
{
    return CMTimeCompare(KW_CMTimeSaferAdd(range.start, range.duration), extent.start) >= 0 &&
           CMTimeCompare(range.start, KW_CMTimeSaferAdd(extent.start, extent.duration)) <= 0;
}

} // namespace

void QVTimelineView::editingCopyRange(const KWTimeRange& range, const QVTimelineRootSet* roots, bool copyLinked,
                                      const QVTimelineRootSet* onlyLinkedIn, QVDocument* document)
{
    if (!roots)
        return;
    const CMTime fd = frameDurationOf(document);
    QVScene* scene = document ? document->getScene() : nullptr;
    QVPasteList list;
    // The objects copied (their originals' identifiers, descendants included).
    std::vector<std::uint32_t> copiedIDs;
    // Stores the originals' identifiers, not the copies', because copyForSplit gives the copies
    // new ones while links and references in the scene still use the old.
    const auto remember = [&](QVObjectManipulator* original) {
        auto* node = dynamic_cast<QVSceneNode*>(original);
        if (!node)
            return;
        copiedIDs.push_back(node->getInstanceID());
        for (QVChannelBase* channel : node->getRootChannel()->getAllDescendantsFlattened())
            if (auto* inner = dynamic_cast<QVChannelObjectRoot*>(channel))
                if (auto* innerNode = dynamic_cast<QVSceneNode*>(objectOf(inner)))
                    copiedIDs.push_back(innerNode->getInstanceID());
    };
    const auto copyTrimmed = [&](QVChannelObjectRoot* root) {
        QVChannelObjectRoot* copy = copyForSplit(root);
        QVObjectManipulator* object = objectOf(copy);
        if (!object)
            return;
        trimFolder(copy, range, fd);
        QVPasteEntry* entry = object->getPasteEntry(copy);
        if (!entry) {
            // Without a paste entry nobody takes over the detached copy, so it is freed here.
            delete dynamic_cast<QVFactoryBase*>(object);
            return;
        }
        entry->setOwnedByPasteboard(true);
        list.append(entry);
        // Done after the entry is in the list, so an object whose copy failed is not counted as
        // copied.
        remember(objectOf(root));
    };
    // Each outermost root the range touches, trimmed to it, with its
    // linked objects.
    for (QVChannelObjectRoot* root : *roots) {
        // The caller's set is const here and is not narrowed as in the editing methods, so null
        // and nested roots are skipped in the loop instead.
        if (!root || isParentRangeSelected(root, *roots) || !extentTouchesRange(root->getTimeExtent(), range))
            continue;
        copyTrimmed(root);
        auto* node = dynamic_cast<QVSceneNode*>(objectOf(root));
        if (!copyLinked || !scene || !rangeEditIsLinked(node))
            continue;
        for (std::uint32_t id : std::vector<std::uint32_t>(node->getLinkedIDs())) {
            QVSceneNode* partner = id != node->getInstanceID() ? scene->getNode(id) : nullptr;
            QVChannelObjectRoot* partnerRoot = partner ? rootOf(partner) : nullptr;
            // A partner that is selected itself is left to the outer loop, and one already copied,
            // alone or inside a group, is not copied a second time.
            if (!partnerRoot || !rangeEditIsLinked(partner) || partner->isLocked(true) ||
                (onlyLinkedIn && !onlyLinkedIn->count(partnerRoot)) || roots->count(partnerRoot) ||
                std::find(copiedIDs.begin(), copiedIDs.end(), id) != copiedIDs.end())
                continue;
            if (extentTouchesRange(partnerRoot->getTimeExtent(), range))
                copyTrimmed(partnerRoot);
        }
    }
    // What the scene nodes reference comes along, once.
    if (scene)
        for (QVChannelObjectRoot* root : *roots)
            if (auto* node = dynamic_cast<QVSceneNode*>(objectOf(root)))
                QVDragManager::copyObjectsReferencedBy(node->getInstanceID(), scene, &list, &copiedIDs);
    // Written in one go at the end, once the referenced objects have joined the list.
    list.writeToPasteboard(rt::Pasteboard::general());
}
