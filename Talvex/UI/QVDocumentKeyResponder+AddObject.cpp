// The document key responder's commands that add objects (a camera where
// the viewer looks from, a light, a group of preset lights, a rig) and turn
// a shape into a mask and back. Each is one undo step.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QV360Camera.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVConvertSceneTo3DController.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVLightingStyle.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVCoreGlobals.h>
#include <ui/Menu.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

/// The first root node of class T, or null.
template <class T>
QVSceneNode* dkrFirstRoot(QVScene& scene)
{
    // Only root nodes are tested, in root order, and the first match wins; a class derived from T
    // matches too. The callers use the answer twice: as the place to insert before, and as the
    // sign that the scene already had such a root.
    for (QVSceneNode* node : scene.getRootNodes())
        if (dynamic_cast<T*>(node))
            return node;
    return nullptr;
}

/// Sets `target` where `source` is: its settings, and the translation and
/// rotation that parent × translate(source) × rotate(viewer) decomposes to;
/// answers that rotation.
KWQuat<double> dkrPlaceCamera(VxCamera& target, const VxCamera& source, const VxCamera& viewer)
{
    // The animate flag is global, so its old value is kept here and put back after the last write
    // to the target. A return added in between would leave the flag off for the rest of the
    // program.
    const bool animate = QVCoreGlobals::getAnimateFlag();
    QVCoreGlobals::setAnimateFlag(false);
    // The copy has to come before the placement calls below; run after them, it could replace the
    // position and rotation they set.
    target.copy(source);
    KWVector3<double> translation;
    // The position comes from the source but the rotation from the viewer's camera. The two differ
    // when addCamera passes the scene's active camera as source for a 360 view; otherwise both are
    // the same camera.
    source.getTranslation(&translation);
    KWQuat<double> rotation;
    viewer.getRotation(&rotation);
    KWMatrix44Tmpl<double> m = source.getParentTransform();
    // Translation goes in before rotation, so the rotation turns the camera in place. With an
    // identity parent, a translation of (0, 0, 10) and a quarter turn about y, the camera stays at
    // (0, 0, 10); in the other order the turn would swing it onto the x axis.
    m.rightTranslate(translation.x, translation.y, translation.z);
    m.rightRotate(rotation);
    KWMatrix44Parameters<double> parts;
    KWQuat<double> q;
    _kwCheckGetTransformation(m.getTransformation(parts, q), __FILE__, __LINE__);
    // The source's parent transform is already contained in the decomposed parts, so the target
    // gets an identity parent; any other would be applied a second time.
    target.setParentTransform(KWMatrix44Tmpl<double>());
    target.setTranslation(KWVector3<double>(parts.translationX, parts.translationY, parts.translationZ));
    target.setRotation(q);
    QVCoreGlobals::setAnimateFlag(animate);
    return q;
}

} // namespace

// The type is 0 from addCamera and 1 from addLight and addLightSetup. Those callers stop on
// kCancel, and take kSwitchTo3D as the request to convert the scene's groups within their own undo
// step.
int QVDocumentKeyResponder::checkFor3DSceneWithType(int type)
{
    return QVConvertSceneTo3DController::checkFor3DScene(scene(), type);
}

// The tests and the 3D question come before the node is created, so a cancel leaves without adding
// anything. After that the order is: add to the scene, select, place, record for undo, notify.
void QVDocumentKeyResponder::addCamera(void*)
{
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!s || !document || !theApp)
        return;
    // Read before the camera is added, since the camera itself would then count as a 3D object;
    // the overlay step at the end needs the earlier state.
    const bool had3D = s->has3DObjects(false);
    const int answer = checkFor3DSceneWithType(0);
    if (answer == QVConvertSceneTo3DController::kCancel)
        return;
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    const VxCamera* viewerCamera = viewer ? viewer->getCamera() : nullptr;
    // Owns the temporary active camera. It is declared out here because source may point to it
    // until dkrPlaceCamera has run.
    std::unique_ptr<QVSceneCamera> activeSource;
    const VxCamera* source = viewerCamera;
    // In a 360 view, settings and position come from the camera active at the current time. If
    // there is none (number 0), the view's own camera stays the source.
    if (dynamic_cast<const QV360Camera*>(viewerCamera))
        if (const std::uint32_t active = s->getActiveCamera(s->getCurrentTime()); active != 0) {
            activeSource = std::make_unique<QVSceneCamera>(s, active);
            source = activeSource.get();
        }
    static const KWUUID kCameraFactory(0xde1a9415, 0xbeb34e5f, 0xb0964d15, 0x28bef14a);
    auto* camera = dynamic_cast<QVCamera*>(
        theApp->createSceneNode(kCameraFactory, QVLocalizedString("Camera Name"), QVChannelBase::nextID()));
    // The cast gives null both when nothing was created and when the node is of another class.
    if (!camera)
        return;
    camera->setTimeExtent(s->getTimeRange());
    // Looked up before the new camera is added, as the search could otherwise find the new camera
    // itself.
    QVSceneNode* before = dkrFirstRoot<QVCamera>(*s);
    if (before)
        s->addRootNodeBefore(camera, before);
    else
        s->addRootNode(camera);
    s->selectObject(camera, false, false);
    // Without an active view there is nothing to copy, and the camera keeps the placement it was
    // created with.
    if (source && viewerCamera) {
        QVSceneCamera target(s, camera->getInstanceID());
        target.setCurrentTime(true);
        const KWQuat<double> rotation = dkrPlaceCamera(target, *source, *viewerCamera);
        // The 360 view turns with it, so that it keeps showing what the new
        // camera sees.
        if (dynamic_cast<const QV360Camera*>(viewerCamera))
            const_cast<VxCamera*>(viewerCamera)->setRotation(rotation);
    }
    const KWString undo = QVLocalizedString("Undo Add Camera");
    // Beside an earlier root camera just the addition is recorded: the 360 defaults are not
    // adjusted and the groups are not converted, even if the answer was kSwitchTo3D.
    if (before) {
        camera->addToUndo(undo, 1);
    } else {
        camera->adjustDefaultValuesFor360Projection();
        if (answer == QVConvertSceneTo3DController::kSwitchTo3D) {
            // The conversion and the camera's record both lie between the start and the end of the
            // capture, so that one undo takes back both.
            s->startCaptureModifiedChannels(undo);
            s->convertGroupsTo3D();
            camera->addToUndo(undo, 1);
            s->endCaptureModifiedChannels();
        } else {
            camera->addToUndo(undo, 1);
        }
    }
    document->postNotification(0x30);
    // Overlay option 15 is switched on only when this camera made the scene 3D, so a user who hid
    // it in a scene that was already 3D keeps it hidden. An options word of 0x8000 shifts to 1 and
    // is left alone; 0x7fff shifts to 0 and the option is set for all views.
    if (!had3D && module)
        if (QVViewerState* state = module->activeViewerState(); state && !((state->getOverlayOptions() >> 15) & 1u))
            module->setOverlayOptionForAllViews(15, true);
    QVMsgTracerLogFeatureUsage("3D", "Cameras");
}

// Follows the course of addCamera without the placement: the light stays where QVLight::create
// puts it, whatever the viewer shows.
void QVDocumentKeyResponder::addLight(void*)
{
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!s || !document)
        return;
    const bool had3D = s->has3DObjects(false);
    const int answer = checkFor3DSceneWithType(1);
    if (answer == QVConvertSceneTo3DController::kCancel)
        return;
    QVLight* light = QVLight::create(QVLocalizedString("Light Name"), 0);
    if (!light)
        return;
    light->setTimeExtent(s->getTimeRange());
    QVSceneNode* before = dkrFirstRoot<QVLight>(*s);
    if (before)
        s->addRootNodeBefore(light, before);
    else
        s->addRootNode(light);
    s->selectObject(light, false, false);
    const KWString undo = QVLocalizedString("Undo Add Light");
    // Groups are converted only for the first root light. If one was there already, kSwitchTo3D
    // still lets the light be added, but the groups stay as they are.
    if (answer == QVConvertSceneTo3DController::kSwitchTo3D && !before) {
        s->startCaptureModifiedChannels(undo);
        s->convertGroupsTo3D();
        light->addToUndo(undo, 1);
        s->endCaptureModifiedChannels();
    } else {
        light->addToUndo(undo, 1);
    }
    document->postNotification(0x30);
    QVCanvasModule* module = canvas();
    if (!had3D && module)
        if (QVViewerState* state = module->activeViewerState(); state && !((state->getOverlayOptions() >> 15) & 1u))
            module->setOverlayOptionForAllViews(15, true);
    QVMsgTracerLogFeatureUsage("3D", "Lights");
}

// Valid numbers run from 0 to kLastStyleIndex inclusive. A negative number cast to unsigned
// becomes very large and is turned away by the same test, before the 3D question is asked.
void QVDocumentKeyResponder::addLightSetup(unsigned setup)
{
    QVScene* s = scene();
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!s || !document || !theApp || setup > static_cast<unsigned>(QVLightingStyle::kLastStyleIndex))
        return;
    const bool had3D = s->has3DObjects(false);
    const int answer = checkFor3DSceneWithType(1);
    if (answer == QVConvertSceneTo3DController::kCancel)
        return;
    static const KWUUID kGroupFactory(0xee6b4918, 0x387a11d7, 0xa0210003, 0x9375d2ba);
    auto* group = dynamic_cast<QVGroup*>(
        theApp->createSceneNode(kGroupFactory, QVLocalizedString("Layer Name"), QVChannelBase::nextID()));
    if (!group)
        return;
    group->setDimensionType(1, false);
    group->setTimeExtent(s->getTimeRange());
    const KWString undo = QVLocalizedString("Undo Add Light Setup");
    // The capture is opened whatever the answer was, because the group and each light are recorded
    // separately and have to share one undo step.
    s->startCaptureModifiedChannels(undo);
    const std::vector<QVLight*> lights = QVLightingStyle::getLights(static_cast<std::int32_t>(setup));
    // The group becomes a root before the loop, so that a light put under it is in the scene as
    // soon as it is added.
    s->addRootNode(group);
    s->selectObject(group, false, false);
    group->addToUndo(undo, 1);
    for (QVLight* light : lights) {
        // Recorded once it is in the scene, which its record needs.
        light->setTimeExtent(s->getTimeRange());
        group->addDescendantAfter(light, nullptr);
        light->addToUndo(undo, 1);
    }
    // Still inside the capture, so undoing the set-up also undoes the conversion. Unlike in
    // addLight, an existing root light does not hold the conversion back.
    if (answer == QVConvertSceneTo3DController::kSwitchTo3D)
        s->convertGroupsTo3D();
    s->endCaptureModifiedChannels();
    document->postNotification(0x30);
    QVCanvasModule* module = canvas();
    if (!had3D && module)
        if (QVViewerState* state = module->activeViewerState(); state && !((state->getOverlayOptions() >> 15) & 1u))
            module->setOverlayOptionForAllViews(15, true);
}

// Acts on the first selected entry alone and does nothing if that is not a rotoshape. Which shapes
// may become masks is decided in validateConvertToMask, not here.
void QVDocumentKeyResponder::convertToMask(void*)
{
    QVScene* s = scene();
    if (!s)
        return;
    // Rendering is stopped before the shape changes. This happens ahead of the selection tests, so
    // it takes place even when nothing is converted.
    if (QVRenderManager* manager = s->getRenderManager())
        manager->abort(false);
    auto first = s->begin_sel();
    if (first == s->end_sel())
        return;
    auto* shape = dynamic_cast<QVRotoshape*>(*first);
    if (!shape)
        return;
    if (shape->isMask())
        shape->convertToShape();
    else
        shape->convertToMask();
}

// The closures keep a pointer to this responder and must not be called after it is gone. Rules
// that return scene() rely on the pointer turning into a bool: the item is enabled while there is
// a scene.
void QVDocumentKeyResponder::addObjectCommands()
{
    addCommand("addCamera:", [this](void* sender) { addCamera(sender); }, [this](ui::MenuItem*) { return scene(); });
    addCommand("addLight:", [this](void* sender) { addLight(sender); }, [this](ui::MenuItem*) { return scene(); });
    addCommand("convertToMask:", [this](void* sender) { convertToMask(sender); },
               [this](ui::MenuItem* item) { return validateConvertToMask(item); });
    addCommand("addClone:", [this](void* sender) { addClone(sender); },
               [this](ui::MenuItem*) { return canAddClone(); });
    // The item's tag is the set-up's number.
    addCommand(
        "addLightSetupMenuAction:",
        [this](void* sender) {
            // The sender is cast without a type test, so whoever performs this command must pass a
            // menu item or null. Tags of 0 or less do nothing, which leaves set-up 0 out of reach
            // from this menu.
            if (auto* item = static_cast<ui::MenuItem*>(sender); item && item->tag() > 0)
                addLightSetup(static_cast<unsigned>(item->tag()));
        },
        [this](ui::MenuItem*) { return scene(); });
    addCommand(
        "addRig:",
        [this](void*) {
            if (QVScene* s = scene())
                QVRig::AddNewRigToDocument(s->getDocument());
        },
        [this](ui::MenuItem*) { return scene(); });
}

// Needs a non-empty selection whose nodes share one parent, with at least one element lacking flag
// 0x8. Nodes without a parent count as sharing one, since null equals null.
bool QVDocumentKeyResponder::canAddClone() const
{
    QVScene* s = scene();
    if (!s || !s->getDocument())
        return false;
    auto it = s->begin_sel();
    if (it == s->end_sel() || !*it)
        return false;
    QVSceneNode* parent = (*it)->getParent();
    bool layer = false;
    for (; it != s->end_sel(); ++it) {
        QVSceneNode* node = *it;
        if (!node || node->getParent() != parent)
            return false;
        // The loop runs on after a match, because a later node under another parent must still
        // refuse the whole selection.
        if (dynamic_cast<QVElement*>(node) && !node->testNodeFlag(0x8))
            layer = true;
    }
    return layer;
}

void QVDocumentKeyResponder::addClone(void*)
{
    if (!canAddClone())
        return;
    QVScene* s = scene();
    QVDocument* document = s->getDocument();
    const KWString undo = QVLocalizedString("Undo Add Clone");
    s->startCaptureModifiedChannels(undo);
    // The selection from its last entry to its first.
    std::vector<QVSceneNode*> nodes;
    // The nodes are copied out because clearSelection and selectObject below change the selection.
    // Null entries are dropped, so the size is the number of nodes to clone.
    for (auto it = s->rbegin_sel(); it != s->rend_sel(); ++it)
        if (*it)
            nodes.push_back(*it);
    if (std::any_of(nodes.begin(), nodes.end(), [](QVSceneNode* n) { return dynamic_cast<QVGroup*>(n) != nullptr; }))
        s->clearSelection();
    const CMTime frame = s->getFrameDuration();
    for (QVSceneNode* node : nodes) {
        QVCloneGenerator* clone = QVCloneGenerator::createClone(QVLocalizedString("Clone Generator Name"), 0);
        // Leaves the loop, not the method: the capture still has to be ended, and clones made so
        // far remain.
        if (!clone)
            break;
        CMTime offset = kCMTimeZero;
        // Used for a node that is not an element: 30 frames from time zero, which is 1.2 seconds
        // at 25 frames a second. An element replaces both values with its own extent.
        CMTime duration = CMTimeMultiply(frame, 30);
        if (auto* element = dynamic_cast<QVElement*>(node)) {
            const KWTimeRange extent = element->getTimeExtent();
            offset = extent.start;
            // A group is copied as it is at its own start, any other element as it is at the
            // current time.
            clone->copyAtTime(element, dynamic_cast<QVGroup*>(element) ? extent.start : s->getCurrentTime());
            if (clone->getBlendMode(kCMTimeZero) == 34)
                clone->setBlendMode(0, kCMTimeZero);
            clone->setSourceNode(element);
            duration = extent.duration;
        }
        if (QVSceneNode* parent = node->getParent())
            parent->addDescendantBefore(clone, node);
        else
            s->addNode(clone, undo, 0x10, true, node);
        KWTimeRange range(offset, duration);
        // Cuts the clone to the project: an extent from 5 s lasting 10 s in a project of 0 to 12 s
        // leaves 5 s to 12 s. The offset passed below remains the element's uncut start.
        range.setAsIntersectionWith(s->getTimeRange(), frame);
        QVRetimingUtil::SetTimeOffsetAndExtentInteractive(dynamic_cast<QVChannelObjectRoot*>(clone->getRootChannel()),
                                                          offset, range, frame);
        clone->addToUndo(undo, 1);
        if (nodes.size() == 1)
            s->selectObject(clone, false, false);
    }
    s->endCaptureModifiedChannels();
    document->postNotification(0x30);
    QVMsgTracerLogFeatureUsage("Clone", nullptr);
}

bool QVDocumentKeyResponder::canBake() const
{
    QVScene* s = scene();
    if (!s)
        return false;
    for (auto it = s->begin_sel(); it != s->end_sel(); ++it)
        if (*it && (*it)->isAffectedByBakeableBehaviors())
            return true;
    return false;
}

// Also sets the item's title, even when the answer is no. A mask selected together with a layer
// gives the title for converting to a shape, but a count of 2, so the item is disabled.
bool QVDocumentKeyResponder::validateConvertToMask(ui::MenuItem* item) const
{
    QVScene* s = scene();
    int count = 0;
    bool convertible = false;
    bool anyMask = false;
    if (s)
        for (auto it = s->begin_sel(); it != s->end_sel(); ++it) {
            // Counts each entry before its type is tested. Counted after the cast, a shape
            // selected along with a layer would pass as a single selection.
            ++count;
            auto* shape = dynamic_cast<QVRotoshape*>(*it);
            if (!shape)
                continue;
            // A mask can be turned back wherever it sits, so neither its own masks nor its parents
            // are looked at.
            if (shape->isMask()) {
                anyMask = true;
                convertible = true;
                continue;
            }
            if (shape->hasMasks())
                continue;
            // Any group above the shape that accepts shape masks is enough; it need not be the
            // direct parent.
            for (QVSceneNode* parent = shape->getParent(); parent; parent = parent->getParent())
                if (auto* group = dynamic_cast<QVGroup*>(parent); group && group->acceptsShapeMasks()) {
                    convertible = true;
                    break;
                }
        }
    if (item)
        item->setTitle(
            QVLocalizedString(anyMask ? "Menu Item Convert To Shape" : "Menu Item Convert To Mask").toUTF8());
    return count == 1 && convertible;
}
