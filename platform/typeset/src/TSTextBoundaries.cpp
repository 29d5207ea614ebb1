/*
 * Finds text boundaries and bidirectional runs with ICU, all in UTF-16 offsets. A TSTextBoundaries
 * object keeps one iterator over its own copy of the text; the movement calls share that
 * iterator's position, and endsWord() describes the boundary last reached. TSBidi is independent
 * of it and does its work in a single call.
 */
#include <typeset/TSTextBoundaries.h>

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <string>

// The iterator points into text, so the string must not change or move while it is open. The
// destructor body closes the iterator before the string is destroyed.
struct TSTextBoundaries::Impl {
    std::u16string text; // the iterator reads this copy
    UBreakIterator* iterator = nullptr;

    ~Impl()
    {
        if (iterator)
            ubrk_close(iterator);
    }
};

namespace {

UBreakIteratorType tsBreakType(TSTextBoundaries::Kind kind)
{
    switch (kind) {
    case TSTextBoundaries::Kind::characters:
        return UBRK_CHARACTER;
    case TSTextBoundaries::Kind::words:
        return UBRK_WORD;
    case TSTextBoundaries::Kind::lines:
        return UBRK_LINE;
    case TSTextBoundaries::Kind::sentences:
        return UBRK_SENTENCE;
    }
    return UBRK_CHARACTER;
}

} // namespace

TSTextBoundaries::TSTextBoundaries(Kind kind, std::u16string_view text) : _impl(std::make_unique<Impl>())
{
    // The copy must be made before the iterator is opened on it; the caller's view may then go
    // away.
    _impl->text.assign(text);
    UErrorCode status = U_ZERO_ERROR;
    _impl->iterator = ubrk_open(tsBreakType(kind), "", reinterpret_cast<const UChar*>(_impl->text.data()),
                                static_cast<std::int32_t>(_impl->text.size()), &status);
    // After a failure the iterator is null: isValid() is false and every movement returns kDone.
    if (U_FAILURE(status) && _impl->iterator) {
        ubrk_close(_impl->iterator);
        _impl->iterator = nullptr;
    }
}

TSTextBoundaries::~TSTextBoundaries() = default;

bool TSTextBoundaries::isValid() const { return _impl->iterator != nullptr; }

std::int32_t TSTextBoundaries::first() { return _impl->iterator ? ubrk_first(_impl->iterator) : kDone; }

// ICU's result is passed on unchanged, including UBRK_DONE at the end.
std::int32_t TSTextBoundaries::next() { return _impl->iterator ? ubrk_next(_impl->iterator) : kDone; }

// Gives the first boundary strictly after the offset, as preceding() gives the last one strictly
// before it. For words in "ab cd", following(2) is 3 and preceding(2) is 0. Both move the
// iterator.
std::int32_t TSTextBoundaries::following(std::int32_t offset)
{
    return _impl->iterator ? ubrk_following(_impl->iterator, offset) : kDone;
}

std::int32_t TSTextBoundaries::preceding(std::int32_t offset)
{
    return _impl->iterator ? ubrk_preceding(_impl->iterator, offset) : kDone;
}

// Meaningful only for the words kind. In "ab cd" it is true at 2, after the letters, and false at
// 3, after the space.
bool TSTextBoundaries::endsWord() const
{
    return _impl->iterator && ubrk_getRuleStatus(_impl->iterator) >= UBRK_WORD_NONE_LIMIT;
}

// Runs come in display order from left to right, while start is a logical offset. Two Hebrew
// letters followed by "ab" give the run at 2 first, then the one at 0. The first strong character
// sets the paragraph direction, left to right if there is none.
std::vector<TSBidi::Run> TSBidi::visualRuns(std::u16string_view text)
{
    std::vector<Run> runs;
    UBiDi* bidi = ubidi_open();
    if (!bidi)
        return runs;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                  UBIDI_DEFAULT_LTR, nullptr, &status);
    // A failure gives a count of zero, so the code still reaches ubidi_close().
    const std::int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    for (std::int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        Run run;
        run.leftToRight = ubidi_getVisualRun(bidi, i, &run.start, &run.length) != UBIDI_RTL;
        runs.push_back(run);
    }
    ubidi_close(bidi);
    return runs;
}
