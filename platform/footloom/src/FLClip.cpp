#include <footloom/FLClip.h>

#include <footloom/FLResult.h>

#include <xxhash.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>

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

std::string FLClip::getMediaID() const
{
    const std::string path = _url.getPath().toUTF8();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    const long long nanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    const std::string text =
        path + "\n" + std::to_string(static_cast<long long>(st.st_size)) + "\n" + std::to_string(nanoseconds) + "\n";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
        static_cast<unsigned long long>(XXH3_64bits(text.data(), text.size())));
    return hex;
}

std::int32_t FLClip::getAudio(std::uint64_t, std::uint64_t, const FLAudioRequest&, std::vector<std::vector<float>>&)
{
    return kFLErrNoSuchItem;
}
