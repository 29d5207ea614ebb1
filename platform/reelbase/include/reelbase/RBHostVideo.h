#pragma once

#include <reelbase/RBMD5.h>
#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <cstdint>
#include <memory>

class RBImage;
class RBScheduleToken;
class RBSVContext;
struct RBGraphBuildInformation;

/// What the host says of the frames of a clip or stream: their image-space
/// size, pixel aspect ratio and field order (0 progressive, 1 upper field
/// first, 2 lower field first), and the transform from the clip's pixels to
/// the frame (the identity unless the host set one).
struct RBVideoProperties {
    KWRect<double> imageSpaceBounds{0.0, 0.0, 0.0, 0.0};
    double pixelAspectRatio = 1.0;
    int fieldDominance = 0;
    KWMatrix44Tmpl<double> frame = KWMatrix44Tmpl<double>::identity();
    /// The length of one frame, and of one sample (a field of interlaced
    /// video, else the frame); zero when the host states none.
    CMTime frameDuration = kCMTimeZero;
    CMTime sampleDuration = kCMTimeZero;
    /// The frame's rectangle in the clip's own pixels.
    KWRect<double> pixelSpaceFrameBounds{0.0, 0.0, 0.0, 0.0};
};

/// How the host orders the reads a schedule asks for.
enum class RBSchedulePolicy {
    kFIFO,
};

/// The scheduling information that goes with a host read.
struct RBScheduleInfo {
    RBSchedulePolicy policy = RBSchedulePolicy::kFIFO;
};

/// The host's first-in-first-out scheduling information (the two
/// arguments name a scheduler and its options; null for the host's own).
RB_EXPORT RBScheduleInfo RBGetFIFOSchedInfo(const void* scheduler, const void* options);

/// The digest record of a host clip around one time: the digest of the
/// stretch of frames (thumbnail sub-range) holding that time, and where in
/// that stretch a time lies.
class RB_EXPORT RBThumbnailSubRangeMD5Info {
public:
    virtual ~RBThumbnailSubRangeMD5Info();
    virtual RBMD5 actualMD5() const = 0;
    /// The position of the time within the digested stretch.
    virtual std::int64_t offsetForTime(const CMTime& time) const = 0;
};

/// A clip of the host editing application as a source of frames. Host
/// object: the engine never owns one. Hosted renders call it from
/// render-queue threads.
class RB_EXPORT RBSourceVideo {
public:
    virtual ~RBSourceVideo();
    /// The clip's times.
    virtual KWTimeRange timeRange() const = 0;
    /// The digest record at a time under the video context (null allowed);
    /// null when the host has none.
    virtual std::shared_ptr<RBThumbnailSubRangeMD5Info> newThumbnailSubRangeMD5InfoAtTime(const CMTime& time,
                                                                                        RBSVContext* context) = 0;
    /// The clip's video properties; null when the host gives none (here).
    virtual const RBVideoProperties* videoProperties() const;
};

/// A host image stream fed into a hosted effect (one of its inputs).
class RB_EXPORT RBStreamVideo {
public:
    virtual ~RBStreamVideo();
    /// The clip the stream shows; null when none.
    virtual RBSourceVideo* source() const = 0;
    /// The times the stream covers (an empty range here: open-ended).
    virtual KWTimeRange timeRange() const;
    /// The stream's video properties; null when the host gives none (here).
    virtual const RBVideoProperties* videoProperties() const;
    /// A schedule of the read of the frame at `time` for `duration`, under
    /// the context, with the scheduling information and the transform the
    /// reader applies downstream (null: none); null when the host schedules
    /// nothing (here). The caller owns the token.
    virtual std::unique_ptr<RBScheduleToken> newScheduleTokenAtTime(const CMTime& time, const CMTime& duration,
                                                                    RBSVContext* context,
                                                                    const RBScheduleInfo& schedInfo,
                                                                    const KWMatrix44Tmpl<double>* downstreamPT);
    /// The stream's frame at `time`, as newScheduleTokenAtTime, over the
    /// region `roi` (an empty rectangle: unbounded); null when the host has
    /// none (here).
    virtual std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, const CMTime& duration, RBSVContext* context,
                                                    const RBScheduleInfo& schedInfo,
                                                    const KWMatrix44Tmpl<double>* downstreamPT,
                                                    const KWRect<double>& roi, RBGraphBuildInformation* graphBuildInfo);
};

/// The stream a hosted effect renders into.
class RB_EXPORT RBStreamVideoEffect : public RBStreamVideo {
public:
    ~RBStreamVideoEffect() override;
};
