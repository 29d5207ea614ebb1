#pragma once

#include <cstdint>

namespace QVOpticalFlow {

/// What an optical-flow cache file holds. The last three values are filled
/// on reading only.
struct CacheFileInfo {
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    /// Vector-field records the file's table has room for (frames − 1).
    std::uint32_t totalFields = 0;
    /// 1: each row holds two vectors per picture column, one per field;
    /// 0: frame mode.
    std::uint32_t fieldMode = 0;
    /// 0 full resolution, 1 half.
    std::uint32_t resolution = 0;
    std::uint32_t vectorsWidth = 0;
    std::uint32_t vectorsHeight = 0;
};

using Info = CacheFileInfo;

} // namespace QVOpticalFlow
