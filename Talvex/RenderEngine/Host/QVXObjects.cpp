// The host render interface: scene-wide changes (shape borders, cutaway
// fades), queries (poster frame, top-level group, bounds) and control of
// single objects (opacity, render caching, filters by internal name).
// Calls that change the document hold the render-engine lock.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterfaceTyped.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXHostScopes.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>
#include <paramlink/QVKeyframe.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// The class that marks a top-level node as the host's group. Both the ID query and the switch to
// 3D look for it, so they must keep using the same value.
const KWUUID kHostGroupClassID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};

/// Whether the object's factory is of the class (or derives from it).
bool isKindOf(QVObjectManipulator* object, const KWUUID& classID)
{
    // The object, its factory base and the factory may each be null; any of these gaps answers
    // false rather than failing.
    QVFactoryBase* base = object ? object->getFactoryBase() : nullptr;
    const QVFactory* factory = base ? base->getFactory() : nullptr;
    return factory && factory->isKindOfClass(classID);
}

/// The first top-level node of the group class, or null.
QVSceneNode* topLevelGroup(QVScene& scene)
{
    // Only root nodes are looked at, so a group of this class nested inside another node is not
    // found.
    for (QVSceneNode* node : scene.getRootNodes())
        if (node && isKindOf(node, kHostGroupClassID))
            return node;
    return nullptr;
}

/// The element objectID of a valid handle, or null.
QVElement* elementOf(QVXDocumentRef* doc, std::uint32_t objectID)
{
    // The handle is dereferenced unchecked, so callers test qvx::hasScene first. A node that
    // exists but is not an element also gives null, which callers report as not done.
    return dynamic_cast<QVElement*>(doc->document->getScene()->getNode(objectID));
}

/// Runs change on the element objectID under the lock: 0, 7, 11 (not an
/// element, or an exception).
template <class Change>
int changeElement(void* docRef, std::uint32_t objectID, Change&& change)
{
    return qvx::changeNode<QVElement>(static_cast<QVXDocumentRef*>(docRef), objectID, std::forward<Change>(change));
}

/// The enabled keyframes of a curve, in time order.
std::vector<QVKeyframe> enabledKeyframes(const QVCurve& curve)
{
    // The keyframes are copied, so the caller may change the curve while it uses the list. The
    // copies do not follow such changes: after a move, the list must be read again.
    std::vector<QVKeyframe> keys;
    for (const QVKeyframe& key : curve.getKeyframes())
        if (key.enabled)
            keys.push_back(key);
    return keys;
}

} // namespace

// Gives the start of the earliest poster-frame marker at or after time zero. With such markers at
// -1 s and 2 s the answer is 2 s. When none qualifies, the answer is not found and out keeps its
// value.
int QVXGetPosterFrameTime(void* docRef, CMTime* out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc) || !out)
        return QVX_INVALID_ARGUMENT;
    try {
        const QVTimeMarkerSet* markers = doc->document->getScene()->getRootChannel()->getTimeMarkers();
        if (!markers)
            return QVX_NOT_FOUND;
        // Forward from time zero (a marker at zero itself counts).
        for (const QVTimeMarker& marker : *markers)
            if (CMTimeCompare(marker.range.start, kCMTimeZero) >= 0 && marker.type == kQVMarkerPosterFrame) {
                *out = marker.range.start;
                return QVX_SUCCESS;
            }
        return QVX_NOT_FOUND;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// The ID is written only on success, so a caller must check the result before it uses outID.
int QVXGetTopLevelGroupID(void* docRef, std::uint32_t& outID)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    try {
        QVSceneNode* group = topLevelGroup(*doc->document->getScene());
        if (!group)
            return QVX_NOT_FOUND;
        outID = group->getInstanceID();
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXMakeTopLevelGroup3D(void* docRef)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    // Taken after the argument test and outside the try block, so the lock is still held while a
    // catch clause runs and is released on return.
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        QVGroup* group = nullptr;
        // A node must be of the group class and also cast to QVGroup. One that fails the cast is
        // passed over and the search goes on, whereas topLevelGroup stops at the first node of the
        // class.
        for (QVSceneNode* node : scene.getRootNodes())
            if (node && isKindOf(node, kHostGroupClassID) && (group = dynamic_cast<QVGroup*>(node)))
                break;
        if (!group)
            return QVX_NOT_FOUND;
        group->setDimensionType(1, true);
        // The notification is posted once the group has its new dimension type and is processed at
        // once, so its handlers see the changed group. The scene is marked dirty after they have
        // run.
        doc->document->postNotification(12);
        if (QVNotificationManager* notifications = doc->document->getNotificationManager())
            notifications->processNotifications();
        scene.dirty();
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// The bounds are evaluated at the given time. An ID that names no element answers not done, not
// invalid argument, which is kept for a handle without a scene.
int QVXGetObjectBounds(void* docRef, const CMTime& time, std::uint32_t objectID, unsigned long options,
                       KWRect<double>& out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    try {
        QVElement* element = elementOf(doc, objectID);
        if (!element)
            return QVX_NOT_DONE;
        QVRenderState state(time);
        // Only the lowest bit of options counts here: 1 and 3 both ask for the paragraph box, 0
        // and 2 do not.
        state.setUseParagraphBox((options & 1) != 0);
        element->getBounds(&out, state);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXGetTextEditingBounds(void* doc, const CMTime& time, std::uint32_t objectID, KWRect<double>& out, bool flag)
{
    // The flag becomes option bit 0, so true measures the paragraph box and false gives the same
    // result as QVXGetObjectBounds with no options.
    return QVXGetObjectBounds(doc, time, objectID, flag ? 1 : 0, out);
}

int QVXGetObjectOpacity(void* docRef, const CMTime& time, std::uint32_t objectID, double& out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    try {
        QVElement* element = elementOf(doc, objectID);
        if (!element)
            return QVX_NOT_DONE;
        out = element->getOpacity(time);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// The value is written at the given time, the same time QVXGetObjectOpacity would be asked for.
// Scene test, lock and exception handling all come from changeElement.
int QVXSetObjectOpacity(void* doc, const CMTime& time, std::uint32_t objectID, double opacity)
{
    return changeElement(doc, objectID, [&](QVElement& element) { element.setOpacity(opacity, time); });
}

int QVXSetUseRenderCache(void* doc, std::uint32_t objectID, bool on)
{
    return changeElement(doc, objectID, [&](QVElement& element) { element.cacheRenders(on); });
}

int QVXClearCachedRender(void* doc, std::uint32_t objectID)
{
    return changeElement(doc, objectID, [](QVElement& element) { element.clearCachedRender(); });
}

// Gives all rotoshapes in the scene the same scale and offset, however deep the scene's iteration
// finds them. An exception part way answers not done but leaves the shapes already visited
// changed.
int QVXSetBorderScaleAndTranslation(void* docRef, double scaleX, double scaleY, double x, double y)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        for (auto it = scene.begin(); it != scene.end(); ++it)
            if (auto* shape = dynamic_cast<QVRotoshape*>(*it)) {
                // The shapes are flat here: depth scale stays 1 and depth offset 0. Both values
                // are written at time zero. A null node needs no test, as dynamic_cast turns it
                // into null.
                shape->setScale(scaleX, scaleY, 1.0, kCMTimeZero);
                shape->setTranslation(x, y, 0.0, kCMTimeZero);
            }
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// Retimes fades that the groups' opacity curves already hold and adds no keyframes. A duration of
// zero or less leaves that end alone, and so does an invalid time, whose seconds are not a number
// and fail the comparison.
int QVXSetCutawayFadeInOut(void* docRef, const CMTime& fadeIn, const CMTime& fadeOut)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        for (auto it = scene.begin(); it != scene.end(); ++it) {
            auto* group = dynamic_cast<QVGroup*>(*it);
            // Checked before the curve is fetched: a group with constant opacity has no fade to
            // retime.
            if (!group || !group->getOpacityChannel().isAnimated())
                continue;
            QVCurve* curve = group->getOpacityChannel().getCurve();
            if (!curve)
                continue;
            // A fade needs the keyframe it names and the one beside it;
            // a channel without them is left alone.
            if (CMTimeGetSeconds(fadeIn) > 0) {
                const std::vector<QVKeyframe> keys = enabledKeyframes(*curve);
                if (keys.size() >= 2) {
                    // The first key becomes fully transparent and the second moves to the time
                    // fadeIn, counted from time zero and not from the first key. With keys at 0,
                    // 1, 9 and 10 s, a fadeIn of 2 s moves the key at 1 s to 2 s.
                    curve->setKeyframeValue(keys[0].handle, 0.0);
                    curve->moveValue(keys[1].time, fadeIn);
                }
            }
            if (CMTimeGetSeconds(fadeOut) > 0) {
                // Read again and not reused from above, because the fade-in may just have moved a
                // keyframe and changed the times and values of the curve.
                const std::vector<QVKeyframe> keys = enabledKeyframes(*curve);
                if (keys.size() >= 2) {
                    const QVKeyframe& last = keys.back();
                    curve->setKeyframeValue(last.handle, 0.0);
                    // The fade-out is measured back from the last key, which keeps its time. With
                    // keys at 0, 2, 9 and 10 s, a fadeOut of 3 s moves the key at 9 s to 7 s.
                    curve->moveValue(keys[keys.size() - 2].time, KW_CMTimeSaferSubtract(last.time, fadeOut));
                }
            }
        }
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// Searches the effects of all nodes by internal name. With a null out it only tells whether such
// an effect exists.
int QVXFindFilter(void* docRef, const KWString& internalName, QVXFxFilter* out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    try {
        bool found = false;
        QVScene& scene = *doc->document->getScene();
        for (auto it = scene.begin(); it != scene.end(); ++it) {
            if (!*it)
                continue;
            for (QVEffect* effect : (*it)->getEffects())
                if (effect && effect->getInternalName() == internalName) {
                    // The search does not stop at a match, so among several effects of the same
                    // name the last one visited ends up in out. An effect that is not a QVFxFilter
                    // still counts as found and stores null, so callers must test the filter too.
                    if (out)
                        out->filter = dynamic_cast<QVFxFilter*>(effect);
                    found = true;
                }
        }
        return found ? QVX_SUCCESS : QVX_NOT_DONE;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXGetObjectTransform(void* docRef, const CMTime& time, unsigned long options, std::uint32_t objectID,
                          KWMatrix44Tmpl<double>& out)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    try {
        QVElement* element = elementOf(doc, objectID);
        if (!element)
            return QVX_NOT_DONE;
        QVRenderState state(time);
        // Bit 0 includes the flatten transform and bit 1 the four-corner one, independently:
        // options 3 asks for both, 2 for the four-corner alone.
        state.setIncludeFlattenTransform((options & 1u) != 0);
        state.setFourCorner((options & 2u) != 0);
        element->getTransformMatrix(&out, state);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXGetObjectTransform(void* doc, const CMTime& time, std::uint32_t objectID, KWMatrix44Tmpl<double>& out)
{
    // The short form stands for options 1: flatten transform included, four-corner left out.
    return QVXGetObjectTransform(doc, time, 1ul, objectID, out);
}

int QVXSetObjectTransform(void* doc, const CMTime& time, std::uint32_t objectID, KWMatrix44Tmpl<double>& matrix)
{
    // Starts true so that, when the lambda never runs because no element was found, the final line
    // passes on changeElement's own result.
    bool decomposed = true;
    const int result = changeElement(doc, objectID, [&](QVElement& element) {
        KWMatrix44Parameters<double> parts;
        // The order is chosen before the matrix is taken apart, since the three angles only have
        // meaning for one rotation order. QVXSetCameraQuaternion uses the same order.
        parts.rotationOrder = kRotationOrderZXY;
        // A matrix that does not decompose (a flattened one) would reset
        // the element: it stays as it is.
        if (!(decomposed = matrix.getTransformation(parts)))
            return;
        // All four parts are written at the same time value; leaving one out would mix the new
        // matrix with the element's old placement.
        element.setTranslation(parts.translationX, parts.translationY, parts.translationZ, time);
        element.setRotation(parts.rotationX, parts.rotationY, parts.rotationZ, time);
        element.setScale(parts.scaleX, parts.scaleY, parts.scaleZ, time);
        element.setShear(parts.shearXZ, parts.shearYZ, time);
    });
    // The lambda cannot return a status, so a failed decomposition, which changeElement sees as
    // success, is turned into not done here.
    return result == QVX_SUCCESS && !decomposed ? QVX_NOT_DONE : result;
}

int QVXSetCameraQuaternion(void* docRef, const CMTime& time, KWQuat<double>& rotation)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        // The active camera can differ over time, so it is looked up for the given time. A scene
        // whose active node is no QVCamera answers not done, and nothing is aborted.
        auto* camera = dynamic_cast<QVCamera*>(scene.getNode(scene.getActiveCamera(time)));
        if (!camera)
            return QVX_NOT_DONE;
        // Renders are aborted before the camera turns and only once a camera is known to exist.
        // The render manager may be null.
        if (QVRenderManager* renders = scene.getRenderManager())
            renders->abort(true);
        double x = 0.0, y = 0.0, z = 0.0;
        // The camera takes angles, so the quaternion is first converted to Euler angles in ZXY
        // order, then written at time zero.
        rotation.getEulerAngles(&x, &y, &z, kRotationOrderZXY);
        camera->setRotation(x, y, z, kCMTimeZero);
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

// Writes one seed into the behaviours of all nodes. Success is answered even when the scene holds
// no matching channel.
int QVXSetSeedValue(void* docRef, std::uint32_t seed)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    if (!qvx::hasScene(doc))
        return QVX_INVALID_ARGUMENT;
    qvx::EngineLock lock;
    try {
        QVScene& scene = *doc->document->getScene();
        for (auto it = scene.begin(); it != scene.end(); ++it) {
            QVSceneNode* node = *it;
            if (!node)
                continue;
            for (QVBehavior* behavior : node->getBehaviors()) {
                QVChannelFolder* root = behavior ? behavior->getRootChannel() : nullptr;
                if (!root)
                    continue;
                // The behaviour's own seeds: channels right inside its root
                // that are of the random-seed class and not hidden.
                for (QVChannelBase* child : root->getChildren()) {
                    // Children that are not value channels cast to null and are skipped. Seeds
                    // inside nested folders are not reached, since only direct children are
                    // walked.
                    auto* channel = dynamic_cast<QVChannel*>(child);
                    if (channel && !channel->testFlag(kQVChannelFlagHidden) &&
                        channel->getFactory() && channel->getFactory()->isKindOfClass(QVChannelSeed::kFactoryID))
                        channel->setValue(kCMTimeZero, static_cast<double>(seed));
                }
            }
        }
        return QVX_SUCCESS;
    } catch (...) {
        return QVX_NOT_DONE;
    }
}

int QVXDisableRenderingObject(void* docRef, std::uint32_t objectID, bool disable)
{
    auto* doc = static_cast<QVXDocumentRef*>(docRef);
    return changeElement(doc, objectID, [&](QVElement& element) {
        QVScene& scene = *doc->document->getScene();
        // The scene's set is copied, edited and handed back whole, so elements excluded by earlier
        // calls stay excluded.
        std::set<QVElement*> excluded = scene.getUnrenderedElements();
        // Both branches tell whether the set really changed. Disabling an element twice makes the
        // second insert answer false, so the scene is not given an identical set again.
        const bool changed = disable ? excluded.insert(&element).second : excluded.erase(&element) > 0;
        if (changed)
            scene.setUnrenderedElements(excluded);
    });
}
