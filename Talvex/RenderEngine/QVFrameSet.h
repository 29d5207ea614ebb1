#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/KWTimeRange.h>

#include <set>
#include <vector>

/// The time ranges of a project that are in the RAM cache, as the time bars
/// draw them: distinct ranges ordered by start, then duration. A range
/// covers its start to its end, both ends included; ranges within one frame
/// of each other are joined when added. Main thread only.
class QV_EXPORT QVFrameSet {
public:
    /// Adds `range`, joining the ranges it touches within one frame. True
    /// when the set was empty or `range` lay inside a range already.
    bool addRange(const KWTimeRange& range, const CMTime& frameDuration);
    /// Cuts `range` out of the ranges it overlaps; true when it overlapped
    /// any.
    bool removeRange(const KWTimeRange& range, const CMTime& frameDuration);
    bool addFrame(const CMTime& time, const CMTime& frameDuration);
    bool removeFrame(const CMTime& time, const CMTime& frameDuration);

    bool empty() const { return _ranges.empty(); }
    std::vector<KWTimeRange> getRanges() const { return {_ranges.begin(), _ranges.end()}; }

private:
    struct Order {
        bool operator()(const KWTimeRange& a, const KWTimeRange& b) const;
    };
    std::set<KWTimeRange, Order> _ranges;
};
