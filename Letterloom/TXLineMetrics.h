#pragma once

#include <kernwell/KWRect.h>

/// The measures of one laid-out line. The line's height is ascender minus
/// descender (the descender is negative: the largest descent plus leading,
/// negated).
struct TXLineMetrics {
    /// The smallest positive normal double: the ascender of a line without
    /// glyphs, so that it still counts as a line.
    static constexpr double kEmptyLineExtent = 2.2250738585072014e-308;

    double ascender = 0.0;
    double descender = 0.0;
    double leading = 0.0;
    /// The largest glyph width less its positive kerning (the column width
    /// of vertical text).
    double maxGlyphAdvance = 0.0;
    /// Union of the line's glyph images in glyph space (not positioned);
    /// empty when width or height is negative.
    KWRect<double> imageBounds{0, 0, -1, -1};

    /// A line that has no glyph runs.
    static TXLineMetrics noGlyphs()
    {
        TXLineMetrics m;
        m.ascender = kEmptyLineExtent;
        m.descender = -kEmptyLineExtent;
        m.leading = -kEmptyLineExtent;
        m.maxGlyphAdvance = kEmptyLineExtent;
        return m;
    }
    /// The single line of an empty paragraph.
    static TXLineMetrics emptyParagraph() { return TXLineMetrics{}; }

    friend bool operator==(const TXLineMetrics&, const TXLineMetrics&) = default;
};
