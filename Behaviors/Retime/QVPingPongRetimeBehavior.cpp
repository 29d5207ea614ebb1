#include "QVPingPongRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVPingPongRetimeBehavior::QVPingPongRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRetimingBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _duration =
        BHRetime::makeDouble(root, "Ping Pong Retime Duration", kDurationID, 30, 1, BHRetime::kUnbounded, 1, 100);
}

QVPingPongRetimeBehavior::QVPingPongRetimeBehavior(const QVPingPongRetimeBehavior& source, std::uint32_t copyFlags)
    : QVRetimingBehavior(source, copyFlags)
{
    bindChannels();
}

QVPingPongRetimeBehavior::~QVPingPongRetimeBehavior() = default;

void QVPingPongRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _duration = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDurationID));
}

QVPingPongRetimeBehavior& QVPingPongRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVPingPongRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVPingPongRetimeBehavior::getNeededRange(unsigned, QVCurveNodeParam* param)
{
    if (!isRetimeEnabled())
        return QVSingleChanBehaviorIF::setInPlaceRange(param);
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    BHRetime::neededRange(*this, param, Chronalg::PingPongFunctor(o, e, duration));
}

void QVPingPongRetimeBehavior::solveNode(unsigned, QVCurveNodeParam& param)
{
    const bool enabled = isRetimeEnabled();
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    BHRetime::solve(*this, param, enabled, Chronalg::PingPongFunctor(o, e, duration));
}

CMTime QVPingPongRetimeBehavior::getNeededTime(const CMTime& t)
{
    if (!isRetimeEnabled())
        return t;
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    return BHRetime::neededTime(*this, t, Chronalg::PingPongFunctor(o, e, duration));
}

bool QVPingPongRetimeBehavior::isPointToPoint() { return true; }

bool QVPingPongRetimeBehavior::isRemappingTime() { return true; }

void QVPingPongRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                               Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    Chronalg::getPingPongOutputValues(in, o, e, duration, out);
}

double QVPingPongRetimeBehavior::getDurationValue() const { return BHRetime::atZero(_duration); }
