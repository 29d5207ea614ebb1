/*
 * Drives a camera's depth-of-field offset so that focus glides onto a target object and then
 * follows it. Attaching inserts one curve node into the offset channel, either when the behaviour
 * joins a node already in a scene or later when that node enters one. Each evaluation converts the
 * local time to scene time, turns it into an eased fraction, measures the distance from camera to
 * target and blends the incoming offset towards the one that focuses there. When a precondition
 * fails, such as no target or no camera, the incoming offset is returned as it is.
 */
#include "QVFocusBehavior.h"

#include "QVCameraBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>

QVFocusBehavior::QVFocusBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _target = new QVChanTransformNodeRef(QVLocalizedString("Focus Behavior Target"), root, kTargetID, 0);
    _target->setAllowsCyclicDependencies(true);
    _transition = new QVChannelPercent(0.5, QVLocalizedString("Focus Behavior Transition"), root, kTransitionID, 0);
    _speed = new QVChannelEnum(0, QVLocalizedString("Camera Behavior Speed Enum"),
                               QVLocalizedString("Camera Behavior Speed Label"), root, kSpeedID, 0);
    _speed->setTags(std::vector<std::int32_t>{0, 1, 2, 3, 4, 5});
}

QVFocusBehavior::QVFocusBehavior(const QVFocusBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
    bindChannels();
}

QVFocusBehavior::~QVFocusBehavior() = default;

void QVFocusBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _target = dynamic_cast<QVChanTransformNodeRef*>(root->getChildWithID(kTargetID));
    _transition = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kTransitionID));
    _speed = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kSpeedID));
}

QVFocusBehavior& QVFocusBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVFocusBehavior&>(other);
    _target->assign(source._target);
    _transition->assign(source._transition);
    _speed->assign(source._speed);
    return *this;
}

unsigned QVFocusBehavior::addCurveNodesToChannels(QVSceneNode* node)
{
    // A null node forgets the camera, whereas a node that is not a camera leaves the remembered
    // one as it was.
    if (!node) {
        _camera = nullptr;
        return 0;
    }
    auto* camera = dynamic_cast<QVCamera*>(node);
    if (!camera)
        return 0;
    _camera = camera;
    QVChannelDouble& offset = camera->getDOFOffsetChannel();
    auto* curveNode = new QVSingleChanCurveNode(this, &offset, 0);
    offset.appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    _nodes.push_back(curveNode);
    // toGlobal takes its time conversion from this affected channel.
    setAffectedChannel(&offset);
    camera->getDOFFolder().enable(true, false);
    if (QVScene* scene = getOwnerScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(8);
    return 0;
}

void QVFocusBehavior::attach(QVSceneNode* node)
{
    // Both didAddToNode and didAddSceneNodeToScene lead here, and the flag keeps a second call
    // from inserting another node.
    if (_curveNodeAdded || !node)
        return;
    addCurveNodesToChannels(node);
    _curveNodeAdded = true;
}

void QVFocusBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    // A node outside a scene is left for didAddSceneNodeToScene to attach.
    if (node && node->getScene())
        attach(node);
}

void QVFocusBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVChannelBehavior::didAddSceneNodeToScene(scene);
    attach(getOwner());
}

void QVFocusBehavior::willRemove()
{
    QVChannelBehavior::willRemove();
    // Clearing the flag lets a later attach insert a node again.
    _curveNodeAdded = false;
    _nodes.clear();
}

bool QVFocusBehavior::isActive() { return getOwner() && isEnabledAndUseBehaviors(); }

void QVFocusBehavior::getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                            QVConstChannelList& channels) const
{
    QVChannelBehavior::getEvalDepChansForRef(ref, object, channels);
    // solveNode reads the target's world position, which also depends on the transforms of its
    // ancestors, so their folders are reported as well.
    QVCameraBehavior::addTransformFolders(object, channels);
}

CMTime QVFocusBehavior::toGlobal(const CMTime& t) const
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // With no affected channel yet, the time is returned unconverted.
    return affected.empty() || !affected.front() ? t : affected.front()->localToGlobalTime(t);
}

void QVFocusBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(index, t, 0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

double QVFocusBehavior::solveNode(unsigned index, const CMTime& t, double, double input)
{
    QVTransformNode* target = _target->getTransformNode();
    QVCamera* camera = _camera;
    if (!isActive() || !target || !camera)
        return input;
    const CMTime T = toGlobal(t);
    const CMTime F = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    // One frame is taken off so that the last frame gives p = 1: in a span of 100 frames the
    // divisor is 99 frames. A one-frame span would leave zero, so the frame duration serves as
    // divisor instead.
    const CMTime D = KW_CMTimeSaferSubtract(extent.duration, F);
    const double divisor = CMTimeGetSeconds(CMTimeCompare(F, D) < 0 ? D : F);
    const double p = divisor > 0 ? CMTimeGetSeconds(KW_CMTimeSaferSubtract(T, extent.start)) / divisor : 0.0;
    if (p < 0 || index != 0)
        return input;
    const double tr = _transition->getValueAsDouble(T);
    // The transition is a share of the span: with tr = 0.5, p = 0.25 gives f = 0.5, and from p =
    // 0.5 onwards f stays at 1. A transition of about zero skips the division and focuses on the
    // target from the first frame.
    const double f = (tr > -1e-7 && tr < 1e-7) ? 1.0 : std::clamp(std::min(p, 1.0) / tr, 0.0, 1.0);
    const double e = QVCameraBehavior::calcEaseInEaseOut(_speed->getValueAsInt(kCMTimeZero), f);
    KWPtr<QVSceneCamera> rc = camera->cameraAtTime(T);
    if (!rc)
        return input;
    KWVector3<double> P(0, 0, 0);
    QVRenderState state(T);
    target->transform(P, state);
    // In eye space the camera sits at the origin, so the length of E is the straight-line distance
    // to the target, not its depth along the viewing axis.
    const KWVector3<double> E = QVCameraBehavior::applyPoint(rc->worldToEyeMatrix(), P);
    const double fd = QVCameraBehavior::getFocalDistance(this, camera, T);
    // The offset that focuses on the target is its distance less the focal distance, and e blends
    // from the input to it. With a distance of 1200, fd = 1000, input 50 and e = 0.5, the result
    // is 50 + 0.5 * (200 - 50) = 125.
    return input + e * (E.length() - fd - input);
}
