/*
 * Turns a cursor index in bidirectional text into a glyph object and the edge the caret sits on,
 * and builds the map of left and right caret neighbours. The caret lookup finds the paragraph,
 * then compares the directional runs on both sides of the index, and finally fetches the glyph by
 * character. It reads the movement map in one case, at a soft line break between two directions,
 * so SetCaretMovementMap should have run for the current layout by then.
 */
#include <Letterloom/TXHelperFunctions.h>

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace TXHelperFunctions {

TXParagraphStyle* GetParagraphContainingCursorIndex(const TXTextLayout& layer, std::uint64_t c)
{
    const auto& paragraphs = layer.getParagraphStyles();
    for (const auto& paragraph : paragraphs)
        if (paragraph->getStart() <= c && c < paragraph->getEnd())
            return paragraph.get();
    // Ranges are half-open, so the end of the text lies in no paragraph: with [0,5) and [5,9),
    // index 5 gives the second and index 9 reaches it through this fallback.
    return paragraphs.empty() ? nullptr : paragraphs.back().get();
}

std::shared_ptr<TXTextObject> GetTextObjectContainingCharIndex(TXTextLayout& layer, std::uint64_t o)
{
    // GetTextObjectForCursorIndex calls this with the same lock already held, so the group mutex
    // has to be re-entrant.
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    for (const auto& glyph : layer.getTextObjects())
        if (glyph && glyph->charIndex <= o && o < static_cast<std::uint64_t>(glyph->charIndex) + glyph->charCount)
            return glyph;
    return {};
}

namespace {

/// The directional run holding character offset o; a paragraph without a
/// run there answers one of its own direction.
TXDirectionalRun runAt(const TXParagraphStyle& paragraph, std::int64_t o)
{
    TXDirectionalRun run = paragraph.directionalRunForCharacterOffset(o);
    // A length of 0 means no run was found. The replacement also has length 0, so its direction is
    // the part to rely on.
    if (run.length == 0)
        run = {o, 0, !paragraph.isRightToLeft()};
    return run;
}

/// Whether c ends a line of the paragraph other than its last.
bool isSoftBreak(const TXParagraphStyle& paragraph, std::uint64_t c)
{
    // Only the first numSoftLineBreaks entries are searched, which relies on that count not
    // exceeding the size of the list.
    const std::vector<std::uint64_t>& breaks = paragraph.getLineBreaks();
    const std::size_t n = paragraph.numSoftLineBreaks();
    return std::find(breaks.begin(), breaks.begin() + static_cast<std::ptrdiff_t>(n), c) !=
           breaks.begin() + static_cast<std::ptrdiff_t>(n);
}

/// Where the caret goes rightward from c: the right neighbour the movement
/// map stores for c, else c itself.
std::uint64_t rightwardInsertionIndex(const TXParagraphStyle& paragraph, std::uint64_t c)
{
    const auto& pairs = paragraph.getCaretPositionPairs();
    auto it = pairs.find(c);
    if (it == pairs.end() || it->second.second == kNoCaretNeighbour)
        return c;
    return it->second.second;
}

/// The character the layout placed at one side of the paragraph's line;
/// the layouts that keep no display order answer the run's first
/// character, which stands at that side of a run of the other direction.
std::uint64_t sideCharacter(std::uint32_t displayed, const TXDirectionalRun& run)
{
    // 0xFFFFFFFF marks a side for which no character was recorded.
    return displayed != 0xFFFFFFFFu ? displayed : static_cast<std::uint64_t>(run.start);
}

} // namespace

// Works in stages: the paragraph's start, its end, then the general rules for the runs meeting at
// c. Each picks a glyph and an edge, and a last step adjusts the glyph for composed characters.
std::shared_ptr<TXTextObject> GetTextObjectForCursorIndex(TXTextLayout& layer, std::uint64_t c, bool* leftEdge,
                                                          bool alternate)
{
    bool scratch = false;
    bool& left = leftEdge ? *leftEdge : scratch;
    std::lock_guard<QVLockingGroupMutex> lock(layer.getGroupMutex());
    const std::uint64_t n = layer.getString().size();
    if (n == 0)
        return {};
    c = std::min(c, n);
    const TXParagraphStyle* paragraph = GetParagraphContainingCursorIndex(layer, c);
    if (!paragraph)
        return {};
    auto glyph = [&](std::uint64_t x) { return GetTextObjectContainingCharIndex(layer, x); };
    const std::uint64_t s = paragraph->getStart();
    const std::uint64_t end = paragraph->getEnd();
    const bool ltr = !paragraph->isRightToLeft();
    std::shared_ptr<TXTextObject> g;
    bool decided = false;

    if (c == s) {
        left = ltr;
        // At the very end of the text there is no character at c, so the one before it is used.
        g = glyph(c < n ? c : c - 1);
        decided = true;
    } else if (c == end) {
        const KWString text = layer.getString();
        const auto& runs = paragraph->getDirectionalRuns();
        if (text.utf16()[static_cast<std::size_t>(c - 1)] == u'\n') {
            g = glyph(c - 1);
        } else if (ltr) {
            // The paragraph's runs stand in visual order: its rightmost run
            // is the last. A right-to-left run there shows its first
            // character rightmost.
            const TXDirectionalRun r = runs.empty() ? TXDirectionalRun{std::int64_t(s), std::int64_t(end - s), true}
                                                    : paragraph->rightmostDirectionalRun();
            // Take two left-to-right characters 0 and 1, then right-to-left 2 and 3, with c = 4.
            // The main caret is at the right edge of the rightmost character, 2 when no display
            // order is kept; the alternate is at the left edge of 2 + 2 - 1 = 3, where the
            // right-to-left run ends.
            if (r.leftToRight) {
                g = glyph(c - 1);
                left = false;
            } else if (!alternate) {
                g = glyph(sideCharacter(paragraph->rightmostCharIndex(), r));
                left = false;
            } else {
                g = glyph(static_cast<std::uint64_t>(r.start + r.length - 1));
                left = true;
            }
        } else {
            // A right-to-left paragraph ends at its left: its leftmost run
            // is the first. A left-to-right run there shows its first
            // character leftmost.
            const TXDirectionalRun r = runs.empty() ? TXDirectionalRun{std::int64_t(s), std::int64_t(end - s), false}
                                                    : paragraph->leftmostDirectionalRun();
            // Mirrors the case above: a right-to-left run ends at the left edge of its last
            // character, c - 1.
            if (!r.leftToRight)
                g = glyph(c - 1);
            else if (!alternate)
                g = glyph(sideCharacter(paragraph->leftmostCharIndex(), r));
            else
                g = glyph(static_cast<std::uint64_t>(r.start));
            left = true;
        }
        // If no glyph was found at the paragraph's end, the general rules below get a try.
        decided = static_cast<bool>(g);
    }
    if (!decided) {
        const TXDirectionalRun rc = runAt(*paragraph, static_cast<std::int64_t>(c));
        const TXDirectionalRun rp = runAt(*paragraph, static_cast<std::int64_t>(c) - 1);
        const bool lineBreak = isSoftBreak(*paragraph, c);
        // With one direction on both sides, the caret follows character c - 1, on its right edge
        // for left-to-right and its left edge for right-to-left. At a soft break it moves to
        // character c, at the start of the new line.
        if (rc.leftToRight == rp.leftToRight) {
            if (!lineBreak) {
                g = glyph(c - 1);
                left = !rc.leftToRight;
            } else {
                g = glyph(c);
                left = ltr;
            }
        } else if (!ltr) {
            // Where directions meet, both candidates share the same edge: a right-to-left
            // character starts on its right, where a left-to-right one ends. Away from the soft
            // break cases below, the main caret takes the character running in the paragraph's
            // direction and the alternate takes the other.
            if (!rc.leftToRight) {
                g = glyph(alternate ? c - 1 : c);
                left = false;
            } else {
                g = glyph(alternate ? c : c - 1);
                left = true;
            }
        } else if (!rp.leftToRight) {
            g = glyph(alternate ? c - 1 : c);
            left = true;
        } else if (!lineBreak) {
            // With left-to-right 0 and 1 before right-to-left 2 and 3, c = 2 gives the right edge
            // of character 1, or of character 2 for the alternate.
            g = glyph(alternate ? c : c - 1);
            left = false;
        } else if (alternate) {
            g = glyph(static_cast<std::uint64_t>(rc.start));
            left = false;
        } else {
            // If the map has no right neighbour for c, this falls back to character c itself.
            g = glyph(rightwardInsertionIndex(*paragraph, c));
            left = true;
        }
    }
    // A composed character of several units: the caret goes to its first or
    // last glyph object.
    if (g && g->composedCharacter.length > 1) {
        const auto& cc = g->composedCharacter;
        // Starting from g keeps a valid result when some units have no glyph object.
        std::shared_ptr<TXTextObject> best = g;
        for (std::int64_t x = cc.location; x < cc.location + cc.length; ++x) {
            auto other = glyph(static_cast<std::uint64_t>(x));
            if (other && (left ? other->getID() < best->getID() : other->getID() > best->getID()))
                best = other;
        }
        g = best;
    }
    return g;
}

void SetCaretMovementMap(TXParagraphStyle& paragraph, const std::vector<std::vector<std::uint64_t>>& lines)
{
    paragraph.clearLeftRightCaretPositionMaps();
    const bool rightToLeft = paragraph.isRightToLeft();
    // A line that is empty or out of range yields no neighbour; the search does not skip past it
    // to a further line.
    auto lastOf = [&](std::size_t line) {
        return line < lines.size() && !lines[line].empty() ? lines[line].back() : kNoCaretNeighbour;
    };
    auto firstOf = [&](std::size_t line) {
        return line < lines.size() && !lines[line].empty() ? lines[line].front() : kNoCaretNeighbour;
    };
    // Left to right, lines {0,1,2} and {3,4} link 2 rightward to 3 and 3 leftward to 2. Right to
    // left, lines {2,1,0} and {4,3} link 2 leftward to 3 and 3 rightward to 2.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::uint64_t>& line = lines[i];
        for (std::size_t j = 0; j < line.size(); ++j) {
            std::uint64_t left = 0, right = 0;
            if (j > 0)
                left = line[j - 1];
            else if (rightToLeft)
                left = lastOf(i + 1);
            else
                left = i > 0 ? lastOf(i - 1) : kNoCaretNeighbour;
            if (j + 1 < line.size())
                right = line[j + 1];
            else if (!rightToLeft)
                right = firstOf(i + 1);
            else
                right = i > 0 ? firstOf(i - 1) : kNoCaretNeighbour;
            // Neighbours are narrowed to 32 bits; kNoCaretNeighbour fits unchanged, and real
            // positions must stay below it.
            paragraph.setCaretPositionPair(line[j], static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right));
        }
    }
}

void PrintTextObjectDebugInfo(const TXTextObject& object)
{
    std::cerr << "TXTextObject " << static_cast<const void*>(&object) << " index " << object.getID() << " charOffset "
              << object.charIndex << ", num chars " << object.charCount << ", composed char "
              << object.composedCharacter.characters.toUTF8();
    // Each stream is flushed before the other is written, so the pieces appear in order when both
    // go to one terminal.
    std::cerr.flush();
    std::printf(" (char 0x%04X) ", static_cast<unsigned>(object.uniChar));
    std::fflush(stdout);
    std::cerr << "\n";
}

} // namespace TXHelperFunctions
