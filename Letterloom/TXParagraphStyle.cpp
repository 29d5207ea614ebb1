#include <Letterloom/TXParagraphStyle.h>

TXParagraphStyle::TXParagraphStyle(TXTextLayout* layer) : _layer(layer) {}

TXParagraphStyle::TXParagraphStyle(TXTextLayout* layer, const TXParagraphStyle& other)
    : _layer(layer),
      _alignment(other._alignment),
      _justification(other._justification),
      _rightToLeft(other._rightToLeft)
{
}

TXDirectionalRun TXParagraphStyle::directionalRunForCharacterOffset(std::int64_t offset) const
{
    for (const TXDirectionalRun& run : _directionalRuns)
        if (run.start <= offset && offset < run.start + run.length)
            return run;
    return {-1, 0, true};
}

TXDirectionalRun TXParagraphStyle::directionalRunForCursorOffset(std::int64_t offset) const
{
    if (_directionalRuns.empty())
        return {static_cast<std::int64_t>(_start), 0, !_rightToLeft};
    const TXDirectionalRun* ending = nullptr;
    for (const TXDirectionalRun& run : _directionalRuns) {
        if (run.start <= offset && offset < run.start + run.length)
            return run;
        if (run.start + run.length == offset)
            ending = &run;
    }
    return ending ? *ending : _directionalRuns.front();
}

namespace {

void txShift(std::vector<std::uint64_t>& offsets, std::int64_t count)
{
    for (std::uint64_t& offset : offsets)
        offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) + count);
}

} // namespace

void TXParagraphStyle::shiftLineBreaksBy(std::int64_t count) { txShift(_lineBreaks, count); }

void TXParagraphStyle::adjustSearchResults(std::int64_t count) { txShift(_searchResults, count); }

void TXParagraphStyle::shiftDirectionalRunsBy(std::int64_t count)
{
    for (TXDirectionalRun& run : _directionalRuns)
        run.start += count;
}

void TXParagraphStyle::shiftCaretInsertionIndices(std::int64_t count) { txShift(_caretIndices, count); }
