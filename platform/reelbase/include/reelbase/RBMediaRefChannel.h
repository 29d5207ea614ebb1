#pragma once

#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <cstdint>
#include <memory>
#include <string>

class QVChannelBase;
class RBImage;
class RBPlexaEffect;
class RBSourceVideo;
class RBStreamVideo;
struct RBGraphBuildInformation;

/// An object of the host's timeline (a clip) that a media reference points
/// at. Host object.
class RB_EXPORT RBAnchoredObject {
public:
    virtual ~RBAnchoredObject();
    /// The part of the clip in use.
    virtual KWTimeRange clippedRange() const = 0;
    /// True for a clip the host generates (a generator), which has frames at
    /// every time; false here.
    virtual bool isGenerator() const;
};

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
    /// The timeline object holding the referred clip; null when none (here).
    virtual RBAnchoredObject* containingAnchoredObject() const;
    /// A new stream of a clip of the reference; null when none (here).
    virtual std::shared_ptr<RBStreamVideo> copyStreamForSourceObject(RBSourceVideo* source) const;
    /// Whether the reference follows the host's media by itself, and its
    /// default; whether it shows one frame, and its default.
    virtual void setAutomatic(bool on);
    virtual void setDefaultAutomatic(bool on);
    virtual void setFreezeFrame(bool on);
    virtual void setDefaultFreezeFrame(bool on);
};
