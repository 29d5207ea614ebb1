/*
 * Answers metric, bounds, advance and outline queries for one installed face. The face is read at
 * the fixed path size and the numbers are scaled linearly to the size asked for, so no data per
 * size is kept. Nearly every query goes through data(), which gives null for an unreadable face
 * and logs that once; callers then answer zero or an empty outline. Matrices are applied in two
 * ways: getMetricsForGlyph transforms whole rectangles, while the scaled bounding rectangles use
 * the diagonal alone.
 */
#include <Letterloom/TXCoreTextFont.h>

#include <Letterloom/TXCoreTextGlyph.h>

#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>
#include <typeset/TSTypesetter.h>

#include <runtime/Log.h>

#include <algorithm>
#include <cmath>

namespace {

// The factor from the path size to the wanted size: at a path size of 1000, size 12 gives 0.012,
// so a cap height of 700 becomes 8.4.
double scaleFor(double size)
{
    return size / TXFontGetPathFontSize();
}

KWRect<double> scaled(const KWRect<double>& r, double s)
{
    return KWRect<double>(r.x * s, r.y * s, r.width * s, r.height * s);
}

// Only the magnitudes of the two diagonal terms count. A mirroring matrix therefore leaves width
// and height positive, and shear and translation have no effect here.
void scaleByDiagonal(KWRect<double>& r, const KWMatrix33Tmpl<double>* matrix)
{
    if (!matrix)
        return;
    const double sx = std::fabs((*matrix)(0, 0));
    const double sy = std::fabs((*matrix)(1, 1));
    r.x *= sx;
    r.width *= sx;
    r.y *= sy;
    r.height *= sy;
}

} // namespace

TXCoreTextFont::TXCoreTextFont(std::uint32_t fontID_, const KWString& postScriptName)
    : fontID(fontID_), fontName(postScriptName), ctFont(fontDataForName(postScriptName))
{
}

std::shared_ptr<TSFontData> TXCoreTextFont::fontDataForName(const KWString& postScriptName)
{
    // The file the shaper reads for the name, so that glyph IDs from the
    // layout name this face's glyphs (a family may be installed in more
    // than one format).
    std::shared_ptr<TSFontData> data = TSTypesetter::glyphFontData(postScriptName);
    // The catalogue is asked only when the shaper has no file for the name; if that finds nothing
    // either, the result stays null and the font counts as missing.
    if (!data)
        if (const TSFontLookup lookup = TSFontCatalog::shared().find(postScriptName))
            data = TSFontData::forFace(lookup.face);
    return data;
}

TXCoreTextFont::~TXCoreTextFont() = default;

const TSFontData* TXCoreTextFont::data() const
{
    // Both tests are needed: the pointer is null when no face was found, and a face that was found
    // may still fail to load.
    if (ctFont && ctFont->isAvailable())
        return ctFont.get();
    // exchange returns the previous value, so when several threads ask at once exactly one of them
    // sees false and writes the warning.
    if (!missingReported.exchange(true)) {
        std::string why = ctFont ? ctFont->loadError() : std::string("no installed face has that name");
        rt::Log::warning("font \"" + fontName.toUTF8() + "\" is missing (" + why + "); its text has no glyphs");
    }
    return nullptr;
}

bool TXCoreTextFont::isMissing() const
{
    return data() == nullptr;
}

float TXCoreTextFont::getCapHeight(double size) const
{
    const TSFontData* d = data();
    return d ? static_cast<float>(d->metrics().capHeight * scaleFor(size)) : 0.0f;
}

float TXCoreTextFont::getXHeight(double size) const
{
    const TSFontData* d = data();
    return d ? static_cast<float>(d->metrics().xHeight * scaleFor(size)) : 0.0f;
}

float TXCoreTextFont::getAscender(double size) const
{
    const TSFontData* d = data();
    return d ? static_cast<float>(d->metrics().ascent * scaleFor(size)) : 0.0f;
}

float TXCoreTextFont::getDescender(double size) const
{
    const TSFontData* d = data();
    return d ? static_cast<float>(d->metrics().descent * scaleFor(size)) : 0.0f;
}

float TXCoreTextFont::getLeading(double size) const
{
    const TSFontData* d = data();
    return d ? static_cast<float>(d->metrics().leading * scaleFor(size)) : 0.0f;
}

KWRect<double> TXCoreTextFont::getBoundingRectForGlyph(std::uint16_t glyph, double size) const
{
    const TSFontData* d = data();
    if (!d)
        return KWRect<double>(0, 0, 0, 0);
    // The bounds are taken at the path size and then scaled, which keeps them proportional across
    // sizes.
    return scaled(d->glyphBounds(glyph, TXFontGetPathFontSize()), scaleFor(size));
}

TXGlyph* TXCoreTextFont::createGlyph(std::uint16_t glyph, std::uint16_t character)
{
    return new TXCoreTextGlyph(glyph, character, this);
}

TXGlyphMetrics TXCoreTextFont::getMetricsForGlyph(std::uint16_t glyph, double size,
                                                  const KWMatrix33Tmpl<double>* matrix) const
{
    KWRect<double> box(0, 0, 0, 0);
    if (const TSFontData* d = data())
        box = d->glyphBounds(glyph, TXFontGetPathFontSize());
    // A null rectangle (infinite origin) is taken as one at the origin.
    double x = std::isinf(box.x) ? 0.0 : box.x;
    // Without this an infinite origin would spread into the bounds, the origin offset and each
    // transformed corner.
    double y = std::isinf(box.y) ? 0.0 : box.y;
    const double s = scaleFor(size);
    TXGlyphMetrics m;
    m.boundsX = x * s;
    m.boundsY = y * s;
    m.boundsWidth = box.width * s;
    m.boundsHeight = box.height * s;
    // The offset leads from the box's lower left corner to the glyph's origin: a box starting at x
    // -50 at path size 1000 gives, at size 20, boundsX -1 and originOffsetX 1.
    m.originOffsetX = -x * s;
    m.originOffsetY = -y * s;
    if (!matrix)
        return m;
    const KWMatrix33Tmpl<double>& t = *matrix;
    auto apply = [&t](double px, double py) {
        return std::pair<double, double>(t(0, 0) * px + t(0, 1) * py + t(0, 2), t(1, 0) * px + t(1, 1) * py + t(1, 2));
    };
    // All four corners are needed, since a rotation can make any of them the extreme. A 10 by 4
    // box at the origin turned by 90 degrees has corners (0,0), (0,10), (-4,0) and (-4,10), so it
    // becomes x -4, width 4, height 10.
    const std::pair<double, double> corners[4] = {
        apply(m.boundsX, m.boundsY),
        apply(m.boundsX + m.boundsWidth, m.boundsY),
        apply(m.boundsX, m.boundsY + m.boundsHeight),
        apply(m.boundsX + m.boundsWidth, m.boundsY + m.boundsHeight),
    };
    double minX = corners[0].first, maxX = corners[0].first;
    double minY = corners[0].second, maxY = corners[0].second;
    for (const auto& [cx, cy] : corners) {
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minY = std::min(minY, cy);
        maxY = std::max(maxY, cy);
    }
    const auto origin = apply(m.originOffsetX, m.originOffsetY);
    m.boundsX = minX;
    m.boundsY = minY;
    m.boundsWidth = maxX - minX;
    m.boundsHeight = maxY - minY;
    m.originOffsetX = origin.first;
    m.originOffsetY = origin.second;
    return m;
}

KWRect<double> TXCoreTextFont::getScaledBoundingRectForGlyph(std::uint16_t glyph, double size,
                                                             const KWMatrix33Tmpl<double>* matrix) const
{
    KWRect<double> r = getBoundingRectForGlyph(glyph, size);
    scaleByDiagonal(r, matrix);
    return r;
}

KWRect<double> TXCoreTextFont::getBoundingRectForFont(double size, const KWMatrix33Tmpl<double>* matrix) const
{
    const TSFontData* d = data();
    KWRect<double> r = d ? scaled(d->metrics().boundingBox, scaleFor(size)) : KWRect<double>(0, 0, 0, 0);
    scaleByDiagonal(r, matrix);
    return r;
}

double TXCoreTextFont::getAdvance(std::uint16_t glyph, double size) const
{
    const TSFontData* d = data();
    return d ? d->advance(glyph, TXFontGetPathFontSize()) * scaleFor(size) : 0.0;
}

std::uint16_t TXCoreTextFont::getGlyphForCharacter(char32_t character) const
{
    const TSFontData* d = data();
    return d ? d->glyphForCharacter(character) : 0;
}

TSGlyphOutline TXCoreTextFont::getGlyphOutline(std::uint16_t glyph) const
{
    const TSFontData* d = data();
    return d ? d->outline(glyph, TXFontGetPathFontSize()) : TSGlyphOutline();
}
