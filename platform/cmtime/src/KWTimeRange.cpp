#include <cmtime/KWTimeRange.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

// The saturating helpers drop epochs; points of a range stay in its start's
// epoch so that they compare sensibly with the start.
CMTime inEpochOf(CMTime t, const CMTime& reference)
{
    if (CMTIME_IS_NUMERIC(t))
        t.epoch = reference.epoch;
    return t;
}

} // namespace

CMTime KWTimeRange::getEnd() const
{
    return inEpochOf(KW_CMTimeSaferAdd(start, duration), start);
}

CMTime KWTimeRange::getLast(const CMTime& frameDuration) const
{
    return inEpochOf(KW_CMTimeSaferSubtract(getEnd(), frameDuration), start);
}

bool KWTimeRange::isEmpty() const
{
    return CMTimeCompare(duration, kCMTimeZero) <= 0;
}

bool KWTimeRange::touches(const KWTimeRange& other) const
{
    return CMTimeCompare(other.getEnd(), start) >= 0 && CMTimeCompare(other.start, getEnd()) <= 0;
}

KWTimeRange KWTimeRange::getIntersectionWith(const KWTimeRange& other, const CMTime& frameDuration) const
{
    // later start .. earlier end. Computing through the last frames
    // ((earlier last − later start) + frame duration) gives the same value but
    // would drag the frame duration's timescale into the result.
    (void)frameDuration;
    CMTime s = CMTimeMaximum(start, other.start);
    CMTime e = CMTimeMinimum(getEnd(), other.getEnd());
    CMTime d = KW_CMTimeSaferSubtract(e, s);
    if (CMTimeCompare(d, kCMTimeZero) < 0)
        d = kCMTimeZero;
    return KWTimeRange(s, d);
}

void KWTimeRange::setAsIntersectionWith(const KWTimeRange& other, const CMTime& frameDuration)
{
    *this = getIntersectionWith(other, frameDuration);
}

KWTimeRange KWTimeRange::getUnionWith(const KWTimeRange& other, const CMTime& frameDuration) const
{
    (void)frameDuration;
    CMTime s = CMTimeMinimum(start, other.start);
    CMTime e = CMTimeMaximum(getEnd(), other.getEnd());
    return KWTimeRange(s, KW_CMTimeSaferSubtract(e, s));
}

void KWTimeRange::setAsUnionWith(const KWTimeRange& other, const CMTime& frameDuration)
{
    *this = getUnionWith(other, frameDuration);
}
