#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/IntervalSet.h>

#include <cstdint>
#include <map>
#include <vector>

class QVChannel;
class QVChannelFolder;
class QVChannelObjectRoot;
class QVSceneNode;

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

    // ---- Retiming channels and the examiners that find them ----
    // An object type with timing channels registers an examiner (one static
    // instance of RetimingExaminerTemplate<T>, QVRetimingExaminerTemplate.h)
    // that answers, for a root of that type, which channel plays each role.
    // The getters ask the examiners in list order and take the first answer.

    /// An intrusive list link; destroying a node unlinks it.
    template <class T> class StaticListNode {
    public:
        T* next = nullptr;
        T* previous = nullptr;
    };
    class QV_EXPORT RetimingExaminer : public StaticListNode<RetimingExaminer> {
    public:
        /// Links the examiner at the head of the list.
        RetimingExaminer();
        RetimingExaminer(const RetimingExaminer&) = delete;
        RetimingExaminer& operator=(const RetimingExaminer&) = delete;
        /// Unlinks it.
        virtual ~RetimingExaminer();
        // Each answers the root's channel of the role, or null when the
        // examiner does not serve the root (null here).
        virtual QVChannelFolder* getTimingGroupChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getTimeScaleChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getTimeReverseChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getTimeRemapChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getRetimeFrameChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getRetimeFrameCacheChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getEndConditionChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getLoopDurationChannel(QVChannelObjectRoot* root);
        virtual QVChannel* getDurationCacheChannel(QVChannelObjectRoot* root);
    };
    template <class T> class RetimingExaminerTemplate;
    /// The first examiner of the list; null while none exists.
    static RetimingExaminer* sHead;

    /// The examiners' timing group; without an answer, an element's
    /// "Channel Timing Group" folder; otherwise null.
    static QVChannelFolder* GetTimingGroupChannel(QVChannelObjectRoot* root);
    static QVChannel* GetTimeScaleChannel(QVChannelObjectRoot* root);
    static QVChannel* GetTimeReverseChannel(QVChannelObjectRoot* root);
    static QVChannel* GetTimeRemapChannel(QVChannelObjectRoot* root);
    static QVChannel* GetRetimeFrameChannel(QVChannelObjectRoot* root);
    static QVChannel* GetRetimeFrameCacheChannel(QVChannelObjectRoot* root);
    static QVChannel* GetEndConditionChannel(QVChannelObjectRoot* root);
    static QVChannel* GetLoopDurationChannel(QVChannelObjectRoot* root);
    static QVChannel* GetDurationCacheChannel(QVChannelObjectRoot* root);
    /// Speed, end condition and loop can be set: the time-scale,
    /// end-condition and loop-duration channels exist.
    static bool CanRetimeSimple(QVChannelObjectRoot* root);
    static bool CanRetimeSimple(QVSceneNode* node);
    /// Simple retiming and the time-remap, reverse and duration-cache
    /// channels exist too.
    static bool CanRetimeFull(QVChannelObjectRoot* root);
    static bool CanRetimeFull(QVSceneNode* node);
    /// The time scale with simple retiming, else 1.
    static double GetTimeScale(QVChannelObjectRoot* root);
    static double GetEffectiveTimeScale(QVChannelObjectRoot* root);
    /// 0 without the channel.
    static int GetTimeRemap(QVChannelObjectRoot* root);
    static int GetEndCondition(QVChannelObjectRoot* root);
    /// False without the channel.
    static bool IsReversed(QVChannelObjectRoot* root);
    /// The loop duration (frames of the scene) as a time; zero without the
    /// channel.
    static CMTime GetLoopDuration(QVChannelObjectRoot* root);
    /// The retiming part of the natural-duration flags: 0 without simple
    /// retiming; 6 with time remap on (or a retime behaviour's node in the
    /// retime frame);
    /// otherwise 4 when an end condition is set, else 0.
    static std::uint32_t GetRetimeNaturalDurationFlags(QVChannelObjectRoot* root);
    /// A retime behaviour of the root's object has its node in the retime
    /// frame.
    static bool HasRetimeBehaviorNode(QVChannelObjectRoot* root);
    /// The media frames the object shows over the local frames `frames`:
    /// the set passed through getOutputValues of each enabled retime
    /// behaviour on the object's retime frame, from the last in the
    /// object's behaviour list to the first (the frame analysis asks this).
    static void GetShownSourceFrames(QVChannelObjectRoot* root, const Chronalg::IntervalSet<double>& frames,
                                     Chronalg::IntervalSet<double>& shown);
    /// After a retime behaviour has gone: an object that is neither remapped
    /// nor given an end condition, and has no other retime behaviour, is cut
    /// back to the frames of its duration cache (with its linked partners);
    /// its start and time offset stay.
    static void FixForRemovedBehavior(QVChannelObjectRoot* root, CMTime frameDuration);
    /// The frame duration of the scene of the root's object; zero time
    /// without a scene.
    static CMTime GetSceneFrameDuration(QVChannelObjectRoot* root);
    /// Every retiming channel of the root back to its default: the retime
    /// frame becomes the identity curve over the extent (local time k1 =
    /// extent start − time offset shows media frame k1 + 1, counted from 1),
    /// extrapolated linearly, with its copy in the retime-frame cache; speed
    /// 1, no reverse, no remap, no end condition or loop, and the duration
    /// cache the extent's frames.
    static void SetDefaultRetimingState(QVChannelObjectRoot* root);
    /// Replaces the retime-frame curve by the identity from local time zero
    /// (frame 1) to the extent's end; the extrapolation stays.
    static void ResetRetimeFrame(QVChannelObjectRoot* root, CMTime frameDuration);
    /// The curve of an object played at constant speed `timeScale` over
    /// `span` from its extent's start: the whole media frame at the start,
    /// then the span's frames times the speed; extrapolated by the end
    /// condition.
    static void BuildConstantRetimingCurve(QVChannelObjectRoot* root, CMTime span, double timeScale,
                                           CMTime frameDuration);
    /// Gives the retime-frame curve the extrapolation after its last key
    /// that the end condition asks for.
    static void SetConstantRetimingCurveExtrapolation(QVChannelObjectRoot* root);
    /// The curve's extrapolation code after its last key for an end
    /// condition (0 none, 1 loop, 2 ping-pong, 3 hold): linear, repeat,
    /// ping-pong or hold with a loop, linear without one; `current` for any
    /// other condition.
    static std::uint32_t ExtrapolationForEndCondition(int endCondition, bool hasLoop, std::uint32_t current);
    /// After loading: fills the duration cache from the extent when the file
    /// did not carry one (simple retiming only).
    static void FixLoadedRetimingState(QVChannelObjectRoot* root, CMTime frameDuration);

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

    /// The object gets the time offset `offset` and the extent `range` (as
    /// SetTimeOffsetAndExtentInteractive); null does nothing.
    static void SetTimeOffsetAndExtent(QVChannelObjectRoot* root, const CMTime& offset, const KWTimeRange& range,
                                       const CMTime& frameDuration);

    // ---- End condition and loop ----
    // The loop offset is where an object with an end condition leaves its
    // media's first pass (the loop barrier), counted from its extent's start.

    /// Sets the end-condition value (at time zero); with simple retiming and
    /// no time remap the extent becomes the retime curve's span (at least
    /// one frame) plus the loop, and the curve is rebuilt over the span.
    /// Nothing when the channel is missing or already holds the value.
    static void SetEndCondition(QVChannelObjectRoot* root, int endCondition);
    /// The extent's duration; with simple retiming, no time remap and an end
    /// condition, that less the loop duration.
    static CMTime GetLoopOffset(QVChannelObjectRoot* root);
    /// The extent's duration; with usable media, simple retiming, no time
    /// remap and an end condition, no more than the media left after the
    /// extent's start at the object's speed.
    static CMTime GetMaxLoopOffset(QVChannelObjectRoot* root);
    /// Moves the loop barrier of the object and its linked partners (those
    /// with simple retiming, no time remap and an end condition) to
    /// `offset`, held to one frame .. GetMaxLoopOffset and floored to
    /// frames; the extent stays, the loop takes what the first pass gives.
    static void SetLoopOffset(QVChannelObjectRoot* root, const CMTime& offset);

    // ---- Scene time to media time ----
    /// The media time an object shows at a scene time. Without full
    /// retiming: the time less the object's time offset. With it: the
    /// retime-frame curve read at the local time (mirrored within the
    /// extent when reversed and not remapped), less one (media frames count
    /// from 0), snapped onto a whole or half frame within 1/2048 of one, and
    /// rounded to the nearest tick of the scene's frame duration. A null
    /// root leaves the time unchanged.
    static CMTime RemapTimeValue(QVChannelObjectRoot* root, CMTime time);
};
