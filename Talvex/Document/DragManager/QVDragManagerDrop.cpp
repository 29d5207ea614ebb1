// Validation of a drop, the plain drop entry and the main drop routine.

#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDragManagerDetail.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVMissingFootageSearch.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QV32BitQuickTimeAlertController.h>
#include <Talvex/Document/QVImportGuesses.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVFactory.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWQuat.h>

#include <runtime/Interaction.h>
#include <runtime/Pasteboard.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The kinds below are recognised by the id of the object's factory, through dropFactoryIs, and not
// by dynamic_cast. An id that stops matching raises no error: the object simply falls through to
// the rules for the other kinds, so a change here alters validation, shape flags and selection
// together.
const KWUUID kDropReplicatorClass{0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au};
const KWUUID kDropEmitterClass{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u};
const KWUUID kDropShapeClass{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u};
const KWUUID kDropImageMaskClass{0x0DCC884Cu, 0x286F11D8u, 0xAB08000Au, 0x9598188Au};
const KWUUID kDropAbsorbingClass{0x8B8DF2B5u, 0xB33D11D7u, 0xAB890003u, 0x9366FB58u};

// Answers false for a null object and for one without a factory, so callers can pass an optional
// target straight in.
bool dropFactoryIs(const QVFactoryBase* object, const KWUUID& kind)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->isKindOfClass(kind);
}

// A place that isn't set counts as unlocked; validateDrop passes both the target and the parent
// without testing them first.
bool dropIsLocked(QVObjectManipulator* object) { return object && object->isLocked(true); }

// Accepts null and nodes that aren't groups, and answers false for them, which lets callers walk
// up a parent chain or pass an unset parent.
bool dropIs360Group(const QVSceneNode* node)
{
    const auto* group = dynamic_cast<const QVGroup*>(node);
    return group && group->getDimensionType() == QVGroup::kDimension360;
}

// An empty list counts as all footage here, whereas examinePasteList leaves every flag false for
// an empty list. A null entry, or one without an object, makes the answer false.
bool dropListIsAllFootage(const QVPasteList& list)
{
    bool allFootage = true;
    for (const auto& entry : list.getEntries())
        allFootage = allFootage && entry && dynamic_cast<QVFootage*>(entry->getInstance());
    return allFootage;
}

/// What every dropped entry's time is read against.
struct DropTimes {
    QVScene* scene = nullptr;
    CMTime frameDuration;
    CMTime stillDuration;
    bool allFootage = true;
};

// Works out the durations once per list, so that computeOffsets and computeDropRange measure
// entries by the same rules. Without a scene the frame lasts 1/30 second, and without preferences
// a still lasts one frame.
DropTimes dropTimesOf(const QVPasteList& list, QVScene* scene)
{
    DropTimes times;
    times.scene = scene;
    times.frameDuration = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    times.stillDuration = preferences ? preferences->getDefaultStillDuration(times.frameDuration) : times.frameDuration;
    // The project's length wins over the default still duration when the preference asks for it.
    // Both a scene and the preferences are needed, otherwise the value set above stays.
    if (scene && preferences && preferences->getUseProjectDurationForStills())
        times.stillDuration = scene->getTimeRange().duration;
    times.allFootage = dropListIsAllFootage(list);
    return times;
}

/// The span an entry's node takes in a drop (a still from a file lasts the
/// still duration, an object of no length the project's), or nothing for
/// footage that goes in as a media item beside other objects.
std::optional<KWTimeRange> droppedExtent(const QVPasteEntry& entry, QVSceneNode& node, const DropTimes& times)
{
    // Such footage takes no time in the drop. Its condition matches the one in
    // addFootageAsMediaItem, which later adds the same entries to the scene without making a
    // layer; if the two differ, the announced range no longer fits what is dropped.
    if (dynamic_cast<QVFootage*>(&node) && !times.allFootage && (entry.getFlags() & 0x2))
        return std::nullopt;
    // The extent's start is kept as it is; only the duration is replaced below. With a frame of
    // 1/30 second and a still duration of 10 seconds, a qualifying entry that lasts 0 or 1/30
    // second comes out as 10 seconds, while one of 2 seconds stays at 2.
    KWTimeRange extent = node.getRootChannel()->getTimeExtent();
    if (!(entry.getFlags() & 0x2) && (node.getNaturalDurationFlags() & 0x6) &&
        (CMTimeCompare(extent.duration, kCMTimeZero) == 0 || CMTimeCompare(extent.duration, times.frameDuration) == 0))
        extent.duration = times.stillDuration;
    // Runs after the still rule, so it catches what is still without length: entries the still
    // rule doesn't cover, or a still duration that is itself zero.
    if (CMTimeCompare(extent.duration, kCMTimeZero) == 0 && times.scene)
        extent.duration = times.scene->getTimeRange().duration;
    return extent;
}

} // namespace

// --- What a paste list holds -----------------------------------------------------------------

void QVDragManager::examinePasteList(const QVPasteList* list)
{
    // The flags describe one list at a time, so they are cleared before the early return; a null
    // or empty list must not leave the answers of the previous one behind.
    _pastingOnlyAudioTracks = _pastingOnlyLightsOrCameras = _pastingOnlyFootage = false;
    if (!list || list->getEntries().empty())
        return;
    // Each answer starts true and is lost at the first entry of another kind. A null object
    // matches none of the casts and so clears all three.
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

// Narrows the flags for one more object: it can clear them but never sets one, so it has to follow
// a step that set them. A group keeps the lights-or-cameras flag, although examinePasteList would
// clear it for a group, and the footage flag isn't touched.
void QVDragManager::examineForConversion(QVFactoryBase* object)
{
    if (!dynamic_cast<QVAudioTrack*>(object))
        _pastingOnlyAudioTracks = false;
    if (!dynamic_cast<QVLight*>(object) && !dynamic_cast<QVCamera*>(object) && !dynamic_cast<QVGroup*>(object))
        _pastingOnlyLightsOrCameras = false;
}

// Fills offsets with one pair per library path: the shift that brings the group's earliest start
// to zero, and its longest duration. Entries without a path share the empty key. If center is
// given, it also receives the middle of the box around the transform nodes' positions, or zero
// when there are none.
void QVDragManager::computeOffsets(Offsets& offsets, const QVPasteList& list, const QVDropTargetInfo& info,
                                   double center[3])
{
    QVScene* scene = info.scene;
    // The still duration; 2. all footage?
    const DropTimes times = dropTimesOf(list, scene);
    // Per entry.
    std::vector<KWString> order;
    bool haveBox = false;
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (const auto& entry : list.getEntries()) {
        auto* node = entry ? dynamic_cast<QVSceneNode*>(entry->getInstance()) : nullptr;
        if (!node)
            continue;
        // This comes before the extent test, so a transform node counts towards the centre even
        // when droppedExtent gives it no time of its own.
        if (center)
            if (auto* transform = dynamic_cast<QVTransformNode*>(node)) {
                // A node fresh from the pasteboard has no scene, so it borrows the target scene
                // while its translation is read and gives it back at once. Leaving the scene set
                // would break the later tests that take a null scene to mean a new object.
                const bool lent = !transform->getScene() && scene;
                if (lent)
                    transform->setScene(scene);
                KWVector3<double> t;
                transform->getTranslation(&t, kCMTimeZero);
                if (lent)
                    transform->setScene(nullptr);
                const double p[3] = {t.x, t.y, t.z};
                for (int k = 0; k < 3; ++k) {
                    // The first node sets both corners. Starting from the zeros instead would pull
                    // the origin into every box and shift the centre.
                    low[k] = haveBox ? std::min(low[k], p[k]) : p[k];
                    high[k] = haveBox ? std::max(high[k], p[k]) : p[k];
                }
                haveBox = true;
            }
        const std::optional<KWTimeRange> dropped = droppedExtent(*entry, *node, times);
        if (!dropped)
            continue;
        const KWTimeRange extent = *dropped;
        const KWString key = entry->getLibraryPath() ? *entry->getLibraryPath() : KWString();
        // Offsets are stored as negated starts. For starts at 2 and 5 seconds under one path the
        // values are -2 and -5; the greater, -2, is kept, so the first object lands on the drop
        // time and the second 3 seconds after it.
        const CMTime minusStart = CMTimeMultiply(extent.start, -1);
        auto it = offsets.find(key);
        if (it == offsets.end()) {
            offsets[key] = {minusStart, extent.duration};
            // The map sorts its keys by path, so the order of first appearance is kept apart for
            // the sequential pass.
            order.push_back(key);
        } else {
            if (CMTimeCompare(minusStart, it->second.first) > 0)
                it->second.first = minusStart;
            if (CMTimeCompare(extent.duration, it->second.second) > 0)
                it->second.second = extent.duration;
        }
    }
    // Sequential: one after another, in order of first appearance.
    if (info.sequential && !offsets.empty()) {
        // Each path starts where the one before it ends. Take A with start 0 and duration 4, then
        // B with start 1 and duration 6: A keeps offset 0, B gets -1 + 4 = 3, so B's start of 1
        // lands at 4.
        CMTime running = kCMTimeZero;
        for (const KWString& key : order) {
            auto& times = offsets[key];
            times.first = KW_CMTimeSaferAdd(times.first, running);
            running = KW_CMTimeSaferAdd(running, times.second);
        }
    }
    // The centre.
    if (center)
        for (int k = 0; k < 3; ++k)
            center[k] = haveBox ? (low[k] + high[k]) * 0.5 : 0.0;
}

// Stops at the first entry that holds a light or a camera, so at most one of the two counts
// becomes 1. They tell which kind was met first and are not totals. Either output pointer may be
// null.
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
            // The whole subtree is walked with an explicit stack, so a camera or light nested
            // several groups deep is still found.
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
            // A group with both kinds is reported as a light. A group with neither continues the
            // outer loop, so later entries still get their turn.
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

const KWUUID kDropTextLayerClass{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};

// One placement shared by all drag managers of the process. Until setTextLayerPlacement fills it
// the callbacks are unset, which is why each use tests its callback first.
QVDragManager::TextLayerPlacement& dropTextLayerPlacement()
{
    static QVDragManager::TextLayerPlacement placement;
    return placement;
}

/// Keeps the placement from being recorded as animation; restores on every
/// way out.
class DropPlacementSwitches {
public:
    // Reads the old values in the initialiser list, before the body changes them. That relies on
    // the member order: _settings has to be declared ahead of _animate, which is read through it.
    // A null scene leaves just the recording switch to handle.
    explicit DropPlacementSwitches(QVScene* scene)
        : _settings(scene ? &scene->getSettings() : nullptr),
          _animate(_settings && _settings->getAnimateFlag()), _suppressed(QVCoreGlobals::isRecordingSuppressed())
    {
        if (_settings)
            _settings->setAnimateFlag(false);
        QVCoreGlobals::setRecordingSuppressed(true);
    }
    // Puts back the remembered values instead of plain defaults, so nested use works: an inner
    // object returns to the suppressed state that an outer one set up.
    ~DropPlacementSwitches()
    {
        if (_settings)
            _settings->setAnimateFlag(_animate);
        QVCoreGlobals::setRecordingSuppressed(_suppressed);
    }
    // A copy would restore the switches a second time, possibly after other code has changed them.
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
    // Translation and rotation are read at readTime but written at the scene's current time. The
    // caller picks readTime: the current time for a drop onto a target, zero for a loose one.
    KWVector3<double> t, r;
    node->getTranslation(&t, readTime);
    node->getRotation(&r, readTime);
    // Without a drop point, and without a request for the view centre, the point is the centre of
    // the dropped objects. With no camera turn the sum below then gives back each node's own
    // translation, so nothing moves.
    KWVector3<double> p(center[0], center[1], center[2]);
    if (info.placeAtViewCenter)
        p = KWVector3<double>(0, 0, 0);
    else if (!info.hasNoDropPoint())
        p = KWVector3<double>(info.position[0], info.position[1], 0);
    KWVector3<double> a(0, 0, 0);
    // The alignment is left out for a group that locks to the camera, as well as when there is no
    // camera. The angles then stay zero and the quaternion turns nothing.
    if (!(lockGroup && lockGroup->shouldLockToCamera(false)) && info.camera) {
        KWVector3<double> aligned = p;
        scene->getAlignToCameraTransform(info.camera, p, &aligned, &a);
        p = aligned;
    }
    KWQuat<double> q;
    q.setEulerAngles(a.x, a.y, a.z, kRotationOrderZXY);
    // Keeping each node's offset from the common centre preserves the layout of a multiple drop.
    // With centre (10, 0, 0), a node at (30, 0, 0) and a drop at (100, 50) without camera, the
    // offset is 20 and the node ends at (120, 50, 0).
    const double d[3] = {t.x - center[0], t.y - center[1], t.z - center[2]};
    const double u[3] = {q.x, q.y, q.z};
    const double w = q.w;
    // The next lines rotate d by the quaternion in vector form, with u as its vector part and w as
    // its scalar part. For no turn, w is 1 and u is zero, so v equals d.
    const double dot = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const double cross[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2], u[0] * d[1] - u[1] * d[0]};
    const double norm = w * w + u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    double v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = ((2 * w * w - 1) * d[k] + 2 * dot * u[k] + 2 * w * cross[k]) / norm;
    const CMTime now = scene->getCurrentTime();
    // Writes at the current time would become keyframes while recording is on, so the caller has
    // to hold a DropPlacementSwitches object around this function.
    node->setTranslation(p.x + v[0], p.y + v[1], p.z + v[2], now);
    node->setRotation(r.x + a.x, r.y + a.y, r.z + a.z, now);
}

} // namespace

void QVDragManager::setTextLayerPlacement(TextLayerPlacement placement)
{
    dropTextLayerPlacement() = std::move(placement);
}

// Runs after placeDroppedObject in addDroppedNode. That method leaves an object without a drop
// point where it was, and this one then gives a text layer its position. Other kinds of layers,
// and drops without a scene, are left alone.
void QVDragManager::placeAddedTextLayer(QVSceneNode& layer, const QVDropTargetInfo& info)
{
    QVScene* scene = info.scene;
    const TextLayerPlacement& text = dropTextLayerPlacement();
    if (!scene || !dropFactoryIs(&layer, kDropTextLayerClass))
        return;
    // A drop within 0.00001 of the origin on both axes is handled like one without a point.
    const bool nearOrigin = std::abs(info.position[0]) < 1e-5 && std::abs(info.position[1]) < 1e-5;
    if (info.hasNoDropPoint() || nearOrigin)
        if (auto* transform = dynamic_cast<QVTransformNode*>(&layer); transform && text.paragraphWidth) {
            // Left of the centre by half its width, and half the scene's
            // height up.
            const double width = text.paragraphWidth(layer);
            KWRect<double> bounds(0, 0, -1, -1);
            scene->getBounds(&bounds, QVRenderState(scene->getCurrentTime()));
            const double aspect = scene->getPixelAspectRatio();
            // The width is divided by the pixel aspect ratio, with 1 used when the ratio isn't
            // positive. A width of 400 at ratio 1 in bounds 1080 high gives the position (-200,
            // 540).
            transform->setTranslation(width * (1.0 / (aspect > 0 ? aspect : 1.0)) * -0.5, bounds.height * 0.5,
                                      scene->getCurrentTime());
        }
    if (text.layoutMethod && text.centerAnchorPoint && text.layoutMethod(layer) == 1)
        text.centerAnchorPoint(layer);
}

// Places a node of the drop either for a target (before the target takes it in) or loose (after it
// got its parent). The order matters in the loose case, because the parent group decides about
// camera locking and the change to local coordinates.
void QVDragManager::placeDroppedObject(QVTransformNode* node, const QVDropTargetInfo& info, const double center[3],
                                       bool ontoTarget, std::uint32_t dragFlags)
{
    QVScene* scene = info.scene;
    if (!node || !scene)
        return;
    // Declared before the first write, so each return below restores the switches.
    const DropPlacementSwitches switches(scene);
    node->setDefaultTranslation(0, 0, 0);
    if (ontoTarget) {
        // Cameras, masks and shapes with drag flag 0x10 keep their own position on a target. The
        // flag comes from shapeDropFlags, so it has to be worked out before this call.
        if (dynamic_cast<QVCamera*>(node) || node->isMask() ||
            (dynamic_cast<QVRotoshape*>(node) && (dragFlags & 0x10)))
            return;
        if (dropFactoryIs(node, kDropTextLayerClass) && dropTextLayerPlacement().centerAnchorPoint)
            dropTextLayerPlacement().centerAnchorPoint(*node);
        dropPlaceAt(node, info, center, scene, dynamic_cast<QVGroup*>(info.target), scene->getCurrentTime());
        return;
    }
    auto* parentGroup = dynamic_cast<QVGroup*>(node->getParent());
    if (info.hasNoDropPoint() || dynamic_cast<QVCamera*>(node)) {
        // A camera keeps its view and isn't moved to the drop point; it is just converted into the
        // space of the group that now holds it.
        if (dynamic_cast<QVCamera*>(node) && parentGroup)
            parentGroup->transformToLocal(node);
        return;
    }
    dropPlaceAt(node, info, center, scene, parentGroup, kCMTimeZero);
    // dropPlaceAt skipped the camera alignment for a locked group, so the node is converted into
    // the group's space here instead.
    if (parentGroup && parentGroup->shouldLockToCamera(false))
        parentGroup->transformToLocal(node);
}

// --- Validation ------------------------------------------------------------------------------

/// What validating a drop learns from the paste list's entries: the answer
/// they agree on and how many of them are of each kind.
struct QVDragManager::DropValidation {
    /// The number of entries.
    std::uint32_t n = 0;
    // Copied once from the scene's settings, so each entry is judged against the same project
    // state.
    bool project360 = false;
    // The answer shared by the entries. It has a meaning only when haveCommon is set, since 0 also
    // stands for an entry that gave no answer.
    std::uint32_t common = 0;
    bool haveCommon = false;
    // These three are compared with n in dropEntriesAgree: one of them has to cover the whole list
    // for the drop to be accepted.
    std::uint32_t plainAdditions = 0, targetAnswers = 0, moves3D = 0;
    std::uint32_t footageCount = 0, videoFootage = 0, audioFootage = 0, multiLayerFootage = 0, audioTotal = 0;
    std::uint32_t masks = 0, masklessShapes = 0, newSequences = 0;
    // Borrowed from the paste list. addFootageDropMenu hands it on to _dropMenuFootage and uses it
    // for the list of layers.
    QVFootage* lastFootage = nullptr;
};

// Returns the drag operation for the current place, or 0 for a refusal, and fills info with the
// ranges, contents and item count that the views use. It also rebuilds the drop menu, so each call
// replaces the menu and flags of the one before.
std::uint32_t QVDragManager::validateDrop(rt::Pasteboard& board, QVDropTargetInfo* info)
{
    if (!info)
        return 0;
    // The conversion starts; the menu and the flags start empty.
    convertPasteboard(board, false);
    clearDropMenu();
    _undoSet = false;
    info->contents = 0;
    // Plain file names still being converted, and locked targets, take no
    // drop.
    if (isConvertingPasteboard() && _convertingFilenames)
        return 0;
    // Both places count: a locked parent refuses the drop even when the target itself is open.
    if (dropIsLocked(info->target) || dropIsLocked(info->parent))
        return 0;
    std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(board);
    if (!list)
        return 0;
    examinePasteList(list.get());
    // computeDropRange adds to this range instead of setting it, so it must be zeroed for each
    // validation; otherwise durations would pile up while the pointer moves.
    info->dropRange = KWTimeRange(kCMTimeZero, kCMTimeZero);
    info->itemCount = static_cast<std::int32_t>(list->getEntries().size());
    computeDropRange(*list, *info);
    // A rig offers its own drop menu for parameters dropped on it; the views
    // draw its drop with the range as for any other.
    if (auto* rig = dynamic_cast<QVRig*>(info->target))
        if (const std::uint32_t answer = rig->overrideDragManagerValidate(*this, *list, *info))
            return answer;

    DropValidation tally;
    tally.n = static_cast<std::uint32_t>(list->getEntries().size());
    QVSceneSettings* settings = info->scene ? &info->scene->getSettings() : nullptr;
    tally.project360 = settings && settings->is360Project();
    // The order counts: the entries fill the tally first, and only then can dropEntriesAgree
    // compare its counters with the number of entries.
    if (!validateDropEntries(*list, *info, tally) || !dropEntriesAgree(*info, tally))
        return 0;
    std::uint32_t common = tally.common;
    offerDropReplace(*info, tally, common);
    // A replacement has a single meaning, so it returns before the menus are built and keeps its
    // target, which the replace step needs.
    if (info->contents & kQVDropContentsReplaces)
        return common;
    // The shape menu goes first; the footage menu is tried only when the target and the shapes
    // didn't claim the menu.
    if (!addShapeDropMenu(*info, tally, common))
        addFootageDropMenu(*info, tally);
    // Plain additions go beside the target, not onto it.
    if (tally.plainAdditions > 0 && !(info->contents & kQVDropContentsReplaces))
        info->target = nullptr;
    info->itemCount = static_cast<std::int32_t>(tally.n);
    return common;
}

// Fills three durations in different ways. Three files of 4, 6 and 5 seconds have no library path
// and share one key, so dropRange and compositeDuration get 6, while sequentialDuration adds the
// files up to 15.
void QVDragManager::computeDropRange(const QVPasteList& list, QVDropTargetInfo& info)
{
    Offsets offsets;
    computeOffsets(offsets, list, info, nullptr);
    info.compositeDuration = kCMTimeZero;
    for (const auto& [key, times] : offsets) {
        // The range starts at the greatest offset, and at no less than the zero that validateDrop
        // put there.
        if (CMTimeCompare(info.dropRange.start, times.first) < 0)
            info.dropRange.start = times.first;
        // Adds up the groups, while compositeDuration keeps the longest. Two library paths of 4
        // and 6 seconds give 10 here and 6 there.
        info.dropRange.duration = KW_CMTimeSaferAdd(info.dropRange.duration, times.second);
        info.compositeDuration = CMTimeMaximum(info.compositeDuration, times.second);
    }
    // One after another, as a sequential drop lays them: footage (the
    // dropped files) each in its own turn, whatever library path it has
    // (files have none), the other objects by library item as the offsets
    // group them.
    const DropTimes times = dropTimesOf(list, info.scene);
    std::map<KWString, CMTime> items;
    info.sequentialDuration = kCMTimeZero;
    for (const auto& entry : list.getEntries()) {
        auto* node = entry ? dynamic_cast<QVSceneNode*>(entry->getInstance()) : nullptr;
        // Uses the same measure as computeOffsets, so stills and objects without length count with
        // their replaced durations here too.
        const std::optional<KWTimeRange> extent = node ? droppedExtent(*entry, *node, times) : std::nullopt;
        if (!extent)
            continue;
        if (dynamic_cast<QVFootage*>(node)) {
            info.sequentialDuration = KW_CMTimeSaferAdd(info.sequentialDuration, extent->duration);
            continue;
        }
        const KWString key = entry->getLibraryPath() ? *entry->getLibraryPath() : KWString();
        auto it = items.find(key);
        // Objects of one library item play together, so the item counts once with its longest
        // member: members of 3 and 5 seconds add 5 to the sum.
        if (it == items.end())
            items.emplace(key, extent->duration);
        else
            it->second = CMTimeMaximum(it->second, extent->duration);
    }
    for (const auto& [key, duration] : items)
        info.sequentialDuration = KW_CMTimeSaferAdd(info.sequentialDuration, duration);
}

// Runs three steps per entry, in a fixed order: the target's own answer, the classification that
// may cancel it, and the fallback for scene nodes that got none. One refused entry refuses the
// whole drop.
bool QVDragManager::validateDropEntries(const QVPasteList& list, QVDropTargetInfo& info, DropValidation& tally)
{
    for (const auto& entry : list.getEntries()) {
        QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
        if (!object)
            return false;
        std::uint32_t answer = targetDropAnswer(info, *object, tally);
        if (!classifyDropEntry(info, *object, answer, tally) || !checkDroppedSceneNode(info, *object, answer, tally))
            return false;
        // Every entry that answers must answer the same.
        if (!tally.haveCommon) {
            // An entry with answer 0 before the first real answer is passed over here, but it
            // raises neither of the counters that dropEntriesAgree compares, so the drop still
            // fails there. After a common answer is known, a 0 fails at once as a mismatch.
            if (answer != 0) {
                tally.common = answer;
                tally.haveCommon = true;
            }
        } else if (answer != tally.common) {
            return false;
        }
    }
    return true;
}

// Asks the target what it would do with the object and counts each answer that isn't 0. It returns
// 0 without asking when there is no target or when the shape counts as loose, which leaves the
// decision to checkDroppedSceneNode.
std::uint32_t QVDragManager::targetDropAnswer(QVDropTargetInfo& info, QVFactoryBase& object,
                                              DropValidation& tally) const
{
    if (!info.target)
        return 0;
    auto* shape = dynamic_cast<QVRotoshape*>(&object);
    // A shape style is not a loose shape: the target answers whether it
    // takes its look.
    const bool looseShape = shape && !shape->isMask() && !shape->isStyle() && !info.fromLayerList &&
                            !dynamic_cast<QVGroup*>(info.target);
    if (looseShape)
        return 0;
    // An explicit channel has priority; otherwise the root channel of the reference is used, and
    // that of the target if there is no reference. dropOntoTarget chooses in the same way, so that
    // the drop reaches the channel that was validated.
    QVChannelBase* channel = info.channel;
    if (!channel)
        channel = (info.reference ? info.reference : info.target)->getRootChannel();
    std::uint32_t result = 0;
    // The target may change dropLocation through the pointer, and the later checks and menus read
    // the changed value.
    info.target->allowDrag(&object, channel, info.dragOperation, &result, &info.dropLocation, tally.n);
    if (result != 0)
        ++tally.targetAnswers;
    return result;
}

// Records what kind of content the entry is, in info.contents and the tally. It returns false only
// for entries that can't be dropped at this place, and it may reset answer to 0 when a group
// doesn't fit the 360 state of its place.
bool QVDragManager::classifyDropEntry(QVDropTargetInfo& info, QVFactoryBase& object, std::uint32_t& answer,
                                      DropValidation& tally) const
{
    QVFactoryBase* const entryObject = &object;
    auto* node = dynamic_cast<QVSceneNode*>(entryObject);
    auto* shape = dynamic_cast<QVRotoshape*>(entryObject);
    auto* footage = dynamic_cast<QVFootage*>(entryObject);
    if (shape) {
        if (shape->isMask())
            ++tally.masks;
        else if (!shape->hasMasks())
            ++tally.masklessShapes;
    }
    // Footage whose file is missing isn't counted here and falls through to the plain scene node
    // case. It therefore can't make up a footage menu or a replacement, since footageCount stays
    // below n.
    if (footage && !footage->getIsFileMissing()) {
        ++tally.footageCount;
        tally.lastFootage = footage;
        if (footage->getLayers() > 0) {
            info.contents |= kQVDropContentsFootage | kQVDropContentsVisual;
            ++tally.videoFootage;
            if (footage->getLayers() != 1)
                ++tally.multiLayerFootage;
        }
        if (const std::int32_t tracks = footage->getAudioTracks(); tracks > 0) {
            info.contents |= kQVDropContentsFootage | kQVDropContentsAudio;
            ++tally.audioFootage;
            const std::uint32_t channels = footage->getAudioChannels(0);
            tally.audioTotal += tracks > 1 ? static_cast<std::uint32_t>(tracks) : (channels >= 2 ? channels : 0);
        }
        // Footage with neither layers nor tracks is still marked as footage, but as neither visual
        // nor audio.
        if (footage->getLayers() <= 0 && footage->getAudioTracks() <= 0)
            info.contents |= kQVDropContentsFootage;
        // Only sequences from outside the target scene count, because the choice between a
        // sequence and stills is one made at import.
        if (footage->getScene() != info.scene && footage->getClip() && footage->getClip()->isImageSequence())
            ++tally.newSequences;
    } else if (dynamic_cast<QVAudioTrack*>(entryObject)) {
        info.contents |= kQVDropContentsSceneObjects | kQVDropContentsAudio;
    } else if (auto* group = dynamic_cast<QVGroup*>(entryObject)) {
        info.contents |= kQVDropContentsSceneObjects | kQVDropContentsVisual;
        // Two mismatches cancel the answer: a 360 group onto any target, and a group that isn't
        // 360 dropped loose into a 360 project. checkDroppedSceneNode then refuses both.
        if ((dropIs360Group(group) && info.target) || (tally.project360 && !dropIs360Group(group) && !info.target))
            answer = 0;
    } else if (dynamic_cast<QVCamera*>(entryObject) || dynamic_cast<QVLight*>(entryObject)) {
        // The whole chain of parents is searched, so a camera or light is refused even when the
        // 360 group is several levels above the target.
        for (QVSceneNode* up = info.target ? info.target->getSceneNode() : nullptr; up; up = up->getParent())
            if (dropIs360Group(up))
                return false;
        info.contents |= kQVDropContentsSceneObjects;
    } else if (node) {
        info.contents |= kQVDropContentsSceneObjects | kQVDropContentsVisual;
    } else if (dynamic_cast<QVEffect*>(entryObject) || dynamic_cast<QVBehavior*>(entryObject)) {
        info.contents |= dynamic_cast<QVEffect*>(entryObject) ? kQVDropContentsFilters : kQVDropContentsBehaviors;
        // A filter or behaviour that its target turned down can't fall back to lying loose in the
        // scene, as a scene node may.
        if (answer == 0 && info.target)
            return false;
    } else if (answer == 0 && info.target) {
        return false;
    }
    return true;
}

// Decides for scene nodes the target gave no answer for. It either refuses, or sets the answer and
// raises the matching counter; if it does neither, the entry counts nowhere and dropEntriesAgree
// turns the drop down.
bool QVDragManager::checkDroppedSceneNode(QVDropTargetInfo& info, QVFactoryBase& object, std::uint32_t& answer,
                                          DropValidation& tally) const
{
    auto* node = dynamic_cast<QVSceneNode*>(&object);
    if (!node || answer != 0)
        return true;
    const bool footage = dynamic_cast<QVFootage*>(node) != nullptr;
    // Matches the test in isolatesIn3DScene: a single element that already belongs to this scene.
    // If the two conditions drift apart, validation promises one thing and the drop does another.
    if (info.sceneHas3DObjects && dynamic_cast<QVElement*>(node) && tally.n == 1 && node->getScene() == info.scene) {
        answer = kQVDragOpLinkOther;
        ++tally.moves3D;
        return true;
    }
    // Footage is excepted because it can be imported as a layer beside a target that doesn't take
    // it in itself.
    if (!footage && info.target)
        return false;
    if (tally.project360 && dynamic_cast<QVGroup*>(node) && !dropIs360Group(node))
        return false;
    if (!info.target) {
        // Simulation groups of the second particle kind and rig widgets
        // are made where they belong, never dropped loose; a 360 group
        // takes none of the kinds that would have to be drawn flat in it.
        if (dropFactoryIs(node, kDropAbsorbingClass) || dynamic_cast<QVRigWidget*>(node))
            return false;
        if (dropIs360Group(info.parent) &&
            (dynamic_cast<QVGroup*>(node) || dropFactoryIs(node, kDropTextLayerClass) ||
             dynamic_cast<QVRotoshape*>(node) || dropFactoryIs(node, kDropEmitterClass) ||
             dropFactoryIs(node, kDropReplicatorClass)))
            return false;
    }
    // A node that is already in a scene needs a parent or reference to go to. Groups and audio
    // tracks may do without when the drop location is 2.
    if (!footage && node->getScene() && !info.parent && !info.reference &&
        !((dynamic_cast<QVGroup*>(node) || dynamic_cast<QVAudioTrack*>(node)) && info.dropLocation == 2))
        return false;
    // On the canvas only footage and image generators are copied where they
    // land; any other node goes by whether it is new.
    const bool copyTest =
        footage || dynamic_cast<QVImageGenerator*>(node) || !(info.targetKinds & kQVDropOntoCanvas);
    const bool attachmentTarget = dynamic_cast<QVEffect*>(info.target) || dynamic_cast<QVBehavior*>(info.target) ||
                                  dynamic_cast<QVEffect*>(info.reference) ||
                                  dynamic_cast<QVBehavior*>(info.reference);
    // Footage onto a generator, a shape, a camera, a light or a text layer
    // is no copy beside it.
    QVObjectManipulator* target = info.target;
    const bool objectTarget = target && (dynamic_cast<QVImageGenerator*>(target) ||
                                         dynamic_cast<QVRotoshape*>(target) || dynamic_cast<QVCamera*>(target) ||
                                         dynamic_cast<QVLight*>(target) || dropFactoryIs(target, kDropTextLayerClass));
    const bool copyable = node->canCopy() && !node->isMask() && !attachmentTarget && !objectTarget;
    const bool anyPlace = info.reference || info.parent || info.target;
    // The object's scene node is tested, since the target or reference may be something attached
    // to a node; a null object is no mask.
    auto isMaskNode = [](QVObjectManipulator* object) {
        return object && object->getSceneNode() && object->getSceneNode()->isMask();
    };
    const bool maskPlace = isMaskNode(info.target) || isMaskNode(info.reference);
    // The last two tests keep a node from being dropped beside or into itself.
    if (copyTest && copyable && anyPlace && !maskPlace && info.parent != node && info.reference != node) {
        answer = kQVDragOpCopy;
        ++tally.plainAdditions;
    } else if (!node->getScene() && !node->isMask() && !info.target) {
        answer = kQVDragOpCopy;
        ++tally.plainAdditions;
    }
    return true;
}

// The final test on the whole list. Mixed drops fail here even when each entry was accepted by
// itself: with n = 3, two plain additions and one target answer leave both counters below 3.
bool QVDragManager::dropEntriesAgree(const QVDropTargetInfo& info, const DropValidation& tally) const
{
    const std::uint32_t n = tally.n;
    // Every entry must agree in kind.
    if (!(tally.moves3D == n || tally.plainAdditions == n || tally.targetAnswers == n))
        return false;
    // Sound-only media onto a place for pictures, and pictures without
    // sound onto a place for sound (an element or a camera takes no sound,
    // an audio track or a camera no pictures, whatever the view takes).
    const std::uint32_t kinds = info.targetKinds;
    QVObjectManipulator* target = info.target;
    const bool camera = dynamic_cast<QVCamera*>(target) != nullptr;
    if ((kinds & (kQVDropVisualOnly | kQVDropVisualAndAudio)) && tally.audioFootage == n && tally.videoFootage == 0 &&
        (!(kinds & (kQVDropAudioOnly | kQVDropVisualAndAudio)) || dynamic_cast<QVElement*>(target) || camera))
        return false;
    if ((kinds & (kQVDropAudioOnly | kQVDropVisualAndAudio)) && tally.videoFootage == n && tally.audioFootage == 0 &&
        (!(kinds & (kQVDropVisualOnly | kQVDropVisualAndAudio)) || dynamic_cast<QVAudioTrack*>(target) || camera))
        return false;
    // The audio rows take no layers either: only sound goes there.
    if ((kinds & kQVDropAudioOnly) && !(kinds & kQVDropVisualAndAudio) && (info.contents & kQVDropContentsVisual) &&
        !(info.contents & kQVDropContentsAudio))
        return false;
    return true;
}

// Changes a single footage drop into a replacement by setting the contents flag and the link
// operation. Both counts have to be 1, so missing footage, several files and other objects never
// replace anything.
void QVDragManager::offerDropReplace(QVDropTargetInfo& info, const DropValidation& tally, std::uint32_t& common) const
{
    if (tally.footageCount != tally.n || tally.n != 1)
        return;
    // One picture onto an element that may change its media (a drop zone
    // always may), or one sound onto an audio track where the view lets
    // media be replaced.
    auto* element = dynamic_cast<QVImageElement*>(info.target);
    const bool mayReplace = info.targetKinds & kQVDropMayReplace;
    // A reference means the drop goes beside something, so no picture is replaced then.
    const bool picture = element && (element->isDropZone() || mayReplace) && tally.videoFootage == 1 && !info.reference;
    const bool sound = dynamic_cast<QVAudioTrack*>(info.target) && mayReplace && tally.audioFootage == 1;
    if (picture || sound) {
        info.contents |= kQVDropContentsReplaces;
        common = kQVDragOpLink;
    }
}

// Offers the choice between keeping a shape or mask as it is and converting it. True means the
// target was a case for this menu, even if no item was added, and it keeps validateDrop from
// trying the footage menu.
bool QVDragManager::addShapeDropMenu(const QVDropTargetInfo& info, const DropValidation& tally, std::uint32_t common)
{
    const std::uint32_t n = tally.n;
    const QVFactory* targetFactory = info.target ? info.target->getFactory() : nullptr;
    auto targetIs = [&](const KWUUID& kind) { return targetFactory && targetFactory->isKindOfClass(kind); };
    const KWUUID& kReplicator = kDropReplicatorClass;
    const KWUUID& kEmitter = kDropEmitterClass;
    const bool singleShape = n == 1 && (tally.masklessShapes == 1 || tally.masks == 1);
    auto* targetElement = dynamic_cast<QVElement*>(info.target);
    if (info.target && (dynamic_cast<QVGroup*>(info.target) || targetIs(kReplicator) || targetIs(kEmitter)) &&
        targetElement && targetElement->acceptsShapeMasks() && info.dropLocation == 1 && info.fromLayerList &&
        singleShape) {
        // Copy is tested before move, so an operation with both bits reads as a copy. With neither
        // bit there is no fitting text and no item is added.
        const char* verb = (common & kQVDragOpCopy) ? "Copy" : (common & kQVDragOpMove) ? "Move" : nullptr;
        const char* kind = targetIs(kReplicator) ? "Replicator" : targetIs(kEmitter) ? "Emitter" : "Group";
        if (verb) {
            const bool mask = tally.masks == 1;
            // The texts are put together as keys for the localised strings: one mask copied onto a
            // group gives "Shape Drop Menu Copy Mask To Group" first and "Shape Drop Menu Copy
            // Shape To Group" second. Changing a word here breaks the lookup.
            const std::string first = std::string("Shape Drop Menu ") + verb + (mask ? " Mask To " : " Shape To ") + kind;
            const std::string second = std::string("Shape Drop Menu ") + verb + (mask ? " Shape To " : " Mask To ") + kind;
            addDropMenuItem(QVLocalizedString(first.c_str()), KWString(), KWString(), 0,
                            dropMenuAction(mask ? DropMenuChoice::copyMask : DropMenuChoice::copyShape),
                            std::any(this));
            // The second item is the converting one. For a mask it turns the mask into a shape,
            // for a shape it makes a mask.
            addDropMenuItem(QVLocalizedString(second.c_str()), KWString(), KWString(), 0,
                            dropMenuAction(mask ? DropMenuChoice::maskToShape : DropMenuChoice::shapeToMask),
                            std::any(this));
        }
        return true;
    }
    // A plain shape as target has its own pair of texts, because here a dropped shape can either
    // lend its look or become a mask. A dropped mask gets no menu on a shape.
    if (auto* targetShape = dynamic_cast<QVRotoshape*>(info.target);
        targetShape && !targetShape->isMask() && targetShape->acceptsShapeMasks() && n == 1 &&
        tally.masklessShapes == 1 && info.dropLocation == 1 && info.fromLayerList) {
        addDropMenuItem(QVLocalizedString("Shape Drop Menu Copy Shape To Shape"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::copyShape), std::any(this));
        addDropMenuItem(QVLocalizedString("Shape Drop Menu Copy Mask To Shape"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::shapeToMask), std::any(this));
        return true;
    }
    return false;
}

// Adds at most one of three menus, and each requires its counter to equal n. A mixed selection,
// such as one layered file beside one flat file, therefore gets none.
void QVDragManager::addFootageDropMenu(const QVDropTargetInfo& info, const DropValidation& tally)
{
    const std::uint32_t n = tally.n;
    if (n == 0)
        return;
    const std::uint32_t kinds = info.targetKinds;
    if (tally.multiLayerFootage == n && (kinds & (kQVDropVisualOnly | kQVDropVisualAndAudio))) {
        _dropMenuFootage = tally.lastFootage;
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Import Merged Layers"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::mergeLayers), std::any(this));
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Import All Layers"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::allLayers), std::any(this));
        // Single layers can be named only when there is one file; with several the layer numbers
        // wouldn't mean the same in each.
        if (n == 1 && tally.lastFootage)
            addLayerItems(*tally.lastFootage);
    } else if (tally.audioTotal == n && tally.audioTotal <= 2 && (kinds & (kQVDropAudioOnly | kQVDropVisualAndAudio))) {
        _dropMenuFootage = tally.lastFootage;
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Import Stereo Mix"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::mergeLayers), std::any(this));
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Import All Tracks"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::allLayers), std::any(this));
    } else if (tally.newSequences == n &&
               (kinds & (kQVDropDeletesFootage | kQVDropVisualOnly | kQVDropVisualAndAudio))) {
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Import sequence"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::sequence), std::any(this));
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Import Stills"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::stills), std::any(this));
    }
}

// Returns a selector that ends in one of the private drop methods. It captures this, so the
// manager has to outlive the menu items, and the method's result is dropped.
QVDropMenuSelector QVDragManager::dropMenuAction(DropMenuChoice choice)
{
    return [this, choice](const std::any&) {
        switch (choice) {
        case DropMenuChoice::copyShape: _copyShape(); break;
        case DropMenuChoice::copyMask: _copyMask(); break;
        case DropMenuChoice::shapeToMask: _convertShapeToMask(); break;
        case DropMenuChoice::maskToShape: _convertMaskToShape(); break;
        case DropMenuChoice::mergeLayers: _mergeLayers(); break;
        case DropMenuChoice::allLayers: _loadAllLayers(); break;
        case DropMenuChoice::sequence: _loadSequence(); break;
        case DropMenuChoice::stills: _loadStills(); break;
        case DropMenuChoice::pickLayer: _pickLayer(); break;
        }
    };
}

// Repeats the drop that the menu was opened for, with the record and pasteboard kept from then.
// The menu methods write their choice into that record first and then call this one; without a
// record or pasteboard nothing happens.
bool QVDragManager::performDropMenuDrop()
{
    QVDropTargetInfo* pending = _dropMenuDropInfo.get();
    if (!pending || !_dropMenuPasteboard || !prepareForDragOperation(*_dropMenuPasteboard, pending))
        return false;
    return performDropWithInfo(pending);
}

// The shape and mask items set both conversions: a record that went through
// another item before keeps none of its choice.

bool QVDragManager::_copyShape()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->convertShapeToMask = false;
    _dropMenuDropInfo->convertMaskToShape = false;
    return performDropMenuDrop();
}

// A mask copied as a mask takes the options a shape copied as a shape does.
bool QVDragManager::_copyMask() { return _copyShape(); }

bool QVDragManager::_convertShapeToMask()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->convertShapeToMask = true;
    _dropMenuDropInfo->convertMaskToShape = false;
    return performDropMenuDrop();
}

bool QVDragManager::_convertMaskToShape()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->convertShapeToMask = false;
    _dropMenuDropInfo->convertMaskToShape = true;
    return performDropMenuDrop();
}

// The menu methods tell the import what to load through layerChoice: 0 stands for the merged
// layers, -1 for all of them as separate ones, and a positive number for that single layer.
bool QVDragManager::_mergeLayers()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->layerChoice = 0;
    return performDropMenuDrop();
}

bool QVDragManager::_loadAllLayers()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->layerChoice = -1;
    return performDropMenuDrop();
}

bool QVDragManager::_loadLayer(std::uint32_t layer)
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->layerChoice = static_cast<std::int32_t>(layer);
    return performDropMenuDrop();
}

bool QVDragManager::_loadSequence()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->importAsStills = false;
    return performDropMenuDrop();
}

bool QVDragManager::_loadStills()
{
    if (!_dropMenuDropInfo)
        return false;
    _dropMenuDropInfo->importAsStills = true;
    return performDropMenuDrop();
}

// Lets the user choose a layer in a modal panel and then drops just that one. Cancelling gives no
// value, so the record keeps its earlier choice and no drop takes place.
bool QVDragManager::_pickLayer()
{
    if (!_dropMenuDropInfo || _pickingLayer)
        return false;
    const std::shared_ptr<FLClip> clip = _dropMenuFootage ? _dropMenuFootage->getClip() : nullptr;
    if (!clip)
        return false;
    // While the modal panel is up its OK and Cancel (loadLayerDoOK,
    // loadLayerDoCancel) end it, and a second pick is refused.
    _pickingLayer = true;
    const std::optional<std::int32_t> layer = QVImportGuesses::pickLayer(
        *clip, _dropMenuFootage->getShortFilename().toUTF8(), _dropMenuFootage->getLayers());
    _pickingLayer = false;
    if (!layer)
        return false;
    _dropMenuDropInfo->layerChoice = *layer;
    return performDropMenuDrop();
}

bool QVDragManager::_qualifiedDrop(const std::any&) { return performDropMenuDrop(); }

// Called while pickLayer is still running its panel, hence the flag: outside a pick there is no
// panel to end and the call does nothing.
void QVDragManager::loadLayerDoOK(const std::any&)
{
    if (_pickingLayer)
        QVImportGuesses::endPickLayer(true);
}

void QVDragManager::loadLayerDoCancel(const std::any&)
{
    if (_pickingLayer)
        QVImportGuesses::endPickLayer(false);
}

// Lists the layers of one file, top layer first, with groups indented. The first loop pairs each
// group's two marker layers and counts the entries, and the second builds the items.
void QVDragManager::addLayerItems(QVFootage& footage)
{
    const std::int32_t count = footage.getLayers();
    std::vector<std::int32_t> open;
    std::map<std::int32_t, std::int32_t> closes;
    std::int32_t remaining = count;
    for (std::int32_t layer = 1; layer <= count; ++layer) {
        const std::uint32_t flags = footage.getLayerFlags(layer);
        // Flag 4 opens a group and flag 8 closes it, counted from layer 1 upwards. The stack pairs
        // each closing marker with the nearest open one, and a closing marker without an opening
        // one is left as a plain layer.
        if (flags & 4) {
            open.push_back(layer);
        } else if ((flags & 8) && !open.empty()) {
            closes[layer] = open.back();
            open.pop_back();
            // A pair of markers shows as one entry, so one of the two is taken off the count.
            // Layers 1 plain, 2 opening, 3 plain and 4 closing leave 3 entries.
            --remaining;
        }
    }
    // From ten entries on, the menu offers the panel instead of a long list.
    if (remaining >= 10) {
        addDropMenuItem(QVLocalizedString("Footage Drop Menu Pick Layer"), KWString(), KWString(), 0,
                        dropMenuAction(DropMenuChoice::pickLayer), std::any(this));
        return;
    }
    std::int32_t indent = 0;
    // Going down, the closing marker comes first and raises the indent, and the opening one lowers
    // it again. In the example of four layers the menu shows 4 at indent 0, 3 at indent 1 and 1 at
    // indent 0.
    for (std::int32_t layer = count; layer >= 1; --layer) {
        const std::uint32_t flags = footage.getLayerFlags(layer);
        if (flags & 4) {
            --indent;
            continue;
        }
        const auto mapped = closes.find(layer);
        // A group is shown with the name of its closing marker but loads by the number of its
        // opening one: the item for layer 4 in the example passes 2.
        const std::int32_t number = (flags & 8) && mapped != closes.end() ? mapped->second : layer;
        addDropMenuItem(
            footage.getLayerName(layer), KWString(), KWString(), indent,
            [this](const std::any&, const std::any& param) {
                // The cast must name exactly the type stored below, std::uint32_t. With another
                // integer type any_cast gives null and the item would do nothing.
                if (const auto* number = std::any_cast<std::uint32_t>(&param))
                    _loadLayer(*number);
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
    // The general pasteboard is recognised by its address, so a paste and a drag get different
    // undo names.
    const KWString undoName =
        QVLocalizedString(&board == &rt::Pasteboard::general() ? "Undo Paste" : "Undo Drop");
    std::map<std::uint32_t, std::uint32_t> idReMap;
    std::vector<QVObjectManipulator*> added;
    QVScene* scene = info->scene;
    // The lambda reads idReMap and added after the main routine has filled them. That works
    // because it holds them by reference and runs before this call returns.
    const bool result = performDrop(list.get(), info, undoName, false, &idReMap, &added, [&] {
        // References between the dropped objects follow their new IDs, in
        // the order the objects were added.
        for (QVObjectManipulator* object : added) {
            // This has to wait until each object has its new ID: a first object may refer to one
            // that was copied after it, whose mapping wouldn't exist yet during the passes.
            object->updateReferenceIDs(idReMap);
            if (auto* node = dynamic_cast<QVSceneNode*>(object))
                node->updateLinkedIDs(idReMap);
            object->didFinishLoadingIntoScene();
        }
        // The main routine leaves the suspension to a completion block if there is one, so the
        // block has to clear the flag itself, and only after the references are right.
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        scene->recalcDependencies();
    });
    return result;
}

// --- The main drop routine ---------------------------------------------------------------------

/// What the steps of one run of the main drop routine share.
struct QVDragManager::DropRun {
    QVPasteList* list = nullptr;
    QVDropTargetInfo* info = nullptr;
    QVScene* scene = nullptr;
    const KWString* undoDescription = nullptr;
    std::map<std::uint32_t, std::uint32_t>* idReMap = nullptr;
    std::vector<QVObjectManipulator*>* addedObjects = nullptr;
    // Set from the scene at the start of the run and used for rounding, for stills and for the
    // extents of generators.
    CMTime frameDuration = kCMTimeZero;
    CMTime dropTime = kCMTimeZero;
    CMTime dropDuration = kCMTimeZero;
    /// Where the next footage of a sequential drop starts.
    CMTime workingDropTime = kCMTimeZero;
    bool allFootage = true;
    Offsets offsets;
    double center[3] = {0, 0, 0};
    // The target as it was at the start. The second pass clears info->target, and behaviours among
    // the linked entries get it back from here.
    QVObjectManipulator* initialTarget = nullptr;
    std::size_t entryCount = 0;
    // Keeps the selection from being cleared more than once, so footage imported later in the run
    // doesn't deselect what came earlier.
    bool clearedSelection = false;
    bool beeped = false;
    /// Footage whose media is absent, footage that needs the 32-bit media
    /// framework, the folders to look for missing files in, and the added
    /// footage whose file is missing.
    std::vector<std::string> missingMediaNames;
    std::vector<std::string> media32BitNames;
    std::vector<std::string> searchDirectories;
    // IDs and not pointers, because finishDrop looks them up in the scene again and skips any that
    // are no longer there.
    std::vector<std::uint32_t> missingIDs;
};

/// One entry of a pass: the object to drop, and the copy made of it, owned
/// here until the scene or the target takes it in.
struct QVDragManager::DropEntry {
    QVPasteEntry* pasteEntry = nullptr;
    // After copying, instance, manipulator and node all point into copy. They dangle once
    // discardDropCopy has reset it, so nothing may use them afterwards.
    QVFactoryBase* instance = nullptr;
    QVObjectManipulator* manipulator = nullptr;
    QVSceneNode* node = nullptr;
    // The ID of the object in the paste list, read before a copy is renumbered. It is the key
    // under which idReMap records a reused object.
    std::uint32_t instanceID = 0;
    QVScene* fromScene = nullptr;
    CMTime entryOffset = kCMTimeZero;
    std::unique_ptr<QVFactoryBase> copy;
};

// The drop itself, in order: settle 3D, suspend dependencies, run the passes, then completion and
// closing alerts. False means the user cancelled the 3D question; a null argument or a drop handed
// over to isolation returns true.
bool QVDragManager::performDrop(QVPasteList* list, QVDropTargetInfo* info, const KWString& undoDescription,
                                bool pasteOnlyDependents, std::map<std::uint32_t, std::uint32_t>* idReMap,
                                std::vector<QVObjectManipulator*>* addedObjects, const DropCompletion& completion)
{
    if (!list || !info || !info->scene)
        return true;
    QVScene* scene = info->scene;
    std::map<std::uint32_t, std::uint32_t> localMap;
    std::vector<QVObjectManipulator*> localAdded;
    DropRun run;
    run.list = list;
    run.info = info;
    run.scene = scene;
    run.undoDescription = &undoDescription;
    // The caller may leave out either container; the local ones stand in, so the steps can write
    // to them without testing.
    run.idReMap = idReMap ? idReMap : &localMap;
    run.addedObjects = addedObjects ? addedObjects : &localAdded;

    run.frameDuration = scene->getFrameDuration();
    clearConvertedClips();
    list->adjustForUnknownFrameRate(run.frameDuration);
    // Comes before the suspension, so that cancelling can simply return without having to resume
    // anything.
    if (!settle3DScene(run))
        return false;
    run.dropTime = dropTimeOf(*info);
    run.dropDuration = info->dropDuration;
    run.allFootage = dropListIsAllFootage(*list);

    // Dependencies wait until the completion block; renders stop.
    scene->setFlag(QVScene::kFlagDependenciesSuspended);
    scene->abortRenders(true);
    // Every way out after this point clears the flag again (also the early
    // ones, which the completion block would otherwise have done).
    auto endSuspension = [scene] {
        scene->resetFlag(QVScene::kFlagDependenciesSuspended);
        scene->recalcDependencies();
    };

    // Measured once, before any entry is copied or moved, so that all entries share the same
    // centre and the same offsets.
    computeOffsets(run.offsets, *list, *info, run.center);
    run.initialTarget = info->target;
    run.entryCount = list->getEntries().size();
    run.workingDropTime = run.dropTime;

    // The entries first, then the objects they depend on.
    for (int pass = pasteOnlyDependents ? 2 : 1; pass <= 2; ++pass)
        if (!performDropPass(run, pass)) {
            // A pass ends early only for isolation. Neither the completion nor finishDrop runs
            // then, so the suspension has to be ended here.
            endSuspension();
            return true;
        }

    // Exactly one of the two resumes the dependencies. A caller's completion has to clear the flag
    // and recalculate itself, as the one in the plain drop entry does.
    if (completion)
        completion();
    else
        endSuspension();
    finishDrop(run);
    return true;
}

int QVDragManager::askFor3DScene(QVScene& scene, int type) const
{
    // A request handler, if set, answers in place of the dialog, so its result has to use the
    // values of QVConvertSceneTo3DController.
    if (_windowRequests.checkFor3DScene)
        return _windowRequests.checkFor3DScene(scene, type);
    return QVConvertSceneTo3DController::checkFor3DScene(&scene, type);
}

// Asks about 3D only when the list holds a camera or a light. False is returned for a cancel
// alone; every other answer lets the drop go on, and just the switch answer converts the groups.
bool QVDragManager::settle3DScene(DropRun& run)
{
    int cameras = 0, lights = 0;
    if (!checkForCamerasAndLights(*run.list, &cameras, &lights))
        return true;
    // At most one of the counts is 1, so a light gives type 1 and a camera gives type 0.
    const int answer = askFor3DScene(*run.scene, cameras <= lights ? 1 : 0);
    if (answer == QVConvertSceneTo3DController::kCancel)
        return false;
    if (answer == QVConvertSceneTo3DController::kSwitchTo3D) {
        // The capture surrounds the conversion so that the changed channels can be undone.
        run.scene->startCaptureModifiedChannels(QVLocalizedString("Undo Drop"));
        run.scene->convertGroupsTo3D();
        run.scene->endCaptureModifiedChannels();
    }
    return true;
}

// Collects the folders of the entry's two paths, without repeats and in order of discovery.
// "/a/b/c.x" adds "/a/b"; a name without a slash has no folder, and a file directly under the root
// gives "/", which is left out as well.
void QVDragManager::addSearchDirectories(std::vector<std::string>& folders, const QVPasteEntry& entry)
{
    for (const KWString* path : {entry.getXMLPath(), entry.getLibraryPath()}) {
        if (!path)
            continue;
        const std::string full = path->toUTF8();
        const std::size_t slash = full.find_last_of('/');
        std::string folder = slash == std::string::npos ? std::string() : full.substr(0, slash);
        if (slash == 0)
            folder = "/";
        if (folder.empty() || folder == "/" || std::find(folders.begin(), folders.end(), folder) != folders.end())
            continue;
        folders.push_back(folder);
    }
}

void QVDragManager::addSearchDirectories(DropRun& run, const QVPasteEntry& entry)
{
    addSearchDirectories(run.searchDirectories, entry);
}

// Reports what couldn't be brought in. Footage with missing files goes into info->footage and is
// searched for; otherwise there is one alert at most, with absent media taking priority over
// 32-bit media.
void QVDragManager::finishDrop(DropRun& run) const
{
    QVDropTargetInfo* info = run.info;
    for (std::uint32_t id : run.missingIDs)
        if (auto* footage = dynamic_cast<QVFootage*>(run.scene->getNode(id)))
            if (std::find(info->footage.begin(), info->footage.end(), footage) == info->footage.end())
                info->footage.push_back(footage);
    if (!info->footage.empty()) {
        // Missing files are looked for; no alert then.
        if (!info->intoSceneNode) {
            // The search gets copies of both lists, so the record and the run keep theirs
            // unchanged.
            std::vector<QVFootage*> missing = info->footage;
            std::vector<std::string> folders = run.searchDirectories;
            QVMissingFootageSearch::findAllMissingFootage(missing, folders);
        }
        return;
    }
    if (!run.missingMediaNames.empty()) {
        rt::Alert alert;
        alert.style = rt::Alert::Style::warning;
        alert.message = QVLocalizedString("Import Failed Title").toUTF8();
        alert.informativeText = QVLocalizedString("Import Failed Message").toUTF8();
        for (const std::string& name : run.missingMediaNames)
            alert.informativeText += "\n" + name;
        rt::Interaction::current().runAlert(alert);
    } else if (!run.media32BitNames.empty()) {
        QV32BitQuickTimeAlertController alert;
        alert.setFileNames(run.media32BitNames);
        alert.runModal();
    }
}

// The recorded time wins when the view asks to keep it. Otherwise the drop goes to zero if the
// preference is set or the scene is playing, and to the current time if not.
CMTime QVDragManager::dropTimeOf(const QVDropTargetInfo& info) const
{
    if (info.targetKinds & kQVDropKeepsDropTime)
        return info.dropTime;
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const bool atZero =
        (preferences && preferences->getDropAtTime() != 0) || (info.scene->getFlags() & QVScene::kFlagPlaying);
    return atZero ? kCMTimeZero : info.scene->getCurrentTime();
}

bool QVDragManager::performDropPass(DropRun& run, int pass)
{
    QVPasteList::Entries& entries = pass == 1 ? run.list->getEntries() : run.list->linkedEntries();
    if (pass == 2) {
        if (entries.empty())
            return true;
        // Linked objects are things the dropped ones depend on, so they go into the scene and not
        // onto the target the user pointed at.
        run.info->target = nullptr;
    }
    for (auto& pasteEntry : entries) {
        // A fresh record for each turn: when an entry is skipped, its destructor deletes a copy
        // that nobody took in.
        DropEntry entry;
        if (!setUpDropEntry(run, pasteEntry.get(), pass, entry))
            continue;
        if (isolatesIn3DScene(run, entry)) {
            if (_windowRequests.isolateObject)
                _windowRequests.isolateObject(entry.node);
            return false;
        }
        // Failure here skips just this entry, and the rest of the drop continues.
        if (!copyOrUseDropEntry(run, entry))
            continue;
        // A chain of handlers: the first that returns true has dealt with the entry, and only an
        // entry that none of them claims is placed. Reuse comes first, so a linked object already
        // in the scene isn't added twice.
        if (!reuseLinkedFootage(run, entry) && !reuseLinkedObject(run, entry) && !unpackFootageLayer(run, entry) &&
            !addFootageAsMediaItem(run, entry))
            placeDropEntry(run, entry, pass);
        // What was not discarded now belongs to the scene or the target.
        static_cast<void>(entry.copy.release());
    }
    return true;
}

// Fills the entry from the paste list and returns false for one that can't be dropped: an entry
// without an object, or footage whose media is absent, whose name is kept for the alert.
bool QVDragManager::setUpDropEntry(DropRun& run, QVPasteEntry* pasteEntry, int pass, DropEntry& entry) const
{
    QVFactoryBase* instance = pasteEntry ? pasteEntry->getInstance() : nullptr;
    if (!instance)
        return false;
    entry.pasteEntry = pasteEntry;
    entry.instance = instance;
    entry.manipulator = dynamic_cast<QVObjectManipulator*>(instance);
    entry.node = dynamic_cast<QVSceneNode*>(instance);
    entry.instanceID = instance->getInstanceID();
    entry.fromScene = entry.manipulator ? dynamic_cast<QVScene*>(entry.manipulator->getScene()) : nullptr;
    const KWString key = pasteEntry->getLibraryPath() ? *pasteEntry->getLibraryPath() : KWString();
    const auto offsetIt = run.offsets.find(key);
    // An entry whose path has no offset, such as a linked one that computeOffsets didn't see,
    // isn't shifted beyond the drop time.
    entry.entryOffset = offsetIt != run.offsets.end() ? offsetIt->second.first : kCMTimeZero;
    if (auto* footage = dynamic_cast<QVFootage*>(instance)) {
        // Footage without media is named in the import alert.
        if (!footage->getClip() && !(pasteEntry->getFlags() & 0x2)) {
            run.missingMediaNames.push_back(footage->getName().toUTF8());
            return false;
        }
        if (footage->getScene() != run.scene && footage->getRequires32BitQT())
            run.media32BitNames.push_back(footage->getURL().getFilename().toUTF8());
    }
    // Set again for each linked entry: a behaviour returns to the first target, and the next
    // object of another kind must not inherit it.
    if (pass == 2)
        run.info->target = dynamic_cast<QVBehavior*>(instance) ? run.initialTarget : nullptr;
    return true;
}

bool QVDragManager::isolatesIn3DScene(const DropRun& run, const DropEntry& entry) const
{
    // Isolation of one element dragged within its own 3D scene is the
    // canvas's; the routine then only gives the scene back.
    return run.info->sceneHas3DObjects && run.entryCount == 1 && entry.node && entry.node->getScene() == run.scene &&
           dynamic_cast<QVElement*>(entry.node);
}

bool QVDragManager::copyOrUseDropEntry(DropRun& run, DropEntry& entry) const
{
    // A paste list kept by the board is never put into a scene itself: an
    // owned object is always copied. A channel is never put anywhere: its
    // value is taken over by the target's channel, so it is used as it
    // stands.
    const bool valueOnly = dynamic_cast<QVChannelBase*>(entry.instance) != nullptr;
    const bool fromOtherScene = entry.fromScene && entry.fromScene != run.scene;
    // The object itself is used if the paste entry doesn't own it and it isn't from another scene.
    // It is then listed as added only when it has no scene yet, so moving an object within its
    // scene doesn't count as an addition.
    if (valueOnly || !((entry.pasteEntry->getFlags() & kQVPasteEntryOwnsObject) || fromOtherScene)) {
        if (entry.manipulator && !entry.fromScene)
            run.addedObjects->push_back(entry.manipulator);
        return true;
    }
    // A filter or behaviour whose keys were made for another start than
    // its own keeps them where they fall within its extent.
    const bool attachment = dynamic_cast<QVEffect*>(entry.instance) || dynamic_cast<QVBehavior*>(entry.instance);
    CMTime keyShift = kCMTimeZero;
    if (attachment && entry.manipulator)
        if (QVChannelObjectRootBase* root = entry.manipulator->getRootChannel()) {
            const CMTime start = root->getTimeExtent().start;
            const CMTime offset = root->getTimeOffset();
            // No shift is needed when the extent already starts at the drop time or at its own
            // offset. With an offset of 3 and a start of 5 seconds the keys move by 3 - 5 = -2.
            if (CMTimeCompare(start, run.dropTime) != 0 && CMTimeCompare(start, offset) != 0)
                keyShift = KW_CMTimeSaferSubtract(offset, start);
        }
    QVFactory* factory = entry.instance->getFactory();
    // Held by a unique_ptr until the entry takes it over, so the refusals below delete it on
    // return.
    std::unique_ptr<QVFactoryBase> made(factory ? factory->createCopy(entry.instance, 8) : nullptr);
    auto* madeManipulator = dynamic_cast<QVObjectManipulator*>(made.get());
    if (!madeManipulator)
        return false;
    if (CMTimeCompare(keyShift, kCMTimeZero) != 0)
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(madeManipulator->getRootChannel()))
            QVRetimingUtil::ScaleKeyframesRecursive(root, kCMTimeZero, keyShift, 1.0);
    // A filter needs a scene node with room for it; the first refusal of a
    // drop beeps.
    if (dynamic_cast<QVEffect*>(made.get())) {
        auto* holder = dynamic_cast<QVSceneNode*>(run.info->target);
        // A node takes at most 64 filters: with 63 present one more goes in, with 64 it is
        // refused. The same refusal meets a filter whose target isn't a scene node.
        if (!holder || holder->getEffects().size() >= 64) {
            if (!run.beeped)
                rt::Interaction::current().beep();
            run.beeped = true;
            return false;
        }
    }
    entry.instance = made.get();
    entry.manipulator = madeManipulator;
    entry.node = dynamic_cast<QVSceneNode*>(made.get());
    entry.copy = std::move(made);
    // New IDs keep the copy from clashing with its source or an earlier paste, and the map
    // receives the pairs that the completion step needs. This must follow the reading of
    // entry.instanceID.
    entry.manipulator->renumberIDs(*run.idReMap, false);
    run.addedObjects->push_back(entry.manipulator);
    if (entry.node)
        if (auto* source = dynamic_cast<QVSceneNode*>(entry.pasteEntry->getInstance()))
            entry.node->copyLinkedIDs(*source, 0);
    // A copied background drop zone is a drop zone of the template like the
    // one it was copied from: its media well is published.
    if (auto* zone = dynamic_cast<QVImageElement*>(entry.node);
        zone && zone->isDropZone() && zone->getDropZoneType() == QVImageElement::kDropZonePlain) {
        // The flag is cleared before publishing, because it marks the channel as one not to
        // publish.
        zone->getFootageChannel().resetFlag(kQVChannelFlagDoNotPublish);
        run.scene->publishChannel(&zone->getFootageChannel(), true);
    }
    return true;
}

// Deletes the copy after taking it off the list of added objects. The completion step visits each
// pointer in that list, so a deleted one must not remain there. An object that was used directly
// has no copy and is left untouched.
void QVDragManager::discardDropCopy(DropRun& run, DropEntry& entry) const
{
    if (!entry.copy)
        return;
    std::vector<QVObjectManipulator*>& added = *run.addedObjects;
    added.erase(std::remove(added.begin(), added.end(), entry.manipulator), added.end());
    entry.copy.reset();
}

// For linked footage, looks for an equal one in the scene and uses that instead of adding another.
// The old ID is mapped to the one found, so references among the dropped objects lead to it.
bool QVDragManager::reuseLinkedFootage(DropRun& run, DropEntry& entry) const
{
    auto* footage = dynamic_cast<QVFootage*>(entry.node);
    if (!footage || !(run.info->targetKinds & kQVDropReusesFootage) || !(entry.pasteEntry->getFlags() & 0x4))
        return false;
    QVScene* scene = run.scene;
    QVFootage* found = nullptr;
    for (auto it = scene->begin_t<QVFootage>(); it != scene->end_t<QVFootage>() && !found; ++it)
        if (*it != footage && **it == *footage)
            found = *it;
    if (!found)
        return false;
    discardDropCopy(run, entry);
    (*run.idReMap)[entry.instanceID] = found->getInstanceID();
    return true;
}

// For linked objects other than footage, looks for the same object among the scene's root nodes.
// ID, name and factory must all agree, since equal IDs can occur by chance between two projects.
bool QVDragManager::reuseLinkedObject(DropRun& run, DropEntry& entry) const
{
    QVSceneNode* node = entry.node;
    if (!node || dynamic_cast<QVFootage*>(node) || !(entry.pasteEntry->getFlags() & 0x4))
        return false;
    QVSceneNode* found = nullptr;
    for (QVSceneNode* root : run.scene->getRootNodes())
        if (root && root->getInstanceID() == entry.instanceID && root->getName() == node->getName() &&
            root->getFactory() == node->getFactory())
            found = root;
    // The project's aspect-ratio widget is never pasted a second time.
    if (!found && dynamic_cast<QVRigWidgetAspectRatio*>(node))
        found = node;
    if (!found)
        return false;
    // Read before discarding, as found may be the entry's own copy, which the next call deletes.
    const std::uint32_t foundID = found->getInstanceID();
    discardDropCopy(run, entry);
    (*run.idReMap)[entry.instanceID] = foundID;
    return true;
}

// Takes the footage out of its layer and adds each member to the scene by itself. The layer was
// just a wrapper for the transfer and isn't kept.
bool QVDragManager::unpackFootageLayer(DropRun& run, DropEntry& entry) const
{
    auto* layer = dynamic_cast<QVFootageLayer*>(entry.node);
    if (!layer)
        return false;
    QVScene* scene = run.scene;
    const KWString undoName = QVLocalizedString("Undo Footage Import");
    // A snapshot of the list: removing members while walking the layer's own list would invalidate
    // the iteration.
    const std::vector<QVSceneNode*> members(layer->descendantList().begin(), layer->descendantList().end());
    for (QVSceneNode* member : members) {
        if (!member)
            continue;
        // Detached first, so that a member is never held by the layer and the scene at once; the
        // layer is deleted below.
        layer->removeDescendant(member);
        scene->addNode(member, undoName, 0x11, false, nullptr);
        run.addedObjects->push_back(member);
        if (auto* footage = dynamic_cast<QVFootage*>(member); footage && footage->getIsFileMissing()) {
            run.missingIDs.push_back(footage->getInstanceID());
            addSearchDirectories(run, *entry.pasteEntry);
        }
    }
    // The emptied layer itself goes (a copy made here; the board keeps its
    // own).
    std::vector<QVObjectManipulator*>& added = *run.addedObjects;
    added.erase(std::remove(added.begin(), added.end(), static_cast<QVObjectManipulator*>(layer)), added.end());
    entry.copy.reset();
    scene->postNotification(0x10);
    return true;
}

// Adds footage to the scene without making a layer, for a list that also holds other objects. In
// an all-footage list the same entry goes on to placeDropEntry and becomes a layer.
bool QVDragManager::addFootageAsMediaItem(DropRun& run, DropEntry& entry) const
{
    auto* footage = dynamic_cast<QVFootage*>(entry.node);
    if (!footage || run.allFootage || !(entry.pasteEntry->getFlags() & 0x2))
        return false;
    QVScene* scene = run.scene;
    scene->addNode(footage, QVLocalizedString("Undo Footage Import"), 0x11, false, nullptr);
    // With neither scene nor parent the node was not taken in, so the copy is discarded. The
    // answer is still true, because the entry has been dealt with and must not be placed as a
    // layer.
    if (!footage->getScene() && !footage->getParent()) {
        discardDropCopy(run, entry);
        return true;
    }
    footage->deselect();
    scene->postNotification(0x10);
    if (footage->getIsFileMissing()) {
        run.missingIDs.push_back(footage->getInstanceID());
        addSearchDirectories(run, *entry.pasteEntry);
    }
    return true;
}

// Sends the entry one of four ways: onto the target, through the footage import, to a new position
// in the same scene, or in as a new node. Audio never goes onto a target here.
void QVDragManager::placeDropEntry(DropRun& run, DropEntry& entry, int pass)
{
    QVDropTargetInfo* info = run.info;
    QVSceneNode* node = entry.node;
    const bool audio = dynamic_cast<QVAudioTrack*>(node) || dynamic_cast<QVAudioLayer*>(node);
    // Footage that is no media item of the scene is imported: it becomes a
    // layer (also when a target is set, unless it replaces).
    const bool footageToImport = dynamic_cast<QVFootage*>(node) != nullptr;
    if (info->target && !audio && (info->replace || !footageToImport)) {
        dropOntoTarget(run, entry);
        return;
    }
    if (!node) {
        // Something that is no scene node, such as a filter, can't exist without a target.
        discardDropCopy(run, entry);
        return;
    }
    if (auto* footage = dynamic_cast<QVFootage*>(node)) {
        importFootageAsLayer(run, *footage);
        // Footage the scene did not take (a sequence imported as stills,
        // each frame its own footage, or an import refused) is no object of
        // the drop: a copy made for it goes.
        if (!footage->getScene() && !footage->getParent())
            discardDropCopy(run, entry);
        return;
    }
    // A node already in this scene is moved, not added, unless the entry has flag 0x4. Moving
    // needs neither a time shift nor a new position.
    if (node->getScene() == run.scene && !(entry.pasteEntry->getFlags() & 0x4)) {
        reorderDroppedNode(run, *node);
    } else if (!addDroppedNode(run, entry, pass)) {
        return;
    }
    selectDroppedNode(run, *node, pass);
}

// Hands the object to the target through performDragOperation, then sorts out who owns the copy.
// Time, flags and position have to be ready before that call, since the target works with them.
void QVDragManager::dropOntoTarget(DropRun& run, DropEntry& entry)
{
    QVDropTargetInfo* info = run.info;
    QVObjectManipulator* target = info->target;
    if (info->replace) {
        performReplace(dynamic_cast<QVFootage*>(entry.instance), info);
        return;
    }
    // Bit 4 tells the target to use the given time; it is set when the view keeps its drop time,
    // and below for a behaviour that starts at the playhead.
    std::uint32_t dragFlags = (info->targetKinds & kQVDropKeepsDropTime) ? 5 : 1;
    if (entry.pasteEntry->getFlags() & 0x8)
        dragFlags |= 2;
    dragFlags |= shapeDropFlags(*info, entry.instance);
    CMTime time = run.dropTime;
    auto* behavior = dynamic_cast<QVBehavior*>(entry.instance);
    if (behavior && !(info->targetKinds & kQVDropKeepsDropTime) && behavior->defaultDropAtSpecifiedTime()) {
        // Such a behaviour starts where the playhead is.
        const QVChannelObjectRootBase* root = behavior->getRootChannel();
        // The playhead is in scene time and is converted through the behaviour's own root channel;
        // without a root it is used as it stands.
        time = root ? root->globalToLocalTime(run.scene->getCurrentTime()) : run.scene->getCurrentTime();
        dragFlags |= 4;
    } else if (entry.node) {
        const CMTime start = entry.node->getRootChannel()->getTimeExtent().start;
        // A clone keeps its own start. Otherwise, with a drop at 10, a start of 5 and an offset of
        // -2 seconds, the time is 13.
        time = (info->targetKinds & kQVDropClone)
                   ? start
                   : KW_CMTimeSaferAdd(KW_CMTimeSaferAdd(run.dropTime, start), entry.entryOffset);
    }
    // Objects that came from a scene keep their position; only new ones are placed.
    if (auto* transform = dynamic_cast<QVTransformNode*>(entry.instance); transform && !entry.fromScene)
        placeDroppedObject(transform, *info, run.center, true, dragFlags);
    QVChannelBase* channel = info->channel;
    if (!channel)
        channel = (info->reference ? info->reference : target)->getRootChannel();
    if (!target->performDragOperation(entry.instance, channel, info->dragOperation, info->dropLocation,
                                      static_cast<std::uint32_t>(run.entryCount), dragFlags, time)) {
        // A refusal leaves the ownership here, so the copy is deleted and neither selection nor
        // notification follows.
        discardDropCopy(run, entry);
        return;
    }
    auto* droppedNode = dynamic_cast<QVSceneNode*>(entry.instance);
    // A shape dropped on a shape without flag 0x10, and which isn't a mask, gives its look and is
    // used up. The flag means it goes in as a mask and stays an object.
    const bool consumedShape = dropFactoryIs(target, kDropShapeClass) && dropFactoryIs(entry.instance, kDropShapeClass) &&
                               !(dragFlags & 0x10) && !(droppedNode && droppedNode->isMask());
    // These targets draw the node into themselves, so there is no separate object left to select.
    const bool absorbed = dynamic_cast<QVImageNode*>(entry.instance) &&
                          (dropFactoryIs(target, kDropImageMaskClass) || dropFactoryIs(target, kDropEmitterClass) ||
                           dropFactoryIs(target, kDropAbsorbingClass));
    // A style dropped on a node is taken over by a copy of the node's own
    // (QVSceneNode::addStyle), and a material's settings are copied into
    // the target's own materials: the drop's copy belongs to nobody.
    const bool lentStyle =
        entry.copy && (dynamic_cast<QVStyle*>(entry.instance) || dynamic_cast<QVMaterialBase*>(entry.instance));
    // Selects a single dropped object only, and none that was used up, absorbed or lent, since
    // such a copy is about to go or has no row of its own.
    if (auto* targetScene = dynamic_cast<QVScene*>(target->getScene());
        run.entryCount == 1 && entry.manipulator && entry.manipulator->getSceneNode() && targetScene &&
        !consumedShape && !absorbed && !lentStyle) {
        targetScene->selectObject(entry.manipulator, false, false);
        run.scene->postNotification(0x20);
    }
    run.scene->postNotification((entry.pasteEntry->getFlags() & 0x8) ? 0x0C : 0x10);
    if (dynamic_cast<QVChannelBase*>(entry.instance) && !(entry.pasteEntry->getFlags() & 0x8))
        run.scene->postNotification(0x80000);
    // A shape copied onto a shape only lent its look: the target is what
    // changed.
    if (consumedShape && entry.copy) {
        discardDropCopy(run, entry);
        // Puts the target in the copy's place on the list, so that the completion step updates its
        // references.
        run.addedObjects->push_back(target);
    }
    if (lentStyle)
        discardDropCopy(run, entry);
}

// Works out how the target should treat a dropped shape: 0x8 for a container that gets the
// converting or special treatment, 0x10 for an element that takes the shape as a mask, and 0 for
// no special handling. Drops from outside the layer list give 0.
std::uint32_t QVDragManager::shapeDropFlags(const QVDropTargetInfo& info, const QVFactoryBase* instance)
{
    auto* shape = dynamic_cast<const QVRotoshape*>(instance);
    QVObjectManipulator* target = info.target;
    if (!shape || !info.fromLayerList || !target)
        return 0;
    const bool targetGroup = dynamic_cast<QVGroup*>(target) != nullptr;
    const bool container =
        targetGroup || dropFactoryIs(target, kDropEmitterClass) || dropFactoryIs(target, kDropReplicatorClass);
    auto* targetNode = target->getSceneNode();
    const bool targetMask = targetNode && targetNode->isMask();
    // A choice from the shape menu overrides the position rules below, whichever way the
    // conversion goes.
    if (info.convertShapeToMask || info.convertMaskToShape) {
        if (container)
            return 0x8;
        return dynamic_cast<QVElement*>(target) && !targetMask ? 0x10 : 0;
    }
    if (targetGroup) {
        if ((info.dropLocation == 2 || info.dropLocation == 3) && shape->isMask()) {
            QVSceneNode* before = targetNode->getPredecessor();
            QVSceneNode* after = targetNode->getSuccessor();
            // A mask dropped at location 2 or 3 beside a group gets 0x8 unless the neighbours on
            // both sides are masks. With one neighbour absent the flag is set as well.
            if (!(before && after && before->isMask() && after->isMask()))
                return 0x8;
        }
        return 0;
    }
    if (dropFactoryIs(target, kDropEmitterClass) || dropFactoryIs(target, kDropReplicatorClass) ||
        dynamic_cast<QVRotoshape*>(target))
        return 0;
    return dynamic_cast<QVElement*>(target) && !targetMask ? 0x10 : 0;
}

namespace {

/// Whether a clip goes into the project's 360 layer: its file says it is
/// 360°, or the project is a 360° one and the picture has the 2:1 shape of
/// an equirectangular one (a file cannot say here that its picture is flat,
/// so the shape alone decides for the others).
bool dropClipIs360(const FLClip& clip, QVScene& scene)
{
    return clip.is360() || (scene.getSettings().is360Project() && QVImportGuesses::hasEquirectangularShape(clip));
}

} // namespace

// Adds one footage object as a layer. It also changes the shared record (the layer choice, the
// position and the parent), so later entries of the same drop follow what the first one settled.
void QVDragManager::importFootageAsLayer(DropRun& run, QVFootage& footage) const
{
    QVDropTargetInfo* info = run.info;
    QVScene* scene = run.scene;
    if (!run.clearedSelection) {
        scene->clearSelection();
        run.clearedSelection = true;
    }
    if (footage.getAudioTracks() > 1 || footage.getAllAudioChannels() >= 3)
        info->layerChoice = -1;
    if (info->hasNoDropPoint())
        info->position[0] = info->position[1] = 0.0f;
    // The low four bits of the target kinds are passed on unchanged as import flags, so both sets
    // of constants have to agree in those bits.
    std::uint32_t flags = (info->targetKinds & 0xF) | QVScene::kFootageRecordUndo;
    if (info->importAsStills) {
        importFootageAsStills(run, footage, flags);
        return;
    }
    // The group: the target, the project's 360 layer for 360 media, else the
    // record's parent unless that is a 360 group.
    QVGroup* group = dynamic_cast<QVGroup*>(info->target);
    if (!group) {
        const std::shared_ptr<FLClip>& clip = footage.getClip();
        // The clip is tested for null first, since footage may have none; it is then treated as
        // flat.
        if (clip && dropClipIs360(*clip, *scene)) {
            group = dynamic_cast<QVGroup*>(scene->getNode(scene->getFirst360LayerGroup()));
            // Without an existing 360 layer the group stays null, and the flag below tells the
            // scene that the media belongs in one.
            if (group)
                scene->setActiveLayer(group);
            flags |= QVScene::kFootage360Layer;
        } else {
            group = dynamic_cast<QVGroup*>(info->parent);
            if (group && dropIs360Group(group))
                group = nullptr;
        }
    }
    // On refusal the footage has neither scene nor parent, and placeDropEntry then discards the
    // copy.
    if (!scene->addFootageNode(&footage, group, KWVector2<float>(info->position[0], info->position[1]),
                               info->placeAtViewCenter, flags, run.workingDropTime, run.dropDuration,
                               info->layerChoice, dynamic_cast<QVSceneNode*>(info->reference), run.entryCount > 1,
                               info->camera))
        return;
    // The first import may have created a layer; making it the parent sends the remaining files to
    // the same place.
    if (!info->parent)
        info->parent = scene->getActiveLayer();
    scene->postNotification(0x30);
    if (info->sequential) {
        // One after another: a still takes the still duration.
        const CMTime natural = footage.getNaturalDuration();
        const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
        const CMTime still =
            preferences ? preferences->getDefaultStillDuration(run.frameDuration) : run.frameDuration;
        // Media longer than one frame moves the time by its own length. From 20 seconds, a clip of
        // 5 moves the next start to 25, and a photo with a still duration of 10 moves it on to 35.
        run.workingDropTime =
            KW_CMTimeSaferAdd(run.workingDropTime, CMTimeCompare(natural, run.frameDuration) > 0 ? natural : still);
    }
}

// Opens each frame of the sequence as its own clip and adds it as its own layer. The sequence
// footage isn't added, so the caller discards its copy. Frames that can't be found or opened are
// passed over, and the others still go in.
void QVDragManager::importFootageAsStills(DropRun& run, QVFootage& footage, std::uint32_t flags) const
{
    QVDropTargetInfo* info = run.info;
    QVScene* scene = run.scene;
    auto* group = dynamic_cast<QVGroup*>(info->parent);
    const KWURL sequence = footage.getURL();
    const std::uint64_t frames = footage.getFrames();
    for (std::uint64_t index = 0; index < frames; ++index) {
        const KWURL frame = sequence.getURLforIndex(static_cast<long>(index));
        if (frame.isEmpty())
            continue;
        std::shared_ptr<FLClip> clip;
        // A result of 0 means success, yet the clip is tested as well because it is used right
        // after.
        if (FLMediaManager::getInstance().open(frame, clip, nullptr, true) != 0 || !clip)
            continue;
        auto* still = theApp ? dynamic_cast<QVFootage*>(theApp->createSceneNode(qvChanRefClassID::kFootage,
                                                                               frame.getFilename(), 0))
                             : nullptr;
        if (!still)
            continue;
        still->setClip(clip, true, true, false);
        if (!scene->addFootageNode(still, group, KWVector2<float>(info->position[0], info->position[1]),
                                   info->placeAtViewCenter, flags, run.workingDropTime, run.dropDuration,
                                   info->layerChoice, dynamic_cast<QVSceneNode*>(info->reference),
                                   run.entryCount > 1, info->camera)) {
            // The scene didn't take the new object, so it still belongs to this loop and has to be
            // deleted here.
            delete still;
            continue;
        }
        scene->postNotification(0x30);
        if (info->sequential)
            run.workingDropTime = KW_CMTimeSaferAdd(run.workingDropTime, still->getNaturalDuration());
    }
}

// Moves a node within its scene, to a parent or to the top level, and then updates the time range
// of the parent it left.
void QVDragManager::reorderDroppedNode(DropRun& run, QVSceneNode& node) const
{
    QVDropTargetInfo* info = run.info;
    // Remembered before the move, since afterwards the node answers with its new parent.
    QVSceneNode* oldParent = node.getParent();
    if (info->parent) {
        // The undo record is taken while the node is still in its old place; after the removal
        // that place would be lost.
        node.addToUndo(QVLocalizedString("Undo Reorder"), kQVUndoMove);
        node.removeFromParent();
        info->parent->addDescendantAfter(&node, dynamic_cast<QVSceneNode*>(info->reference));
    } else {
        if (auto* group = dynamic_cast<QVGroup*>(oldParent))
            if (auto* transform = dynamic_cast<QVTransformNode*>(&node))
                group->transformToGlobal(transform);
        run.scene->addNode(&node, KWString(), QVScene::kAddNodeRecordUndo, false,
                           dynamic_cast<QVSceneNode*>(info->reference));
    }
    if (oldParent)
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(oldParent->getRootChannel()))
            root->recomputeTimeRangeFromChildren(true, true, true, true, false);
}

// Shifts the new node in time, adds it to its parent or the scene, and then places it. Placement
// has to come last because it asks for the node's parent. False means the node wasn't taken in and
// its copy is gone.
bool QVDragManager::addDroppedNode(DropRun& run, DropEntry& entry, int pass)
{
    QVDropTargetInfo* info = run.info;
    QVScene* scene = run.scene;
    QVSceneNode* node = entry.node;
    // Kept for two tests: whether the wanted parent is the active layer already, and whether
    // adding the node made another layer active.
    QVGroup* activeBefore = scene->getActiveLayer();
    std::uint32_t addFlags = QVScene::kAddNodeRecordUndo;
    if (info->parent && info->parent == activeBefore)
        addFlags |= QVScene::kAddNodeIntoActiveLayer;
    if (pass == 2)
        addFlags |= QVScene::kAddNodeKeepSelection2;
    if (!(info->targetKinds & kQVDropClone)) {
        // The two starts cancel out, so the shift is the drop time plus the offset. With a drop at
        // 10 and an offset of -2, objects starting at 2 and 5 seconds land at 10 and 13.
        const CMTime start = node->getRootChannel()->getTimeExtent().start;
        const CMTime shift = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(run.dropTime, start),
                                               KW_CMTimeSaferAdd(start, entry.entryOffset));
        const KWTimeRange range(run.dropTime, run.dropDuration);
        // A negative drop duration stands for no limit: the range pointer stays null and the
        // objects are shifted without being fitted.
        const bool fit = CMTimeCompare(run.dropDuration, kCMTimeZero) >= 0 &&
                         !(run.dropDuration.flags & kCMTimeFlags_NegativeInfinity);
        qvdragdetail::shiftAndTrimRecursive(node->getRootChannel(), shift, fit ? &range : nullptr,
                                            run.frameDuration);
    }
    // A parent other than the active layer takes the node directly, and the undo entry is then
    // recorded by hand. In the other case addNode does both.
    if (info->parent && info->parent != activeBefore) {
        info->parent->addDescendantAfter(node, dynamic_cast<QVSceneNode*>(info->reference));
        node->addToUndo(*run.undoDescription, kQVUndoAddition);
    } else {
        scene->addNode(node, *run.undoDescription, addFlags, false, dynamic_cast<QVSceneNode*>(info->reference));
    }
    if (!node->getScene() && !node->getParent()) {
        // Nothing took the node in.
        discardDropCopy(run, entry);
        return false;
    }
    if (auto* transform = dynamic_cast<QVTransformNode*>(node); transform && !entry.fromScene)
        placeDroppedObject(transform, *info, run.center, false, 0);
    placeAddedTextLayer(*node, *info);
    if (auto* generator = dynamic_cast<QVImageGenerator*>(node))
        fitDroppedGenerator(run, *generator);
    // The layer that became active by this addition serves as the parent for the rest of the drop,
    // which keeps several objects together.
    if (!info->parent && scene->getActiveLayer() != activeBefore)
        info->parent = scene->getActiveLayer();
    return true;
}

void QVDragManager::fitDroppedGenerator(DropRun& run, QVImageGenerator& generator) const
{
    QVScene* scene = run.scene;
    QVDropTargetInfo* info = run.info;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(generator.getRootChannel());
    if (!root)
        return;
    KWTimeRange extent = root->getTimeExtent();
    // A generator with a length is cut to the project's range: one from 8 to 13 seconds in a
    // project of 0 to 10 is left with 8 to 10.
    if (CMTimeCompare(extent.duration, kCMTimeZero) > 0)
        extent.setAsIntersectionWith(scene->getTimeRange(), run.frameDuration);
    else
        run.dropDuration = scene->getTimeRange().duration;
    QVRetimingUtil::SetTimeExtent(root, extent, run.frameDuration);
    // The extent has changed after the node was added, so the parent's range has to be worked out
    // again from its children.
    if (info->parent && info->parent == scene->getActiveLayer())
        if (auto* parentRoot = dynamic_cast<QVChannelObjectRoot*>(info->parent->getRootChannel()))
            parentRoot->recomputeTimeRangeFromChildren(true, true, true, true, false);
    // Scale, translation and rotation below are written at the current time and must not turn into
    // keyframes.
    const DropPlacementSwitches switches(scene);
    const CMTime now = scene->getCurrentTime();
    generator.setScale(1, 1, 1, now);
    if (info->placeAtViewCenter) {
        generator.setTranslation(0, 0, 0, now);
        generator.setRotation(0, 0, 0, now);
    }
}

// Selects the node only if it was the sole entry of the drop. Linked objects of the second pass
// and audio tracks leave the selection alone, and with several entries there is just a
// notification.
void QVDragManager::selectDroppedNode(DropRun& run, QVSceneNode& node, int pass) const
{
    if (pass != 1 || dynamic_cast<QVAudioTrack*>(&node))
        return;
    if (run.entryCount == 1) {
        run.scene->selectObject(&node, false, false);
        run.scene->postNotification(0x30);
    } else {
        run.scene->postNotification(0x10);
    }
}
