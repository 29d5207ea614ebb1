#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>

/// A wall-clock time: whole seconds and microseconds since the epoch, as the
/// system clock (gettimeofday) gives them. A plain value.
struct KW_EXPORT KWTime {
    std::int64_t seconds = 0;
    /// 0 to 999999 for a time read from the clock.
    std::int32_t microseconds = 0;

    KWTime() = default;
    KWTime(std::int64_t s, std::int32_t us) : seconds(s), microseconds(us) {}

    /// The system clock now.
    static KWTime now();

    /// this − earlier in seconds: the whole seconds plus the microseconds /
    /// 1e6, a second borrowed when this time's microseconds are fewer.
    double secondsSince(const KWTime& earlier) const;

    bool operator==(const KWTime& o) const { return seconds == o.seconds && microseconds == o.microseconds; }
    bool operator!=(const KWTime& o) const { return !(*this == o); }
};
