#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>

#include <imageio/KWImageHeader.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FLStillClip;

/// A numbered image sequence ("/shots/take[001-120].png") as a clip: one
/// frame per file, in number order, shown at the rate the caller sets (30
/// frames a second until then). The first frame's file sets the picture's
/// size and format; a frame whose file is missing, damaged or of another
/// size fails alone (its request answers an error), the others still read.
class FL_EXPORT FLSequenceClip : public FLClip {
public:
    /// Opens the sequence named by `url` (KWURL::isSequence). Errors as
    /// FLStillClip::open for its first frame; kFLErrFileNotFound when the URL
    /// names no sequence.
    static std::int32_t open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLSequenceClip>& clip,
                             std::string* reason = nullptr);
    /// A clip of the listed files (full paths), one frame each in list order,
    /// standing for the sequence `url` (the frames of a sequence that open,
    /// when some do not). The first file sets the size and format; errors as
    /// `open`, kFLErrFileNotFound for an empty list.
    static std::int32_t openFiles(const KWURL& url, const std::vector<std::string>& files,
                                  const FLMediaLimits& limits, std::shared_ptr<FLSequenceClip>& clip,
                                  std::string* reason = nullptr);
    ~FLSequenceClip() override;

    std::string getFormatName() const override { return _formatName; }
    const KWImageHeader& getImageHeader() const { return _header; }
    /// As its first file's still.
    bool isFloatOutput() const override;
    std::int32_t getVideoDescription(FLVideoDescription& description) const override;
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override;
    CMTime getFrameDuration() const override;
    /// Frames a second; values not finite or below 1/1000 are refused (false).
    bool setFrameRate(double rate) override;
    double getFrameRate() const override;
    /// The file of frame index 0 .. frames − 1.
    KWURL getFrameURL(std::uint64_t index) const;
    /// Frame index floor(time × rate), held to the first and last frame.
    std::uint64_t frameIndexAt(CMTime time) const;
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override;
    std::string getLastError() const override;
    void makeIdle() override;

    std::uint32_t getAudioTrackCount() const override { return 0; }
    std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const override;
    std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const override;
    std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const override;

private:
    FLSequenceClip(const KWURL& url, const FLStillClip& first, const FLMediaLimits& limits,
                   std::vector<std::string> files = {});

    /// The frames' files when listed; empty for the URL's own numbering.
    const std::vector<std::string> _files;

    const KWImageHeader _header;
    const std::string _formatName;
    const std::uint32_t _width;
    const std::uint32_t _height;
    const std::uint64_t _frames;
    const FLMediaLimits _limits;
    mutable std::mutex _mutex;
    double _rate = 30.0;
    /// The frame last read, kept for repeated requests of one frame.
    std::uint64_t _cachedIndex = UINT64_MAX;
    std::shared_ptr<KWBitmap> _cached;
    std::string _lastError;
};
