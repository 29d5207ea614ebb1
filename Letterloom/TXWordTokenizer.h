#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>

/// A word-boundary tokenizer over a copy of a string: every stretch between
/// two word boundaries is a token (words, runs of white space and
/// punctuation alike), found by the Unicode word-break rules without a
/// locale. A tokenizer has a current token, which the go-to and advance
/// operations move.
class TX_EXPORT TXWordTokenizer {
public:
    /// A token's range; location is kNotFound when there is no token.
    struct Range {
        std::int64_t location = kNotFound;
        std::int64_t length = 0;

        friend bool operator==(const Range&, const Range&) = default;
    };
    static constexpr std::int64_t kNotFound = -1;

    explicit TXWordTokenizer(const KWString& text);
    ~TXWordTokenizer();
    TXWordTokenizer(const TXWordTokenizer&) = delete;
    TXWordTokenizer& operator=(const TXWordTokenizer&) = delete;

    /// Makes the token that holds the code unit at index current and answers
    /// its range (none at or past the end).
    Range goToTokenAtIndex(std::int64_t index);
    /// Makes the token after the current one current and answers its range
    /// (none after the last token, or when there is no current token).
    Range advanceToNextToken();
    Range getCurrentTokenRange() const { return _current; }
    std::uint32_t getLength() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    Range _current;
};
