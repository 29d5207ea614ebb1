/*
 * Computes no values itself: it only tells the chain at which time to read the input, working in
 * scene time and converting back to the channel's local time at the end.
 */
#include "QVReverseBehavior.h"

#include "BHParameterSupport.h"

#include <cmtime/CMTimeHelpers.h>

#include <typeinfo>

QVReverseBehavior::QVReverseBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVReverseBehavior::QVReverseBehavior(const QVReverseBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVReverseBehavior::~QVReverseBehavior() = default;

QVReverseBehavior& QVReverseBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    (void)dynamic_cast<const QVReverseBehavior&>(other);
    return *this;
}

bool QVReverseBehavior::isRemappingTime() { return true; }

CMTime QVReverseBehavior::getNeededTime(const CMTime& t)
{
    const CMTime g = bhparam::globalTime(*this, t);
    if (!bhparam::isActive(*this, g))
        return t;
    const KWTimeRange extent = getTimeExtent();
    const CMTime lastFrame =
        KW_CMTimeSaferAdd(extent.start, KW_CMTimeSaferSubtract(extent.duration, getFrameDuration()));
    // With 10 frames from 100, lastFrame is 109 and frame 102 reads 109 - 2 = 107. A time of 109.5
    // would give 99.5, before the extent, and is raised to 100.
    CMTime mirrored = KW_CMTimeSaferSubtract(lastFrame, KW_CMTimeSaferSubtract(g, extent.start));
    if (mirrored < extent.start)
        mirrored = extent.start;
    return bhparam::localTime(*this, mirrored);
}
