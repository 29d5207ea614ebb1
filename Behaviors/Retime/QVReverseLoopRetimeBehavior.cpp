#include "QVReverseLoopRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVReverseLoopRetimeBehavior::QVReverseLoopRetimeBehavior(QVFactory* factory, const KWString& name,
                                                         std::uint32_t objectID)
    : QVRetimingBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _duration = BHRetime::makeDouble(root, "Reverse Loop Retime Loop Duration", kLoopDurationID, 30, 1,
                                     BHRetime::kUnbounded, 1, 100);
}

QVReverseLoopRetimeBehavior::QVReverseLoopRetimeBehavior(const QVReverseLoopRetimeBehavior& source,
                                                         std::uint32_t copyFlags)
    : QVRetimingBehavior(source, copyFlags)
{
    bindChannels();
}

QVReverseLoopRetimeBehavior::~QVReverseLoopRetimeBehavior() = default;

void QVReverseLoopRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _duration = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kLoopDurationID));
}

QVReverseLoopRetimeBehavior& QVReverseLoopRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVReverseLoopRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVReverseLoopRetimeBehavior::getNeededRange(unsigned, QVCurveNodeParam* param)
{
    if (!isRetimeEnabled())
        return QVSingleChanBehaviorIF::setInPlaceRange(param);
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double loopDuration = getLoopDurationValue();
    BHRetime::neededRange(*this, param, Chronalg::ReverseLoopFunctor(o, e, loopDuration));
}

void QVReverseLoopRetimeBehavior::solveNode(unsigned, QVCurveNodeParam& param)
{
    const bool enabled = isRetimeEnabled();
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double loopDuration = getLoopDurationValue();
    BHRetime::solve(*this, param, enabled, Chronalg::ReverseLoopFunctor(o, e, loopDuration));
}

CMTime QVReverseLoopRetimeBehavior::getNeededTime(const CMTime& t)
{
    if (!isRetimeEnabled())
        return t;
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double loopDuration = getLoopDurationValue();
    return BHRetime::neededTime(*this, t, Chronalg::ReverseLoopFunctor(o, e, loopDuration));
}

bool QVReverseLoopRetimeBehavior::isPointToPoint() { return true; }

bool QVReverseLoopRetimeBehavior::isRemappingTime() { return true; }

void QVReverseLoopRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                                  Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double loopDuration = getLoopDurationValue();
    Chronalg::getReverseLoopOutputValues(in, o, e, loopDuration, out);
}

double QVReverseLoopRetimeBehavior::getLoopDurationValue() const { return BHRetime::atZero(_duration); }
