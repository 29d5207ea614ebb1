#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <map>
#include <vector>

class QVChannelObjectRoot;

/// Moves the in and out points of objects, and whole objects, in time.
///
/// Objects are edited through their root channels. Without retiming (speed
/// changes and the limits they set come with the retiming behaviours) the
/// edits set offsets and extents directly; the only bound kept is that an
/// object keeps at least one frame when one of its ends is moved past the
/// other.
///
/// Main thread only, like every edit.
class QV_EXPORT QVRetimingUtil {
public:
    QVRetimingUtil() = delete;

    /// An object's timing as it was when the set was collected.
    struct RootInfo {
        CMTime offset = kCMTimeZero;
        KWTimeRange extent;
    };
    using RootSet = std::map<QVChannelObjectRoot*, RootInfo>;

    /// Clears `set` and fills it with `roots` (null entries skipped) and, with
    /// `withLinked`, the roots of their linked partners: for a root whose
    /// object is a scene node with its link on (fold flag 0x4000), every
    /// partner in the node's linked list that is a registered scene node of
    /// its scene with its link on too. Each with its current timing.
    static void GetRootSetForSetOffset(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                       bool withLinked);
    /// As GetRootSetForSetOffset (the same roots move with an out point).
    static void GetRootSetForSetEnd(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set, bool withLinked);

    /// Moves the in point (extent start) of every root of `set` to `time`,
    /// keeping its out point: the duration shrinks or grows by the move; the
    /// time offset is kept. A time at or after a root's end makes it one
    /// frame long, ending where it ended. `interactive` has no effect yet.
    /// Roots whose timing does not change are not touched.
    static void SetOffset(const RootSet& set, CMTime time, bool interactive, CMTime frameDuration);
    /// Moves the out point (start + duration − one frame) of every root of
    /// `set` to `time`, keeping its in point; a time before a root's start
    /// makes it one frame long from its start.
    static void SetEnd(const RootSet& set, CMTime time, bool interactive, CMTime frameDuration);

    /// Gives the object the time offset `offset` and the extent `range`; does
    /// nothing when both are unchanged. Null does nothing.
    static void SetTimeOffsetAndExtentInteractive(QVChannelObjectRoot* root, CMTime offset, const KWTimeRange& range,
                                                  CMTime frameDuration);

    // ---- Scene time to media time ----
    /// The object's local (media) time at a scene time. Without retiming
    /// channels: the time less the start of the object's extent. A null root
    /// leaves the time unchanged.
    static CMTime RemapTimeValue(QVChannelObjectRoot* root, CMTime time);
};
