/*
 * Scales a transform node over a behaviour's span by feeding multipliers to curve nodes in its X
 * and Y scale channels. The increment type selects a steady rate, a ramp to a final value or an
 * exponential ramp, and also decides which parameters the inspector shows. Nodes are installed
 * once, as soon as the behaviour's node belongs to a scene, and a flag guards against a second set
 * until removal or assignment clears it. The HUD accessors translate between the stored parameters
 * and the values it displays.
 */
#include "QVGrowShrinkBehavior.h"

#include "QVGrowShrinkCurveNode.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVCurvePercent.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>

namespace {

constexpr double kGrowShrinkMax = std::numeric_limits<double>::max();
// Set on a channel to hide it and cleared to show it, by growShrinkShow.
constexpr std::uint64_t kGrowShrinkNotInInspector = 0x400000;

// The shared records of the behaviour's channels, made once and kept for
// the process's life.
const QVChannelImpl* growShrink_incrementTypeImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveEnum(2), 2, 0, false, 0, 4294967295.0);
    return impl;
}
const QVChannelImpl* growShrink_scaleRateImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, false, -kGrowShrinkMax, kGrowShrinkMax);
    return impl;
}
const QVChannelImpl* growShrink_scaleDestImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, false, -kGrowShrinkMax, kGrowShrinkMax);
    return impl;
}
const QVChannelImpl* growShrink_curvatureImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurvePercent(0), 0, 0, false, 0, 1);
    return impl;
}
const QVChannelImpl* growShrink_endOffsetImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, false, -kGrowShrinkMax, kGrowShrinkMax);
    return impl;
}
const QVChannelImpl* growShrink_hudValueScaleImpl()
{
    static const auto* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 0, false, -kGrowShrinkMax, kGrowShrinkMax);
    return impl;
}
const QVChannelInfo* growShrink_scaleRateInfo()
{
    static const auto* info = new QVChannelInfo(-1, 1, 1, 0.01, 100, KWString(""));
    return info;
}
const QVChannelInfo* growShrink_scaleDestInfo()
{
    static const auto* info = new QVChannelInfo(-1, 1, 0.01, 0.0001, 100, KWString("%"));
    return info;
}

void growShrinkShow(QVChannelBase* channel, bool show)
{
    if (show)
        channel->resetFlag(kGrowShrinkNotInInspector, true);
    else
        channel->setFlag(kGrowShrinkNotInInspector, true);
}

} // namespace

QVGrowShrinkBehavior::QVGrowShrinkBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _incrementType = new QVChannelEnum(2, QVLocalizedString("Grow/Shrink Behavior Increment Type Enum"),
                                       QVLocalizedString("Grow/Shrink Behavior Increment Type"), root,
                                       kIncrementTypeID, 0, growShrink_incrementTypeImpl());
    _scaleRate = new QVChannel2D(QVLocalizedString("Grow/Shrink Behavior Scale Rate"), root, kScaleRateID, 0, 2,
                                 growShrink_scaleRateImpl(), growShrink_scaleRateInfo());
    // Default and current value are both set to 0 on each axis. The results of getScaleRates are
    // added to 1, so 0 means no change of size.
    _scaleRate->setDefaultValue(0, 0);
    _scaleRate->setValue(kCMTimeZero, 0, 0);
    _scaleDest = new QVChannelScale(QVLocalizedString("Grow/Shrink Behavior Scale Dest"), root, kScaleDestID, 0, 2,
                                    growShrink_scaleDestImpl(), growShrink_scaleDestInfo());
    _scaleDest->setDefaultValue(0, 0);
    _scaleDest->setValue(kCMTimeZero, 0, 0);
    _curvatureFactor = new QVChannelPercent(0.0, QVLocalizedString("Grow/Shrink Behavior Curvature"), root, kCurvatureID, 0,
                                      growShrink_curvatureImpl());
    _endTimeOffset = new QVChannelDouble(0.0, QVLocalizedString("Grow/Shrink Behavior End Frame Offset"), root,
                                     kEndOffsetID, 0, growShrink_endOffsetImpl());
    _hudValueScale =
        new QVChannelDouble(0.0, KWString("HUD Scale (Hidden)"), root, kHUDValueScaleID, kQVChannelFlagHidden,
                            growShrink_hudValueScaleImpl());
}

QVGrowShrinkBehavior::QVGrowShrinkBehavior(const QVGrowShrinkBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
    // The members start out unbound in a copy and are found again by ID among the copy's own
    // channels.
    bindChannels();
}

QVGrowShrinkBehavior::~QVGrowShrinkBehavior() = default;

void QVGrowShrinkBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _incrementType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kIncrementTypeID));
    _scaleRate = dynamic_cast<QVChannel2D*>(root->getChildWithID(kScaleRateID));
    _scaleDest = dynamic_cast<QVChannelScale*>(root->getChildWithID(kScaleDestID));
    _curvatureFactor = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kCurvatureID));
    _endTimeOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
    _hudValueScale = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kHUDValueScaleID));
}

QVGrowShrinkBehavior& QVGrowShrinkBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVGrowShrinkBehavior&>(other);
    _incrementType->assign(source._incrementType);
    _scaleRate->assign(source._scaleRate);
    // The X and Y subchannels are assigned one by one in addition to their parent.
    _scaleRate->getX().assign(&source._scaleRate->getX());
    _scaleRate->getY().assign(&source._scaleRate->getY());
    _scaleDest->assign(source._scaleDest);
    _scaleDest->getX().assign(&source._scaleDest->getX());
    _scaleDest->getY().assign(&source._scaleDest->getY());
    _curvatureFactor->assign(source._curvatureFactor);
    _endTimeOffset->assign(source._endTimeOffset);
    _hudValueScale->assign(source._hudValueScale);
    // The curve nodes belong to the node this object was added to and are not part of the assigned
    // state, so the next add may install them.
    _nodesAdded = false;
    return *this;
}

// Installs the curve nodes at once if the node is already in a scene. Otherwise this is left to
// didAddSceneNodeToScene, and the shared flag keeps the two paths from adding the nodes twice,
// which would apply the scaling twice.
void QVGrowShrinkBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    if (!_nodesAdded && node && node->getScene()) {
        addGrowShrinkNodes(node);
        _nodesAdded = true;
    }
}

void QVGrowShrinkBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVChannelBehavior::didAddSceneNodeToScene(scene);
    if (!_nodesAdded && getSceneNode()) {
        addGrowShrinkNodes(getSceneNode());
        _nodesAdded = true;
    }
}

void QVGrowShrinkBehavior::willRemove()
{
    QVChannelBehavior::willRemove();
    // Lets the behaviour install new nodes if it is added again after removal.
    _nodesAdded = false;
}

void QVGrowShrinkBehavior::addGrowShrinkNodes(QVSceneNode* node)
{
    // Nodes without a transform have no scale channel and get no curve nodes, though the callers
    // still set their flag.
    auto* transform = dynamic_cast<QVTransformNode*>(node);
    if (!transform)
        return;
    QVChannelScale3D& scale = transform->getScaleChannel();
    // Z is left out, so depth keeps its own scale.
    for (QVChannel* component : {static_cast<QVChannel*>(&scale.getX()), static_cast<QVChannel*>(&scale.getY())}) {
        QVBehaviorCurveNode* curveNode = createCurveNode(component);
        component->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
    }
    // The parent scale channel, not X or Y, becomes the affected channel; getScaleRates uses it to
    // convert local to global time.
    setAffectedChannel(&scale);
}

QVBehaviorCurveNode* QVGrowShrinkBehavior::createCurveNode(QVChannel* channel)
{
    // The null test comes first so that getID is not called without a channel; the flag is then
    // false.
    return new QVGrowShrinkCurveNode(this, channel, channel && channel->getID() == 1);
}

// The increment type decides what updateHiddenFlags shows, so a change to it has to refresh the
// interface.
bool QVGrowShrinkBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _incrementType; }

// Handles a selection of several behaviours. If their increment types differ, as with 0 and 2,
// rate and destination are both shown and the curvature is disabled. Entries of other classes are
// ignored.
void QVGrowShrinkBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    if (behaviors.empty())
        return;
    const int k = _incrementType->getValueAsInt(kCMTimeZero);
    bool differ = false;
    for (QVBehavior* b : behaviors) {
        auto* g = dynamic_cast<QVGrowShrinkBehavior*>(b);
        if (g && g->_incrementType->getValueAsInt(kCMTimeZero) != k) {
            differ = true;
            break;
        }
    }
    for (QVBehavior* b : behaviors) {
        auto* g = dynamic_cast<QVGrowShrinkBehavior*>(b);
        if (!g)
            continue;
        if (differ) {
            growShrinkShow(g->_scaleRate, true);
            growShrinkShow(g->_scaleDest, true);
            g->_curvatureFactor->enable(false, false);
            continue;
        }
        const int type = g->_incrementType->getValueAsInt(kCMTimeZero);
        // Type 0 shows the rate, the others the destination. Curvature is enabled for types 0 and
        // 1 alone, since the exponential branch of getScaleRates doesn't read it.
        growShrinkShow(g->_scaleRate, type == 0);
        growShrinkShow(g->_scaleDest, type != 0);
        g->_curvatureFactor->enable(type == 0 || type == 1, false);
    }
}

void QVGrowShrinkBehavior::getScaleRates(const CMTime& local, double* outX, double* outY) const
{
    double x = 0, y = 0;
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    const CMTime t0 = affected.empty() ? local : affected.front()->localToGlobalTime(local);
    if (isActiveAtTime(t0, false, true, true)) {
        const CMTime fd = getFrameDuration();
        const KWTimeRange extent = getTimeExtent();
        // One frame is taken off so that the full value is reached on the last visible frame: 101
        // frames from frame 0 end at 100, and frame 50 is exactly halfway.
        const CMTime last = KW_CMTimeSaferSubtract(
            KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), fd),
            CMTimeMultiplyByFloat64(fd, _endTimeOffset->getValueAsDouble(kCMTimeZero)));
        // Times past the end are held at the end, so a positive end offset keeps the final size
        // for the remaining frames.
        const CMTime t = last < t0 ? last : t0;
        const CMTime span = KW_CMTimeSaferSubtract(last, extent.start);
        // A span of one frame or less has no progress to measure; skipping it leaves the growth at
        // 0 and avoids a division by zero.
        if (CMTimeCompare(span, kCMTimeZero) > 0) {
            const CMTime e = KW_CMTimeSaferSubtract(t, extent.start);
            const double spanSeconds = CMTimeGetSeconds(span);
            const double p = CMTimeGetSeconds(e) / spanSeconds;
            const int type = _incrementType->getValueAsInt(e);
            if (type == 0 || type == 1) {
                const double c = _curvatureFactor->getValueAsDouble(e);
                // Blends linear progress with a cosine ease by the curvature. At p = 0.25,
                // curvature 0 gives 0.25 and curvature 1 gives about 0.146; both meet at 0, 0.5
                // and 1.
                const double eased = (1 - c) * p + c * (1 - std::cos(std::numbers::pi * p)) / 2;
                if (type == 0) {
                    x = _scaleRate->getX().getValueAsDouble(e) * spanSeconds * eased;
                    y = _scaleRate->getY().getValueAsDouble(e) * spanSeconds * eased;
                } else {
                    x = _scaleDest->getX().getValueAsDouble(e) * eased;
                    y = _scaleDest->getY().getValueAsDouble(e) * eased;
                }
            } else {
                const bool atEnd = CMTimeCompare(e, span) == 0;
                // Grows by a constant ratio per unit of time. For g = 3 the final size is 4, and
                // halfway the result is 2^(2 * 0.5) - 1 = 1, which is size 2.
                auto geometric = [&](double g) {
                    // The logarithm has no finite value at g = -1 and none below it, so strong
                    // shrinking follows a fixed curve instead: size 0.1 halfway, nearing 0.01,
                    // then exactly 0 at the end.
                    if (g <= -0.99)
                        return atEnd ? -1.0 : std::exp2(-6.643856189774724 * p) - 1;
                    return std::exp2(std::log(g + 1) / std::numbers::ln2 * p) - 1;
                };
                x = geometric(_scaleDest->getX().getValueAsDouble(span));
                y = geometric(_scaleDest->getY().getValueAsDouble(span));
            }
        }
    }
    // Either output may be null, which lets the two multiplier methods ask for one axis each.
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
}

double QVGrowShrinkBehavior::getXMultiplier(const CMTime& t) const
{
    double x = 0;
    getScaleRates(t, &x, nullptr);
    // Growth below -1 would make the factor negative and mirror the object, so -1.5 gives 0 and
    // not -0.5.
    return std::max(0.0, 1 + x);
}

double QVGrowShrinkBehavior::getYMultiplier(const CMTime& t) const
{
    double y = 0;
    getScaleRates(t, nullptr, &y);
    return std::max(0.0, 1 + y);
}

// For an increment type other than 0, 1 or 2 the outputs are left untouched, so callers should
// initialise them.
void QVGrowShrinkBehavior::getHUDScaleRates(double* x, double* y) const
{
    const int k = _incrementType->getValueAsInt(kCMTimeZero);
    double vx = 0, vy = 0;
    if (k == 0) {
        vx = _scaleRate->getX().getValueAsDouble(kCMTimeZero);
        vy = _scaleRate->getY().getValueAsDouble(kCMTimeZero);
    } else if (k == 1) {
        const double rate = getSceneFrameRate();
        const double f = rate != 0 ? CMTimeGetSeconds(getTimeExtent().duration) / rate : 0;
        // For type 1 this undoes the conversion in setHUDScaleRates: with f = 0.4, a HUD value of
        // 0.5 is stored as 1.2 and read back as 0.2 / 0.4 = 0.5. A factor near 0 can't be divided
        // by and reports 0.
        if (!(f > -0.0000001 && f < 0.0000001)) {
            vx = (_scaleDest->getX().getValueAsDouble(kCMTimeZero) - 1) / f;
            vy = (_scaleDest->getY().getValueAsDouble(kCMTimeZero) - 1) / f;
        }
    } else if (k == 2) {
        vx = _scaleDest->getX().getValueAsDouble(kCMTimeZero);
        vy = _scaleDest->getY().getValueAsDouble(kCMTimeZero);
    } else {
        return;
    }
    if (x)
        *x = vx;
    if (y)
        *y = vy;
}

// Writes at time zero to the channel that getHUDScaleRates reads for the same type, so the two
// must change together. Other types store nothing.
void QVGrowShrinkBehavior::setHUDScaleRates(double x, double y)
{
    const int k = _incrementType->getValueAsInt(kCMTimeZero);
    if (k == 0) {
        _scaleRate->setValue(kCMTimeZero, x, y);
    } else if (k == 1) {
        const double rate = getSceneFrameRate();
        const double f = rate != 0 ? CMTimeGetSeconds(getTimeExtent().duration) / rate : 0;
        _scaleDest->setValue(kCMTimeZero, x * f + 1, y * f + 1);
    } else if (k == 2) {
        _scaleDest->setValue(kCMTimeZero, x, y);
    }
}

// Kept in a hidden channel and not in a plain member, so operator= carries it over along with the
// other parameters.
double QVGrowShrinkBehavior::getHUDValueScale() const { return _hudValueScale->getValueAsDouble(kCMTimeZero); }

void QVGrowShrinkBehavior::setHUDValueScale(double value) { _hudValueScale->setValue(kCMTimeZero, value); }
