#pragma once

// Ostrel's dense optical-flow estimator.
//
// Input frames are 8-bit RGBA pixels, rows of width × 4 bytes without
// padding, the picture's bottom row first (the caller flips its bitmaps).
// Output buffers hold vectors width × vectors height entries, rows from the
// picture's top, without padding; an entry is one vector (x, y) in frame
// mode, or two in field mode (the first field's, then the second's). A
// vector is in pixels of the source frame, y pointing up, and says where the
// content at its place has moved in the next frame.

#include <ostrel/OstrelExport.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <memory>

/// The implementation identifier of Ostrel's DIS estimator. It is mixed into
/// the names of optical-flow cache files, so that vectors of another
/// estimator get other files: file format, never to change for this one.
inline constexpr KWUUID kJGDISOpticalFlowAnalyzerID{0x5F3C9A21u, 0x7D4E4B06u, 0x9A1C2E58u, 0x0B6D47F3u};

class OS_EXPORT JGOpticalFlowAnalyzerInterface {
public:
    /// The integer parameter of the estimation resolution: 1 full, 2 half
    /// (the frames are downscaled 2× before estimating).
    static constexpr std::int32_t kResolutionParameter = 3;

    /// Status values.
    enum : std::int32_t {
        kOK = 0,
        kBadParameter = -1,
        kNotSetUp = -2,
        kFrameOutOfRange = -3,
        kNoFrame = -4,
    };

    virtual ~JGOpticalFlowAnalyzerInterface();

    /// The frames a set-up covers (start to last, inclusive).
    virtual std::int32_t SetInputClipFrameRange(std::uint32_t start, std::uint32_t last) = 0;
    /// The frames' size; `extra` 0 (rows of width × 4 bytes); `fieldType` 0
    /// frames, 1 upper field first, 2 lower field first; the last two 0.
    virtual std::int32_t SetInputBufferInfo(std::uint32_t width, std::uint32_t height, std::uint32_t extra,
                                            std::uint32_t fieldType, std::uint32_t reserved1,
                                            std::uint32_t reserved2) = 0;
    virtual std::int32_t SetIntParameter(std::int32_t parameter, std::int32_t value) = 0;
    /// The number of floats of one output buffer for the current set-up.
    virtual std::int32_t GetOpticalFlowBufferInfo(std::uint32_t* floatCount) = 0;
    /// The vectors from frame `start` (f0) to `start` + 1 (f1) into `a`, and
    /// with a third frame f2, from f1 to f2 into `b` (f2 and b null for a
    /// pair).
    virtual std::int32_t EstimateMotion(std::uint32_t start, const void* f0, const void* f1, const void* f2,
                                        float* a, float* b) = 0;
};

/// A new estimator of the implementation `identifier`; null for an unknown
/// one.
OS_EXPORT std::unique_ptr<JGOpticalFlowAnalyzerInterface> JGCreateOpticalFlowAnalyzer(const KWUUID& identifier);
