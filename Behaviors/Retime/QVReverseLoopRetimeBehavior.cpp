/*
 * Plays the opening frames of the span backwards, again and again, through Chronalg's reverse-loop
 * mapping. The loop length is held in a channel owned outside this class's own members, which the
 * constructors either create or look up by ID. Interval requests and the functor made in
 * withMapping draw on the same span and length, so both describe one mapping.
 */
#include "QVReverseLoopRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVReverseLoopRetimeBehavior::QVReverseLoopRetimeBehavior(QVFactory* factory, const KWString& name,
                                                         std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // The length starts at 30 frames and has a lower limit of 1. The ID given here is the key
    // bindChannels searches for, so the two must match.
    _duration = BHRetime::makeDouble(root, "Reverse Loop Retime Loop Duration", kLoopDurationID, 30, 1,
                                     BHRetime::kUnbounded, 1, 100);
}

QVReverseLoopRetimeBehavior::QVReverseLoopRetimeBehavior(const QVReverseLoopRetimeBehavior& source,
                                                         std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // Without this the copy would keep the null pointer from the member initializer.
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
    // Called by qualified name because a virtual call would re-enter this operator.
    QVRetimingBehavior::operator=(other);
    // Throws std::bad_cast if other is a different kind of behaviour; the base part has been
    // assigned by then.
    const auto& source = dynamic_cast<const QVReverseLoopRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVReverseLoopRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                                  Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double loopDuration = getLoopDurationValue();
    Chronalg::getReverseLoopOutputValues(in, o, e, loopDuration, out);
}

// Read at time zero, so one length applies to the whole span.
double QVReverseLoopRetimeBehavior::getLoopDurationValue() const { return BHRetime::atZero(_duration); }
