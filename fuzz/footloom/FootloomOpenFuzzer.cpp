// Any bytes as a media file: opened by content through the media manager,
// every fact read, the first frame and the first block of sound decoded;
// the same bytes also go through the still readers in memory.

#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>

#include <imageio/KWImageReader.h>
#include <imageio/KWPSDReader.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

/// Small limits so that no input makes the target allocate much.
FLMediaLimits fuzzLimits()
{
    FLMediaLimits limits;
    limits.maxFileBytes = 8u << 20;
    limits.maxSide = 4096;
    // This is tighter than the side limit alone: 4096 by 4096 would be 16777216 pixels, but 1u <<
    // 22 is 4194304, so a picture 4096 wide can be at most 1024 high.
    limits.maxPixels = 1u << 22;
    return limits;
}

// A KWException counts as an ordinary refusal of bad bytes and is swallowed; an exception of
// another type leaves the function and ends the run.
void readStill(const std::uint8_t* data, std::size_t size)
{
    KWImageLimits limits;
    limits.maxFileBytes = 8u << 20;
    limits.maxSide = 4096;
    limits.maxPixels = 1u << 22;
    limits.maxLayers = 64;
    try {
        const std::shared_ptr<KWBitmap> bitmap = KWImageReader::decode(data, size, limits);
        plexafuzz::check(bitmap && bitmap->getWidth() > 0 && bitmap->getHeight() > 0, "a decoded still has pixels");
        // Widening one side first makes the product 64-bit, so a bitmap with huge sides cannot
        // wrap round to a small number and pass.
        plexafuzz::check(static_cast<std::uint64_t>(bitmap->getWidth()) * bitmap->getHeight() <= limits.maxPixels,
            "a decoded still is within the limits");
    } catch (const KWException&) {
    }
    // Runs whether or not the decode above succeeded, so layers are still tried when the flat
    // picture was refused.
    if (KWPSDReader::isPSD(data, size)) {
        try {
            const KWPSDReader reader(data, size, limits);
            // The bound is inclusive: a count of 3 asks for 0, 1, 2 and 3, and a count of 0 still
            // makes one call. The inner try lets the loop go on after a layer is refused.
            for (std::uint32_t i = 0; i <= reader.getLayerCount(); ++i)
                try {
                    reader.decodeLayer(i);
                } catch (const KWException&) {
                }
        } catch (const KWException&) {
        }
    }
}

void readClip(const std::uint8_t* data, std::size_t size)
{
    // Must be a writable array, because mkstemp replaces the X's in place; the open and the remove
    // below use the resulting name.
    char path[] = "/tmp/plexa-fuzz-media-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return;
    // An error (-1) or a short write skips the reading, so the manager never sees a truncated
    // input.
    const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (written) {
        FLMediaManager manager;
        manager.setLimits(fuzzLimits());
        std::shared_ptr<FLClip> clip;
        std::string reason;
        const std::int32_t code = manager.open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason);
        plexafuzz::check((code == kFLNoErr) == static_cast<bool>(clip), "a clip exactly on success");
        plexafuzz::check(code == kFLNoErr || !reason.empty(), "a failure says why");
        if (clip) {
            clip->getFormatName();
            clip->getCodecName();
            clip->getMediaID();
            FLVideoDescription video;
            if (clip->getVideoDescription(video) == kFLNoErr) {
                plexafuzz::check(video.width <= 4096 && video.height <= 4096, "an open picture is within the limits");
                // Also inclusive, and capped so that a file claiming a vast layer count costs at
                // most 70 calls, 0 to 69.
                for (std::int32_t layer = 0; layer <= static_cast<std::int32_t>(video.layerCount) && layer < 70; ++layer) {
                    FLLayerDescription description;
                    clip->getLayerDescription(layer, description);
                }
                std::shared_ptr<KWBitmap> bitmap;
                // A frame that fails to decode is acceptable; only success without a bitmap is
                // not.
                if (clip->getFrameAsBitmap(kCMTimeZero, FLFrameRequest{}, bitmap) == kFLNoErr)
                    plexafuzz::check(bitmap != nullptr, "a frame read has a bitmap");
            }
            for (std::uint32_t t = 0; t < clip->getAudioTrackCount() && t < 8; ++t) {
                FLAudioRequest request;
                request.track = t;
                request.sampleRate = 48000;
                std::vector<std::vector<float>> buffers;
                clip->getAudio(0, 512, request, buffers);
                // Names and positions are asked for even if getAudio failed, since its result is
                // ignored.
                for (std::uint32_t ch = 0; ch < clip->getAudioChannelCount(t) && ch < 8; ++ch) {
                    clip->getAudioChannelName(t, ch);
                    clip->getAudioChannelSpeakerPosition(t, ch);
                }
            }
        }
    }
    // Reached after a failed write too, so no input leaves its file behind.
    std::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readStill(data, size);
    readClip(data, size);
    return 0;
}
