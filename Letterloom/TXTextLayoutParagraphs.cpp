// Paragraphs of the text layer (one per line break, the break included) and
// the manual kerning by character offset.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// Units are tested one by one, so a carriage return followed by a line feed counts as two breaks
// and makes two paragraphs.
bool txIsLineBreak(char16_t c) { return c == u'\n' || c == u'\r'; }

// Kerning values closer to zero than this are treated as no kerning.
constexpr double kTxKerningEpsilon = 1e-7;

} // namespace

// A paragraph's end is exclusive, so an offset just after a line break belongs to the next
// paragraph. Offsets at or past the end of the text go to the last paragraph. An empty list
// throws, so callers that may meet one must test for it before calling.
std::size_t TXTextLayout::paragraphIndexHolding(std::uint64_t offset) const
{
    if (_paragraphStyles.empty())
        throw std::out_of_range("the text layer has no paragraph");
    for (std::size_t i = 0; i < _paragraphStyles.size(); ++i)
        if (_paragraphStyles[i]->getStart() <= offset && offset < _paragraphStyles[i]->getEnd())
            return i;
    return _paragraphStyles.size() - 1;
}

// Makes one paragraph per line break plus one, so "a\nb\nc" gives three and a _lineCount of 3.
// Starts and lengths are not set here; rebuildParagraphStyles works them out. A first paragraph
// that already exists keeps its own settings, even with applyDefaults.
void TXTextLayout::createParagraphStylesFromNewLines(bool applyDefaults)
{
    const int alignment = _alignment->getValueAsInt(kCMTimeZero);
    const int justification = _justification->getValueAsInt(kCMTimeZero);
    auto apply = [&](TXParagraphStyle& paragraph) {
        paragraph.setAlignment(alignment);
        paragraph.setJustification(justification);
    };
    if (_paragraphStyles.empty()) {
        _paragraphStyles.push_back(std::make_unique<TXParagraphStyle>(this));
        if (applyDefaults)
            apply(*_paragraphStyles.back());
    }
    _lineCount = 1;
    const std::u16string text = getString().utf16();
    for (char16_t c : text) {
        if (!txIsLineBreak(c))
            continue;
        _paragraphStyles.push_back(std::make_unique<TXParagraphStyle>(this));
        // _lineCount doubles as the index of the paragraph just added. That holds when the list
        // had at most one paragraph on entry, so longer lists should be cleared first.
        TXParagraphStyle& paragraph = *_paragraphStyles[static_cast<std::size_t>(_lineCount)];
        if (applyDefaults) {
            apply(paragraph);
        } else {
            // Without defaults, the settings pass from one paragraph to the next, so the first
            // paragraph's alignment and justification spread to the new ones.
            const TXParagraphStyle& before = *_paragraphStyles[static_cast<std::size_t>(_lineCount) - 1];
            paragraph.setAlignment(before.getAlignment());
            paragraph.setJustification(before.getJustification());
        }
        ++_lineCount;
    }
}

// Recomputes starts and lengths from the text while reusing the paragraphs in order, so their
// settings survive. For "ab\ncd" the break at 2 gives the first length 3, and the second starts at
// 3 with length 2. Needs at least one paragraph to start from.
void TXTextLayout::rebuildParagraphStyles()
{
    if (_paragraphStyles.empty())
        throw std::out_of_range("the text layer has no paragraph");
    const std::u16string text = getString().utf16();
    std::size_t index = 0;
    _paragraphStyles[0]->setStart(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!txIsLineBreak(text[i]))
            continue;
        TXParagraphStyle& current = *_paragraphStyles[index];
        current.setLength(i - current.getStart() + 1);
        // When the text has more breaks than the list has paragraphs, the new one is modelled on
        // the current one. The reference stays valid through the push_back because the list holds
        // pointers, not the paragraphs themselves.
        if (index + 1 == _paragraphStyles.size())
            _paragraphStyles.push_back(std::make_unique<TXParagraphStyle>(this, current));
        ++index;
        _paragraphStyles[index]->setStart(i + 1);
    }
    TXParagraphStyle& last = *_paragraphStyles[index];
    // Text that ends in a line break leaves a last paragraph of length 0, which gives the cursor a
    // place after the break.
    last.setLength(text.size() - last.getStart());
    // Drops the paragraphs left over from a longer text. index is below the size here, so this
    // cannot add null entries.
    _paragraphStyles.resize(index + 1);
}

// Grows one paragraph and moves the later ones; it does not split. For an inserted line break,
// updateParagraphStylesAfterNewLineInsert has to follow.
void TXTextLayout::updateParagraphStylesAfterTextInsert(std::uint64_t offset, std::uint64_t count)
{
    if (_paragraphStyles.empty())
        return;
    std::size_t chosen = _paragraphStyles.size() - 1;
    for (std::size_t i = 0; i < _paragraphStyles.size(); ++i) {
        const TXParagraphStyle& p = *_paragraphStyles[i];
        // At a boundary the later paragraph takes the text: with 0 to 6 and 6 to 11, an insert at
        // 6 goes to the second. The inclusive end in the next test is what lets an insert at 11,
        // the end of the text, find its paragraph.
        if (i + 1 < _paragraphStyles.size() && _paragraphStyles[i + 1]->getStart() == offset)
            continue;
        if (p.getStart() <= offset && offset <= p.getEnd()) {
            chosen = i;
            break;
        }
    }
    TXParagraphStyle& paragraph = *_paragraphStyles[chosen];
    paragraph.setLength(paragraph.getLength() + count);
    paragraph.dirty(true);
    paragraph.setSearchResultsStale(true);
    const auto shift = static_cast<std::int64_t>(count);
    // Later paragraphs store offsets counted from the start of the text, so start, line breaks,
    // search results, directional runs and caret indices must move by the same amount. Leaving one
    // out would make it point into the wrong characters. Their content is unchanged, so they are
    // not dirtied here.
    for (std::size_t i = chosen + 1; i < _paragraphStyles.size(); ++i) {
        TXParagraphStyle& after = *_paragraphStyles[i];
        after.setStart(after.getStart() + count);
        after.shiftLineBreaksBy(shift);
        after.adjustSearchResults(shift);
        after.shiftDirectionalRunsBy(shift);
        after.shiftCaretInsertionIndices(shift);
    }
}

// Splits the paragraph after a break at offset. Its length must already count the break, as it
// does after updateParagraphStylesAfterTextInsert. For "abcd" with a break put in at 2, the
// paragraph runs 0 to 5 on entry and becomes 0 to 3 and 3 to 5.
void TXTextLayout::updateParagraphStylesAfterNewLineInsert(std::uint64_t offset)
{
    if (_paragraphStyles.empty()) {
        _paragraphStyles.push_back(std::make_unique<TXParagraphStyle>(this));
        return;
    }
    const std::size_t index = paragraphIndexHolding(offset);
    TXParagraphStyle& paragraph = *_paragraphStyles[index];
    // Read before the paragraph is shortened below; the second half's length depends on the old
    // end.
    const std::uint64_t end = paragraph.getEnd();
    auto next = std::make_unique<TXParagraphStyle>(this, paragraph);
    next->setAlignment(paragraph.getAlignment());
    next->setJustification(paragraph.getJustification());
    next->setStart(offset + 1);
    next->setLength(end > offset + 1 ? end - (offset + 1) : 0);
    next->dirty(true);
    // The new paragraph starts out with a single run over its whole length, in the direction of
    // the paragraph it was split from, in place of any runs it took over from there.
    next->clearDirectionalRuns();
    next->pushDirectionalRun(static_cast<std::int64_t>(offset + 1), static_cast<std::int64_t>(next->getLength()),
                             !paragraph.isRightToLeft());
    next->setSearchResultsStale(true);
    paragraph.setLength(offset - paragraph.getStart() + 1);
    paragraph.dirty(true);
    paragraph.setSearchResultsStale(true);
    _paragraphStyles.insert(_paragraphStyles.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(next));
}

// Works from the paragraph ranges as they were before the deletion. The paragraph that holds the
// offset survives, keeps its settings and takes in what is left of the last one touched. In
// "ab\ncd\nef", deleting 3 characters from 1 keeps a head of 1 and a tail of 2, giving "ad\n" with
// length 3, and the last paragraph moves from 6 to 3.
void TXTextLayout::updateParagraphStylesAfterTextDelete(std::uint64_t offset, std::uint64_t count)
{
    if (_paragraphStyles.empty())
        return;
    const std::size_t i = paragraphIndexHolding(offset);
    const std::size_t j = paragraphIndexHolding(offset + count);
    if (i > j)
        return;
    TXParagraphStyle& first = *_paragraphStyles[i];
    const std::uint64_t head = offset - first.getStart();
    const std::uint64_t lastEnd = _paragraphStyles[j]->getEnd();
    // The tail is 0 when the deletion reaches the end of the last paragraph, or goes past it; the
    // test keeps the unsigned subtraction from wrapping.
    const std::uint64_t tail = lastEnd > offset + count ? lastEnd - (offset + count) : 0;
    // Removes the paragraphs after the first up to and including the last one touched. This must
    // come after lastEnd is read from that paragraph.
    if (j > i)
        _paragraphStyles.erase(_paragraphStyles.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                               _paragraphStyles.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    first.setLength(head + tail);
    first.dirty(true);
    first.setSearchResultsStale(true);
    // An emptied paragraph keeps its place in the glyph order but must no longer claim any glyphs.
    if (first.getLength() == 0)
        first.setGlyphRange(first.getFirstGlyph(), 0);
    const auto shift = -static_cast<std::int64_t>(count);
    for (const auto& paragraph : _paragraphStyles) {
        // Skips the merged paragraph and those before it. The rest start at or after the end of
        // the deleted range, so subtracting count cannot go below zero.
        if (paragraph->getStart() <= offset)
            continue;
        paragraph->setStart(paragraph->getStart() - count);
        paragraph->shiftLineBreaksBy(shift);
        paragraph->adjustSearchResults(shift);
        paragraph->shiftDirectionalRunsBy(shift);
        paragraph->shiftCaretInsertionIndices(shift);
    }
}

// The layer keeps ownership of the returned paragraph. With no paragraphs this throws instead of
// returning null.
TXParagraphStyle* TXTextLayout::getParagraphStyleContainingOffset(std::uint64_t offset) const
{
    return _paragraphStyles[paragraphIndexHolding(offset)].get();
}

TXParagraphStyle* TXTextLayout::getParagraphStyleContainingCurrentInsertionPoint() const
{
    const std::uint64_t cursor = _selection.anchor;
    // The cursor normally belongs to the character before it. In "ab\ncd" a cursor at 3 looks up
    // offset 2 and gets the first paragraph; with _cursorAtStart it looks up 3 and gets the
    // second. The test for 0 avoids wrapping below zero.
    return getParagraphStyleContainingOffset(_cursorAtStart || cursor == 0 ? cursor : cursor - 1);
}

void TXTextLayout::setAllParagraphsDirty()
{
    TxLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        paragraph->dirty(true);
    _layoutDirty = true;
}

// Marks from the first paragraph that reaches the selection's start. Unlike setAllParagraphsDirty
// it leaves _layoutDirty as it is.
void TXTextLayout::setSelectedParagraphsDirty(bool resetBoundsKey)
{
    TxLock lock(getGroupMutex());
    const std::uint32_t min = _selection.min();
    const std::uint32_t max = _selection.max();
    for (const auto& paragraph : _paragraphStyles) {
        if (paragraph->getEnd() >= min)
            paragraph->dirty(true);
        // Tested after marking, so the first paragraph that starts past the selection is dirtied
        // too before the loop ends.
        if (paragraph->getStart() > max)
            break;
    }
    if (resetBoundsKey)
        _boundsKey = KWHash128();
}

bool TXTextLayout::isAnyParagraphDirty()
{
    TxLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        if (paragraph->isDirty())
            return true;
    return false;
}

// Leaves each paragraph with one run of length 0 at its start instead of an empty list. The
// unnamed parameter has no effect.
void TXTextLayout::clearAllDirectionalRuns(bool)
{
    for (const auto& paragraph : _paragraphStyles) {
        paragraph->clearDirectionalRuns();
        paragraph->pushDirectionalRun(static_cast<std::int64_t>(paragraph->getStart()), 0,
                                      !paragraph->isRightToLeft());
    }
}

// Afterwards lookups by offset and rebuildParagraphStyles throw until a paragraph has been created
// again, for example by createParagraphStylesFromNewLines.
void TXTextLayout::clearParagraphs() { _paragraphStyles.clear(); }

void TXTextLayout::setATSUSoftLineBreaks()
{
    _softLineBreaks.clear();
    // Records the end of each paragraph but the last: 3 and 6 for "ab\ncd\nef". Writing the test
    // as i + 1 keeps an empty list from wrapping.
    for (std::size_t i = 0; i + 1 < _paragraphStyles.size(); ++i)
        _softLineBreaks.push_back(_paragraphStyles[i]->getEnd());
}

// Paragraphs must follow each other without gap or overlap, and each pair that does not counts as
// one fault. It reports and changes nothing, and it does not compare the first start or the last
// end with the text.
std::size_t TXTextLayout::checkParagraphStyles() const
{
    std::size_t faults = 0;
    for (std::size_t k = 1; k < _paragraphStyles.size(); ++k) {
        const std::uint64_t previousEnd = _paragraphStyles[k - 1]->getEnd();
        const TXParagraphStyle& p = *_paragraphStyles[k];
        if (p.getStart() == previousEnd)
            continue;
        ++faults;
        std::printf("***paragraph style %lu out of sync... previous end %lu, this start %lu end %lu***\n",
                    static_cast<unsigned long>(k), static_cast<unsigned long>(previousEnd),
                    static_cast<unsigned long>(p.getStart()), static_cast<unsigned long>(p.getEnd()));
    }
    return faults;
}

void TXTextLayout::printParagraphStyles() const
{
    // Each paragraph, then each of its laid-out lines with its measures and
    // the offset it breaks at (the last line ends the paragraph).
    for (std::size_t i = 0; i < _paragraphStyles.size(); ++i) {
        const TXParagraphStyle& p = *_paragraphStyles[i];
        const std::vector<TXLineMetrics>& lines = p.getLineMetrics();
        const std::vector<double>& widths = p.getLineWidths();
        const std::vector<std::uint64_t>& breaks = p.getLineBreaks();
        std::printf("\tparagraph %u: start %u, length %u, %u lines\n", static_cast<unsigned>(i),
                    static_cast<unsigned>(p.getStart()), static_cast<unsigned>(p.getLength()),
                    static_cast<unsigned>(lines.size()));
        for (std::size_t l = 0; l < lines.size(); ++l) {
            std::printf("\t\tascender %.2f descender %.2f width %.2f ", lines[l].ascender, lines[l].descender,
                        l < widths.size() ? widths[l] : 0.0);
            // The last line has no break of its own to print. Widths and breaks are separate
            // vectors that may be shorter than the metrics, so a missing entry prints as 0.
            if (l + 1 < lines.size())
                std::printf("break at %u\n", l < breaks.size() ? static_cast<unsigned>(breaks[l]) : 0u);
            else
                std::printf("\n");
        }
    }
}

void TXTextLayout::printTextObjects()
{
    TxLock lock(getGroupMutex());
    std::printf("textObjects (%u):\n", static_cast<unsigned>(_textObjects.size()));
    for (const auto& object : _textObjects) {
        if (!object)
            continue;
        const TXTextObject& g = *object;
        // Tab and line feed get names so that they do not upset the printed layout; other
        // characters below 0x80 print as they are, and the rest go out as UTF-8.
        if (g.uniChar == 9)
            std::printf("TAB ");
        else if (g.uniChar == 10)
            std::printf("RET ");
        else if (g.uniChar < 0x80)
            std::printf("%c ", static_cast<char>(g.uniChar));
        else
            std::printf("%s ", g.characters.toUTF8().c_str());
        const KWVector3<double> position = g.getPosition(kCMTimeInvalid);
        std::printf("(i:%u o:%u id:%u) : layout %.2f, x %.2f y %.2f; position %.2f %.2f\n", g.getID(), g.charIndex,
                    static_cast<unsigned>(g.glyphID), g.getLayoutRealPos(), g.lineOrigin[0], g.lineOrigin[1],
                    position.x, position.y);
    }
}

void TXTextLayout::printStyleInfo() const
{
    const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(3);
    const auto printColor = [&space](const TXTextStyle* style) {
        // A style that is null or has no face color prints as 0, 0, 0, the same as black. Alpha is
        // fetched but not printed.
        float r = 0, g = 0, b = 0, a = 0;
        if (style && style->getFaceColor())
            style->getFaceColor()->getColor(kCMTimeZero).getRGBA(space, r, g, b, a);
        std::cerr << r << ", " << g << ", " << b << "\n";
    };
    std::cerr << "Style runs :\n";
    for (std::size_t i = 0; i < _styleRuns.size(); ++i) {
        const TXTextStyleRun& run = *_styleRuns[i];
        std::cerr << "\tstyle run " << i << ": " << run.getOffset() << " of length " << run.getLength() << "\n";
        std::cerr << "\t\tstyle color ";
        printColor(run.getStyle().get());
    }
    std::cerr << "Styles :\n";
    for (std::size_t j = 0; j < _styleList.size(); ++j) {
        std::cerr << "\tstyle " << j << ": ";
        printColor(_styleList[j].get());
    }
}

// --- Kerning -----------------------------------------------------------------------------------------

bool TXTextLayout::canApplyKerning() const
{
    // Kerning sits between two characters, so it needs a bare cursor with one on either side: in
    // "ab" only position 1 qualifies.
    const std::uint32_t cursor = _selection.anchor;
    return _selection.empty() && cursor > 0 && cursor < getLength();
}

void TXTextLayout::setKerningAtCharOffset(double k, std::int64_t o)
{
    TxLock lock(getGroupMutex());
    if (o < 0)
        return;
    // A value of practically zero removes the entry instead of storing it. If there was none,
    // nothing has changed, and the return avoids a needless layout.
    if (-kTxKerningEpsilon < k && k < kTxKerningEpsilon) {
        if (_kernings.erase(o) == 0)
            return;
    } else {
        _kernings[o] = k;
    }
    // Only the paragraph that holds the offset is marked for layout; the list may be empty, in
    // which case the lookup would throw.
    if (!_paragraphStyles.empty())
        _paragraphStyles[paragraphIndexHolding(static_cast<std::uint64_t>(o))]->dirty(true);
    dirty();
}

double TXTextLayout::getKerningAtCharOffset(std::int64_t o)
{
    TxLock lock(getGroupMutex());
    if (o < 0)
        return 0.0;
    const auto at = _kernings.find(o);
    return at == _kernings.end() ? 0.0 : at->second;
}

void TXTextLayout::setKerningAtCursor(double k) { setKerningAtCharOffset(k, getCharacterOffsetForKerningAtCursor()); }

double TXTextLayout::getKerningAtCursor() { return getKerningAtCharOffset(getCharacterOffsetForKerningAtCursor()); }

void TXTextLayout::shiftKerningsToLeft()
{
    TxLock lock(getGroupMutex());
    // The offsets are copied first because the loop erases and inserts in the map it would
    // otherwise be walking.
    std::vector<std::int64_t> offsets;
    offsets.reserve(_kernings.size());
    for (const auto& entry : _kernings)
        offsets.push_back(entry.first);
    // Lowest first: each entry moves onto a place the one before it has
    // already left; the one at 0 has no place and goes.
    for (const std::int64_t k : offsets) {
        const auto found = _kernings.find(k);
        if (found == _kernings.end())
            continue;
        const double value = found->second;
        _kernings.erase(found);
        // An entry at 0 is passed on as -1, which the setter ignores. With entries at 0, 3 and 4,
        // the result has entries at 2 and 3. The setter takes the group mutex again, so this
        // relies on a thread being able to lock it twice.
        setKerningAtCharOffset(value, k - 1);
    }
}

// This channel belongs to the style and so concerns the text that uses it, unlike the per-offset
// values in _kernings. The pointer is valid only while the style is held elsewhere, as the local
// reference ends here.
QVChannelDouble* TXTextLayout::getKerningChannelAtCurrentInsertionPoint()
{
    const std::shared_ptr<TXTextStyle> style = getStyleAtInsertionPoint(getCursor());
    return style ? &style->getKerningChannel() : nullptr;
}

void TXTextLayout::resetKernings()
{
    TxLock lock(getGroupMutex());
    // Clears the per-offset values only; the styles' kerning channels are not touched.
    _kernings.clear();
    for (const auto& paragraph : _paragraphStyles)
        paragraph->dirty(true);
    _layoutDirty = true;
    dirty();
}

void TXTextLayout::didChangeChannelState(QVChannelBase* channel)
{
    QVLockingElement::didChangeChannelState(channel);
    // The channel is recognized by its localized name. The test for an empty list has to stay,
    // since the paragraph lookup below throws without paragraphs.
    if (!channel || channel->getName() != QVLocalizedString("Text Format Kerning") || _paragraphStyles.empty())
        return;
    getParagraphStyleContainingCurrentInsertionPoint()->dirty(true);
}
