/*
 * Answers the questions that parameter rows ask of the application and carries their actions to
 * the scene, its document and the project window. Value edits are bracketed by the scene's capture
 * calls, which must stay paired. Selection is kept as flags on channels and object roots, with a
 * scene node's flag worked out from its behaviours and effects. In each stage of a drop,
 * setupDropInfo turns the row's channel into a record, dropTargetInfo converts that for the drag
 * manager, and the manager decides or acts. Where a scene, document or window is needed and
 * absent, the calls do nothing or give an empty answer.
 */
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVXMLHelpers.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/state/QVInspectorState.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVViewController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactory.h>

#include <runtime/Log.h>
#include <runtime/Pasteboard.h>

#include <ui/View.h>
#include <ui/Window.h>

namespace {

constexpr std::uint64_t kSelected = kQVChannelFlagSelected;
constexpr std::uint64_t kFolder = kQVChannelFlagFolder;
/// On a scene node's root folder: a behaviour or effect is selected in the
/// node's place.
constexpr std::uint32_t kFoldFlagEffectSelected = 0x2000;
/// The pasteboard type of paste lists.
constexpr const char* kPasteListType = "QVPasteListType";

const KWUUID kTextToolID(0x5991092C, 0x932311D7, 0x80D30003, 0x938BC594);
const KWUUID k3DTextToolID(0x784812EF, 0xAA3147DC, 0x9676C285, 0x08C6314B);

bool isKindOfBuiltIn(const QVFactoryBase* object, const char* factoryName)
{
    // An object without a factory and a name without a built-in factory both count as no match.
    const QVFactory* kind = QVXMLHelpers::builtInFactory(factoryName);
    return object && object->getFactory() && kind && object->getFactory()->isKindOfClass(kind->getClassID());
}

/// The text framework's style (a kind of its factory).
const KWUUID kTextStyleClassID(0x044BEBA5, 0xAD3211D7, 0xAC9B0003, 0x93833F6A);

bool isTextStyle(const QVObjectManipulator* object)
{
    // Goes by class ID instead of a cast, so this code needs no text type; kinds derived from the
    // style's factory match as well.
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->isKindOfClass(kTextStyleClassID);
}

QVChannelObjectRootBase* asObjectRoot(QVChannelBase* channel)
{
    return dynamic_cast<QVChannelObjectRootBase*>(channel);
}

QVProjectWindowController* windowControllerOf(QVDocument* document)
{
    if (!document || !document->getObjCDocument())
        return nullptr;
    // A document may have several window controllers; the first in the list is used.
    const auto controllers = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    return controllers.empty() ? nullptr : controllers.front();
}

} // namespace

QVYtViewCtlrDelegate::InspectorHooks& QVYtViewCtlrDelegate::inspectorHooks()
{
    // Allocated once and not deleted, so the hooks remain callable while other statics are
    // destroyed at exit. They belong to the process: setting one affects every delegate.
    static InspectorHooks* hooks = new InspectorHooks();
    return *hooks;
}

QVYtViewCtlrDelegate::QVYtViewCtlrDelegate(QVScene* scene) : _pScene(scene)
{
    // The kit's texts (undo names, the mixed item) come from our table.
    static const bool installed = [] {
        // The initializer of a function-local static runs once, so the first delegate made
        // installs the localizer and later ones leave it alone.
        YNBuildContext::setLocalizer([](const KWString& key) { return QVLocalizedString(key); });
        return true;
    }();
    (void)installed;
}

QVYtViewCtlrDelegate::~QVYtViewCtlrDelegate() = default;

QVDocument* QVYtViewCtlrDelegate::document() const
{
    return _pScene ? _pScene->getDocument() : nullptr;
}

QVDocument* QVYtViewCtlrDelegate::documentFromCtlr(QVViewController* controller)
{
    // Starts from the controller's channel and not from _pScene, so it needs no delegate instance
    // and names the document that the row itself belongs to.
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

QVChannelObjectRootBase* QVYtViewCtlrDelegate::channelObjectRootForID(std::uint32_t id) const
{
    QVSceneNode* node = _pScene ? _pScene->getNode(id) : nullptr;
    return node ? node->getRootChannel() : nullptr;
}

bool QVYtViewCtlrDelegate::isAnyInspectorRebuilding()
{
    // A hook that was not set counts as no inspector rebuilding.
    const auto& hook = inspectorHooks().isAnyInspectorRebuilding;
    return hook && hook();
}

void QVYtViewCtlrDelegate::processPINotifications() {}

KWString QVYtViewCtlrDelegate::bundleID()
{
    return KWString(QVTalvexBundleID());
}

void QVYtViewCtlrDelegate::abort()
{
    if (QVRenderManager* manager = _pScene ? _pScene->getRenderManager() : nullptr)
        manager->abort(false);
}

void QVYtViewCtlrDelegate::abortAndWait()
{
    if (QVRenderManager* manager = _pScene ? _pScene->getRenderManager() : nullptr)
        manager->abort(true);
}

void QVYtViewCtlrDelegate::controllerPostNotification(QVViewController*, std::uint32_t flags)
{
    // The controller is not used, which is why select() can pass null for it. Without a document
    // the flags are dropped.
    if (QVDocument* d = document())
        d->postNotification(flags);
}

CMTime QVYtViewCtlrDelegate::currentTimeForChannel(QVChannelBase*)
{
    // The channel makes no difference: there is one current time for the whole scene.
    return _pScene ? _pScene->getCurrentTime() : kCMTimeZero;
}

void QVYtViewCtlrDelegate::setCurrentTimeForChannel(const CMTime& time, QVChannelBase*)
{
    if (_pScene)
        _pScene->setCurrentTime(time);
}

void QVYtViewCtlrDelegate::stopPlaybackForChannel(QVChannelBase*) {}

bool QVYtViewCtlrDelegate::isHUD()
{
    return _isHUD;
}

bool QVYtViewCtlrDelegate::shouldSuppressWillDidChange()
{
    return _suppressWillDidChange;
}

void QVYtViewCtlrDelegate::controllerShowChannelInCurveEditor(QVViewController*, QVChannelBase* channel)
{
    if (!channel)
        return;
    QVProjectWindowController* window = windowControllerOf(document());
    if (!window)
        return;
    QVCurveEditorModule* editor = window->mainCurveEditorModule();
    if (!editor)
        return;
    // The channel is handed over before the visibility test, so an editor that has yet to be
    // brought up already has it. The toggle is left out for a visible editor, which it could
    // otherwise hide.
    editor->showChannelInCurveEditor(channel);
    if (!editor->isVisible())
        window->toggleMainTimingModuleWhenTogglingModule(editor);
}

bool QVYtViewCtlrDelegate::isTextToolActive(QVViewController*)
{
    QVProjectWindowController* window = windowControllerOf(document());
    QVCanvasModule* canvas = window ? window->mainCanvasModule() : nullptr;
    QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
    if (!tool)
        return false;
    const KWUUID id = tool->getClassID();
    // The tool's ID must equal one of the two exactly, unlike isTextStyle, which accepts derived
    // kinds.
    return id == kTextToolID || id == k3DTextToolID;
}

// --- Edit bracketing ---------------------------------------------------------------------

void QVYtViewCtlrDelegate::startCaptureModifiedChannels(const KWString& undoName)
{
    // Each start needs one endCaptureModifiedChannels; the name is the one given to the scene for
    // the undo step.
    if (_pScene)
        _pScene->startCaptureModifiedChannels(undoName);
}

void QVYtViewCtlrDelegate::endCaptureModifiedChannels()
{
    QVDocument* d = document();
    if (!_pScene || !d)
        return;
    // While the scene is still being read the end is passed on whatever the depth. For example, a
    // start made during reading leaves the depth at 0; if reading is over when its end arrives,
    // that end is dropped here.
    if (!d->isSceneBeingRead() && d->getCaptureDepth() == 0) {
        // Its start was swallowed (the project was being read then): there
        // is no group to close, and closing would unbalance the next one.
        rt::Log::warning("endCaptureModifiedChannels without a capture open; ignored");
        return;
    }
    _pScene->endCaptureModifiedChannels();
}

bool QVYtViewCtlrDelegate::willChangingValueKeyframe(QVViewController* controller)
{
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    if (!scene)
        return false;
    // With the scene's animate flag on, any channel of the scene answers true. With it off, only a
    // channel that is already animated does; a folder is no QVChannel and answers false.
    if (scene->getSettings().getAnimateFlag())
        return true;
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value && value->isAnimated();
}

void QVYtViewCtlrDelegate::controllerWillChangeChannel(QVViewController*, QVChannelBase* channel)
{
    // The callback is optional and is not called with null, so it can use the channel without a
    // test. The other change notices that follow have no effect.
    if (_willChangeChannel && channel)
        _willChangeChannel(channel);
}
void QVYtViewCtlrDelegate::controllerDidChangeChannel(QVViewController*, QVChannelBase*) {}
void QVYtViewCtlrDelegate::controllerWillSetChannelValue(QVViewController*, QVChannelBase*) {}
void QVYtViewCtlrDelegate::controllerDidSetChannelValue(QVViewController*, QVChannelBase*) {}
void QVYtViewCtlrDelegate::controllerWillSetChannelFlags(QVViewController*, QVChannelBase*) {}
void QVYtViewCtlrDelegate::controllerDidSetChannelFlags(QVViewController*, QVChannelBase*) {}
void QVYtViewCtlrDelegate::controllerWillResetChannelFolder(QVViewController*, QVChannelBase*, bool) {}
void QVYtViewCtlrDelegate::controllerDidResetChannelFolder(QVViewController*, QVChannelBase*, bool) {}
void QVYtViewCtlrDelegate::controllerSetName(QVViewController*, const KWString&) {}

void QVYtViewCtlrDelegate::controllerWillDeleteChannel(QVViewController*, QVChannelBase* channel)
{
    // The notice goes to the node found for the channel; a channel that belongs to no node needs
    // none.
    if (QVSceneNode* node = channel ? QVChannelBehavior::GetSceneNodeFromChan(channel) : nullptr)
        node->willDeleteChannel(channel);
}

// --- Selection, folding and labels -----------------------------------------------------

void QVYtViewCtlrDelegate::select(bool select, QVChannelBase* channel)
{
    // Works in three steps: change the channel's own flag, select the owning object when a
    // parameter was selected, then settle the scene node's flag from its behaviours and effects.
    // Deselecting a parameter ends after the first step: its owner stays selected and nothing is
    // posted.
    if (!channel)
        return;
    QVObjectManipulator* candidate = nullptr;
    QVChannelObjectRootBase* root = asObjectRoot(channel);
    if (root) {
        QVObjectManipulator* owner = root->getManipulator();
        // A scene node's own root cannot be selected or deselected through this call. Its flag is
        // written only at the end, as the counterpart of its behaviours and effects.
        if (dynamic_cast<QVSceneNode*>(owner))
            return;
        candidate = owner;
    }
    // A flag that already has the wanted state ends the call, so repeated requests cause neither a
    // recount nor another notification.
    if (channel->testFlag(kSelected) == select)
        return;
    if (!select) {
        channel->resetFlag(kSelected);
    } else {
        channel->setFlag(kSelected);
        // A parameter cannot stand selected alone when a behaviour or effect owns it: the owner's
        // root is flagged too and takes part in the count below.
        if (!root) {
            QVObjectManipulator* owner = channel->getObjectManipulator();
            // A text style's material counts as the style's layer.
            if (auto* material = dynamic_cast<QVMaterialBase*>(owner))
                if (QVObjectManipulator* style = material->getOwner(); style && isTextStyle(style))
                    owner = style->getSceneNode();
            // For a parameter of the scene node itself only the parameter's flag is set. A text
            // style's material ends here as well, because its owner has just been replaced by the
            // node.
            if (!owner || dynamic_cast<QVSceneNode*>(owner))
                return;
            QVChannelObjectRootBase* ownerRoot = owner->getRootChannel();
            // An owner that is already selected leaves the node's state as it stands, so there is
            // nothing to settle or post.
            if (!ownerRoot || ownerRoot->testFlag(kSelected))
                return;
            ownerRoot->setFlag(kSelected);
            candidate = owner;
        }
    }
    // Only behaviours and effects take the selection from their node; other objects keep just the
    // flags set so far.
    if (!candidate || !(dynamic_cast<QVBehavior*>(candidate) || dynamic_cast<QVEffect*>(candidate)))
        return;
    QVSceneNode* node = candidate->getSceneNode();
    if (!node || node == candidate)
        return;
    // The count must come after the flag changes above, so that the candidate is counted in its
    // new state. Effects are looked at only when no behaviour is selected, since one hit is
    // enough.
    bool anySelected = false;
    for (QVBehavior* b : node->getBehaviors())
        if (b && b->isSelected()) {
            anySelected = true;
            break;
        }
    if (!anySelected)
        for (QVEffect* e : node->getEffects())
            if (e && e->isSelected()) {
                anySelected = true;
                break;
            }
    if (QVChannelObjectRootBase* nodeRoot = node->getRootChannel()) {
        // Exactly one of the two flags is left on. Take a layer with a behaviour and an effect
        // both selected: deselecting the behaviour changes nothing here, as the effect still
        // counts; deselecting the effect then clears the fold flag and selects the layer itself.
        if (anySelected) {
            // Each flag is tested before it is written, so only real changes reach the channel.
            if (!nodeRoot->testFoldFlag(kFoldFlagEffectSelected))
                nodeRoot->setFoldFlag(kFoldFlagEffectSelected, true);
            if (nodeRoot->testFlag(kSelected))
                nodeRoot->resetFlag(kSelected);
        } else {
            if (nodeRoot->testFoldFlag(kFoldFlagEffectSelected))
                nodeRoot->setFoldFlag(kFoldFlagEffectSelected, false);
            if (!nodeRoot->testFlag(kSelected))
                nodeRoot->setFlag(kSelected);
        }
    }
    // The hook has to run before the post, since a listener could act on the notification as soon
    // as it is sent.
    if (const auto& hook = inspectorHooks().suppressOnceShowSelectedObjects)
        hook();
    controllerPostNotification(nullptr, 0x20);
}

bool QVYtViewCtlrDelegate::storesCollapsedStateForChannel(QVChannelBase* channel)
{
    QVDocument* d = document();
    // Without a document or an inspector state the answer is false, here and for the collapsed
    // state, so a row then counts as expanded.
    return d && d->getInspectorState() && d->getInspectorState()->storesStateForChannel(channel);
}

bool QVYtViewCtlrDelegate::isCollapsedForChannel(QVChannelBase* channel)
{
    QVDocument* d = document();
    return d && d->getInspectorState() && d->getInspectorState()->isCollapsedForChannel(channel);
}

void QVYtViewCtlrDelegate::setIsCollapsedForChannel(bool collapsed, QVChannelBase* channel)
{
    QVDocument* d = document();
    // The inspector state keeps the opposite sense: collapsed true is stored as expanded false.
    if (d && d->getInspectorState())
        d->getInspectorState()->setIsExpandedForChannel(!collapsed, channel);
}

bool QVYtViewCtlrDelegate::anyChannelSelected(QVChannelBase* folder)
{
    // The folder's own flag is not looked at, only those of its descendants; a channel that is no
    // folder has none and answers false.
    auto* children = dynamic_cast<QVChannelFolder*>(folder);
    if (!children)
        return false;
    for (QVChannelBase* child : children->getChildren()) {
        if (child->testFlag(kSelected))
            return true;
        // The child's own flag was tested just above, so the recursion only has to look below it.
        // The search ends at the first hit.
        if (child->testFlag(kFolder) && anyChannelSelected(child))
            return true;
    }
    return false;
}

bool QVYtViewCtlrDelegate::controllerDoesOverrideName(QVViewController* controller)
{
    return controller && controller->isKindOfClass("QVYtFolderEditableLabelCtlr");
}

KWString QVYtViewCtlrDelegate::controllerOverriddenName(QVViewController* controller)
{
    // An empty string stands for no override, including when the controller has no channel to take
    // a name from.
    if (!controllerDoesOverrideName(controller) || !controller->associatedChannel())
        return KWString();
    return controller->associatedChannel()->getName();
}

int QVYtViewCtlrDelegate::controllerCheckboxTypeForChannel(QVViewController*, QVChannelBase* channel)
{
    QVChannelObjectRootBase* root = asObjectRoot(channel);
    // Only an object's root row can have a type other than 0; a parameter row has no root of its
    // own and gets 0.
    QVObjectManipulator* owner = root ? root->getManipulator() : nullptr;
    if (!owner)
        return 0;
    if (isKindOfBuiltIn(owner, "QVEffect_Factory"))
        return 1;
    if (isKindOfBuiltIn(owner, "QVBehavior_Factory"))
        return 2;
    return 0;
}

// --- Copy, paste and drag ------------------------------------------------------------------

bool QVYtViewCtlrDelegate::controllerShouldDragChannel(QVViewController*, QVChannelBase* channel)
{
    if (!channel || !channel->testFlag(kSelected))
        return false;
    if (!channel->testFlag(kFolder))
        return true;
    if (QVChannelObjectRootBase* root = asObjectRoot(channel)) {
        QVObjectManipulator* owner = root->getManipulator();
        // Selecting a parameter also flags the root of the behaviour or effect that owns it, so
        // that flag alone does not mean the whole object was picked. If one parameter of an effect
        // is selected, the effect's row refuses the drag and the parameter's own row accepts it.
        if (owner && !dynamic_cast<QVSceneNode*>(owner))
            return !anyChannelSelected(channel);
    }
    return true;
}

void QVYtViewCtlrDelegate::controllerWriteChannelsToPasteboard(QVViewController*,
                                                               const std::vector<QVChannelBase*>& channels,
                                                               const std::string& pasteboardName)
{
    // The controller is passed as null because the function makes no use of it.
    WriteChannelsToPasteboard(nullptr, channels, pasteboardName);
}

std::uint32_t QVYtViewCtlrDelegate::controllerDraggingSourceOperationMask(QVViewController* controller,
                                                                          QVChannelBase* channel, bool forLocal)
{
    // The shared function calls back into controllerShouldDragChannel, so the selection rules
    // there decide first.
    return DraggingSourceOperationMaskForChannel(this, controller, channel, forLocal);
}

std::vector<std::string> QVYtViewCtlrDelegate::controllerDroppedTypes(QVViewController*)
{
    return {kPasteListType};
}

std::uint32_t QVYtViewCtlrDelegate::dropLocationFor(std::uint32_t proposed)
{
    // The locations 2 and 3, before and after the row, are kept; any other value, such as 0 or 4,
    // becomes 1.
    return proposed == 2 || proposed == 3 ? proposed : 1;
}

bool QVYtViewCtlrDelegate::setupDropInfo(DropInfo& info, const QVDraggingInfo& sender, QVChannelBase* channel,
                                         std::uint32_t location)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    // On failure neither info nor _lastDrop is touched. Success promises an object but not a scene
    // or a node, so callers that need one of those must test for it.
    if (!object)
        return false;
    // Cleared first because controllerPerformDragOperation fills the same record again for each
    // further channel.
    info = DropInfo();
    info.scene = dynamic_cast<QVScene*>(object->getScene());
    QVSceneNode* node = object->getSceneNode();
    info.targetObject = node;
    info.parentNode = node ? node->getParent() : nullptr;
    info.object = object;
    info.channel = channel;
    info.location = dropLocationFor(location);
    // The sender's mask is in the interface layer's terms and the drag manager works in its own,
    // so it is converted on the way in and the answers are converted back on the way out.
    info.operationMask = NSDragOpToQVDragOpQV(sender.sourceOperationMask);
    info.flags = kDropFlags;
    _lastDrop = info;
    return true;
}

namespace {

/// The board a drag or a copy of rows carries: the general pasteboard (copy,
/// and a name left empty) or the drag pasteboard; null for any other name.
rt::Pasteboard* pasteboardNamed(const std::string& name)
{
    if (name.empty() || name == rt::Pasteboard::general().name())
        return &rt::Pasteboard::general();
    if (name == rt::Pasteboard::drag().name())
        return &rt::Pasteboard::drag();
    return nullptr;
}

rt::Pasteboard* draggingPasteboard(const QVDraggingInfo& info)
{
    // A pasteboard given directly wins over the name. With neither a pasteboard nor a name, this
    // yields the general one.
    return info.pasteboard ? info.pasteboard : pasteboardNamed(info.pasteboardName);
}

/// The drag manager's record of a drop onto a row: no drop point (the row
/// is no place in the canvas).
QVDropTargetInfo dropTargetInfo(const QVYtViewCtlrDelegate::DropInfo& record)
{
    QVDropTargetInfo info;
    info.scene = record.scene;
    info.target = record.targetObject;
    info.parent = record.parentNode;
    info.reference = record.object;
    info.channel = record.channel;
    info.dropLocation = record.location;
    info.dragOperation = record.operationMask;
    info.targetKinds = record.flags;
    info.setNoDropPoint();
    return info;
}

} // namespace

std::uint32_t QVYtViewCtlrDelegate::controllerValidateDrop(QVViewController* controller, const QVDraggingInfo& info,
                                                           std::uint32_t proposedLocation)
{
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    DropInfo record;
    // Validation insists on a scene as well. Passing this test also proves that controller is not
    // null, since a null one has no channel; the view lookup below relies on that.
    if (!setupDropInfo(record, info, channel, proposedLocation) || !record.scene)
        return 0;
    rt::Pasteboard* board = draggingPasteboard(info);
    if (!board)
        return 0;
    QVDropTargetInfo target = dropTargetInfo(record);
    QVDragManager& manager = QVDragManager::dragManager();
    // The first answer is only an input to draggingUpdated, whose result is the one returned.
    const std::uint32_t operation = manager.validateDrop(*board, &target);
    // The drag manager may show its drop menu over the row (a point of the
    // screen: the row's corner in its window, from the window's corner).
    double x = 0, y = 0;
    if (ui::View* view = controller->view(); view && view->window()) {
        const ui::Rect r = view->convertRectToWindow(view->bounds());
        // A window at (200, 100) with the row's corner at (10, 30) inside it gives (210, 130). A
        // row without a view or window leaves the point at (0, 0).
        x = view->window()->frame().minX() + r.minX();
        y = view->window()->frame().minY() + r.minY();
    }
    return QVDragOpToNSDragOpQV(manager.draggingUpdated(*board, &target, x, y, operation));
}

bool QVYtViewCtlrDelegate::controllerPrepareForDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                                             std::uint32_t location)
{
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    DropInfo record;
    // The record is built afresh from the row in each stage, so nothing has to survive from the
    // validation before it.
    if (!setupDropInfo(record, info, channel, location))
        return false;
    rt::Pasteboard* board = draggingPasteboard(info);
    if (!board)
        return false;
    QVDropTargetInfo target = dropTargetInfo(record);
    return QVDragManager::dragManager().prepareForDragOperation(*board, &target);
}

bool QVYtViewCtlrDelegate::controllerPerformDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                                          std::uint32_t location)
{
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    DropInfo record;
    if (!setupDropInfo(record, info, channel, location))
        return false;
    rt::Pasteboard* board = draggingPasteboard(info);
    if (!board)
        return false;
    QVDropTargetInfo target = dropTargetInfo(record);
    // A drop before or after the row reorders a list in every selected
    // object: one undo step for all of them.
    QVScene* const scene = record.scene;
    // The scene is held in its own variable because record is overwritten for the other channels,
    // and the capture must be closed on the scene it was opened on. Without a scene no capture is
    // made.
    const bool oneStep = scene && (record.location == 2 || record.location == 3);
    if (oneStep)
        scene->startCaptureModifiedChannels(QVLocalizedString("Undo Drop"));
    // The row under the pointer goes first; if it fails, the other objects are not tried.
    bool result = performDrop(*board, target);
    // The same drop onto every other selected object's counterpart, in
    // order, up to the first that fails.
    if (result)
        for (QVChannelBase* other : controller->associatedChannelList()) {
            // A channel without an object or a scene is passed over and does not count as a
            // failure.
            if (!setupDropInfo(record, info, other, location) || !record.scene)
                continue;
            target = dropTargetInfo(record);
            result = performDrop(*board, target);
            // If the second of three further channels fails, the third is not tried and the answer
            // is false, while the drops already made stay in place.
            if (!result)
                break;
        }
    // The loop leaves by break and not by return so that this line is reached after a failure too
    // and the capture stays balanced.
    if (oneStep)
        scene->endCaptureModifiedChannels();
    return result;
}

bool QVYtViewCtlrDelegate::performDrop(rt::Pasteboard& board, QVDropTargetInfo& info)
{
    return QVDragManager::dragManager().performDrop(board, &info);
}

QVYtViewCtlrDelegate::DropOutcome QVYtViewCtlrDelegate::dropOnChannel(const QVDraggingInfo& info,
                                                                      QVChannelBase* channel,
                                                                      std::uint32_t location, bool requireTarget)
{
    DropInfo record;
    // notPerformed means that the drag manager was not asked, for want of an object, a required
    // scene node or a pasteboard; failed means that it was asked and refused. A caller can so tell
    // a row that takes no drop from a drop that went wrong.
    if (!setupDropInfo(record, info, channel, location) || (requireTarget && !record.targetObject))
        return DropOutcome::notPerformed;
    rt::Pasteboard* board = draggingPasteboard(info);
    if (!board)
        return DropOutcome::notPerformed;
    QVDropTargetInfo target = dropTargetInfo(record);
    return performDrop(*board, target) ? DropOutcome::succeeded : DropOutcome::failed;
}

void WriteChannelsToPasteboard(QVViewController*, const std::vector<QVChannelBase*>& channels,
                               const std::string& pasteboardName)
{
    // The general pasteboard (copy) or the drag pasteboard (a drag of rows).
    rt::Pasteboard* board = pasteboardNamed(pasteboardName);
    // An unknown name writes nothing, so the contents of both pasteboards stay as they were.
    if (!board) {
        rt::Log::warning("WriteChannelsToPasteboard: no pasteboard named " + pasteboardName);
        return;
    }
    // One paste entry per channel, from the object that owns it, in order.
    QVPasteList list;
    for (QVChannelBase* channel : channels)
        if (QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr)
            if (QVPasteEntry* entry = object->getPasteEntry(channel))
                list.append(entry);
    // Null channels, channels without an object and those whose object gives no entry were left
    // out. The list is written even when that leaves it empty.
    list.writeToPasteboard(*board);
}

std::uint32_t DraggingSourceOperationMaskForChannel(QVViewCtlrDelegate* delegate, QVViewController* controller,
                                                    QVChannelBase* channel, bool forLocal)
{
    // The channel is used without a null test below, so a delegate passed here must answer false
    // for a null channel, as the one above does.
    if (!delegate || !delegate->controllerShouldDragChannel(controller, channel))
        return 0;
    QVObjectManipulator* object = channel->getObjectManipulator();
    // A mask of 0 offers no operation, the same answer as for a row that may not be dragged.
    if (!object)
        return 0;
    // The drag session offers the interface layer's operations.
    return QVDragOpToNSDragOpQV(object->getSourceOperationMask(channel, forLocal));
}
