#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// A clip whose every fact a test sets: picture size and frames, the layers
/// of a layered file with their group markers, audio tracks with named
/// channels and speaker positions. Frames are solid bitmaps of the requested
/// layer's size. Set it up before handing it out; reading is thread-safe.
class FL_EXPORT FLTestClip : public FLClip {
public:
    struct AudioChannel {
        std::string name;
        /// An FLSpeakerPosition.
        std::uint32_t speakerPosition = 0;
    };
    struct AudioTrack {
        std::vector<AudioChannel> channels;
        double sampleRate = 48000.0;
        std::uint32_t bytesPerSample = 4;
        std::uint64_t sampleCount = 0;
    };

    /// A clip without picture or sound until set.
    explicit FLTestClip(const KWURL& url = KWURL(KWString("test-clip")));
    ~FLTestClip() override;

    /// Gives the clip a picture; without setLayers it is flat (one layer).
    void setVideo(std::uint32_t width, std::uint32_t height, std::uint64_t frameCount = 1,
                  CMTime frameDuration = CMTimeMake(1, 30));
    void removeVideo();
    void setPixelAspectRatio(double ratio) { _pixelAspectRatio = ratio; }
    /// The layers 1 to n of a layered file, group markers included; an
    /// empty list makes a picture without layers.
    void setLayers(std::vector<FLLayerDescription> layers);
    void setAudioTracks(std::vector<AudioTrack> tracks) { _tracks = std::move(tracks); }
    /// Facts of the picture a test sets; each stays at the clip's default
    /// (none, 0, false) until set.
    void setFieldDominance(std::uint32_t order) { _fieldDominance = order; }
    void setGamma(double gamma) { _gamma = gamma; }
    void setAlphaType(std::int32_t type) { _alphaType = type; }
    void setResolutionIndependent(bool on) { _resolutionIndependent = on; }
    /// The channel order layer 0 (and the one layer of a flat picture)
    /// describes, RGBA8 until set; the frames stay RGBA8 whatever it says.
    void setChannelOrder(std::int32_t order) { _channelOrder = order; }
    void setFloatOutput(bool on) { _floatOutput = on; }
    /// A clip that plays at the project's rate: it also takes a new frame
    /// count (setFrameCount).
    void setFrameRateFollowsProject(bool on) { _followsProject = on; }
    /// Only these colour-space identifiers (KWColorSpaceCache) may override
    /// the picture's; every one until set.
    void setSupportedColorSpaces(std::vector<int> ids) { _supportedSpaces = std::move(ids); }
    /// Every later frame request fails with `code` (0 clears).
    void setFrameError(std::int32_t code, std::string reason);

    std::string getFormatName() const override { return "Test"; }
    std::int32_t getVideoDescription(FLVideoDescription& description) const override;
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override;
    CMTime getFrameDuration() const override { return _frameDuration; }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override;
    std::string getLastError() const override;
    bool setFrameRate(double rate) override;
    double getGamma() const override { return _gamma; }
    std::int32_t getAlphaType() const override { return _alphaType; }
    bool isResolutionIndependent() const override { return _resolutionIndependent; }
    bool isFloatOutput() const override { return _floatOutput; }
    bool frameRateFollowsProject() const override { return _followsProject; }
    bool setFrameCount(std::uint64_t count) override;
    bool isOverrideColorSpaceSupported(const KWColorSpaceHandle& space) const override;

    std::uint32_t getAudioTrackCount() const override { return static_cast<std::uint32_t>(_tracks.size()); }
    std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const override;
    std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const override;
    std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const override;

    /// The frame requests answered so far, in order.
    std::vector<FLFrameRequest> getFrameRequests() const;

private:
    const AudioChannel* channel(std::uint32_t track, std::uint32_t channel) const;

    bool _hasVideo = false;
    std::uint32_t _width = 0;
    std::uint32_t _height = 0;
    std::uint64_t _frameCount = 0;
    CMTime _frameDuration = CMTimeMake(1, 30);
    double _pixelAspectRatio = 1.0;
    double _displayRate = 0.0;
    std::uint32_t _fieldDominance = 0;
    double _gamma = 0.0;
    std::int32_t _alphaType = 0;
    bool _resolutionIndependent = false;
    std::int32_t _channelOrder = 5;
    bool _floatOutput = false;
    bool _followsProject = false;
    std::optional<std::vector<int>> _supportedSpaces;
    std::optional<std::vector<FLLayerDescription>> _layers;
    std::vector<AudioTrack> _tracks;
    mutable std::mutex _mutex;
    std::int32_t _frameError = 0;
    std::string _frameErrorReason;
    std::string _lastError;
    std::vector<FLFrameRequest> _requests;
};
