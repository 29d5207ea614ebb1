#pragma once

#include <cstdint>

/// Status codes of the media layer's operations. 0 is success; callers test
/// for it and pass other codes on.
enum FLResult : std::int32_t {
    kFLNoErr = 0,
    /// No reader handles this kind of file.
    kFLErrUnsupportedFormat = 1,
    /// The file does not exist or cannot be read.
    kFLErrFileNotFound = 2,
    /// The file is damaged, cut short or not what its name says.
    kFLErrBadData = 3,
    /// The file or its image exceeds the limits of untrusted input.
    kFLErrTooLarge = 4,
    /// There is no such item: no video, no such layer, no such audio track.
    kFLErrNoSuchItem = 6,
    /// Reserved: "must open on the main thread". Never answered here.
    kFLErrMainThreadOnly = 12,
};
