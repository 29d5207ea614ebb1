#pragma once

#include <footloom/FootloomExport.h>

#include <cstdint>
#include <memory>
#include <string>

/// Writes interleaved PCM into a sound file: WAV, AIFF or FLAC, chosen by
/// the file's extension (".wav", ".aif"/".aiff", ".flac"), through
/// libavformat. Samples arrive already coded: 16-bit integers, 24-bit values
/// in 32-bit integers (−8388608 … 8388607), or floats (not for FLAC).
///
/// One writer writes one file, on one thread.
class FL_EXPORT FLAudioWriter {
public:
    enum class Format { S16, S24, F32 };

    /// The container's name for a path ("wav", "aiff", "flac"), or empty for
    /// an extension it does not write.
    static std::string containerForPath(const std::string& path);

    FLAudioWriter();
    ~FLAudioWriter();
    FLAudioWriter(const FLAudioWriter&) = delete;
    FLAudioWriter& operator=(const FLAudioWriter&) = delete;

    /// Creates `path` (replacing what is there) as a `container` file
    /// ("wav", "aiff", "flac"; empty: the one of path's extension).
    bool open(const std::string& path, std::uint32_t channels, std::uint32_t rate, Format format,
              const std::string& container, std::string* error);
    /// `frames` interleaved frames: int16_t for S16, int32_t for S24, float
    /// for F32.
    bool write(const void* samples, std::uint32_t frames, std::string* error);
    /// Flushes and writes the trailer; the file is complete after it.
    bool close(std::string* error);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
