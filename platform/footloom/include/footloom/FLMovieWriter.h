#pragma once

#include <footloom/FootloomExport.h>

#include <kernwell/KWColorCodes.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class KWBitmap;

/// Writes one movie: ".mov" (ProRes 4444, 422 HQ or 422, PNG, H.264; 24-bit
/// PCM sound) or ".mp4" (H.264, AAC sound at 256 kb/s), through libavformat,
/// libavcodec and libswscale.
///
/// Frames arrive as bitmaps of any channel order at 8, 16 or 32 bits,
/// premultiplied or not. The stream's R'G'B' are display-referred, as a
/// still's are: a Rec. 709 or sRGB stream holds sRGB frames' values as they
/// are, a Rec. 2020 one the colours on its primaries encoded with the sRGB
/// curve (never the camera curve of the Rec. 709 and Rec. 2020 profiles,
/// which would darken the picture in a player); frames in another space are
/// converted so. Then the values go into the codec's pixel format with the
/// stream's matrix and range, and the stream is tagged with the space's
/// primaries, transfer and matrix (codesOf) in the codec's header, the
/// stream and the container's 'colr' atom. The time base is the frame duration
/// itself (1001/30000 stays exact). ProRes 4444 and PNG keep the alpha
/// channel; the other codecs get the colour over black. The 4:2:2 and 4:2:0
/// codecs need even sizes: an odd width (and for 4:2:0 an odd height) is
/// padded by repeating the last column (row). A timecode track starts at
/// the given frame, drop-frame when asked (29.97 and 59.94 only). The same
/// frames and settings give the same bytes, whatever the process did before
/// (H.264 keeps to libx264's routines whose results depend on the frames
/// alone).
///
/// The movie is written to a hidden temporary file beside the target
/// (".NAME.XXXXXX") and renamed over it by close(); abandon(), a failure or
/// the destructor before close() removes the temporary file.
///
/// One writer writes one movie, on one thread.
class FL_EXPORT FLMovieWriter {
public:
    enum class Codec { ProRes4444, ProRes422HQ, ProRes422, H264, PNG };
    enum class Container { MOV, MP4 };

    struct Settings {
        Codec codec = Codec::ProRes4444;
        int width = 0;  ///< the frames' size; the stream may be padded
        int height = 0;
        /// One frame's duration in seconds as a fraction (1001/30000).
        std::int64_t frameDurationValue = 1;
        std::int32_t frameDurationScale = 30;
        /// The stream's colour space (null: sRGB): its tags, and the
        /// display-referred encoding frames are converted into (above).
        KWColorSpaceHandle colorSpace;
        /// Keep the alpha channel where the codec carries it (ProRes 4444,
        /// PNG); otherwise, and for the other codecs, colour over black.
        bool alpha = true;
        /// The first row of the bitmaps is the picture's bottom (as the
        /// renderer reads them back).
        bool bottomRowFirst = false;
        /// PNG only: 8 or 16 bits per channel.
        int pngBits = 8;
        /// Sound: 0 channels for none.
        std::uint32_t audioChannels = 0;
        std::uint32_t audioRate = 48000;
        /// The timecode of the first frame, in frames; none: no timecode
        /// track.
        std::optional<std::int64_t> timecodeStart;
        bool dropFrame = false;
    };

    /// The container of a path's extension (".mov", ".mp4", any case).
    static std::optional<Container> containerForPath(const std::string& path);
    /// Whether the container holds the codec (".mp4": H.264 only).
    static bool containerHolds(Container container, Codec codec);
    /// The codec of a command-line name: "prores4444", "prores422hq",
    /// "prores422", "h264", "png".
    static std::optional<Codec> codecForName(const std::string& name);
    static const char* nameOfCodec(Codec codec);
    /// The four-character code the codec is stored under ('ap4h', 'apch',
    /// 'apcn', 'avc1', 'png ').
    static std::uint32_t fourCharCodeOf(Codec codec);
    /// The codes the stream is tagged with for a colour space (sRGB for a
    /// null one): sRGB (1, 13, 1), Rec. 709 (1, 1, 1), Rec. 2020 (9, 1, 9);
    /// a code 0 (a space H.273 does not name) is written as unspecified.
    static KWColorCodes codesOf(const KWColorSpaceHandle& space);
    /// The space of the frames a stream of a colour space takes closest to
    /// as they are (a render for the movie asks for it): sRGB for Rec. 709
    /// and sRGB streams (taken exactly as they are), the space itself for
    /// every other one.
    static KWColorSpaceHandle frameSpaceOf(const KWColorSpaceHandle& space);

    FLMovieWriter();
    ~FLMovieWriter();
    FLMovieWriter(const FLMovieWriter&) = delete;
    FLMovieWriter& operator=(const FLMovieWriter&) = delete;

    /// Starts the movie at path (the container of its extension).
    bool open(const std::string& path, const Settings& settings, std::string* error);
    /// The next frame, of the size given to open().
    bool writeFrame(const KWBitmap& frame, std::string* error);
    /// `frames` interleaved sample frames of the channels given to open().
    bool writeAudio(const float* samples, std::uint32_t frames, std::string* error);
    /// Finishes the movie and renames it into place; nothing is left behind
    /// when it fails.
    bool close(std::string* error);
    /// Stops and removes the temporary file; the target is left as it was.
    void abandon();

    /// Frames and sample frames written so far.
    std::int64_t framesWritten() const;
    std::int64_t samplesWritten() const;
    /// The temporary file while the movie is being written (empty before
    /// open() and after close() or abandon()).
    const std::string& temporaryPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
