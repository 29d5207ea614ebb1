// Replacing an element's or an audio track's media by dropped footage,
// splitting the target where the replacement covers only part of it, and
// splitting the audio tracks linked to a split element.

#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDragManagerDetail.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>
#include <runtime/Interaction.h>

#include <map>
#include <set>

namespace {

QVSceneNode* replaceLinkedPartner(QVSceneNode* node, QVScene* scene)
{
    if (!node || !scene || node->getLinkedIDs().empty())
        return nullptr;
    return scene->getNode(node->getLinkedIDs().front());
}

/// A copy of node with new identifiers, or null.
QVSceneNode* replaceCopyOf(QVSceneNode* node)
{
    auto* copy = QVFactoryCopyAs<QVSceneNode>(node, 0);
    if (!copy)
        return nullptr;
    std::map<std::uint32_t, std::uint32_t> oldToNew;
    copy->renumberIDs(oldToNew, false);
    return copy;
}

void replaceInsertAfter(QVSceneNode* copy, QVSceneNode* original, QVScene* scene)
{
    if (QVSceneNode* parent = original->getParent())
        parent->addDescendantAfter(copy, original);
    else if (scene)
        scene->addNode(copy, KWString(), QVScene::kAddNodeRecordUndo, false, original);
}

bool replaceIsLinked(QVSceneNode* node)
{
    return node && node->getRootChannel() && (node->getRootChannel()->getFoldFlags() & kQVSceneNodeFoldLinked);
}

} // namespace

void QVDragManager::splitLinkedAudio(QVSceneNode* element, QVSceneNode* copy, const CMTime& t, QVDocument* document)
{
    QVSceneNode* split = element ? element : copy;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!split || !scene || !replaceIsLinked(split))
        return;
    const CMTime fd = scene->getFrameDuration();
    const KWString undoName = QVLocalizedString("Undo Footage Replace");
    std::vector<std::uint32_t> moved;
    const std::vector<std::uint32_t> linked = split->getLinkedIDs();
    for (std::uint32_t id : linked) {
        auto* track = dynamic_cast<QVAudioTrack*>(scene->getNode(id));
        if (!track || track == split || !replaceIsLinked(track))
            continue;
        const KWTimeRange extent = track->getRootChannel()->getTimeExtent();
        if (CMTimeCompare(extent.getEnd(), t) <= 0)
            continue; // ends before the split
        if (CMTimeCompare(extent.start, t) >= 0) {
            // Starts at or after the split: it goes with the copy.
            if (copy) {
                copy->addLinkedID(track->getInstanceID());
                track->addLinkedID(copy->getInstanceID());
            }
            moved.push_back(track->getInstanceID());
            continue;
        }
        // Spans the split: cut in two at t, the later part linked with the
        // element's copy.
        QVSceneNode* later = replaceCopyOf(track);
        if (!later)
            continue;
        replaceInsertAfter(later, track, scene);
        later->addToUndo(undoName, kQVUndoAddition);
        for (std::uint32_t other : std::vector<std::uint32_t>(later->getLinkedIDs()))
            later->removeLinkedID(other);
        if (copy) {
            later->addLinkedID(copy->getInstanceID());
            copy->addLinkedID(later->getInstanceID());
        }
        qvdragdetail::setExtentRecursive(track->getRootChannel(), t, fd, false, true);
        qvdragdetail::setExtentRecursive(later->getRootChannel(), t, fd, true, false);
    }
    for (std::uint32_t id : moved)
        if (QVSceneNode* track = scene->getNode(id)) {
            track->removeLinkedID(split->getInstanceID());
            split->removeLinkedID(id);
        }
}

QVSceneNode* QVDragManager::performSplit(QVFootage* footage, KWTimeRange footageExtent, const CMTime& dropTime,
                                        const CMTime& dropDuration, QVSceneNode* target, QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!target || !scene)
        return nullptr;
    (void)footage;
    const CMTime fd = scene->getFrameDuration();
    const KWString undoName = QVLocalizedString("Undo Footage Replace");
    // The new media's range in the target's time.
    KWTimeRange f = footageExtent;
    f.start = dropTime;
    if (CMTimeCompare(dropDuration, kCMTimeZero) >= 0 && !(dropDuration.flags & kCMTimeFlags_NegativeInfinity) &&
        CMTimeCompare(f.duration, dropDuration) > 0)
        f.duration = dropDuration;
    const KWTimeRange n = target->getRootChannel()->getTimeExtent();
    // The whole object.
    if (CMTimeCompare(f.start, n.start) == 0 && CMTimeCompare(f.duration, n.duration) == 0)
        return target;
    // Overlap.
    const bool overlaps = CMTimeCompare(f.start, n.getEnd()) < 0 && CMTimeCompare(f.getEnd(), n.start) > 0;
    if (!overlaps)
        return nullptr;
    QVSceneNode* middle = target;
    if (CMTimeCompare(f.start, n.start) > 0) {
        // The head stays with the old media; the copy takes the rest.
        QVSceneNode* copy = replaceCopyOf(target);
        if (!copy)
            return nullptr;
        replaceInsertAfter(copy, target, scene);
        splitLinkedAudio(target, copy, f.start, document);
        target->addToUndo(undoName, kQVUndoState);
        qvdragdetail::setExtentRecursive(target->getRootChannel(), f.start, fd, false, false);
        qvdragdetail::setExtentRecursive(copy->getRootChannel(), f.start, fd, true, false);
        copy->addToUndo(undoName, kQVUndoAddition);
        middle = copy;
    }
    const KWTimeRange m = middle->getRootChannel()->getTimeExtent();
    if (CMTimeCompare(f.getEnd(), m.getEnd()) < 0) {
        // The tail keeps the old media too.
        QVSceneNode* tail = replaceCopyOf(middle);
        if (tail) {
            replaceInsertAfter(tail, middle, scene);
            splitLinkedAudio(middle, tail, f.getEnd(), document);
            middle->addToUndo(undoName, kQVUndoState);
            qvdragdetail::setExtentRecursive(middle->getRootChannel(), f.getEnd(), fd, false, false);
            qvdragdetail::setExtentRecursive(tail->getRootChannel(), f.getEnd(), fd, true, false);
            tail->addToUndo(undoName, kQVUndoAddition);
        }
    }
    return middle;
}

void QVDragManager::performReplace(QVFootage* footage, QVDropTargetInfo* info)
{
    if (!footage || !info || !info->scene)
        return;
    QVScene* scene = info->scene;
    QVDocument* document = scene->getDocument();
    // The element and the audio track.
    auto* element = dynamic_cast<QVImageElement*>(info->target);
    auto* track = dynamic_cast<QVAudioTrack*>(info->target);
    if (element)
        track = dynamic_cast<QVAudioTrack*>(replaceLinkedPartner(element, scene));
    else if (track)
        element = dynamic_cast<QVImageElement*>(replaceLinkedPartner(track, scene));
    if (!element && !track)
        return;
    // What the new footage carries.
    const bool hasVideo = footage->getLayers() > 0;
    const std::int32_t audioTracks = footage->getAudioTracks();
    if (audioTracks > 1 || footage->getAllAudioChannels() > 2)
        info->layerChoice = -1;
    // A linked pair keeps both kinds of media.
    if (element && track && (hasVideo != (audioTracks > 0))) {
        rt::Alert alert;
        alert.style = rt::Alert::Style::informational;
        alert.message = QVLocalizedString(hasVideo ? "Replace Linked Video" : "Replace Linked Audio").toUTF8();
        rt::Interaction::runAlertOnMainThread(alert);
        return;
    }
    // One capture.
    const KWString undoName = QVLocalizedString("Undo Footage Replace");
    scene->setFlag(QVScene::kFlagDependenciesSuspended);
    scene->abortRenders(true);
    if (document)
        document->startCaptureModifiedChannels(undoName);
    if (element)
        element->addToUndo(undoName, kQVUndoState);
    if (track)
        track->addToUndo(undoName, kQVUndoState);
    if (!footage->getScene())
        scene->addNode(footage, undoName, QVScene::kAddNodeRecordUndo, false, nullptr);
    // The new media's extent; a still lasts as stills do.
    const CMTime fd = scene->getFrameDuration();
    KWTimeRange extent = footage->getRootChannel()->getTimeExtent();
    if (CMTimeCompare(extent.duration, fd) == 0 && (footage->getNaturalDurationFlags() & 0x6)) {
        const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        if (preferences && preferences->getUseProjectDurationForStills())
            extent.duration = scene->getTimeRange().duration;
        else
            extent.duration = preferences ? preferences->getDefaultStillDuration(fd) : fd;
    }
    // The media the target showed, for the clean-up.
    QVFootage* oldFootage = element ? element->getFootage() : (track ? track->getFootage() : nullptr);
    const std::uint32_t oldFootageID = oldFootage && oldFootage != footage ? oldFootage->getInstanceID() : 0;
    // A timeline drop splits the target at the drop range.
    QVSceneNode* target = element ? static_cast<QVSceneNode*>(element) : track;
    const bool split = (info->targetKinds & kQVDropSplitsOnReplace) != 0;
    if (split)
        target = performSplit(footage, extent, info->dropTime, info->dropDuration, target, document);
    // The element takes the new media.
    if (auto* replaced = dynamic_cast<QVImageElement*>(target)) {
        QVFootage* shown = replaced->getFootage();
        if (shown && !replaced->isDropZone() && replaced->getName() == shown->getURL().getFilename())
            replaced->setName(footage->getName(), false);
        QVChannelSceneNode* root = replaced->getRootChannel();
        const int endCondition = QVRetimingUtil::GetEndCondition(root);
        const bool loopAtMaximum =
            CMTimeCompare(QVRetimingUtil::SafeGetLoopOffset(root), QVRetimingUtil::GetMaxLoopOffset(root)) >= 0;
        const bool oldWasStill = shown && shown->getFrames() == 1;
        replaced->setFootage(footage, false, 0);
        // A split piece keeps the range the drop gave it; otherwise the
        // element keeps its start and takes the new media's length.
        KWTimeRange range = root->getTimeExtent();
        if (!split)
            range.duration = extent.duration;
        QVRetimingUtil::SetTimeOffsetAndExtent(root, range.start, range, fd);
        if (QVSceneNode* parent = replaced->getParent())
            if (auto* parentRoot = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
                parentRoot->recomputeTimeRangeFromChildren(true, true, true, true, false);
        if (endCondition != 0 && (oldWasStill || loopAtMaximum))
            QVRetimingUtil::SetLoopOffset(root, QVRetimingUtil::GetMaxLoopOffset(root));
        // Sound that no linked track plays yet gets tracks of its own,
        // timed like the element and linked with it. (A track is named after
        // its file, which is also its media's display name here: there are
        // no file packages to name it after.)
        if (!track && !replaced->isLinked() && footage->getAudioTracks() > 0) {
            for (QVAudioTrack* made : scene->addFootageAudioTracks(footage, info->layerChoice, undoName,
                                                                   QVScene::kAddNodeRecordUndo, nullptr)) {
                QVChannelSceneNode* trackRoot = made->getRootChannel();
                QVRetimingUtil::SetTimeOffsetAndExtent(trackRoot, range.start, range, fd);
                if (QVRetimingUtil::GetEndCondition(trackRoot) != 0 && (oldWasStill || loopAtMaximum))
                    QVRetimingUtil::SetLoopOffset(trackRoot, QVRetimingUtil::GetMaxLoopOffset(trackRoot));
                if (made->getLinkedIDs().empty()) {
                    made->addLinkedID(replaced->getInstanceID());
                    replaced->addLinkedID(made->getInstanceID());
                }
            }
        }
    } else if (auto* audio = dynamic_cast<QVAudioTrack*>(target); audio && !element) {
        audio->setFootage(footage, fd);
    }
    // The end: media nobody shows any more go when the user wants so.
    scene->resetFlag(QVScene::kFlagDependenciesSuspended);
    scene->recalcDependencies();
    if (const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        oldFootageID && preferences && preferences->getRemoveUnusedMedia()) {
        const std::set<std::uint32_t> ids{oldFootageID};
        scene->deleteUnusedFootageForNodes(&ids, undoName);
    }
    scene->postNotification(0x81810);
    if (document)
        document->endCaptureModifiedChannels();
}
