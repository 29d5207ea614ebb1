// Fonts made at the path size: metrics and bounds at any size from the
// font file's own figures, glyph outlines, the glyph cache and typefaces.

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXFontManager.h>

#include <typeset/TSFontData.h>

#include "support/FontFileFixture.h"

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <limits>

namespace txcoretextfonttest {

// The figures of the DejaVu Sans file, read here with FreeType: hhea's
// ascender, descender and line gap; cap and x-height from OS/2 when its
// version carries them, else the tops of "H" and "x".
struct FileFigures {
    double unitsPerEm = 0;
    double ascender = 0;
    double descender = 0;
    double lineGap = 0;
    double capHeight = 0;
    double xHeight = 0;
    FT_BBox o{};
};

FileFigures readDejaVuSans()
{
    FileFigures f;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return f;
    if (FT_New_Face(library, fontfixture::dejaVuSansFile().c_str(), 0, &face) == 0) {
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        auto box = [&](char c) {
            FT_BBox b{};
            FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE);
            FT_Outline_Get_BBox(&face->glyph->outline, &b);
            return b;
        };
        f.unitsPerEm = face->units_per_EM;
        if (hhea) {
            f.ascender = hhea->Ascender;
            f.descender = hhea->Descender;
            f.lineGap = hhea->Line_Gap;
        }
        const bool heights = os2 && os2->version >= 2 && os2->sCapHeight > 0;
        f.capHeight = heights ? os2->sCapHeight : box('H').yMax;
        f.xHeight = heights ? os2->sxHeight : box('x').yMax;
        f.o = box('O');
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return f;
}

TEST(TXCoreTextFont, MetricsAtASizeAreTheFilesUnitsScaled)
{
    const FileFigures file = readDejaVuSans();
    ASSERT_EQ(file.unitsPerEm, 2048) << "DejaVu Sans (fonts-dejavu-core) could not be read";
    TXCoreTextFont font(7, "DejaVuSans");
    EXPECT_EQ(font.getFontID(), 7u);
    EXPECT_EQ(TXFontGetPathFontSize(), 1000.0);
    for (double size : {24.0, 1000.0, 7.5}) {
        SCOPED_TRACE(size);
        const double s = size / file.unitsPerEm;
        EXPECT_NEAR(font.getAscender(size), file.ascender * s, 1e-4 * size);
        EXPECT_NEAR(font.getDescender(size), -file.descender * s, 1e-4 * size);
        EXPECT_NEAR(font.getLeading(size), file.lineGap * s, 1e-4 * size);
        EXPECT_NEAR(font.getCapHeight(size), file.capHeight * s, 1e-4 * size);
        EXPECT_NEAR(font.getXHeight(size), file.xHeight * s, 1e-4 * size);
        const KWRect<double> o = font.getBoundingRectForGlyph(font.getGlyphForCharacter(U'O'), size);
        EXPECT_NEAR(o.x, file.o.xMin * s, 1e-9);
        EXPECT_NEAR(o.y, file.o.yMin * s, 1e-9);
        EXPECT_NEAR(o.width, (file.o.xMax - file.o.xMin) * s, 1e-9);
        EXPECT_NEAR(o.height, (file.o.yMax - file.o.yMin) * s, 1e-9);
    }
    // At size 0 everything is 0.
    EXPECT_EQ(font.getAscender(0), 0.0f);
    EXPECT_EQ(font.getBoundingRectForGlyph(font.getGlyphForCharacter(U'O'), 0), KWRect<double>(0, 0, 0, 0));
    EXPECT_FALSE(font.isMissing());
}

TEST(TXCoreTextFont, GlyphMetricsAndMatrices)
{
    const FileFigures file = readDejaVuSans();
    TXCoreTextFont font(8, "DejaVuSans");
    const std::uint16_t o = font.getGlyphForCharacter(U'O');
    const double s = 24.0 / file.unitsPerEm;
    const TXGlyphMetrics m = font.getMetricsForGlyph(o, 24, nullptr);
    EXPECT_NEAR(m.boundsX, file.o.xMin * s, 1e-9);
    EXPECT_NEAR(m.boundsY, file.o.yMin * s, 1e-9);
    EXPECT_NEAR(m.originOffsetX, -file.o.xMin * s, 1e-9);
    EXPECT_NEAR(m.originOffsetY, -file.o.yMin * s, 1e-9);

    // A scale and translation: the box is mapped, the origin offset moved.
    const KWMatrix33Tmpl<double> scale(2, 0, 5, 0, 3, 7, 0, 0, 1);
    const TXGlyphMetrics t = font.getMetricsForGlyph(o, 24, &scale);
    EXPECT_NEAR(t.boundsX, 2 * m.boundsX + 5, 1e-9);
    EXPECT_NEAR(t.boundsY, 3 * m.boundsY + 7, 1e-9);
    EXPECT_NEAR(t.boundsWidth, 2 * m.boundsWidth, 1e-9);
    EXPECT_NEAR(t.boundsHeight, 3 * m.boundsHeight, 1e-9);
    EXPECT_NEAR(t.originOffsetX, 2 * m.originOffsetX + 5, 1e-9);
    EXPECT_NEAR(t.originOffsetY, 3 * m.originOffsetY + 7, 1e-9);

    // Mirroring matrices scale like their unmirrored counterparts.
    const KWMatrix33Tmpl<double> plain(2, 0, 0, 0, 3, 0, 0, 0, 1);
    const KWMatrix33Tmpl<double> mirrored(-2, 0, 0, 0, -3, 0, 0, 0, 1);
    EXPECT_EQ(font.getScaledBoundingRectForGlyph(o, 24, &mirrored), font.getScaledBoundingRectForGlyph(o, 24, &plain));
    EXPECT_EQ(font.getBoundingRectForFont(24, &mirrored), font.getBoundingRectForFont(24, &plain));
    const KWRect<double> unscaled = font.getBoundingRectForFont(24, nullptr);
    const KWRect<double> scaled = font.getBoundingRectForFont(24, &plain);
    EXPECT_NEAR(scaled.width, 2 * unscaled.width, 1e-9);
    EXPECT_NEAR(scaled.height, 3 * unscaled.height, 1e-9);
    EXPECT_GT(unscaled.height, font.getAscender(24));

    // A glyph without contours sits at the origin.
    const TXGlyphMetrics space = font.getMetricsForGlyph(font.getGlyphForCharacter(U' '), 24, nullptr);
    EXPECT_EQ(space.boundsX, 0);
    EXPECT_EQ(space.originOffsetX, 0);
    EXPECT_GT(font.getAdvance(font.getGlyphForCharacter(U' '), 24), 0);
}

TEST(TXCoreTextFont, OutlinesAtThePathSize)
{
    TXCoreTextFont font(9, "DejaVuSans");
    EXPECT_EQ(font.getGlyphOutline(font.getGlyphForCharacter(U'O')).contourCount(), 2u);
    EXPECT_EQ(font.getGlyphOutline(font.getGlyphForCharacter(U'l')).contourCount(), 1u);
    // "l" is the bar from x 193 to 377 units of 2048, at 1000 units per em.
    const TSGlyphOutline l = font.getGlyphOutline(font.getGlyphForCharacter(U'l'));
    double maxX = 0;
    for (const TSPathElement& e : l.elements)
        if (e.kind == TSPathElementKind::kLineTo || e.kind == TSPathElementKind::kMoveTo)
            maxX = std::max(maxX, e.points[0].x);
    EXPECT_NEAR(maxX, 377 * 1000.0 / 2048, 1e-9);
    ASSERT_NE(font.getFontData(), nullptr);
}

TEST(TXCoreTextFont, TheGlyphCacheKeepsTheFirstObjectPerGlyph)
{
    TXCoreTextFont font(10, "DejaVuSans");
    TXGlyph* first = font.getGlyph(42, u'a');
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(font.getGlyph(42, u'b'), first);
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(first);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->getGlyphID(), 42);
    EXPECT_EQ(glyph->getCharacter(), u'a');
    EXPECT_EQ(glyph->getFont(), &font);
    EXPECT_NE(font.getGlyph(43, u'a'), first);
    EXPECT_EQ(font.getNumberOfCachedGlyphs(), 2u);
}

TEST(TXCoreTextFont, ANameWithoutAFaceGivesZeroMetricsAndOneReport)
{
    rt::LogCapture log;
    TXCoreTextFont font(11, "PlexaNoSuchFaceAnywhere");
    EXPECT_TRUE(font.isMissing());
    EXPECT_EQ(font.getAscender(24), 0.0f);
    EXPECT_EQ(font.getCapHeight(24), 0.0f);
    EXPECT_EQ(font.getFontData(), nullptr);
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.contains("\"PlexaNoSuchFaceAnywhere\" is missing"));
}

TEST(TXCoreTextTypeface, OwnsAWorkingFontWithOrWithoutAFamily)
{
    TXCoreTextTypeface face("Book", "DejaVuSans", 12, nullptr);
    EXPECT_EQ(face.getName(), KWString("Book"));
    EXPECT_EQ(face.getSaveName(), KWString("DejaVuSans"));
    EXPECT_EQ(face.getFontID(), 12u);
    EXPECT_EQ(face.getFamily(), nullptr);
    ASSERT_NE(face.getCoreTextFont(), nullptr);
    EXPECT_EQ(face.getCoreTextFont()->getFontID(), 12u);
    EXPECT_GT(face.getCoreTextFont()->getAscender(24), 0.0f);
}

} // namespace txcoretextfonttest
