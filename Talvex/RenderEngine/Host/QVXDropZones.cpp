// The host render interface: a template's drop zones (listing, placement,
// animation ends), its project duration, object names and its shapes.
// Setters hold the render-engine lock: a frame of another document may be
// reloading every open scene's resources meanwhile. Readers take none.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <Contourkit/QVShape.h>
#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

/// The image element of a drop-zone call, or null.
QVImageElement* dropZoneElement(QVXDocumentRef* doc, std::uint32_t objectID)
{
    // The handle is not checked here, so callers must have passed hasScene first. An unknown ID
    // and a node of another class both end as null.
    return dynamic_cast<QVImageElement*>(doc->document->getScene()->getNode(objectID));
}

/// Runs change on the image element objectID under the render-engine lock:
/// 0, 7 (no scene), 11 (not an image element, or an exception).
template <class Change>
int changeDropZone(QVXDocumentRef* doc, std::uint32_t objectID, Change&& change)
{
    return qvx::changeNode<QVImageElement>(doc, objectID, std::forward<Change>(change));
}

/// Sets the value of the channel's first (or last) enabled keyframe. A
/// channel without an enabled keyframe is left alone.
void setEndKeyframeValue(QVChannel& channel, bool last, double value)
{
    QVCurve* curve = channel.getCurve();
    if (!curve)
        return;
    // This is a copy, so the pointer found below stays good while the curve itself is being
    // changed.
    const std::vector<QVKeyframe> keys = curve->getKeyframes();
    const QVKeyframe* found = nullptr;
    // With last false the first enabled key sticks; with last true each later enabled key replaces
    // it. For keys off, on, on, off the first is index 1 and the last is index 2.
    for (const QVKeyframe& key : keys)
        if (key.enabled && (!found || last))
            found = &key;
    if (found)
        curve->setKeyframeValue(found->handle, value);
}

/// A copy of text from malloc, which the host frees.
char* hostString(const std::string& text)
{
    // The extra byte holds the terminator, so an empty text still gives a valid one-byte string
    // and not null.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

/// Every shape of the scene in scene order.
std::vector<QVRotoshape*> sceneShapes(QVScene& scene)
{
    std::vector<QVRotoshape*> shapes;
    // Null entries and nodes of other classes fail the cast and are skipped.
    for (auto it = scene.begin(); it != scene.end(); ++it)
        if (auto* shape = dynamic_cast<QVRotoshape*>(*it))
            shapes.push_back(shape);
    return shapes;
}

/// A drop zone's placeholder media: the type's default, the title
/// background for the effect source of a title.
KWURL placeholderMedia(QVXDocumentRef* doc, QVImageElement& element)
{
    // Both conditions are needed: an effect source in a document of another type gets the ordinary
    // default for its drop-zone type.
    const bool titleSource =
        element.isEffectSource() && doc->document->getDocumentType() == kQVDocumentTypeTitle;
    return QVImageElement::defaultDropZoneFootageForType(element.getDropZoneType(), titleSource);
}

/// The element's position at scene frame 0 and the render state of that
/// time with the scene's pixel aspect ratio.
QVRenderState frameZeroState(QVScene& scene)
{
    QVRenderState state(scene.getTimeForFrame(0));
    state.setPixelAspectRatio(scene.getPixelAspectRatio());
    return state;
}

/// The element's transform parent, or null.
QVTransformNode* transformParent(QVImageElement& element)
{
    return dynamic_cast<QVTransformNode*>(element.getParent());
}

/// What QVXSetDropZoneFootage and QVXSetImageElementFootage do once the
/// media opened: a footage item named after the file, with the next object
/// ID; null when the application makes none.
QVFootage* makeFootage(const KWURL& url)
{
    if (!theApp)
        return nullptr;
    return dynamic_cast<QVFootage*>(
        theApp->createSceneNode(qvChanRefClassID::kFootage, url.getFilename(), QVChannelBase::nextID()));
}

/// Deletes footage nothing shows any more.
void deleteIfUnused(QVScene& scene, QVFootage* footage)
{
    // Footage that something else still shows stays in the scene.
    if (!footage || footage->isInUse())
        return;
    // The footage is taken out of its parent, the scene's registry and the dependencies before the
    // delete, so that none of them is left pointing at freed memory.
    footage->removeFromParent();
    scene.unregisterNode(footage);
    scene.removeAllDependencies(footage);
    delete footage;
}

/// The element's root channel as an object root.
QVChannelObjectRoot& objectRoot(QVImageElement& element)
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(element.getRootChannel());
    // The footage setters catch this and return QVX_NOT_DONE.
    if (!root)
        throw std::runtime_error("image element without object root");
    return *root;
}

/// A file the platform says is not there (a failed query counts as there).
bool isKnownMissing(const KWURL& url)
{
    // The overload with an error code reports a failed query through error instead of throwing. An
    // empty path is a successful query for something that does not exist, so it counts as missing.
    std::error_code error;
    const bool exists = std::filesystem::exists(std::filesystem::path(url.getPath().toUTF8()), error);
    return !error && !exists;
}

/// The loop barrier follows new media when it stood at the old media's end
/// or the old media was a still.
void followLoopOffset(QVChannelObjectRoot& root, int endCondition, bool oldWasStill, const CMTime& oldLoopOffset,
                      const CMTime& oldMaxLoopOffset)
{
    // With an old maximum of 5 s, an offset of 5 s moves to the new maximum, while one of 3 s
    // stays unless the old media was a still. The new maximum is read here, so call this only
    // after the new media and its timing are in place.
    if (endCondition != 0 && (oldWasStill || CMTimeCompare(oldLoopOffset, oldMaxLoopOffset) == 0))
        QVRetimingUtil::SetLoopOffset(&root, QVRetimingUtil::GetMaxLoopOffset(&root));
}

/// Sets the element's position to the host's scene position (x, y) at
/// scene frame 0, through its transform parent when it has one.
void placeAtHostPosition(QVScene& scene, QVImageElement& element, double x, double y)
{
    const QVRenderState state = frameZeroState(scene);
    double ex = 0.0, ey = 0.0, ez = 0.0;
    // The current position is read for its depth, which the host does not supply and which must
    // survive the move.
    element.getPositionChannel().getValue(state.getTime(), ex, ey, ez);
    if (QVTransformNode* parent = transformParent(element)) {
        // The inverse transform needs a depth to work with and writes its result back into hz.
        // That result is dropped, and the element keeps ez.
        double hz = ez;
        parent->invTransform(&x, &y, &hz, state);
    }
    element.setTranslation(x, y, ez, state.getTime());
}

} // namespace

// ---- listing ----

int QVXDropZoneCount(QVXDocumentRef* doc)
{
    // Zero stands for no scene, an exception and a scene without drop zones alike.
    if (!qvx::hasScene(doc))
        return 0;
    try {
        return static_cast<int>(doc->document->getScene()->getAllDropZones().size());
    } catch (...) {
        return 0;
    }
}

int QVXGetDropZone(QVXDocumentRef* doc, std::uint32_t index, std::uint32_t* outID)
{
    // The output is cleared before the checks, so a failed call never leaves an earlier ID in it.
    if (outID)
        *outID = 0;
    if (!qvx::hasScene(doc) || !outID)
        return QVX_INVALID_ARGUMENT;
    try {
        const std::vector<std::uint32_t> zones = doc->document->getScene()->getAllDropZones();
        // The index counts from 0: with three zones, 0 to 2 succeed and 3 gives QVX_NOT_DONE.
        if (index >= zones.size())
            return QVX_NOT_DONE;
        *outID = zones[index];
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// The reverse of QVXGetDropZone: it searches the same list for the ID.
int QVXGetDropZoneIndex(QVXDocumentRef* doc, std::uint32_t objectID, std::uint32_t* outIndex)
{
    // Zero is also the index of the first zone, so the host must go by the return value and not by
    // the index.
    if (outIndex)
        *outIndex = 0;
    if (!qvx::hasScene(doc) || !outIndex)
        return QVX_INVALID_ARGUMENT;
    try {
        const std::vector<std::uint32_t> zones = doc->document->getScene()->getAllDropZones();
        for (std::size_t i = 0; i < zones.size(); ++i)
            if (zones[i] == objectID) {
                *outIndex = static_cast<std::uint32_t>(i);
                return QVX_SUCCESS;
            }
        return QVX_NOT_DONE;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXGetDropZoneIDMap(QVXDocumentRef* doc, std::map<std::uint32_t, std::uint32_t>* outMap)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    // A null map only asks whether there is a scene.
    if (!outMap)
        return QVX_SUCCESS;
    try {
        *outMap = doc->document->getScene()->getAllDropZonesMap();
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// ---- media ----

int QVXIsValidFootage(QVXDocumentRef* doc, const char* path)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    // A null or empty path is refused here, whereas in QVXSetDropZoneFootage both have a meaning
    // of their own.
    if (!path || !*path)
        return QVX_NOT_DONE;
    // The file is judged by opening it and dropping the clip again. Whether it holds video is not
    // looked at, so QVXSetDropZoneFootage can still turn down a file that passes here.
    try {
        std::shared_ptr<FLClip> clip;
        const std::int32_t opened = FLMediaManager::getInstance().open(KWURL(KWString(path)), clip, nullptr, true);
        clip.reset();
        return opened == 0 ? QVX_SUCCESS : QVX_NOT_DONE;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// The path selects one of three actions: null only moves the element to (x, y), an empty string
// brings back its recorded media or a placeholder, and anything else is loaded as new media. The
// position is used only with a null path.
int QVXSetDropZoneFootage(QVXDocumentRef* doc, std::uint32_t objectID, const char* path, int startFrame, double x,
                          double y)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        QVImageElement* element = dropZoneElement(doc, objectID);
        if (!element)
            return QVX_NOT_DONE;
        if (!path) {
            placeAtHostPosition(scene, *element, x, y);
            return QVX_SUCCESS;
        }
        bool restored = false;
        KWURL url;
        if (!*path) {
            // Recorded media is preferred, and the placeholder steps in only when the file is
            // known to be gone. If the platform cannot tell, the recorded file is tried anyway.
            url = element->getRecordedMediaURL();
            if (isKnownMissing(url))
                url = placeholderMedia(doc, *element);
            // This flag makes the code below ignore startFrame, and it is passed on to setFootage.
            restored = true;
        } else {
            url = KWURL(KWString(path));
        }
        std::shared_ptr<FLClip> clip;
        // Media that cannot be opened leaves the element as it was, yet returns success; only the
        // line on stderr tells the difference.
        if (url.isEmpty() || FLMediaManager::getInstance().open(url, clip, nullptr, true) != 0 || !clip) {
            std::fprintf(stderr, "Couldn't load footage at path '%s' url '%s'\n", path,
                         url.getPath().toUTF8().c_str());
            return QVX_SUCCESS;
        }
        // The clip is checked for video before any footage is made, so there is nothing to take
        // out of the scene when it has none.
        FLVideoDescription video;
        if (clip->getVideoDescription(video) != 0) {
            std::fprintf(stderr, "Clip '%s' does not contain video\n", path);
            return QVX_NOT_DONE;
        }
        QVFootage* footage = makeFootage(url);
        if (!footage) {
            std::fprintf(stderr, "Couldn't create footage '%s'\n", path);
            return QVX_NOT_STARTED;
        }
        // A start frame of -1 leaves the new footage's time extent alone, as does restoring media.
        if (startFrame != -1 && !restored) {
            const double sceneRate = 1.0 / CMTimeGetSeconds(scene.getFrameDuration());
            // The start frame arrives in media frames and is turned into scene frames. Frame 48 of
            // 24 fps media in a 30 fps scene becomes 48 / 24 × 30 = 60, with any fraction cut off.
            // Without a media rate the number is taken as scene frames already.
            if (video.displayFrameRate > 0)
                startFrame = static_cast<int>(startFrame / video.displayFrameRate * sceneRate);
            const double frames = static_cast<double>(video.frameCount) - startFrame;
            footage->setTimeExtent(KWTimeRange(scene.getTimeForFrame(startFrame), scene.getTimeForFrame(frames)));
        }
        scene.addNode(footage, KWString(), 1, false, nullptr);
        footage->setClip(std::move(clip), true, true, false);

        QVChannelObjectRoot& root = objectRoot(*element);
        // The element's timing and loop state are read before setFootage, because the steps below
        // restore or compare what held for the old media.
        KWTimeRange extent = element->getTimeExtent();
        const CMTime offset = root.getTimeOffset();
        const int endCondition = QVRetimingUtil::GetEndCondition(&root);
        const CMTime loopOffset = QVRetimingUtil::GetLoopOffset(&root);
        const CMTime maxLoopOffset = QVRetimingUtil::GetMaxLoopOffset(&root);
        QVFootage* old = element->getFootage();
        // Media of one frame is a still. This must be asked now, since the old footage may be
        // deleted a few lines down.
        const bool oldWasStill = old && old->getFrames() == 1;

        element->setFootage(footage, restored, 0);
        scene.recalcDependencies();
        // The old footage is tested for use only after the element has been given the new one, as
        // the element itself was showing it until then.
        if (old != footage)
            deleteIfUnused(scene, old);

        // With end condition 0 the duration becomes the shorter of the recorded media's and the
        // element's present one: recorded 10 s against 4 s gives 4 s, recorded 3 s gives 3 s. With
        // another end condition the element keeps its old duration.
        if (endCondition == 0) {
            const CMTime now = element->getTimeExtent().duration;
            const CMTime recorded = element->getRecordedMediaDuration();
            extent.duration = CMTimeCompare(recorded, now) < 0 ? recorded : now;
        }
        // The old offset and the old start are put back, so the element stays where it was in the
        // timeline although its media changed.
        QVRetimingUtil::SetTimeOffsetAndExtent(&root, offset, extent, scene.getFrameDuration());
        // The parent's range is worked out from its children, so this has to follow the change of
        // the element's own extent. A parent without an object root is skipped.
        if (auto* parent = element->getParent())
            if (auto* parentRoot = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
                parentRoot->recomputeTimeRangeFromChildren(true, true, false, true, false);
        followLoopOffset(root, endCondition, oldWasStill, loopOffset, maxLoopOffset);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// Unlike QVXSetDropZoneFootage, this needs a real path, takes the end condition from the caller
// and gives the element the timing of the new footage instead of keeping its old one.
int QVXSetImageElementFootage(void* docRef, std::uint32_t objectID, char* path, int endCondition,
                              bool setProjectDuration)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        QVImageElement* element = dropZoneElement(doc, objectID);
        if (!element || !path || !*path)
            return QVX_NOT_DONE;
        const KWURL url{KWString(path)};
        std::shared_ptr<FLClip> clip;
        // As in QVXSetDropZoneFootage, media that does not open returns success with the element
        // unchanged, but here nothing is printed.
        if (FLMediaManager::getInstance().open(url, clip, nullptr, true) != 0 || !clip)
            return QVX_SUCCESS;
        FLVideoDescription video;
        if (clip->getVideoDescription(video) != 0)
            return QVX_NOT_DONE;
        QVFootage* footage = makeFootage(url);
        if (!footage)
            return QVX_NOT_STARTED;
        const CMTime duration = QVX_mediaDuration(video.frameCount, video.displayFrameRate);
        // QVXSetDuration takes the render-engine lock again on this thread, so the lock must allow
        // nesting. It runs before addNode, so its pass over the scene's nodes does not reach the
        // new footage.
        if (setProjectDuration)
            QVXSetDuration(doc, duration);
        scene.addNode(footage, KWString(), 1, false, nullptr);
        footage->setClip(std::move(clip), true, true, false);
        // The extent is read after setClip, so it is that of the footage with its clip in place.
        const KWTimeRange extent = footage->getTimeExtent();

        QVChannelObjectRoot& root = objectRoot(*element);
        // Both offsets belong to the old media and must be read before setFootage;
        // followLoopOffset compares them at the end.
        const CMTime loopOffset = QVRetimingUtil::GetLoopOffset(&root);
        const CMTime maxLoopOffset = QVRetimingUtil::GetMaxLoopOffset(&root);
        QVFootage* old = element->getFootage();
        const bool oldWasStill = old && old->getFrames() == 1;

        element->setFootage(footage, false, 0);
        scene.recalcDependencies();
        if (old != footage)
            deleteIfUnused(scene, old);

        // The caller's end condition is set first, and the same value, not the element's former
        // one, decides below whether the loop offset follows.
        QVRetimingUtil::SetEndCondition(&root, endCondition);
        // The footage's start serves both as the element's time offset and as the start of its
        // extent.
        QVRetimingUtil::SetTimeOffsetAndExtent(&root, extent.start, extent, scene.getFrameDuration());
        if (auto* parent = element->getParent())
            if (auto* parentRoot = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
                parentRoot->recomputeTimeRangeFromChildren(true, true, true, true, false);
        followLoopOffset(root, endCondition, oldWasStill, loopOffset, maxLoopOffset);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

CMTime QVX_mediaDuration(std::uint64_t frameCount, double frameRate)
{
    // Written as a negation so that a rate that is not a number also ends here, along with zero
    // and negative rates.
    if (!(frameRate > 0))
        return kCMTimeZero;
    // The length is first taken in fine steps of 1/262144 s and then rounded to steps of the frame
    // rate. For 45 frames at 30 fps, 1.5 s is 393216 fine steps and comes out as 45/30.
    const CMTime fine = CMTimeMakeWithSeconds(static_cast<double>(frameCount) / frameRate, 262144);
    return CMTimeConvertScale(fine, static_cast<std::int32_t>(frameRate), kCMTimeRoundingMethod_RoundHalfAwayFromZero);
}

// Tells the host what the element shows and where it stands. An empty path means its recorded
// media or its placeholder, the same meaning an empty path has for QVXSetDropZoneFootage.
int QVXGetDropZoneFootage(QVXDocumentRef* doc, std::uint32_t objectID, char** outPath, double* outX, double* outY)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    try {
        QVScene& scene = *doc->document->getScene();
        QVImageElement* element = dropZoneElement(doc, objectID);
        if (!element)
            return QVX_NOT_DONE;
        // The path is handed out before the position is examined, so a call that returns
        // QVX_POSITION_DRIVEN may already have given the host a string to free.
        if (outPath) {
            QVFootage* footage = element->getFootage();
            // An element without footage is compared as an empty URL.
            const KWURL shown = footage ? footage->getURL() : KWURL();
            if (shown == element->getRecordedMediaURL()) {
                *outPath = hostString("");
            } else {
                const KWURL placeholder = placeholderMedia(doc, *element);
                if (!placeholder.getPath().empty())
                    *outPath = hostString(shown == placeholder ? std::string() : shown.getPath().toUTF8());
            }
        }
        QVChannelPosition3D& position = element->getPositionChannel();
        // A single keyframe amounts to a fixed value; it takes two or more to make the position
        // count as animated.
        const auto keyed = [](QVChannel& channel) {
            return channel.getCurve() && channel.getCurve()->getKeyframes().size() > 1;
        };
        // A position moved by behaviors or keyframes has no single value to report, so outX and
        // outY are left unwritten.
        if (QVBehavior::IsChannelAffectedByBehaviors(&position, true) || keyed(position.getX()) ||
            keyed(position.getY()) || keyed(position.getZ()))
            return QVX_POSITION_DRIVEN;
        // Both pointers are needed; with one of them null, neither coordinate is written and the
        // call still succeeds.
        if (outX && outY) {
            const QVRenderState state = frameZeroState(scene);
            double x = 0.0, y = 0.0, z = 0.0;
            position.getValue(state.getTime(), x, y, z);
            // The mirror of placeAtHostPosition: the parent's transform takes the position to
            // scene coordinates at frame 0, so the host can pass the pair back to
            // QVXSetDropZoneFootage with a null path.
            if (QVTransformNode* parent = transformParent(*element))
                parent->transform(&x, &y, &z, state);
            *outX = x;
            *outY = y;
        }
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// ---- project duration ----

int QVXSetDuration(void* docRef, const CMTime& duration)
{
    // Whatever reaches the end of the old project range is given the new duration, counted from
    // its own start; items that end earlier are left alone.
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        const KWTimeRange range = scene.getTimeRange();
        const CMTime oldEnd = KW_CMTimeSaferAdd(range.start, range.duration);
        // One frame of slack catches items that stop just short of the end. In a range of 0 to 10
        // s at 30 fps the threshold is about 9.967 s, so an item ending at 9.98 s changes and one
        // ending at 9 s does not.
        const CMTime threshold = KW_CMTimeSaferSubtract(oldEnd, scene.getSettings().getFrameDuration());
        const auto endsLate = [&](const KWTimeRange& extent) {
            return CMTimeCompare(KW_CMTimeSaferAdd(extent.start, extent.duration), threshold) >= 0;
        };
        for (auto it = scene.begin(); it != scene.end(); ++it) {
            QVSceneNode* node = *it;
            if (!node)
                continue;
            const KWTimeRange extent = node->getTimeExtent();
            if (endsLate(extent))
                node->setTimeExtent(KWTimeRange(extent.start, duration));
            // Behaviors and effects are measured by their own extents, not their node's. A
            // behavior that ends early keeps its length even when its node is changed.
            for (QVBehavior* behavior : node->getBehaviors()) {
                const KWTimeRange own = behavior ? behavior->getTimeExtent() : KWTimeRange();
                if (behavior && endsLate(own) && behavior->getRootChannel())
                    behavior->getRootChannel()->setTimeExtent(KWTimeRange(own.start, duration));
            }
            for (QVEffect* effect : node->getEffects()) {
                QVChannelObjectRootBase* root = effect ? effect->getRootChannel() : nullptr;
                if (!root)
                    continue;
                const KWTimeRange own = root->getTimeExtent();
                if (endsLate(own))
                    root->setTimeExtent(KWTimeRange(own.start, duration));
            }
        }
        // The scene's own range changes last; the threshold above was worked out from the old one.
        scene.setTimeRange(KWTimeRange(range.start, duration));
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// ---- drop-zone placement and animation ends ----

int QVXSetDropZoneOpacityAnimation(QVXDocumentRef* doc, std::uint32_t objectID, double first, double last)
{
    // When the channel has just one enabled keyframe it is both first and last, and the value of
    // last remains because it is written second.
    return changeDropZone(doc, objectID, [&](QVImageElement& element) {
        setEndKeyframeValue(element.getOpacityChannel(), false, first);
        setEndKeyframeValue(element.getOpacityChannel(), true, last);
    });
}

int QVXSetDropZoneScale(QVXDocumentRef* doc, std::uint32_t objectID, double x, double y)
{
    // The depth scale is set to 1 along with x and y, at time zero.
    return changeDropZone(doc, objectID,
                          [&](QVImageElement& element) { element.setScale(x, y, 1.0, kCMTimeZero); });
}

int QVXSetDropZoneScaleAtTime(QVXDocumentRef* doc, std::uint32_t objectID, const CMTime* time, double x, double y)
{
    // A null time is answered here because the change would read through it. The codes match those
    // of the other setters: QVX_INVALID_ARGUMENT without a scene, otherwise QVX_NOT_DONE. The
    // other setters that take a time do the same.
    if (!time)
        return qvx::hasScene(doc) ? QVX_NOT_DONE : QVX_INVALID_ARGUMENT;
    return changeDropZone(doc, objectID, [&](QVImageElement& element) { element.setScale(x, y, 1.0, *time); });
}

int QVXSetDropZoneScaleAnimation(QVXDocumentRef* doc, std::uint32_t objectID, double firstX, double firstY,
                                 double lastX, double lastY)
{
    // X and Y are separate channels, each with its own first and last enabled keyframe, so their
    // ends may lie at different times. An axis without an enabled keyframe is passed over and the
    // call still succeeds.
    return changeDropZone(doc, objectID, [&](QVImageElement& element) {
        setEndKeyframeValue(element.getScaleChannel().getX(), false, firstX);
        setEndKeyframeValue(element.getScaleChannel().getY(), false, firstY);
        setEndKeyframeValue(element.getScaleChannel().getX(), true, lastX);
        setEndKeyframeValue(element.getScaleChannel().getY(), true, lastY);
    });
}

int QVXSetDropZoneTranslation(QVXDocumentRef* doc, std::uint32_t objectID, double x, double y)
{
    // The values go to the element as they are, without the parent transform that
    // QVXSetDropZoneFootage applies, and the depth becomes 0 instead of being kept.
    return changeDropZone(doc, objectID,
                          [&](QVImageElement& element) { element.setTranslation(x, y, 0.0, kCMTimeZero); });
}

int QVXSetDropZoneTranslationAtTime(QVXDocumentRef* doc, std::uint32_t objectID, const CMTime* time, double x,
                                    double y)
{
    if (!time)
        return qvx::hasScene(doc) ? QVX_NOT_DONE : QVX_INVALID_ARGUMENT;
    return changeDropZone(doc, objectID,
                          [&](QVImageElement& element) { element.setTranslation(x, y, 0.0, *time); });
}

int QVXSetDropZoneTranslationAnimation(QVXDocumentRef* doc, std::uint32_t objectID, double firstX, double firstY,
                                       double lastX, double lastY)
{
    // Only existing keyframes are changed, so on a position without any this does nothing and
    // returns success; QVXSetDropZoneTranslation is the call that sets a plain position.
    return changeDropZone(doc, objectID, [&](QVImageElement& element) {
        setEndKeyframeValue(element.getPositionChannel().getX(), false, firstX);
        setEndKeyframeValue(element.getPositionChannel().getY(), false, firstY);
        setEndKeyframeValue(element.getPositionChannel().getX(), true, lastX);
        setEndKeyframeValue(element.getPositionChannel().getY(), true, lastY);
    });
}

int QVXSetDropZoneCrop(QVXDocumentRef* doc, std::uint32_t objectID, double left, double right, double bottom,
                       double top)
{
    return changeDropZone(doc, objectID, [&](QVImageElement& element) {
        QVChannelCrop& crop = element.getCropChannel();
        // The crop is switched on along with its values, and no call here switches it off again.
        crop.enable(true, false);
        crop.setValue(kCMTimeZero, left, right, bottom, top);
    });
}

int QVXSetDropZoneZoom(QVXDocumentRef* doc, std::uint32_t objectID, double x, double y)
{
    // Zoom goes through multiplyDropScale, not through setScale as QVXSetDropZoneScale does.
    return changeDropZone(doc, objectID,
                          [&](QVImageElement& element) { element.multiplyDropScale(x, y, kCMTimeZero); });
}

int QVXSetDropZoneZoomAtTime(QVXDocumentRef* doc, std::uint32_t objectID, const CMTime* time, double x, double y)
{
    if (!time)
        return qvx::hasScene(doc) ? QVX_NOT_DONE : QVX_INVALID_ARGUMENT;
    return changeDropZone(doc, objectID, [&](QVImageElement& element) { element.multiplyDropScale(x, y, *time); });
}

int QVXSetDropZonePan(QVXDocumentRef* doc, std::uint32_t objectID, double x, double y)
{
    // Likewise, pan goes through offsetDropPan and not through setTranslation.
    return changeDropZone(doc, objectID, [&](QVImageElement& element) { element.offsetDropPan(x, y, kCMTimeZero); });
}

int QVXSetDropZonePanAtTime(QVXDocumentRef* doc, std::uint32_t objectID, const CMTime* time, double x, double y)
{
    if (!time)
        return qvx::hasScene(doc) ? QVX_NOT_DONE : QVX_INVALID_ARGUMENT;
    return changeDropZone(doc, objectID, [&](QVImageElement& element) { element.offsetDropPan(x, y, *time); });
}

// ---- objects and shapes ----

int QVXGetObjectDisplayName(QVXDocumentRef* doc, std::uint32_t objectID, char** outName)
{
    // Works for a node of any class, not just image elements. On success the host owns the string
    // and frees it; on failure *outName is not written.
    if (!qvx::hasScene(doc) || !outName)
        return QVX_INVALID_ARGUMENT;
    try {
        QVSceneNode* node = doc->document->getScene()->getNode(objectID);
        if (!node)
            return QVX_NOT_DONE;
        *outName = hostString(node->getName().toUTF8());
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// Replaces the outline of every shape in the scene with the same points, not that of one chosen
// shape. A null or empty list stands for the scene's frame.
int QVXSetShapeVertices(QVXDocumentRef* doc, std::vector<KWVector2<double>>* vertices)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        const std::vector<QVRotoshape*> shapes = sceneShapes(scene);
        // A scene without shapes has its own code, apart from the QVX_NOT_DONE that an exception
        // gives.
        if (shapes.empty())
            return QVX_DOCUMENT_FAILED;
        std::vector<KWVector2<double>> points = vertices ? *vertices : std::vector<KWVector2<double>>();
        if (points.empty()) {
            // The frame of the scene, closed by repeating its first corner.
            const double w = scene.getSettings().width / 2.0;
            // The corners lie around the origin: a 1920 × 1080 scene gives (-960, 540), (960,
            // 540), (960, -540), (-960, -540) and the first again, five points in all. Dividing by
            // 2.0 keeps the half of an odd size.
            const double h = scene.getSettings().height / 2.0;
            points = {{-w, h}, {w, h}, {w, -h}, {-w, -h}, {-w, h}};
        }
        for (QVRotoshape* shape : shapes) {
            // The old vertices go first, otherwise the new points would be added to them.
            shape->deleteAll();
            shape->addVertices(kCMTimeZero, points);
            // The soft edge is set to zero with the new outline; a shape without that channel is
            // passed over.
            if (QVChannelDouble* feather = shape->getShape().getSoftEdgeRadiusChannel())
                feather->setValue(kCMTimeZero, 0.0);
            shape->finishCurve();
            shape->setInterpolation(1);
        }
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXSetShapeRGBColor(QVXDocumentRef* doc, double red, double green, double blue)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        const std::vector<QVRotoshape*> shapes = sceneShapes(*doc->document->getScene());
        if (shapes.empty())
            return QVX_DOCUMENT_FAILED;
        // The host's numbers are taken as sRGB with full opacity and passed on without being
        // limited to 0 to 1.
        const KWColor color(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0f,
                            KWColorSpaceCache::sRGB());
        // Shapes without a fill color channel are skipped, and the call returns success even if
        // none had one.
        for (QVRotoshape* shape : shapes)
            if (QVChannelColorNoAlpha* channel = shape->getShape().getFillColorChannel())
                channel->setColor(kCMTimeZero, color, true);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// ---- image sequences and stickers ----

namespace {

/// Gives every image-sequence footage of the media layer a new file: the
/// folder path joined with the sequence's own file name, or the sticker
/// path itself. 0 (also without a media layer), 7, 11 for an empty string,
/// 4 on an exception.
int retargetSequences(QVXDocumentRef* doc, const KWString* path, bool keepFileName)
{
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    // The path is checked before the lock is taken, so an empty request does not wait for a render
    // in progress.
    if (!path || path->empty())
        return QVX_NOT_DONE;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        QVFootageLayer* media = nullptr;
        // The cast's result is stored on every turn, so media ends as the first footage layer
        // among the root nodes, or as null when there is none.
        for (QVSceneNode* node : scene.getRootNodes())
            if ((media = dynamic_cast<QVFootageLayer*>(node)))
                break;
        if (!media)
            return QVX_SUCCESS;
        for (auto it = scene.begin(); it != scene.end(); ++it) {
            auto* footage = dynamic_cast<QVFootage*>(*it);
            // Footage outside the media layer and footage that is not a sequence keep their files.
            if (!footage || !footage->isDescendantOf(media) || !footage->getRelativeFileURL().isSequence())
                continue;
            // With a folder of "/media/new", a sequence file named "a.png" gets
            // "/media/new/a.png". For a sticker the path is used whole.
            const std::string target =
                keepFileName ? path->toUTF8() + "/" + footage->getRelativeFileURL().getFilename().toUTF8()
                             : path->toUTF8();
            footage->setAbsoluteFileURL(KWURL(KWString(target)));
        }
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_DOCUMENT_FAILED;
    }
}

} // namespace

int QVXSetImageSequencePath(QVXDocumentRef* doc, KWString* folderPath)
{
    // Each sequence keeps its own file name, so one folder can serve several different sequences.
    return retargetSequences(doc, folderPath, true);
}

int QVXSetStickerPath(QVXDocumentRef* doc, KWString* stickerPath)
{
    // No file name is added, so every sequence under the media layer ends up with this one path.
    return retargetSequences(doc, stickerPath, false);
}
