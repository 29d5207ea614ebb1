#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLAudioDescription.h>
#include <footloom/FLAudioRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLVideoDescription.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class KWBitmap;
class KWColorSpaceHandle;
class RBPrerollSync;
class RBScheduleToken;
struct FLFrameRequest;

/// How a picture's alpha is stored, in the media library's numbering: the
/// values of getAlphaType, of the footage's alpha type and of frame requests.
enum FLAlphaType : std::int32_t {
    kFLAlphaTypeNone = 0,
    kFLAlphaTypeStraight = 1,
    kFLAlphaTypePremultipliedBlack = 2,
    kFLAlphaTypePremultipliedWhite = 3,
};

/// One opened media file: its picture (size, layers, frames), its sound
/// (audio tracks, their channels) and its frames on request.
///
/// Layers: a clip with a picture has at least one layer. Layer 0 is the merged
/// picture; layers 1 to getLayerCount() are the file's own layers (a flat
/// picture has one, the whole picture). Operations answer FLResult codes.
///
/// The facts never change after opening; reading frames may decode and cache,
/// so a clip is safe to read from several threads.
class FL_EXPORT FLClip {
public:
    explicit FLClip(const KWURL& url);
    virtual ~FLClip();
    FLClip(const FLClip&) = delete;
    FLClip& operator=(const FLClip&) = delete;

    const KWURL& getURL() const { return _url; }
    /// The file's name ("shot.png").
    KWString getShortName() const { return _url.getFilename(); }
    /// The format's name for display ("PNG").
    virtual std::string getFormatName() const = 0;

    // --- Picture -------------------------------------------------------------------

    /// Fills `description`; kFLErrNoSuchItem (description untouched) when the
    /// clip has no picture.
    virtual std::int32_t getVideoDescription(FLVideoDescription& description) const = 0;
    bool hasVideo() const;
    std::uint32_t getWidth() const;
    std::uint32_t getHeight() const;
    /// 0 without picture.
    std::uint32_t getLayerCount() const;
    /// 0 without picture.
    std::uint64_t getFrameCount() const;
    /// Fills `description` for layer 0 (the merged picture, covering the
    /// whole grid) to getLayerCount(); kFLErrNoSuchItem for any other layer.
    virtual std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const = 0;
    /// The length of one frame.
    virtual CMTime getFrameDuration() const = 0;

    /// The picture at `time` for `request` (its layer chooses the layer).
    /// On success `bitmap` holds the frame; on failure it is left as it was.
    virtual std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                          std::shared_ptr<KWBitmap>& bitmap) = 0;
    /// Why the last failed operation of this clip failed (for the log or a
    /// message); empty after success.
    virtual std::string getLastError() const { return {}; }
    /// The name of the picture's codec ("H.264", "PNG"); the format's name
    /// for stills.
    virtual std::string getCodecName() const { return getFormatName(); }
    /// Bits of one stored component of the picture (8, 16, 32); 0 without
    /// picture.
    virtual std::uint32_t getComponentDepth() const { return hasVideo() ? 8 : 0; }
    /// How the picture's alpha is stored, an FLAlphaType.
    virtual std::int32_t getAlphaType() const { return kFLAlphaTypeNone; }
    /// Whether the file says its picture is a 360° (equirectangular) one.
    virtual bool is360() const { return false; }
    /// The name of the colour space the file states; empty when none.
    virtual std::string getColorSpaceDescription() const { return {}; }
    /// A stable identity of the file: the 64-bit XXH3 hash, as 16 hexadecimal
    /// digits, of its path, size in bytes and modification time in
    /// nanoseconds (one line each). Empty when the file cannot be examined.
    std::string getMediaID() const;

    /// Frames a second of the picture; 0 without picture.
    virtual double getFrameRate() const;
    /// Shows the frames at another rate (image sequences, whose files carry
    /// none). False, nothing changed, where the rate is the media's own or
    /// the value is not a usable rate.
    virtual bool setFrameRate(double rate);
    /// The whole length: frame count × frame duration; the sound's length
    /// without picture.
    virtual CMTime getDuration() const;
    /// getDuration in seconds.
    double getSeconds() const;
    /// 0 progressive, 1 upper field first, 2 lower field first.
    std::uint32_t getFieldDominance() const;
    /// The gamma the file states; 0 when it does not say.
    virtual double getGamma() const { return 0.0; }
    /// Whether the clip hands out floating-point frames (its layers' channel
    /// orders are float ones): such frames may go up as float textures.
    virtual bool isFloatOutput() const { return false; }
    /// Vector media drawn at any size (PDF pages).
    virtual bool isResolutionIndependent() const { return false; }
    /// A numbered sequence of stills (its URL in KWURL's sequence notation).
    bool isImageSequence() const { return _url.isSequence(); }
    /// An OpenEXR picture.
    virtual bool isOpenEXR() const { return false; }
    /// Pages of a document; 0 for other media.
    virtual std::uint32_t getPageCount() const { return 0; }
    /// Whether the clip's frame rate is the project's rather than its own.
    virtual bool frameRateFollowsProject() const { return false; }
    /// Counts the picture anew in frames (a clip whose rate follows the
    /// project, at the project's rate). False, nothing changed, for a clip
    /// whose frames are its file's.
    virtual bool setFrameCount(std::uint64_t) { return false; }
    /// Whether a user gamma does not apply to its pixels.
    virtual bool ignoresUserGamma() const { return false; }
    /// Whether its pixels may be shown as if in `space` instead of the
    /// space they state (true for every picture here).
    virtual bool isOverrideColorSpaceSupported(const KWColorSpaceHandle& space) const;
    /// The file's modification time in whole seconds (held to 32 bits);
    /// 0 when the file cannot be examined.
    std::int32_t getModificationDate() const;
    /// Bytes a second of the picture and of one audio track, as stored;
    /// 0 when unknown.
    virtual double getVideoDataRate() const { return 0.0; }
    virtual double getAudioDataRate(std::uint32_t) const { return 0.0; }
    /// The name of an audio track's codec; empty when unknown or no such
    /// track.
    virtual std::string getAudioCodecName(std::uint32_t) const { return {}; }
    /// How the clip's alpha is to be read: a type as getAlphaType numbers
    /// them, the matte colour of types 2 and 3, and whether alpha is
    /// inverted.
    struct AlphaFormat {
        std::int32_t type = 0;
        double matte[3] = {0.0, 0.0, 0.0};
        bool invert = false;
    };
    /// The clip's own guess for a layer: getAlphaType, black matte (white
    /// for type 3), not inverted. kFLErrNoSuchItem without picture.
    virtual std::int32_t guessAlphaFormat(std::int32_t layer, AlphaFormat& format) const;
    /// The format the item chose, kept for frame requests.
    void setAlphaFormat(std::int32_t layer, const AlphaFormat& format);
    AlphaFormat getAlphaFormat() const;
    /// Whether frames are likely to be asked for again soon; nothing here.
    virtual void setCachingHint(bool) {}

    /// Called once per render build that read frames of this clip, when the
    /// build's FLClipFinalizer ends: the place to drop what only that build
    /// needed. Nothing here.
    virtual void finishBuild() {}
    /// The application went to the background: the place to close decoders
    /// and drop caches until frames are asked for again. Nothing here.
    virtual void makeIdle() {}
    /// The graphics context the clip's resources were made for is going
    /// away or being made again: drop what belongs to it. Nothing for clips
    /// that hold none.
    virtual void reloadResources() {}

    // --- Sound ---------------------------------------------------------------------

    virtual std::uint32_t getAudioTrackCount() const = 0;
    /// Fills `description` for track 0 to getAudioTrackCount() − 1;
    /// kFLErrNoSuchItem otherwise.
    virtual std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const = 0;
    /// 0 for a track that does not exist.
    std::uint32_t getAudioChannelCount(std::uint32_t track) const;
    /// The channel's name ("Left", "Centre"); empty when unnamed or when the
    /// track or channel does not exist.
    virtual std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const = 0;
    /// An FLSpeakerPosition; kFLSpeakerUnknown when unknown or when the track
    /// or channel does not exist.
    virtual std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const = 0;
    /// Samples `first` to `first + count − 1` at the request's rate, as 32-bit
    /// floats, into `buffers` (replaced): one interleaved buffer of the
    /// request's track, or one buffer per channel of every track. A block
    /// reaching past the end is cut at the end. A block never depends on what
    /// was read before. kFLErrNoSuchItem without sound or for a track that
    /// does not exist; kFLErrBadData when decoding fails.
    virtual std::int32_t getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest& request,
                                  std::vector<std::vector<float>>& buffers);

    // --- Playback ---------------------------------------------------------------------

    /// Frames to show, each with the media times it needs.
    using TokenTimes = std::vector<std::pair<CMTime, std::vector<CMTime>>>;
    /// Playback from `time` at `rate` begins and ends, or changes rate:
    /// the place to read ahead. Answer an FLResult code; nothing here.
    virtual std::int32_t prerollBegin(CMTime, const FLFrameRequest&, double, RBPrerollSync*) { return 0; }
    virtual std::int32_t prerollEnd(CMTime, const FLFrameRequest&) { return 0; }
    virtual std::int32_t setRate(CMTime, const FLFrameRequest&, double) { return 0; }
    /// Reads of the times are to be scheduled (tokens, when given, gains
    /// one token a read, owned by the caller), hinted, or fetched now.
    /// Answer an FLResult code; nothing here.
    virtual std::int32_t scheduleTokens(CMTime, const TokenTimes&, const FLFrameRequest&,
                                        std::vector<RBScheduleToken*>*)
    {
        return 0;
    }
    virtual std::int32_t hintTokensWillImage(CMTime, const TokenTimes&, const FLFrameRequest&) { return 0; }
    virtual std::int32_t getTokensImage(CMTime, const TokenTimes&, const FLFrameRequest&) { return 0; }
    /// Scheduled reads are no longer needed: those at one time, all but
    /// those at one time, or all. Nothing here.
    virtual void pruneTokensAtTime(CMTime, const char*) {}
    virtual void pruneTokensExceptAtTime(CMTime, const char*) {}
    virtual void pruneAllTokens(const char*) {}

private:
    const KWURL _url;
    mutable std::mutex _alphaMutex;
    AlphaFormat _alphaFormat;
    bool _alphaFormatSet = false;
};
