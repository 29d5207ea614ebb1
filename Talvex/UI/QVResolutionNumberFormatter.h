#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <string_view>

/// The number formatter of frame-size fields: it never refuses input but
/// clamps it to 1 ... 2147483647. Text that is not a number is read by its
/// leading integer (0, hence 1, without one).
class QV_EXPORT QVResolutionNumberFormatter {
public:
    static constexpr std::int64_t kMinimum = 1;
    static constexpr std::int64_t kMaximum = 2147483647;

    /// Always true; value receives the clamped number.
    bool getObjectValue(std::int64_t& value, std::string_view text) const;
};
