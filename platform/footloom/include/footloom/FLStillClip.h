#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>

#include <imageio/KWImageHeader.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// A still image file as a clip: one frame, no sound. PNG, JPEG, TIFF and
/// OpenEXR files have one layer; a layered still (PSD) has its file's layers,
/// 1 to n from the bottom up, with group markers (FLLayerDescription), and 0
/// is its merged picture. Read through the image layer's readers, chosen by
/// the file's content.
///
/// Opening reads the file once (within the limits), reads its header (a
/// PSD's layer records) and checks the picture size against the limits, and
/// for PNG that the file is complete (it ends with its end chunk); the pixels
/// of a layer are decoded on its first frame request and kept. A large still
/// whose format decodes reduced (FLMediaLimits::reduceAboveBytes) is decoded
/// at the reduction each request allows and held to the byte budget at that
/// size, so that a frame showing a picture of gigabytes small takes
/// megabytes; any other still beyond the budget is refused when opened.
class FL_EXPORT FLStillClip : public FLClip {
public:
    /// Opens the still at the URL's path. On success `clip` holds it; on
    /// failure it is reset and `reason` (when given) says why:
    /// kFLErrFileNotFound, kFLErrUnsupportedFormat (not a still image file
    /// the readers know, or a variant of one they do not read),
    /// kFLErrTooLarge (file or picture beyond `limits`), kFLErrBadData
    /// (header unreadable, file cut short).
    static std::int32_t open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLStillClip>& clip,
                             std::string* reason = nullptr);

    ~FLStillClip() override;

    /// "PNG", "JPEG", "TIFF", "OpenEXR" or "PSD".
    std::string getFormatName() const override { return _formatName; }
    bool isOpenEXR() const override { return _formatName == "OpenEXR"; }
    /// True for pictures the readers decode to floats (OpenEXR, float TIFF
    /// and PSD).
    bool isFloatOutput() const override;
    /// The channel order (KWPixelFormat) the image readers decode a file of
    /// this header to: its merged picture, or with `layer` a PSD's layers.
    static std::int32_t decodedChannelOrder(const KWImageHeader& header, bool layer = false);
    /// Whether its merged picture is decoded at the reduction each frame
    /// request allows: a large still whose format decodes reduced.
    bool decodesAtFrameSize() const;
    /// What the file's header says (depth, channels, colour tag).
    const KWImageHeader& getImageHeader() const { return _header; }
    std::int32_t getVideoDescription(FLVideoDescription& description) const override;
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override;
    CMTime getFrameDuration() const override;
    /// The picture of the request's layer (0 or any layer of a flat still:
    /// the whole picture, reduced as above), whatever the time;
    /// kFLErrTooLarge when the picture at the size the request allows passes
    /// the byte budget; kFLErrNoSuchItem for a layer
    /// the file does not have. kFLErrBadData when the file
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
    FLStillClip(const KWURL& url, const KWImageHeader& header, std::vector<FLLayerDescription> layers,
                const FLMediaLimits& limits);

    const KWImageHeader _header;
    const std::string _formatName;
    const std::uint32_t _width;
    const std::uint32_t _height;
    /// A layered still's layers 1 to n; empty for a flat still.
    const std::vector<FLLayerDescription> _layers;
    const FLMediaLimits _limits;
    mutable std::mutex _mutex;
    /// Decoded pictures by layer and reduction.
    std::map<std::pair<std::int32_t, std::uint32_t>, std::shared_ptr<KWBitmap>> _bitmaps;
    std::string _lastError;
};
