// The text layer's cursor movement and character queries: caret steps
// across directional runs and paragraphs, hard lines, words, and the
// glyph positions that moving up and down aim at.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Application/QVLockingGroupMutex.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <typeset/TSTypesetter.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

bool txCursorIsSpace(char16_t c) { return isCFWhiteSpace(c); }
// Word steps jump over punctuation as well as white space; the word tests further down look at
// white space alone.
bool txCursorSkipsForWord(char16_t c) { return isCFWhiteSpace(c) || isCFPunctuation(c); }

} // namespace

// --- Paragraphs ----------------------------------------------------------------------------------------

std::uint32_t TXTextLayout::getHardLine(std::uint64_t c) const
{
    // Ranges are half open. With paragraphs [0, 3) and [3, 5), offset 3 belongs to index 1. Offset
    // 5, the end of the text, matches neither and falls to the last index; without paragraphs the
    // answer is 0 too, so a caller must check for that before indexing.
    for (std::size_t i = 0; i < _paragraphStyles.size(); ++i) {
        const TXParagraphStyle& p = *_paragraphStyles[i];
        if (p.getStart() <= c && c < p.getEnd())
            return static_cast<std::uint32_t>(i);
    }
    return _paragraphStyles.empty() ? 0 : static_cast<std::uint32_t>(_paragraphStyles.size() - 1);
}

TXParagraphStyle* TXTextLayout::getParagraphStyleContainingCursorOffset(std::uint64_t c) const
{
    if (_paragraphStyles.empty())
        return nullptr;
    // Offset 0 can't pass the strict start test in the loop, so it is answered first.
    if (c == 0)
        return _paragraphStyles.front().get();
    for (std::size_t i = 0; i < _paragraphStyles.size(); ++i) {
        const TXParagraphStyle& p = *_paragraphStyles[i];
        // Here the end is included, as a caret may stand there. With [0, 3) and [3, 5), offset 3
        // ends the first paragraph and goes to the second, while offset 5 has no successor and
        // stays with the last.
        if (p.getStart() < c && c <= p.getEnd())
            return (c == p.getEnd() && i + 1 < _paragraphStyles.size()) ? _paragraphStyles[i + 1].get()
                                                                         : _paragraphStyles[i].get();
    }
    return _paragraphStyles.back().get();
}

// --- Caret steps ---------------------------------------------------------------------------------------

bool TXTextLayout::getNewCursorOffset(std::uint64_t c, std::uint64_t& out, bool leftward) const
{
    // Set up front, so a caller that gets false still holds its own offset.
    out = c;
    // The movement map and caret rows are the last layout's, which a render
    // thread may be making again.
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    if (_paragraphStyles.empty())
        return false;
    // The movement map from the caret rows the last layout left.
    TXParagraphStyle& paragraph = *_paragraphStyles[getHardLine(c)];
    if (!paragraph.getCaretMovementMap().empty())
        TXHelperFunctions::SetCaretMovementMap(paragraph, paragraph.getCaretMovementMap());
    const auto& pairs = paragraph.getCaretPositionPairs();
    const auto at = pairs.find(c);
    if (at == pairs.end())
        return false;
    // Each pair holds the visual neighbours, left in first and right in second, so in
    // mixed-direction text a step can move the offset either way.
    const std::uint64_t step = leftward ? at->second.first : at->second.second;
    // The marker means the row ends on this side. Moving on to another paragraph is left to
    // leftCursorOffset and rightCursorOffset.
    if (step == TXHelperFunctions::kNoCaretNeighbour)
        return false;
    out = step;
    return true;
}

void TXTextLayout::leftCursorOffset(std::uint64_t c, std::uint64_t& out)
{
    out = c;
    if (_paragraphStyles.empty())
        return;
    const std::uint32_t i = getHardLine(c);
    const TXParagraphStyle& p = *_paragraphStyles[i];
    std::uint64_t step = c;
    // A step that is missing or leads nowhere means the caret is at the paragraph's left edge. The
    // paragraph's direction then decides which neighbour lies there: the previous one for
    // left-to-right text, the next one for right-to-left.
    if (getNewCursorOffset(c, step, true) && step != c) {
        out = step;
    } else if (!p.isRightToLeft()) {
        if (i > 0) {
            const std::uint64_t end = _paragraphStyles[i - 1]->getEnd();
            // One before the exclusive end is the place in front of the line feed: in "ab\ncd",
            // going left from 3 gives 3 - 1 = 2. The zero test keeps the unsigned subtraction from
            // wrapping.
            out = end == 0 ? 0 : end - 1;
        }
    } else if (i + 1 < _paragraphStyles.size()) {
        out = _paragraphStyles[i + 1]->getStart();
    }
    setCursorDrawingOffset(c, out);
}

void TXTextLayout::rightCursorOffset(std::uint64_t c, std::uint64_t& out)
{
    out = c;
    if (_paragraphStyles.empty())
        return;
    const std::uint32_t i = getHardLine(c);
    const TXParagraphStyle& p = *_paragraphStyles[i];
    std::uint64_t step = c;
    const bool known = getNewCursorOffset(c, step, false);
    // A step onto the paragraph's end is not taken at once, because that offset already belongs to
    // the next paragraph. In "ab\ncd", 2 steps to 3 and lands on the second paragraph's start.
    if (known && step != c && step != p.getEnd()) {
        out = step;
    } else {
        // Kept when there is no neighbouring paragraph: in the last one, the step from 4 to 5
        // still reaches the end of the text.
        out = known ? step : c;
        if (!p.isRightToLeft()) {
            if (i + 1 < _paragraphStyles.size())
                out = _paragraphStyles[i + 1]->getStart();
        } else if (i > 0) {
            const std::uint64_t end = _paragraphStyles[i - 1]->getEnd();
            out = end == 0 ? 0 : end - 1;
        }
    }
    setCursorDrawingOffset(c, out);
}

void TXTextLayout::setCursorPosition(std::uint64_t c)
{
    // With no text, any offset collapses to 0, and the drawing offset is not set.
    if (getLength() == 0) {
        setSelection(0, 0);
        return;
    }
    setCursorDrawingOffset(c, c);
    setSelection(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c));
}

// --- Character classes ---------------------------------------------------------------------------------

bool TXTextLayout::isLineEnd(std::uint32_t c) const
{
    const std::u16string s = getString().utf16();
    // Offsets at or past the end count as line ends, so the last line needs no feed of its own.
    return c >= s.size() || s[c] == u'\n';
}

bool TXTextLayout::isLineStart(std::uint32_t c) const
{
    if (c == 0)
        return true;
    const std::u16string s = getString().utf16();
    // Offset 0 is a start even in empty text, but the offset at the very end is not, even after a
    // closing feed.
    return c < s.size() && s[c - 1] == u'\n';
}

bool TXTextLayout::isSpace(std::uint32_t c) const
{
    const std::u16string s = getString().utf16();
    return c < s.size() && txCursorIsSpace(s[c]);
}

bool TXTextLayout::isLineBreak(std::uint64_t x) const
{
    // Asks the layout's list of breaks, whereas isLineEnd and isLineStart look for line feeds in
    // the string.
    const std::uint64_t* breaks = nullptr;
    const unsigned count = getLineBreaks(&breaks);
    return isLineBreak(x, breaks, count);
}

bool TXTextLayout::isWordStart(std::uint32_t c)
{
    const std::u16string s = getString().utf16();
    if (s.empty() || c >= s.size() || txCursorIsSpace(s[c]))
        return false;
    if (c == 0 || txCursorIsSpace(s[c - 1]))
        return true;
    // Between two characters that are not spaces, the neighbours don't show a boundary, so the
    // tokenizer decides.
    return c == getWordStartOffset(c, true);
}

bool TXTextLayout::isWordEnd(std::uint32_t c)
{
    const std::u16string s = getString().utf16();
    // An end is the offset after the word, so the character before it is the one that must belong
    // to a word. In "ab cd", offset 2 is an end, as b stands before it and a space at it.
    if (c == 0 || c > s.size() || txCursorIsSpace(s[c - 1]))
        return false;
    if (c == s.size() || txCursorIsSpace(s[c]))
        return true;
    return c == getWordEndOffset(c - 1, true);
}

// --- Words and hard lines ------------------------------------------------------------------------------

std::uint32_t TXTextLayout::getWordStartOffset(std::uint32_t c, bool forward)
{
    // Both begin at c, so c itself is the answer if the lookup leaves them alone.
    std::uint32_t start = c, end = c;
    getWordBoundariesAtOffsetCoreText(getStringTokenizer(), getLength(), c, forward, &start, &end);
    return start;
}

std::uint32_t TXTextLayout::getWordEndOffset(std::uint32_t c, bool forward)
{
    std::uint32_t start = c, end = c;
    getWordBoundariesAtOffsetCoreText(getStringTokenizer(), getLength(), c, forward, &start, &end);
    return end;
}

std::uint32_t TXTextLayout::getPreviousWordOffset(std::uint32_t c)
{
    const std::u16string s = getString().utf16();
    if (c == 0 || s.empty())
        return 0;
    c = std::min<std::uint32_t>(c, static_cast<std::uint32_t>(s.size()));
    // In "ab, cd" from offset 4, the space and the comma are skipped down to 2, and the token
    // holding the b at 1 starts at 0. Without the skip, the step could stop at the comma.
    while (c > 0 && txCursorSkipsForWord(s[c - 1]))
        --c;
    if (c == 0)
        return 0;
    // The word that ends at c: the token holding the character before it.
    return std::min(c, getWordStartOffset(c - 1, true));
}

std::uint32_t TXTextLayout::getNextWordOffset(std::uint32_t c)
{
    const std::u16string s = getString().utf16();
    const auto length = static_cast<std::uint32_t>(s.size());
    if (c >= length)
        return length;
    // Goes to the end of the next word and not to its start: in "ab, cd", offset 2 skips the comma
    // and the space to 4 and then lands on 6.
    while (c < length && txCursorSkipsForWord(s[c]))
        ++c;
    if (c >= length)
        return length;
    // The maximum keeps a step forward from ending behind the place the skip has reached.
    return std::max(c, getWordEndOffset(c, true));
}

std::uint32_t TXTextLayout::getPreviousLineOffset(std::uint32_t c) const
{
    const std::u16string s = getString().utf16();
    const auto length = static_cast<std::uint32_t>(s.size());
    c = std::min(c, length);
    if (c == 0)
        return 0;
    // At the start of a line the caret has to cross the feed first, or it would find the same
    // start again. In "ab\ncd", offset 5 goes to 3, and 3 drops to 2 and goes on to 0.
    if (c < length && s[c - 1] == u'\n') {
        if (--c == 0)
            return 0;
    }
    for (; c > 0; --c)
        if (c < length && s[c - 1] == u'\n')
            return c;
    return 0;
}

std::uint32_t TXTextLayout::getNextLineOffset(std::uint32_t c) const
{
    const std::u16string s = getString().utf16();
    const auto length = static_cast<std::uint32_t>(s.size());
    if (c >= length)
        return length;
    // The mirror case: a caret standing on a feed passes it first, so repeated steps advance. In
    // "ab\ncd", 0 goes to 2, and 2 goes to the end at 5.
    if (s[c] == u'\n')
        ++c;
    for (; c < length; ++c)
        if (s[c] == u'\n')
            return c;
    return length;
}

// --- Moving up and down --------------------------------------------------------------------------------

void TXTextLayout::getCharacterParagraphPosition(std::uint32_t c, double* x, double* y) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    c = std::min(c, getLength());
    double px = 0.0, py = 0.0;
    // No glyph objects (only line feeds, or not laid out yet): the origin.
    if (!_textObjects.empty()) {
        const auto found = std::find_if(_textObjects.begin(), _textObjects.end(),
                                        [c](const auto& glyph) { return glyph && glyph->charIndex == c; });
        if (found != _textObjects.end()) {
            px = (*found)->basePosition.x;
            py = (*found)->basePosition.y;
        } else if (const auto& last = _textObjects.back()) {
            // An offset without a glyph of its own, such as the end of the text, is put after the
            // last glyph: x 40 and width 12 give 52. A negative width is ignored, so the position
            // can't move back.
            const double width = last->typographicBounds.width;
            px = last->basePosition.x + (width > 0.0 ? width : 0.0);
            py = last->basePosition.y;
        }
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}

std::uint32_t TXTextLayout::getClosestParagraphOffset(std::uint32_t line, double position) const
{
    std::uint64_t start = 0, end = 0;
    getLineOffsets(line, &start, &end);
    // An empty line has one place for the caret.
    if (start == end)
        return static_cast<std::uint32_t>(start);
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    const bool vertical = getDirectionChannel().getValueAsDouble(kCMTimeZero) != 0.0;
    auto coordinate = [vertical](const TXTextObject& glyph) {
        return vertical ? glyph.basePosition.y : glyph.basePosition.x;
    };
    const TXTextObject* last = nullptr;
    double best = 0.0;
    std::uint32_t result = static_cast<std::uint32_t>(start);
    for (const auto& glyph : _textObjects) {
        if (!glyph || glyph->charIndex < start || glyph->charIndex >= end)
            continue;
        // Distance is taken along the line, x for horizontal text and y for vertical. For glyphs
        // at 0, 10 and 20, a position of 12 gives distances 12, 2 and 8, so the middle glyph wins.
        const double distance = std::fabs(coordinate(*glyph) - position);
        if (!last || distance < best) {
            best = distance;
            result = glyph->charIndex;
            if (last && distance < 1e-7)
                return result;
        }
        last = glyph.get();
    }
    // No glyph objects on the line: its start.
    if (!last || result != last->charIndex)
        return result;
    // Past a break, the following offset belongs to the next line, so the caret stays in front of
    // the last glyph.
    if (isLineBreak(static_cast<std::uint64_t>(result) + 1))
        return result;
    const double extent = vertical ? last->typographicBounds.height : last->typographicBounds.width;
    const double far = coordinate(*last) + (extent > 0.0 ? extent : 0.0);
    // With the last glyph at 20 and 10 wide, a position of 28 is 8 from its near side and 2 from
    // its far side at 30, so the offset after the glyph is taken. Adding charCount steps over all
    // the characters the glyph stands for.
    if (best > std::fabs(far - position))
        result += last->charCount;
    return result;
}

// --- Numbering -----------------------------------------------------------------------------------------

bool RunIsLeftToRight(const TSGlyphRun& run) { return !run.rightToLeft; }

std::uint32_t TXTextLayout::getComposedCharacterIndex(std::uint32_t c) const
{
    // Held because the lookup reads the results of the last layout, which another thread may be
    // replacing.
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return getComposedCharacter(c).visualIndex;
}

std::uint32_t TXTextLayout::getComposedCharacterIndexWithoutSpaces(std::uint32_t c) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    return getComposedCharacter(c).visualIndexIgnoringSpaces;
}

std::uint32_t TXTextLayout::getCharacterOffsetForKerningAtCursor() const
{
    return getCharacterOffsetForKerningAtCursorOffset(getSelectionStart());
}

std::uint32_t TXTextLayout::getCharacterOffsetForKerningAtCursorOffset(std::uint32_t k) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    const TXComposedCharacter before = getComposedCharacter(k - 1);
    // The character before the cursor decides. In left-to-right text its own location is returned,
    // so a cursor at 3 kerns character 2; after a right-to-left character, the one at the cursor
    // is taken instead.
    if (before.rightToLeft != 0)
        return static_cast<std::uint32_t>(getComposedCharacter(k).location);
    return static_cast<std::uint32_t>(before.location);
}

std::uint32_t TXTextLayout::getLineIndex(std::uint32_t n) const
{
    const std::uint64_t* breaks = nullptr;
    const unsigned count = getLineBreaks(&breaks);
    const std::uint32_t length = getLength();
    if (length == 0 || n == 0 || count == 0)
        return 0;
    std::uint32_t lines = 0;
    for (std::uint32_t i = 1; i <= std::min(n, length); ++i)
        if (isLineBreak(i, breaks, count))
            ++lines;
    return lines;
}

std::uint32_t TXTextLayout::wordIndexToCharIndex(std::uint32_t w)
{
    const std::u16string s = getString().utf16();
    const auto length = static_cast<std::uint32_t>(s.size());
    if (length == 0)
        return 0;
    std::uint32_t i = 0, count = 0;
    for (;;) {
        // Spaces are skipped before the count is compared, so the answer is the first character of
        // a word and not the gap before it. In "ab cd", word 1 leaves the first token at 2 and
        // returns 3; an index past the last word gives the length.
        while (i < length && txCursorIsSpace(s[i]))
            ++i;
        if (count == w || i >= length)
            return i;
        std::uint32_t start = i, end = i;
        // A token that doesn't reach beyond i would keep the loop from ending.
        if (!getWordBoundariesAtOffsetCoreText(getStringTokenizer(), length, i, true, &start, &end) || end <= i)
            return i;
        ++count;
        i = end;
    }
}

std::uint32_t TXTextLayout::lineIndexToCharIndex(std::uint32_t l) const
{
    const std::uint64_t* breaks = nullptr;
    const unsigned count = getLineBreaks(&breaks);
    if (count == 0)
        return 0;
    // A line past the last is held to the last, whose start the breaks give.
    std::uint64_t start = 0;
    computeLineOffsets(std::min<unsigned>(l, count), count + 1, breaks, &start, nullptr);
    return static_cast<std::uint32_t>(start);
}

// --- Selection geometry --------------------------------------------------------------------------------

void TXTextLayout::getSelectionBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    // With marked text or no selected range, the bounds of the whole layer stand in.
    if (isMarkedText() || _selection.empty()) {
        getBounds(rect, state);
        return;
    }
    *rect = KWRect<double>(0.0, 0.0, -1.0, -1.0);
    // The glyphs' boxes in the layer's own space.
    QVRenderState local = state;
    local.setLocalOnly(true);
    QVRenderParams params(local);
    const std::uint32_t low = getSelectionStart(), high = getSelectionEnd();
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    for (const auto& glyph : _textObjects) {
        if (!glyph || glyph->charIndex < low || glyph->charIndex >= high)
            continue;
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        glyph->getTransformedImageBoundsWithStyles(bounds, params, nullptr);
        if (bounds.width < 0.0 || bounds.height < 0.0)
            continue;
        // The first box replaces the unset rectangle, whose origin at 0 would otherwise be drawn
        // into the union.
        if (rect->width < 0.0 || rect->height < 0.0) {
            *rect = bounds;
            continue;
        }
        const double x0 = std::min(rect->x, bounds.x), y0 = std::min(rect->y, bounds.y);
        const double x1 = std::max(rect->x + rect->width, bounds.x + bounds.width);
        const double y1 = std::max(rect->y + rect->height, bounds.y + bounds.height);
        *rect = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
    }
}

void TXTextLayout::getTransformedSelectionCorners(KWVector2<double>* p0, KWVector2<double>* p1, KWVector2<double>* p2,
                                                  KWVector2<double>* p3, const QVRenderState& state)
{
    KWRect<double> r(0.0, 0.0, -1.0, -1.0);
    getSelectionBounds(&r, state);
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(&m, state);
    // The plane z = 0, without the perspective division.
    auto corner = [&m](double x, double y) {
        // The fourth column holds the translation: with a scale of 2 and a shift of 10, an x of 5
        // becomes 20.
        return KWVector2<double>{m(0, 0) * x + m(0, 1) * y + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 3)};
    };
    // The order runs around the rectangle from its corner at low x and high y, with the two
    // corners at the low y last. Callers may pass null for corners they don't need.
    const KWVector2<double> corners[4] = {corner(r.x, r.y + r.height), corner(r.x + r.width, r.y + r.height),
                                          corner(r.x + r.width, r.y), corner(r.x, r.y)};
    KWVector2<double>* out[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = corners[i];
}

void TXTextLayout::getTransformedSelectionBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    KWVector2<double> p[4];
    getTransformedSelectionCorners(&p[0], &p[1], &p[2], &p[3], state);
    // A rotation or a flip can make any corner the outermost, so all four are compared to get an
    // upright rectangle.
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const KWVector2<double>& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    *rect = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
}

void TXTextLayout::getRangeRegions(const TXSelectionRange& range, QVRenderParams& params,
                                   std::vector<QVQuad3D>& quads, bool layOut)
{
    // Laying out comes before the range test, so an empty range still brings the layout up to
    // date.
    if (layOut)
        doLayout(params.getRenderState());
    const std::uint32_t low = range.min(), high = range.max();
    if (low >= high)
        return;
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    for (const auto& glyph : _textObjects) {
        if (!glyph || glyph->charIndex < low || glyph->charIndex >= high)
            continue;
        QVQuad3D quad;
        glyph->getTransformedAndFourCornerPinnedTypographicCorners(params, quad.points);
        // Quads are appended, one per glyph, and the vector is not cleared, so regions of several
        // ranges can be collected in one.
        quads.push_back(quad);
    }
}

void TXTextLayout::getHighlightRegions(QVRenderParams& params, std::vector<QVQuad3D>& quads)
{
    // No layout is run here; the quads describe the glyphs as the last layout left them.
    getRangeRegions(_selection, params, quads, false);
}

// --- Glyph access --------------------------------------------------------------------------------------

std::shared_ptr<TXTextObject> TXTextLayout::getTextObjectWithIndex(unsigned i) const
{
    std::lock_guard<QVLockingGroupMutex> lock(const_cast<TXTextLayout*>(this)->getGroupMutex());
    // An index out of range gives null. The shared pointer keeps the glyph alive for the caller
    // after the lock is released, even if a new layout drops it.
    return i < _textObjects.size() ? _textObjects[i] : nullptr;
}

std::shared_ptr<TXTextObject> TXTextLayout::getTextObjectWithCharOffset(std::uint64_t o)
{
    return TXHelperFunctions::GetTextObjectContainingCharIndex(*this, o);
}
