#pragma once

#include <reelbase/RBMD5.h>
#include <reelbase/ReelbaseExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <cstdint>
#include <memory>

class RBSVContext;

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
};

/// A host image stream fed into a hosted effect (one of its inputs).
class RB_EXPORT RBStreamVideo {
public:
    virtual ~RBStreamVideo();
    /// The clip the stream shows; null when none.
    virtual RBSourceVideo* source() const = 0;
};

/// The stream a hosted effect renders into.
class RB_EXPORT RBStreamVideoEffect : public RBStreamVideo {
public:
    ~RBStreamVideoEffect() override;
};
