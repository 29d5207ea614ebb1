#pragma once

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeExport.h>
#include <cmtime/CMTimeRange.h>

#include <compare>

/// The base library's time range: a start and a duration.
///
/// The range covers its start up to, but excluding, start + duration (its
/// end); on a frame grid its last frame is end − one frame duration (getLast).
/// Ranges order by start, then by duration, with CMTimeCompare. All sums and
/// differences use the saturating KW_CMTimeSaferAdd / KW_CMTimeSaferSubtract,
/// with the start's epoch kept for the end and the last frame.
class CMT_EXPORT KWTimeRange {
public:
    CMTime start = kCMTimeZero;
    CMTime duration = kCMTimeZero;

    KWTimeRange() = default;
    KWTimeRange(const CMTime& startTime, const CMTime& durationTime) : start(startTime), duration(durationTime) {}
    /// The same range in the platform's form (implicit, as callers hand over
    /// platform ranges where this class is expected).
    KWTimeRange(const CMTimeRange& range) : start(range.start), duration(range.duration) {}

    CMTimeRange getCMTimeRange() const { return CMTimeRange{start, duration}; }

    /// start + duration.
    CMTime getEnd() const;
    /// start + duration − frameDuration: the start of the last frame.
    CMTime getLast(const CMTime& frameDuration) const;

    /// True when the duration is not greater than zero (an invalid duration
    /// counts as empty).
    bool isEmpty() const;

    /// The closed "touching" test: other.end ≥ start and other.start ≤ end,
    /// both ends included, so ranges that only meet at one end touch.
    bool touches(const KWTimeRange& other) const;

    /// The part common to both ranges: from the later start to the earlier
    /// end. Ranges that only touch give an empty range at the meeting point;
    /// disjoint ranges give an empty range (duration zero) at the later start,
    /// never a negative duration. The frame duration states the grid the
    /// ranges lie on; the result is the same as taking the later start and
    /// the earlier last frame.
    KWTimeRange getIntersectionWith(const KWTimeRange& other, const CMTime& frameDuration) const;
    void setAsIntersectionWith(const KWTimeRange& other, const CMTime& frameDuration);

    /// The range from the earlier start to the later end; it covers both
    /// ranges and any gap between them.
    KWTimeRange getUnionWith(const KWTimeRange& other, const CMTime& frameDuration) const;
    void setAsUnionWith(const KWTimeRange& other, const CMTime& frameDuration);

    friend bool operator==(const KWTimeRange& a, const KWTimeRange& b)
    {
        return CMTimeCompare(a.start, b.start) == 0 && CMTimeCompare(a.duration, b.duration) == 0;
    }
    friend std::weak_ordering operator<=>(const KWTimeRange& a, const KWTimeRange& b)
    {
        int32_t c = CMTimeCompare(a.start, b.start);
        if (c == 0)
            c = CMTimeCompare(a.duration, b.duration);
        return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
};
