#pragma once

#include <Letterloom/LetterloomExport.h>

#include <cstdint>
#include <vector>

class TXTextLayout;

/// A run of one writing direction inside a paragraph.
struct TXDirectionalRun {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool leftToRight = true;

    friend bool operator==(const TXDirectionalRun&, const TXDirectionalRun&) = default;
};

/// The record of one paragraph of a text layer: its character range (the
/// line break that ends it included), its alignment and justification, its
/// directional runs and what laying it out leaves (line breaks, search
/// results, caret insertion indices), and whether it must be laid out again.
///
/// So far the record keeps its range, settings, dirty state and the shifted
/// offsets; its channels, tab stops and laid-out lines come later.
class TX_EXPORT TXParagraphStyle {
public:
    explicit TXParagraphStyle(TXTextLayout* layer);
    /// A paragraph of layer with the settings of other (alignment,
    /// justification, base direction); range and layout results are not
    /// copied.
    TXParagraphStyle(TXTextLayout* layer, const TXParagraphStyle& other);

    std::uint64_t getStart() const { return _start; }
    void setStart(std::uint64_t start) { _start = start; }
    std::uint64_t getLength() const { return _length; }
    void setLength(std::uint64_t length) { _length = length; }
    std::uint64_t getEnd() const { return _start + _length; }

    int getAlignment() const { return _alignment; }
    void setAlignment(int alignment) { _alignment = alignment; }
    int getJustification() const { return _justification; }
    void setJustification(int justification) { _justification = justification; }
    bool isRightToLeft() const { return _rightToLeft; }
    void setRightToLeft(bool rightToLeft) { _rightToLeft = rightToLeft; }

    bool isDirty() const { return _dirty; }
    void dirty(bool on) { _dirty = on; }
    bool areSearchResultsStale() const { return _searchResultsStale; }
    void setSearchResultsStale(bool stale) { _searchResultsStale = stale; }

    std::uint64_t getFirstGlyph() const { return _firstGlyph; }
    std::uint64_t getGlyphCount() const { return _glyphCount; }
    void setGlyphRange(std::uint64_t first, std::uint64_t count)
    {
        _firstGlyph = first;
        _glyphCount = count;
    }

    const std::vector<TXDirectionalRun>& getDirectionalRuns() const { return _directionalRuns; }
    void clearDirectionalRuns() { _directionalRuns.clear(); }
    void pushDirectionalRun(std::int64_t start, std::int64_t length, bool leftToRight)
    {
        _directionalRuns.push_back({start, length, leftToRight});
    }
    /// The run with start <= offset < end, else (start -1, length 0, left
    /// to right).
    TXDirectionalRun directionalRunForCharacterOffset(std::int64_t offset) const;
    /// The run a cursor offset belongs to: the run that holds it, or the run
    /// that ends at it (the last such run), else the first run; a paragraph
    /// without runs answers one empty run at its start in its direction.
    TXDirectionalRun directionalRunForCursorOffset(std::int64_t offset) const;

    const std::vector<std::uint64_t>& getLineBreaks() const { return _lineBreaks; }
    void setLineBreaks(std::vector<std::uint64_t> breaks) { _lineBreaks = std::move(breaks); }
    const std::vector<std::uint64_t>& getSearchResults() const { return _searchResults; }
    void setSearchResults(std::vector<std::uint64_t> results) { _searchResults = std::move(results); }
    const std::vector<std::uint64_t>& getCaretInsertionIndices() const { return _caretIndices; }
    void setCaretInsertionIndices(std::vector<std::uint64_t> indices) { _caretIndices = std::move(indices); }

    void shiftLineBreaksBy(std::int64_t count);
    void adjustSearchResults(std::int64_t count);
    void shiftDirectionalRunsBy(std::int64_t count);
    void shiftCaretInsertionIndices(std::int64_t count);

    TXTextLayout* getLayer() const { return _layer; }

private:
    TXTextLayout* _layer;
    std::uint64_t _start = 0;
    std::uint64_t _length = 0;
    int _alignment = 0;
    int _justification = 0;
    bool _rightToLeft = false;
    bool _dirty = true;
    bool _searchResultsStale = true;
    std::uint64_t _firstGlyph = 0;
    std::uint64_t _glyphCount = 0;
    std::vector<TXDirectionalRun> _directionalRuns;
    std::vector<std::uint64_t> _lineBreaks;
    std::vector<std::uint64_t> _searchResults;
    std::vector<std::uint64_t> _caretIndices;
};
