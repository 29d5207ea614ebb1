// Validation of a drop, the plain drop entry and the main drop routine.

#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDragManagerDetail.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLClip.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVFactory.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>

#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>

#include <algorithm>

namespace {

bool dropIsLocked(QVObjectManipulator* object) { return object && object->isLocked(true); }

bool dropIs360Group(const QVSceneNode* node)
{
    const auto* group = dynamic_cast<const QVGroup*>(node);
    return group && group->getDimensionType() == QVGroup::kDimension360;
}

} // namespace

// --- What a paste list holds -----------------------------------------------------------------

void QVDragManager::examinePasteList(const QVPasteList* list)
{
    _pastingOnlyAudioTracks = _pastingOnlyLightsOrCameras = _pastingOnlyFootage = false;
    if (!list || list->getEntries().empty())
        return;
    bool audio = true, lightsOrCameras = true, footage = true;
    for (const auto& entry : list->getEntries()) {
        QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
        audio = audio && dynamic_cast<QVAudioTrack*>(object);
        lightsOrCameras = lightsOrCameras && (dynamic_cast<QVCamera*>(object) || dynamic_cast<QVLight*>(object));
        footage = footage && dynamic_cast<QVFootage*>(object);
    }
    _pastingOnlyAudioTracks = audio;
    _pastingOnlyLightsOrCameras = lightsOrCameras;
    _pastingOnlyFootage = footage;
}

void QVDragManager::examineForConversion(QVFactoryBase* object)
{
    if (!dynamic_cast<QVAudioTrack*>(object))
        _pastingOnlyAudioTracks = false;
    if (!dynamic_cast<QVLight*>(object) && !dynamic_cast<QVCamera*>(object) && !dynamic_cast<QVGroup*>(object))
        _pastingOnlyLightsOrCameras = false;
}

void QVDragManager::computeOffsets(Offsets& offsets, const QVPasteList& list, const QVDropTargetInfo& info,
                                   double center[3])
{
    QVScene* scene = info.scene;
    const CMTime frameDuration = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    // 1. The still duration.
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    CMTime stillDuration = preferences ? preferences->getDefaultStillDuration(frameDuration) : frameDuration;
    if (scene && preferences && preferences->getUseProjectDurationForStills())
        stillDuration = scene->getTimeRange().duration;
    // 2. All footage?
    bool allFootage = true;
    for (const auto& entry : list.getEntries())
        allFootage = allFootage && entry && dynamic_cast<QVFootage*>(entry->getInstance());
    // 3. Per entry.
    std::vector<KWString> order;
    bool haveBox = false;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (const auto& entry : list.getEntries()) {
        auto* node = entry ? dynamic_cast<QVSceneNode*>(entry->getInstance()) : nullptr;
        if (!node)
            continue;
        if (center)
            if (auto* transform = dynamic_cast<QVTransformNode*>(node)) {
                const bool lent = !transform->getScene() && scene;
                if (lent)
                    transform->setScene(scene);
                KWVector3<double> t;
                transform->getTranslation(&t, kCMTimeZero);
                if (lent)
                    transform->setScene(nullptr);
                const double p[3] = {t.x, t.y, t.z};
                for (int k = 0; k < 3; ++k) {
                    low[k] = haveBox ? std::min(low[k], p[k]) : p[k];
                    high[k] = haveBox ? std::max(high[k], p[k]) : p[k];
                }
                haveBox = true;
            }
        const bool mediaItem = dynamic_cast<QVFootage*>(node) && !allFootage && (entry->getFlags() & 0x2);
        if (mediaItem)
            continue;
        KWTimeRange extent = node->getRootChannel()->getTimeExtent();
        if (!(entry->getFlags() & 0x2) && (node->getNaturalDurationFlags() & 0x6) &&
            (CMTimeCompare(extent.duration, kCMTimeZero) == 0 || CMTimeCompare(extent.duration, frameDuration) == 0))
            extent.duration = stillDuration;
        if (CMTimeCompare(extent.duration, kCMTimeZero) == 0 && scene)
            extent.duration = scene->getTimeRange().duration;
        const KWString key = entry->getLibraryPath() ? *entry->getLibraryPath() : KWString();
        const CMTime minusStart = CMTimeMultiply(extent.start, -1);
        auto it = offsets.find(key);
        if (it == offsets.end()) {
            offsets[key] = {minusStart, extent.duration};
            order.push_back(key);
        } else {
            if (CMTimeCompare(minusStart, it->second.first) > 0)
                it->second.first = minusStart;
            if (CMTimeCompare(extent.duration, it->second.second) > 0)
                it->second.second = extent.duration;
        }
    }
    // 4. Sequential: one after another, in order of first appearance.
    if (info.sequential && !offsets.empty()) {
        CMTime running = kCMTimeZero;
        for (const KWString& key : order) {
            auto& times = offsets[key];
            times.first = KW_CMTimeSaferAdd(times.first, running);
            running = KW_CMTimeSaferAdd(running, times.second);
        }
    }
    // 5. The centre.
    if (center)
        for (int k = 0; k < 3; ++k)
            center[k] = haveBox ? (low[k] + high[k]) * 0.5 : 0.0;
}

bool QVDragManager::checkForCamerasAndLights(const QVPasteList& list, int* numCameras, int* numLights) const
{
    int cameras = 0, lights = 0;
    bool found = false;
    for (const auto& entry : list.getEntries()) {
        QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
        if (dynamic_cast<QVLight*>(object)) {
            lights = 1;
        } else if (dynamic_cast<QVCamera*>(object)) {
            cameras = 1;
        } else if (auto* group = dynamic_cast<QVGroup*>(object)) {
            bool light = false, camera = false;
            std::vector<QVSceneNode*> pending(group->descendantList().begin(), group->descendantList().end());
            while (!pending.empty()) {
                QVSceneNode* node = pending.back();
                pending.pop_back();
                if (!node)
                    continue;
                light = light || dynamic_cast<QVLight*>(node);
                camera = camera || dynamic_cast<QVCamera*>(node);
                pending.insert(pending.end(), node->descendantList().begin(), node->descendantList().end());
            }
            if (light)
                lights = 1;
            else if (camera)
                cameras = 1;
            else
                continue;
        } else {
            continue;
        }
        found = true;
        break;
    }
    if (numCameras)
        *numCameras = cameras;
    if (numLights)
        *numLights = lights;
    return found;
}

// --- Placement of new objects in the view ----------------------------------------------------

namespace {

/// Keeps the placement from being recorded as animation; restores on every
/// way out.
class DropPlacementSwitches {
public:
    explicit DropPlacementSwitches(QVScene* scene)
        : _settings(scene ? &scene->getSettings() : nullptr),
          _animate(_settings && _settings->getAnimateFlag()), _suppressed(QVCoreGlobals::isRecordingSuppressed())
    {
        if (_settings)
            _settings->setAnimateFlag(false);
        QVCoreGlobals::setRecordingSuppressed(true);
    }
    ~DropPlacementSwitches()
    {
        if (_settings)
            _settings->setAnimateFlag(_animate);
        QVCoreGlobals::setRecordingSuppressed(_suppressed);
    }
    DropPlacementSwitches(const DropPlacementSwitches&) = delete;
    DropPlacementSwitches& operator=(const DropPlacementSwitches&) = delete;

private:
    QVSceneSettings* _settings;
    bool _animate;
    bool _suppressed;
};

/// Common steps 3 to 7: the point, the camera's alignment, the offset from
/// the centre turned by the camera's rotation.
void dropPlaceAt(QVTransformNode* node, const QVDropTargetInfo& info, const double center[3], QVScene* scene,
                 QVGroup* lockGroup, const CMTime& readTime)
{
    KWVector3<double> t, r;
    node->getTranslation(&t, readTime);
    node->getRotation(&r, readTime);
    KWVector3<double> p(center[0], center[1], center[2]);
    if (info.placeAtViewCenter)
        p = KWVector3<double>(0, 0, 0);
    else if (!info.hasNoDropPoint())
        p = KWVector3<double>(info.position[0], info.position[1], 0);
    KWVector3<double> a(0, 0, 0);
    if (!(lockGroup && lockGroup->shouldLockToCamera(false)) && info.camera) {
        KWVector3<double> aligned = p;
        scene->getAlignToCameraTransform(info.camera, p, &aligned, &a);
        p = aligned;
    }
    KWQuat<double> q;
    q.setEulerAngles(a.x, a.y, a.z, kRotationOrderZXY);
    const double d[3] = {t.x - center[0], t.y - center[1], t.z - center[2]};
    const double u[3] = {q.x, q.y, q.z};
    const double w = q.w;
    const double dot = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const double cross[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
    const double norm = w * w + u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    double v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = ((2 * w * w - 1) * d[k] + 2 * dot * u[k] + 2 * w * cross[k]) / norm;
    const CMTime now = scene->getCurrentTime();
    node->setTranslation(p.x + v[0], p.y + v[1], p.z + v[2], now);
    node->setRotation(r.x + a.x, r.y + a.y, r.z + a.z, now);
}

} // namespace

void QVDragManager::placeDroppedObject(QVTransformNode* node, const QVDropTargetInfo& info, const double center[3],
                                       bool ontoTarget, std::uint32_t dragFlags)
{
    QVScene* scene = info.scene;
    if (!node || !scene)
        return;
    const DropPlacementSwitches switches(scene);
    node->setDefaultTranslation(0, 0, 0);
    if (ontoTarget) {
        if (dynamic_cast<QVCamera*>(node) || node->isMask() ||
            (dynamic_cast<QVRotoshape*>(node) && (dragFlags & 0x10)))
            return;
        dropPlaceAt(node, info, center, scene, dynamic_cast<QVGroup*>(info.target), scene->getCurrentTime());
        return;
    }
    auto* parentGroup = dynamic_cast<QVGroup*>(node->getParent());
    if (info.hasNoDropPoint() || dynamic_cast<QVCamera*>(node)) {
        if (dynamic_cast<QVCamera*>(node) && parentGroup)
            parentGroup->transformToLocal(node);
        return;
    }
    dropPlaceAt(node, info, center, scene, parentGroup, kCMTimeZero);
    if (parentGroup && parentGroup->shouldLockToCamera(false))
        parentGroup->transformToLocal(node);
}

// --- Validation ------------------------------------------------------------------------------

std::uint32_t QVDragManager::validateDrop(rt::Pasteboard& board, QVDropTargetInfo* info)
{
    if (!info)
        return 0;
    // 1. The conversion, the menu, the flags.
    convertPasteboard(board, false);
    clearDropMenu();
    _undoSet = false;
    info->contents = 0;
    // 2. Plain file names still being converted.
    if (isConvertingPasteboard() && _convertingFilenames)
        return 0;
    // 3. Locked targets.
    if (dropIsLocked(info->target) || dropIsLocked(info->parent))
        return 0;
    // 4. The paste list.
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return 0;
    examinePasteList(list.get());
    // A rig offers its own drop menu for parameters dropped on it.
    if (auto* rig = dynamic_cast<QVRig*>(info->target)) {
        info->itemCount = static_cast<std::int32_t>(list->getEntries().size());
        if (const std::uint32_t answer = rig->overrideDragManagerValidate(*this, *list, *info))
            return answer;
    }
    info->dropRange = KWTimeRange(kCMTimeZero, kCMTimeZero);
    info->itemCount = static_cast<std::int32_t>(list->getEntries().size());
    // 5. The drop range from the offsets.
    Offsets offsets;
    computeOffsets(offsets, *list, *info, nullptr);
    for (const auto& [key, times] : offsets) {
        if (CMTimeCompare(info->dropRange.start, times.first) < 0)
            info->dropRange.start = times.first;
        info->dropRange.duration = KW_CMTimeSaferAdd(info->dropRange.duration, times.second);
    }
    const std::uint32_t n = static_cast<std::uint32_t>(list->getEntries().size());
    QVSceneSettings* settings = info->scene ? &info->scene->getSettings() : nullptr;
    const bool project360 = settings && settings->is360Project();

    // 7. Each entry's answer, then the verdict.
    std::uint32_t common = 0;
    bool haveCommon = false;
    std::uint32_t plainAdditions = 0, targetAnswers = 0, moves3D = 0;
    std::uint32_t footageCount = 0, videoFootage = 0, audioFootage = 0, multiLayerFootage = 0, audioTotal = 0;
    std::uint32_t masks = 0, masklessShapes = 0, newSequences = 0;
    QVFootage* lastFootage = nullptr;
    for (const auto& entry : list->getEntries()) {
        QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
        if (!object)
            return 0;
        std::uint32_t answer = 0;
        auto* node = dynamic_cast<QVSceneNode*>(object);
        auto* shape = dynamic_cast<QVRotoshape*>(object);
        // 7.1 The target's own check.
        if (info->target) {
            const bool looseShape = shape && !shape->isMask() && !info->fromLayerList &&
                                    !dynamic_cast<QVGroup*>(info->target);
            if (!looseShape) {
                QVChannelBase* channel = info->channel;
                if (!channel)
                    channel = (info->reference ? info->reference : info->target)->getRootChannel();
                std::uint32_t result = 0;
                info->target->allowDrag(object, channel, info->dragOperation, &result, &info->dropLocation, n);
                answer = result;
                if (answer != 0)
                    ++targetAnswers;
            }
        }
        // 7.2 Classification.
        auto* footage = dynamic_cast<QVFootage*>(object);
        if (shape) {
            if (shape->isMask())
                ++masks;
            else if (!shape->hasMasks())
                ++masklessShapes;
        }
        if (footage && !footage->getIsFileMissing()) {
            ++footageCount;
            lastFootage = footage;
            if (footage->getLayers() > 0) {
                info->contents |= kQVDropContentsFootage | kQVDropContentsVisual;
                ++videoFootage;
                if (footage->getLayers() != 1)
                    ++multiLayerFootage;
            }
            if (const std::int32_t tracks = footage->getAudioTracks(); tracks > 0) {
                info->contents |= kQVDropContentsFootage | kQVDropContentsAudio;
                ++audioFootage;
                const std::uint32_t channels = footage->getAudioChannels(0);
                audioTotal += tracks > 1 ? static_cast<std::uint32_t>(tracks) : (channels >= 2 ? channels : 0);
            }
            if (footage->getLayers() <= 0 && footage->getAudioTracks() <= 0)
                info->contents |= kQVDropContentsFootage;
            if (footage->getScene() != info->scene && footage->getClip() && footage->getClip()->isImageSequence())
                ++newSequences;
        } else if (dynamic_cast<QVAudioTrack*>(object)) {
            info->contents |= kQVDropContentsSceneObjects | kQVDropContentsAudio;
        } else if (auto* group = dynamic_cast<QVGroup*>(object)) {
            info->contents |= kQVDropContentsSceneObjects | kQVDropContentsVisual;
            if ((dropIs360Group(group) && info->target) || (project360 && !dropIs360Group(group) && !info->target))
                answer = 0;
        } else if (dynamic_cast<QVCamera*>(object) || dynamic_cast<QVLight*>(object)) {
            for (QVSceneNode* up = info->target ? info->target->getSceneNode() : nullptr; up; up = up->getParent())
                if (dropIs360Group(up))
                    return 0;
            info->contents |= kQVDropContentsSceneObjects;
        } else if (node) {
            info->contents |= kQVDropContentsSceneObjects | kQVDropContentsVisual;
        } else if (dynamic_cast<QVEffect*>(object) || dynamic_cast<QVBehavior*>(object)) {
            info->contents |= dynamic_cast<QVEffect*>(object) ? kQVDropContentsFilters : kQVDropContentsBehaviors;
            if (answer == 0 && info->target)
                return 0;
        } else if (answer == 0 && info->target) {
            return 0;
        }
        // 7.3 The scene-node checks.
        if (node && answer == 0) {
            if (info->sceneHas3DObjects && dynamic_cast<QVElement*>(node) && n == 1 && node->getScene() == info->scene) {
                answer = kQVDragOpLinkOther;
                ++moves3D;
            } else if (!footage && info->target) {
                return 0;
            } else if (project360 && dynamic_cast<QVGroup*>(node) && !dropIs360Group(node)) {
                return 0;
            } else {
                if (!info->target && dropIs360Group(info->parent) &&
                    (dynamic_cast<QVGroup*>(node) || shape))
                    return 0;
                if (!footage && node->getScene() && !info->parent && !info->reference &&
                    !((dynamic_cast<QVGroup*>(node) || dynamic_cast<QVAudioTrack*>(node)) && info->dropLocation == 2))
                    return 0;
                const bool attachmentTarget = dynamic_cast<QVEffect*>(info->target) ||
                                              dynamic_cast<QVBehavior*>(info->target) ||
                                              dynamic_cast<QVEffect*>(info->reference) ||
                                              dynamic_cast<QVBehavior*>(info->reference);
                const bool copyable = node->canCopy() && !node->isMask() && !attachmentTarget;
                const bool anyPlace = info->reference || info->parent || info->target;
                const bool maskPlace = (info->reference && info->reference->getSceneNode() &&
                                        info->reference->getSceneNode()->isMask());
                if (copyable && anyPlace && !maskPlace && info->parent != node && info->reference != node) {
                    answer = kQVDragOpCopy;
                    ++plainAdditions;
                } else if (!node->getScene() && !node->isMask() && !info->target) {
                    answer = kQVDragOpCopy;
                    ++plainAdditions;
                }
            }
        }
        // 7.4 The verdict.
        if (!haveCommon) {
            if (answer != 0) {
                common = answer;
                haveCommon = true;
            }
        } else if (answer != common) {
            return 0;
        }
    }
    // 8. Every entry must agree in kind.
    if (!(moves3D == n || plainAdditions == n || targetAnswers == n))
        return 0;
    // 9. Audio-only material onto a visual target and the reverse.
    const std::uint32_t kinds = info->targetKinds;
    if ((kinds & (kQVDropVisualOnly | kQVDropVisualAndAudio)) && footageCount == n && audioFootage == n &&
        videoFootage == 0 && !(kinds & (kQVDropAudioOnly | kQVDropVisualAndAudio)))
        return 0;
    if ((kinds & kQVDropAudioOnly) && !(kinds & kQVDropVisualAndAudio) && (info->contents & kQVDropContentsVisual) &&
        !(info->contents & kQVDropContentsAudio))
        return 0;
    // 10. One footage item onto an element that permits replacing it.
    if (footageCount == n && n == 1 && !info->reference && dynamic_cast<QVImageElement*>(info->target) &&
        (kinds & kQVDropMayReplace)) {
        info->contents |= kQVDropContentsReplaces;
        common = kQVDragOpLink;
    }
    if (info->contents & kQVDropContentsReplaces)
        return common;
    // 11. Shape menus.
    const QVFactory* targetFactory = info->target ? info->target->getFactory() : nullptr;
    auto targetIs = [&](const KWUUID& kind) { return targetFactory && targetFactory->isKindOfClass(kind); };
    static const KWUUID kReplicator{0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au};
    static const KWUUID kEmitter{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u};
    const bool singleShape = n == 1 && (masklessShapes == 1 || masks == 1);
    auto* targetElement = dynamic_cast<QVElement*>(info->target);
    bool shapeMenu = false;
    if (info->target && (dynamic_cast<QVGroup*>(info->target) || targetIs(kReplicator) || targetIs(kEmitter)) &&
        targetElement && targetElement->acceptsShapeMasks() && info->dropLocation == 1 && info->fromLayerList &&
        singleShape) {
        shapeMenu = true;
        const char* verb = (common & kQVDragOpCopy) ? "Copy" : (common & kQVDragOpMove) ? "Move" : nullptr;
        const char* kind = targetIs(kReplicator) ? "Replicator" : targetIs(kEmitter) ? "Emitter" : "Group";
        if (verb) {
            const bool mask = masks == 1;
            const std::string first = std::string("Shape Drop Menu ") + verb + (mask ? " Mask To " : " Shape To ") + kind;
            const std::string second = std::string("Shape Drop Menu ") + verb + (mask ? " Shape To " : " Mask To ") + kind;
            addDropMenuItem(QVLocalizedString(first.c_str()), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::plain), std::any(this));
            addDropMenuItem(QVLocalizedString(second.c_str()), KWString(), KWString(), 0,
                            dropMenuAction(mask ? DropMenuChoice::maskToShape : DropMenuChoice::shapeToMask),
                            std::any(this));
        }
    } else if (auto* targetShape = dynamic_cast<QVRotoshape*>(info->target);
               targetShape && !targetShape->isMask() && targetShape->acceptsShapeMasks() && n == 1 &&
               masklessShapes == 1 && info->dropLocation == 1 && info->fromLayerList) {
        shapeMenu = true;
        addDropMenuItem(QVLocalizedString("Shape Drop Menu Copy Shape To Shape"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::plain), std::any(this));
        addDropMenuItem(QVLocalizedString("Shape Drop Menu Copy Mask To Shape"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::shapeToMask), std::any(this));
    }
    // 12. Footage menus.
    if (!shapeMenu && n > 0) {
        if (multiLayerFootage == n && (kinds & (kQVDropVisualOnly | kQVDropVisualAndAudio))) {
            _dropMenuFootage = lastFootage;
            addDropMenuItem(QVLocalizedString("Footage Drop Menu Import Merged Layers"), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::mergeLayers), std::any(this));
            addDropMenuItem(QVLocalizedString("Footage Drop Menu Import All Layers"), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::allLayers), std::any(this));
            if (n == 1 && lastFootage)
                addLayerItems(*lastFootage);
        } else if (audioTotal == n && audioTotal <= 2 && (kinds & (kQVDropAudioOnly | kQVDropVisualAndAudio))) {
            _dropMenuFootage = lastFootage;
            addDropMenuItem(QVLocalizedString("Footage Drop Menu Import Stereo Mix"), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::mergeLayers), std::any(this));
            addDropMenuItem(QVLocalizedString("Footage Drop Menu Import All Tracks"), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::allLayers), std::any(this));
        } else if (newSequences == n &&
                   (kinds & (kQVDropDeletesFootage | kQVDropVisualOnly | kQVDropVisualAndAudio))) {
            addDropMenuItem(QVLocalizedString("Footage Drop Menu Import sequence"), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::sequence), std::any(this));
            addDropMenuItem(QVLocalizedString("Footage Drop Menu Import Stills"), KWString(), KWString(), 0,
                            dropMenuAction(DropMenuChoice::stills), std::any(this));
        }
    }
    // 13. Plain additions go beside the target, not onto it.
    if (plainAdditions > 0 && !(info->contents & kQVDropContentsReplaces))
        info->target = nullptr;
    info->itemCount = static_cast<std::int32_t>(n);
    return common;
}

QVDropMenuSelector QVDragManager::dropMenuAction(DropMenuChoice choice)
{
    return [this, choice](const std::any&) {
        QVDropTargetInfo* pending = _dropMenuDropInfo.get();
        switch (choice) {
        case DropMenuChoice::plain: break;
        case DropMenuChoice::shapeToMask: pending->convertShapeToMask = true; break;
        case DropMenuChoice::maskToShape: pending->convertMaskToShape = true; break;
        case DropMenuChoice::mergeLayers: pending->layerChoice = 0; break;
        case DropMenuChoice::allLayers: pending->layerChoice = -1; break;
        case DropMenuChoice::sequence: pending->importAsStills = false; break;
        case DropMenuChoice::stills: pending->importAsStills = true; break;
        }
        if (_dropMenuPasteboard && prepareForDragOperation(*_dropMenuPasteboard, pending))
            performDropWithInfo(pending);
    };
}

void QVDragManager::addLayerItems(QVFootage& footage)
{
    const std::int32_t count = footage.getLayers();
    std::vector<std::int32_t> open;
    std::map<std::int32_t, std::int32_t> closes;
    std::int32_t remaining = count;
    for (std::int32_t layer = 1; layer <= count; ++layer) {
        const std::uint32_t flags = footage.getLayerFlags(layer);
        if (flags & 4) {
            open.push_back(layer);
        } else if ((flags & 8) && !open.empty()) {
            closes[layer] = open.back();
            open.pop_back();
            --remaining;
        }
    }
    if (remaining >= 10) {
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Pick Layer"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::plain), std::any(this));
        return;
    }
    std::int32_t indent = 0;
    for (std::int32_t layer = count; layer >= 1; --layer) {
        const std::uint32_t flags = footage.getLayerFlags(layer);
        if (flags & 4) {
            --indent;
            continue;
        }
        const auto mapped = closes.find(layer);
        const std::int32_t number = (flags & 8) && mapped != closes.end() ? mapped->second : layer;
        addDropMenuItem(
            footage.getLayerName(layer), KWString(), KWString(), indent,
            [this](const std::any&, const std::any& param) {
                _dropMenuDropInfo->layerChoice = static_cast<std::int32_t>(std::any_cast<std::uint32_t>(param));
                if (_dropMenuPasteboard && prepareForDragOperation(*_dropMenuPasteboard, _dropMenuDropInfo.get()))
                    performDropWithInfo(_dropMenuDropInfo.get());
            },
            std::any(this), std::any(static_cast<std::uint32_t>(number)));
        if (flags & 8)
            ++indent;
    }
}

// --- The plain drop entry ----------------------------------------------------------------------

bool QVDragManager::performDrop(rt::Pasteboard& board, QVDropTargetInfo* info)
{
    convertPasteboard(board, false);
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list || !info || !info->scene)
        return false;
    const KWString undoName =
        QVLocalizedString(&board == &rt::Pasteboard::general() ? "Undo Paste" : "Undo Drop");
    std::map<std::uint32_t, std::uint32_t> idReMap;
    std::vector<QVObjectManipulator*> added;
    QVScene* scene = info->scene;
    const bool result = performDrop(list.get(), info, undoName, false, &idReMap, &added, [&] {
        // References between the dropped objects follow their new IDs, in
        // the order the objects were added.
        for (QVObjectManipulator* object : added) {
            object->updateReferenceIDs(idReMap);
            if (auto* node = dynamic_cast<QVSceneNode*>(object))
                node->updateLinkedIDs(idReMap);
            object->didFinishLoadingIntoScene();
        }
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        scene->recalcDependencies();
    });
    return result;
}

// --- The main drop routine ---------------------------------------------------------------------

bool QVDragManager::performDrop(QVPasteList* list, QVDropTargetInfo* info, const KWString& undoDescription,
                                bool pasteOnlyDependents, std::map<std::uint32_t, std::uint32_t>* idReMap,
                                std::vector<QVObjectManipulator*>* addedObjects, const DropCompletion& completion)
{
    if (!list || !info || !info->scene)
        return true;
    QVScene* scene = info->scene;
    std::map<std::uint32_t, std::uint32_t> localMap;
    std::vector<QVObjectManipulator*> localAdded;
    if (!idReMap)
        idReMap = &localMap;
    if (!addedObjects)
        addedObjects = &localAdded;

    // 1. Set-up.
    const CMTime frameDuration = scene->getFrameDuration();
    clearConvertedClips();
    list->adjustForUnknownFrameRate(frameDuration);

    // 3. The drop time.
    CMTime dropTime = info->dropTime;
    if (!(info->targetKinds & kQVDropKeepsDropTime)) {
        const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        const bool atZero = (preferences && preferences->getDropAtTime() != 0) ||
                            (scene->getFlags() & QVScene::kFlagPlaying);
        dropTime = atZero ? kCMTimeZero : scene->getCurrentTime();
    }
    const CMTime dropDuration = info->dropDuration;

    // 4. All footage?
    bool allFootage = true;
    for (const auto& entry : list->getEntries())
        allFootage = allFootage && entry && dynamic_cast<QVFootage*>(entry->getInstance());

    // 5. Dependencies wait until the completion block; renders stop.
    scene->setFlag(QVScene::kFlagDependenciesSuspended);
    scene->abortRenders(true);
    // Every way out after this point clears the flag again (also the early
    // ones, which the completion block would otherwise have done).
    auto endSuspension = [scene] {
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        scene->recalcDependencies();
    };

    // 6. Offsets.
    Offsets offsets;
    double center[3] = {0, 0, 0};
    computeOffsets(offsets, *list, *info, center);

    QVObjectManipulator* const initialTarget = info->target;
    const std::size_t entryCount = list->getEntries().size();
    bool clearedSelection = false;
    bool beeped = false;
    CMTime workingDropTime = dropTime;

    // 7. The passes.
    for (int pass = pasteOnlyDependents ? 2 : 1; pass <= 2; ++pass) {
        QVPasteList::Entries& entries = pass == 1 ? list->getEntries() : list->linkedEntries();
        if (pass == 2) {
            if (entries.empty())
                break;
            info->target = nullptr;
        }
        for (auto& entry : entries) {
            // 8. Entry set-up.
            QVFactoryBase* instance = entry ? entry->getInstance() : nullptr;
            if (!instance)
                continue;
            auto* manipulator = dynamic_cast<QVObjectManipulator*>(instance);
            auto* node = dynamic_cast<QVSceneNode*>(instance);
            const std::uint32_t instanceID = instance->getInstanceID();
            QVScene* fromScene = manipulator ? dynamic_cast<QVScene*>(manipulator->getScene()) : nullptr;
            const KWString key = entry->getLibraryPath() ? *entry->getLibraryPath() : KWString();
            const auto offsetIt = offsets.find(key);
            const CMTime entryOffset = offsetIt != offsets.end() ? offsetIt->second.first : kCMTimeZero;
            if (auto* footage = dynamic_cast<QVFootage*>(instance);
                footage && !footage->getClip() && !(entry->getFlags() & 0x2))
                continue;
            if (pass == 2)
                info->target = dynamic_cast<QVBehavior*>(instance) ? initialTarget : nullptr;
            // Isolation of one element dragged within its own 3D scene is the
            // canvas's; the routine then only gives the scene back.
            if (info->sceneHas3DObjects && entryCount == 1 && node && node->getScene() == scene &&
                dynamic_cast<QVElement*>(node)) {
                endSuspension();
                return true;
            }

            // 9. Copy or use. A paste list kept by the board is never put
            // into a scene itself: an owned object is always copied.
            // A channel is never put anywhere: its value is taken over by
            // the target's channel, so it is used as it stands.
            bool copied = false;
            const bool valueOnly = dynamic_cast<QVChannelBase*>(instance) != nullptr;
            if (!valueOnly && ((entry->getFlags() & kQVPasteEntryOwnsObject) || (fromScene && fromScene != scene))) {
                QVFactory* factory = instance->getFactory();
                QVFactoryBase* made = factory ? factory->createCopy(instance, 8) : nullptr;
                auto* madeManipulator = dynamic_cast<QVObjectManipulator*>(made);
                if (!madeManipulator) {
                    delete made;
                    continue;
                }
                // A filter needs a scene node with room for it; the first
                // refusal of a drop beeps.
                if (dynamic_cast<QVEffect*>(made)) {
                    auto* holder = dynamic_cast<QVSceneNode*>(info->target);
                    if (!holder || holder->getEffects().size() >= 64) {
                        if (!beeped)
                            rt::Interaction::current().beep();
                        beeped = true;
                        delete made;
                        continue;
                    }
                }
                instance = made;
                manipulator = madeManipulator;
                node = dynamic_cast<QVSceneNode*>(made);
                copied = true;
                manipulator->renumberIDs(*idReMap, false);
                addedObjects->push_back(manipulator);
                if (node)
                    if (auto* source = dynamic_cast<QVSceneNode*>(entry->getInstance()))
                        node->copyLinkedIDs(*source, 0);
            } else if (manipulator && !fromScene) {
                addedObjects->push_back(manipulator);
            }
            auto discard = [&] {
                if (!copied)
                    return;
                addedObjects->erase(std::remove(addedObjects->begin(), addedObjects->end(), manipulator),
                                    addedObjects->end());
                delete instance;
            };

            // 10.1 Linked footage reuses an equal item of the scene.
            if (auto* footage = dynamic_cast<QVFootage*>(node);
                footage && (info->targetKinds & kQVDropReusesFootage) && (entry->getFlags() & 0x4)) {
                QVFootage* found = nullptr;
                for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>() && !found; ++it)
                    if (*it != footage && **it == *footage)
                        found = *it;
                if (found) {
                    discard();
                    (*idReMap)[instanceID] = found->getInstanceID();
                    continue;
                }
            }
            // 10.2 A linked object the scene already holds is reused.
            if (node && !dynamic_cast<QVFootage*>(node) && (entry->getFlags() & 0x4)) {
                QVSceneNode* found = nullptr;
                for (QVSceneNode* root : scene->getRootNodes())
                    if (root && root->getInstanceID() == instanceID && root->getName() == node->getName() &&
                        root->getFactory() == node->getFactory())
                        found = root;
                if (found) {
                    discard();
                    (*idReMap)[instanceID] = found->getInstanceID();
                    continue;
                }
            }

            // 10.4 Footage among other objects is a media item of the scene.
            if (auto* footage = dynamic_cast<QVFootage*>(node);
                footage && !allFootage && (entry->getFlags() & 0x2)) {
                scene->addNode(footage, QVLocalizedString("Undo Footage Import"), 0x11, false, nullptr);
                if (!footage->getScene() && !footage->getParent()) {
                    discard();
                    continue;
                }
                footage->deselect();
                scene->postNotification(0x10);
                continue;
            }

            // 11. Where the entry goes.
            QVObjectManipulator* target = info->target;
            const bool audio = dynamic_cast<QVAudioTrack*>(node) || dynamic_cast<QVAudioLayer*>(node);
            // Footage that is no media item of the scene is imported: it
            // becomes a layer (also when a target is set, unless it replaces).
            const bool footageToImport = dynamic_cast<QVFootage*>(node) != nullptr;
            if (target && !audio && (info->replace || !footageToImport)) {
                // 11.1 Onto the target.
                if (info->replace) {
                    performReplace(dynamic_cast<QVFootage*>(instance), info);
                    continue;
                }
                std::uint32_t dragFlags = (info->targetKinds & kQVDropKeepsDropTime) ? 5 : 1;
                if (entry->getFlags() & 0x8)
                    dragFlags |= 2;
                CMTime time = dropTime;
                if (node) {
                    const CMTime start = node->getRootChannel()->getTimeExtent().start;
                    time = (info->targetKinds & kQVDropClone)
                               ? start
                               : KW_CMTimeSaferAdd(KW_CMTimeSaferAdd(dropTime, start), entryOffset);
                }
                if (auto* transform = dynamic_cast<QVTransformNode*>(instance); transform && !fromScene)
                    placeDroppedObject(transform, *info, center, true, dragFlags);
                QVChannelBase* channel = info->channel;
                if (!channel)
                    channel = (info->reference ? info->reference : target)->getRootChannel();
                if (!target->performDragOperation(instance, channel, info->dragOperation, info->dropLocation,
                                                  static_cast<std::uint32_t>(entryCount), dragFlags, time)) {
                    discard();
                    continue;
                }
                if (auto* targetScene = dynamic_cast<QVScene*>(target->getScene());
                    entryCount == 1 && manipulator && manipulator->getSceneNode() && targetScene) {
                    targetScene->selectObject(manipulator, false, false);
                    scene->postNotification(0x20);
                }
                scene->postNotification((entry->getFlags() & 0x8) ? 0x0C : 0x10);
                continue;
            }
            if (!node) {
                discard();
                continue;
            }
            if (auto* footage = dynamic_cast<QVFootage*>(node)) {
                // 11.2 Footage becomes a layer.
                if (!clearedSelection) {
                    scene->clearSelection();
                    clearedSelection = true;
                }
                if (footage->getAudioTracks() > 1 || footage->getAllAudioChannels() >= 3)
                    info->layerChoice = -1;
                if (info->hasNoDropPoint())
                    info->position[0] = info->position[1] = 0.0f;
                std::uint32_t flags = (info->targetKinds & 0xF) | QVScene::kFootageRecordUndo;
                // The group: the target, the project's 360 layer for 360 media,
                // else the record's parent unless that is a 360 group.
                QVGroup* group = dynamic_cast<QVGroup*>(info->target);
                if (!group) {
                    const std::shared_ptr<FLClip>& clip = footage->getClip();
                    if (clip && clip->is360()) {
                        group = dynamic_cast<QVGroup*>(scene->getNode(scene->getFirst360LayerGroup()));
                        if (group)
                            scene->setActiveLayer(group);
                        flags |= QVScene::kFootage360Layer;
                    } else {
                        group = dynamic_cast<QVGroup*>(info->parent);
                        if (group && dropIs360Group(group))
                            group = nullptr;
                    }
                }
                if (scene->addFootageNode(footage, group, KWVector2<float>(info->position[0], info->position[1]),
                                          info->placeAtViewCenter, flags, workingDropTime, dropDuration,
                                          info->layerChoice, dynamic_cast<QVSceneNode*>(info->reference),
                                          entryCount > 1, info->camera)) {
                    if (!info->parent)
                        info->parent = scene->getActiveLayer();
                    scene->postNotification(0x30);
                    if (info->sequential) {
                        // One after another: a still takes the still duration.
                        const CMTime natural = footage->getNaturalDuration();
                        const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
                        const CMTime still =
                            preferences ? preferences->getDefaultStillDuration(frameDuration) : frameDuration;
                        workingDropTime = KW_CMTimeSaferAdd(
                            workingDropTime, CMTimeCompare(natural, frameDuration) > 0 ? natural : still);
                    }
                }
                continue;
            }

            // 11.3 Add or reorder.
            if (node->getScene() == scene && !(entry->getFlags() & 0x4)) {
                QVSceneNode* oldParent = node->getParent();
                if (info->parent) {
                    node->addToUndo(QVLocalizedString("Undo Reorder"), kQVUndoMove);
                    node->removeFromParent();
                    info->parent->addDescendantAfter(node, dynamic_cast<QVSceneNode*>(info->reference));
                } else {
                    if (auto* group = dynamic_cast<QVGroup*>(oldParent))
                        if (auto* transform = dynamic_cast<QVTransformNode*>(node))
                            group->transformToGlobal(transform);
                    scene->addNode(node, KWString(), QVScene::kAddNodeRecordUndo, false,
                                   dynamic_cast<QVSceneNode*>(info->reference));
                }
                if (oldParent)
                    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(oldParent->getRootChannel()))
                        root->recomputeTimeRangeFromChildren(true, true, true, true, false);
            } else {
                QVGroup* activeBefore = scene->getActiveLayer();
                std::uint32_t addFlags = QVScene::kAddNodeRecordUndo;
                if (info->parent && info->parent == activeBefore)
                    addFlags |= QVScene::kAddNodeIntoActiveLayer;
                if (pass == 2)
                    addFlags |= QVScene::kAddNodeKeepSelection2;
                if (!(info->targetKinds & kQVDropClone)) {
                    const CMTime start = node->getRootChannel()->getTimeExtent().start;
                    const CMTime shift = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(dropTime, start),
                                                           KW_CMTimeSaferAdd(start, entryOffset));
                    const KWTimeRange range(dropTime, dropDuration);
                    const bool fit = CMTimeCompare(dropDuration, kCMTimeZero) >= 0 &&
                                     !(dropDuration.flags & kCMTimeFlags_NegativeInfinity);
                    qvdragdetail::shiftAndTrimRecursive(node->getRootChannel(), shift, fit ? &range : nullptr,
                                                        frameDuration);
                }
                if (info->parent && info->parent != activeBefore) {
                    info->parent->addDescendantAfter(node, dynamic_cast<QVSceneNode*>(info->reference));
                    node->addToUndo(undoDescription, kQVUndoAddition);
                } else {
                    scene->addNode(node, undoDescription, addFlags, false,
                                   dynamic_cast<QVSceneNode*>(info->reference));
                }
                if (!node->getScene() && !node->getParent()) {
                    // Nothing took the node in.
                    discard();
                    continue;
                }
                if (auto* transform = dynamic_cast<QVTransformNode*>(node); transform && !fromScene)
                    placeDroppedObject(transform, *info, center, false, 0);
                if (!info->parent && scene->getActiveLayer() != activeBefore)
                    info->parent = scene->getActiveLayer();
            }
            if (pass == 1 && !dynamic_cast<QVAudioTrack*>(node)) {
                if (entryCount == 1) {
                    scene->selectObject(node, false, false);
                    scene->postNotification(0x30);
                } else {
                    scene->postNotification(0x10);
                }
            }
        }
    }

    // 14. The end.
    if (completion)
        completion();
    else
        endSuspension();
    return true;
}
