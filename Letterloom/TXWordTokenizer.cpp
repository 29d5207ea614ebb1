/*
 * Walks a string word boundary by word boundary. goToTokenAtIndex picks a starting token and
 * advanceToNextToken steps on from its end; both work in UTF-16 code units and share _current,
 * which is reset whenever no token is found.
 */
#include <Letterloom/TXWordTokenizer.h>

#include <typeset/TSTextBoundaries.h>

#include <string>

struct TXWordTokenizer::Impl {
    std::size_t length = 0;
    TSTextBoundaries words;

    explicit Impl(const std::u16string& text) : length(text.size()), words(TSTextBoundaries::Kind::words, text) {}
};

TXWordTokenizer::TXWordTokenizer(const KWString& text) : _impl(std::make_unique<Impl>(text.utf16())) {}

TXWordTokenizer::~TXWordTokenizer() = default;

std::uint32_t TXWordTokenizer::getLength() const { return static_cast<std::uint32_t>(_impl->length); }

TXWordTokenizer::Range TXWordTokenizer::goToTokenAtIndex(std::int64_t index)
{
    _current = Range();
    const auto length = static_cast<std::int64_t>(_impl->length);
    if (!_impl->words.isValid() || index < 0 || index >= length)
        return _current;
    // The search looks strictly before its argument, so the added 1 lets a boundary at index
    // itself count. In "ab cd" the boundaries are 0, 2, 3 and 5: index 3 gives start 3, end 5 and
    // the range {3, 2}.
    const std::int32_t start = _impl->words.preceding(static_cast<std::int32_t>(index) + 1);
    const std::int32_t end = _impl->words.following(start);
    if (start == TSTextBoundaries::kDone || end == TSTextBoundaries::kDone || end <= start)
        return _current;
    _current = {start, end - start};
    return _current;
}

TXWordTokenizer::Range TXWordTokenizer::advanceToNextToken()
{
    // Once there is no current token, advancing keeps answering none until goToTokenAtIndex finds
    // one.
    if (_current.location == kNotFound || !_impl->words.isValid())
        return _current = Range();
    // Tokens leave no gaps, so the end of this one is the start of the next.
    const std::int64_t start = _current.location + _current.length;
    if (start >= static_cast<std::int64_t>(_impl->length))
        return _current = Range();
    const std::int32_t end = _impl->words.following(static_cast<std::int32_t>(start));
    if (end == TSTextBoundaries::kDone || end <= start)
        return _current = Range();
    return _current = {start, end - start};
}
