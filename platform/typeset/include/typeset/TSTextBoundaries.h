#pragma once

#include <typeset/TypesetExport.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

/// The boundaries of UTF-16 text by the root locale's rules: user-perceived
/// characters (grapheme clusters), words, sentences or line-break
/// opportunities. It reads its own copy of the text; one thread at a time.
class TS_EXPORT TSTextBoundaries {
public:
    enum class Kind { characters, words, lines, sentences };
    /// What the queries answer past either end of the text.
    static constexpr std::int32_t kDone = -1;

    TSTextBoundaries(Kind kind, std::u16string_view text);
    ~TSTextBoundaries();
    TSTextBoundaries(const TSTextBoundaries&) = delete;
    TSTextBoundaries& operator=(const TSTextBoundaries&) = delete;

    /// False when the rules could not be loaded; every query then answers
    /// kDone.
    bool isValid() const;
    /// The start of the text (0), then each boundary after the last one
    /// answered.
    std::int32_t first();
    std::int32_t next();
    /// The first boundary after `offset`; the last one before it.
    std::int32_t following(std::int32_t offset);
    std::int32_t preceding(std::int32_t offset);
    /// Words only: whether the piece that ends at the boundary answered last
    /// is a word (letters, numbers, kana or ideographs), not space or
    /// punctuation.
    bool endsWord() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

/// The directional runs of one paragraph of UTF-16 text.
class TS_EXPORT TSBidi {
public:
    struct Run {
        std::int32_t start = 0;
        std::int32_t length = 0;
        bool leftToRight = true;
    };
    /// The runs in visual order, the paragraph's direction taken from its
    /// first strong character (left to right without one); empty when the
    /// text cannot be analysed.
    static std::vector<Run> visualRuns(std::u16string_view text);
};
