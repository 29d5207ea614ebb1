#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWRect.h>
#include <typeset/TSFontData.h>

#include <cstdint>
#include <map>
#include <memory>

class TSFont;

/// What the glyph outline builder reads of a font: the box of the whole font
/// and each glyph's path of move, line, quad, cubic and close elements, both
/// in the font's units at its size, y up.
class VX_EXPORT VxGlyphSource {
public:
    virtual ~VxGlyphSource();
    /// The bounding box of every glyph of the font (x, y of its lower left
    /// corner, width, height).
    virtual KWRect<double> boundingBox() const = 0;
    /// The glyph's path; empty for a glyph without contours or an unknown
    /// one.
    virtual TSGlyphOutline glyphPath(std::uint16_t glyph) const = 0;
};

/// The glyphs of an installed face at a size in points. The face's data is
/// shared: sources of one face on many threads read it under its lock.
class VX_EXPORT VxFontGlyphSource : public VxGlyphSource {
public:
    VxFontGlyphSource(std::shared_ptr<TSFontData> data, double size);
    /// The font's face at its point size.
    explicit VxFontGlyphSource(const TSFont& font);

    KWRect<double> boundingBox() const override;
    TSGlyphOutline glyphPath(std::uint16_t glyph) const override;

    const std::shared_ptr<TSFontData>& data() const { return _data; }
    double size() const { return _size; }

private:
    std::shared_ptr<TSFontData> _data;
    double _size;
};

/// Glyphs given as element lists, under a box set by hand.
class VX_EXPORT VxGlyphListSource : public VxGlyphSource {
public:
    explicit VxGlyphListSource(const KWRect<double>& box) : _box(box) {}

    void setGlyph(std::uint16_t glyph, TSGlyphOutline path) { _glyphs[glyph] = std::move(path); }

    KWRect<double> boundingBox() const override { return _box; }
    TSGlyphOutline glyphPath(std::uint16_t glyph) const override;

private:
    KWRect<double> _box;
    std::map<std::uint16_t, TSGlyphOutline> _glyphs;
};
