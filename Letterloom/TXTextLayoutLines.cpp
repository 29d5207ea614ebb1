// Paragraph and line layout on the typesetter, glyph objects, caret rows,
// kerning and tracking, line stacking and the layer's line breaks.

#include <Letterloom/TXTextLayout.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXChannelAlignment.h>
#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// Reads one child of a folder channel. The fallback answers both when the channel is not a folder
// and when the child at that index is not a value channel, so callers can index a folder without
// testing its shape first.
double childValue(QVChannelBase& folder, std::size_t index, const CMTime& time, double fallback)
{
    auto* f = dynamic_cast<QVChannelFolder*>(&folder);
    auto* c = f ? dynamic_cast<QVChannel*>(f->getChild(index)) : nullptr;
    return c ? c->getValueAsDouble(time) : fallback;
}

// A null pointer goes through the cast as null and yields 0.0, so the result of a findChannel call
// can be passed here unchecked and a set without that channel simply contributes nothing. The
// extra argument reaches the channel unchanged; callers pass a character's index there to get a
// value for that character.
double channelValue(QVChannelBase* channel, const CMTime& time, double arg = 0.0)
{
    auto* c = dynamic_cast<QVChannel*>(channel);
    return c ? c->getValueAsDouble(time, arg) : 0.0;
}

/// The PostScript name of the face a font name resolves to (empty when
/// none answers it).
KWString resolvedPostScriptName(const KWString& name)
{
    const TSFontLookup lookup = TSFontCatalog::shared().find(name);
    return lookup ? lookup.face.postScriptName : KWString();
}

// The lookup runs once per process and its answer is kept, even an empty one. Callers test for the
// empty name before comparing, since a run with an empty font name would otherwise count as emoji.
const KWString& emojiPostScriptName()
{
    static const KWString name = resolvedPostScriptName("OrvaneColorEmoji");
    return name;
}

using txglyph::unite;

/// Twice the number of UTF-16 units glyph g stands for: up to the next
/// larger string index of the run (left to right; `sorted` holds the run's
/// indices in increasing order), or from the previous glyph's index (right
/// to left, glyphs in visual order).
unsigned GetNumBytesForGlyph(const TSGlyphRun& run, std::size_t g, const std::vector<std::int64_t>& sorted)
{
    // Left to right, a run over units 0 to 5 with indices 0, 2, 2, 3 gives the first glyph 2 units
    // (4 bytes) and both glyphs at 2 one unit (2 bytes), because equal indices are skipped in the
    // search for a larger one. The glyph at 3 reaches the run's end: 2 units, 4 bytes.
    const std::int64_t v = run.stringIndices[g];
    const std::int64_t runEnd = run.range.end();
    if (run.rightToLeft) {
        // In visual order the first glyph of a right-to-left run stands for the last characters,
        // so its far edge is the run's end. Range 0 to 3 with indices 2, 1, 0 gives 3-2, 2-1 and
        // 1-0: one unit each.
        const std::int64_t other = g > 0 ? run.stringIndices[g - 1] : runEnd;
        return static_cast<unsigned>(2 * std::llabs(other - v));
    }
    // The search needs the indices sorted; the run's own order is not used here, since it need not
    // be increasing.
    const auto next = std::upper_bound(sorted.begin(), sorted.end(), v);
    const std::int64_t b = next == sorted.end() ? runEnd : std::min(*next, runEnd);
    return static_cast<unsigned>(2 * (b - v));
}

/// The PostScript name of the face a font name resolves to, remembered for
/// the process once found.
KWString cachedPostScriptName(const KWString& name)
{
    // Guards the map below. The lock is dropped during the catalog lookup, so two threads may
    // resolve the same new name at once; the second emplace then finds the key present and leaves
    // the first entry in place.
    static std::mutex mutex;
    static std::unordered_map<std::u16string, KWString> names;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto found = names.find(name.utf16()); found != names.end())
            return found->second;
    }
    KWString resolved = resolvedPostScriptName(name);
    // A name that resolves to nothing is not stored, so the next call asks the catalog again and
    // can still succeed if a face answers by then.
    if (!resolved.utf16().empty()) {
        std::lock_guard<std::mutex> lock(mutex);
        names.emplace(name.utf16(), resolved);
    }
    return resolved;
}

/// The kerning that ends a line: the kern of the character at the trailing
/// end of its last run. The typesetter keeps one run over characters of
/// different kern values, so the run's own value (its first kerned
/// character's) would count a kerning inside the line as trailing.
double getTrailingKerningWidth(const TSLine& line, const TSAttributedString& string)
{
    if (line.runs().empty())
        return 0.0;
    const TSGlyphRun& last = line.runs().back();
    if (!last.hasKern || last.range.length <= 0)
        return 0.0;
    // The trailing character is the highest index of a left-to-right run and the lowest of a
    // right-to-left one: for the range 4 to 7 it is 6 or 4.
    const std::int64_t trailing = last.rightToLeft ? last.range.location : last.range.end() - 1;
    const double kern = string.hasKern(trailing) ? string.kernAt(trailing) : 0.0;
    // A negative kern tightens the line and leaves no gap at its end, so it counts as zero
    // trailing width.
    return kern > 0.0 ? kern : 0.0;
}

/// The typesetter's tab stop for a tab: its type at time zero (a decimal
/// tab aligns left with "." ending its column) at its position.
TSTextTab TXMakeCTTextTab(const TXTabStop& tab)
{
    TSTextTab t;
    switch (tab.getTypeAsIndex()) {
    case 0:
        t.alignment = TSTabAlignment::kLeft;
        break;
    case 1:
        t.alignment = TSTabAlignment::kCenter;
        break;
    case 2:
        t.alignment = TSTabAlignment::kRight;
        break;
    case 3:
        t.columnTerminators = u".";
        t.alignment = TSTabAlignment::kLeft;
        break;
    // An unknown type still yields a usable left tab at the right position, so one bad value does
    // not lose the stop for the whole paragraph.
    default:
        std::printf("Unrecognized TXTabType\n");
        t.alignment = TSTabAlignment::kLeft;
        break;
    }
    t.location = tab.getPosition();
    return t;
}

} // namespace

// --- Kerning and tracking ------------------------------------------------------------------------

void TXTextLayout::updateKerningsAfterTextInsertion(std::int64_t a, std::int64_t n)
{
    if (n <= 0)
        return;
    // The shifted entries are gathered apart because moving them in place would run into keys not
    // yet moved: with keys 3 and 5 and n = 2, the entry at 3 would land on 5.
    std::map<std::int64_t, double> moved;
    // The character at a itself is pushed along by the inserted text, so its kerning moves too.
    // Inserting 2 units at 3 leaves key 2 alone and turns 3 into 5.
    for (auto it = _kernings.lower_bound(a); it != _kernings.end();)
        moved[it->first + n] = it->second, it = _kernings.erase(it);
    // No key can clash here: what stayed in the map lies below a, what comes back lies at a + n or
    // beyond.
    _kernings.insert(moved.begin(), moved.end());
}

// Kernings of the deleted characters are dropped and later ones move down by n. With a = 2 and n =
// 3, key 1 stays, key 3 disappears and key 6 becomes 3. It has to see the same offsets as the text
// edit itself, or kernings end up on other characters.
void TXTextLayout::updateKerningsAfterTextDeletion(std::int64_t a, std::int64_t n)
{
    if (n <= 0)
        return;
    std::map<std::int64_t, double> kept;
    for (const auto& [k, v] : _kernings) {
        if (k < a)
            kept[k] = v;
        else if (k >= a + n)
            kept[k - n] = v;
    }
    _kernings = std::move(kept);
}

// Collects the kernings inside a range, keyed from the range's start rather than the text's.
// Values are assigned, whereas getTrackingForRange adds to what it finds, so when both fill one
// map the kernings have to go in first.
void TXTextLayout::getKerningsForRange(std::int64_t location, std::int64_t length,
                                       std::map<std::int64_t, double>& spacing) const
{
    for (auto it = _kernings.lower_bound(location); it != _kernings.end() && it->first < location + length; ++it)
        spacing[it->first - location] = it->second;
}

// Adds tracking to the spacing map, one entry per composed character at its first UTF-16 unit, so
// a character made of several units is spaced once and not split inside. The amounts come from the
// layer, the character's style and the sequence channels together.
void TXTextLayout::getTrackingForRange(std::int64_t location, std::int64_t length, const CMTime& time,
                                       std::map<std::int64_t, double>& spacing) const
{
    if (_composedCharacters.empty() || location < 0)
        return;
    // The range has to begin exactly on a composed character; a start in the middle of one adds no
    // tracking at all.
    auto start = _composedCharacters.find(static_cast<std::uint32_t>(location));
    if (start == _composedCharacters.end())
        return;
    // The loop stops before this entry. When the range's end is not itself a key, the last
    // composed character takes that place and gets no tracking: with keys 0, 1 and 2 and a range
    // of 3 units from 0, entries are made for 0 and 1.
    auto end = _composedCharacters.find(static_cast<std::uint32_t>(location + length));
    if (end == _composedCharacters.end())
        end = std::prev(_composedCharacters.end());
    if (start == end)
        return;
    const double layerAbsolute = layerValue(kOldTrackingID, time);
    const double layerPercent = layerValue(kTrackingID, time);
    const int method = getLayoutMethod();
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    // Tracking follows the margin scale in the one scale-to-margins mode tested here, and just for
    // the box layouts. The inline scale applies along horizontal lines; vertical text takes the
    // block scale instead.
    double scale = 1.0;
    if (layerValue(kScaleToMarginsID, kCMTimeZero) == 1.0 &&
        (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl))
        scale = vertical ? _blockMarginScale : _inlineMarginScale;
    // The tracking channels sit in the set's Format folder.
    QVChannelBase* sequenceAbsolute = _sequenceChannels.findChannel(TXSequenceChannels::kTrackingID, 0, 0);
    QVChannelBase* sequencePercent = _sequenceChannels.findChannel(TXSequenceChannels::kTrackingPercentID, 0, 0);
    for (auto it = start; it != end; ++it) {
        const std::uint32_t i = it->first;
        TXTextStyleRun* run = getStyleRunAtCharOffset(i);
        const TXTextStyle* style = run ? run->getStyle().get() : nullptr;
        if (!style)
            continue;
        const double size = static_cast<double>(style->getSize(time));
        // The sequence channels are asked with the character's logical index, counted in composed
        // characters, so an animation that sweeps over the text gives each character its own
        // amount.
        const double q = it->second.logicalIndex;
        const double absolute = layerAbsolute + style->getOldTrackingChannel().getValueAsDouble(time) +
                                channelValue(sequenceAbsolute, time, q);
        const double relative = layerPercent + style->getTrackingChannel().getValueAsDouble(time) +
                                channelValue(sequencePercent, time, q);
        // The absolute part is a plain distance and the relative part is a fraction of the font
        // size: absolute 2, relative 0.05 and size 40 at scale 1 give 2 + 2 = 4. Adding rather
        // than assigning keeps a kerning already stored for the character.
        spacing[static_cast<std::int64_t>(i) - location] += (absolute + relative * size) * scale;
    }
}

// --- Paragraph layout ------------------------------------------------------------------------------

std::int64_t TXTextLayout::suggestLineBreak(const TSTypesetter& typesetter, std::int64_t start, std::int64_t,
                                            double width)
{
    // The unnamed argument is the paragraph's first character in the layer, which
    // doParagraphLayout supplies; this implementation needs just the paragraph-relative start and
    // the width.
    return typesetter.suggestLineBreak(start, width);
}

// Shrinks or grows the emoji of a paragraph until their common box is as tall as the capitals of
// the text around them. It works on the attributed string, so it has to run after the fonts are
// applied and before the final typesetter is built. The scale and baseline shift it stores are
// read later, when applyCTLineDataToTextObjects positions the glyphs.
void TXTextLayout::scaleEmojiRunsToCapHeight(TSAttributedString& attributed)
{
    if (emojiPostScriptName().utf16().empty())
        return;
    // The runs the fonts give: emoji stretches with the box of their
    // glyphs, and the text around them, whose font sets the cap height.
    const TSLine probe = TSTypesetter(attributed).createLine();
    std::vector<std::pair<TSRange, TSFontAttribute>> emojiRuns;
    // The negative size marks the box as empty; if no emoji run adds to it, the height test below
    // ends the method.
    KWRect<double> emojiBox{0, 0, -1, -1};
    for (const TSGlyphRun& run : probe.runs()) {
        if (run.fontPostScriptName == emojiPostScriptName()) {
            emojiRuns.emplace_back(run.range, run.font);
            unite(emojiBox, run.bounds);
        } else {
            // The last run that is not emoji wins. The member outlives the call, so a paragraph
            // holding nothing but emoji takes its cap height from text laid out earlier.
            _emojiReferenceFont = std::make_shared<const TSFontAttribute>(run.font);
        }
    }
    if (emojiRuns.empty() || !_emojiReferenceFont || emojiBox.height <= 0.0)
        return;
    const TSFontLookup lookup = TSFontCatalog::shared().find(_emojiReferenceFont->name);
    const std::shared_ptr<TSFontData> data = lookup ? TSFontData::forFace(lookup.face) : nullptr;
    // The font's cap height is scaled by size, by a thousandth and by the vertical matrix entry: a
    // cap height of 700 at size 50 with matrix entry 1 gives 35. Without font data it is zero and
    // the emoji are left as they are.
    const double capHeight =
        data ? data->metrics().capHeight * _emojiReferenceFont->size / 1000.0 * _emojiReferenceFont->matrix[3] : 0.0;
    if (capHeight <= 0.0)
        return;
    // With a cap height of 35 and an emoji box 70 high the ratio is 0.5. It multiplies the
    // existing matrix, so a scale or slant already in the font attribute is kept.
    const double ratio = capHeight / emojiBox.height;
    for (auto& [range, font] : emojiRuns) {
        // Naming the emoji face outright makes the attributed string request the very font the run
        // uses. The glyph pass therefore needs a separate test against the style's font name to
        // recognise these glyphs as substitutes.
        font.name = KWString("OrvaneColorEmoji");
        for (double& m : font.matrix)
            m *= ratio;
        attributed.setFont(range, font);
    }
    _emojiCapHeightScale = ratio;
    // The shift is in unscaled units and is multiplied by the scale where it is used. A box
    // starting at -12 with scale 0.5 gives 0.5 * 12 = 6, which lifts the scaled bottom of -6 onto
    // the baseline.
    _emojiBaselineShift = -emojiBox.y;
}

// Lays out one paragraph: builds its attributed string, typesets it, records direction runs, lines
// and caret rows on the style, and inserts the glyph objects into _textObjects. Paragraphs have to
// be laid out in order, because the glyph counts of the earlier ones decide where this one's
// objects go. Objects are inserted and none are removed, so those of a previous layout of this
// paragraph must be gone before the call.
void TXTextLayout::doLineLayout(unsigned paragraph, double width, const QVRenderState& state)
{
    TxLock lock(getGroupMutex());
    if (paragraph >= _paragraphStyles.size())
        return;
    ++_paragraphLayoutCount;
    TXParagraphStyle& style = *_paragraphStyles[paragraph];
    const CMTime& time = state.getTime();
    std::uint64_t glyphBase = 0;
    for (unsigned p = 0; p < paragraph; ++p)
        glyphBase += _paragraphStyles[p]->getGlyphCount();

    const std::u16string whole = getString().utf16();
    // Start and length are clamped to the string, so a style that reaches past the end of the text
    // covers what is left, and one that starts past the end is treated as empty.
    const std::uint64_t start = std::min<std::uint64_t>(style.getStart(), whole.size());
    const std::uint64_t length = std::min<std::uint64_t>(style.getLength(), whole.size() - start);
    // An empty paragraph still counts as one line with metrics of its own, so line stacking
    // reserves room for it. It gets a glyph range of zero length at the right base, which keeps
    // the sums for later paragraphs correct, and one empty left-to-right run so that the run list
    // is not empty.
    if (length == 0) {
        style.dirty(false);
        style.setWidth(0.0);
        style.setLineCount(1);
        style.setLineMetrics({TXLineMetrics::emptyParagraph()});
        style.setLineWidths({0.0});
        style.setAttributedString(nullptr);
        style.clearDirectionalRuns();
        style.pushDirectionalRun(static_cast<std::int64_t>(start), 0, true);
        style.setCaretPositionPair(start, 0xFFFFFFFFu, 0xFFFFFFFFu);
        style.setLineBreaks({});
        style.setGlyphRange(glyphBase, 0);
        style.getDisplayOrderIndices().clear();
        style.setCaretMovementMap({});
        return;
    }
    const std::u16string text = whole.substr(start, length);
    std::u16string display = _displayString.utf16();
    // The display string stands in for the text when both have the same length, because glyph
    // indices are used on either of them. With different lengths the offsets would no longer
    // match, so the plain text is used.
    display = display.size() == whole.size() ? display.substr(start, length) : text;

    TSAttributedString attributed(display);
    const std::vector<TXTabStop*> tabs = style.getTabs();
    if (!tabs.empty()) {
        TSParagraphAttribute paragraphAttribute;
        paragraphAttribute.defaultTabInterval = 28.0;
        for (TXTabStop* tab : tabs)
            paragraphAttribute.tabs.push_back(TXMakeCTTextTab(*tab));
        attributed.setParagraphStyle(paragraphAttribute);
    }
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    if (vertical) {
        attributed.setVerticalForms(true);
        attributed.setOrientation(2);
    }
    attributed.setLigatureLevel(0);

    // Fonts by style run, through the process's font cache.
    for (std::uint64_t offset = start; offset < start + length;) {
        TXTextStyleRun* run = getStyleRunAtCharOffset(static_cast<std::uint32_t>(offset));
        if (!run)
            break;
        // Ranges are clipped to the paragraph and then made relative to it. For a paragraph from
        // 10 to 20 and a style run from 0 to 14, the font covers 0 to 4 and the next pass starts
        // at offset 14.
        const std::uint64_t from = std::max<std::uint64_t>(run->start, offset);
        std::uint64_t to = std::min<std::uint64_t>(start + length, run->end());
        if (to <= from)
            to = start + length; // the last run answers for what no run holds
        if (const std::shared_ptr<TXTextStyle>& s = run->getStyle()) {
            const TSRange covered{static_cast<std::int64_t>(from - start), static_cast<std::int64_t>(to - from)};
            // All caps takes the paragraph's text as well as the string being styled, and handles
            // the font itself; the other branch applies one font to the whole range.
            if (s->getAllCapsChannel().getValueAsDouble(kCMTimeZero) != 0.0)
                applyAllCapsSizeToAttributedString(attributed, text, s, covered, time);
            else
                applyFontToAttributedString(attributed, s, covered, time, false);
        }
        offset = to;
    }

    // Kerning and tracking over composed characters.
    applyKerningAndTrackingToAttributedString(attributed, time, static_cast<std::uint32_t>(start),
                                              static_cast<std::uint32_t>(length));

    // This comes after the fonts and kerning are in place, since it measures the runs they
    // produce, and before the typesetter below, which would otherwise lay out the emoji at their
    // old size.
    if (scaleEmojiToCapHeight())
        scaleEmojiRunsToCapHeight(attributed);

    const TSTypesetter typesetter(attributed);
    // The unbroken line serves twice: its runs give the paragraph's writing directions, and
    // layouts without wrapping use it as their only line.
    const TSLine whole1 = typesetter.createLine();

    // Directional runs from the line's glyph runs.
    style.clearDirectionalRuns();
    // Neighbouring glyph runs of the same direction are merged, so a change of font or style does
    // not split a directional run. Offsets stay relative to the paragraph until a run is pushed,
    // when the paragraph's start is added.
    bool haveCurrent = false;
    TXDirectionalRun current;
    for (const TSGlyphRun& run : whole1.runs()) {
        const bool ltr = !run.rightToLeft;
        if (!haveCurrent) {
            current = {run.range.location, run.range.length, ltr};
            haveCurrent = true;
        } else if (current.leftToRight == ltr) {
            current.length += run.range.length;
            // Right-to-left runs arrive in visual order, so the next one begins earlier in the
            // text. Runs at 8 to 12 and then 4 to 8 merge into start 4, length 8.
            if (!ltr)
                current.start = run.range.location;
        } else {
            style.pushDirectionalRun(current.start + static_cast<std::int64_t>(start), current.length,
                                     current.leftToRight);
            current = {run.range.location, run.range.length, ltr};
        }
    }
    if (haveCurrent)
        style.pushDirectionalRun(current.start + static_cast<std::int64_t>(start), current.length, current.leftToRight);
    else
        style.pushDirectionalRun(static_cast<std::int64_t>(start), 0, true);

    const int method = getLayoutMethod();
    _newTextObjects.clear();
    // The box layouts wrap lines and build caret rows line by line. The others keep one line per
    // paragraph and compute the caret row afterwards, from the directional runs pushed above, so
    // that step cannot move ahead of them.
    if (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl) {
        doParagraphLayout(style, text, display, typesetter, width, state);
    } else {
        doTypeLayout(whole1, style, text, display, typesetter, width, state);
        computeCaretInsertionInfo(attributed, style);
    }
    // Inserting at the paragraph's glyph base keeps _textObjects in paragraph order, which is what
    // lets a style's first glyph and glyph count serve as indices into it. The clamp keeps the
    // iterator valid if the list is shorter than the counts say.
    const std::size_t at = std::min<std::size_t>(glyphBase, _textObjects.size());
    _textObjects.insert(_textObjects.begin() + static_cast<std::ptrdiff_t>(at), _newTextObjects.begin(),
                        _newTextObjects.end());
    _newTextObjects.clear();
    style.dirty(false);
}

// Breaks a paragraph into lines for the box layouts. Each pass of the loop picks a length,
// typesets and perhaps justifies the line, turns it into glyph objects, and adds one entry to the
// metrics, breaks, widths and caret rows. The four lists therefore run in parallel, one element
// per line.
void TXTextLayout::doParagraphLayout(TXParagraphStyle& style, const std::u16string& text,
                                     const std::u16string& display, const TSTypesetter& typesetter, double width,
                                     const QVRenderState& state)
{
    // The glyph pass and the caret code append to what the style holds, so data from an earlier
    // layout has to be cleared first.
    style.getDisplayOrderIndices().clear();
    style.clearLeftRightCaretPositionMaps();
    // The end of the whole text, not of this paragraph; it decides below which line escapes
    // justification.
    const std::uint64_t textEnd =
        _paragraphStyles.empty() ? 0 : _paragraphStyles.back()->getStart() + _paragraphStyles.back()->getLength();
    std::uint64_t glyphBase = 0;
    std::uint64_t characterBase = 0;
    for (const auto& p : _paragraphStyles) {
        if (p.get() == &style)
            break;
        glyphBase += p->getGlyphCount();
        characterBase += p->getLength();
    }
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    const auto paragraphLength = static_cast<std::int64_t>(text.size());
    // The host may keep every paragraph on one line, and count the white
    // space that ends a line into its width.
    const QVHostApplicationDelegateHandler* host = getHostApplicationDelegateHandler();
    // A width of zero or less means there is no box to wrap in, so the paragraph stays on one line
    // just as when the host asks for it.
    const bool breaking = width > 0.0 && !(host && host->wantsToSkipSuggestedLineBreaksInParagraphLayout());
    const bool withTrailingWhitespace = host && host->wantsToIncludeTrailingWhitespaceInParagraphLineWidth();
    const int alignment = style.getAlignment();
    // The share of free space put before the line: none for left, half for centred, all for right.
    // Alignments 4 and 5 are justified, but their unstretched last line still sits centred or
    // right; 3 falls to the default and sits left.
    double flush = 0.0;
    switch (alignment) {
    case 1:
    case 4:
        flush = 0.5;
        break;
    case 2:
    case 5:
        flush = 1.0;
        break;
    default:
        flush = 0.0;
        break;
    }

    std::vector<TXLineMetrics> metrics;
    std::vector<std::uint64_t> breaks;
    std::vector<double> lineWidths;
    std::vector<std::vector<std::uint64_t>> rows;
    double paragraphWidth = 0.0;
    std::uint64_t glyphs = 0;
    for (std::int64_t lineStart = 0; lineStart < paragraphLength;) {
        std::int64_t lineLength = breaking ? suggestLineBreak(typesetter, lineStart,
                                                              static_cast<std::int64_t>(characterBase), width)
                                           : paragraphLength - lineStart;
        // The loop must advance whatever an override answers.
        if (lineLength <= 0 || lineStart + lineLength > paragraphLength)
            lineLength = lineLength <= 0 ? std::max<std::int64_t>(typesetter.suggestLineBreak(lineStart, 0.0), 1)
                                         : paragraphLength - lineStart;
        // Breaks are absolute offsets of line ends, the paragraph's own end included. With 20
        // characters before the paragraph and a first line of 8, the entry is 28, which is also
        // where the second line starts; doMotionLayout relies on that to detect line changes.
        breaks.push_back(characterBase + static_cast<std::uint64_t>(lineStart + lineLength));
        TSLine line = typesetter.createLine({lineStart, lineLength});

        // Alignments 3 to 5 stretch every line except the one that ends the text; the last line of
        // an earlier paragraph is stretched as well. Alignment 6 stretches that final line too.
        double justification = 0.0;
        const bool endsText = style.getStart() + static_cast<std::uint64_t>(lineStart + lineLength) >= textEnd;
        if (alignment >= 3 && alignment <= 5)
            justification = endsText ? 0.0 : 1.0;
        else if (alignment == 6)
            justification = 1.0;
        // Justifying can fail, in which case the natural line is kept.
        if (width > 0.0 && justification > 0.0)
            if (auto justified = line.justified(justification, width))
                line = std::move(*justified);

        // Half of a positive trailing kern is added to the pen offset, so the gap after the last
        // character does not pull a centred line to one side: a kern of 4 and a pen offset of 30
        // give 32.
        double lineOffset =
            getTrailingKerningWidth(line, typesetter.string()) * 0.5 + line.penOffsetForFlush(flush, width);
        // In vertical text positions decrease as the line runs on, so the offset changes sign to
        // push the line the same way along its direction.
        if (vertical)
            lineOffset = -lineOffset;
        // The glyph index counts from the start of the layer: glyphs of earlier paragraphs plus
        // those of the lines already done in this one.
        metrics.push_back(applyCTLineDataToTextObjects(line, style, static_cast<std::uint32_t>(glyphBase + glyphs), text,
                                                     display, typesetter.string(), lineOffset, state));
        const double lineWidth =
            line.typographicWidth() - (withTrailingWhitespace ? 0.0 : line.trailingWhitespaceWidth());
        paragraphWidth = std::max(paragraphWidth, lineWidth);
        lineWidths.push_back(lineWidth);
        std::vector<std::uint64_t> points;
        addCaretInsertionPoints(line, style, points);
        rows.push_back(std::move(points));
        glyphs += line.glyphCount();
        lineStart += lineLength;
    }
    style.setCaretMovementMap(std::move(rows));
    style.setLineCount(static_cast<std::uint32_t>(metrics.size()));
    style.setLineMetrics(std::move(metrics));
    style.setLineBreaks(std::move(breaks));
    style.setWidth(paragraphWidth);
    style.setLineWidths(std::move(lineWidths));
    // The style gets its own copy of the typeset string, taken after the emoji were scaled, which
    // stays valid once the typesetter is gone.
    style.setAttributedString(std::make_shared<const TSAttributedString>(typesetter.string()));
    style.setGlyphRange(glyphBase, glyphs);
}

// Handles layouts without wrapping: the paragraph is one line that starts at offset zero, and
// alignment is left to getAlignmentOffsetForParagraph when the glyphs are positioned. It does not
// set the caret row; doLineLayout does that straight afterwards.
void TXTextLayout::doTypeLayout(const TSLine& line, TXParagraphStyle& style, const std::u16string& text,
                                const std::u16string& display, const TSTypesetter& typesetter, double width,
                                const QVRenderState& state)
{
    style.getDisplayOrderIndices().clear();
    // The widths are measured on the natural line, so they stay the same when alignment 6
    // stretches it below.
    const double typographic = line.typographicWidth();
    const double trailing = line.trailingWhitespaceWidth();
    const double trailingKern = getTrailingKerningWidth(line, typesetter.string());
    std::uint64_t glyphBase = 0;
    for (const auto& p : _paragraphStyles) {
        if (p.get() == &style)
            break;
        glyphBase += p->getGlyphCount();
    }
    const TSLine* used = &line;
    // Owns the stretched line while the pointer above refers to it, so it has to live as long as
    // that pointer is used. If stretching fails, the pointer stays on the natural line.
    std::optional<TSLine> justified;
    if (width > 0.0 && style.getAlignment() == 6)
        if ((justified = line.justified(1.0, width)))
            used = &*justified;
    const TXLineMetrics metrics = applyCTLineDataToTextObjects(*used, style, static_cast<std::uint32_t>(glyphBase), text,
                                                             display, typesetter.string(), 0.0, state);
    style.setLineMetrics({metrics});
    style.setLineCount(1);
    style.setLineBreaks({});
    // White space and kerning after the last visible character are taken off, so they do not shift
    // centred or right-aligned text: 120 with 6 of trailing space and 2 of kern gives 112.
    style.setWidth(typographic - trailing - trailingKern);
    style.setLineWidths({typographic - trailing - trailingKern});
    style.setAttributedString(std::make_shared<const TSAttributedString>(typesetter.string()));
    style.setGlyphRange(glyphBase, used->glyphCount());
}

// Finds a face for glyphs the requested font could not supply. A face that is not a
// TXCoreTextTypeface is rejected and the manager's backup font is tried under the same test; null
// means neither fits, and the caller then leaves the substitute font ID at 0.
std::shared_ptr<QVFontFace> TXTextLayout::getSubstituteFontFace(QVFontManagerBase* fonts, const KWString& fontName)
{
    if (!fonts)
        return nullptr;
    std::shared_ptr<QVFontFace> face = fonts->getFontFace(fontName);
    if (dynamic_cast<TXCoreTextTypeface*>(face.get()))
        return face;
    face = fonts->getFontFace(fonts->getBackupDefaultFontName());
    return dynamic_cast<TXCoreTextTypeface*>(face.get()) ? face : nullptr;
}

// Turns one typeset line into glyph objects, appended to _newTextObjects in the order of the runs,
// and returns the line's metrics. Indices from the typesetter are relative to the paragraph, while
// the objects store offsets into the whole text, so the paragraph's start is added on the way.
// Line positions along the text are fixed here; stacking the lines is left to doMotionLayout.
TXLineMetrics TXTextLayout::applyCTLineDataToTextObjects(const TSLine& line, TXParagraphStyle& style,
                                                       std::uint32_t firstGlyphIndex, const std::u16string& text,
                                                       const std::u16string& display,
                                                       const TSAttributedString& attributed, double lineOffset,
                                                       const QVRenderState&)
{
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    const auto paragraphStart = static_cast<std::uint32_t>(style.getStart());
    TXLineMetrics metrics;
    // A line without runs keeps special metrics, so it still has a height; otherwise the defaults
    // are cleared and replaced by the maxima gathered over the glyphs.
    if (line.runs().empty())
        metrics = TXLineMetrics::noGlyphs();
    else
        metrics.ascender = metrics.descender = metrics.leading = metrics.maxGlyphAdvance = 0.0;
    double maxAscent = 0.0, maxDescent = 0.0, maxLeading = 0.0, maxAdvance = 0.0;
    bool anyGlyph = false;
    TXFontManager* fonts = TXFontManager::getInstance();
    std::uint32_t glyphIndex = firstGlyphIndex;
    const bool emojiScaling = scaleEmojiToCapHeight();
    for (const TSGlyphRun& run : line.runs()) {
        // The image bounds follow the run as typeset; the line offset and the monospace shift are
        // not part of them.
        unite(metrics.imageBounds, run.bounds);
        const auto& tm = run.textMatrix;
        const TSFontAttribute* requested = attributed.fontAt(run.range.location);
        const KWString requestedName = requested ? cachedPostScriptName(requested->name) : KWString();
        // GetNumBytesForGlyph searches the indices in increasing order, so they are sorted once
        // per run here rather than for each glyph.
        std::vector<std::int64_t> sorted(run.stringIndices);
        std::sort(sorted.begin(), sorted.end());
        const KWString& actualName = run.fontPostScriptName;
        const bool emoji = !emojiPostScriptName().utf16().empty() && actualName == emojiPostScriptName();
        for (std::size_t g = 0; g < run.glyphCount(); ++g) {
            const auto i = static_cast<std::uint32_t>(run.stringIndices[g]);
            const std::uint32_t charCount = GetNumBytesForGlyph(run, g, sorted) / 2;
            const double w = run.advances[g][0];
            const double ascent = run.ascent;
            // Leading is counted into the descent, so the stored descender already includes the
            // line gap and stacking code must not add the leading again.
            const double descent = run.descent + run.leading;
            const double leading = run.leading;
            // The glyph's own kerning: one run may hold characters of
            // different kern values.
            const double kern = run.hasKern && attributed.hasKern(i) ? attributed.kernAt(i) : 0.0;
            // A positive kern widens the advance; it is kept apart so that the largest advance
            // below reflects the glyph and not the spacing after it.
            const double k = kern > 0.0 ? kern : 0.0;
            const double px = run.positions[g][0], py = run.positions[g][1];
            // The run's text matrix is applied to the glyph position, translation included, so
            // slanted or scaled fonts place their glyphs where the transformed run would.
            const double x = tm[0] * px + tm[2] * py + tm[4];
            double y = tm[1] * px + tm[3] * py + tm[5];
            // Scaled emoji are raised so that the bottom of their common box meets the baseline;
            // both values come from scaleEmojiRunsToCapHeight.
            if (emoji && emojiScaling)
                y += _emojiCapHeightScale * _emojiBaselineShift;

            auto object = std::make_shared<TXTextObject>(this, glyphIndex);
            _newTextObjects.push_back(object);
            ++glyphIndex;
            const std::uint32_t charIndex = paragraphStart + i;
            TXTextStyleRun* styleRun = getStyleRunAtCharOffset(charIndex);
            object->setStyleRun(styleRun);
            object->setGlyphID(run.glyphs[g]);
            object->advance = w;
            object->setUniChar(i < display.size() ? display[i] : 0);
            // The case is read from the text itself, whereas the stored character comes from the
            // display string, so a difference between the two does not change the answer.
            object->isLowercase = i < text.size() && TXCharacterSetIsLowercase(text[i]);
            object->charCount = charCount;
            object->charIndex = charIndex;
            // Finds the composed character the glyph belongs to, which may start before the
            // glyph's own index. With clusters at 0, 1 and 4, character 3 finds 4 as the next one
            // and steps back to 1.
            if (auto cluster = _composedCharacters.upper_bound(charIndex); cluster != _composedCharacters.begin())
                object->composedCharacter = std::prev(cluster)->second;
            object->characters = KWString(display.substr(std::min<std::size_t>(i, display.size()), charCount));
            object->dirty();
            // When several glyphs share a character index, the last one laid out is the one found
            // through this map.
            _textObjectForCharIndex[charIndex] = object;

            const KWRect<double> box = run.glyphBounds[g];
            double m = 0.0;
            const TXTextStyle* runStyle = styleRun ? styleRun->getStyle().get() : nullptr;
            if (runStyle && !vertical && runStyle->getMonospaceChannel().getValueAsDouble(kCMTimeZero) != 0.0)
                m = w * 0.5 - box.x - (box.x + box.width) * 0.5;
            if (!vertical) {
                object->setLayoutRealPos(x + lineOffset + m);
                object->lineOrigin[0] = object->layoutRealPos;
                object->lineOrigin[1] = y;
            } else {
                const auto& vt = run.verticalTranslations.size() > g ? run.verticalTranslations[g]
                                                                     : std::array<double, 2>{0.0, 0.0};
                // A vertical line runs towards negative positions, so the distance along the
                // typeset line is subtracted; the glyph's vertical translation, put through the
                // font matrix, is added to it.
                object->setLayoutRealPos((vt[0] * tm[0] + vt[1] * tm[2]) - x + lineOffset);
            }
            style.getDisplayOrderIndices().push_back(charIndex);

            // A substitute font when the glyph does not come from the face
            // its style asked for.
            bool substitute = false;
            // A face other than the requested one means the typesetter fell back. The second test
            // covers scaled emoji, whose requested name was rewritten to the emoji font: there the
            // style's own font name decides.
            if (!requestedName.utf16().empty() && requestedName != actualName)
                substitute = true;
            else if (emoji && !(runStyle && cachedPostScriptName(runStyle->getFontName()) == actualName))
                substitute = true;
            object->setSubstituteFontID(0);
            if (substitute) {
                // The name is recorded even when no usable face turns up, so an object can name a
                // substitute font while its ID is still 0.
                object->substituteFontName = actualName;
                std::shared_ptr<QVFontFace> face = getSubstituteFontFace(fonts, actualName);
                if (auto* typeface = dynamic_cast<TXCoreTextTypeface*>(face.get())) {
                    object->substituteFace = face;
                    object->setSubstituteFontID(typeface->getFontID());
                }
            }
            object->setIsEmoji(emoji);

            if (!vertical) {
                // The monospace shift moved the glyph's origin by m, so the cell starts at -m and
                // stays where the pen put it.
                object->typographicBounds = {-m, -descent, w, ascent + descent};
                object->glyphBounds = {box.x + m, box.y, box.width, box.height};
            } else {
                // In vertical text the cell is centred on the column and hangs below the origin:
                // ascent 30, descent 10 and advance 40 give x from -20 to 20 and y from -40 to 0.
                object->typographicBounds = {-(ascent + descent) * 0.5, -w, ascent + descent, w};
                if (object->isWhiteSpace || object->uniChar == u'\n')
                    object->glyphBounds = {0, 0, w, w};
                else
                    object->glyphBounds = {box.y, -(box.x + box.width), box.height, box.width};
            }
            // Index 0 is the paragraph's first character, so its run decides the base direction,
            // and later lines of the paragraph do not touch it.
            if (i == 0)
                style.setBaseDirection(run.rightToLeft ? 1 : 0);
            maxAscent = std::max(maxAscent, ascent);
            maxDescent = std::max(maxDescent, descent);
            maxLeading = std::max(maxLeading, leading);
            maxAdvance = std::max(maxAdvance, w - k);
            anyGlyph = true;
        }
    }
    if (anyGlyph) {
        metrics.ascender = maxAscent;
        // Descender and leading are stored as negative values, so a line's height is ascender
        // minus descender: 30 and -10 give 40.
        metrics.descender = -maxDescent;
        metrics.leading = -maxLeading;
        metrics.maxGlyphAdvance = maxAdvance;
    }
    return metrics;
}

// --- Caret rows ------------------------------------------------------------------------------------

namespace {

// One edge of a character as met in the caret enumeration. The index is absolute in the text, and
// -1 marks a side to which no character has been assigned.
struct CaretSlot {
    std::int64_t index = -1;
    bool leftToRight = false;
    bool sameAsParagraph = false;
    bool leading = false;
};

// A caret position seen from both sides: the character whose right edge is there and the one whose
// left edge is there. At the two ends of a line one side stays unset.
struct CaretEntry {
    CaretSlot left;
    CaretSlot right;
};

/// The insertion points of one line from its caret entries: a is the
/// line's absolute start, n its length.
void caretPoints(const std::vector<CaretEntry>& entries, bool paragraphLTR, std::uint64_t a, std::uint64_t n,
                 bool endsWithBreak, std::vector<std::uint64_t>& points)
{
    // Points come out from left to right as seen on the line. For a line at 10 with 4 characters
    // and no break, a left-to-right paragraph gives 10, 11, 12, 13, 14 and a right-to-left one 14,
    // 13, 12, 11, 10. The outermost entries have just one character beside them, so the line's own
    // start and end are used there. After a break the end is left out, because that offset belongs
    // to the start of the next line.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const CaretEntry& entry = entries[e];
        if (e == 0) {
            if (paragraphLTR)
                points.push_back(a);
            else if (!endsWithBreak)
                points.push_back(a + n);
            continue;
        }
        if (e + 1 == entries.size()) {
            if (paragraphLTR) {
                if (!endsWithBreak)
                    points.push_back(a + n);
            } else {
                points.push_back(a);
            }
            continue;
        }
        const CaretSlot& l = entry.left;
        const CaretSlot& r = entry.right;
        // Where the direction changes, one screen position matches two text offsets. The character
        // that runs with the paragraph decides: the offset is the one at its edge that touches the
        // caret.
        if (l.leftToRight != r.leftToRight) {
            if (paragraphLTR)
                points.push_back(l.sameAsParagraph ? static_cast<std::uint64_t>(l.index + 1)
                                                   : static_cast<std::uint64_t>(r.index));
            else
                points.push_back(l.sameAsParagraph ? static_cast<std::uint64_t>(l.index)
                                                   : static_cast<std::uint64_t>(r.index + 1));
        } else if (l.leftToRight) {
            // Within left-to-right text the caret stands after the character on its left; in
            // right-to-left text, below, it stands after the one on its right, since that one
            // comes earlier in the text.
            points.push_back(static_cast<std::uint64_t>(l.index + 1));
        } else {
            points.push_back(static_cast<std::uint64_t>(r.index + 1));
        }
    }
}

// Pairs the edges reported by the line into caret positions. The first edge stands alone, then
// each right edge joins the left edge of its neighbour, and the last is alone again: 3 characters
// report 6 edges and give 4 entries. This depends on the edges being reported in visual order.
template <typename Direction>
std::vector<CaretEntry> caretEntries(const TSLine& line, std::int64_t paragraphStart, bool paragraphLTR,
                                     Direction&& leftToRightAt)
{
    std::vector<CaretEntry> entries(1);
    bool toggle = false;
    line.enumerateCaretOffsets([&](std::int64_t index, bool leading) {
        // The flag is false for the first edge, which therefore fills the entry made above; after
        // that a new entry is started at every second edge.
        if (toggle)
            entries.emplace_back();
        toggle = !toggle;
        const bool ltr = leftToRightAt(index);
        CaretSlot slot{paragraphStart + index, ltr, ltr == paragraphLTR, leading};
        // The trailing edge of a left-to-right character and the leading edge of a right-to-left
        // one are both right edges, so the character lies to the left of the caret.
        if ((ltr && !leading) || (!ltr && leading))
            entries.back().left = slot;
        else
            entries.back().right = slot;
    });
    return entries;
}

} // namespace

// Builds the caret row of one wrapped line, reading directions from that line's runs.
// computeCaretInsertionInfo does the same for layouts with a single line, but from the style's
// directional runs.
void TXTextLayout::addCaretInsertionPoints(const TSLine& line, TXParagraphStyle& style,
                                           std::vector<std::uint64_t>& points)
{
    const bool paragraphLTR = !style.isRightToLeft();
    const auto start = static_cast<std::int64_t>(style.getStart());
    auto direction = [&](std::int64_t index) {
        for (const TSGlyphRun& run : line.runs())
            if (index >= run.range.location && index < run.range.end())
                return !run.rightToLeft;
        return false;
    };
    const std::vector<CaretEntry> entries = caretEntries(line, start, paragraphLTR, direction);
    const std::u16string& whole = _displayString.utf16();
    const std::uint64_t last = style.getStart() + style.getLength();
    // A line counts as ending in a break when the paragraph ends with a line feed or when more of
    // the paragraph follows. In both cases the offset after the line is the start of the next one
    // and would otherwise appear in two rows.
    const bool endsWithBreak = (style.getLength() > 0 && last <= whole.size() && whole[last - 1] == u'\n') ||
                               line.range().end() < static_cast<std::int64_t>(style.getLength());
    caretPoints(entries, paragraphLTR, style.getStart() + static_cast<std::uint64_t>(line.range().location),
                static_cast<std::uint64_t>(line.range().length), endsWithBreak, points);
}

// Makes a copy for measuring carets in which fonts have one size and no transform and kerning is
// gone, so the order of the character edges does not depend on the sizes, matrices or spacing
// applied to the text.
TSAttributedString CreateAttributedStringCopyForCaretInsertionInfo(const TSAttributedString& attributed)
{
    TSAttributedString copy = attributed;
    const std::int64_t length = copy.length();
    copy.clearKern({0, length});
    for (std::int64_t at = 0; at < length;) {
        // Font ranges are read from the original, since the copy's fonts are being replaced as the
        // loop goes.
        const TSRange range = attributed.effectiveFontRange(at);
        if (const TSFontAttribute* font = attributed.fontAt(at)) {
            TSFontAttribute measuring = *font;
            measuring.size = 72.0;
            measuring.matrix = {1.0, 0.0, 0.0, 1.0};
            copy.setFont(range, measuring);
        }
        // Moves on by at least one character, so an empty font range cannot stall the loop.
        at = std::max(range.end(), at + 1);
    }
    return copy;
}

// Gives a paragraph on one line its single caret row. The paragraph's directional runs must
// already be set for the current text, because the direction of each character is looked up there.
void TXTextLayout::computeCaretInsertionInfo(const TSAttributedString& attributed, TXParagraphStyle& style)
{
    const TSTypesetter measuring(CreateAttributedStringCopyForCaretInsertionInfo(attributed));
    const TSLine line = measuring.createLine();
    const bool paragraphLTR = !style.isRightToLeft();
    const auto start = static_cast<std::int64_t>(style.getStart());
    auto direction = [&](std::int64_t index) {
        return style.directionalRunForCharacterOffset(start + index).leftToRight;
    };
    const std::vector<CaretEntry> entries = caretEntries(line, start, paragraphLTR, direction);
    const std::u16string text = getSubString(static_cast<std::uint32_t>(style.getStart()),
                                             static_cast<std::uint32_t>(style.getLength())).utf16();
    const bool endsWithBreak = !text.empty() && text.back() == u'\n';
    std::vector<std::uint64_t> points;
    caretPoints(entries, paragraphLTR, style.getStart(), static_cast<std::uint64_t>(line.range().length),
                endsWithBreak, points);
    style.setCaretMovementMap({std::move(points)});
}

// --- Line stacking ---------------------------------------------------------------------------------

int TXTextLayout::doMotionLayout(const QVRenderState& state)
{
    // Methods called below, such as getAlignmentOffset, take the same group lock again, so it has
    // to allow a second lock by the thread that holds it.
    TxLock lock(getGroupMutex());
    const CMTime& time = state.getTime();
    const double layerSpacing = layerValue(kLineSpacingID, time);
    const int method = getLayoutMethod();
    const bool crawl = method == kLayoutCrawl;
    const bool scrollOrCrawl = method == kLayoutScroll || crawl;
    const double scroll = getEnableScroll() ? getScrollPositionInPixels() : 0.0;
    // The stack is the offset of the current line across the text and falls from line to line.
    // Scrolling is folded into it from the start; in a crawl, scrolling runs along the line
    // instead and is added to each glyph below.
    double stack = crawl ? 0.0 : scroll;
    double lineExtra = 0.0, paragraphExtra = 0.0;
    // Without scrolling, the credit spacing can widen the layout: mode 1 adds it between all
    // lines, mode 2 just between paragraphs.
    if (!getEnableScroll()) {
        const double credit = layerValue(kCreditScrollLineSpacingID, kCMTimeZero);
        if (getAdaptiveLineSpacingMode() == 1)
            lineExtra = credit;
        else if (getAdaptiveLineSpacingMode() == 2)
            paragraphExtra = credit;
    }
    const bool flattened = isFlattened();
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;

    double alignX = 0.0, alignY = 0.0;
    getAlignmentOffset(alignX, alignY, state);

    std::vector<std::size_t> order(_paragraphStyles.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // A crawl puts paragraphs side by side, so when the first one reads right to left the order is
    // reversed and the first paragraph ends up furthest along.
    if (crawl && !_paragraphStyles.empty() && _paragraphStyles.front()->isRightToLeft())
        std::reverse(order.begin(), order.end());

    TXTimeGlyphPropertiesMap::GlyphMap& glyphs = timeGlyphPropertiesMap()->glyphPropertiesMap(time);
    // The glyph map for this time may come from a longer text; entries past the current glyph
    // count are removed, and the rest start again from a zero position.
    glyphs.erase(glyphs.lower_bound(static_cast<std::uint32_t>(_textObjects.size())), glyphs.end());
    for (std::uint32_t g = 0; g < _textObjects.size(); ++g)
        glyphs[g].position = {};
    QVChannelBase* sequenceBaseline = _sequenceChannels.findChannel(TXSequenceChannels::kBaselineID, 0, 0);
    double previousAdvance = 0.0, previousDescender = 0.0, widthsBefore = 0.0;
    bool first = true;
    for (std::size_t p : order) {
        TXParagraphStyle& style = *_paragraphStyles[p];
        const double spacing = style.getLineSpacingChannel().getValueAsDouble(time);
        const std::vector<TXLineMetrics>& lines = style.getLineMetrics();
        const std::vector<std::uint64_t>& breaks = style.getLineBreaks();
        std::size_t line = 0;
        // The offset at which the paragraph's second line begins. A paragraph with one line gets a
        // placeholder that the line-count test in the glyph loop keeps from being used.
        std::uint64_t nextBreak = style.getLineCount() >= 2 && !breaks.empty() ? breaks[0] : style.getStart();
        if (!first && !lines.empty()) {
            // Moves from the last line of the previous paragraph to the first of this one, with
            // the spacing of the previous paragraph. A previous advance of 5, an ascender of 30
            // and a descender of -10 lower the stack by 5 + 40 = 45. Vertical text uses the widest
            // glyph advance instead.
            stack -= previousAdvance + lineExtra + paragraphExtra;
            stack -= vertical ? lines.front().maxGlyphAdvance : lines.front().ascender - previousDescender;
        }
        const double lineAdvance = (spacing + layerSpacing) * _blockMarginScale * getBothMarginScale(time);
        double ax = 0.0, ay = 0.0, cx = 0.0, cy = 0.0;
        const int alignment = style.getAlignment();
        // The second call asks where the paragraph would sit if it were centred. The difference is
        // stored with each glyph as its alignment offset, which is why it is zero for centred
        // text.
        getAlignmentOffsetForParagraph(&style, &ax, &ay, alignment, method, alignX, alignY);
        if (alignment != 1)
            getAlignmentOffsetForParagraph(&style, &cx, &cy, 1, method, alignX, alignY);
        // The widths of the paragraphs already placed push this one along the row, to the right
        // or, in vertical text, downwards.
        if (crawl) {
            if (vertical)
                ay -= widthsBefore;
            else
                ax += widthsBefore;
        }
        const std::size_t from = style.getFirstGlyph();
        const std::size_t to = std::min<std::size_t>(_textObjects.size(), from + style.getGlyphCount());
        const TXTextStyleRun* previousRun = nullptr;
        double styleBaseline = 0.0;
        KWVector3<double> offset;
        for (std::size_t g = from; g < to; ++g) {
            TXTextObject& object = *_textObjects[g];
            const std::uint32_t c = object.charIndex;
            // Style values are fetched again just where the style run changes. The style's
            // baseline is thus read once, for the first glyph of the stretch, while the sequence
            // baseline is read for each glyph.
            if (g == from || object.styleRun != previousRun) {
                previousRun = object.styleRun;
                const TXTextStyle* s = object.styleRun ? object.styleRun->getStyle().get() : nullptr;
                styleBaseline = s && !scrollOrCrawl ? s->getBaselineChannel().getValueAsDouble(time, c) : 0.0;
                offset = s ? KWVector3<double>{childValue(s->getOffsetChannel(), 0, time, 0.0),
                                               childValue(s->getOffsetChannel(), 1, time, 0.0),
                                               childValue(s->getOffsetChannel(), 2, time, 0.0)}
                           : KWVector3<double>{};
            }
            // Sequence behaviours raise or lower each character on its own.
            const double baseline = styleBaseline + channelValue(sequenceBaseline, time, c);
            double x = 0.0, y = 0.0, z = 0.0;
            if (!vertical) {
                x = object.layoutRealPos + ax;
                y = baseline + ay;
            } else {
                x = ax - baseline;
                y = object.layoutRealPos + ay;
            }
            if (!scrollOrCrawl) {
                x += offset.x;
                y += offset.y;
                z = flattened ? 0.0 : offset.z;
            }
            if (style.getLineCount() >= 2 && c >= nextBreak && nextBreak != 0xFFFFFFFFu && line + 1 < lines.size()) {
                ++line;
                nextBreak = line + 1 < style.getLineCount() && line < breaks.size() ? breaks[line] : 0xFFFFFFFFu;
                // The distance between two baselines is the new line's ascender minus the old
                // line's descender, both already in the metrics, plus the spacing.
                stack -= lines[line].ascender - lines[line - 1].descender + lineAdvance + lineExtra;
            }
            double X = 0.0, Y = 0.0;
            if (crawl && !vertical) {
                X = x + scroll, Y = y;
                object.linePosition = {object.layoutRealPos + ax, stack, 0.0};
            } else if (crawl) {
                X = x, Y = y + scroll;
                object.linePosition = {stack, y, 0.0};
            } else if (!vertical) {
                X = x, Y = y + stack;
                // The line position describes the layout without scrolling, so the scroll folded
                // into the stack is taken out again. The crawl branches do not add it in the first
                // place.
                object.linePosition = {object.layoutRealPos + ax, stack - scroll, 0.0};
            } else {
                X = x + stack, Y = y;
                object.linePosition = {stack - scroll, y, 0.0};
            }
            // The map keeps the position for this time, the object its base position; other motion
            // is then applied on top of the same starting point, and a rotation left from a
            // simulation is cleared.
            glyphs[static_cast<std::uint32_t>(g)].position = {X, Y, z};
            object.basePosition = {X, Y, z};
            object.simulationRotation = {};
            object.alignmentOffset[0] = alignment != 1 ? ax - cx : 0.0;
            object.alignmentOffset[1] = alignment != 1 ? ay - cy : 0.0;
        }
        previousAdvance = lineAdvance;
        previousDescender = lines.empty() ? 0.0 : lines.back().descender;
        widthsBefore += style.getWidth();
        first = false;
    }
    return 0;
}

void TXTextLayout::getTypographicBox(KWBox<double>* box, const QVRenderState& state, bool withAlignmentOffset)
{
    TxLock lock(getGroupMutex());
    // With no text the caller's box is left as it was, so it should be initialised before the
    // call.
    if (!box || getLength() == 0)
        return;
    const CMTime& time = state.getTime();
    const int method = getLayoutMethod();
    KWBox<double> result;
    const TXParagraphStyle* depthOf = nullptr;
    double frontZ = 0.0, backZ = 0.0;
    forEachLineRect(time, [&](const TXParagraphStyle& paragraph, const KWRect<double>& line) {
        // Lines of one paragraph come in succession, so the depth is worked out when the paragraph
        // changes and reused for its other lines.
        if (depthOf != &paragraph) {
            // The depth of the paragraph: the front and back faces of its
            // glyphs (extruded text stands out of the plane). Each character
            // counts through the first glyph that holds it.
            depthOf = &paragraph;
            frontZ = 0.0, backZ = 3.4028234663852886e38;
            const std::uint64_t start = paragraph.getStart(), end = start + paragraph.getLength();
            // Marks the characters already accounted for. When two glyphs stand for the same
            // character, the second brings nothing new and its faces do not affect the depth.
            std::vector<bool> held(paragraph.getLength(), false);
            const std::size_t glyphEnd =
                std::min<std::size_t>(_textObjects.size(), paragraph.getFirstGlyph() + paragraph.getGlyphCount());
            for (std::size_t g = paragraph.getFirstGlyph(); g < glyphEnd; ++g) {
                const std::shared_ptr<TXTextObject>& object = _textObjects[g];
                if (!object || object->charIndex >= end || object->charIndex + std::uint64_t(object->charCount) <= start)
                    continue;
                bool holdsNew = false;
                for (std::uint64_t c = std::max<std::uint64_t>(object->charIndex, start);
                     c < std::min<std::uint64_t>(object->charIndex + std::uint64_t(object->charCount), end); ++c)
                    if (!held[c - start])
                        held[c - start] = true, holdsNew = true;
                if (!holdsNew)
                    continue;
                double front = 0.0, back = 0.0;
                object->getFacePositionsInLocalSpace(time, &front, &back);
                frontZ = std::max(frontZ, front);
                backZ = std::min(backZ, back);
            }
        }
        // No characters: an empty z range.
        const KWBox<double> piece{line.x, line.x + line.width, line.y, line.y + line.height, backZ, frontZ};
        // An empty result is replaced rather than united, because its zero corners would otherwise
        // stretch the box to the origin.
        if (result.isEmpty())
            result = piece;
        else if (!piece.isEmpty())
            result = {std::min(result.minX, piece.minX), std::max(result.maxX, piece.maxX),
                      std::min(result.minY, piece.minY), std::max(result.maxY, piece.maxY),
                      std::min(result.minZ, piece.minZ), std::max(result.maxZ, piece.maxZ)};
    });
    *box = result;
    // The offset depends on the margins, so it is applied once they are cached for the current
    // method; layouts outside the three box methods get none.
    if (withAlignmentOffset && marginsInitializedForMethod(method)) {
        double ax = 0.0, ay = 0.0;
        getAlignmentOffset(ax, ay, state);
        box->minX += ax, box->maxX += ax;
        box->minY += ay, box->maxY += ay;
    }
}

// Tells whether the margins of a box layout are ready for use. Other methods have no margin entry
// here and answer false, which also switches off the alignment offset in the bounds.
bool TXTextLayout::marginsInitializedForMethod(int method) const
{
    return (method == kLayoutParagraph && _marginsCached[kParagraphMargins].cached) ||
           (method == kLayoutScroll && _marginsCached[kScrollMargins].cached) ||
           (method == kLayoutCrawl && _marginsCached[kCrawlMargins].cached);
}

// Flattens the breaks of the paragraphs into one list for the layer: wrapped lines first, then the
// paragraph's end, except after the last paragraph. If the first paragraph has lines ending at 8
// and 15 and the second has one line, the list is 8, 15 and the line count 3. It has to run again
// after a paragraph was laid out, since the lookups below read just this list.
void TXTextLayout::updateLineBreaks()
{
    TxLock lock(getGroupMutex());
    _lineBreaks.clear();
    for (std::size_t p = 0; p < _paragraphStyles.size(); ++p) {
        const TXParagraphStyle& style = *_paragraphStyles[p];
        if (style.getLineCount() > 1) {
            const auto& breaks = style.getLineBreaks();
            // The last line's end is left out of this loop because the paragraph's end is added
            // below; with both, the line would be counted twice.
            for (std::uint32_t l = 0; l + 1 < style.getLineCount(); ++l)
                _lineBreaks.push_back(l < breaks.size() ? breaks[l] : 0);
        }
        if (p + 1 < _paragraphStyles.size())
            _lineBreaks.push_back(style.getEnd());
    }
    _lineCount = static_cast<std::int32_t>(_lineBreaks.size() + 1);
}

// Lists the ends of the paragraphs alone, so wrapping has no influence on the breaks. The last
// paragraph adds none, as in updateLineBreaks.
void TXTextLayout::updateLineBreaksByHardLine()
{
    TxLock lock(getGroupMutex());
    _lineBreaks.clear();
    for (std::size_t p = 0; p + 1 < _paragraphStyles.size(); ++p)
        _lineBreaks.push_back(_paragraphStyles[p]->getEnd());
}

// The pointer refers to the layout's own list and is valid until the breaks are next updated;
// callers must not free it. It is null when there are no breaks.
unsigned TXTextLayout::getLineBreaks(const std::uint64_t** out) const
{
    if (!out)
        return 0;
    *out = _lineBreaks.empty() ? nullptr : _lineBreaks.data();
    return static_cast<unsigned>(_lineBreaks.size());
}

bool TXTextLayout::isLineBreak(std::uint64_t offset, const std::uint64_t* breaks, unsigned count)
{
    if (!breaks)
        return false;
    return std::find(breaks, breaks + count, offset) != breaks + count;
}

std::uint64_t TXTextLayout::getLineOffset(long line) const
{
    if (line <= 0 || _lineBreaks.empty() || static_cast<std::size_t>(line) > _lineBreaks.size())
        return 0;
    return _lineBreaks[static_cast<std::size_t>(line - 1)];
}

void TXTextLayout::computeLineOffsets(unsigned line, unsigned lineCount, const std::uint64_t* breaks,
                                      std::uint64_t* start, std::uint64_t* end) const
{
    std::uint64_t s = 0, e = getLength();
    if (breaks) {
        if (line == 0) {
            e = breaks[0];
        } else {
            s = breaks[line - 1];
            e = line + 1 == lineCount ? getLength() : breaks[line];
        }
    }
    if (start)
        *start = s;
    if (end)
        *end = e;
}

void TXTextLayout::getLineOffsets(unsigned line, std::uint64_t* start, std::uint64_t* end) const
{
    // Handles what computeLineOffsets cannot: no breaks at all gives the whole text, and a line
    // past the end gets the range of the last line.
    if (_lineBreaks.empty() || line > _lineBreaks.size()) {
        if (start)
            *start = _lineBreaks.empty() || line == 0 ? 0 : _lineBreaks.back();
        if (end)
            *end = getLength();
        return;
    }
    computeLineOffsets(line, static_cast<unsigned>(_lineBreaks.size() + 1), _lineBreaks.data(), start, end);
}

unsigned TXTextLayout::getLine(std::uint64_t offset) const
{
    if (_lineCount <= 1)
        return 0;
    for (unsigned i = 0; i + 1 < static_cast<unsigned>(_lineCount); ++i) {
        std::uint64_t s = 0, e = 0;
        getLineOffsets(i, &s, &e);
        if (offset >= s && offset < e)
            return i;
    }
    return static_cast<unsigned>(_lineCount - 1);
}

// --- Typographic bounds and alignment offsets ------------------------------------------------------

void TXTextLayout::getTypographicBounds(KWRect<double>* rect, const QVRenderState& state, bool applyAlignmentOffset,
                                        bool)
{
    TxLock lock(getGroupMutex());
    if (!rect || getLength() == 0)
        return;
    // A text ending in a line feed reaches down to its empty last line.
    KWRect<double> result{0.0, 0.0, -1.0, -1.0};
    forEachLineRect(state.getTime(), [&](const TXParagraphStyle&, const KWRect<double>& piece) {
        // The negative size marks that no line was met yet, so the first rectangle is taken as it
        // is instead of being united with the origin.
        if (result.width < 0.0 || result.height < 0.0) {
            result = piece;
        } else {
            const double x0 = std::min(result.x, piece.x), y0 = std::min(result.y, piece.y);
            const double x1 = std::max(result.x + result.width, piece.x + piece.width);
            const double y1 = std::max(result.y + result.height, piece.y + piece.height);
            result = {x0, y0, x1 - x0, y1 - y0};
        }
    });
    *rect = result;
    // getAlignmentOffset itself asks for these bounds and passes false here; with the offset
    // applied, the two methods would call each other without end.
    if (applyAlignmentOffset) {
        if (marginsInitializedForMethod(getLayoutMethod())) {
            double ax = 0.0, ay = 0.0;
            getAlignmentOffset(ax, ay, state);
            rect->x += ax;
            rect->y += ay;
        }
    }
}

void TXTextLayout::forEachLineRect(const CMTime& time,
                                   const std::function<void(const TXParagraphStyle&, const KWRect<double>&)>& line) const
{
    // Reports a rectangle for each line, relative to the first baseline and before alignment. It
    // takes no lock of its own; the bounds methods that call it hold the group lock around the
    // walk. Every rectangle has the width of its paragraph, not of the single line.
    const bool crawl = getLayoutMethod() == kLayoutCrawl;
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    const double layerSpacing = layerValue(kLineSpacingID, time);
    const double marginScale = getBothMarginScale(time);
    double cursor = 0.0, widths = 0.0;
    unsigned k = 0;
    for (const auto& paragraph : _paragraphStyles) {
        const double g = (paragraph->getLineSpacingChannel().getValueAsDouble(time) + layerSpacing) * marginScale;
        const double w = std::fabs(paragraph->getWidth());
        for (const TXLineMetrics& metrics : paragraph->getLineMetrics()) {
            const double a = metrics.ascender, d = metrics.descender, h = std::fabs(a - d);
            // The first line hangs from its ascender around the baseline, while later ones start
            // from the cursor. In a crawl all lines share that baseline and are told apart by the
            // widths before them.
            const bool firstLine = crawl || k == 0;
            KWRect<double> piece;
            if (!vertical) {
                const double top = firstLine ? a : cursor;
                piece = {crawl ? widths : 0.0, top - h, w, h};
                // The cursor is the top of the next line. With ascender 30, descender -10 and
                // spacing 5, the first line spans 30 to -10 and leaves the cursor at -15; a second
                // one like it spans -15 to -55 and leaves it at -60.
                cursor -= k == 0 ? g - d : h + g;
            } else {
                const double left = firstLine ? d : cursor;
                const double y0 = crawl ? -widths : 0.0;
                piece = {left, y0 - w, h, w};
                if (k == 0)
                    cursor -= g - d;
                cursor -= h + g;
            }
            line(*paragraph, piece);
            ++k;
        }
        widths += paragraph->getWidth();
    }
}

// Unites the drawn extents of the lines, as opposed to their typographic boxes. The baseline is
// carried down the lines: a descender of -10, then an ascender of 30 and a spacing of 5, puts the
// next baseline at -45. The descender is applied at the end of each line, so a new paragraph just
// adds its first ascender and the spacing.
KWRect<double> TXTextLayout::_getImageBoundsFromParagraphs(const QVRenderState& state)
{
    TxLock lock(getGroupMutex());
    const CMTime& time = state.getTime();
    const double layerSpacing = layerValue(kLineSpacingID, time);
    const double marginScale = getBothMarginScale(time);
    KWRect<double> result;
    double b = 0.0;
    bool firstWithLines = true;
    for (const auto& paragraph : _paragraphStyles) {
        const std::vector<TXLineMetrics>& lines = paragraph->getLineMetrics();
        if (lines.empty())
            continue;
        const double g = (paragraph->getLineSpacingChannel().getValueAsDouble(time) + layerSpacing) * marginScale;
        if (!firstWithLines)
            b -= lines.front().ascender + g;
        firstWithLines = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const KWRect<double>& image = lines[i].imageBounds;
            if (!image.isEmpty())
                unite(result, {image.x, image.y + b, image.width, image.height});
            b += lines[i].descender;
            if (i + 1 < lines.size())
                b -= lines[i + 1].ascender + g;
        }
    }
    return result;
}

namespace {

// One switch for the whole process, atomic so that it can be read and set from different threads
// without the group lock.
std::atomic<bool> g_autoShrinkByImageBounds{false};

} // namespace

bool TXTextLayout::_shouldAutoShrinkTextUsingImageBounds() { return g_autoShrinkByImageBounds.load(); }

void TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(bool on) { g_autoShrinkByImageBounds.store(on); }

// True when scale-to-margins mode 3 is set, the method is a box layout and the process switch is
// on. getAlignmentOffset makes the same decision with its own test, so the two have to change
// together.
bool TXTextLayout::_alignTextToParagraphBoxUsingImageBounds() const
{
    const int method = getLayoutMethod();
    return layerValue(kScaleToMarginsID, kCMTimeZero) == 3.0 &&
           (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl) &&
           _shouldAutoShrinkTextUsingImageBounds();
}

double TXTextLayout::_getTopImageBoundForFirstLine(const QVRenderState&)
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty() || _paragraphStyles.front()->getLineMetrics().empty())
        return 0.0;
    const TXLineMetrics& first = _paragraphStyles.front()->getLineMetrics().front();
    return first.imageBounds.y + first.imageBounds.height;
}

// The empty space between the first line's ascender and the top of its drawn glyphs: an ascender
// of 30 and a drawn top of 22 give 8. Added to the image height, it makes the height count from
// the ascender.
double TXTextLayout::_getDiffBetweenTopImageBoundAndTopTypographicBound(const QVRenderState& state)
{
    TxLock lock(getGroupMutex());
    if (_paragraphStyles.empty() || _paragraphStyles.front()->getLineMetrics().empty())
        return 0.0;
    return _paragraphStyles.front()->getLineMetrics().front().ascender - _getTopImageBoundForFirstLine(state);
}

// Shifts the baselines of the layer's styles by one amount. Each call would shift them again, so
// it marks the correction as done; getAlignmentOffset asks for it in state 1 alone.
void TXTextLayout::adjustTrixBaselines(double delta)
{
    for (const auto& style : _styleList)
        if (style)
            style->getBaselineChannel().offsetChannel(kCMTimeZero, delta);
    _baselineCorrectionState = 2;
}

// Finds where the first baseline goes inside the margins, for the three box layouts; other methods
// get zero. A crawl is placed from its widths and lowest descender. The rest is aligned to the
// top, middle or bottom of the box according to the text's height, so the paragraphs have to be
// laid out before this is called.
void TXTextLayout::getAlignmentOffset(double& ax, double& ay, const QVRenderState& state)
{
    TxLock lock(getGroupMutex());
    const int method = getLayoutMethod();
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    const double left = _leftMargin->getValueAsDouble(kCMTimeZero);
    const double right = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double top = _topMargin->getValueAsDouble(kCMTimeZero);
    const double bottom = _bottomMargin->getValueAsDouble(kCMTimeZero);
    ax = ay = 0.0;
    if (method != kLayoutParagraph && method != kLayoutScroll && method != kLayoutCrawl)
        return;
    // The style of the run at the start (the last run when none starts there).
    const TXTextStyle* startStyle = nullptr;
    for (const auto& run : _styleRuns)
        if (run->start == 0 && run->length != 0) {
            startStyle = run->getStyle().get();
            break;
        }
    if (!startStyle && !_styleRuns.empty())
        startStyle = _styleRuns.back()->getStyle().get();
    const double styleSize = startStyle ? startStyle->getSize(kCMTimeZero) : 0.0;
    const TXLineMetrics* firstLine = !_paragraphStyles.empty() && !_paragraphStyles.front()->getLineMetrics().empty()
                                         ? &_paragraphStyles.front()->getLineMetrics().front()
                                         : nullptr;
    // The size of the starting style stands in for the ascender while no line has been laid out.
    const double a0 = firstLine ? firstLine->ascender : styleSize;
    if (method == kLayoutCrawl) {
        double widths = 0.0, lowest = 0.0;
        for (const auto& p : _paragraphStyles) {
            widths += p->getWidth() * p->getLineCount();
            for (const TXLineMetrics& m : p->getLineMetrics())
                lowest = std::min(lowest, m.descender);
        }
        if (_paragraphStyles.empty())
            lowest = styleSize;
        if (vertical) {
            ax = right + lowest;
            ay = top;
        } else {
            ax = right - widths;
            // The lowest descender is put on the bottom margin: a bottom of -100 and a descender
            // of -12 give a baseline at -88.
            ay = bottom - lowest;
        }
        return;
    }
    ax = vertical ? right : left;
    KWRect<double> text;
    // Asks for the bounds without the alignment offset, which is the value being worked out here.
    getTypographicBounds(&text, state, false, false);
    // Image mode: the glyph images, from the first line's ascender down.
    const bool imageMode =
        layerValue(kScaleToMarginsID, kCMTimeZero) == 3.0 && _shouldAutoShrinkTextUsingImageBounds();
    if (imageMode) {
        text = _getImageBoundsFromParagraphs(state);
        text.height += _getDiffBetweenTopImageBoundAndTopTypographicBound(state);
    }
    const double textExtent = vertical ? text.width : text.height;
    // The box's own size, as the paragraph bounds give it: an inverted box
    // (top below bottom) is as tall as the upright one.
    const double boxExtent = vertical ? std::abs(right - left) : std::abs(top - bottom);
    const bool scrollEnabled = isScrollEnabled();
    const int verticalAlignment = _alignmentCompound ? _alignmentCompound->getVerticalAlignment().getValueAsInt(kCMTimeZero) : 0;
    // Text taller than its box is held to the top when it can scroll, whatever the chosen
    // alignment, so that its beginning stays in view.
    if (verticalAlignment == 0 || (textExtent > boxExtent && scrollEnabled)) {
        if (_baselineCorrectionState == 1)
            adjustTrixBaselines(a0 - styleSize);
        if (!vertical) {
            // The first baseline sits one ascender below the top margin: a top of 100 and an
            // ascender of 30 give 70.
            ay = top - a0;
        } else {
            // Vertical text is placed by the middle of its column, half a line's height in from
            // the right margin.
            ax = right - 0.5 * (firstLine ? firstLine->ascender - firstLine->descender : 0.0);
            ay = top;
        }
        return;
    }
    const CMTime& time = state.getTime();
    const double layerSpacing = layerValue(kLineSpacingID, time);
    double h = 0.0;
    if (imageMode) {
        h = text.height;
    } else {
        // Paragraph spacing follows the both-margins scale; the layer's own
        // spacing does not.
        const double s = getBothMarginScale(time);
        for (const auto& p : _paragraphStyles) {
            const double ps = p->getLineSpacingChannel().getValueAsDouble(time) * s;
            for (const TXLineMetrics& m : p->getLineMetrics())
                h += m.ascender - m.descender + ps + layerSpacing;
        }
        if (!_paragraphStyles.empty()) {
            // The sum above gave the last line spacing too, though nothing follows it. Two lines
            // of 40 with a paragraph spacing of 5 add up to 90, and 85 remain.
            if (h > 0.0)
                h -= _paragraphStyles.back()->getLineSpacingChannel().getValueAsDouble(time) * s;
            if (h <= 0.0)
                h -= _paragraphStyles.front()->getLineSpacingChannel().getValueAsDouble(time) * s;
        }
    }
    const std::u16string& whole = _displayString.utf16();
    // A final line break opens an empty last line that has no glyphs; the height of the first
    // glyph stands in for it.
    if (!whole.empty() && (whole.back() == u'\n' || whole.back() == u'\r') && !_textObjects.empty())
        h += _textObjects.front()->typographicBounds.height;
    const double box = vertical ? right - left : top - bottom;
    if (verticalAlignment == 1) {
        // Top 100, bottom -100, ascender 30 and height 85 give 100 - 30 - 100 + 42.5 = 12.5, so
        // the text spans 42.5 to -42.5, the middle of the box.
        if (!vertical)
            ay = top - a0 - 0.5 * box + 0.5 * h;
        else
            ay = top, ax = right - 0.5 * box + 0.5 * h - a0;
    } else {
        // With the same numbers the result is 100 - 30 - 200 + 85 = -45: the text begins at -15
        // and ends at -100, on the bottom margin.
        if (!vertical)
            ay = top - a0 - box + h;
        else
            ay = top, ax = right - box + h - a0;
    }
}

// Gives one paragraph's shift for its alignment. Box layouts use one offset for all paragraphs,
// since their lines were aligned when they were built; the others shift each paragraph by its
// width. Some paths write just one of the two outputs, so callers set both to zero first.
void TXTextLayout::getAlignmentOffsetForParagraph(TXParagraphStyle* paragraph, double* ax, double* ay, int alignment,
                                                  int method, double alignX, double alignY)
{
    if (!paragraph || !ax || !ay)
        return;
    if (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl) {
        // An offset of -1 in either direction means it has not been worked out, and it is then
        // computed for time zero. doMotionLayout passes values it has already found, which saves
        // doing this for each paragraph.
        if (alignX != -1.0 && alignY != -1.0) {
            *ax = alignX;
            *ay = alignY;
        } else {
            getAlignmentOffset(*ax, *ay, QVRenderState(kCMTimeZero));
        }
        return;
    }
    if (alignment == 0) {
        *ax = 0.0;
        return;
    }
    const double width = paragraph->getWidth();
    if (method != kLayoutType) {
        // Outside the type layout, paragraphs are aligned within the widest line: a width of 60
        // against 100 shifts by 20 when centred and by 40 when right-aligned.
        const double d = width - _maxLineWidth;
        if (alignment == 1)
            *ax = -0.5 * d;
        else if (alignment == 2)
            *ax = -d;
        return;
    }
    if (alignment == 3 || alignment == 6) {
        *ax = 0.0;
        return;
    }
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    // In the type layout text is aligned around its origin, so the shift is the paragraph's own
    // width: for 80 it is -80 when right-aligned and -40 when centred. Vertical text runs
    // downwards and is moved up by the same amount.
    double& written = vertical ? *ay : *ax;
    written = vertical ? width : -width;
    if (alignment == 1 || alignment == 4)
        written *= 0.5;
}

// Gives the two ends of the first paragraph's baseline, following its alignment: a width of 80
// runs from 0 to 80 by default, from -40 to 40 when centred and from -80 to 0 when right-aligned.
// In vertical text the line is moved half a line height to the left. Without paragraphs both ends
// are the same point.
void TXTextLayout::getBaseline(KWVector2<double>& start, KWVector2<double>& end, const QVRenderState&)
{
    TxLock lock(getGroupMutex());
    const bool vertical = _direction->getValueAsInt(kCMTimeZero) != 0;
    const TXParagraphStyle* first = _paragraphStyles.empty() ? nullptr : _paragraphStyles.front().get();
    const TXLineMetrics* line = first && !first->getLineMetrics().empty() ? &first->getLineMetrics().front() : nullptr;
    const double o = vertical && line ? -0.5 * (line->ascender - line->descender) : 0.0;
    auto at = [&](double along) {
        return vertical ? KWVector2<double>(o, along) : KWVector2<double>(along, 0.0);
    };
    start = vertical ? KWVector2<double>(o, 0.0) : KWVector2<double>(o, 0.0);
    if (!first) {
        end = start;
        return;
    }
    const double w = first->getWidth();
    switch (first->getAlignment()) {
    case 1:
        start = at(-0.5 * w);
        end = at(0.5 * w);
        break;
    case 2:
        start = at(vertical ? w : -w);
        end = at(0.0);
        break;
    default:
        start = at(0.0);
        end = at(w);
        break;
    }
}
