#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>

#include <memory>
#include <mutex>
#include <string>

/// A still image file as a clip: one layer, one frame, no sound. Read through
/// the image layer's PNG reader.
///
/// Opening reads the file once (within the limits), checks that it is a PNG
/// file, reads its header and checks the picture size against the limits and
/// that the file is complete (it ends with its end chunk); the pixels are
/// decoded on the first frame request and kept.
class FL_EXPORT FLStillClip : public FLClip {
public:
    /// Opens the still at the URL's path. On success `clip` holds it; on
    /// failure it is reset and `reason` (when given) says why:
    /// kFLErrFileNotFound, kFLErrUnsupportedFormat (not a PNG file),
    /// kFLErrTooLarge (file or picture beyond `limits`), kFLErrBadData
    /// (header unreadable, file cut short).
    static std::int32_t open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLStillClip>& clip,
                             std::string* reason = nullptr);

    ~FLStillClip() override;

    std::string getFormatName() const override { return "PNG"; }
    std::int32_t getVideoDescription(FLVideoDescription& description) const override;
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override;
    CMTime getFrameDuration() const override;
    /// The picture, whatever the time and layer. kFLErrBadData when the file
    /// no longer decodes or changed size since it was opened, kFLErrTooLarge
    /// when its bitmap cannot be allocated, kFLErrFileNotFound when it is gone.
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override;
    std::string getLastError() const override;

    std::uint32_t getAudioTrackCount() const override { return 0; }
    std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const override;
    std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const override;
    std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const override;

private:
    FLStillClip(const KWURL& url, std::uint32_t width, std::uint32_t height, const FLMediaLimits& limits);

    const std::uint32_t _width;
    const std::uint32_t _height;
    const FLMediaLimits _limits;
    mutable std::mutex _mutex;
    std::shared_ptr<KWBitmap> _bitmap;
    std::string _lastError;
};
