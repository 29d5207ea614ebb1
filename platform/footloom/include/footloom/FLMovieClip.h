#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// A movie or audio file as a clip, decoded through FFmpeg.
///
/// Time is exact: frame n of the picture shows from pts(n) − start to
/// pts(n + 1) − start in the stream's own time base (start being the first
/// frame's pts); a time on a boundary shows the frame that starts there,
/// times before 0 show frame 0 and times past the end the last frame. Rates
/// stay rational (29.97 is 30000/1001). A frame asked for out of order seeks
/// to the key frame at or before it and decodes forward; frames in order
/// never seek. One decoder per clip, used under the clip's lock.
///
/// 8-bit pictures give RGBA8 bitmaps, deeper ones RGBA16, with the colour
/// matrix and range the stream states (unstated: Rec. 709 from 720 lines up,
/// Rec. 601 below) and straight alpha, in sRGB (RGB pictures and
/// display-referred video: isDisplayReferredVideo) or Rec. 709. Each audio
/// stream is a track; its sound is decoded once on opening to count its
/// samples exactly (the encoder's delay removed) and to index its frames,
/// then streamed: each block is decoded again from a seek a few frames
/// ahead of it and resampled, so no track is ever held whole.
///
/// Files are untrusted input: only local files are read, only the container
/// formats listed in kFormatWhitelist, no external data references, at most
/// 64 streams; the picture's size is held to the limits before the first
/// decode. A decode error fails that frame or block, never the process.
///
/// Reading ahead: hinted token times and a preroll queue their frames for
/// the clip's worker, which decodes them in frame order into the clip's
/// frame cache (at most kReadAheadBytes of pictures, never more than
/// kReadAheadFrames frames); a frame asked for while cached is handed out
/// without decoding. Each cached frame remembers the render times that asked
/// for it (and whether the preroll did); pruning a render time drops the
/// frames no other time or preroll still wants. `getTokensImage` decodes its
/// frames at once, in the caller.
class FL_EXPORT FLMovieClip : public FLClip {
public:
    /// Containers read (FFmpeg demuxer names).
    static const char* const kFormatWhitelist;

    /// Opens the file. kFLErrFileNotFound, kFLErrUnsupportedFormat (no
    /// container or codec for it), kFLErrTooLarge (picture or sound beyond
    /// the limits), kFLErrBadData (unreadable streams).
    static std::int32_t open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLMovieClip>& clip,
                             std::string* reason = nullptr);
    /// Whether a Y'CbCr picture with these tags (H.273 codes, as FFmpeg
    /// numbers them) reads as sRGB. Video is display-referred: players put
    /// its values on the screen as they are (a BT.1886 display), and
    /// FLMovieWriter writes a still's values into it. So a BT.709, BT.601
    /// or unstated transfer on BT.709, BT.601 or unstated primaries, and
    /// the sRGB transfer, hold sRGB values; any other picture reads
    /// through the Rec. 709 profile.
    static bool isDisplayReferredVideo(int primaries, int transfer);
    /// Whether the bytes look like a container the clip reads.
    static bool isMovieData(const void* data, std::size_t size);
    ~FLMovieClip() override;

    std::string getFormatName() const override;
    std::string getCodecName() const override;
    std::uint32_t getComponentDepth() const override;
    std::int32_t getAlphaType() const override;
    bool is360() const override;
    std::string getColorSpaceDescription() const override;
    /// The picture's colour tags as the file states them (the codec's
    /// header or the container's 'colr' atom): ITU-T H.273 code points of
    /// primaries, transfer and matrix, which FFmpeg's numbering follows;
    /// 2 (unspecified) where it says nothing, and without picture.
    struct ColorTags {
        int primaries = 2, transfer = 2, matrix = 2;
        /// FFmpeg's names of the three ("bt709", "iec61966-2-1", "gbr"),
        /// "unknown" for a code it does not name.
        std::string primariesName = "unknown", transferName = "unknown", matrixName = "unknown";
        /// The samples' range: "tv" (limited), "pc" (full) or "unknown".
        std::string rangeName = "unknown";
    };
    ColorTags getColorTags() const;
    std::int32_t getVideoDescription(FLVideoDescription& description) const override;
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override;
    CMTime getFrameDuration() const override;
    /// The rate as a fraction (30000 / 1001); 0 / 1 without picture.
    std::int64_t getFrameRateNumerator() const;
    std::int64_t getFrameRateDenominator() const;
    /// The whole picture's length; the sound's without picture.
    CMTime getDuration() const override;
    /// The frame shown at `time`.
    std::uint64_t frameIndexAt(CMTime time) const;
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override;
    /// Frame `index` (held to the first and last frame).
    std::int32_t getFrameAtIndex(std::uint64_t index, std::shared_ptr<KWBitmap>& bitmap);
    std::string getLastError() const override;
    void makeIdle() override;
    /// Seeks made so far (for tests of sequential reading).
    std::uint64_t getSeekCount() const;

    static constexpr std::size_t kReadAheadFrames = 64;
    static constexpr std::size_t kReadAheadBytes = std::size_t(256) << 20;
    /// Frames a preroll reads ahead in the direction of its rate.
    static constexpr std::uint64_t kPrerollFrames = 8;

    std::int32_t prerollBegin(CMTime time, const FLFrameRequest& request, double rate, RBPrerollSync* sync) override;
    std::int32_t prerollEnd(CMTime time, const FLFrameRequest& request) override;
    std::int32_t setRate(CMTime time, const FLFrameRequest& request, double rate) override;
    std::int32_t hintTokensWillImage(CMTime time, const TokenTimes& times, const FLFrameRequest& request) override;
    std::int32_t getTokensImage(CMTime time, const TokenTimes& times, const FLFrameRequest& request) override;
    void pruneTokensAtTime(CMTime time, const char* reason) override;
    void pruneTokensExceptAtTime(CMTime time, const char* reason) override;
    void pruneAllTokens(const char* reason) override;

    /// Waits until the worker has nothing queued and is not decoding.
    void waitForReadAhead() const;
    /// Frame indices wanted by a hint or the preroll (decoded or queued), in order.
    std::vector<std::uint64_t> getReadAheadFrames() const;
    /// Whether frame `index` is decoded and waiting in the cache.
    bool isFrameCached(std::uint64_t index) const;
    /// Frames the worker or `getTokensImage` decoded, and reads the cache answered.
    std::uint64_t getReadAheadDecodeCount() const;
    std::uint64_t getCacheHitCount() const;

    /// Bytes a second of the picture's packets over its length, and of a
    /// sound track's over its own (0 without that stream).
    double getVideoDataRate() const override;
    double getAudioDataRate(std::uint32_t track) const override;
    std::uint32_t getAudioTrackCount() const override;
    std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const override;
    std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const override;
    std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const override;
    std::string getAudioCodecName(std::uint32_t track) const override;
    std::int32_t getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest& request,
                          std::vector<std::vector<float>>& buffers) override;

    struct State;

private:
    FLMovieClip(const KWURL& url, std::unique_ptr<State> state);

    std::unique_ptr<State> _state;
};
