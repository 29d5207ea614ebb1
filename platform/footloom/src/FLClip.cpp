/*
 * Gives clips their common answers, most of them worked out from a few queries such as the video
 * description, the audio description and the frame duration. When a query fails, the derived
 * getters return zero, false or an empty value instead of an error. The media ID and modification
 * date come from the file on disk at each call. An alpha format set by the caller is kept under
 * its own mutex and takes precedence over the guessed one.
 */
#include <footloom/FLClip.h>

#include <footloom/FLResult.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWHash64.h>

#include <algorithm>
#include <climits>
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
    // Nanoseconds let two saves within the same second give different IDs; 1.5 s becomes
    // 1500000000.
    const long long nanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    // The line breaks keep neighbouring fields apart: path "a1" with size 2 would otherwise read
    // the same as path "a" with size 12.
    const std::string text =
        path + "\n" + std::to_string(static_cast<long long>(st.st_size)) + "\n" + std::to_string(nanoseconds) + "\n";
    // Sixteen hex digits, zero-padded, and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
        static_cast<unsigned long long>(KWHashBytes64(text.data(), text.size())));
    return hex;
}

std::int32_t FLClip::getAudio(std::uint64_t, std::uint64_t, const FLAudioRequest&, std::vector<std::vector<float>>&)
{
    return kFLErrNoSuchItem;
}

double FLClip::getFrameRate() const
{
    FLVideoDescription description;
    if (getVideoDescription(description) != kFLNoErr)
        return 0.0;
    // The stated display rate wins; only without one is the rate the inverse of the frame
    // duration, so 1001/30000 s gives about 29.97.
    if (description.displayFrameRate > 0.0)
        return description.displayFrameRate;
    const double seconds = CMTimeGetSeconds(getFrameDuration());
    return seconds > 0.0 ? 1.0 / seconds : 0.0;
}

bool FLClip::setFrameRate(double) { return false; }

CMTime FLClip::getDuration() const
{
    const std::uint64_t frames = getFrameCount();
    if (frames == 0)
        return kCMTimeZero;
    // Multiplied as a rational time, so no rounding builds up: 48 frames of 1/24 s make 2 s.
    return KW_CMTimeMultiply64Divide64(getFrameDuration(), static_cast<std::int64_t>(frames), 1);
}

double FLClip::getSeconds() const { return CMTimeGetSeconds(getDuration()); }

std::uint32_t FLClip::getFieldDominance() const
{
    FLVideoDescription description;
    // Modes above 2 are reported as 0, the same as a clip without video.
    if (getVideoDescription(description) != kFLNoErr || description.fieldRenderingMode > 2)
        return 0;
    return description.fieldRenderingMode;
}

bool FLClip::isOverrideColorSpaceSupported(const KWColorSpaceHandle&) const { return hasVideo(); }

std::int32_t FLClip::getModificationDate() const
{
    const std::string path = _url.getPath().toUTF8();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    const long long seconds = static_cast<long long>(st.st_mtim.tv_sec);
    // Held to the 32-bit range so that a far date stops at the limit instead of wrapping to a
    // wrong one.
    return static_cast<std::int32_t>(std::min<long long>(std::max<long long>(seconds, INT32_MIN), INT32_MAX));
}

std::int32_t FLClip::guessAlphaFormat(std::int32_t, AlphaFormat& format) const
{
    if (!hasVideo())
        return kFLErrNoSuchItem;
    // Cleared first, so no matte from the caller's earlier use remains. Without video the function
    // has already returned and left format untouched.
    format = AlphaFormat();
    format.type = getAlphaType();
    if (format.type < kFLAlphaTypeNone || format.type > kFLAlphaTypePremultipliedWhite)
        format.type = kFLAlphaTypeNone;
    if (format.type == kFLAlphaTypePremultipliedWhite)
        format.matte[0] = format.matte[1] = format.matte[2] = 1.0;
    return kFLNoErr;
}

void FLClip::setAlphaFormat(std::int32_t, const AlphaFormat& format)
{
    std::lock_guard<std::mutex> lock(_alphaMutex);
    _alphaFormat = format;
    _alphaFormatSet = true;
}

FLClip::AlphaFormat FLClip::getAlphaFormat() const
{
    {
        // The lock covers only the stored copy and is released before guessing, which calls back
        // into the clip's other queries.
        std::lock_guard<std::mutex> lock(_alphaMutex);
        if (_alphaFormatSet)
            return _alphaFormat;
    }
    AlphaFormat guessed;
    // The result code is not needed: on failure guessed keeps its default value, and that is
    // returned.
    guessAlphaFormat(0, guessed);
    return guessed;
}
