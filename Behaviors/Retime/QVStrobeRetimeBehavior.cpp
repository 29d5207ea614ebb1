/*
 * Sends frame intervals through Chronalg's strobe mapping, controlled by a single strobe duration
 * in frames. The duration's channel is created under the root folder for a new behaviour and found
 * there by ID for a copy. Each request combines its current value with the first and last frame of
 * the behaviour, so edits take effect at the next call.
 */
#include "QVStrobeRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVStrobeRetimeBehavior::QVStrobeRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // Starts at 5 frames, with a lower limit of 1 and a slider from 1 to 100.
    _duration =
        BHRetime::makeDouble(root, "Strobe Retime Strobe Duration", kDurationID, 5, 1, BHRetime::kUnbounded, 1, 100);
}

QVStrobeRetimeBehavior::QVStrobeRetimeBehavior(const QVStrobeRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // Points the copy at the channel in its own root folder; until then _duration is null.
    bindChannels();
}

QVStrobeRetimeBehavior::~QVStrobeRetimeBehavior() = default;

void QVStrobeRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    // Gives null if the child is missing or of another type, which operator= does not allow for.
    _duration = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDurationID));
}

QVStrobeRetimeBehavior& QVStrobeRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    // Throws std::bad_cast for any other class of behaviour, leaving the duration as it was.
    const auto& source = dynamic_cast<const QVStrobeRetimeBehavior&>(other);
    _duration->assign(source._duration);
    return *this;
}

void QVStrobeRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                             Chronalg::IntervalSet<double>& out)
{
    // Only the span and the duration shape the result, so equal settings and equal input intervals
    // ask for the same mapping.
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const double duration = getDurationValue();
    Chronalg::getStrobeOutputValues(in, o, e, duration, out);
}

// The value at time zero stands for the whole span; keyframes at other times would not vary the
// strobe.
double QVStrobeRetimeBehavior::getDurationValue() const { return BHRetime::atZero(_duration); }
