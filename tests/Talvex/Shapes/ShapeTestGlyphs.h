#pragma once

// Glyph outlines of an installed font as vector shapes, built the way the
// text framework builds its glyphs: one closed path per contour in font
// order, quadratics of kind 1 (active), straight segments of kind 0, and a
// closing line when a contour's last point is not its first. Zero-length
// lines are left out, so a contour of one point (DejaVu Sans has them, "u"
// for one) gives an empty path, as it does in the text framework. A cubic
// (a CFF face) is a test failure: only TrueType quadratics are converted
// here.

#include "ShapeTestOutlines.h"

#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shapetest {

/// The em size of the glyphs: outlines in units of a 1000-point font.
constexpr double kGlyphEmSize = 1000.0;

/// The font data of the installed face with that PostScript name; a failure
/// naming it when it is missing.
inline std::shared_ptr<TSFontData> installedFace(const char* postScriptName)
{
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(postScriptName);
    if (!face) {
        ADD_FAILURE() << "the font " << postScriptName << " is not installed (fonts-dejavu-core)";
        return nullptr;
    }
    auto data = TSFontData::forFace(*face);
    if (!data->isAvailable()) {
        ADD_FAILURE() << postScriptName << " cannot be read: " << data->loadError();
        return nullptr;
    }
    return data;
}

/// Adds the outline's contours to the shape; answers the number of paths
/// added.
inline int addOutline(QVVectorShape& shape, const TSGlyphOutline& outline)
{
    auto point = [](const TSPoint& p) { return V2(static_cast<float>(p.x), static_cast<float>(p.y)); };
    QVQuadraticPath* path = nullptr;
    V2 first, last;
    int added = 0;
    auto close = [&] {
        if (!path)
            return;
        if (last != first)
            path->append(QVQuadraticSegment::line(last, first));
        shape.addPath(path);
        ++added;
        path = nullptr;
    };
    for (const TSPathElement& e : outline.elements) {
        switch (e.kind) {
        case TSPathElementKind::kMoveTo:
            close();
            path = new QVQuadraticPath();
            first = last = point(e.points[0]);
            break;
        case TSPathElementKind::kLineTo: {
            const V2 to = point(e.points[0]);
            if (path && to != last)
                path->append(QVQuadraticSegment::line(last, to));
            last = to;
            break;
        }
        case TSPathElementKind::kQuadTo: {
            const V2 control = point(e.points[0]), to = point(e.points[1]);
            if (path)
                path->append(QVQuadraticSegment::quadratic(last, control, to));
            last = to;
            break;
        }
        case TSPathElementKind::kCubicTo:
            ADD_FAILURE() << "a cubic curve in a glyph outline; only quadratic faces are converted";
            last = point(e.points[2]);
            break;
        case TSPathElementKind::kClose:
            close();
            break;
        }
    }
    close();
    return added;
}

/// Adds the glyph of `character` in DejaVu Sans at the glyph em size; a
/// failure when the face or the glyph is missing.
inline int addDejaVuSansGlyph(QVVectorShape& shape, char32_t character)
{
    const std::shared_ptr<TSFontData> font = installedFace("DejaVuSans");
    if (!font)
        return 0;
    const std::uint16_t glyph = font->glyphForCharacter(character);
    EXPECT_NE(glyph, 0u) << "no glyph for U+" << std::hex << static_cast<unsigned>(character);
    const TSGlyphOutline outline = font->outline(glyph, kGlyphEmSize);
    const int added = addOutline(shape, outline);
    EXPECT_EQ(static_cast<std::size_t>(added), outline.contourCount());
    return added;
}

} // namespace shapetest
