// Out-of-line destructors and constructors of the host media interfaces.
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBImage.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>

RBThumbnailSubRangeMD5Info::~RBThumbnailSubRangeMD5Info() = default;
RBSourceVideo::~RBSourceVideo() = default;
RBStreamVideo::~RBStreamVideo() = default;
RBStreamVideoEffect::~RBStreamVideoEffect() = default;
RBPlexaEffect::~RBPlexaEffect() = default;
RBImage::~RBImage() = default;
RBAnchoredObject::~RBAnchoredObject() = default;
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

RBImageAbsoluteOutputFormat::RBImageAbsoluteOutputFormat(RBPixelFormat format, const KWColorSpaceHandle& space)
    : pixelFormat(format), colorSpace(space)
{
}
