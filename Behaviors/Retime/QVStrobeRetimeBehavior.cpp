#include "QVStrobeRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVStrobeRetimeBehavior::QVStrobeRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVRetimingBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _duration =
        BHRetime::makeDouble(root, "Strobe Retime Strobe Duration", kDurationID, 5, 1, BHRetime::kUnbounded, 1, 100);
}

QVStrobeRetimeBehavior::QVStrobeRetimeBehavior(const QVStrobeRetimeBehavior& source, std::uint32_t copyFlags)
    : QVRetimingBehavior(source, copyFlags)
{
    bindChannels();
}

QVStrobeRetimeBehavior::~QVStrobeRetimeBehavior() = default;

void QVStrobeRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _duration = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDurationID));
}

QVStrobeRetimeBehavior& QVStrobeRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVStrobeRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVStrobeRetimeBehavior::getNeededRange(unsigned, QVCurveNodeParam* param)
{
    if (!isRetimeEnabled())
        return QVSingleChanBehaviorIF::setInPlaceRange(param);
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    BHRetime::neededRange(*this, param, Chronalg::StrobeFunctor(o, e, duration));
}

void QVStrobeRetimeBehavior::solveNode(unsigned, QVCurveNodeParam& param)
{
    const bool enabled = isRetimeEnabled();
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    BHRetime::solve(*this, param, enabled, Chronalg::StrobeFunctor(o, e, duration));
}

CMTime QVStrobeRetimeBehavior::getNeededTime(const CMTime& t)
{
    if (!isRetimeEnabled())
        return t;
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    return BHRetime::neededTime(*this, t, Chronalg::StrobeFunctor(o, e, duration));
}

bool QVStrobeRetimeBehavior::isPointToPoint() { return true; }

bool QVStrobeRetimeBehavior::isRemappingTime() { return true; }

void QVStrobeRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                             Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    Chronalg::getStrobeOutputValues(in, o, e, duration, out);
}

double QVStrobeRetimeBehavior::getDurationValue() const { return BHRetime::atZero(_duration); }
