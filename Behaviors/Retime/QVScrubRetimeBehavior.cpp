/*
 * Picks the frame to show from an animatable offset, measured from a base that an enumeration
 * selects. The offset is handed to Chronalg as a channel rather than as a number, because it can
 * differ at each point in time. The base, in contrast, is read once per request and holds for all
 * of it. Both channels sit in the root folder, where a copy finds them by ID.
 */
#include "QVScrubRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVScrubRetimeBehavior::QVScrubRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _offset = BHRetime::makeDouble(root, "Scrub Retime Frame Offset", kOffsetID, 0, -BHRetime::kUnbounded,
                                   BHRetime::kUnbounded, -100, 100);
    // Made keyframable before the state is saved, so that the saved default includes it.
    _offset->setKeyframable(true);
    _offset->saveStateAsDefault();
    _offsetFrom = BHRetime::makeEnum(root, "Scrub Retime Offset From", "Scrub Retime Offset From Enum", kOffsetFromID);
}

QVScrubRetimeBehavior::QVScrubRetimeBehavior(const QVScrubRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    bindChannels();
}

QVScrubRetimeBehavior::~QVScrubRetimeBehavior() = default;

void QVScrubRetimeBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    // Each cast gives null if the ID is absent or names another channel type, and operator= needs
    // both pointers.
    _offset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOffsetID));
    _offsetFrom = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kOffsetFromID));
}

QVScrubRetimeBehavior& QVScrubRetimeBehavior::operator=(const QVBehavior& other)
{
    QVRetimingBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVScrubRetimeBehavior&>(other);
    // Assigns into this object's own channel; sharing the source's pointer would tie the two
    // behaviours together.
    _offset->assign(source._offset);
    _offsetFrom->assign(source._offsetFrom);
    return *this;
}

void QVScrubRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in, Chronalg::IntervalSet<double>& out)
{
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    const auto offsetFrom = getOffsetFromValue();
    // The frame duration goes along because the offset channel is read by time while the intervals
    // count frames.
    Chronalg::getScrubOutputValues(in, getFrameDuration(), o, e, _offset, offsetFrom, out);
}

// Takes the time from the caller, unlike the settings that are read at time zero.
double QVScrubRetimeBehavior::getOffsetValue(const CMTime& t) const { return _offset->getValueAsDouble(t); }

Chronalg::OffsetFrom QVScrubRetimeBehavior::getOffsetFromValue() const
{
    // modeOf yields 1 for a reading of 1 and 0 otherwise, so the cast sees just those two values.
    return Chronalg::OffsetFrom(BHRetime::modeOf(_offsetFrom));
}
