// Out-of-line destructors and constructors of the host media interfaces.
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBImage.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <reelbase/RBSVContext.h>
#include <reelbase/RBScheduleToken.h>

#include <nimbrel/core/NBNode.h>

#include <cmath>
#include <limits>

RBThumbnailSubRangeMD5Info::~RBThumbnailSubRangeMD5Info() = default;
RBSourceVideo::~RBSourceVideo() = default;
RBStreamVideo::~RBStreamVideo() = default;
RBStreamVideoEffect::~RBStreamVideoEffect() = default;
RBPlexaEffect::~RBPlexaEffect() = default;
RBImage::~RBImage() = default;
RBAnchoredObject::~RBAnchoredObject() = default;

void RBAnchoredObject::readLock() const {}
void RBAnchoredObject::readUnlock() const {}
RBAnchoredObject* RBAnchoredObject::firstVideoAnchoredComponent() const { return nullptr; }
RBPlexaEffect* RBAnchoredObject::videoComponentEffect() const { return nullptr; }
RBAnchoredTransition::~RBAnchoredTransition() = default;
RBSequence::~RBSequence() = default;
RBMediaRefChannel::~RBMediaRefChannel() = default;

void RBMediaRefChannel::setFlag(std::uint32_t) {}

void RBMediaRefChannel::resetFlag(std::uint32_t) {}

QVChannelBase* RBMediaRefChannel::qvChannel() const
{
    return nullptr;
}

void RBMediaRefChannel::setMediaOffset(const CMTime&) {}

void RBMediaRefChannel::setDefaultMediaOffset(const CMTime&) {}

void RBMediaRefChannel::setShortName(const std::string&) {}

std::shared_ptr<RBMediaRefChannel> RBMediaRefChannel::copyWithZone() const
{
    return nullptr;
}

void RBMediaRefChannel::setMediaRefChannelDelegate(std::shared_ptr<RBPlexaEffect>) {}

RBImageAbsoluteOutputFormat::RBImageAbsoluteOutputFormat(RBPixelFormat format, const KWColorSpaceHandle& space)
    : pixelFormat(format), colorSpace(space)
{
}

const RBVideoProperties* RBSourceVideo::videoProperties() const
{
    return nullptr;
}

std::shared_ptr<RBStreamVideo> RBSourceVideo::newStream(const char*, RBSVContext*, std::uint32_t,
                                                        const RBStreamOptions&)
{
    return nullptr;
}

std::shared_ptr<RBSourceVideo> RBAnchoredObject::newSourceForTime(const CMTime&, const CMTime*, const KWTimeRange*,
                                                                  const char*, std::int64_t,
                                                                  const std::vector<std::string>&, int, int,
                                                                  bool) const
{
    return nullptr;
}

std::int64_t RBPlexaEffect::evaluationIndexForEffect() const
{
    return std::numeric_limits<std::int64_t>::max();
}

int RBPlexaEffect::processingFormat(int) const
{
    return static_cast<int>(RBPixelFormat::kRGBA8);
}

RBPixelTransform RBVideoProperties::newPTforRequest(int field, int quality, bool yDown) const
{
    return newPTforRequestSquared(false, field, quality, yDown);
}

RBPixelTransform RBVideoProperties::newPTforRequestSquared(bool squared, int field, int /*quality*/, bool yDown) const
{
    KWMatrix44Tmpl<double> scale = KWMatrix44Tmpl<double>::identity();
    if (!squared && pixelAspectRatio > 0.0 && std::isfinite(pixelAspectRatio))
        scale[0][0] = pixelAspectRatio;
    if (field == 1 || field == 2)
        scale[1][1] = 2.0;
    if (yDown)
        scale[1][1] = -scale[1][1];
    return RBPixelTransform(frame * scale);
}

KWTimeRange RBStreamVideo::timeRange() const
{
    return KWTimeRange();
}

const RBVideoProperties* RBStreamVideo::videoProperties() const
{
    return nullptr;
}

std::unique_ptr<RBScheduleToken> RBStreamVideo::newScheduleTokenAtTime(const CMTime&, const CMTime&, RBSVContext*,
                                                                       const RBScheduleInfo&,
                                                                       const KWMatrix44Tmpl<double>*)
{
    return nullptr;
}

std::shared_ptr<RBImage> RBStreamVideo::newImageAtTime(const CMTime&, const CMTime&, RBSVContext*,
                                                       const RBScheduleInfo&, const KWMatrix44Tmpl<double>*,
                                                       const KWRect<double>&, RBGraphBuildInformation*)
{
    return nullptr;
}

KWRect<double> RBImage::imageSpaceBounds() const
{
    return pixelSpaceBounds();
}

std::optional<KWMatrix44Tmpl<double>> RBImage::pixelTransform() const
{
    return std::nullopt;
}

NBRef<NBNode> RBImage::newNBNodeInFormat(const RBImageAbsoluteOutputFormat& format, const KWMatrix44Tmpl<double>*,
                                         int)
{
    return newUnscaledNBNodeInFormat(format);
}

bool RBAnchoredObject::isGenerator() const
{
    return false;
}

KWTimeRange RBAnchoredObject::unclippedRange() const
{
    return clippedRange();
}

KWTimeRange RBAnchoredObject::untimedUnclippedRange() const
{
    return unclippedRange();
}

RBAnchoredObject* RBAnchoredObject::container() const
{
    return nullptr;
}

bool RBAnchoredObject::isSpine() const
{
    return false;
}

RBSequence* RBAnchoredObject::sequence() const
{
    return nullptr;
}

const RBVideoProperties* RBAnchoredObject::videoProps() const
{
    return nullptr;
}

KWTimeRange RBAnchoredObject::effectiveRangeOfObjectIncludingTransitions(const RBAnchoredObject*) const
{
    return KWTimeRange(kCMTimeInvalid, kCMTimeInvalid);
}

CMTime RBAnchoredObject::localToContainerTime(const CMTime& time, const RBAnchoredObject*) const
{
    return time;
}

CMTime RBAnchoredObject::containerToLocalTime(const CMTime& time, const RBAnchoredObject*) const
{
    return time;
}

RBAnchoredObject* RBAnchoredObject::transitionObjectRight() const
{
    return nullptr;
}

const RBVideoProperties* RBSequence::videoProps() const
{
    return nullptr;
}

CMTime RBSequence::timecodeFrameDuration() const
{
    const RBVideoProperties* properties = videoProps();
    return properties ? properties->frameDuration : kCMTimeZero;
}

bool RBSequence::timecodeDisplayDropFrame() const { return false; }

namespace {

// The host's rate when it states none: 2400 / 100, 24 frames a second.
CMTime frameDurationOf(const RBVideoProperties* properties)
{
    if (properties && CMTIME_IS_NUMERIC(properties->frameDuration) &&
        CMTimeCompare(properties->frameDuration, kCMTimeZero) > 0)
        return properties->frameDuration;
    return CMTimeMake(100, 2400);
}

} // namespace

double MediaTimeToExtendaTime(const RBVideoProperties* properties, const CMTime& time)
{
    if (!CMTIME_IS_NUMERIC(time))
        return 0.0;
    return CMTimeGetSeconds(time) / CMTimeGetSeconds(frameDurationOf(properties));
}

CMTime ExtendaTimeToMediaTime(const RBVideoProperties* properties, double frames)
{
    return CMTimeMultiplyByFloat64(frameDurationOf(properties), frames);
}

RBSourceVideo* RBMediaRefChannel::sourceObjectForTime(const CMTime&) const
{
    return nullptr;
}

std::unique_ptr<RBScheduleToken> RBMediaRefChannel::newScheduleTokenAtTime(const CMTime&, int,
                                                                           const KWMatrix44Tmpl<double>&, int, int,
                                                                           int, int, int)
{
    return nullptr;
}

RBAnchoredObject* RBMediaRefChannel::containingAnchoredObject() const
{
    return nullptr;
}

std::shared_ptr<RBStreamVideo> RBMediaRefChannel::copyStreamForSourceObject(RBSourceVideo*) const
{
    return nullptr;
}

void RBMediaRefChannel::setAutomatic(bool) {}
bool RBMediaRefChannel::isAutomatic() const { return false; }

void RBMediaRefChannel::setDefaultAutomatic(bool) {}

void RBMediaRefChannel::setFreezeFrame(bool) {}

void RBMediaRefChannel::setDefaultFreezeFrame(bool) {}

RBAnchoredObject* RBPlexaEffect::effectStackAnchoredObject() const
{
    return nullptr;
}

CMTime RBPlexaEffect::unclampedPlexaTimeFromComponentTime(const CMTime& time) const
{
    return time;
}

CMTime RBPlexaEffect::unclampedPlexaTimeAndRatioFromComponentTime(const CMTime& time, CMTime* ratio) const
{
    if (ratio)
        *ratio = CMTimeMake(1, 1);
    return unclampedPlexaTimeFromComponentTime(time);
}

CMTime RBPlexaEffect::plexaTimeFromComponentTime(const CMTime& time) const
{
    return unclampedPlexaTimeFromComponentTime(time);
}

RBEffectController* RBPlexaEffect::effectController() const
{
    return nullptr;
}

RBEffectController::~RBEffectController() = default;

CMTime RBEffectController::currentMediaTime() const
{
    return kCMTimeZero;
}

RBScheduleInfo RBGetFIFOSchedInfo(const void*, const void*)
{
    RBScheduleInfo info;
    info.policy = RBSchedulePolicy::kFIFO;
    return info;
}
