// The text layer's string: storing it and what follows from it (grapheme
// clusters, directional runs, word numbers, the word tokenizer, the display
// string, the automatic name), the selection, the glyph selection and the
// cursor flags.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/TXWordTokenizer.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelEnum.h>
#include <runtime/Log.h>

#include <typeset/TSCharacters.h>
#include <typeset/TSTextBoundaries.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// A cluster is judged by its first code point alone, so marks that follow a space do not make it a
// non-space. The offset has to lie inside the text.
bool txClusterIsSpace(const std::u16string& text, std::int64_t at)
{
    return TXCharacterSetIsWhitespaceAndNewline(TSCharacters::codePointAt(text, static_cast<std::size_t>(at)));
}

// Ends a word for the word helpers: white space, tab or line feed.
bool txEndsWord(char16_t c) { return isCFWhiteSpace(c) || c == u'\t' || c == u'\n'; }

} // namespace

// --- The string --------------------------------------------------------------------------------------

KWString TXTextLayout::getString() const { return _string->getString(); }

std::uint32_t TXTextLayout::getLength() const { return static_cast<std::uint32_t>(_string->getString().size()); }

// The string is stored first because the indices are computed from getString(). The lock is held
// across the recompute, whose steps take it again, so the group mutex has to allow the same thread
// in more than once.
void TXTextLayout::setString(const KWString& text, bool userEdit)
{
    TxLock lock(getGroupMutex());
    _string->setString(text, userEdit, false);
    recomputeStringIndices();
    _layoutDirty = true;
}

// For a string that has already been changed elsewhere: it renews the indices but leaves
// _layoutDirty as it stands.
void TXTextLayout::didChangeString()
{
    TxLock lock(getGroupMutex());
    recomputeStringIndices();
}

// The order matters: the word numbers read the directional runs and the base direction that the
// cluster step fills in. Run the other way round, they would be numbered by the previous string's
// directions.
void TXTextLayout::recomputeStringIndices()
{
    computeComposedCharacterIndices();
    computeWordIndices();
    updateStringTokenizer();
}

// Both arguments are clamped, so no input is out of range. In a text of 5 units, start 3 and count
// 10 give the last 2 units, and a start past 5 gives an empty string.
KWString TXTextLayout::getSubString(std::uint32_t start, std::uint32_t count) const
{
    const std::u16string text = getString().utf16();
    const std::size_t from = std::min<std::size_t>(start, text.size());
    return KWString(text.substr(from, std::min<std::size_t>(count, text.size() - from)));
}

KWString TXTextLayout::getFirstLine() const
{
    const std::u16string text = getString().utf16();
    const std::size_t at = text.find(u'\n');
    // A text without a line feed, or with one as its very first unit, is returned whole.
    if (at == std::u16string::npos || at == 0)
        return KWString(text);
    return KWString(text.substr(0, at));
}

void TXTextLayout::updateDisplayString(const CMTime& time)
{
    // The string with its all-caps runs upper-cased and the sequence
    // behaviours' character offsets.
    TxLock lock(getGroupMutex());
    std::u16string display = getString().utf16();
    // Upper-casing comes first so that the offsets shift the capitals. In the other order, the
    // shifted characters would be the ones upper-cased.
    applyAllCaps(display);
    applySequenceCharacterOffsets(display, time);
    _displayString = KWString(std::move(display));
}

// Hands out the string as updateDisplayString last left it; nothing is computed here. The cast is
// there because getGroupMutex is not const.
KWString TXTextLayout::getDisplayString() const
{
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return _displayString;
}

// The paragraphs are rebuilt from the new display string before they are marked, so freshly made
// ones are marked dirty as well.
void TXTextLayout::updateDisplayStringAndAffectedState(const CMTime& time)
{
    updateDisplayString(time);
    rebuildParagraphStyles();
    TxLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        paragraph->dirty(true);
    _layoutDirty = true;
}

// Names the layer after its text unless a name was set explicitly. "Hello" followed by a line feed
// and "World" gives "Hello", the break being at 5. A break at 0, or beyond 29, does not count: the
// text is then taken whole up to 30 units and cut if longer.
void TXTextLayout::resetName()
{
    if (_nameIsExplicit)
        return;
    const std::u16string text = getString().utf16();
    KWString name;
    const std::size_t lineBreak = text.find(u'\n');
    if (text.empty()) {
        name = QVLocalizedString("Text Name");
    } else if (lineBreak != std::u16string::npos && lineBreak >= 1 && lineBreak <= 29) {
        name = KWString(text.substr(0, lineBreak));
    } else if (text.size() <= 30) {
        name = KWString(text);
    } else {
        // 31 code units, or 30 when the 31st would be the first half of a
        // surrogate pair.
        const std::size_t keep = isHighSurrogatePair(text[30]) ? 30 : 31;
        name = KWString(text.substr(0, keep));
    }
    QVLockingElement::setName(name, false);
}

// Covers Hebrew points, Arabic marks and Thai vowel and tone signs, with gaps where the blocks
// hold punctuation or full letters, such as 0x05BE. Marks of other scripts, among them the Latin
// combining accents from 0x0300, answer false.
bool TXTextLayout::isDiacriticalMark(char16_t c)
{
    return (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || (c >= 0x05C1 && c <= 0x05C2) ||
           (c >= 0x05C4 && c <= 0x05C5) || c == 0x05C7 || (c >= 0x0610 && c <= 0x061A) ||
           (c >= 0x064B && c <= 0x065E) || c == 0x0670 || c == 0x0674 || (c >= 0x06D6 && c <= 0x06DD) ||
           (c >= 0x06DF && c <= 0x06E4) || (c >= 0x06E7 && c <= 0x06E8) || (c >= 0x06EA && c <= 0x06ED) ||
           (c >= 0x0E30 && c <= 0x0E3A) || (c >= 0x0E47 && c <= 0x0E4E);
}

// --- Clusters, directions and words -------------------------------------------------------------

void TXTextLayout::computeComposedCharacterIndices()
{
    // Everything is cleared before the text is looked at, so an empty string leaves no clusters,
    // no runs and a left-to-right base.
    TxLock lock(getGroupMutex());
    _composedCharacters.clear();
    _directionalRuns.clear();
    _firstRunRightToLeft = 0;
    _composedCharacterCountIgnoringSpaces = 0;
    const std::u16string text = getString().utf16();
    const auto length = static_cast<std::int32_t>(text.size());
    if (length == 0)
        return;

    // The runs in line (display) order, left to right.
    std::vector<TXDirectionalRun> runs;
    // The runs are kept twice: the map is keyed by start offset for lookups, while the vector
    // keeps the display order that the numbering below walks through.
    for (const TSBidi::Run& run : TSBidi::visualRuns(text)) {
        const TXDirectionalRun directional{run.start, run.length, run.leftToRight};
        _directionalRuns[run.start] = directional;
        runs.push_back(directional);
    }
    // Without any run from the bidi step, the whole text counts as one left-to-right run, so the
    // clusters still get their numbers.
    if (runs.empty()) {
        _directionalRuns[0] = {0, length, true};
        runs.push_back(_directionalRuns[0]);
    }
    const auto first = _directionalRuns.find(0);
    _firstRunRightToLeft = first != _directionalRuns.end() && !first->second.leftToRight ? 1 : 0;

    // A text that starts right to left is numbered from its right end: the
    // runs are walked last to first in display order, so the first
    // character's cluster is logical (and visual) number 0. The clusters of
    // each run are visited in string order.
    TSTextBoundaries clusters(TSTextBoundaries::Kind::characters, text);
    if (_firstRunRightToLeft)
        std::reverse(runs.begin(), runs.end());
    std::uint32_t logical = 0;
    std::uint32_t nonSpace = 0;
    for (const TXDirectionalRun& run : runs) {
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
        std::int64_t at = run.start;
        const std::int64_t end = run.start + run.length;
        // Cuts the run into clusters. A boundary beyond the run's end is pulled back to it, so a
        // piece belongs to one run only. A boundary that is missing or does not advance makes the
        // rest of the run one piece, which also guarantees that the loop ends. If the iterator is
        // not valid, single code units serve as pieces.
        while (at < end) {
            std::int64_t next = clusters.isValid() ? clusters.following(static_cast<std::int32_t>(at)) : at + 1;
            if (next == TSTextBoundaries::kDone || next <= at || next > end)
                next = end;
            pieces.emplace_back(at, next - at);
            at = next;
        }
        // The spaces are counted before numbering starts, because a run numbered downward has to
        // know its highest number in advance.
        std::uint32_t spaces = 0;
        for (const auto& piece : pieces)
            spaces += txClusterIsSpace(text, piece.first) ? 1 : 0;
        const auto count = static_cast<std::uint32_t>(pieces.size());
        const std::uint32_t nonSpaceCount = count - spaces;
        // A run that goes with the base direction counts its visual numbers up, one that goes
        // against it counts down from its far end. In a left-to-right text with 3 clusters
        // followed by a right-to-left run of 4, that run gets logical 3, 4, 5, 6 and visual 6, 5,
        // 4, 3.
        const bool upward = _firstRunRightToLeft ? run.leftToRight == false : run.leftToRight;
        std::uint32_t visual = upward ? logical : logical + count - 1;
        // The inner test covers a run made of spaces alone, where 0 - 1 would wrap around in
        // unsigned arithmetic.
        std::uint32_t visualNonSpace = upward ? nonSpace : nonSpace + (nonSpaceCount ? nonSpaceCount - 1 : 0);
        for (const auto& [location, size] : pieces) {
            TXComposedCharacter cluster;
            cluster.characters = KWString(text.substr(static_cast<std::size_t>(location), static_cast<std::size_t>(size)));
            cluster.location = location;
            cluster.length = size;
            cluster.logicalIndex = logical;
            cluster.visualIndex = visual;
            // A space carries the number the next non-space will get: in "a b" the three clusters
            // are numbered 0, 1, 1.
            cluster.logicalIndexIgnoringSpaces = nonSpace;
            cluster.visualIndexIgnoringSpaces = visualNonSpace;
            cluster.rightToLeft = run.leftToRight ? 0 : 1;
            _composedCharacters[static_cast<std::uint32_t>(location)] = cluster;
            ++logical;
            // Counting down may wrap below 0 after the run's last cluster. That value is not read,
            // since the next run starts from its own.
            visual = upward ? visual + 1 : visual - 1;
            if (!txClusterIsSpace(text, location)) {
                ++nonSpace;
                visualNonSpace = upward ? visualNonSpace + 1 : visualNonSpace - 1;
            }
        }
    }
    if (!_composedCharacters.empty())
        _composedCharacterCountIgnoringSpaces = _composedCharacters.rbegin()->second.logicalIndexIgnoringSpaces + 1;
}

std::uint32_t TXTextLayout::getNumComposedCharacters() const
{
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return static_cast<std::uint32_t>(_composedCharacters.size());
}

std::uint32_t TXTextLayout::getNumComposedCharactersIgnoringSpaces() const
{
    TxLock lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return _composedCharacterCountIgnoringSpaces;
}

// The run's end is exclusive, and an offset outside all runs gives null. The pointer leads into
// _directionalRuns, so it is good only until computeComposedCharacterIndices clears the map. No
// lock is taken here: a caller that keeps the pointer should hold the group mutex, as
// computeWordIndices does.
const TXDirectionalRun* TXTextLayout::getDirectionalRun(std::int32_t offset) const
{
    const auto at = _directionalRuns.find(offset);
    if (at != _directionalRuns.end())
        return &at->second;
    for (const auto& [start, run] : _directionalRuns)
        if (run.start <= offset && offset < run.start + run.length)
            return &run;
    return nullptr;
}

// Logs the clusters of the current string for debugging. They are cut afresh from the text and not
// taken from _composedCharacters, so here a directional run's end does not split a cluster.
void TXTextLayout::dumpComposedCharacterSequences()
{
    const std::u16string text = getString().utf16();
    TSTextBoundaries clusters(TSTextBoundaries::Kind::characters, text);
    if (clusters.isValid() && !text.empty()) {
        for (std::int32_t from = clusters.first(), to = clusters.next(); to != TSTextBoundaries::kDone;
             from = to, to = clusters.next()) {
            const std::string sequence =
                KWUTF16ToUTF8(std::u16string_view(text).substr(static_cast<std::size_t>(from),
                                                               static_cast<std::size_t>(to - from)));
            // A composed sequence has no separators: its enclosing range is
            // its own.
            rt::Log::writef(rt::LogLevel::Info, "%s: range: %lu, %lu, enclosingRange: %lu, %lu", sequence.c_str(),
                            static_cast<unsigned long>(from), static_cast<unsigned long>(to - from),
                            static_cast<unsigned long>(from), static_cast<unsigned long>(to - from));
        }
    }
    rt::Log::writef(rt::LogLevel::Info, "--------");
}

// Numbers the words in the order they are read along the line. Words that go against the base
// direction are held back and numbered last to first once the direction returns. With a
// left-to-right base, the words A B, then c d right to left, then E come out as A 0, B 1, d 2, c
// 3, E 4. Code units outside words get no entry.
void TXTextLayout::computeWordIndices()
{
    TxLock lock(getGroupMutex());
    _wordIndices.clear();
    const std::u16string text = getString().utf16();
    std::int32_t counter = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> held;
    // All code units of a word share its number; the counter moves on once per word.
    auto number = [&](std::int32_t start, std::int32_t end) {
        for (std::int32_t i = start; i < end; ++i)
            _wordIndices[i] = counter;
        ++counter;
    };
    auto popHeld = [&] {
        while (!held.empty()) {
            number(held.back().first, held.back().second);
            held.pop_back();
        }
    };
    TSTextBoundaries words(TSTextBoundaries::Kind::words, text);
    if (words.isValid() && !text.empty()) {
        const bool baseLeftToRight = _firstRunRightToLeft == 0;
        // In a right-to-left text the first right-to-left word differs from this start value,
        // which sets reversing to false while nothing is held yet.
        bool previous = true; // left to right
        bool reversing = false;
        std::int32_t start = words.first();
        for (std::int32_t end = words.next(); end != TSTextBoundaries::kDone; start = end, end = words.next()) {
            // The test is about the piece that has just ended. Skipping it still moves start
            // forward, because the loop's step runs on continue too.
            if (!words.endsWord())
                continue; // white space, punctuation and other non-words
            const TXDirectionalRun* run = getDirectionalRun(start);
            const bool direction = run ? run->leftToRight : false;
            if (direction != previous)
                reversing = direction != baseLeftToRight;
            if (reversing) {
                held.emplace_back(start, end);
            } else {
                // The held words come before this one on the line, so they have to take their
                // numbers first.
                if (direction != previous)
                    popHeld();
                number(start, end);
            }
            previous = direction;
        }
    }
    // A text that ends against the base direction still has words waiting here. They have to be
    // numbered before the counter is stored as the word count.
    popHeld();
    _numWords = counter;
}

// --- Word tokens ---------------------------------------------------------------------------------------

TXWordTokenizer* TXTextLayout::getStringTokenizer()
{
    TxLock lock(getGroupMutex());
    if (!_tokenizer)
        updateStringTokenizer();
    return _tokenizer.get();
}

void TXTextLayout::updateStringTokenizer()
{
    TxLock lock(getGroupMutex());
    _tokenizer = std::make_unique<TXWordTokenizer>(getString());
}

// Finds the word at c, and on a border between words lets preferFollowing decide the side. Failure
// answers false with the empty range c to c. Either output pointer may be null.
bool TXTextLayout::getWordBoundariesAtOffsetCoreText(TXWordTokenizer* tokenizer, std::uint32_t length,
                                                      std::uint32_t c, bool preferFollowing, std::uint32_t* start,
                                                      std::uint32_t* end)
{
    TxLock lock(getGroupMutex());
    auto answer = [&](std::uint32_t first, std::uint32_t last, bool found) {
        if (start)
            *start = first;
        if (end)
            *end = last;
        return found;
    };
    if (!tokenizer)
        return answer(c, c, false);
    TXWordTokenizer::Range range = tokenizer->goToTokenAtIndex(c);
    if (range.location == TXWordTokenizer::kNotFound)
        return answer(c, c, false);
    if (range.location == c && !preferFollowing) {
        // A word starting at the offset answers the token after it, except
        // at the very start of the text.
        if (c != 0)
            range = tokenizer->advanceToNextToken();
    } else if (c < length && range.location + range.length == c && preferFollowing) {
        range = tokenizer->advanceToNextToken();
    }
    // Moving to the next token may have run off the end of the text, so the range has to be tested
    // a second time.
    if (range.location == TXWordTokenizer::kNotFound)
        return answer(c, c, false);
    return answer(static_cast<std::uint32_t>(range.location), static_cast<std::uint32_t>(range.location + range.length),
                  true);
}

// Scans back to white space or the start of the text, then steps over the unit it stopped on if
// that is a space or punctuation. In "ab cd", offset 4 stops at the space at 2 and gives 3, and
// offset 1 reaches 0 and stays there. Punctuation inside the scan does not stop it.
std::uint32_t TXTextLayout::getIndexOfFirstLetterOfWordAtOffset(std::uint32_t offset) const
{
    const std::u16string text = getString().utf16();
    if (text.empty())
        return 0;
    // The scan starts at the last unit at most.
    std::size_t at = std::min<std::size_t>(offset, text.size() - 1);
    while (at >= 1 && !txEndsWord(text[at]))
        --at;
    return static_cast<std::uint32_t>(isPunctOrAnyWhiteSpaceChar(text[at]) ? at + 1 : at);
}

// The mirror of the scan above: in "ab cd", offset 0 stops at the space at 2 and gives 1, while
// offset 3 runs to the last unit and gives 4. A closing mark is stepped over, so "ab." also gives
// 1.
std::uint32_t TXTextLayout::getIndexOfLastLetterOfWordAtOffset(std::uint32_t offset) const
{
    const std::u16string text = getString().utf16();
    if (text.empty())
        return 0;
    // The scan ends at the last unit at most.
    std::size_t at = std::min<std::size_t>(offset, text.size() - 1);
    while (at + 1 < text.size() && !txEndsWord(text[at]))
        ++at;
    return static_cast<std::uint32_t>(isPunctOrAnyWhiteSpaceChar(text[at]) && at != 0 ? at - 1 : at);
}

// --- Selection -----------------------------------------------------------------------------------------

// The selections are copied into a render's copy of the layer under its
// lock: they change under it too.
void TXTextLayout::setSelection(std::uint32_t anchor, std::uint32_t moving)
{
    TxLock lock(getGroupMutex());
    _selection = {anchor, moving};
}

// The selection is stored as given, in either order and perhaps beyond the text, and is sorted and
// clamped when read. That way it stays usable when the string gets shorter: anchor 8 and moving
// end 3 in a text of 5 give start 3, end 5 and cursor 5.
std::uint32_t TXTextLayout::getSelectionStart() const { return std::min(_selection.min(), getLength()); }

std::uint32_t TXTextLayout::getSelectionEnd() const { return std::min(_selection.max(), getLength()); }

std::uint32_t TXTextLayout::getCursor() const { return std::min(_selection.anchor, getLength()); }

KWString TXTextLayout::getSelection() const
{
    // Start and end are clamped to the same length, so the difference cannot drop below 0.
    const std::uint32_t start = getSelectionStart();
    return getSubString(start, getSelectionEnd() - start);
}

std::shared_ptr<TXTextObject> TXTextLayout::getSelectedTextObject()
{
    TxLock lock(getGroupMutex());
    // An index at or past the end of the list means that no glyph stands at the cursor, and the
    // answer is null.
    const std::size_t at = getTextObjectIterWithCharOffset(getCursor());
    return at < _textObjects.size() ? _textObjects[at] : nullptr;
}

// Selects the range between a and b, both included and in either order, and focuses a. The old
// selection is dropped even if there are no glyphs. An end that equals the length stands behind
// the last character and is pulled back onto it: in a text of 5, a 5 and b 2 focus 4 and select 2
// to 4.
void TXTextLayout::setGlyphSelection(std::uint32_t a, std::uint32_t b)
{
    TxLock lock(getGroupMutex());
    _glyphSelection.removeAll();
    if (_glyphCount == 0)
        return;
    const std::uint32_t length = getLength();
    if (a == length && a > 0)
        --a;
    if (b == length && b > 0)
        --b;
    if (a < length) {
        _focusedGlyphIndex = a;
        _glyphSelection.addChar(a);
    }
    for (std::uint32_t i = std::min(a, b); i <= std::max(a, b); ++i)
        _glyphSelection.addChar(i);
}

// Selects code units, not clusters, so both halves of a surrogate pair go in. The focused glyph
// stays as it was.
void TXTextLayout::selectAllGlyphs()
{
    TxLock lock(getGroupMutex());
    _glyphSelection.removeAll();
    const std::u16string text = getString().utf16();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isCFWhiteSpace(text[i]))
            _glyphSelection.addChar(static_cast<std::uint32_t>(i));
}

// Adds to the selection without clearing it. An offset at or past the end of the text changes
// nothing, neither focus nor selection.
void TXTextLayout::setFocusedGlyphSelection(std::uint32_t offset)
{
    if (offset >= getLength())
        return;
    TxLock lock(getGroupMutex());
    _focusedGlyphIndex = offset;
    _glyphSelection.addChar(offset);
}

void TXTextLayout::addToGlyphSelection(std::uint32_t offset)
{
    TxLock lock(getGroupMutex());
    _glyphSelection.addChar(offset);
}

void TXTextLayout::removeFromGlyphSelection(std::uint32_t offset)
{
    TxLock lock(getGroupMutex());
    _glyphSelection.removeChar(offset);
}

std::uint32_t TXTextLayout::findSelectedGlyphClosestToOffset(std::uint32_t offset) const
{
    const std::int64_t o = offset;
    const std::int64_t n = _glyphCount;
    // Offset 0 has nothing below it, so its fallback is the last glyph; other offsets fall back to
    // the first.
    std::int64_t best = o != 0 ? 0 : n - 1;
    if (o > 0) {
        std::int64_t below = -1;
        for (std::uint32_t selected : _glyphSelection.offsets())
            if (selected < offset)
                below = std::max<std::int64_t>(below, selected);
        if (below >= 0)
            best = below;
    }
    // Looks upward no farther than the distance to the best one below, and a tie goes to the upper
    // one. From offset 5 with 3 and 7 selected the answer is 7; with 3 and 8 it is 3. Offset 0 has
    // no such limit.
    for (std::int64_t j = o + 1; j < n && (o == 0 || j - o <= o - best); ++j)
        if (_glyphSelection.containsCharOffset(static_cast<std::uint32_t>(j)))
            return static_cast<std::uint32_t>(j);
    // Without glyphs, offset 0 gets here with best at -1, which would become a huge number in the
    // unsigned result.
    return static_cast<std::uint32_t>(std::max<std::int64_t>(best, 0));
}

// Adds the offset, then the rest of its word on both sides. The searches start one unit before and
// one after the offset, so a space next to it ends the word there: in "ab cd", offset 3 finds 3 on
// the left and 4 on the right, and selects both.
void TXTextLayout::glyphSelectWord(std::uint32_t offset, bool extend)
{
    TxLock lock(getGroupMutex());
    if (!extend)
        _glyphSelection.removeAll();
    _glyphSelection.addChar(offset);
    const std::uint32_t first = getIndexOfFirstLetterOfWordAtOffset(offset == 0 ? 0 : offset - 1);
    for (std::uint32_t i = first; i < offset; ++i)
        _glyphSelection.addChar(i);
    const std::uint32_t last = getIndexOfLastLetterOfWordAtOffset(offset + 1);
    for (std::uint32_t i = last; i > offset; --i)
        _glyphSelection.addChar(i);
}

// A line here is a whole paragraph, from its start up to but not including its end, however it is
// wrapped.
void TXTextLayout::glyphSelectLine(std::uint32_t offset, bool extend)
{
    if (_paragraphStyles.empty())
        return;
    const TXParagraphStyle& paragraph = *_paragraphStyles[paragraphIndexHolding(offset)];
    TxLock lock(getGroupMutex());
    if (!extend)
        _glyphSelection.removeAll();
    for (std::uint64_t i = paragraph.getStart(); i < paragraph.getEnd(); ++i)
        _glyphSelection.addChar(static_cast<std::uint32_t>(i));
}

// --- Cursor --------------------------------------------------------------------------------------------

void TXTextLayout::setCursorDrawingOffset(std::uint64_t, std::uint64_t offset)
{
    if (!getScene())
        return;
    // The directional runs are the last layout's, which a render thread may
    // be making again.
    TxLock lock(getGroupMutex());
    // Makes sure there is a paragraph, which front() and back() below depend on.
    if (_paragraphStyles.empty())
        _paragraphStyles.insert(_paragraphStyles.begin(), std::make_unique<TXParagraphStyle>(this));
    const TXParagraphStyle* paragraph = nullptr;
    // Offset 0 needs its own case: the search below asks for a start smaller than the offset,
    // which 0 can't meet.
    if (offset == 0) {
        paragraph = _paragraphStyles.front().get();
    } else {
        for (std::size_t i = 0; i < _paragraphStyles.size() && !paragraph; ++i) {
            const TXParagraphStyle& p = *_paragraphStyles[i];
            // An offset on the border of two paragraphs belongs to the later one, while the end of
            // the last paragraph stays with it. With paragraphs 0 to 6 and 6 to 10, both 6 and 10
            // give the second. An offset beyond them all falls to the last one below.
            if (p.getStart() < offset && offset <= p.getEnd())
                paragraph = offset == p.getEnd() && i + 1 < _paragraphStyles.size() ? _paragraphStyles[i + 1].get()
                                                                                    : &p;
        }
        if (!paragraph)
            paragraph = _paragraphStyles.back().get();
    }
    const auto o = static_cast<std::int64_t>(offset);
    // A paragraph the layout has not reached yet has no runs: the caret
    // stands in an empty run at its start, in its direction.
    const TXDirectionalRun run =
        paragraph->getDirectionalRuns().empty()
            ? TXDirectionalRun{static_cast<std::int64_t>(paragraph->getStart()), 0, !paragraph->isRightToLeft()}
            : paragraph->directionalRunForCursorOffset(static_cast<double>(o));
    // An empty run is treated as one unit long, so that its start and end remain distinct.
    const std::int64_t end = run.start + std::max<std::int64_t>(run.length, 1);
    // At a run's start the caret is on an edge unless the paragraph starts there too. At its end
    // it is on one if the paragraph goes on, or if the run goes against the paragraph's direction;
    // comparing leftToRight with isRightToLeft for equality is true exactly when the two differ.
    if (o == run.start)
        _caretAtRunEdge = run.start != static_cast<std::int64_t>(paragraph->getStart());
    else if (o == end)
        _caretAtRunEdge = end < static_cast<std::int64_t>(paragraph->getEnd()) ||
                          run.leftToRight == paragraph->isRightToLeft();
    else
        _caretAtRunEdge = false;
    _cursorAtStart = offset == 0;
}

// Empties the layer down to one paragraph and one style run, both of length 0. The text objects
// are released first, because glyphs refer to the style runs that are destroyed further down.
void TXTextLayout::resetState()
{
    releaseTextObjects();
    while (_paragraphStyles.size() > 1)
        _paragraphStyles.pop_back();
    if (!_paragraphStyles.empty()) {
        _paragraphStyles.front()->setStart(0);
        _paragraphStyles.front()->setLength(0);
    }
    while (_styleRuns.size() > 1) {
        // The run leaves the list before its style is removed, so removeStyle no longer finds it
        // there. The local pointer keeps the run, and with it run->style, alive until the call is
        // over. The first run keeps its style.
        std::unique_ptr<TXTextStyleRun> run = std::move(_styleRuns.back());
        _styleRuns.pop_back();
        if (run->style)
            removeStyle(run->style);
    }
    if (!_styleRuns.empty()) {
        _styleRuns.front()->start = 0;
        _styleRuns.front()->length = 0;
    }
    _markedText = false;
    resetKernings();
    // Has to come before the test of _cursorAtStart below, which it sets to true. Without a scene
    // it returns early and the flag keeps its earlier value.
    setCursorDrawingOffset(0, 0);
    _selection = {0, 0};
    if (_cursorAtStart && getLayoutMethod() == kLayoutCrawl) {
        _pendingScrollCharOffset = 0;
        _pendingScrollFlag = false;
    } else {
        _pendingScrollCharOffset = kNoPendingScroll;
        _pendingScrollFlag = true;
    }
}

KWString TXTextLayout::stripUnsupportedXMLChars(const KWString& text)
{
    return KWReplaceUnsupportedXMLChars(text, KWString());
}
