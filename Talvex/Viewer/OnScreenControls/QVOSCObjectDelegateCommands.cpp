// The object delegate's commands for the controls: the position handles'
// context menu, deletion, handing a press to the tool, camera questions and
// whether a position's path is drawn.

#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <ui/Menu.h>

std::shared_ptr<ui::Menu> QVOSCObjectDelegate::menuForEvent(const ui::Event&, int activePart, int numPositions,
                                                            ui::Responder* target)
{
    if (!dynamic_cast<QVChannelObjectRoot*>(getChannel()) || activePart <= 0 || numPositions < activePart)
        return nullptr;
    auto menu = std::make_shared<ui::Menu>(std::string());
    ui::MenuItem& item =
        menu->addItem(QVLocalizedString(KWString("Channel Position OSC Menu Track")).toUTF8(), "menuAddTrack:");
    item.setTarget(target);
    return menu;
}

void QVOSCObjectDelegate::deleteSelectedObjects()
{
    if (!_scene)
        return;
    if (_delegate) {
        _delegate->abort(true);
        if (QVRenderState* state = _delegate->renderState())
            if (const QVTransformNode* ignored = state->getLocalOriginNode(); ignored && ignored->isSelected())
                state->setLocalOriginNode(nullptr);
    }
    _scene->deleteSelected(QVLocalizedString(KWString("Undo Delete Scene Object")), 0);
}

void QVOSCObjectDelegate::deleteObject()
{
    QVObjectManipulator* object = getObjectManipulator();
    if (!object || !_scene)
        return;
    if (_delegate) {
        _delegate->abort(true);
        if (QVRenderState* state = _delegate->renderState())
            if (state->getLocalOriginNode() == dynamic_cast<QVTransformNode*>(object))
                state->setLocalOriginNode(nullptr);
    }
    object->deleteThis(object->getRootChannel());
}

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
    return element && viewer && viewer->getIsolatedNode() == element;
}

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
    QVSceneNode* node = _scene->getNode(camera->getNodeID());
    return node && node != group && node->isDescendantOf(group);
}

bool QVOSCObjectDelegate::switchViewToSelectedCamera()
{
    QVTransformNode* node = getTransformNode();
    if (!node)
        return false;
    if (dynamic_cast<QVCamera*>(node)) {
        // The view looks through the scene's camera.
        if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
            viewer->selectCamera(0, true);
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
    if (behaviors.empty())
        return true;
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
    if (!node || node->testNodeFlag(kQVSceneNodeBehaviorsOff))
        return false;
    return QVBehavior::IsChannelAffectedByBehaviors(&position->getX(), true) ||
           QVBehavior::IsChannelAffectedByBehaviors(&position->getY(), true) ||
           QVBehavior::IsChannelAffectedByBehaviors(&position->getZ(), true);
}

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
    if (QVSceneNode* node = getSceneNode())
        node->getCustomGradientChannels(channels);
}

QVChannelFolder* QVOSCObjectDelegate::generatorRoot()
{
    auto* generator = dynamic_cast<QVImageGenerator*>(getObjectManipulator());
    return generator ? &generator->getGeneratorFolder() : nullptr;
}
