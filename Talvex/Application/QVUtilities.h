#pragma once

#include <kernwell/KWURL.h>

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <vector>

// Shared free functions: clocks, random numbers, whole-file reading, rectangle
// corners, the texture-size clamp, the video frame <-> audio sample
// conversions and the bitmap -> displayable image conversion.

// ---- Clocks and numbers ---------------------------------------------------

/// Milliseconds: the low 32 bits of the microsecond counter divided by 1000
/// (wraps every 2^32 microseconds, about 71.6 minutes).
QV_EXPORT std::uint32_t QVGetTime();
/// Seconds from the same microsecond counter: low word / 1e6 + high word
/// x 4294.967296.
QV_EXPORT double QVGetTimeInSeconds();
/// a + r x 2^-31 x (b - a) in single precision, r being the next random().
QV_EXPORT float QVRandomFloat(float a, float b);

// ---- Files ----------------------------------------------------------------

/// The whole file, zero-terminated, in a buffer the caller frees with
/// delete[]; null when the file cannot be opened, measured or fully read.
QV_EXPORT char* QVFileToString(const char* path);

// ---- Geometry -------------------------------------------------------------

/// (x, y, 0), (x + w, y, 0), (x + w, y + h, 0), (x, y + h, 0).
QV_EXPORT void QVGetCornersFromBounds3d(const KWRect<double>& bounds, float (*corners)[3]);
/// (left, bottom, 0), (right, bottom, 0), (right, top, 0), (left, top, 0).
QV_EXPORT void QVGetCornersFromBounds3d(float left, float right, float bottom, float top, float (*corners)[3]);

// ---- Texture size ---------------------------------------------------------

/// The graphics library's maximum texture size for the current context and
/// the given bits per channel.
using QVMaxTextureSizeQuery = std::function<double(int bitsPerChannel)>;
/// The too-large alert: object name, message, flag, bits per channel, limit.
using QVTooLargeAlert = std::function<void(const KWString& objectName, const KWString& message, bool flag,
                                           int bitsPerChannel, double limit)>;

/// The largest texture side for the bits per channel: the limit query's
/// answer (by default the graphics layer's limit once a context exists,
/// 16384 before).
QV_EXPORT double QVGetMaxTextureSize(int bitsPerChannel);
/// Replaces the limit query and returns the previous one; an empty query
/// restores the default: the graphics layer's limit (RSInfo) once a context
/// exists, 16384 before.
QV_EXPORT QVMaxTextureSizeQuery QVSetMaxTextureSizeQuery(QVMaxTextureSizeQuery query);
/// Replaces the alert and returns the previous one; an empty alert restores
/// the default, which logs a warning.
QV_EXPORT QVTooLargeAlert QVSetTooLargeAlert(QVTooLargeAlert alert);

/// Clamps each given (non-null) size larger than the limit to the limit,
/// alerts once when either was clamped (not while the application has no UI),
/// then turns each given size of exactly 0 into 1.
QV_EXPORT void QVClampBoundsToMaxTextureSize(const KWString& objectName, double* width, double* height,
                                             int bitsPerChannel);
QV_EXPORT void QVClampBoundsToMaxTextureSize(const KWString& objectName, std::uint32_t* width,
                                             std::uint32_t* height, int bitsPerChannel);
/// The double form on the rectangle's width and height; nothing without one.
QV_EXPORT void QVClampBoundsToMaxTextureSize(const KWString& objectName, KWRect<double>* bounds,
                                             int bitsPerChannel);

// ---- Audio and video time -------------------------------------------------
// Frame rates are given as a nominal whole number plus a flag meaning the real
// rate is the nominal rate / 1.001.

/// Sample offsets at which each frame of one cadence cycle starts, ending with
/// the cycle length.
QV_EXPORT extern const std::int32_t gFrameToSample30fps32k[16];
QV_EXPORT extern const std::int32_t gFrameToSample30fps44k[101];
QV_EXPORT extern const std::int32_t gFrameToSample30fps48k[6];
QV_EXPORT extern const std::int32_t gFrameToSample24fps48k[2];

/// The sample position of a frame position.
QV_EXPORT std::int64_t QVSoundSampleFromFrameInt(double frame, int fps, bool rateFlag, float sampleRate);
/// The number of samples in `frameCount` frames ending at `endFrame` (0 means
/// counted from the start).
QV_EXPORT std::int64_t QVAudioSampleFromFrame(double frameCount, int fps, bool rateFlag, float sampleRate,
                                              double endFrame);
/// The frame position of a sample position; optionally how many samples into
/// its frame it lies.
QV_EXPORT double QVAudioFrameFromSample(double sample, float sampleRate, int fps, bool rateFlag,
                                        double* samplesIntoFrame = nullptr);
/// The time in the timescale of the sample rate, rounding away from zero.
QV_EXPORT CMTime QVAudioSampleTimeFromFrameTime(CMTime time, float sampleRate);
/// The time in the given timescale, rounding away from zero.
QV_EXPORT CMTime QVAudioFrameTimeFromSampleTime(CMTime time, int timescale);

// ---- Images ---------------------------------------------------------------

/// A displayable image made from a bitmap.
///
/// Stands in for the window system's image objects, which do not exist here:
/// the image is a complete PNG file in memory (straight alpha, 8 bits per
/// channel), which an interface layer can decode or a caller can write out as
/// is. Empty (isNull) when there was nothing to convert.
struct QVEncodedImage {
    /// The size of the pixel grid.
    int pixelWidth = 0;
    int pixelHeight = 0;
    /// The display size: the pixel size divided by the scale the image was
    /// made for (equal to the pixel size at scale 1).
    double width = 0;
    double height = 0;
    /// The encoded PNG file.
    std::vector<unsigned char> png;

    bool isNull() const { return png.empty(); }
};

/// The bitmap as an encoded image of its own pixel size. The bitmap must have
/// 8 bits per channel (grey, grey + alpha or a four-channel order);
/// premultiplied pixels are stored with straight alpha. A null bitmap, another
/// channel order or an encoder failure gives a null image (the last two with a
/// logged warning).
QV_EXPORT QVEncodedImage CreateCGImageFromKWBitmap(const std::shared_ptr<KWBitmap>& bitmap);
/// As CreateCGImageFromKWBitmap, with the display size set to the pixel size
/// divided by `scale` (a scale that is not positive counts as 1).
QV_EXPORT QVEncodedImage CreateNSImageFromKWBitmap(const std::shared_ptr<KWBitmap>& bitmap, double scale);

/// Whether `url` names an image sequence (the URL type decides).
QV_EXPORT bool QVIsImageSequenceURL(const KWURL& url);
/// The file URLs of a sequence's frames, index 0 to end − start, each the
/// frame URL's folder with the frame's file name appended; frames without a
/// URL are skipped. No value when `url` is not a sequence.
QV_EXPORT std::optional<std::vector<KWURL>> QVImageSequenceURLs(const KWURL& url);
