#pragma once

// Host media objects for tests: what a host editing application would hand
// a hosted template (clips, streams, an effect, media-reference channels and
// their images). Each answers what the test sets and records what it was
// asked. Pair them with a HostBridgeFake for the host's class-level services.

#include <reelbase/RBHostVideo.h>
#include <reelbase/RBImage.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <reelbase/RBSVContext.h>
#include <reelbase/RBScheduleToken.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <nimbrel/core/NBNode.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostfake {

/// A digest record: a fixed digest, and offsetForTime gives the time's value
/// (in its own timescale) less `base`.
class MD5Info : public RBThumbnailSubRangeMD5Info {
public:
    MD5Info(RBMD5 md5, std::int64_t base) : _md5(md5), _base(base) {}
    RBMD5 actualMD5() const override { return _md5; }
    std::int64_t offsetForTime(const CMTime& time) const override { return time.value - _base; }

private:
    RBMD5 _md5;
    std::int64_t _base;
};

/// A clip with a range and one digest for every time; `hasDigest` false
/// answers no record. Records the times and contexts it was asked for.
class SourceVideo : public RBSourceVideo {
public:
    KWTimeRange range;
    RBMD5 md5{0x0123456789abcdefull, 0xfedcba9876543210ull};
    std::int64_t offsetBase = 0;
    bool hasDigest = true;
    std::vector<CMTime> askedTimes;
    std::vector<RBSVContext*> askedContexts;
    std::optional<RBVideoProperties> properties;

    KWTimeRange timeRange() const override { return range; }
    const RBVideoProperties* videoProperties() const override { return properties ? &*properties : nullptr; }
    std::shared_ptr<RBThumbnailSubRangeMD5Info> newThumbnailSubRangeMD5InfoAtTime(const CMTime& time,
                                                                                RBSVContext* context) override
    {
        askedTimes.push_back(time);
        askedContexts.push_back(context);
        if (!hasDigest)
            return {};
        return std::make_shared<MD5Info>(md5, offsetBase);
    }
};

/// A stream showing a clip (or none), covering `range` (empty: open-ended),
/// with `properties` when set and handing out `image` (may be null) at every
/// time. Records the times of its schedules and image requests.
class StreamVideo : public RBStreamVideoEffect {
public:
    explicit StreamVideo(RBSourceVideo* clip = nullptr) : clip(clip) {}
    RBSourceVideo* clip;
    KWTimeRange range;
    std::optional<RBVideoProperties> properties;
    std::shared_ptr<RBImage> image;
    std::vector<CMTime> scheduledTimes;
    std::vector<CMTime> imageTimes;

    RBSourceVideo* source() const override { return clip; }
    KWTimeRange timeRange() const override { return range; }
    const RBVideoProperties* videoProperties() const override { return properties ? &*properties : nullptr; }
    std::unique_ptr<RBScheduleToken> newScheduleTokenAtTime(const CMTime& time, const CMTime& duration, RBSVContext*,
                                                            const RBScheduleInfo&,
                                                            const KWMatrix44Tmpl<double>*) override
    {
        scheduledTimes.push_back(time);
        return std::make_unique<RBScheduleToken>(time, duration);
    }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, const CMTime&, RBSVContext*, const RBScheduleInfo&,
                                            const KWMatrix44Tmpl<double>*, const KWRect<double>&,
                                            RBGraphBuildInformation*) override
    {
        imageTimes.push_back(time);
        return image;
    }
};

/// An effect whose component time is the template time plus `shift`,
/// applied to `anchored` (may be null).
class PlexaEffect : public RBPlexaEffect {
public:
    CMTime shift = kCMTimeZero;
    RBAnchoredObject* anchored = nullptr;
    RBAnchoredObject* effectStackAnchoredObject() const override { return anchored; }
    mutable std::vector<CMTime> askedTimes;
    CMTime componentTimeFromPlexaTime(const CMTime& time) const override
    {
        askedTimes.push_back(time);
        return CMTimeAdd(time, shift);
    }
};

/// An image of a size and colour space whose node is made by `makeNode`
/// (null: no node), with a pixel transform when `transform` is set. Records
/// the formats and the pixel transforms its nodes were asked with.
class Image : public RBImage {
public:
    KWColorSpaceHandle space;
    KWRect<double> bounds{0, 0, 0, 0};
    std::optional<KWRect<double>> imageBounds;
    std::optional<KWMatrix44Tmpl<double>> transform;
    std::function<NBRef<NBNode>()> makeNode;
    std::vector<RBImageAbsoluteOutputFormat> askedFormats;
    std::vector<std::optional<KWMatrix44Tmpl<double>>> askedTransforms;

    KWRect<double> imageSpaceBounds() const override { return imageBounds ? *imageBounds : bounds; }
    std::optional<KWMatrix44Tmpl<double>> pixelTransform() const override { return transform; }
    NBRef<NBNode> newNBNodeInFormat(const RBImageAbsoluteOutputFormat& format, const KWMatrix44Tmpl<double>* pt,
                                    int) override
    {
        askedTransforms.push_back(pt ? std::optional<KWMatrix44Tmpl<double>>(*pt) : std::nullopt);
        return newUnscaledNBNodeInFormat(format);
    }

    KWColorSpaceHandle colorSpace() const override { return space; }
    KWRect<double> pixelSpaceBounds() const override { return bounds; }
    NBRef<NBNode> newUnscaledNBNodeInFormat(const RBImageAbsoluteOutputFormat& format) override
    {
        askedFormats.push_back(format);
        return makeNode ? makeNode() : NBRef<NBNode>();
    }
};

class AnchoredObject : public RBAnchoredObject {
public:
    KWTimeRange range;
    bool generator = false;
    std::optional<RBVideoProperties> properties;
    KWTimeRange clippedRange() const override { return range; }
    bool isGenerator() const override { return generator; }
    const RBVideoProperties* videoProps() const override { return properties ? &*properties : nullptr; }
};

/// One request of a media-reference channel, as asked.
struct ImageRequest {
    CMTime time;
    int location;
    int priority;
    int spatialQuality;
    int temporalQuality;
    bool hadBuildInfo;
    int workingSpace;
};

/// A media-reference channel pointing at `anchored` (may be null) that hands
/// out `image` (may be null) for every request.
class MediaRefChannel : public RBMediaRefChannel {
public:
    AnchoredObject* anchored = nullptr;
    std::shared_ptr<RBImage> image;
    std::vector<ImageRequest> requests;
    /// The published-parameter side: the flag word (flag 2 set, as the host
    /// makes it), the channel it stands for and what was set.
    std::uint32_t flags = 2;
    QVChannelBase* channel = nullptr;
    CMTime mediaOffset = kCMTimeInvalid;
    CMTime defaultMediaOffset = kCMTimeInvalid;
    std::string shortName;
    int offsetSets = 0;

    void setFlag(std::uint32_t flag) override { flags |= flag; }
    void resetFlag(std::uint32_t flag) override { flags &= ~flag; }
    QVChannelBase* qvChannel() const override { return channel; }
    void setMediaOffset(const CMTime& offset) override
    {
        mediaOffset = offset;
        ++offsetSets;
    }
    void setDefaultMediaOffset(const CMTime& offset) override { defaultMediaOffset = offset; }
    void setShortName(const std::string& name) override { shortName = name; }

    /// The render side: the clip at every time (null: none), the timeline
    /// object holding it and the stream a copy of the clip hands out.
    RBSourceVideo* source = nullptr;
    AnchoredObject* container = nullptr;
    std::shared_ptr<RBStreamVideo> stream;
    bool automatic = false, defaultAutomatic = false, freezeFrame = false, defaultFreezeFrame = false;
    mutable std::vector<CMTime> sourceTimes;

    RBSourceVideo* sourceObjectForTime(const CMTime& time) const override
    {
        sourceTimes.push_back(time);
        return source;
    }
    RBAnchoredObject* containingAnchoredObject() const override { return container; }
    std::shared_ptr<RBStreamVideo> copyStreamForSourceObject(RBSourceVideo*) const override { return stream; }
    void setAutomatic(bool on) override { automatic = on; }
    bool isAutomatic() const override { return automatic; }
    void setDefaultAutomatic(bool on) override { defaultAutomatic = on; }
    void setFreezeFrame(bool on) override { freezeFrame = on; }
    void setDefaultFreezeFrame(bool on) override { defaultFreezeFrame = on; }

    /// Schedules: a token for each ask while `schedules` is set; every ask
    /// is recorded.
    bool schedules = false;
    std::vector<ImageRequest> scheduled;
    std::unique_ptr<RBScheduleToken> newScheduleTokenAtTime(const CMTime& time, int location,
                                                            const KWMatrix44Tmpl<double>&, int, int priority,
                                                            int spatialQuality, int temporalQuality,
                                                            int workingSpace) override
    {
        scheduled.push_back({time, location, priority, spatialQuality, temporalQuality, false, workingSpace});
        return schedules ? std::make_unique<RBScheduleToken>(time, kCMTimeZero) : nullptr;
    }

    RBAnchoredObject* anchoredObject() const override { return anchored; }
    std::shared_ptr<RBImage> newImageAtTime(const CMTime& time, int location, int priority, int spatialQuality,
                                            int temporalQuality, RBGraphBuildInformation* info,
                                            int workingSpace) override
    {
        requests.push_back({time, location, priority, spatialQuality, temporalQuality, info != nullptr, workingSpace});
        return image;
    }
};

} // namespace hostfake
