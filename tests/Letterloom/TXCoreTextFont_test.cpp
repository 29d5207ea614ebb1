// Fonts made at the path size: metrics and bounds at any size from the
// font file's own figures, glyph outlines, the glyph cache and typefaces.

#include <Letterloom/TXCoreTextFont.h>
#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXCoreTextTypeface.h>
#include <Letterloom/TXFontManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUtilities.h>
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <typeset/TSFontData.h>
#include <kernwell/KWBitmap.h>
#include <nimbrel/core/NBBitmap.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTexture.h>

#include "support/FontFileFixture.h"

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace txcoretextfonttest {

/// The sizing's rounding of a glyph rectangle's origin: to the nearest
/// whole pixel, a half rounding up.
double rnd(double v) { return std::floor(v + 0.5 + 1e-7); }

// The figures of the DejaVu Sans file, read here with FreeType: hhea's
// ascender, descender and line gap; cap and x-height from OS/2 when its
// version carries them, else the tops of "H" and "x".
struct FileFigures {
    // Stays 0 when the file cannot be opened; a caller that divides by it has to check first.
    double unitsPerEm = 0;
    double ascender = 0;
    // Keeps the file's sign, negative below the baseline.
    double descender = 0;
    double lineGap = 0;
    double capHeight = 0;
    double xHeight = 0;
    // Box of the letter O in font units, the reference for glyph bounds.
    FT_BBox o{};
};

// Reads the reference figures without going through TXCoreTextFont, so that the tests compare two
// separate readings of one font. If the library or the face cannot be opened, the figures stay 0.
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
        // FT_LOAD_NO_SCALE leaves the outline in font units, and FT_Outline_Get_BBox gives the
        // extent of the curve itself, where a control box could be larger.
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
        // The two heights exist in the OS/2 table only from version 2 on, so the version is tested
        // before sCapHeight is read. Both heights switch together: without a cap height the
        // x-height is measured from its letter as well.
        const bool heights = os2 && os2->version >= 2 && os2->sCapHeight > 0;
        f.capHeight = heights ? os2->sCapHeight : box('H').yMax;
        f.xHeight = heights ? os2->sxHeight : box('x').yMax;
        f.o = box('O');
        // The face is released before the library it was opened from; the figures needed have been
        // copied into f by now.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return f;
}

// Compares three sizes with the file's units times size / 2048. At 24 points that factor is
// 0.01171875, so 2048 units give 24.
TEST(TXCoreTextFont, MetricsAtASizeAreTheFilesUnitsScaled)
{
    const FileFigures file = readDejaVuSans();
    // Stops here if the reference file was not read: s below would divide by 0.
    ASSERT_EQ(file.unitsPerEm, 2048) << "DejaVu Sans (fonts-dejavu-core) could not be read";
    TXCoreTextFont font(7, "DejaVuSans");
    EXPECT_EQ(font.getFontID(), 7u);
    EXPECT_EQ(TXFontGetPathFontSize(), 1000.0);
    for (double size : {24.0, 1000.0, 7.5}) {
        SCOPED_TRACE(size);
        const double s = size / file.unitsPerEm;
        // The line metrics are held to 1e-4 of the size, the glyph boxes further down to a fixed
        // 1e-9, so a loss of precision in the boxes shows much sooner.
        EXPECT_NEAR(font.getAscender(size), file.ascender * s, 1e-4 * size);
        // getDescender gives a positive distance below the baseline while hhea stores a negative
        // number, hence the minus.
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
    // Compared exactly, not within a tolerance: a size of 0 must give a true zero rectangle.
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
    // With no matrix the origin offset is the box's x and y negated: the step from that corner
    // back to the glyph's origin.
    EXPECT_NEAR(m.originOffsetX, -file.o.xMin * s, 1e-9);
    EXPECT_NEAR(m.originOffsetY, -file.o.yMin * s, 1e-9);

    // A scale and translation: the box is mapped, the origin offset moved.
    const KWMatrix33Tmpl<double> scale(2, 0, 5, 0, 3, 7, 0, 0, 1);
    // The matrix maps x to 2x + 5 and y to 3y + 7. The translation moves the position of the box
    // and leaves its width and height alone.
    const TXGlyphMetrics t = font.getMetricsForGlyph(o, 24, &scale);
    EXPECT_NEAR(t.boundsX, 2 * m.boundsX + 5, 1e-9);
    EXPECT_NEAR(t.boundsY, 3 * m.boundsY + 7, 1e-9);
    EXPECT_NEAR(t.boundsWidth, 2 * m.boundsWidth, 1e-9);
    EXPECT_NEAR(t.boundsHeight, 3 * m.boundsHeight, 1e-9);
    // The offset is mapped as a point of its own, so after a translation it is no longer the
    // corner negated: a corner at 1 with offset -1 becomes 7 with offset 3.
    EXPECT_NEAR(t.originOffsetX, 2 * m.originOffsetX + 5, 1e-9);
    EXPECT_NEAR(t.originOffsetY, 3 * m.originOffsetY + 7, 1e-9);

    // Mirroring matrices scale like their unmirrored counterparts.
    const KWMatrix33Tmpl<double> plain(2, 0, 0, 0, 3, 0, 0, 0, 1);
    const KWMatrix33Tmpl<double> mirrored(-2, 0, 0, 0, -3, 0, 0, 0, 1);
    // Only the magnitude of each scale factor counts here; a negative one must not produce a
    // negative width or swap the box's edges.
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
    // No contours does not mean no width: the space still moves the pen.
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
    // Only the end points of moves and lines are looked at, which is enough for l because its
    // contour is a straight bar.
    for (const TSPathElement& e : l.elements)
        if (e.kind == TSPathElementKind::kLineTo || e.kind == TSPathElementKind::kMoveTo)
            maxX = std::max(maxX, e.points[0].x);
    // 377 units of 2048 at an em of 1000 come to about 184.08.
    EXPECT_NEAR(maxX, 377 * 1000.0 / 2048, 1e-9);
    ASSERT_NE(font.getFontData(), nullptr);
}

// The glyph ID alone selects the cached object. The character passed with the first request stays
// with it, and a later one is ignored: glyph 42 remains 'a' after a request with 'b'.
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
    // The capture begins before the font is made, so a message from the constructor is counted as
    // well.
    rt::LogCapture log;
    TXCoreTextFont font(11, "PlexaNoSuchFaceAnywhere");
    EXPECT_TRUE(font.isMissing());
    EXPECT_EQ(font.getAscender(24), 0.0f);
    EXPECT_EQ(font.getCapHeight(24), 0.0f);
    EXPECT_EQ(font.getFontData(), nullptr);
    // One message after several queries: asking a missing font for its metrics again does not
    // repeat the report.
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(log.contains("\"PlexaNoSuchFaceAnywhere\" is missing"));
}

TEST(TXCoreTextTypeface, OwnsAWorkingFontWithOrWithoutAFamily)
{
    // The null family is a valid argument; the typeface still makes its font, under the same ID 12
    // it was given.
    TXCoreTextTypeface face("Book", "DejaVuSans", 12, nullptr);
    EXPECT_EQ(face.getName(), KWString("Book"));
    EXPECT_EQ(face.getSaveName(), KWString("DejaVuSans"));
    EXPECT_EQ(face.getFontID(), 12u);
    EXPECT_EQ(face.getFamily(), nullptr);
    ASSERT_NE(face.getCoreTextFont(), nullptr);
    EXPECT_EQ(face.getCoreTextFont()->getFontID(), 12u);
    EXPECT_GT(face.getCoreTextFont()->getAscender(24), 0.0f);
}

TEST(TXGlyphBitmap, SizingGrowsTheBoxByTheMarginAndTheStrokeAndPivotsOnItsMiddle)
{
    TXCoreTextFont font(13, "DejaVuSans");
    const std::uint16_t o = font.getGlyphForCharacter(U'O');
    const std::uint16_t j = font.getGlyphForCharacter(U'j');
    const std::uint16_t space = font.getGlyphForCharacter(U' ');
    const TXGlyphMetrics mo = font.getMetricsForGlyph(o, 24, nullptr);
    const TXGlyphMetrics mj = font.getMetricsForGlyph(j, 24, nullptr);
    // The two letters stand for the two ways of sizing. If either box lay on the other side of the
    // origin, the cases below would describe the wrong rule, so this is checked first.
    ASSERT_GT(mo.boundsX, 0);
    ASSERT_LT(mj.boundsX, 0);
    const KWMatrix33Tmpl<double> twice(2, 0, 0, 0, 2, 0, 0, 0, 1);
    const TXGlyphMetrics mo2 = font.getMetricsForGlyph(o, 24, &twice);
    // Expected results for one glyph. A box to the right of the origin spans from the origin to
    // its far edge, bounds x + width, plus 4 for the margin on both sides; its pivot is the box's
    // middle measured from the origin. A box reaching to the left adds -x to its width, and its
    // pivot is half the box's width alone.
    struct Case {
        const char* what;
        std::uint16_t glyph;
        bool outline;
        double outlineWidth;
        bool scaled;
        bool pad;
        KWRect<double> rect;
        double pivotX;
    } cases[] = {
        // Boxes right of the origin start at the margin left of it.
        {"O padded", o, false, 1, false, true,
         KWRect<double>(-2, rnd(mo.boundsY) - 2, std::ceil(mo.boundsX + mo.boundsWidth + 4), std::ceil(mo.boundsHeight + 4)),
         mo.boundsWidth / 2 + mo.boundsX},
        {"O unpadded", o, false, 1, false, false,
         KWRect<double>(0, rnd(mo.boundsY), std::ceil(mo.boundsX + mo.boundsWidth), std::ceil(mo.boundsHeight)),
         mo.boundsWidth / 2 + mo.boundsX},
        // A box reaching left of the origin starts at its rounded x.
        {"j padded", j, false, 1, false, true,
         KWRect<double>(rnd(mj.boundsX) - 2, rnd(mj.boundsY) - 2, std::ceil(-mj.boundsX + mj.boundsWidth + 4),
                        std::ceil(mj.boundsHeight + 4)),
         mj.boundsWidth / 2},
        {"space padded", space, false, 1, false, true, KWRect<double>(-2, -2, 4, 4), 0},
        // A stroke of 3 at twice the size: 12 pixels wider and taller, 6 down and left.
        {"O stroked at twice the size", o, true, 3, true, true,
         KWRect<double>(-2 - 6, rnd(mo2.boundsY) - 2 - 6, std::ceil(mo2.boundsX + mo2.boundsWidth + 4) + 12,
                        std::ceil(mo2.boundsHeight + 4) + 12),
         mo2.boundsWidth / 2 + mo2.boundsX},
    };
    for (const Case& c : cases) {
        TXGlyph* glyph = font.getGlyph(c.glyph, 0);
        // A fresh copy for each case, since the sizing may write a smaller scale back into the
        // matrix. The check after the call shows that it left these at 2.
        KWMatrix33Tmpl<double> m = twice;
        KWRect<double> rect;
        // -1 is a value no case expects, so a result of 0, as for the unpadded margin or the pivot
        // of the space, proves that it was written.
        double pivotX = -1, margin = -1;
        TXGlyphMetrics metrics;
        unsigned short glyph16 = 0;
        TXGetGlyphBitmapInfo(glyph, &font, 24, c.outline, c.outlineWidth, rect, pivotX, c.scaled ? &m : nullptr,
                             metrics, margin, glyph16, c.pad);
        EXPECT_EQ(rect, c.rect) << c.what;
        EXPECT_NEAR(pivotX, c.pivotX, 1e-9) << c.what;
        EXPECT_EQ(margin, c.pad ? 2.0 : 0.0) << c.what;
        EXPECT_EQ(glyph16, c.glyph) << c.what;
        EXPECT_TRUE(m(0, 0) == 2 && m(1, 1) == 2) << c.what;
    }
}

// The image-processing bitmap of a glyph holds the rows its own image
// holds, over the same rectangle: one byte a pixel, or four for rgba.
TEST(TXGlyphBitmap, TheImageProcessingBitmapHoldsTheGlyphsImageRows)
{
    TXCoreTextFont font(13, "DejaVuSans");
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(font.getGlyphForCharacter(U'O'), u'O'));
    ASSERT_NE(glyph, nullptr);
    for (const bool pad : {true, false})
        for (const bool rgba : {false, true}) {
            SCOPED_TRACE(std::string(pad ? "padded" : "unpadded") + (rgba ? ", rgba" : ", grey"));
            // The request keeps only the address of this matrix, so the matrix is declared before
            // it and outlives it.
            KWMatrix33Tmpl<double> scale(2, 0, 0, 0, 2, 0, 0, 0, 1);
            TXGlyphRequest request;
            request.size = 24;
            request.outline = true;
            request.outlineWidth = 1.5;
            request.pad = pad;
            request.rgba = rgba;
            request.transform = &scale;
            KWRect<double> nbRect, kwRect, sized;
            glyph->getBitmapRenderParams(request, &sized);
            NBRef<NBBitmap> nb = glyph->getNBBitmap(request, &nbRect);
            std::shared_ptr<KWBitmap> kw = glyph->getBitmap(&kwRect, request, true, false);
            ASSERT_TRUE(nb);
            ASSERT_TRUE(kw);
            EXPECT_EQ(nbRect, sized);
            EXPECT_EQ(nbRect, kwRect);
            EXPECT_EQ(nb->GetFormat(), rgba ? kNBFormatRGBA8 : kNBFormatGray8);
            // The bitmap's own rectangle starts at 0, 0. Where the image lies relative to the
            // glyph's origin is told by nbRect.
            const NBRect r = nb->GetRect();
            EXPECT_EQ(r.x0, 0);
            EXPECT_EQ(r.y0, 0);
            ASSERT_EQ(r.x1, kw->getWidth());
            ASSERT_EQ(r.y1, kw->getHeight());
            const std::size_t rowBytes = static_cast<std::size_t>(r.x1) * (rgba ? 4 : 1);
            ASSERT_EQ(nb->GetRowBytes(), rowBytes);
            // Counts the bytes that are not 0, since two blank images would compare equal too.
            int inked = 0;
            for (int row = 0; row < r.y1; ++row) {
                // The NBBitmap's rows are tightly packed, while the KWBitmap's may be longer than
                // its pixels. So each side steps by its own row length and only rowBytes are
                // compared.
                const auto* a = static_cast<const std::uint8_t*>(nb->GetData()) + row * rowBytes;
                const auto* b = static_cast<const std::uint8_t*>(kw->getData()) + row * kw->getBytesPerRow();
                EXPECT_EQ(std::memcmp(a, b, rowBytes), 0) << "row " << row;
                inked += static_cast<int>(std::count_if(a, a + rowBytes, [](std::uint8_t v) { return v != 0; }));
            }
            EXPECT_GT(inked, 0);
        }
    // A size that cannot be measured gives a rectangle of negative size:
    // an empty reference.
    TXGlyphRequest unsized;
    // NaN cannot be measured, and the negative width in the rectangle is how the caller learns of
    // it.
    unsized.size = std::numeric_limits<double>::quiet_NaN();
    KWRect<double> rect;
    EXPECT_FALSE(glyph->getNBBitmap(unsized, &rect));
    EXPECT_LT(rect.width, 0.0);
}

TEST(TXGlyphBitmap, AnImageLargerThanTheLargestTextureShrinksItsScaleByTenthsUntilItFits)
{
    // The setter returns the query that was installed before, which is put back when the test
    // ends.
    const QVMaxTextureSizeQuery saved = QVSetMaxTextureSizeQuery([](int) { return 100.0; });
    TXCoreTextFont font(14, "DejaVuSans");
    TXGlyph* glyph = font.getGlyph(font.getGlyphForCharacter(U'O'), u'O');
    // Sizes the glyph at 24 points under a uniform scale. The sizing may reduce m in place, and
    // out receives the scale that is left.
    auto sized = [&](double scale, KWMatrix33Tmpl<double>* out) {
        KWMatrix33Tmpl<double> m(scale, 0, 0, 0, scale, 0, 0, 0, 1);
        KWRect<double> rect;
        double pivotX = 0, margin = 0;
        TXGlyphMetrics metrics;
        unsigned short glyph16 = 0;
        TXGetGlyphBitmapInfo(glyph, &font, 24, false, 1, rect, pivotX, &m, metrics, margin, glyph16, true);
        if (out)
            *out = m;
        return rect;
    };
    KWMatrix33Tmpl<double> shrunk;
    const KWRect<double> rect = sized(10, &shrunk);
    // Counts how many times the scale was multiplied by 0.9: had 10 become 8.1, log 0.81 / log 0.9
    // would be 2. A whole number shows that no other factor was applied.
    const double steps = std::log(shrunk(0, 0) / 10) / std::log(0.9);
    EXPECT_GE(steps, 1.0);
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_DOUBLE_EQ(shrunk(1, 1), shrunk(0, 0));
    EXPECT_LE(rect.width, 100);
    EXPECT_LE(rect.height, 100);
    // One step fewer would not have fitted.
    QVSetMaxTextureSizeQuery([](int) { return 1e9; });
    // Dividing by 0.9 takes back the last step. The limit has just been raised so far that this
    // larger image is measured without being reduced.
    const KWRect<double> larger = sized(shrunk(0, 0) / 0.9, nullptr);
    EXPECT_GT(std::max(larger.width, larger.height), 100);
    // Without a transform the size is clamped to the limit instead, and the
    // too-large alert names the object a text layer's glyph, for 8 bits a
    // channel.
    std::vector<int> queried;
    QVSetMaxTextureSizeQuery([&](int bits) {
        queried.push_back(bits);
        return 20.0;
    });
    struct Alert {
        std::string name;
        int bits;
        double limit;
    };
    std::vector<Alert> alerts;
    // The hooks see this test's locals: put back however the test ends.
    struct Restore {
        // The initialiser below saves and installs in one step, because QVSetTooLargeAlert returns
        // the previous alert. restore is declared after the vectors the hooks write to, so it is
        // destroyed before them and neither hook outlives its vector.
        QVApplication* app;
        QVTooLargeAlert alert;
        QVMaxTextureSizeQuery query;
        ~Restore()
        {
            QVSetTooLargeAlert(alert);
            QVSetMaxTextureSizeQuery(query);
            theApp = app;
        }
    } restore{theApp, QVSetTooLargeAlert([&](const KWString& name, const KWString&, bool, int bits, double limit) {
                  alerts.push_back({name.toUTF8(), bits, limit});
              }),
              saved};
    // Set to null only after restore has saved the pointer.
    theApp = nullptr;
    KWRect<double> clamped;
    double pivotX = 0, margin = 0;
    TXGlyphMetrics metrics;
    unsigned short glyph16 = 0;
    // At 240 points the O is far larger than 20 pixels, and without a matrix there is no scale to
    // reduce.
    TXGetGlyphBitmapInfo(glyph, &font, 240, false, 1, clamped, pivotX, nullptr, metrics, margin, glyph16, true);
    EXPECT_EQ(clamped.width, 20);
    EXPECT_EQ(clamped.height, 20);
    ASSERT_FALSE(queried.empty());
    EXPECT_TRUE(std::all_of(queried.begin(), queried.end(), [](int bits) { return bits == 8; }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].name, QVLocalizedString("Text Name").toUTF8());
    EXPECT_EQ(alerts[0].bits, 8);
    EXPECT_EQ(alerts[0].limit, 20.0);
    // A limit below the padded box's own 4 pixels no scale can meet: the
    // shrinking stops at a millionth and the rectangle is clamped instead.
    QVSetMaxTextureSizeQuery([](int) { return 3.0; });
    // With margins of 2 on each side the image is never smaller than 4 pixels, so a limit of 3
    // cannot be met. The scale ends above 0 but at or below 1e-6; starting from 1, that takes 132
    // steps of 0.9.
    KWMatrix33Tmpl<double> tiny;
    const KWRect<double> unreachable = sized(1, &tiny);
    EXPECT_GT(tiny(0, 0), 0.0);
    EXPECT_LE(tiny(0, 0), 1e-6);
    EXPECT_DOUBLE_EQ(tiny(1, 1), tiny(0, 0));
    EXPECT_EQ(unreachable.width, 3);
    EXPECT_EQ(unreachable.height, 3);
    // One alert more than before, from the clamp; the many reductions before it raised none of
    // their own.
    EXPECT_EQ(alerts.size(), 2u);
}

TEST(TXGlyphBitmap, ADrawnBarCoversItsColumnsByTheFractionItCovers)
{
    // "l" of DejaVu Sans is the bar from x 193 to 377 of 2048 units, from the
    // baseline up: at 100 points it covers x 9.42 … 18.41 pixels.
    TXCoreTextFont font(15, "DejaVuSans");
    const std::uint16_t l = font.getGlyphForCharacter(U'l');
    TXGlyph* glyph = font.getGlyph(l, u'l');
    // About 9.42 and 18.41, so the bar's two edge columns, 9 and 18, are covered only in part.
    const double left = 193 * 100.0 / 2048, right = 377 * 100.0 / 2048;
    for (const bool rgba : {false, true}) {
        void* pixels = nullptr;
        KWRect<double> rect;
        double pivotX = 0;
        // pixels is null on entry, which makes the function allocate the buffer; it belongs to the
        // caller and is released with std::free below.
        EXPECT_TRUE(TXDrawGlyphToBitmap(glyph, &font, 15, 100, false, 1, KWColorSpaceHandle(), &pixels, rect, pivotX,
                                        nullptr, rgba, true));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(rect.x, -2);
        const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
        const int channels = rgba ? 4 : 1;
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        // Rows follow each other without padding, so the stride is width times channels.
        auto at = [&](int x, int row, int channel) { return int(bytes[(row * width + x) * channels + channel]); };
        // The middle row cuts the bar between its ends, where coverage depends on x alone.
        const int middle = height / 2;
        struct Column {
            double x; // pixel column's left edge, relative to the origin
            double coverage;
        };
        const double leftEdge = std::floor(left), rightEdge = std::floor(right);
        // Column 9 is covered by 1 - 0.42 = 0.58, about 147 of 255, and column 18 by 0.41, about
        // 104. The others are full inside the bar and clear outside it.
        const Column columns[] = {
            {leftEdge - 2, 0.0},
            {leftEdge, 1.0 - (left - leftEdge)},
            {leftEdge + 1, 1.0},
            {rightEdge - 1, 1.0},
            {rightEdge, right - rightEdge},
            {rightEdge + 1, 0.0},
        };
        for (const Column& column : columns) {
            // The image starts 2 pixels left of the origin, so column 9 is at index 11.
            const int x = static_cast<int>(column.x - rect.x);
            for (int channel = 0; channel < channels; ++channel)
                EXPECT_NEAR(at(x, middle, channel), 255 * column.coverage, 3)
                    << (rgba ? "rgba" : "grey") << " column " << column.x << " channel " << channel;
        }
        double sum = 0;
        for (int x = 0; x < width; ++x)
            sum += at(x, middle, 0);
        // The coverage over the whole row adds up to the bar's width, 184 * 100 / 2048 = 8.98
        // pixels, even if single columns are off by a rounding.
        EXPECT_NEAR(sum / 255, right - left, 0.02) << (rgba ? "rgba" : "grey");
        // Rows above the bar and the margin rows are clear.
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(at(x, 0, 0), 0);
            EXPECT_EQ(at(x, height - 1, channels - 1), 0);
        }
        std::free(pixels);
    }
}

TEST(TXGlyphBitmap, TheCallersBufferIsDrawnIntoAndFailuresLeaveNoBuffer)
{
    TXCoreTextFont font(16, "DejaVuSans");
    TXGlyph* glyph = font.getGlyph(font.getGlyphForCharacter(U'l'), u'l');
    KWRect<double> rect;
    double pivotX = 0;
    // Sizing only.
    EXPECT_FALSE(TXDrawGlyphToBitmap(glyph, &font, 16, 24, false, 1, KWColorSpaceHandle(), nullptr, rect, pivotX,
                                     nullptr, false, true));
    EXPECT_GT(rect.width, 4);
    // The parameters are filled in by hand from the sizing above; rect already includes the
    // margin, so margin must repeat the 2 it was sized with.
    TXCGRenderParams params;
    params.fontName = font.getFontName();
    params.size = 24;
    params.glyph = font.getGlyphForCharacter(U'l');
    params.bitmapRect = rect;
    params.margin = 2;
    // A buffer of the caller's, dirty: cleared and drawn, and still its.
    const std::size_t bytes = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height);
    // Filled with 0x55 so that bytes the drawing does not clear can be counted afterwards.
    std::vector<std::uint8_t> mine(bytes, 0x55);
    void* pixels = mine.data();
    EXPECT_TRUE(TXDrawGlyphToBitmap(params, KWColorSpaceHandle(), &pixels));
    EXPECT_EQ(pixels, mine.data());
    EXPECT_EQ(std::count(mine.begin(), mine.end(), 0x55), 0);
    // At least one pixel is fully covered, so the buffer was drawn into and not just cleared.
    EXPECT_EQ(std::count(mine.begin(), mine.end(), 255) > 0, true);
    struct Case {
        const char* what;
        KWRect<double> rect;
        const char* fontName;
        bool buffer; // a buffer comes back
    } cases[] = {
        {"negative width", KWRect<double>(0, 0, -1, 10), "DejaVuSans", false},
        {"negative height", KWRect<double>(0, 0, 10, -1), "DejaVuSans", false},
        {"empty", KWRect<double>(0, 0, 0, 10), "DejaVuSans", false},
        {"a font that is not installed", rect, "PlexaNoSuchFaceAnywhere", true},
    };
    // Two kinds of failure: a rectangle with nothing to draw gives back no buffer, while a missing
    // font still hands over a cleared one, which the caller has to free. The return value alone
    // does not tell them apart.
    for (const Case& c : cases) {
        TXCGRenderParams p = params;
        p.bitmapRect = c.rect;
        p.fontName = KWString(c.fontName);
        void* out = nullptr;
        EXPECT_FALSE(TXDrawGlyphToBitmap(p, KWColorSpaceHandle(), &out)) << c.what;
        EXPECT_EQ(out != nullptr, c.buffer) << c.what;
        if (out) {
            const auto* b = static_cast<const std::uint8_t*>(out);
            EXPECT_TRUE(std::all_of(b, b + bytes, [](std::uint8_t v) { return v == 0; })) << c.what;
            std::free(out);
        }
    }
    // A rectangle of negative size empties the caller's pointer too.
    TXCGRenderParams negative = params;
    negative.bitmapRect = KWRect<double>(0, 0, -1, -1);
    // theirs is a copy of the pointer, so emptying it does not touch the vector that owns the
    // memory.
    void* theirs = mine.data();
    TXDrawGlyphToBitmap(negative, KWColorSpaceHandle(), &theirs);
    EXPECT_EQ(theirs, nullptr);
    // No pointer at all: nothing.
    EXPECT_FALSE(TXDrawGlyphToBitmap(params, KWColorSpaceHandle(), nullptr));
}

// The glyph's metrics and the rectangle its images are drawn over are the
// sizing's: the metrics always with the margin, the drawing with the
// request's own.
TEST(TXGlyphBitmap, MetricsAndImageRectanglesAreTheSizingsOwn)
{
    TXCoreTextFont font(17, "DejaVuSans");
    struct Case {
        const char* what;
        char32_t character;
        bool outline;
        double outlineWidth;
        double scale; // 0: no transform
        bool pad;
    } cases[] = {
        {"O, right of the origin", U'O', false, 1, 0, true},
        {"j, reaching left of the origin", U'j', false, 1, 0, true},
        {"j unpadded", U'j', false, 1, 0, false},
        {"space", U' ', false, 1, 0, true},
        {"O stroked 3 at twice the size", U'O', true, 3, 2, true},
        {"H stroked 1.5 at 1.25, unpadded", U'H', true, 1.5, 1.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t id = font.getGlyphForCharacter(c.character);
        auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(id, static_cast<std::uint16_t>(c.character)));
        ASSERT_NE(glyph, nullptr);
        // The reference: the sizing called directly, with its own matrix each time, so that a
        // reduced scale cannot leak from one call into the next.
        auto sizing = [&](bool pad, KWRect<double>& rect, double& pivotX, double& margin, TXGlyphMetrics& metrics) {
            KWMatrix33Tmpl<double> m(c.scale, 0, 0, 0, c.scale, 0, 0, 0, 1);
            unsigned short glyph16 = 0;
            TXGetGlyphBitmapInfo(glyph, &font, 24, c.outline, c.outlineWidth, rect, pivotX,
                                 c.scale != 0 ? &m : nullptr, metrics, margin, glyph16, pad);
        };
        KWRect<double> padded, own;
        double paddedPivot = 0, ownPivot = 0, paddedMargin = 0, ownMargin = 0;
        TXGlyphMetrics paddedMetrics, ownMetrics;
        sizing(true, padded, paddedPivot, paddedMargin, paddedMetrics);
        sizing(c.pad, own, ownPivot, ownMargin, ownMetrics);

        // With a scale of 0 this matrix stays unused; otherwise the request borrows it, so it has
        // to live as long as the request does.
        KWMatrix33Tmpl<double> m(c.scale, 0, 0, 0, c.scale, 0, 0, 0, 1);
        TXGlyphRequest request;
        request.size = 24;
        request.outline = c.outline;
        request.outlineWidth = c.outlineWidth;
        request.pad = c.pad;
        if (c.scale != 0)
            request.setBorrowedTransform(&m);
        KWRect<double> bounds;
        glyph->getBounds(&bounds, request);
        EXPECT_EQ(bounds, padded);
        double px = -1, py = -1;
        glyph->getPivot(&px, &py, request);
        EXPECT_DOUBLE_EQ(px, paddedPivot);
        // Only the x of the pivot depends on the glyph; y is 0 even for j, which reaches below the
        // baseline.
        EXPECT_EQ(py, 0.0);
        // This is the width of the padded rectangle, not the pen advance that
        // TXCoreTextFont::getAdvance gives.
        EXPECT_DOUBLE_EQ(glyph->getAdvanceWidth(request), padded.width);

        KWRect<double> rect;
        const TXCGRenderParams params = glyph->getBitmapRenderParams(request, &rect);
        EXPECT_EQ(rect, own);
        EXPECT_EQ(params.bitmapRect, own);
        EXPECT_DOUBLE_EQ(params.pivotX, ownPivot);
        EXPECT_EQ(params.margin, ownMargin);
        EXPECT_EQ(params.glyph, id);
        EXPECT_DOUBLE_EQ(params.metrics.boundsX, ownMetrics.boundsX);
        EXPECT_DOUBLE_EQ(params.metrics.boundsWidth, ownMetrics.boundsWidth);
        // The line width is passed on as the request has it, without the scale: 3 stays 3 under a
        // scale of 2, though the rectangle allows 6 on each side.
        EXPECT_EQ(params.lineWidth, c.outlineWidth);
        EXPECT_EQ(params.fontID, 17u);
        if (c.scale != 0) {
            EXPECT_EQ(params.transform(0, 0), c.scale);
        }
    }
}

// Too large for the largest texture: the metrics keep the reduced scale,
// hand it back to a request that asks for it, and the drawing is sized at it.
TEST(TXGlyphBitmap, MetricsOfAGlyphTooLargeForATextureKeepTheReducedScale)
{
    const QVMaxTextureSizeQuery saved = QVSetMaxTextureSizeQuery([](int) { return 100.0; });
    TXCoreTextFont font(18, "DejaVuSans");
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(font.getGlyphForCharacter(U'O'), u'O'));
    ASSERT_NE(glyph, nullptr);
    KWMatrix33Tmpl<double> reference(10, 0, 0, 0, 10, 0, 0, 0, 1);
    KWRect<double> sized;
    double pivotX = 0, margin = 0;
    TXGlyphMetrics metrics;
    unsigned short glyph16 = 0;
    // A direct call to the sizing gives the reduced scale and the rectangle that the glyph's own
    // methods have to reproduce.
    TXGetGlyphBitmapInfo(glyph, &font, 24, false, 1, sized, pivotX, &reference, metrics, margin, glyph16, true);
    ASSERT_LT(reference(0, 0), 10.0);

    KWMatrix33Tmpl<double> m(10, 0, 0, 0, 10, 0, 0, 0, 1);
    TXGlyphRequest request;
    request.size = 24;
    request.setBorrowedTransform(&m);
    KWRect<double> bounds;
    glyph->getBounds(&bounds, request);
    EXPECT_EQ(bounds, sized);
    EXPECT_DOUBLE_EQ(m(0, 0), reference(0, 0)) << "the request's matrix is reduced in place";
    const KWMatrix33Tmpl<double> kept = glyph->getTransform(request);
    EXPECT_DOUBLE_EQ(kept(0, 0), reference(0, 0));
    EXPECT_DOUBLE_EQ(kept(1, 1), reference(1, 1));
    // A request at the original scale that asks for the scale back gets it.
    KWMatrix33Tmpl<double> again(10, 0, 0, 0, 10, 0, 0, 0, 1);
    TXGlyphRequest asking;
    asking.size = 24;
    asking.returnTransform = true;
    asking.setBorrowedTransform(&again);
    glyph->getBounds(&bounds, asking);
    // This matrix began at 10 again; after getBounds it holds the same reduced scale as the first
    // request's.
    EXPECT_DOUBLE_EQ(again(0, 0), reference(0, 0));
    KWRect<double> rect;
    glyph->getBitmapRenderParams(asking, &rect);
    EXPECT_EQ(rect, sized);
    // The query is process-wide state, so the limit of 100 must not reach the next test.
    QVSetMaxTextureSizeQuery(saved);
}

// The clamp of the size to the largest texture: without a transform the
// rectangle keeps its origin and takes the limit as its size, and the
// warning names the object by the localised "Text Name". A scale that
// shrinks the image until it fits warns of nothing; an image whose margin
// alone passes the limit stops shrinking its scale and is clamped.
TEST(TXGlyphBitmap, TheClampToTheLargestTextureWarnsUnderTheTextsName)
{
    struct Alert {
        std::string name, message;
        int bits;
        double limit;
    };
    std::vector<Alert> alerts;
    // The query hook reads this variable by reference, so assigning to it changes the limit for
    // the next sizing.
    double limit = 1000;
    // The hooks see this test's locals: put back however the test ends.
    struct Restore {
        // std::exchange and the two setters each return what was there before while putting the
        // new value in. The members are filled in the order they are declared, which the
        // initialiser follows.
        QVApplication* app;
        QVMaxTextureSizeQuery query;
        QVTooLargeAlert alert;
        ~Restore()
        {
            QVSetTooLargeAlert(alert);
            QVSetMaxTextureSizeQuery(query);
            theApp = app;
        }
    } restore{std::exchange(theApp, nullptr), QVSetMaxTextureSizeQuery([&](int) { return limit; }),
              QVSetTooLargeAlert([&](const KWString& name, const KWString& message, bool, int bits, double at) {
                  alerts.push_back({name.toUTF8(), message.toUTF8(), bits, at});
              })};
    TXCoreTextFont font(21, "DejaVuSans");
    const std::uint16_t o = font.getGlyphForCharacter(U'O');
    TXGlyph* glyph = font.getGlyph(o, u'O');
    struct Case {
        const char* what;
        double limit;
        double scale; // 0: no transform
        bool clamped; // the size is the limit, with one warning
    } cases[] = {
        {"no transform, larger than the limit", 20, 0, true},
        {"no transform, within the limit", 1000, 0, false},
        {"a scale that shrinks until the image fits", 100, 10, false},
        {"a limit below the margin itself", 3, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        limit = c.limit;
        KWMatrix33Tmpl<double> m(c.scale, 0, 0, 0, c.scale, 0, 0, 0, 1);
        KWRect<double> rect;
        double pivotX = 0, margin = 0;
        TXGlyphMetrics metrics;
        unsigned short glyph16 = 0;
        // At 240 points a scale of 10 asks for an em of 2400 pixels, which has to shrink until it
        // fits the limit of 100 in its case.
        TXGetGlyphBitmapInfo(glyph, &font, 240, false, 1, rect, pivotX, c.scale != 0 ? &m : nullptr, metrics, margin,
                             glyph16, true);
        // The origin is the sizing's, whatever the clamp did to the size.
        EXPECT_EQ(rect.x, -2);
        // metrics are those of the scale left after the sizing, so the y of a reduced image is
        // checked against its reduced box.
        EXPECT_EQ(rect.y, rnd(metrics.boundsY) - 2);
        if (c.clamped) {
            EXPECT_EQ(rect.width, c.limit);
            EXPECT_EQ(rect.height, c.limit);
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].name, QVLocalizedString("Text Name").toUTF8());
            EXPECT_EQ(alerts[0].name, "Text");
            EXPECT_EQ(alerts[0].message, QVLocalizedString("Object is too big message").toUTF8());
            EXPECT_EQ(alerts[0].bits, 8);
            EXPECT_EQ(alerts[0].limit, c.limit);
        } else {
            // The O lies right of the origin, so the width runs from the origin and includes
            // boundsX.
            EXPECT_EQ(rect.width, std::ceil(metrics.boundsX + metrics.boundsWidth + 4));
            EXPECT_EQ(rect.height, std::ceil(metrics.boundsHeight + 4));
            EXPECT_LE(std::max(rect.width, rect.height), c.limit);
            EXPECT_TRUE(alerts.empty());
        }
    }
}

// An image found in the render cache comes back with the rectangle of the
// drawing that made it: the request's own margin, the stroke, and the
// scale the sizing reduced, which a fresh request at the first scale is
// reduced to again.
TEST(TXGlyphBitmap, ACachedImageComesBackWithTheRectangleItWasDrawnOver)
{
    const QVMaxTextureSizeQuery saved = QVSetMaxTextureSizeQuery([](int) { return 100.0; });
    // Starts from an empty cache, so that the first request of a case has to draw.
    QVCacheManager::Instance()->clearImageCache();
    TXCoreTextFont font(20, "DejaVuSans");
    const std::uint16_t id = font.getGlyphForCharacter(U'j');
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(id, u'j'));
    ASSERT_NE(glyph, nullptr);
    const TXGlyphMetrics mj = font.getMetricsForGlyph(id, 24, nullptr);
    ASSERT_LT(mj.boundsX, 0);
    // j reaches left of the origin, so its overhang is counted once more: -x is added to the box's
    // width.
    const double w = -mj.boundsX + mj.boundsWidth, h = mj.boundsHeight;
    // The stroked case adds its width on each side: the corner moves by 2 + 2 and the size grows
    // by 4 beyond the margins.
    struct Case {
        const char* what;
        bool pad;
        double outlineWidth; // 0: filled
        double scale;        // 0: no transform
        KWRect<double> rect; // (NaN: the sizing's at the reduced scale)
    } cases[] = {
        {"padded", true, 0, 0, KWRect<double>(rnd(mj.boundsX) - 2, rnd(mj.boundsY) - 2, std::ceil(w + 4), std::ceil(h + 4))},
        {"unpadded", false, 0, 0, KWRect<double>(rnd(mj.boundsX), rnd(mj.boundsY), std::ceil(w), std::ceil(h))},
        {"stroked 2, padded", true, 2, 0,
         KWRect<double>(rnd(mj.boundsX) - 4, rnd(mj.boundsY) - 4, std::ceil(w + 4) + 4, std::ceil(h + 4) + 4)},
        {"at a scale too large for a texture", true, 0, 10, KWRect<double>(0, 0, std::nan(""), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds the same request twice, the matrix apart. m is taken by reference because the
        // request keeps its address; a copy would be gone when the lambda returns.
        auto request = [&](KWMatrix33Tmpl<double>& m) {
            TXGlyphRequest r;
            r.size = 24;
            r.pad = c.pad;
            r.outline = c.outlineWidth > 0;
            r.outlineWidth = c.outlineWidth > 0 ? c.outlineWidth : 1;
            if (c.scale != 0)
                r.setBorrowedTransform(&m);
            return r;
        };
        KWMatrix33Tmpl<double> m(c.scale, 0, 0, 0, c.scale, 0, 0, 0, 1);
        // A negative size that no drawing gives, so a rectangle left unwritten would show.
        KWRect<double> first(0, 0, -1, -1);
        const std::shared_ptr<KWBitmap> drawn = glyph->getBitmap(&first, request(m), true, true);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->getWidth(), static_cast<int>(first.width));
        EXPECT_EQ(drawn->getHeight(), static_cast<int>(first.height));
        // NaN marks the case whose rectangle is not written out in the table. NaN is unequal even
        // to itself, so it takes isnan to recognise it.
        if (std::isnan(c.rect.width)) {
            ASSERT_LT(m(0, 0), 10.0);
            // m now holds the scale that the drawing reduced, so the metrics at m give the
            // expected rectangle.
            const TXGlyphMetrics reduced = font.getMetricsForGlyph(id, 24, &m);
            EXPECT_EQ(first, KWRect<double>(rnd(reduced.boundsX) - 2, rnd(reduced.boundsY) - 2,
                                            std::ceil(-reduced.boundsX + reduced.boundsWidth + 4),
                                            std::ceil(reduced.boundsHeight + 4)));
            EXPECT_LE(std::max(first.width, first.height), 100);
        } else {
            EXPECT_EQ(first, c.rect);
        }
        KWMatrix33Tmpl<double> again(c.scale, 0, 0, 0, c.scale, 0, 0, 0, 1);
        KWRect<double> hitRect(0, 0, -1, -1);
        const std::shared_ptr<KWBitmap> hit = glyph->getBitmap(&hitRect, request(again), true, true);
        // The same object and not just an equal image, which a second drawing could also give.
        EXPECT_EQ(hit, drawn) << "from the render cache";
        EXPECT_EQ(hitRect, first);
        if (c.scale != 0) {
            EXPECT_DOUBLE_EQ(again(0, 0), m(0, 0));
            EXPECT_DOUBLE_EQ(again(1, 1), m(1, 1));
        }
    }
    QVSetMaxTextureSizeQuery(saved);
}

// A glyph texture always has the 2-pixel margin: a request without one
// gets the padded image over the glyph's metrics rectangle, and requests
// that differ only in their margin share one upload.
TEST(TXGlyphTexture, ATextureHasTheMarginWhateverMarginTheRequestAsks)
{
    Rasterine::PerThreadContextSentry current;
    ASSERT_TRUE(Rasterine::currentContext()) << "a GL context of this thread (EGL surfaceless on llvmpipe)";
    QVCacheManager::Instance()->clearTextureCache();
    TXCoreTextFont font(22, "DejaVuSans");
    const std::uint16_t id = font.getGlyphForCharacter(U'j');
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(id, u'j'));
    ASSERT_NE(glyph, nullptr);
    const TXGlyphMetrics mj = font.getMetricsForGlyph(id, 24, nullptr);
    ASSERT_LT(mj.boundsX, 0);
    const KWRect<double> padded(rnd(mj.boundsX) - 2, rnd(mj.boundsY) - 2,
                                std::ceil(-mj.boundsX + mj.boundsWidth + 4), std::ceil(mj.boundsHeight + 4));

    TXGlyphRequest unpadded;
    unpadded.size = 24;
    unpadded.pad = false;
    bool flag = true;
    KWMatrix44Tmpl<double> unused;
    KWRect<double> rect(0, 0, -1, -1);
    const unsigned before = TXCoreTextGlyph::textureUploads();
    const std::shared_ptr<RSTexture> first = glyph->getTexture(&rect, unpadded, flag, unused, 0, false, nullptr);
    ASSERT_TRUE(first);
    // flag went in as true, so the call itself has cleared it.
    EXPECT_FALSE(flag);
    EXPECT_EQ(TXCoreTextGlyph::textureUploads(), before + 1);
    EXPECT_EQ(rect, padded);
    EXPECT_EQ(first->getWidth(), static_cast<int>(padded.width));
    EXPECT_EQ(first->getHeight(), static_cast<int>(padded.height));
    KWRect<double> bounds;
    glyph->getBounds(&bounds, unpadded);
    EXPECT_EQ(bounds, rect) << "the texture's rectangle is the glyph's metrics";

    // Its texels are the padded image's: the glyph's box lies at least 1.5
    // pixels inside each edge, so the outermost ring is clear.
    TXGlyphRequest withMargin = unpadded;
    withMargin.pad = true;
    KWRect<double> bitmapRect;
    const std::shared_ptr<KWBitmap> image = glyph->getBitmap(&bitmapRect, withMargin, false, false);
    // The texture keeps a reference to its bitmap, which allows a comparison without reading the
    // texels back from GL.
    const auto* backed = dynamic_cast<const RSTextureRect*>(first.get());
    ASSERT_TRUE(image && backed && backed->getBitmapRef());
    const KWBitmap& texels = *backed->getBitmapRef();
    ASSERT_EQ(bitmapRect, padded);
    ASSERT_EQ(texels.getWidth(), image->getWidth());
    ASSERT_EQ(texels.getHeight(), image->getHeight());
    // The bytes are unsigned, so a sum of 0 means that each pixel of the ring is 0.
    int rim = 0;
    for (int row = 0; row < image->getHeight(); ++row) {
        const auto* a = static_cast<const std::uint8_t*>(texels.getData()) + row * texels.getBytesPerRow();
        const auto* b = static_cast<const std::uint8_t*>(image->getData()) + row * image->getBytesPerRow();
        EXPECT_EQ(std::memcmp(a, b, static_cast<std::size_t>(image->getWidth())), 0) << "row " << row;
        for (int x = 0; x < image->getWidth(); ++x)
            if (row == 0 || row == image->getHeight() - 1 || x == 0 || x == image->getWidth() - 1)
                rim += a[x];
    }
    EXPECT_EQ(rim, 0);

    // The same texture for the padded request and the unpadded one again.
    for (const bool pad : {true, false}) {
        TXGlyphRequest request = unpadded;
        request.pad = pad;
        KWRect<double> r(0, 0, -1, -1);
        // The margin must not separate the two in the texture cache: one pointer for both, and the
        // padded rectangle even for the unpadded request.
        EXPECT_EQ(glyph->getTexture(&r, request, flag, unused, 0, false, nullptr), first) << pad;
        EXPECT_EQ(r, padded) << pad;
    }
    EXPECT_EQ(TXCoreTextGlyph::textureUploads(), before + 1) << "uploaded once";
}

// A glyph's upload reads its rows tightly packed and leaves the unpack
// alignment the caller had, for alpha and for RGBA texels; a texture drawn
// afresh leaves the metrics of its request cached, over its rectangle.
TEST(TXGlyphTexture, TheUploadPutsBackTheCallersUnpackAlignment)
{
    Rasterine::PerThreadContextSentry current;
    ASSERT_TRUE(Rasterine::currentContext()) << "a GL context of this thread (EGL surfaceless on llvmpipe)";
    TXCoreTextFont font(23, "DejaVuSans");
    const std::uint16_t id = font.getGlyphForCharacter(U'g');
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(id, u'g'));
    ASSERT_NE(glyph, nullptr);
    Rasterine::GL gl;
    const unsigned alignment = Rasterine::GLenums::kUnpackAlignment;
    // The context's alignment is put back however the test ends.
    struct Restore {
        Rasterine::GL& gl;
        unsigned name;
        // 4 is GL's initial value; the query after the construction replaces it with the context's
        // own.
        int value = 4;
        ~Restore() { gl.pixelStorei(name, value); }
    } restore{gl, alignment};
    gl.getIntegerv(alignment, &restore.value);
    // The three cases use alignments other than 4, so an upload that put back GL's default instead
    // of the caller's value would fail. The third repeats the alpha request of the first: its
    // metrics are already cached in the glyph, and clearing the texture cache does not drop them.
    const struct {
        bool rgba;
        int alignment;
        bool firstOfItsKind; // no metrics cached under its key yet
    } cases[] = {{false, 8, true}, {true, 2, true}, {false, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rgba ? "rgba" : "alpha");
        QVCacheManager::Instance()->clearTextureCache();
        gl.pixelStorei(alignment, c.alignment);
        TXGlyphRequest request;
        request.size = 17;
        bool flag = true;
        KWMatrix44Tmpl<double> unused;
        KWRect<double> rect;
        const unsigned before = TXCoreTextGlyph::textureUploads();
        // getTexture takes rgba as an argument of its own while the cache key is made from a
        // request, so a copy with rgba set is needed to get the key the metrics are stored under.
        TXGlyphRequest drawn = request;
        drawn.rgba = c.rgba;
        const KWHash128 key = glyph->getCacheHashKey(drawn);
        // This has to be asked before getTexture, which fills the entry.
        EXPECT_EQ(glyph->getCachedMetrics(key) == nullptr, c.firstOfItsKind);
        ASSERT_TRUE(glyph->getTexture(&rect, request, flag, unused, 0, c.rgba, nullptr));
        EXPECT_EQ(TXCoreTextGlyph::textureUploads(), before + 1);
        const std::shared_ptr<const TXTextureGlyphRep> rep = glyph->getCachedMetrics(key);
        ASSERT_TRUE(rep);
        EXPECT_EQ(rep->bounds, rect);
        int after = 0;
        gl.getIntegerv(alignment, &after);
        EXPECT_EQ(after, c.alignment);
    }
}

// Uploading a glyph gives the caller's unpack alignment back as it found
// it, whatever it was, and marks the texture as coverage (not premultiplied
// colour). The texels are the glyph's rows however the caller had the
// alignment set: an odd-width one-byte image needs alignment 1.
TEST(TXGlyphTexture, AnUploadGivesTheCallersUnpackAlignmentBackAndMarksItNotPremultiplied)
{
    namespace GLe = Rasterine::GLenums;
    Rasterine::PerThreadContextSentry current;
    ASSERT_TRUE(Rasterine::currentContext()) << "a GL context of this thread (EGL surfaceless on llvmpipe)";
    TXCoreTextFont font(22, "DejaVuSans");
    const std::uint16_t id = font.getGlyphForCharacter(U'W');
    auto* glyph = dynamic_cast<TXCoreTextGlyph*>(font.getGlyph(id, u'W'));
    ASSERT_NE(glyph, nullptr);
    Rasterine::GL gl;
    for (const int alignment : {1, 2, 4, 8}) {
        SCOPED_TRACE(alignment);
        QVCacheManager::Instance()->clearTextureCache();
        TXGlyphRequest request;
        // The sizes are 22, 23, 25 and 29. With an odd width, say 23, an upload at alignment 4
        // would read 24 bytes for each row and shift every following row by one more byte.
        request.size = 21 + alignment; // an odd width at some of these sizes
        gl.pixelStorei(GLe::kUnpackAlignment, alignment);
        bool flag = true;
        KWMatrix44Tmpl<double> unused;
        KWRect<double> rect;
        const unsigned before = TXCoreTextGlyph::textureUploads();
        const std::shared_ptr<RSTexture> texture = glyph->getTexture(&rect, request, flag, unused, 0, false, nullptr);
        ASSERT_TRUE(texture);
        ASSERT_EQ(TXCoreTextGlyph::textureUploads(), before + 1) << "uploaded here";
        int after = 0;
        gl.getIntegerv(GLe::kUnpackAlignment, &after);
        EXPECT_EQ(after, alignment) << "the caller's alignment, not a fixed one";
        EXPECT_FALSE(texture->isPremultiplied());

        const auto* backed = dynamic_cast<const RSTextureRect*>(texture.get());
        ASSERT_TRUE(backed && backed->getBitmapRef());
        const KWBitmap& image = *backed->getBitmapRef();
        const int w = texture->getWidth(), h = texture->getHeight();
        ASSERT_EQ(image.getWidth(), w);
        ASSERT_EQ(image.getHeight(), h);
        // 0xEE marks texels that the read-back does not write.
        std::vector<std::uint8_t> texels(static_cast<std::size_t>(w) * h, 0xEE);
        // Reading back has an alignment of its own. At 1 the rows are packed as in the vector; at
        // 4 an odd width would pad the rows and run past the vector's end.
        gl.pixelStorei(GLe::kPackAlignment, 1);
        gl.bindTexture(texture->getTarget(), texture->getID());
        gl.getTexImage(texture->getTarget(), 0, GLe::kAlpha, GLe::kUnsignedByte, texels.data());
        gl.bindTexture(texture->getTarget(), 0);
        gl.pixelStorei(GLe::kPackAlignment, 4);
        int differing = 0;
        for (int row = 0; row < h; ++row)
            differing += std::memcmp(texels.data() + static_cast<std::size_t>(row) * w,
                                     static_cast<const std::uint8_t*>(image.getData()) + row * image.getBytesPerRow(),
                                     static_cast<std::size_t>(w)) != 0;
        EXPECT_EQ(differing, 0) << w << " x " << h;
    }
    // The loop leaves the alignment at 8, so GL's initial 4 is put back for the tests that follow.
    gl.pixelStorei(GLe::kUnpackAlignment, 4);
    QVCacheManager::Instance()->clearTextureCache();
}

} // namespace txcoretextfonttest
