#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <memory>

class TXTextStyle;

/// One style over a range of a text layer's string (UTF-16 code units).
struct TX_EXPORT TXTextStyleRun {
    TXTextStyleRun() = default;
    explicit TXTextStyleRun(std::shared_ptr<TXTextStyle> s) : style(std::move(s)) {}
    TXTextStyleRun(std::shared_ptr<TXTextStyle> s, std::uint32_t first, std::uint32_t count)
        : style(std::move(s)), start(first), length(count)
    {
    }
    /// Start and length only: the copy has no style.
    TXTextStyleRun(const TXTextStyleRun& other) : start(other.start), length(other.length) {}
    TXTextStyleRun& operator=(const TXTextStyleRun&) = delete;

    std::uint32_t end() const { return start + length; }

    std::shared_ptr<TXTextStyle> style;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};
