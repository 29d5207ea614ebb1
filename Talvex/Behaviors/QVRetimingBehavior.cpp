/*
 * Ties a behaviour to the retime-frame channel of its object and supplies the identity as the
 * default sample operation. Whichever of the two attach hooks first sees a node inside a scene
 * calls addRetimingNode, which appends the curve node and fills the cached channel and frame
 * duration. The time and frame helpers read those two cached values, and willRemove clears them in
 * a fixed order.
 */
#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <Talvex/Behaviors/QVSingleChanCurveNode.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>

namespace {

// Null both for a missing node and for a root of another type, so callers need one test for either
// case.
QVChannelObjectRoot* rootOf(QVSceneNode* node)
{
    return node ? dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel()) : nullptr;
}

} // namespace

QVRetimingBehavior::QVRetimingBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

QVRetimingBehavior::QVRetimingBehavior(const QVRetimingBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

QVRetimingBehavior::~QVRetimingBehavior() = default;

QVRetimingBehavior& QVRetimingBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    return *this;
}

double QVRetimingBehavior::solveNode(unsigned, const CMTime&, double, double value) { return value; }

// Calls the virtual per-sample version, so a subclass that overrides just that one also gets
// correct runs. With start 0, step 1/30 s and three samples, the times are 0, 1/30 and 2/30 s.
// Each input is read before the output of the same index is written, which suits a run worked in
// place.
void QVRetimingBehavior::solveNode(unsigned index, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(index, t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

void QVRetimingBehavior::getNeededRange(unsigned, QVCurveNodeParam* param) { setInPlaceRange(param); }

CMTime QVRetimingBehavior::getNeededTime(const CMTime& t) { return t; }

bool QVRetimingBehavior::isPointToPoint() { return true; }

bool QVRetimingBehavior::isRemappingTime() { return false; }

QVBehavior* QVRetimingBehavior::getBehavior() { return this; }

void QVRetimingBehavior::getOutputValues(const Chronalg::IntervalSet<double>&, Chronalg::IntervalSet<double>&) {}

void QVRetimingBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    // The flag keeps the two attach hooks from appending a second curve node, since both can run
    // for one attachment.
    if (!_retimingNodeAdded && node && node->getScene()) {
        addRetimingNode(node);
        _retimingNodeAdded = true;
    }
}

void QVRetimingBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVChannelBehavior::didAddSceneNodeToScene(scene);
    // The owner is asked for after the base call, as this hook receives the scene and not the
    // node.
    QVSceneNode* node = getOwner();
    if (!_retimingNodeAdded && node && node->getScene()) {
        addRetimingNode(node);
        _retimingNodeAdded = true;
    }
}

bool QVRetimingBehavior::canAddToSceneNode(QVSceneNode* node)
{
    return QVChannelBehavior::canAddToSceneNode(node) && QVRetimingUtil::CanRetimeFull(node);
}

// The order matters: the repair needs the owner and the cached frame duration, so it runs before
// the base detaches, and the duration is zeroed last.
void QVRetimingBehavior::willRemove()
{
    // Off first: the repair measures the object without this behaviour.
    _retimingNodeAdded = false;
    if (QVChannelObjectRoot* root = rootOf(getOwner()))
        QVRetimingUtil::FixForRemovedBehavior(root, _frameDuration);
    _retimeChannel = nullptr;
    QVChannelBehavior::willRemove(); // takes the node out of the chain
    _frameDuration = kCMTimeZero;
}

// Leaving early keeps the channel null and the duration zero; the helpers below then use global
// time as it is.
void QVRetimingBehavior::addRetimingNode(QVSceneNode* node)
{
    QVChannelObjectRoot* root = rootOf(node);
    QVChannel* channel = root ? QVRetimingUtil::GetRetimeFrameChannel(root) : nullptr;
    if (!channel)
        return;
    auto* curveNode = new QVSingleChanCurveNode(this, channel);
    channel->appendCurveProcessingNode(curveNode);
    didAddCurveNode(curveNode);
    setAffectedChannel(channel);
    _retimeChannel = channel;
    _frameDuration = QVRetimingUtil::GetSceneFrameDuration(root);
}

double QVRetimingBehavior::localFrames(const CMTime& globalTime) const
{
    const CMTime local = _retimeChannel ? _retimeChannel->globalToLocalTime(globalTime) : globalTime;
    return Chronalg::timeToFrames(local, _frameDuration);
}

CMTime QVRetimingBehavior::getOffsetTime() const
{
    const CMTime start = getTimeExtent().start;
    return _retimeChannel ? _retimeChannel->globalToLocalTime(start) : start;
}

// The end of an extent is exclusive, so one frame is taken off, in global time, before the
// conversion. With start 1 s, duration 4 s and frames of 1/25 s, the last frame starts at 4.96 s.
CMTime QVRetimingBehavior::getEndTime() const
{
    const KWTimeRange extent = getTimeExtent();
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), _frameDuration);
    return _retimeChannel ? _retimeChannel->globalToLocalTime(last) : last;
}

double QVRetimingBehavior::getOffsetFrames(const KWTimeRange& range) const { return localFrames(range.start); }

// With the extent above and no shift between global and local time, the offset is frame 25 and the
// end is frame 124: 100 frames, both ends included.
double QVRetimingBehavior::getEndFrames(const KWTimeRange& range) const
{
    return localFrames(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), _frameDuration));
}

double QVRetimingBehavior::getOffsetFrames() const { return getOffsetFrames(getTimeExtent()); }

double QVRetimingBehavior::getEndFrames() const { return getEndFrames(getTimeExtent()); }

bool QVRetimingBehavior::isRetimeEnabled() const { return isEnabled(false, true); }

// Without a channel the result is 0.0, not an incoming value.
double QVRetimingBehavior::getRetimeFrameBefore(const CMTime& t)
{
    return _retimeChannel ? getChannelValueBeforeThis(_retimeChannel, t) : 0.0;
}
