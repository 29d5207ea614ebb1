/*
 * Maps frame intervals through Chronalg's ping-pong mapping, which runs the opening frames of the
 * span forwards and backwards in turn. The length of one run is a channel in the root folder, and
 * the object keeps only a plain pointer to it. That pointer must be set, by creation or by lookup,
 * before any value is read or assigned.
 */
#include "QVPingPongRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVPingPongRetimeBehavior::QVPingPongRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // Starts at 30 frames with a lower limit of 1. The slider stops at 100 but the upper limit
    // does not, so a length of 250 is still in range.
    _duration =
        BHRetime::makeDouble(root, "Ping Pong Retime Duration", kDurationID, 30, 1, BHRetime::kUnbounded, 1, 100);
}

QVPingPongRetimeBehavior::QVPingPongRetimeBehavior(const QVPingPongRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // The pointer is null until this runs; the lookup goes through the copy's own root, not the
    // source's.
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
    // A behaviour of another class makes this reference cast throw std::bad_cast, before the
    // duration is touched.
    const auto& source = dynamic_cast<const QVPingPongRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVPingPongRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                               Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    Chronalg::getPingPongOutputValues(in, o, e, duration, out);
}

double QVPingPongRetimeBehavior::getDurationValue() const { return BHRetime::atZero(_duration); }
