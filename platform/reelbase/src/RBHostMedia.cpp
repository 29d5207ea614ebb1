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

RBImageAbsoluteOutputFormat::RBImageAbsoluteOutputFormat(RBPixelFormat format, const KWColorSpaceHandle& space)
    : pixelFormat(format), colorSpace(space)
{
}
