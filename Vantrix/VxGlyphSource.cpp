/*
 * Serves font boxes and glyph outlines either from shared face data scaled to a point size or from
 * a map filled by hand. A missing face or an unknown glyph gives an empty box or path, not an
 * error.
 */
#include <Vantrix/VxGlyphSource.h>

#include <typeset/TSFont.h>

#include <utility>

VxGlyphSource::~VxGlyphSource() = default;

VxFontGlyphSource::VxFontGlyphSource(std::shared_ptr<TSFontData> data, double size)
    : _data(std::move(data)), _size(size)
{
}

VxFontGlyphSource::VxFontGlyphSource(const TSFont& font) : VxFontGlyphSource(font.data(), font.pointSize()) {}

KWRect<double> VxFontGlyphSource::boundingBox() const
{
    if (!_data)
        return KWRect<double>(0, 0, 0, 0);
    // The metrics are given for an em of 1000 units.
    const KWRect<double> box = _data->metrics().boundingBox;
    // At size 12 the factor is 0.012, so a box 1200 units wide comes out 14.4 wide.
    const double s = _size / 1000.0;
    return KWRect<double>(box.x * s, box.y * s, box.width * s, box.height * s);
}

TSGlyphOutline VxFontGlyphSource::glyphPath(std::uint16_t glyph) const
{
    return _data ? _data->outline(glyph, _size) : TSGlyphOutline();
}

TSGlyphOutline VxGlyphListSource::glyphPath(std::uint16_t glyph) const
{
    const auto it = _glyphs.find(glyph);
    return it == _glyphs.end() ? TSGlyphOutline() : it->second;
}
