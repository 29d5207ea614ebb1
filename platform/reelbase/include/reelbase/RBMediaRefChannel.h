#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVChannelBase;
class RBImage;
class RBScheduleToken;
class RBPlexaEffect;
class RBSourceVideo;
class RBStreamVideo;
struct RBVideoProperties;
struct RBGraphBuildInformation;

/// A sequence (a whole timeline) of the host. Host object.
class RB_EXPORT RBSequence {
public:
    virtual ~RBSequence();
    /// The sequence's video properties (its frame duration is the
    /// timeline's rate); null when the host gives none (here).
    virtual const RBVideoProperties* videoProps() const;
    /// The frame the sequence's timecode counts: the video properties'
    /// frame duration, zero without them.
    virtual CMTime timecodeFrameDuration() const;
    /// Whether the sequence shows its timecode drop-frame; false here.
    virtual bool timecodeDisplayDropFrame() const;
};

/// An object of the host's timeline (a clip, a transition, a storyline)
/// that a media reference or an effect stack is anchored to. Times are
/// CMTimes of the host; the object's own (local) time runs over its
/// unclipped range. Host object.
class RB_EXPORT RBAnchoredObject {
public:
    virtual ~RBAnchoredObject();
    /// The part of the clip in use, in its container's time.
    virtual KWTimeRange clippedRange() const = 0;
    /// The whole of the clip's media, before its container clips it: the
    /// clipped range here.
    virtual KWTimeRange unclippedRange() const;
    /// The unclipped range before any retiming of the clip: the unclipped
    /// range here.
    virtual KWTimeRange untimedUnclippedRange() const;
    /// True for a clip the host generates (a generator), which has frames at
    /// every time; false here.
    virtual bool isGenerator() const;
    /// The object that holds this one on the timeline; null when none (here).
    virtual RBAnchoredObject* container() const;
    /// True for a storyline (spine) of the timeline: a container whose own
    /// container sets the time of what it holds. False here.
    virtual bool isSpine() const;
    /// The sequence the object lies in; null when none (here).
    virtual RBSequence* sequence() const;
    /// The object's video properties; null when the host gives none (here).
    virtual const RBVideoProperties* videoProps() const;
    /// Where `object`, held by this container, lies with the transitions on
    /// either side of it; an empty range (invalid start and duration) when it
    /// is not held here (the base holds nothing).
    virtual KWTimeRange effectiveRangeOfObjectIncludingTransitions(const RBAnchoredObject* object) const;
    /// The object's local time in `container`'s time and back: the same time
    /// here (the base lies at the start of its container).
    virtual CMTime localToContainerTime(const CMTime& time, const RBAnchoredObject* container) const;
    virtual CMTime containerToLocalTime(const CMTime& time, const RBAnchoredObject* container) const;
    /// The clip to the right of this transition (its B side); null when
    /// none (here).
    virtual RBAnchoredObject* transitionObjectRight() const;
    /// The lock that keeps the engine's reads of the object apart from the
    /// application's edits. Nothing here.
    virtual void readLock() const;
    virtual void readUnlock() const;
    /// The first video component anchored to the object (a clip's own
    /// video, for an item of the timeline's selection); null when it has
    /// none (here), in which case the object itself is the component.
    virtual RBAnchoredObject* firstVideoAnchoredComponent() const;
    /// The engine effect the component shows (a hosted template); null when
    /// it shows none (here).
    virtual RBPlexaEffect* videoComponentEffect() const;
    /// A new source of the object's frames around `time` (in the object's
    /// time), moved by `offset` and limited to `range` when they are given
    /// (null: none), under the host's `identifier` (null: none), evaluated
    /// through `effectCount` of the object's effects (kOnlyIntrinsicBeforeUser,
    /// kAllEffects or an evaluation index), for the `roles` (empty: all), the
    /// angles from `angleOffset` for `angleCount` (−1 both: the active
    /// angle), cut to its container's range with `clippedByContainer`. Null
    /// when the object has no frames to give (here). The caller owns it.
    virtual std::shared_ptr<RBSourceVideo> newSourceForTime(const CMTime& time, const CMTime* offset,
                                                            const KWTimeRange* range, const char* identifier,
                                                            std::int64_t effectCount,
                                                            const std::vector<std::string>& roles, int angleOffset,
                                                            int angleCount, bool clippedByContainer) const;
};

/// A transition of the host's timeline between two clips.
class RB_EXPORT RBAnchoredTransition : public RBAnchoredObject {
public:
    ~RBAnchoredTransition() override;
};

/// Frames of a plug-in of the host's frame grid `properties` (its frame
/// duration) at a host time: the time over the frame duration. Without
/// properties, or with a frame duration that is not positive, the host's
/// fall-back rate of 24 frames a second (2400 / 100).
RB_EXPORT double MediaTimeToExtendaTime(const RBVideoProperties* properties, const CMTime& time);
/// The host time of a plug-in's frame on that grid: the frame duration
/// times the frame (at the fall-back rate as above).
RB_EXPORT CMTime ExtendaTimeToMediaTime(const RBVideoProperties* properties, double frames);

/// A channel of a hosted template that shows a clip of the host (a text
/// fill, for one). Host object: the engine never owns one.
class RB_EXPORT RBMediaRefChannel {
public:
    virtual ~RBMediaRefChannel();
    /// The clip referred to; null when none (or when it has gone).
    virtual RBAnchoredObject* anchoredObject() const = 0;
    /// A new image of the clip at a time, for a renderer location (−1 the
    /// CPU, else a virtual screen), with the request's priority, qualities,
    /// build information and working space. Null when the host has none.
    virtual std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, int location, int priority,
                                                    int spatialQuality, int temporalQuality,
                                                    RBGraphBuildInformation* graphBuildInfo, int workingSpace) = 0;

    // The published-parameter side of the reference. A host object answers
    // these; the base keeps nothing and answers nothing, as off-host.

    /// Sets or clears bits of the reference's flag word (flag 2 keeps the
    /// reference out of the host's published parameters).
    virtual void setFlag(std::uint32_t flag);
    virtual void resetFlag(std::uint32_t flag);
    /// The engine channel the reference stands for, or null.
    virtual QVChannelBase* qvChannel() const;
    /// Where the host places the reference's media against the template,
    /// and the offset a reset returns to.
    virtual void setMediaOffset(const CMTime& offset);
    virtual void setDefaultMediaOffset(const CMTime& offset);
    /// The short name the host shows for the reference's well.
    virtual void setShortName(const std::string& name);
    /// A new reference to the same clip, with a channel of its own outside
    /// any folder; null when the reference cannot be copied (here).
    virtual std::shared_ptr<RBMediaRefChannel> copyWithZone() const;
    /// The hosted effect that is told of the reference's changes (the
    /// delegate of the effect folder the host observes); null clears it.
    /// The base keeps nothing.
    virtual void setMediaRefChannelDelegate(std::shared_ptr<RBPlexaEffect> delegate);

    // The render side of the reference. A host object answers these; the
    // base has no media, as off-host.

    /// The clip of the host the reference shows at a template time; null
    /// when none (here).
    virtual RBSourceVideo* sourceObjectForTime(const CMTime& time) const;
    /// A schedule of the read of the clip's frame at a time, for a renderer
    /// location, placed by the frame transform, with the temporal field,
    /// the request's priority and qualities and the working space; null
    /// when the host schedules nothing (here). The caller owns the token.
    virtual std::unique_ptr<RBScheduleToken> newScheduleTokenAtTime(const CMTime& time, int location,
                                                                    const KWMatrix44Tmpl<double>& pixelTransform,
                                                                    int temporalField, int priority,
                                                                    int spatialQuality, int temporalQuality,
                                                                    int workingSpace);
    /// The timeline object holding the referred clip; null when none (here).
    virtual RBAnchoredObject* containingAnchoredObject() const;
    /// A new stream of a clip of the reference; null when none (here).
    virtual std::shared_ptr<RBStreamVideo> copyStreamForSourceObject(RBSourceVideo* source) const;
    /// Whether the reference follows the host's media by itself, and its
    /// default; whether it shows one frame, and its default.
    virtual void setAutomatic(bool on);
    /// Whether the reference follows the host's media by itself; false
    /// here.
    virtual bool isAutomatic() const;
    virtual void setDefaultAutomatic(bool on);
    virtual void setFreezeFrame(bool on);
    virtual void setDefaultFreezeFrame(bool on);
};
