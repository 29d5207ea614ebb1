#include "QVReverseRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVReverseRetimeBehavior::QVReverseRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRetimingBehavior(factory, name, objectID)
{}

QVReverseRetimeBehavior::QVReverseRetimeBehavior(const QVReverseRetimeBehavior& source, std::uint32_t copyFlags)
    : QVRetimingBehavior(source, copyFlags)
{
    bindChannels();
}

QVReverseRetimeBehavior::~QVReverseRetimeBehavior() = default;

void QVReverseRetimeBehavior::bindChannels() {}

QVReverseRetimeBehavior& QVReverseRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    (void)dynamic_cast<const QVReverseRetimeBehavior&>(other);

    return *this;
}

void QVReverseRetimeBehavior::getNeededRange(unsigned, QVCurveNodeParam* param)
{
    if (!isRetimeEnabled())
        return QVSingleChanBehaviorIF::setInPlaceRange(param);
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    BHRetime::neededRange(*this, param, Chronalg::ReverseFunctor(o, e));
}

void QVReverseRetimeBehavior::solveNode(unsigned, QVCurveNodeParam& param)
{
    const bool enabled = isRetimeEnabled();
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    BHRetime::solve(*this, param, enabled, Chronalg::ReverseFunctor(o, e));
}

CMTime QVReverseRetimeBehavior::getNeededTime(const CMTime& t)
{
    if (!isRetimeEnabled())
        return t;
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    return BHRetime::neededTime(*this, t, Chronalg::ReverseFunctor(o, e));
}

bool QVReverseRetimeBehavior::isPointToPoint() { return true; }

bool QVReverseRetimeBehavior::isRemappingTime() { return true; }

void QVReverseRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                              Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    Chronalg::getReverseOutputValues(in, o, e, out);
}
