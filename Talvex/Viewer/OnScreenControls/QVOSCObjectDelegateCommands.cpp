// The object delegate's commands for the controls: the position handles'
// context menu, the gradient presets, deletion, handing a press to the
// tool, camera questions, whether a position's path is drawn and the GL
// context sentries.

#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Library/QVLibraryPresetsMap.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Undo/QVPasteList.h>

#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <rasterine/Context.h>
#include <runtime/MainLoop.h>
#include <runtime/Pasteboard.h>
#include <ui/Menu.h>
#include <ui/Responder.h>

#include <algorithm>
#include <exception>

// The event itself is not used: the answer depends on the channel and the two numbers. Parts count
// from 1, so with numPositions 3 the parts 1, 2 and 3 get a menu, while 0 and 4 get null.
std::shared_ptr<ui::Menu> QVOSCObjectDelegate::menuForEvent(const ui::Event&, int activePart, int numPositions,
                                                            ui::Responder* target)
{
    if (!dynamic_cast<QVChannelObjectRoot*>(getChannel()) || activePart <= 0 || numPositions < activePart)
        return nullptr;
    auto menu = std::make_shared<ui::Menu>(std::string());
    ui::MenuItem& item =
        menu->addItem(QVLocalizedString(KWString("Channel Position OSC Menu Track")).toUTF8(), "menuAddTrack:");
    // The choice goes to the caller's target, not to this delegate, so the target has to answer
    // "menuAddTrack:" and pass it on.
    item.setTarget(target);
    return menu;
}

namespace {

/// The match-move position behaviour of the behaviours bundle.
constexpr KWUUID kTrackPositionBehaviorID{0xC31BEBB5u, 0x8BD749A8u, 0x85F4AC92u, 0x7F0978D6u};

} // namespace

// The order matters: the node is found, the behaviour made and its kind checked before anything is
// recorded for undo, so each failing path leaves the undo list and the scene as they were.
QVBehavior* QVOSCObjectDelegate::menuAddTrack(void*, QVChannelPosition3D* position)
{
    // A null position or a missing root ends up as a null node here, because dynamic_cast of null
    // gives null. The one test below therefore covers all these cases.
    QVChannelObjectRootBase* root = position ? position->getChannelRoot() : nullptr;
    auto* node = dynamic_cast<QVSceneNode*>(root ? root->getManipulator() : nullptr);
    if (!node || !theApp)
        return nullptr;
    // A Track behaviour for the position.
    QVBehavior* made = theApp->createBehavior(kTrackPositionBehaviorID);
    // addToChannel needs a channel behaviour, while createBehavior returns the general type, so
    // the kind is checked before use.
    auto* behavior = dynamic_cast<QVChannelBehavior*>(made);
    if (!behavior) {
        // At this point nothing else has been given the object, so a behaviour of the wrong kind
        // is freed here. When none was made, deleting null does nothing.
        delete made;
        return nullptr;
    }
    // Adding it is one undo step, named "Undo Drop".
    node->addToUndo(QVLocalizedString(KWString("Undo Drop")), 0);
    behavior->addToChannel(position);
    // The new behaviour is selected and shown in the inspector's Behaviors tab.
    if (QVScene* scene = node->getScene()) {
        scene->selectObject(behavior, false, false);
        if (QVDocument* document = scene->getDocument()) {
            // The loop stops at the first window of the document that has an inspector; windows
            // without one are passed over, and further windows keep the tab they show.
            for (QVProjectWindowController* window :
                 QVProjectWindowController::controllersOfDocument(document->getObjCDocument()))
                if (QVInspectorModule* inspector = window->mainInspectorModule()) {
                    inspector->showBehaviorsTab();
                    break;
                }
            // Posted once for the document, after the selection has changed, even if no window had
            // an inspector.
            document->postNotification(0x30);
        }
    }
    return behavior;
}

// Lights, cameras and groups draw themselves, each with the same state copy and matrix. Any other
// transform node draws nothing.
void QVOSCObjectDelegate::drawGeometry(bool filled)
{
    QVTransformNode* node = getTransformNode();
    if (!node || !_viewDelegate)
        return;
    KWMatrix44Tmpl<double> w;
    _viewDelegate->getWorldToView(w);
    const QVRenderState state = getState();
    if (auto* light = dynamic_cast<QVLight*>(node))
        light->drawGeometry(filled, state, w);
    else if (auto* camera = dynamic_cast<QVCamera*>(node))
        camera->drawGeometry(filled, state, w);
    else if (auto* group = dynamic_cast<QVGroup*>(node))
        group->drawGeometry(filled, state, w);
}

void QVOSCObjectDelegate::deleteSelectedObjects()
{
    if (!_scene)
        return;
    if (_delegate) {
        _delegate->abort(true);
        // The render state refers to its local origin node by plain pointer. If that node is
        // selected it is about to go, so the pointer is cleared before deleteSelected runs;
        // clearing it afterwards would mean asking a deleted node whether it is selected.
        if (QVRenderState* state = _delegate->renderState())
            if (const QVTransformNode* ignored = state->getLocalOriginNode(); ignored && ignored->isSelected())
                state->setLocalOriginNode(nullptr);
    }
    _scene->deleteSelected(QVLocalizedString(KWString("Undo Delete Scene Object")), 0);
}

// Unlike deleteSelectedObjects, this ignores the selection and works on the edited object alone.
void QVOSCObjectDelegate::deleteObject()
{
    QVObjectManipulator* object = getObjectManipulator();
    if (!object || !_scene)
        return;
    if (_delegate) {
        _delegate->abort(true);
        // For an object that is no transform node the cast gives null. The comparison then matches
        // only an origin that is already null, and setting it to null again changes nothing.
        if (QVRenderState* state = _delegate->renderState())
            if (state->getLocalOriginNode() == dynamic_cast<QVTransformNode*>(object))
                state->setLocalOriginNode(nullptr);
    }
    // The object deletes itself only: what it leaves to undo is recorded
    // here, as the object about to go.
    addToUndoWillDelete(QVLocalizedString(KWString("Undo Delete Scene Object")));
    // Last on purpose: the object must not be used after this call, so undo and the origin node
    // are dealt with above.
    object->deleteThis(object->getRootChannel());
}

// The element may be null, when the edited object is not one, and is handed on as such. Without a
// GL viewer or a current tool the press is dropped.
void QVOSCObjectDelegate::passMouseDownAndObjectToToolWithEvent(const ui::Event& e)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    if (QVTool* tool = viewer ? viewer->currentTool() : nullptr)
        tool->mouseDownWithNode(e, getElement());
}

bool QVOSCObjectDelegate::isIsolatedNode()
{
    QVElement* element = getElement();
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    // The element is tested first because a viewer with no isolated node could otherwise compare
    // null with null and answer true.
    return element && viewer && viewer->getIsolatedNode() == element;
}

// The view's camera and the camera node are objects of different types, so they are matched by
// identifier, not by pointer.
bool QVOSCObjectDelegate::objectIsViewersCamera()
{
    auto* node = dynamic_cast<QVCamera*>(getSceneNode());
    const auto* camera = dynamic_cast<const QVSceneCamera*>(getCamera());
    return node && camera && camera->getNodeID() == node->getObjectID();
}

bool QVOSCObjectDelegate::objectContainsCamera()
{
    auto* group = dynamic_cast<QVGroup*>(getElement());
    const auto* camera = dynamic_cast<const QVSceneCamera*>(getCamera());
    if (!group || !camera || !_scene)
        return false;
    // The camera knows its node only by identifier, and the lookup may find none. The group itself
    // is excluded below, so only a node beneath it counts.
    QVSceneNode* node = _scene->getNode(camera->getNodeID());
    return node && node != group && node->isDescendantOf(group);
}

// True means that a transform node was there, not that the view changed: a light, for example,
// returns true with the view left alone.
bool QVOSCObjectDelegate::switchViewToSelectedCamera()
{
    QVTransformNode* node = getTransformNode();
    if (!node)
        return false;
    if (dynamic_cast<QVCamera*>(node)) {
        // The view looks through this camera, which need not be the scene's
        // active one.
        if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
            viewer->selectCamera(static_cast<int>(node->getObjectID()), true);
        // The host is told for any camera node, even when the view delegate is not a GL viewer and
        // nothing was selected.
        if (_delegate)
            _delegate->notifyObjectChange(true);
    }
    return true;
}

bool QVOSCObjectDelegate::shouldDrawAnimationPath()
{
    QVChannelPosition3D* position = getPositionChannel();
    if (!position)
        return false;
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(&position->getX(), behaviors, true);
    QVBehavior::GetBehaviorsAffectingChannel(&position->getY(), behaviors, true);
    QVBehavior::GetBehaviorsAffectingChannel(&position->getZ(), behaviors, true);
    // Needed as a case of its own: with an empty list the loop below would find nothing and fall
    // through to false, hiding the path of a position without behaviours.
    if (behaviors.empty())
        return true;
    // One entry that is not an align-to is enough. An align-to on X with another kind on Y gives
    // true; align-tos alone give false. A null entry counts as another kind, and a behaviour
    // listed twice does not alter the answer.
    for (QVBehavior* b : behaviors)
        if (!b || !dynamic_cast<QVAlignToBehavior*>(b))
            return true;
    return false;
}

bool QVOSCObjectDelegate::positionHasActiveBehaviors(QVChannelPosition3D* position)
{
    if (!position)
        return false;
    QVChannelObjectRootBase* root = position->getChannelRoot();
    auto* node = dynamic_cast<QVTransformNode*>(root ? root->getManipulator() : nullptr);
    // A node whose behaviours are switched off answers false here, before any channel is asked,
    // even if behaviours are attached to it.
    if (!node || node->testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    return QVBehavior::IsChannelAffectedByBehaviors(&position->getX(), true) ||
           QVBehavior::IsChannelAffectedByBehaviors(&position->getY(), true) ||
           QVBehavior::IsChannelAffectedByBehaviors(&position->getZ(), true);
}

// Looks at the one channel given, not at the three axes of a position as
// positionHasActiveBehaviors does. Types derived from the motion path behaviour count too.
bool QVOSCObjectDelegate::positionHasMotionPathBehavior(QVChannelBase* channel)
{
    if (!channel)
        return false;
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(channel, behaviors, true);
    for (QVBehavior* b : behaviors)
        if (dynamic_cast<QVMotionPathBehavior*>(b))
            return true;
    return false;
}

bool QVOSCObjectDelegate::shouldDrawGradientOSC()
{
    QVSceneNode* node = getSceneNode();
    return node && node->shouldDrawGradientOSC();
}

bool QVOSCObjectDelegate::hasCustomGradientChannels()
{
    QVSceneNode* node = getSceneNode();
    return node && node->hasCustomGradientChannels();
}

void QVOSCObjectDelegate::findCustomGradientChannels(std::vector<QVChannelRef>& channels)
{
    // Without a scene node the caller's vector is left as it was, not emptied.
    if (QVSceneNode* node = getSceneNode())
        node->getCustomGradientChannels(channels);
}

QVChannelFolder* QVOSCObjectDelegate::generatorRoot()
{
    auto* generator = dynamic_cast<QVImageGenerator*>(getObjectManipulator());
    // This is the address of the generator's own folder, not a copy, so it must not be kept beyond
    // the generator's life.
    return generator ? &generator->getGeneratorFolder() : nullptr;
}

// ---------------------------------------------------------------------------
// Gradient presets

struct QVOSCObjectDelegate::GradientPresetChoice {
    std::shared_ptr<QVLibraryPresetsMap> presets; // keeps the entry alive
    // Points into the map held by presets, so it is valid only together with that member.
    const QVLibraryPresetsMapDatum* datum = nullptr;
    /// The gradient's place in its object and the object's identifier.
    std::unique_ptr<QVChannelRef> gradient;
    // 0 when the gradient was null or had no object.
    std::uint32_t objectID = 0;
};

ui::Responder& QVOSCObjectDelegate::presetTarget()
{
    // Made on first use and then shared by all preset items. Its command captures this, which is
    // sound because the delegate owns the responder.
    if (!_presetTarget) {
        _presetTarget = std::make_unique<ui::Responder>();
        _presetTarget->addCommand("_presetLoadNotify:",
                                  [this](void* sender) { _presetLoadNotify(static_cast<ui::MenuItem*>(sender)); });
    }
    return *_presetTarget;
}

void QVOSCObjectDelegate::buildGradientPresetMenu(ui::Menu& menu, QVChannelGradientPositioned* gradient)
{
    menu.removeAllItems();
    // The records go after the items, which hold plain pointers to them. A load already waiting
    // has its own shared pointer to its record and is not affected.
    _presetChoices.clear();
    // Sole ownership is turned into shared ownership because each record of the menu keeps the map
    // alive.
    std::shared_ptr<QVLibraryPresetsMap> presets(
        QVLibraryModule::getPresets(QVLibraryModule::kGradientType, KWUUID()).release());
    if (presets)
        _buildPreset(presets, menu, gradient);
}

// Calls itself for folders, adding to the same _presetChoices. A map with a preset and a folder of
// two presets gives two items at the top, two in the submenu and four records.
void QVOSCObjectDelegate::_buildPreset(const std::shared_ptr<QVLibraryPresetsMap>& presets, ui::Menu& menu,
                                       QVChannelGradientPositioned* gradient)
{
    if (!presets)
        return;
    QVChannelObjectRootBase* root = gradient ? gradient->getChannelRoot() : nullptr;
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    for (const auto& [name, datum] : presets->map()) {
        auto item = std::make_shared<ui::MenuItem>(name.toUTF8(), std::string());
        item->setState(ui::ControlState::off);
        auto choice = std::make_shared<GradientPresetChoice>();
        choice->presets = presets;
        // The loop binds by reference, so this is the address of the map's entry, not of a loop
        // copy.
        choice->datum = &datum;
        // Without a gradient or root the menu is still filled, but its records carry no reference
        // and _doDelayedPresetLoad returns without loading.
        if (gradient && root)
            choice->gradient = std::make_unique<QVChannelRef>(gradient, root);
        choice->objectID = object ? object->getInstanceID() : 0;
        // The item gets only a plain pointer; the record is owned by _presetChoices, which takes
        // it on the next line.
        item->setRepresentedObject(choice.get());
        _presetChoices.push_back(choice);
        if (datum.submap()) {
            auto submenu = std::make_shared<ui::Menu>(std::string());
            _buildPreset(datum.submap(), *submenu, gradient);
            item->setSubmenu(submenu);
        } else {
            item->setCommand("_presetLoadNotify:");
            item->setTarget(&presetTarget());
        }
        menu.addItem(item);
    }
}

void QVOSCObjectDelegate::_presetLoadNotify(ui::MenuItem* item)
{
    if (!item)
        return;
    // The item's record stays with the load even when the menu is rebuilt.
    std::shared_ptr<GradientPresetChoice> choice;
    // The item's pointer is only compared with the known records, not followed, so an item whose
    // record is no longer listed is ignored.
    for (const auto& c : _presetChoices)
        if (c.get() == item->representedObject())
            choice = c;
    if (!choice)
        return;
    // The load captures this as a plain pointer, so alive has to be tested before any member is
    // touched. The captured choice keeps the record, and through it the preset map, until the load
    // has run.
    auto load = [this, alive = std::weak_ptr<bool>(_alive), choice] {
        if (alive.expired())
            return;
        // The clicked item may be gone with its menu by now, so a temporary one carries the
        // record; only its represented object is read.
        ui::MenuItem carrier{std::string(), std::string()};
        carrier.setRepresentedObject(choice.get());
        // The record is found by the carrier while this load runs.
        const bool known = std::any_of(_presetChoices.begin(), _presetChoices.end(),
                                       [&](const auto& c) { return c == choice; });
        // If the menu was rebuilt between click and load, the list was cleared and the lookup
        // would fail. The record put back stays until the next buildGradientPresetMenu.
        if (!known)
            _presetChoices.push_back(choice);
        _doDelayedPresetLoad(&carrier);
    };
    // Without a main loop the load runs at once, before this method returns.
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(load);
    else
        load();
}

void QVOSCObjectDelegate::_doDelayedPresetLoad(ui::MenuItem* item)
{
    GradientPresetChoice* choice = nullptr;
    for (const auto& c : _presetChoices)
        if (item && c.get() == item->representedObject())
            choice = c.get();
    if (!choice || !choice->gradient || !_scene)
        return;
    // The preset as a paste list, and the gradient as it stands now.
    std::unique_ptr<QVPasteList> list = QVLibraryModule::getObjectForPreset(choice->datum);
    if (!list)
        return;
    // Object and channel are looked up afresh, since either may have changed since the menu was
    // built. A deleted object, or a channel that is no longer a gradient, ends the load before the
    // pasteboard is touched.
    QVObjectManipulator* object = _scene->getObject(choice->objectID);
    QVChannelBase* root = object ? object->getRootChannel() : nullptr;
    auto* gradient = root ? dynamic_cast<QVChannelGradientPositioned*>(choice->gradient->getChannel(root)) : nullptr;
    if (!gradient)
        return;
    // The preset goes onto the drag pasteboard, from which the gradient loads it.
    rt::Pasteboard& board = rt::Pasteboard::drag();
    if (!list->writeToPasteboard(board))
        return;
    // A drop onto the gradient's channel of the chosen object.
    QVDropTargetInfo info;
    info.scene = _scene;
    info.placeAtViewCenter = false;
    info.setNoDropPoint();
    info.target = object->getSceneNode();
    info.channel = gradient;
    info.dragOperation = 1;
    // Onto the gradient itself: a channel takes a dropped value only there.
    info.dropLocation = 1;
    // A drop refused, or whose preparation fails, opens no undo step.
    QVDragManager& manager = QVDragManager::dragManager();
    if (manager.validateDrop(board, &info) && manager.prepareForDragOperation(board, &info)) {
        QVDocument* document = _scene->getDocument();
        if (document)
            document->beginUndoGroup(QVLocalizedString(KWString("Undo Load Preset")));
        // Recorded before performDrop, so that the undo entry holds the gradient as it was, and
        // inside the group, so that it is undone with the drop.
        if (QVChannelObjectRootBase* gradientRoot = gradient->getChannelRoot())
            gradientRoot->addToUndo(gradient, KWString());
        object->dirty();
        if (_delegate)
            _delegate->abort(false);
        manager.performDrop(board, &info);
        // Pairs with beginUndoGroup through the same document pointer. An early return added
        // between the two would leave the group open.
        if (document)
            document->endUndoGroup();
    }
    // The board's copy goes with the list.
    QVPasteList::SetForPasteboard(board, nullptr);
}

// ---------------------------------------------------------------------------
// GL context sentries

Rasterine::PerThreadContextSentry* QVOSCObjectDelegate::createContextSentry()
{
    // A constructor that throws becomes a null result, so callers test the pointer instead of
    // catching. Only exceptions derived from std::exception are turned into null.
    try {
        // The caller owns the sentry and ends it with destroyContextSentry; until then the context
        // stays current.
        return new Rasterine::PerThreadContextSentry();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Null is accepted, so the result of createContextSentry can be passed back untested.
void QVOSCObjectDelegate::destroyContextSentry(Rasterine::PerThreadContextSentry* sentry) { delete sentry; }
