#include <Letterloom/TXWordTokenizer.h>

#include <unicode/ubrk.h>

#include <string>

struct TXWordTokenizer::Impl {
    std::u16string text; // the iterator reads this copy
    UBreakIterator* iterator = nullptr;

    ~Impl()
    {
        if (iterator)
            ubrk_close(iterator);
    }
};

TXWordTokenizer::TXWordTokenizer(const KWString& text) : _impl(std::make_unique<Impl>())
{
    _impl->text = text.utf16();
    UErrorCode status = U_ZERO_ERROR;
    _impl->iterator = ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(_impl->text.data()),
                                static_cast<std::int32_t>(_impl->text.size()), &status);
    if (U_FAILURE(status) && _impl->iterator) {
        ubrk_close(_impl->iterator);
        _impl->iterator = nullptr;
    }
}

TXWordTokenizer::~TXWordTokenizer() = default;

std::uint32_t TXWordTokenizer::getLength() const { return static_cast<std::uint32_t>(_impl->text.size()); }

TXWordTokenizer::Range TXWordTokenizer::goToTokenAtIndex(std::int64_t index)
{
    _current = Range();
    const auto length = static_cast<std::int64_t>(_impl->text.size());
    if (!_impl->iterator || index < 0 || index >= length)
        return _current;
    const std::int32_t start = ubrk_preceding(_impl->iterator, static_cast<std::int32_t>(index) + 1);
    const std::int32_t end = ubrk_following(_impl->iterator, start);
    if (start == UBRK_DONE || end == UBRK_DONE || end <= start)
        return _current;
    _current = {start, end - start};
    return _current;
}

TXWordTokenizer::Range TXWordTokenizer::advanceToNextToken()
{
    if (_current.location == kNotFound || !_impl->iterator)
        return _current = Range();
    const std::int64_t start = _current.location + _current.length;
    if (start >= static_cast<std::int64_t>(_impl->text.size()))
        return _current = Range();
    const std::int32_t end = ubrk_following(_impl->iterator, static_cast<std::int32_t>(start));
    if (end == UBRK_DONE || end <= start)
        return _current = Range();
    return _current = {start, end - start};
}
