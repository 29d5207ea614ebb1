#pragma once

#include <typeset/TSFontFace.h>
#include <typeset/TSGlyphRaster.h>
#include <typeset/TypesetExport.h>

#include <kernwell/KWRect.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A point of a glyph outline (y up, the glyph origin at 0, 0).
struct TS_EXPORT TSPoint {
    double x = 0;
    double y = 0;
};

/// The kinds of outline elements, as path consumers walk them.
enum class TSPathElementKind : std::uint8_t {
    kMoveTo,  ///< starts a contour: points[0]
    kLineTo,  ///< points[0]
    kQuadTo,  ///< control points[0], end points[1]
    kCubicTo, ///< controls points[0], points[1], end points[2]
    kClose,   ///< ends the contour; no points
};

struct TS_EXPORT TSPathElement {
    TSPathElementKind kind = TSPathElementKind::kMoveTo;
    std::array<TSPoint, 3> points{};
};

/// A glyph's outline: contours of move, line, quad, cubic and close elements;
/// every contour ends with an explicit close. Empty for a glyph without
/// contours (a space) and for a face that cannot be read.
struct TS_EXPORT TSGlyphOutline {
    std::vector<TSPathElement> elements;

    /// The number of contours (move elements).
    std::size_t contourCount() const;
    bool empty() const { return elements.empty(); }
};

/// A face's vertical metrics at an em size of 1000 units (multiply by
/// size / 1000 for a point size). Ascent and descent are both positive
/// distances from the baseline; all zero for a face that cannot be read.
struct TS_EXPORT TSFontMetrics {
    /// The face's own design units per em (0 when it cannot be read).
    double unitsPerEm = 0;
    double ascent = 0;
    double descent = 0;
    /// The line gap.
    double leading = 0;
    double capHeight = 0;
    double xHeight = 0;
    /// The face's bounding box (x, y of its lower left corner, width,
    /// height); (0, 0, 0, 0) for a face that cannot be read.
    KWRect<double> boundingBox{0, 0, 0, 0};
};

/// The font data of one installed face, read from its file with FreeType:
/// vertical metrics, glyph boxes, advances and outlines.
///
/// One object per font file and face index in the process (forFace answers
/// the same object for the same file and index), so every face has one
/// FreeType face and one lock. The file is opened on first use, not before:
/// a catalogue of thousands of faces holds no open files until they are
/// asked for. A face whose file is missing or is not a readable font answers
/// zero metrics, empty boxes, zero advances and empty outlines; isAvailable
/// says which, and loadError why.
///
/// Lengths are given for an em of `emSize` units (1000 unless asked
/// otherwise), computed from the face's design units without hinting, so
/// they scale linearly with the size.
///
/// Threads: every operation may be called from any thread; glyph queries
/// of one face are serialised by that face's lock, metrics are read once.
class TS_EXPORT TSFontData {
public:
    /// The data of the face (its file and index); never null.
    static std::shared_ptr<TSFontData> forFace(const TSFontFace& face);
    /// The data of the face with index `index` of the font file at `path`.
    static std::shared_ptr<TSFontData> forFile(const std::string& path, int index = 0);

    ~TSFontData();
    TSFontData(const TSFontData&) = delete;
    TSFontData& operator=(const TSFontData&) = delete;

    const std::string& file() const { return _file; }
    int index() const { return _index; }

    /// Opens the file on the first call; whether it could be read as a font.
    bool isAvailable() const;
    /// Why the face could not be read (empty while it can).
    std::string loadError() const;

    /// The vertical metrics at 1000 units per em.
    TSFontMetrics metrics() const;
    /// The number of glyphs (0 when the face cannot be read).
    std::uint32_t glyphCount() const;
    /// The glyph the face's character map gives the character (0: none).
    std::uint16_t glyphForCharacter(char32_t character) const;
    /// The glyph's tight bounding box (x, y of its lower left corner, width,
    /// height); (0, 0, 0, 0) for a glyph without contours or an unknown one.
    KWRect<double> glyphBounds(std::uint16_t glyph, double emSize = 1000.0) const;
    /// The glyph's horizontal advance (0 for an unknown glyph).
    double advance(std::uint16_t glyph, double emSize = 1000.0) const;
    /// The glyph's outline; quadratic curves of TrueType faces stay quads,
    /// cubic curves of CFF and Type 1 faces stay cubics.
    TSGlyphOutline outline(std::uint16_t glyph, double emSize = 1000.0) const;

    /// Scalable outlines (not bitmap strikes only).
    bool isScalable() const;
    /// Colour glyphs (emoji layers or bitmaps).
    bool hasColor() const;
    /// The font format FreeType reads the face in ("TrueType", "CFF",
    /// "Type 1", "CID Type 1", ...); empty when the face cannot be read.
    std::string formatName() const;

    /// The glyph drawn by FreeType's anti-aliasing rasteriser
    /// (`FT_Outline_Render` in grey) under the request's map, or its stroke
    /// (`FT_Stroker`). A face with colour glyphs gives the glyph's colour
    /// bitmap (`FT_LOAD_COLOR`) resampled to the request's scale, when the
    /// glyph has one. Empty for a glyph without contours or an unknown one.
    TSGlyphImage rasterize(std::uint16_t glyph, const TSRasterRequest& request) const;

private:
    struct Impl;
    TSFontData(std::string file, int index);

    std::string _file;
    int _index;
    std::unique_ptr<Impl> _impl;
};
