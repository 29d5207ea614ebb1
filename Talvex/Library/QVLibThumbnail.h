#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class KWBitmap;
struct QVLibraryIcon;

/// The media facts read together with a thumbnail; made whole and never
/// changed afterwards.
class QV_EXPORT QVLibThumbnailInfo {
public:
    QVLibThumbnailInfo(std::uint32_t width, std::uint32_t height, double frameRate, std::uint32_t frames,
                       std::string depthName, double pixelAspectRatio, std::string codecName,
                       std::uint32_t audioTracks, std::uint32_t audioChannels, std::uint64_t audioSamples,
                       double audioSampleRate, std::uint32_t audioBytesPerSample, std::string audioCodecName,
                       bool isFinderIcon)
        : _width(width), _height(height), _frameRate(frameRate), _frames(frames), _depthName(std::move(depthName)),
          _codecName(std::move(codecName)), _pixelAspectRatio(pixelAspectRatio), _audioTracks(audioTracks),
          _audioChannels(audioChannels), _audioSamples(audioSamples), _audioSampleRate(audioSampleRate),
          _audioBytesPerSample(audioBytesPerSample), _audioCodecName(std::move(audioCodecName)),
          _isFinderIcon(isFinderIcon)
    {
    }

    std::uint32_t _width;
    std::uint32_t _height;
    double _frameRate;
    std::uint32_t _frames;
    std::string _depthName;
    std::string _codecName;
    double _pixelAspectRatio;
    std::uint32_t _audioTracks;
    std::uint32_t _audioChannels;
    std::uint64_t _audioSamples;
    double _audioSampleRate;
    std::uint32_t _audioBytesPerSample;
    std::string _audioCodecName;
    /// The image is the file's kind icon, not a picture of its content.
    bool _isFinderIcon;
};

/// Thumbnails of the library: pictures fitted to the thumbnail box.
namespace QVLibThumbnail {

inline constexpr std::uint32_t kBoxWidth = 288;
inline constexpr std::uint32_t kBoxHeight = 210;

/// The size of a width × height picture fitted to the box: the scale is the
/// larger of width / 288 and height / 210 (1 when that is 0), each side the
/// picture's divided by it, truncated, at least 1. Small pictures grow.
QV_EXPORT std::pair<std::uint32_t, std::uint32_t> boxSize(std::uint32_t width, std::uint32_t height);

/// The bitmap scaled to width × height (area-averaged when shrinking,
/// bilinear when growing); 8-bit four-channel bitmaps only, null otherwise.
QV_EXPORT std::shared_ptr<KWBitmap> scaled(const KWBitmap& source, std::uint32_t width, std::uint32_t height);

/// The process's thumbnails and their facts, by file path (an image
/// sequence under its first file). Safe from any thread. The pictures are
/// bounded: beyond the limit (256 MiB of pixels) the least recently used go.
struct CacheHit {
    std::shared_ptr<QVLibraryIcon> image;
    std::shared_ptr<const QVLibThumbnailInfo> info;
};
QV_EXPORT std::optional<CacheHit> cached(const std::string& key);
QV_EXPORT void store(const std::string& key, std::shared_ptr<QVLibraryIcon> image,
                     std::shared_ptr<const QVLibThumbnailInfo> info);
/// The bytes of pixels the cache holds, and its limit (tests lower it).
QV_EXPORT std::size_t cachedBytes();
QV_EXPORT void setCacheLimit(std::size_t bytes);
inline constexpr std::size_t kDefaultCacheLimit = std::size_t(256) << 20;
QV_EXPORT void clearCache();
/// Makes the cache now (it is made on first use otherwise); safe to call
/// from any thread, any number of times.
QV_EXPORT void makeCache();

} // namespace QVLibThumbnail

using QVLibThumbnailCacheHit = QVLibThumbnail::CacheHit;
