#include <footloom/FLClip.h>

#include <footloom/FLResult.h>

FLClip::FLClip(const KWURL& url) : _url(url) {}

FLClip::~FLClip() = default;

bool FLClip::hasVideo() const
{
    FLVideoDescription description;
    return getVideoDescription(description) == kFLNoErr;
}

std::uint32_t FLClip::getWidth() const
{
    FLVideoDescription description;
    return getVideoDescription(description) == kFLNoErr ? description.width : 0;
}

std::uint32_t FLClip::getHeight() const
{
    FLVideoDescription description;
    return getVideoDescription(description) == kFLNoErr ? description.height : 0;
}

std::uint32_t FLClip::getLayerCount() const
{
    FLVideoDescription description;
    return getVideoDescription(description) == kFLNoErr ? description.layerCount : 0;
}

std::uint64_t FLClip::getFrameCount() const
{
    FLVideoDescription description;
    return getVideoDescription(description) == kFLNoErr ? description.frameCount : 0;
}

std::uint32_t FLClip::getAudioChannelCount(std::uint32_t track) const
{
    FLAudioDescription description;
    return getAudioDescription(track, description) == kFLNoErr ? description.channels : 0;
}
