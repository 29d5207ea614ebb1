#pragma once

#include <cstdint>

/// An inclusive range of indices, first..last, used to take sub-matrix views.
struct MRange {
    std::int32_t first = 0;
    std::int32_t last = 0;

    constexpr MRange() = default;
    constexpr MRange(std::int32_t firstIndex, std::int32_t lastIndex) : first(firstIndex), last(lastIndex) {}

    /// Number of indices in the range (last - first + 1).
    constexpr std::int32_t count() const { return last - first + 1; }
};
