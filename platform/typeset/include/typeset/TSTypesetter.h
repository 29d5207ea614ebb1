#pragma once

#include <typeset/TSAttributedString.h>
#include <typeset/TypesetExport.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// One glyph run of a line: consecutive glyphs of one font and one
/// direction, in visual order (left to right, or top to bottom for
/// vertical text).
///
/// Positions are the glyph origins relative to the line's origin, advances
/// include kerning, tracking and justification; string indices are offsets
/// into the typeset string of the first character each glyph stands for.
/// Boxes are the glyphs' image bounds in glyph space (relative to each
/// glyph's own origin, y up, not positioned).
struct TS_EXPORT TSGlyphRun {
    std::vector<std::uint16_t> glyphs;
    /// (x, y) per glyph.
    std::vector<std::array<double, 2>> positions;
    std::vector<std::int64_t> stringIndices;
    /// (width, height) per glyph; height is 0 for horizontal text.
    std::vector<std::array<double, 2>> advances;
    /// The glyphs' image bounds, and their union (the run's box).
    std::vector<KWRect<double>> glyphBounds;
    KWRect<double> bounds{0, 0, -1, -1};
    /// Vertical text: per glyph, the offset from the horizontal origin to
    /// the vertical origin (width, height); empty for horizontal text.
    std::vector<std::array<double, 2>> verticalTranslations;
    /// The string range the run covers.
    TSRange range;
    bool rightToLeft = false;
    /// The font the glyphs come from: the requested one, or the face that
    /// covers characters the requested font lacks.
    TSFontAttribute font;
    /// The PostScript name of that face.
    KWString fontPostScriptName;
    /// The face's metrics at the font's size (ascent, descent and leading
    /// positive).
    double ascent = 0.0;
    double descent = 0.0;
    double leading = 0.0;
    /// The run's text matrix (a, b, c, d, tx, ty); the font matrix is
    /// already applied to the positions, so this is the identity.
    std::array<double, 6> textMatrix{1, 0, 0, 1, 0, 0};
    /// The first kerned character's value (0 when none); runs are not split where it changes.
    double kern = 0.0;
    /// Whether some character of the run carries a kern value.
    bool hasKern = false;

    std::size_t glyphCount() const { return glyphs.size(); }
    /// The width of the glyphs [first, first + count) (all when count < 0).
    double typographicWidth(std::size_t first = 0, std::ptrdiff_t count = -1) const;
};

/// A typeset line: its glyph runs in visual order and its measures.
class TSFontData;

class TS_EXPORT TSLine {
public:
    const std::vector<TSGlyphRun>& runs() const { return _runs; }
    /// The string range of the line.
    TSRange range() const { return _range; }
    std::size_t glyphCount() const;

    /// The sum of the advances (the pen's travel) and the largest ascent,
    /// descent and leading of the line's fonts.
    double typographicWidth() const;
    double ascent() const { return _ascent; }
    double descent() const { return _descent; }
    double leading() const { return _leading; }
    /// The advances of the white space at the line's logical end (spaces,
    /// tabs and line ends).
    double trailingWhitespaceWidth() const;

    /// The line spread to `width`: factor × (width − the line's width
    /// without trailing white space) is shared equally by the spaces between
    /// words (not the trailing ones). Fails (nullopt) when the line has no
    /// such space or would have to shrink; the line itself is unchanged.
    std::optional<TSLine> justified(double factor, double width) const;
    /// The pen offset that flushes the line within `width`: flush 0 at the
    /// left, 0.5 centred, 1 at the right (the width without trailing white
    /// space counts).
    double penOffsetForFlush(double flush, double width) const;

    /// Calls back with the caret positions of the line in visual order:
    /// for each composed character its left edge, then its right edge, as
    /// (string index of the character, leading edge). A left-to-right
    /// character's left edge is its leading edge, a right-to-left one's its
    /// trailing edge.
    void enumerateCaretOffsets(const std::function<void(std::int64_t index, bool leadingEdge)>& callback) const;

private:
    friend class TSTypesetter;
    std::vector<TSGlyphRun> _runs;
    TSRange _range;
    double _ascent = 0.0;
    double _descent = 0.0;
    double _leading = 0.0;
    /// Grapheme starts of the line's characters (caret units), per code
    /// unit of the range: the start of the cluster that holds it.
    std::vector<std::int64_t> _clusterStart;
    /// Characters of the line that are white space (spaces, tabs, line
    /// ends), per code unit of the range.
    std::vector<std::uint8_t> _whitespace;
    bool _vertical = false;
};

/// The typesetter of one paragraph: its text is split into directional runs
/// (ICU's bidirectional algorithm, the paragraph's direction from its first
/// strong character), those into script runs and font runs, and each piece
/// is shaped with HarfBuzz. Ligature level 0 turns off the standard,
/// contextual and discretionary ligatures (the ones a script requires and
/// the composition of marks stay). Characters the requested font lacks are
/// shaped with the face fontconfig gives for them, and their run names that
/// face. Vertical text (vertical forms with orientation 2) is shaped top to
/// bottom.
///
/// Kern values and tab stops are applied after shaping: the kern of a
/// character is added after the last glyph of its composed character; a tab
/// advances to the next tab stop (the paragraph's, then every default
/// interval).
///
/// Threads: a typesetter is used by one thread at a time; different
/// typesetters may shape on different threads at once (faces are shared,
/// read-only, under the process's face cache lock).
class TS_EXPORT TSTypesetter {
public:
    explicit TSTypesetter(TSAttributedString string);
    ~TSTypesetter();
    TSTypesetter(const TSTypesetter&) = delete;
    TSTypesetter& operator=(const TSTypesetter&) = delete;

    const TSAttributedString& string() const { return _string; }

    /// The font data whose glyph identifiers the lines of a face name carry
    /// (the face a Type 1 file stands for is shaped from its OpenType file
    /// when one is installed); null when no face answers the name.
    static std::shared_ptr<TSFontData> glyphFontData(const KWString& fontName);

    /// The number of code units from `start` that fit in `width` when the
    /// line breaks at a line-break opportunity (ICU's rules), trailing white
    /// space not counted; when no opportunity fits, as many composed
    /// characters as fit. A mandatory break (a line end) ends the line after
    /// it. Contract: at least one composed character whenever start lies
    /// inside the text, however narrow the width (a line loop over it always
    /// advances); 0 only at or past the end.
    std::int64_t suggestLineBreak(std::int64_t start, double width) const;
    /// The line over [range) of the paragraph.
    TSLine createLine(TSRange range) const;
    /// The line over the whole paragraph.
    TSLine createLine() const { return createLine({0, _string.length()}); }

    /// The advance of the code unit's glyphs in logical order (kern and
    /// tracking included); 0 for the later units of a cluster.
    double logicalAdvance(std::int64_t index) const;
    /// The bidi embedding level of a code unit (odd: right to left).
    int levelAt(std::int64_t index) const;
    /// The paragraph's base direction is right to left.
    bool isRightToLeft() const;

    /// One shaped piece: a range of one font, one script and one bidi level.
    struct Item;

private:
    void shape();
    // The steps of `shape`, in order.
    void markWhitespace();
    void findDirections();
    void findClustersAndBreaks();
    /// Kern after the last glyph of each composed character, and each code
    /// unit's advance in logical order.
    void applyKernAndAdvances(Item& item);

    TSAttributedString _string;
    std::vector<Item> _items;
    std::vector<std::uint8_t> _levels;
    std::uint8_t _paragraphLevel = 0;
    std::vector<double> _logicalAdvance;
    std::vector<std::int64_t> _clusterStart;
    std::vector<std::uint8_t> _whitespace;
    std::vector<std::uint8_t> _breakAllowed;
    std::vector<std::uint8_t> _breakMandatory;
};

/// The PostScript name of the face fontconfig gives for a character when a
/// font lacks it (empty when none covers it).
TS_EXPORT KWString TSFallbackFontName(char32_t character);
