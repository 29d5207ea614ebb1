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
class RBStreamVideo;
class RBSVContext;
struct RBGraphBuildInformation;

/// The pixel transform of one frame request: from the pixels the request is
/// rendered in to the frames' image space.
class RB_EXPORT RBPixelTransform {
public:
    explicit RBPixelTransform(const KWMatrix44Tmpl<double>& matrix) : _matrix(matrix) {}
    /// The transform as a matrix of the base library.
    const KWMatrix44Tmpl<double>& kwMatrix() const { return _matrix; }

private:
    KWMatrix44Tmpl<double> _matrix;
};

/// What the host says of the frames of a clip or stream: their image-space
/// size, pixel aspect ratio and field order (0 progressive, 1 upper field
/// first, 2 lower field first), and the transform from the clip's pixels to
/// the frame (the identity unless the host set one).
struct RB_EXPORT RBVideoProperties {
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

    /// The pixel transform of a request of these frames: `frame`, with the
    /// pixel aspect ratio put across x (non-square pixels are that much
    /// wider in image space), one field's lines twice as high (field 1 or 2),
    /// and y turned downwards with `yDown`. `quality` does not change the
    /// transform.
    RBPixelTransform newPTforRequest(int field, int quality, bool yDown) const;
    /// As newPTforRequest; a `squared` request is rendered in square pixels,
    /// so the pixel aspect ratio is left out.
    RBPixelTransform newPTforRequestSquared(bool squared, int field, int quality, bool yDown) const;
};

/// How far into an object's effect stack the stream of one of its sources
/// is evaluated: the object's intrinsic effects only, stopping before the
/// first effect a person applied; every effect; or a count from 0 up, the
/// effects before that evaluation index.
using RBEffectCount = std::int64_t;
inline constexpr RBEffectCount kOnlyIntrinsicBeforeUser = -1;
inline constexpr RBEffectCount kAllEffects = -2;

/// What a stream of host media is made with: the video properties of its
/// frames and the cache it reads through (none: the host's default).
struct RBStreamOptions {
    RBStreamOptions() = default;
    /// `initWithVideoProps:streamCache:`.
    RBStreamOptions(const RBVideoProperties& properties, const void* cache)
        : videoProperties(properties), streamCache(cache)
    {
    }
    RBVideoProperties videoProperties;
    const void* streamCache = nullptr;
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
RB_EXPORT RBScheduleInfo RBGetFIFOSchedInfo(const void* scheduler = nullptr, const void* options = nullptr);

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
    /// A new stream of the clip's frames, named for the host's records, under
    /// the video context (null allowed) with the host's stream flags and the
    /// options; null when the host makes none (here). The caller owns it.
    virtual std::shared_ptr<RBStreamVideo> newStream(const char* name, RBSVContext* context, std::uint32_t flags,
                                                     const RBStreamOptions& options);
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
