/*
 * Replays media from a chosen start time by passing frame intervals to Chronalg's replay mapping.
 * Two channels steer it: an enumeration that picks what the start time is measured from, and the
 * start time itself. Both are created in the root folder by the first constructor and found again
 * by ID in a copy. Each mapping request reads them anew together with the behaviour's first frame.
 */
#include "QVReplayRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVReplayRetimeBehavior::QVReplayRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _startFrom = BHRetime::makeEnum(root, "Replay Retime Start From", "Replay Retime Start From Enum", kStartFromID);
    // The limits are open on both sides, so negative start times are valid; the slider covers -100
    // to 100 and the initial value is 1.
    _startTime = BHRetime::makeDouble(root, "Replay Retime Start Time", kStartTimeID, 1, -BHRetime::kUnbounded,
                                      BHRetime::kUnbounded, -100, 100);
}

QVReplayRetimeBehavior::QVReplayRetimeBehavior(const QVReplayRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    // Both members are still null here, and the lookup needs the root folder to hold the two
    // children already.
    bindChannels();
}

QVReplayRetimeBehavior::~QVReplayRetimeBehavior() = default;

void QVReplayRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _startFrom = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kStartFromID));
    _startTime = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartTimeID));
}

QVReplayRetimeBehavior& QVReplayRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVReplayRetimeBehavior&>(other);
    // Values are assigned channel to channel; the pointers stay put, so each object goes on using
    // its own channels.
    _startFrom->assign(source._startFrom);
    _startTime->assign(source._startTime);
    return *this;
}

void QVReplayRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                             Chronalg::IntervalSet<double>& out)
{
    // The end frame is not an input of this mapping, here or in withMapping.
    const double o = getOffsetFrames();
    const auto startFrom = getStartFromValue();
    const double startTime = getStartTimeValue();
    Chronalg::getReplayOutputValues(in, o, startFrom, startTime, out);
}

Chronalg::StartFrom QVReplayRetimeBehavior::getStartFromValue() const
{
    // modeOf reduces the enumeration to 0 or 1 before the cast, so a reading of 2 gives 0.
    return Chronalg::StartFrom(BHRetime::modeOf(_startFrom));
}

double QVReplayRetimeBehavior::getStartTimeValue() const { return BHRetime::atZero(_startTime); }
