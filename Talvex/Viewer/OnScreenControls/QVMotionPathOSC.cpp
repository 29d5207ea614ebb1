/*
 * Ties a motion path drawn on the canvas to the behaviour that drives it, looking the behaviour up
 * from the object delegate's channel on each query instead of keeping a pointer. The constructor
 * points the delegate at the behaviour's position channel and registers with the document, and the
 * destructor removes that registration. Queries for channels, shape and samples give null, zero or
 * false when the channel is not owned by a motion-path behaviour. Document notifications only mark
 * the path dirty, while calculateOwnerOffset works out where the path sits from the owner node's
 * position curves.
 */
#include <Talvex/Viewer/OnScreenControls/QVMotionPathOSC.h>

#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVMotionPathCurveNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <paramlink/QVChannelPosition3D.h>

#include <cmath>

QV_REGISTER_CANVAS_CLASS(QVMotionPathOSC);

namespace {

// Smallest custom speed that counts as movement. It is compared with the absolute value, so a
// speed of -0.5 counts as moving too.
constexpr double kMotionPathVelocityFloor = 0.0000001;

// Goes from the channel to its owner and checks the owner's type, so a null channel and a foreign
// owner both give null.
QVMotionPathBehavior* motionPathOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVMotionPathBehavior*>(channel->getObjectManipulator()) : nullptr;
}

} // namespace

// The channel passed in may be another of the behaviour's channels; the delegate is moved to the
// position channel, on which later lookups rely. This comes before the document is sought, because
// setChannel also renews the delegate's scene and the document is found through that scene.
QVMotionPathOSC::QVMotionPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                 QVChannelBase* channel)
    : HKMotionPath(host, view, object, channel)
{
    QVOSCObjectDelegate* d = delegate();
    if (QVMotionPathBehavior* b = motionPathOf(channel); b && d)
        d->setChannel(b->getPositionChannel());
    if (QVDocument* document = observedDocument()) {
        document->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this), 0);
        _observed = document;
        _isObserving = true;
    }
}

// Uses the remembered document instead of looking it up again, so the removal reaches the one
// registered with even if the delegate's scene has changed since.
QVMotionPathOSC::~QVMotionPathOSC()
{
    if (_isObserving && _observed)
        _observed->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
}

// Null when the kit's object delegate is of another type, so callers must test the result.
QVOSCObjectDelegate* QVMotionPathOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

QVDocument* QVMotionPathOSC::observedDocument()
{
    QVOSCObjectDelegate* d = delegate();
    QVScene* scene = d ? d->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

QVMotionPathBehavior* QVMotionPathOSC::behavior()
{
    QVOSCObjectDelegate* d = delegate();
    return d ? motionPathOf(d->getChannel()) : nullptr;
}

// Passes the delegate's channel on only if a motion-path behaviour owns it. The channel, shape and
// sample queries use this as their gate.
QVChannelBase* QVMotionPathOSC::getPosition()
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelBase* position = d ? d->getChannel() : nullptr;
    return motionPathOf(position) ? position : nullptr;
}

// Each use defines one override returning the address of a channel that the behaviour hands out by
// reference, or null without a behaviour. The caller must not delete it.
#define QV_MOTION_PATH_CHANNEL(selector, accessor)                                                                  \
    QVChannelBase* QVMotionPathOSC::selector()                                                                      \
    {                                                                                                               \
        QVMotionPathBehavior* b = getPosition() ? behavior() : nullptr;                                             \
        return b ? &b->accessor() : nullptr;                                                                        \
    }
QV_MOTION_PATH_CHANNEL(getEndPointChan, getWaveEndChannel)
QV_MOTION_PATH_CHANNEL(getGeometryChan, getShapeRefChannel)
QV_MOTION_PATH_CHANNEL(getOffsetChan, getOffsetChannel)
QV_MOTION_PATH_CHANNEL(getRadiusChan, getCircleRadiusChannel)
QV_MOTION_PATH_CHANNEL(getRectSizeChan, getRectSizeChannel)
QV_MOTION_PATH_CHANNEL(getWaveAmplitudeChan, getWaveAmplitudeChannel)
QV_MOTION_PATH_CHANNEL(getWaveFrequencyChan, getWaveFrequencyChannel)
QV_MOTION_PATH_CHANNEL(getWavePhaseChan, getWavePhaseChannel)
QV_MOTION_PATH_CHANNEL(getWaveDampingChan, getWaveDampingChannel)
#undef QV_MOTION_PATH_CHANNEL

int QVMotionPathOSC::getShape()
{
    // Without a behaviour the answer is 0, which calculateOwnerOffset also treats as a real shape,
    // so 0 does not prove that a behaviour exists.
    QVMotionPathBehavior* b = getPosition() ? behavior() : nullptr;
    return b ? b->getPathShapeChannel().getValueAsInt(kCMTimeZero) : 0;
}

bool QVMotionPathOSC::transformPath()
{
    QVMotionPathBehavior* b = getPosition() ? behavior() : nullptr;
    return b && b->getTransformChannel().getValueAsInt(kCMTimeZero) != 0;
}

QVSceneNode* QVMotionPathOSC::getSceneNode()
{
    QVMotionPathBehavior* b = behavior();
    return b ? b->getOwner() : nullptr;
}

QVSceneNode* QVMotionPathOSC::getAssociatedSceneNode()
{
    QVMotionPathBehavior* b = getPosition() ? behavior() : nullptr;
    return b ? b->getOwner() : nullptr;
}

// Unlike behavior(), this accepts an owner of any type.
QVObjectManipulator* QVMotionPathOSC::getObjectManipulator()
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelBase* channel = d ? d->getChannel() : nullptr;
    return channel ? channel->getObjectManipulator() : nullptr;
}

CMTime QVMotionPathOSC::getTimeOffset()
{
    QVSceneNode* node = getSceneNode();
    return node ? node->getTimeExtent().start : kCMTimeZero;
}

// Adds to the caller's coordinates in place, and does nothing unless all three pointers are set.
// Without a render state the translation is taken at time zero.
void QVMotionPathOSC::applyObjectTransform(double* x, double* y, double* z)
{
    QVMotionPathBehavior* b = behavior();
    if (!b || !x || !y || !z)
        return;
    const QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    double dx = 0, dy = 0, dz = 0;
    b->getInitialTranslation(state ? state->getTime() : kCMTimeZero, &dx, &dy, &dz);
    *x += dx;
    *y += dy;
    *z += dz;
}

void QVMotionPathOSC::notify(std::uint32_t flags)
{
    QVOSCObjectDelegate* d = delegate();
    QVChannelBase* position = getPosition();
    QVMotionPathBehavior* b = motionPathOf(position);
    QVChannelPosition3D* nodePosition = d ? d->getPositionChannel() : nullptr;
    QVScene* scene = b ? b->getOwnerScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // A non-null nodePosition also proves that d is set, which the call below depends on.
    if (!position || !nodePosition || !b || !document)
        return;
    d->setChannel(b->getPositionChannel());
    // Bits 2 and 3 ask for a check of each channel, while 0x1800 further down marks the path dirty
    // unconditionally. Flags of 0x4 therefore dirty it only if a watched channel was modified.
    if (flags & 0xCu) {
        QVNotificationManager* manager = document->getNotificationManager();
        QVChannelPosition3D* p = b->getPositionChannel();
        // The axes are listed beside their parent channel, and the node's own position is included
        // because calculateOwnerOffset reads it.
        const QVChannelBase* watched[] = {p, &p->getX(), &p->getY(), &p->getZ(), &b->getPathShapeChannel(),
                                          nodePosition};
        for (const QVChannelBase* channel : watched) {
            if (manager && manager->wasChannelModified(channel)) {
                setDirty(true);
                break;
            }
        }
    }
    if (flags & 0x1800u)
        setDirty(true);
}

KWVector3<double> QVMotionPathOSC::calculateOwnerOffset()
{
    KWVector3<double> result;
    if (!getPosition())
        return result;
    update();
    QVMotionPathBehavior* b = behavior();
    auto* node = b ? dynamic_cast<QVTransformNode*>(b->getOwner()) : nullptr;
    if (!b || !node)
        return result;
    const CMTime t0 = b->getTimeExtent().start;
    const int s = getShape();
    const int speed = b->getSpeedChannel().getValueAsInt(kCMTimeZero);
    const bool fast =
        std::fabs(b->getCustomSpeedChannel().getValueAsDouble(kCMTimeZero)) >= kMotionPathVelocityFloor;
    // The order of these tests matters: a moving custom speed wins over the shape, so shape 5 then
    // follows even with its transform channel on. Shape 1 follows only through that first test,
    // and shape 0 otherwise needs a path direction of 1.
    bool follow = false;
    if (speed == static_cast<int>(QVMotionPathBehavior::kSpeedCustom) && fast)
        follow = true;
    else if (s == 2 || s == 3 || s == 4)
        follow = true;
    else if (s == 0)
        follow = b->getPathDirectionChannel().getValueAsInt(kCMTimeZero) == 1;
    else if (s == 5) {
        if (b->getTransformChannel().getValueAsInt(kCMTimeZero) != 0)
            return result;
        follow = true;
    }
    if (!follow) {
        node->getTranslation(&result.x, &result.y, &result.z, t0);
        return result;
    }
    QVChannelPosition3D& position = node->getPositionChannel();
    QVChannelDouble* axes[3] = {&position.getX(), &position.getY(), &position.getZ()};
    for (int i = 0; i < 3; ++i) {
        // Searches from the last processing node back to the one belonging to this behaviour, then
        // evaluates the curve at the node before it. The behaviour's own contribution is thus left
        // out of the offset.
        const std::vector<QVCurveNode*> nodes = axes[i]->enumerateCurveProcessingNodes();
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            auto* mp = dynamic_cast<QVMotionPathCurveNode*>(*it);
            if (mp && mp->getBehavior() == b) {
                // The curve is read in the axis's local time: a start of 5 s with an axis offset
                // of 2 s is evaluated at 3 s.
                result[i] = axes[i]->getCurveValueForNode(KW_CMTimeSaferSubtract(t0, axes[i]->getTimeOffset()),
                                                          axes[i]->getPreviousProcessingNode(mp));
                break;
            }
        }
    }
    // In this one combination the behaviour's own position at its start is added on top of the
    // owner's.
    if (speed == static_cast<int>(QVMotionPathBehavior::kSpeedCustom) && s == 1 && fast &&
        b->getPathTypeChannel().getValueAsInt(kCMTimeZero) == 1) {
        QVChannelPosition3D* p = b->getPositionChannel();
        result.x += p->getX().getValueAsDouble(t0);
        result.y += p->getY().getValueAsDouble(t0);
        result.z += p->getZ().getValueAsDouble(t0);
    }
    return result;
}

// The result can exceed the number of stored points: 10 samples of a closed shape return 11, the
// extra one standing for the closing step. z is passed on only for a transformed path, and the
// last vector is not touched.
int QVMotionPathOSC::getShapeSamples(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                                     std::vector<double>&)
{
    QVMotionPathBehavior* b = getPosition() ? behavior() : nullptr;
    QVRotoshape* shape = b ? b->getReferencedShape() : nullptr;
    if (!shape)
        return 0;
    QVRenderState state;
    if (const QVRenderState* host = _delegate ? _delegate->renderState() : nullptr)
        state = *host;
    KWMatrix44Tmpl<double> m;
    shape->getTransformMatrix(&m, state);
    if (transformPath())
        shape->getTransformedSamples(state, x, y, z, m);
    else
        shape->getSamples(state, x, y);
    const int closed = shape->getClosedChannel().getValueAsInt(kCMTimeZero) != 0 ? 1 : 0;
    return static_cast<int>(x.size()) + closed;
}
