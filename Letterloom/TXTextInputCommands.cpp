// The editing commands of the editable text layer that the text tool
// forwards: cursor movement, deletion by character and word, line breaks
// and tabs, kerning steps, word and line selection.

#include <Letterloom/TXTextInput.h>

#include <Letterloom/TXTextObject.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>

#include <algorithm>
#include <cstdio>

// Carries out the editing commands for the text: caret moves, selection changes, deletions, line
// breaks and tabs, and kerning steps. A move works out a target offset, stores it with
// setSelection and ends in finishMove, which leaves the scroll target, marks the layer dirty and
// posts the selection notification. Deletions and insertions go through deleteText and insert,
// then post the notification themselves. The flag given to finishMove is true for moves towards
// the start and false for moves towards the end. The target is capped at 0x7FFFFFFF because the
// pending scroll target is a signed 32-bit value.
void TXTextInput::finishMove(std::uint64_t target, bool flag)
{
    setPendingScrollTarget(static_cast<std::int32_t>(std::min<std::uint64_t>(target, 0x7FFFFFFF)), flag);
    dirty();
    postTextSelectionNotification();
}

// Shared by the plain line, word and up/down moves. It collapses the selection, so both ends land
// on the target; from is used only for the cursor drawing offset.
void TXTextInput::moveCaret(std::uint32_t from, std::uint32_t to, bool backward)
{
    setCursorDrawingOffset(from, to);
    setSelection(to, to);
    finishMove(to, backward);
}

void TXTextInput::notImplemented(const char* name) const
{
    std::fprintf(stderr, "TXTextInput %s NOT IMPLEMENTED\n", name);
}

// --- Left and right ------------------------------------------------------------------------------------

void TXTextInput::moveLeft()
{
    // With a selection, the caret collapses to its left edge instead of stepping. In a
    // right-to-left paragraph that edge is the higher offset: for a selection 3 to 7 the caret
    // goes to 3 in left-to-right text and to 7 in right-to-left text. Both ends are first held to
    // the length.
    const TXSelectionRange& s = getSelectionRange();
    const std::uint32_t low = std::min(s.min(), getLength());
    const std::uint32_t high = std::min(s.max(), getLength());
    const TXParagraphStyle* p = getParagraphStyleContainingCursorOffset(low);
    const std::uint32_t end = p && p->isRightToLeft() ? high : low;
    // Preset to the starting offset, so the caret stays put if leftCursorOffset leaves the value
    // alone.
    std::uint64_t to = end;
    if (s.empty())
        leftCursorOffset(end, to);
    else
        setCursorDrawingOffset(end, end);
    setSelection(static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(to));
    finishMove(to, true);
}

void TXTextInput::moveRight()
{
    // Mirror of moveLeft: a selection 3 to 7 collapses to 7, or to 3 in a right-to-left paragraph.
    // The direction is taken from the paragraph at the selection's upper end, where moveLeft asks
    // at the lower end.
    const TXSelectionRange& s = getSelectionRange();
    const std::uint32_t n = getLength();
    const TXParagraphStyle* p = getParagraphStyleContainingCursorOffset(std::min(s.max(), n));
    const std::uint32_t unlimited = p && p->isRightToLeft() ? s.min() : s.max();
    const std::uint32_t end = std::min(unlimited, n);
    std::uint64_t to = end;
    if (s.empty())
        rightCursorOffset(end, to);
    else
        setCursorDrawingOffset(unlimited, end);
    setSelection(static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(to));
    finishMove(to, false);
}

void TXTextInput::moveLeftAndModifySelection()
{
    // Only the moving end steps; the anchor is passed back unchanged, so repeated calls grow or
    // shrink the selection around it. An existing selection is not collapsed first, unlike in
    // moveLeft.
    const TXSelectionRange s = getSelectionRange();
    std::uint64_t to = s.moving;
    leftCursorOffset(std::min(s.moving, getLength()), to);
    setSelection(s.anchor, static_cast<std::uint32_t>(to));
    finishMove(to, true);
}

void TXTextInput::moveRightAndModifySelection()
{
    const TXSelectionRange s = getSelectionRange();
    std::uint64_t to = s.moving;
    rightCursorOffset(std::min(s.moving, getLength()), to);
    setSelection(s.anchor, static_cast<std::uint32_t>(to));
    finishMove(to, false);
}

// --- Up and down ---------------------------------------------------------------------------------------

std::uint32_t TXTextInput::lineAbove(std::uint32_t from)
{
    const unsigned line = getLine(from);
    // On the first line there is nothing above, so the caret goes to the start of the text.
    if (line == 0)
        return 0;
    // The position along the line picks the nearest offset in the neighbouring line: x for
    // horizontal text, y for vertical. It is measured from the given offset on each call; no
    // column is remembered between moves.
    double x = 0.0, y = 0.0;
    getCharacterParagraphPosition(from, &x, &y);
    return getClosestParagraphOffset(line - 1, isVerticalLayout() ? y : x);
}

std::uint32_t TXTextInput::lineBelow(std::uint32_t from)
{
    const std::uint32_t n = getLength();
    const std::uint32_t m = std::min(from, n);
    const unsigned line = getLine(m);
    const auto lines = static_cast<unsigned>(std::max(getLineCount(), 1));
    if (line >= lines - 1)
        return n;
    double x = 0.0, y = 0.0;
    getCharacterParagraphPosition(m, &x, &y);
    return getClosestParagraphOffset(line + 1, isVerticalLayout() ? y : x);
}

void TXTextInput::moveUp()
{
    // Starts from the anchor, not the moving end, so with a selection from anchor 2 to 20 the line
    // above is sought from offset 2. The modifying variant starts from the moving end.
    const std::uint32_t from = getSelectionRange().anchor;
    const std::uint32_t to = lineAbove(from);
    moveCaret(from, to, true);
}

void TXTextInput::moveUpAndModifySelection()
{
    const TXSelectionRange s = getSelectionRange();
    const std::uint32_t to = lineAbove(s.moving);
    setCursorDrawingOffset(s.moving, to);
    setSelection(s.anchor, to);
    finishMove(to, true);
}

void TXTextInput::moveDown()
{
    const std::uint32_t from = getSelectionRange().anchor;
    const std::uint32_t to = lineBelow(from);
    moveCaret(from, to, false);
}

void TXTextInput::moveDownAndModifySelection()
{
    const TXSelectionRange s = getSelectionRange();
    const std::uint32_t to = lineBelow(s.moving);
    setCursorDrawingOffset(s.moving, to);
    setSelection(s.anchor, to);
    finishMove(to, false);
}

// --- Document, line and word ---------------------------------------------------------------------------

void TXTextInput::moveToBeginningOfDocument()
{
    setCursorDrawingOffset(getSelectionRange().anchor, 0);
    setSelection(0, 0);
    finishMove(0, true);
}

void TXTextInput::moveToEndOfDocument()
{
    const std::uint32_t n = getLength();
    setCursorDrawingOffset(n, n);
    setSelection(n, n);
    finishMove(n, false);
}

void TXTextInput::moveToBeginningOfLine()
{
    const std::uint32_t c = getCursor();
    const std::uint32_t to = getPreviousLineOffset(c);
    moveCaret(c, to, true);
}

void TXTextInput::moveToEndOfLine()
{
    const std::uint32_t c = getCursor();
    const std::uint32_t to = getNextLineOffset(c);
    moveCaret(c, to, false);
}

void TXTextInput::moveWordLeft()
{
    const std::uint32_t c = getCursor();
    const std::uint32_t to = getPreviousWordOffset(c);
    moveCaret(c, to, true);
}

void TXTextInput::moveWordRight()
{
    const std::uint32_t c = getCursor();
    const std::uint32_t to = getNextWordOffset(c);
    moveCaret(c, to, false);
}

void TXTextInput::moveWordLeftAndModifySelection()
{
    // The moving end may pass the anchor: with anchor 6 and moving end 8, a word start at 4 gives
    // the pair 6 and 4. Code that needs ordered ends must therefore use min() and max().
    const TXSelectionRange s = getSelectionRange();
    const std::uint32_t to = getPreviousWordOffset(s.moving);
    setSelection(s.anchor, to);
    finishMove(to, true);
}

void TXTextInput::moveWordRightAndModifySelection()
{
    const TXSelectionRange s = getSelectionRange();
    const std::uint32_t to = getNextWordOffset(s.moving);
    setSelection(s.anchor, to);
    finishMove(to, false);
}

// --- Deletion and insertion ----------------------------------------------------------------------------

void TXTextInput::deleteBackward()
{
    // A selection takes precedence: it alone is removed, and the character before the cursor
    // stays.
    const std::uint32_t low = getSelectionStart(), high = getSelectionEnd();
    if (high > low) {
        deleteText(kCMTimeZero, low, high - low, true);
        postTextSelectionNotification();
        return;
    }
    const std::uint32_t c = getCursor();
    if (c == 0)
        return;
    const std::u16string s = getString().utf16();
    // One code unit is removed by default. If the unit before the cursor is no diacritical mark
    // and belongs to a glyph of several characters, the whole glyph goes: with the cursor at 5 and
    // a glyph at 3 with a count of 2, units 3 and 4 are deleted. A diacritical mark is removed
    // alone, leaving its base character.
    std::uint32_t start = c - 1, count = 1;
    if (!isDiacriticalMark(s[c - 1]))
        if (std::shared_ptr<TXTextObject> glyph = getTextObjectForCharIndex(c - 1))
            if (glyph->charCount >= 2 && glyph->charIndex < c) {
                start = glyph->charIndex;
                count = glyph->charCount;
            }
    deleteText(kCMTimeZero, start, count, true);
    postTextSelectionNotification();
}

void TXTextInput::deleteForward()
{
    const std::uint32_t low = getSelectionStart(), high = getSelectionEnd();
    if (high > low) {
        deleteText(kCMTimeZero, low, high - low, true);
        postTextSelectionNotification();
        return;
    }
    const std::uint32_t c = getCursor();
    const std::u16string s = getString().utf16();
    if (c >= s.size())
        return;
    // Same rule as deleteBackward, applied to the unit at the cursor. The start moves back to the
    // glyph's first character, so with the cursor at 4 inside a glyph covering 3 to 5, all three
    // units go, including the one before the cursor.
    std::uint32_t start = c, count = 1;
    if (!isDiacriticalMark(s[c]))
        if (std::shared_ptr<TXTextObject> glyph = getTextObjectForCharIndex(c))
            if (glyph->charCount >= 2) {
                start = glyph->charIndex;
                count = glyph->charCount;
            }
    deleteText(kCMTimeZero, start, count, true);
    postTextSelectionNotification();
}

void TXTextInput::deleteWordBackward()
{
    const std::uint32_t c = getCursor();
    const std::uint32_t w = getPreviousWordOffset(c);
    // The test skips an empty deletion and keeps the unsigned difference from wrapping. With the
    // cursor at 9 and the word start at 4, five units are deleted from 4. The notification is
    // posted even when nothing was deleted.
    if (c > w)
        deleteText(kCMTimeZero, w, c - w, true);
    postTextSelectionNotification();
}

void TXTextInput::deleteWordForward()
{
    const std::uint32_t c = getCursor();
    const std::uint32_t w = getNextWordOffset(c);
    if (w > c)
        deleteText(kCMTimeZero, c, w - c, true);
    postTextSelectionNotification();
}

void TXTextInput::insertNewline()
{
    const TXSelectionRange& s = getSelectionRange();
    // The insertion goes in at the lower end of the selection, which insert itself deletes. The
    // null style leaves the choice of run to insert. An undo step is requested unless the
    // application object exists and is hosted; with no application object it is requested.
    insert(kCMTimeZero, s.min(), KWString(u"\n"), nullptr, !(theApp && theApp->hosted), true);
    postTextSelectionNotification();
}

void TXTextInput::insertTab()
{
    const TXSelectionRange& s = getSelectionRange();
    insert(kCMTimeZero, s.min(), KWString(u"\t"), nullptr, !(theApp && theApp->hosted), true);
    postTextSelectionNotification();
}

// --- Kerning -------------------------------------------------------------------------------------------

void TXTextInput::incrementKerning()
{
    // Reads the kerning at the cursor and writes it back one higher, so repeated calls add up. The
    // document is told only when the layer is in a scene that has one, but the layer and the
    // selected paragraphs are marked in either case.
    setKerningAtCursor(getKerningAtCursor() + 1.0);
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(4);
    dirty();
    setSelectedParagraphsDirty(false);
}

void TXTextInput::decrementKerning()
{
    setKerningAtCursor(getKerningAtCursor() - 1.0);
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(4);
    dirty();
    setSelectedParagraphsDirty(false);
}

// --- Selection of words and lines ----------------------------------------------------------------------

void TXTextInput::selectWord(std::uint32_t offset, bool preferFollowing)
{
    const std::uint32_t n = getLength();
    if (n == 0) {
        setSelection(0, 0);
        return;
    }
    // Both ends start at offset, so a lookup that writes neither would leave an empty selection
    // there.
    std::uint32_t start = offset, end = offset;
    getWordBoundariesAtOffsetCoreText(getStringTokenizer(), n, std::min(offset, n), preferFollowing, &start, &end);
    setSelection(start, end);
}

void TXTextInput::selectLine(std::uint32_t offset)
{
    if (getLength() == 0) {
        setSelection(0, 0);
        return;
    }
    std::uint32_t start = 0, end = 0;
    // An offset on a line end belongs to the line before it, so the selection stops at offset and
    // leaves the line feed out. In "ab\ncd", offset 2 selects 0 to 2.
    if (isLineEnd(offset)) {
        start = getPreviousLineOffset(offset);
        end = std::min(offset, getLength());
    } else {
        // Just after a line end, offset is already the line's start; asking for the previous line
        // offset there could step back into the line before. In "ab\ncd", offset 3 selects from 3.
        start = offset > 0 && isLineEnd(offset - 1) ? offset : getPreviousLineOffset(offset);
        end = getNextLineOffset(offset);
    }
    setSelection(start, end);
}

void TXTextInput::selectWord(const KWVector2<float>& point, const QVRenderState& state, VxCamera* camera,
                             KWMatrix44Tmpl<double>* matrix)
{
    if (getLength() == 0) {
        setSelection(0, 0);
        return;
    }
    // Receives which side of the character the point fell on and is handed on as preferFollowing,
    // so a point on the leading side favours the word after the offset.
    bool leading = true;
    const auto offset = static_cast<std::uint32_t>(getOffset(point, state, &leading, camera, 0, matrix, nullptr));
    selectWord(offset, leading);
}

void TXTextInput::selectLine(const KWVector2<float>& point, const QVRenderState& state, VxCamera* camera,
                             KWMatrix44Tmpl<double>* matrix)
{
    if (getLength() == 0) {
        setSelection(0, 0);
        return;
    }
    // No side is requested, since the line is chosen from the offset alone.
    selectLine(static_cast<std::uint32_t>(getOffset(point, state, nullptr, camera, 0, matrix, nullptr)));
}

// --- Commands without behaviour ------------------------------------------------------------------------

#define TX_NOT_IMPLEMENTED(name)                                                                                       \
    void TXTextInput::name() { notImplemented(#name); }

// Each use defines a member without parameters that only reports its own name on standard error;
// text, selection and undo stay untouched. The selectLine and selectWord defined here are separate
// overloads from the working ones that take an offset or a point.
TX_NOT_IMPLEMENTED(capitalizeWord)
TX_NOT_IMPLEMENTED(centerSelectionInVisibleArea)
TX_NOT_IMPLEMENTED(changeCaseOfLetter)
TX_NOT_IMPLEMENTED(complete)
TX_NOT_IMPLEMENTED(deleteBackwardByDecomposingPreviousCharacter)
TX_NOT_IMPLEMENTED(deleteToBeginningOfLine)
TX_NOT_IMPLEMENTED(deleteToBeginningOfParagraph)
TX_NOT_IMPLEMENTED(deleteToEndOfLine)
TX_NOT_IMPLEMENTED(deleteToEndOfParagraph)
TX_NOT_IMPLEMENTED(deleteToMark)
TX_NOT_IMPLEMENTED(indent)
TX_NOT_IMPLEMENTED(insertBacktab)
TX_NOT_IMPLEMENTED(insertNewlineIgnoringFieldEditor)
TX_NOT_IMPLEMENTED(insertParagraphSeparator)
TX_NOT_IMPLEMENTED(insertTabIgnoringFieldEditor)
TX_NOT_IMPLEMENTED(lowercaseWord)
TX_NOT_IMPLEMENTED(moveWordBackward)
TX_NOT_IMPLEMENTED(moveWordBackwardAndModifySelection)
TX_NOT_IMPLEMENTED(moveWordForward)
TX_NOT_IMPLEMENTED(moveWordForwardAndModifySelection)
TX_NOT_IMPLEMENTED(pageDown)
TX_NOT_IMPLEMENTED(pageUp)
TX_NOT_IMPLEMENTED(scrollLineDown)
TX_NOT_IMPLEMENTED(scrollLineUp)
TX_NOT_IMPLEMENTED(selectLine)
TX_NOT_IMPLEMENTED(selectParagraph)
TX_NOT_IMPLEMENTED(selectToMark)
TX_NOT_IMPLEMENTED(selectWord)
TX_NOT_IMPLEMENTED(setMark)
TX_NOT_IMPLEMENTED(showContextHelp)
TX_NOT_IMPLEMENTED(swapWithMark)
TX_NOT_IMPLEMENTED(transpose)
TX_NOT_IMPLEMENTED(transposeWords)
TX_NOT_IMPLEMENTED(uppercaseWord)
TX_NOT_IMPLEMENTED(yank)

#undef TX_NOT_IMPLEMENTED
