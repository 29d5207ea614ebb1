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

    /// An object's timing as it was when the set was collected: the
    /// reference the set operations measure their changes from while the
    /// values change (one set serves every step of a drag).
    struct RootInfo {
        /// The time extent (start, duration).
        KWTimeRange timeExtent;
        /// The time offset.
        CMTime timeOffset = kCMTimeZero;
        /// GetTimeScale with simple retiming and time remap off, else 1.
        double timeScale = 1.0;
        /// SafeGetLoopOffset.
        CMTime loopOffset = kCMTimeZero;
        /// The object roots below it that follow it, in discovery order.
        std::vector<QVChannelObjectRoot*> dependentRoots;
    };
    using RootSet = std::map<QVChannelObjectRoot*, RootInfo>;

    /// Whether a limit also keeps the object inside its scene's time range.
    enum SceneTimeOption { kIgnoreSceneTime = 0, kLimitToSceneTime = 1 };

    // ---- Time range and its limits ----
    // fd is the scene's frame duration (zero without a scene). An infinite
    // limit is positive or negative infinity. The natural (media) duration
    // is usable when the object is in a scene, flags it (natural-duration
    // flag 1) and lasts longer than one frame.

    static CMTime GetOffset(QVChannelObjectRoot* root);
    static CMTime GetDuration(QVChannelObjectRoot* root);
    /// The start of the last frame: start + duration − fd.
    static CMTime GetEnd(QVChannelObjectRoot* root);
    /// The first frame of the media (ceiled to frames) unless the start is
    /// free (flag 2) or there is no usable media: then negative infinity.
    static CMTime GetMinOffset(QVChannelObjectRoot* root);
    /// One frame before the extent's end; with an end condition, no later
    /// than the media's last frame at the object's speed; with
    /// kLimitToSceneTime no later than the scene's last frame. Never below
    /// GetMinOffset (an object that cannot move answers its minimum).
    static CMTime GetMaxOffset(QVChannelObjectRoot* root, SceneTimeOption option);
    /// One frame (zero for an empty extent); with kLimitToSceneTime at least
    /// one frame inside the scene's range.
    static CMTime GetMinDuration(QVChannelObjectRoot* root, SceneTimeOption option);
    /// Up to the media's end at the object's speed; positive infinity when
    /// the length is free (flag 4) or there is no usable media.
    static CMTime GetMaxDuration(QVChannelObjectRoot* root);
    static CMTime GetMinEnd(QVChannelObjectRoot* root, SceneTimeOption option);
    static CMTime GetMaxEnd(QVChannelObjectRoot* root);
    /// 0.001 and 8.
    static double GetMinTimeScale(QVChannelObjectRoot* root);
    static double GetMaxTimeScale(QVChannelObjectRoot* root);
    /// One frame: the first pass keeps at least one.
    static CMTime GetMinLoopOffset(QVChannelObjectRoot* root);
    /// The media played at `timeScale`, rounded to the nearest frame and at
    /// least one frame; invalid without a usable natural duration.
    static CMTime GetRetimedMediaLength(QVChannelObjectRoot* root, double timeScale);
    /// The raw limits, for values other than the root's current ones.
    static CMTime GetRawMinOffset(QVChannelObjectRoot* root, CMTime timeOffset);
    static CMTime GetRawMaxOffset(const KWTimeRange& extent, QVChannelObjectRoot* root, CMTime timeOffset,
                                  SceneTimeOption option);
    static CMTime GetRawMinDuration(const KWTimeRange& extent, QVChannelObjectRoot* root, SceneTimeOption option);
    static CMTime GetRawMaxDuration(QVChannelObjectRoot* root);
    /// GetLoopOffset with simple retiming and time remap off, else the
    /// extent's duration.
    static CMTime SafeGetLoopOffset(QVChannelObjectRoot* root);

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
    /// After a retime behaviour has gone (`frameDuration` the one it
    /// recorded): the extent is held to the limits the object has without
    /// it (start within the raw offsets, last frame within the raw
    /// durations; an object that cannot move keeps one frame at its minimum
    /// start); when that changes it, the object, its linked partners and
    /// their dependents of the same extent take the held extent, and the
    /// loop barrier keeps its scene time.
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
    /// (frame 1) to the media's end (the extent's end without usable
    /// media), both keys smoothed; the extrapolation stays.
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
    /// Copies a double channel's keys into another: values and tangent
    /// values converted by the ratio of the two channels' display scales,
    /// times unchanged; extrapolation, interpolation, flags and enabled
    /// state copied. A source without keys gives the destination its value
    /// at time zero. Nothing for a null source or destination.
    static void CopyChannelKeyframes(QVChannel* source, QVChannel* destination);
    /// Moves the time offset to `offset`, and the root's keyframes and
    /// markers by the change; nothing (no render aborted) when unchanged.
    static void MoveTimeOffset(QVChannelObjectRoot* root, CMTime offset);
    /// Moves the keys of every channel below `folder` (nested object roots
    /// and channels flagged 0x20000 left alone) by `delta`, and the markers
    /// of the folder when it is an object root.
    static void OffsetKeyframesAndMarkers(QVChannelFolder* folder, CMTime delta);
    /// Scales the key times of the channels below `folder` by `ratio` about
    /// `oldStart` and moves them to `newStart` (locked channels and those
    /// flagged 0x20000 left alone; nested object roots only when flagged
    /// 0x80000; folders flagged 0x200000 skipped).
    static void ScaleKeyframesRecursive(QVChannelFolder* folder, CMTime oldStart, CMTime newStart, double ratio);
    /// Puts the loop barrier at `loopOffset` from the start (held to one
    /// frame .. GetMaxLoopOffset and floored to frames; with no end
    /// condition at the maximum): the loop takes the rest of the extent and
    /// the curve is rebuilt over the first pass.
    static void PreserveLoopOffset(QVChannelObjectRoot* root, CMTime loopOffset, CMTime frameDuration);

    /// After loading or a footage update (simple retiming only): without
    /// time remap the loop barrier is set again where it is (the curve
    /// rebuilt over the first pass) and retiming extrapolation switched on;
    /// a duration cache the file did not carry is filled with what
    /// switching time remap will restore (the media left after the start,
    /// at the speed and with the loop when remapped; the extent otherwise).
    static void FixLoadedRetimingState(QVChannelObjectRoot* root, CMTime frameDuration);

    // ---- Root sets ----
    // An edit of one object's timing reaches its root set: the object, the
    // linked partners that must follow it and, for each, the object roots
    // below it (its filters, behaviours and other timed parts) that shared
    // the edited edge. Each entry records the timing before the edit.
    // A root is linked while its fold flag 0x4000 is on; partners are the
    // nodes of its linked-ID list found in its scene, linked too and not
    // locked. Every collector clears the set first; null roots are skipped.

    /// Compares a source extent with a candidate's.
    using TimeExtentPred = bool (*)(const KWTimeRange& source, const KWTimeRange& candidate);
    static bool TruePred(const KWTimeRange& source, const KWTimeRange& candidate);
    static bool SameStartPred(const KWTimeRange& source, const KWTimeRange& candidate);
    static bool SameEndPred(const KWTimeRange& source, const KWTimeRange& candidate);
    static bool SameTimeExtentPred(const KWTimeRange& source, const KWTimeRange& candidate);
    /// Not locked, and either a text style or a root that is not hidden
    /// (0x2) and not a sub-channel (0x10000).
    static bool EditableRoot(QVChannelObjectRoot* root);
    /// The root itself (when the folder is a root) and, when it is linked,
    /// its partners whose extent passes `pred` against its own.
    static void CollectLinkedRoots(QVChannelFolder* folder, TimeExtentPred pred,
                                   std::vector<QVChannelObjectRoot*>& roots);
    /// Depth first below `folder` (its own children first): every editable
    /// object root whose extent passes `pred` against the source's; the
    /// children of a root left out are still searched.
    static void CollectDependentRootsOf(QVChannelObjectRoot* source, QVChannelFolder* folder, TimeExtentPred pred,
                                        std::vector<QVChannelObjectRoot*>& dependents);
    /// Adds the linked roots of `folder` (by `linkPred`) to `set`, each with
    /// its current timing and its dependents (by `dependentPred`). A root
    /// reached again is read again and its dependents appended again.
    static void CollectRoots(QVChannelFolder* folder, TimeExtentPred linkPred, TimeExtentPred dependentPred,
                             RootSet& set);
    /// Partners with the same start (all of them with `allLinked`);
    /// dependents with the same start.
    static void GetRootSetForSetOffset(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                       bool allLinked);
    /// Partners with the same end (all with `allLinked`); dependents with
    /// the same end.
    static void GetRootSetForSetEnd(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set, bool allLinked);
    static void GetRootSetForSetDuration(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set,
                                         bool allLinked);
    /// All partners; dependents with the same extent.
    static void GetRootSetForSetTimeScale(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set);
    /// Partners with the same end; dependents with the same end.
    static void GetRootSetForSetLoopDuration(const std::vector<QVChannelObjectRoot*>& roots, RootSet& set);

    // ---- Start, end, duration and extent ----
    // The set operations take a set collected before the edit began (the
    // records stay the reference for every step of a drag).

    /// Moves the in point of every root of `set` to `time` (floored to
    /// frames of `frameDuration`, held to GetRawMinOffset .. the last frame
    /// and the scene's range; with `constrain` also to each dependent's
    /// limits), keeping its out point and its time offset; the loop
    /// barrier keeps its scene time; dependents that shared the start move
    /// with it (their keys scaled to their new length), those that would
    /// vanish stay.
    static void SetOffset(const RootSet& set, CMTime time, bool constrain, CMTime frameDuration);
    /// Moves the out point (start + duration − one frame) of every root of
    /// `set` to `time`, floored to the scene's frames and held to
    /// GetMinEnd .. GetMaxEnd (narrowed by the dependents' with
    /// `constrain`); keeps the in point. The fourth argument is not used:
    /// each root's scene frame duration counts.
    static void SetEnd(const RootSet& set, CMTime time, bool constrain, CMTime frameDuration);

    /// Gives the object the time offset `offset` and the extent `range`,
    /// held to its limits; keyframes stay where they are in media time and
    /// the loop barrier keeps its media time. Nothing when both are
    /// unchanged; an object with an empty extent takes both as given and its
    /// default retiming. Null does nothing.
    static void SetTimeOffsetAndExtentInteractive(QVChannelObjectRoot* root, CMTime offset, const KWTimeRange& range,
                                                  CMTime frameDuration);

    /// As SetTimeOffsetAndExtentInteractive, but the time offset is moved
    /// with MoveTimeOffset (keyframes and markers shift by its change) and
    /// the loop barrier keeps its scene time.
    static void SetTimeOffsetAndExtent(QVChannelObjectRoot* root, const CMTime& offset, const KWTimeRange& range,
                                       const CMTime& frameDuration);

    /// SetEnd on the whole set with the end that gives its first root the
    /// duration: every root of the set ends there.
    static void SetDuration(const RootSet& set, CMTime duration, bool constrain);
    /// SetTimeOffsetAndExtentInteractive with the current time offset.
    static void SetTimeExtent(QVChannelObjectRoot* root, const KWTimeRange& extent, CMTime frameDuration);

    // ---- Speed, time remap, reverse ----
    /// Sets the speed (held to [0.001, 8]) of every root of a set from
    /// GetRootSetForSetTimeScale: the same media play over a new duration,
    /// the media time at the start stays, the loop barrier keeps its share
    /// of the extent, keys are scaled about the start and the dependents
    /// follow. A remapped root only takes the value.
    static void SetTimeScale(const RootSet& set, double speed);
    /// Sets the time-remap value and, when it changed, reacts to it.
    static void SetTimeRemap(QVChannelObjectRoot* root, int value);
    /// After the time-remap value changed, for the root and all its linked
    /// partners: switched on, the extent takes the cached duration and the
    /// cached curve comes back; switched off, the curve is cached and the
    /// object plays at constant speed again from the media time at its
    /// start, inside its media.
    static void TimeRemapChanged(QVChannelObjectRoot* root);
    /// Sets the reverse value when it differs; nothing else changes.
    static void SetReverse(QVChannelObjectRoot* root, bool reversed);
    static void TimeReverseChanged(QVChannelObjectRoot* root);
    /// Sets the loop duration (a negative one is zero; with `constrain` long
    /// enough to keep every dependent that starts in the tail) of every
    /// root of a set from GetRootSetForSetLoopDuration; the extent becomes
    /// the first pass plus the loop and the dependents' ends follow.
    static void SetLoopDuration(const RootSet& set, CMTime loopDuration, bool constrain);

    // ---- Copying, repairing and validating ----
    static void CopyRetimingState(QVChannelObjectRoot* source, QVChannelObjectRoot* destination);
    /// After an audio track's footage was set: the loop barrier at the end
    /// of the curve's span.
    static void FixRetimingStateForTimeExtent(QVChannelObjectRoot* root, CMTime frameDuration);
    /// With an end condition: a loop longer than the extent allows is cut to
    /// what the media leave of the extent.
    static void FixLoopOffset(QVChannelObjectRoot* root, CMTime frameDuration);
    /// 0 when the retiming state is consistent; otherwise the first fault:
    /// 2 empty extent, 1 loop not shorter than the extent, 3 speed not above
    /// zero, 7 retiming extrapolation off, 4 not two keys, 5 keys not rising,
    /// 6 keys not one first pass apart.
    static int ValidateRetimingState(QVChannelObjectRoot* root);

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
