#pragma once

#include <cstdint>

/// A 128-bit frame digest of the host editing application. Bit 0 is the
/// lowest bit of `low`, bit 127 the highest bit of `high`.
struct RBMD5 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    /// The four 32-bit words, lowest first: bits 0–31, 32–63, 64–95, 96–127.
    std::uint32_t word(int index) const
    {
        const std::uint64_t half = index < 2 ? low : high;
        return static_cast<std::uint32_t>(index % 2 == 0 ? half : half >> 32);
    }

    friend bool operator==(const RBMD5& a, const RBMD5& b) { return a.low == b.low && a.high == b.high; }
};
