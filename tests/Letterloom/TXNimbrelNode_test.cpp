// The flattened layer's glyph node: the atlas packing, the processor's
// tiles against the placement written out here, and the GPU draw from the
// atlas against the tiles.

#include "../Vantrix/VxNodeTestSupport.h"

#include <Letterloom/TXNimbrelNode.h>

#include <nimbrel/gl/NBGLRenderer.h>

#include <support/GLTestContext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace txnimbrelnode_test {

using namespace vxnodetest;

using KWMath::translation;

// Overwrites only the first two diagonal entries, so the rest of the default matrix stays as it
// was built. scaling(0, 0) yields a matrix without an inverse, which the singular placement test
// relies on.
KWMatrix44Tmpl<double> scaling(double x, double y)
{
    KWMatrix44Tmpl<double> m;
    m(0, 0) = x;
    m(1, 1) = y;
    return m;
}

// The added one keeps key number 0 away from the all-zero hash: keyOf(0) ends in 1 and keyOf(12)
// in 13. Equal numbers give equal keys, which is how several glyphs come to share one atlas
// region.
KWHash128 keyOf(unsigned k)
{
    return KWHash128(0, 0, 0, k + 1);
}

// The input index and the key number are separate arguments, so a test can feed ten inputs that
// share one key. The second and third matrices default to leaving the placement alone.
std::shared_ptr<TXNimbrelGlyph> glyphRecord(unsigned input, unsigned key, unsigned attribute,
                                            const KWMatrix44Tmpl<double>& a,
                                            const KWMatrix44Tmpl<double>& b = KWMatrix44Tmpl<double>(),
                                            const KWMatrix44Tmpl<double>& c = KWMatrix44Tmpl<double>())
{
    auto g = std::make_shared<TXNimbrelGlyph>();
    g->inputIndex = input;
    g->key = keyOf(key);
    g->attribute = attribute;
    g->matrixA = a;
    g->matrixB = b;
    g->matrixC = c;
    // Both flags start on, so a plain record is drawn on either path; a test that needs a glyph
    // outside the atlas clears inAtlas afterwards.
    g->enabled = g->inAtlas = true;
    return g;
}

// --- Packing -------------------------------------------------------------------------------------

TEST(TXGlyphAtlas, ImagesOfWidth600WrapEachIntoANewRowUnder1024)
{
    std::vector<KWRect<int>> sheets;
    const auto places = TXGlyphAtlas::pack({{0, 0, 600, 40}, {0, 0, 600, 30}, {0, 0, 600, 20}}, 1024, &sheets);
    ASSERT_EQ(places.size(), 3u);
    // Two images side by side would need 1200 pixels, over the 1024 limit, so each y is the sum of
    // the heights above it: 0, then 40, then 40 + 30 = 70.
    const int ys[3] = {0, 40, 70};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(places[i].sheet, 0) << i;
        EXPECT_EQ(places[i].rect.x, 0) << i;
        EXPECT_EQ(places[i].rect.y, ys[i]) << i;
    }
    ASSERT_EQ(sheets.size(), 1u);
    // The sheet is cut to what it holds and not to the limit: the widest row is 600 and the rows
    // add up to 40 + 30 + 20 = 90.
    EXPECT_EQ(sheets[0].width, 600);
    EXPECT_EQ(sheets[0].height, 90);
}

TEST(TXGlyphAtlas, RowsFillLeftToRightAndASheetThatWouldOverflowStartsAnother)
{
    // Limit 100: three 40 × 60 images, two on the first row, the third
    // would need rows up to 120 and starts the second sheet.
    std::vector<KWRect<int>> sheets;
    const auto places =
        TXGlyphAtlas::pack({{0, 0, 40, 60}, {0, 0, 40, 60}, {0, 0, 40, 60}, {0, 0, 30, 10}}, 100, &sheets);
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0].sheet, 0);
    EXPECT_EQ(places[1].sheet, 0);
    EXPECT_EQ(places[1].rect.x, 40);
    EXPECT_EQ(places[2].sheet, 1);
    EXPECT_EQ(places[2].rect.x, 0);
    EXPECT_EQ(places[2].rect.y, 0);
    // Sheet 0 would still have had height for this 30 × 10 image (60 + 10 = 70), but the packer
    // does not go back to it. The image lands beside the third one, at x = 40 of the sheet being
    // filled.
    EXPECT_EQ(places[3].sheet, 1);
    EXPECT_EQ(places[3].rect.x, 40);
    ASSERT_EQ(sheets.size(), 2u);
    for (const auto& s : sheets) {
        EXPECT_LE(s.width, 100);
        EXPECT_LE(s.height, 100);
    }
}

TEST(TXGlyphAtlas, AnImageLargerThanTheLimitHasNoSheetAndEmptyImagesTakeNoRoom)
{
    std::vector<KWRect<int>> sheets;
    // The results keep the order and indices of the input, so an image that gets no sheet still
    // holds its slot. The rectangle with sides of -1 is the empty one.
    const auto places =
        TXGlyphAtlas::pack({{0, 0, 10, 10}, {0, 0, 150, 10}, {0, 0, -1, -1}, {0, 0, 10, 120}, {0, 0, 10, 10}}, 100,
                           &sheets);
    EXPECT_EQ(places[0].sheet, 0);
    EXPECT_EQ(places[1].sheet, -1) << "wider than the limit";
    // An empty image reports sheet 0, so here -1 marks only the images that are too large.
    EXPECT_EQ(places[2].sheet, 0);
    EXPECT_EQ(places[3].sheet, -1) << "taller than the limit";
    // The second 10-pixel image follows directly on the first one: neither the two oversized
    // images nor the empty one moved the row along.
    EXPECT_EQ(places[4].rect.x, 10) << "the empty image took no room";
    std::vector<KWRect<int>> none;
    TXGlyphAtlas::pack({}, 100, &none);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].width, 1) << "no glyph with area: a one-pixel sheet";
}

// --- Processor tiles -------------------------------------------------------------------------------

struct NodeFixture {
    // Adding an image may reallocate this vector, and the sources made by connect() point into it,
    // so every add() has to come before connect().
    std::vector<Pixels> images;
    // Declared after images, so it is destroyed first and its inputs do not outlive the pixels
    // they read.
    NBRef<TXNimbrelNode> node = NBMakeRef<TXNimbrelNode>(KWColorSpaceHandle());

    // Keeps images[i] and glyphs[i] paired by position, which connect() depends on; the input
    // number comes from the glyph record and not from that position.
    void add(NBRect rect, unsigned seed, const std::shared_ptr<TXNimbrelGlyph>& g)
    {
        images.push_back(randomPixels(rect, seed));
        node->glyphs.push_back(g);
    }
    /// Sources are made once every image is in place (they point into it).
    void connect()
    {
        // Runs over the images, not the glyphs, so a test that has several glyphs on one image
        // must set its inputs itself.
        for (std::size_t i = 0; i < images.size(); ++i)
            node->SetInput(static_cast<int>(node->glyphs[i]->inputIndex), sourceOf(images[i]));
    }
};

TEST(TXNimbrelNode, ProcessorTilesPlaceEachImageByTheProductOfItsThreeMatrices)
{
    NodeFixture f;
    // matrixA moves 10 across, matrixB 5 up, matrixC 2 across: the image
    // lands 12 across and 5 up.
    f.add(NBRectMake4i(0, 0, 8, 8), 1, glyphRecord(0, 0, 0, translation(10, 0), translation(0, 5), translation(2, 0)));
    f.connect();
    f.node->SetDOD(NBRectMake4i(0, 0, 32, 32));
    const Pixels out = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 32, 32));
    float worst = 0.0f;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The 8 × 8 image covers x from 10 + 2 = 12 up to 20 and y from 5 up to 13. Pixels
            // outside are expected to be zero, so a stray or repeated edge shows up as well.
            const bool inside = x >= 12 && x < 20 && y >= 5 && y < 13;
            const NBVec4f want = inside ? f.images[0].at(x - 12, y - 5) : NBVec4f{};
            const NBVec4f got = out.at(x, y);
            worst = std::max({worst, std::fabs(got.x - want.x), std::fabs(got.w - want.w)});
        }
    EXPECT_LT(worst, 1e-5f);
}

TEST(TXNimbrelNode, ProcessorTilesAddGlowsBlendTheRestOverAndDrawGlyphsOutsideTheAtlas)
{
    NodeFixture f;
    f.add(NBRectMake4i(0, 0, 4, 4), 2, glyphRecord(0, 0, 3, translation(0, 0)));
    f.add(NBRectMake4i(0, 0, 4, 4), 3, glyphRecord(1, 1, 2, translation(0, 0)));
    f.add(NBRectMake4i(0, 0, 4, 4), 4, glyphRecord(2, 2, 0, translation(0, 0)));
    // Cleared to show that the tiles draw this glyph anyway; the GPU path skips such a glyph, as a
    // later test checks.
    f.node->glyphs[2]->inAtlas = false;
    f.connect();
    f.node->SetDOD(NBRectMake4i(0, 0, 4, 4));
    const Pixels out = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const NBVec4f s = f.images[0].at(x, y), g = f.images[1].at(x, y), face = f.images[2].at(x, y);
            // The first glyph lands on nothing, where adding and blending over give the same
            // result, so it is the second one that proves the addition. The sum is not clamped.
            const NBVec4f sum{s.x + g.x, s.y + g.y, s.z + g.z, s.w + g.w};
            // Premultiplied over: the face hides the glows by its own alpha. With a face alpha of
            // 0.25, three quarters of the sum remain.
            const float k = 1.0f - face.w;
            const NBVec4f want{face.x + sum.x * k, face.y + sum.y * k, face.z + sum.z * k, face.w + sum.w * k};
            EXPECT_NEAR(out.at(x, y).x, want.x, 1e-5f) << x << ", " << y;
            EXPECT_NEAR(out.at(x, y).w, want.w, 1e-5f) << x << ", " << y;
        }
}

TEST(TXNimbrelNode, ASingularPlacementSamplesWithTheIdentity)
{
    NodeFixture f;
    // A zero scale cannot be inverted to find which image pixel belongs to an output pixel. The
    // image is then expected unmoved and unscaled, not blank.
    f.add(NBRectMake4i(0, 0, 4, 4), 5, glyphRecord(0, 0, 0, scaling(0, 0)));
    f.connect();
    f.node->SetDOD(NBRectMake4i(0, 0, 4, 4));
    const Pixels out = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 4, 4));
    EXPECT_LT(maxDifference(out, f.images[0]), 1e-5f);
}

// --- The GPU draw ---------------------------------------------------------------------------------

class TXNimbrelNodeGL : public plexa::test::GLContextTest {};

Pixels renderGL(NBNode* node, NBRect rect)
{
    NBRef<NBGLRenderer> r = NBMakeRef<NBGLRenderer>();
    return renderPixels(r.get(), node, rect);
}

TEST_F(TXNimbrelNodeGL, TenGlyphsOfOneImageShareOneRegionAndAreDrawnTenTimes)
{
    NodeFixture f;
    f.images.push_back(randomPixels(NBRectMake4i(0, 0, 6, 6), 7));
    // All ten records use key number 0 but their own input, and stand at x = 0, 6, up to 54, so
    // they fill the 60-pixel domain without overlapping.
    for (unsigned i = 0; i < 10; ++i)
        f.node->glyphs.push_back(glyphRecord(i, 0, 0, translation(6.0 * i, 0)));
    for (unsigned i = 0; i < 10; ++i)
        f.node->SetInput(static_cast<int>(i), sourceOf(f.images[0]));
    f.node->SetDOD(NBRectMake4i(0, 0, 60, 6));
    const Pixels gl = renderGL(f.node.get(), NBRectMake4i(0, 0, 60, 6));
    ASSERT_TRUE(f.node->atlas);
    EXPECT_EQ(f.node->atlas->rects.size(), 1u);
    EXPECT_EQ(f.node->drawnQuads, 10);
    const Pixels cpu = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 60, 6));
    // Allows two steps of an 8-bit channel, about 0.008, where the tests that compare tiles with
    // computed values allow only 1e-5.
    EXPECT_LT(maxDifference(gl, cpu), 2.0f / 255.0f);
}

TEST_F(TXNimbrelNodeGL, TheGPUDrawAgreesWithTheTilesForPlacedAddedAndSkippedGlyphs)
{
    NodeFixture f;
    f.add(NBRectMake4i(0, 0, 10, 10), 11, glyphRecord(0, 0, 3, translation(3, 4)));
    // This image does not start at the origin: its corner (-5, 2) lands at (15, 3). A draw that
    // ignored the rectangle's own offset would differ from the tiles here.
    f.add(NBRectMake4i(-5, 2, 7, 9), 12, glyphRecord(1, 1, 2, translation(20, 1)));
    f.add(NBRectMake4i(0, 0, 12, 8), 13, glyphRecord(2, 2, 1, translation(10, 10), translation(0, 2)));
    f.add(NBRectMake4i(0, 0, 9, 9), 14, glyphRecord(3, 3, 0, translation(6, 6)));
    f.connect();
    f.node->SetDOD(NBRectMake4i(0, 0, 40, 30));
    const Pixels gl = renderGL(f.node.get(), NBRectMake4i(0, 0, 40, 30));
    const Pixels cpu = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 40, 30));
    EXPECT_LT(maxDifference(gl, cpu), 2.0f / 255.0f);
    EXPECT_EQ(f.node->drawnQuads, 4);

    // A glyph outside the atlas is not drawn on the GPU (but is on tiles).
    NodeFixture g;
    g.add(NBRectMake4i(0, 0, 10, 10), 15, glyphRecord(0, 0, 0, translation(0, 0)));
    g.node->glyphs[0]->inAtlas = false;
    g.connect();
    g.node->SetDOD(NBRectMake4i(0, 0, 10, 10));
    const Pixels none = renderGL(g.node.get(), NBRectMake4i(0, 0, 10, 10));
    float most = 0.0f;
    for (const NBVec4f& p : none.v)
        most = std::max(most, p.w);
    EXPECT_EQ(most, 0.0f);
    // The zero alpha alone could also come from a quad drawn with nothing in it; the count shows
    // that no quad was drawn.
    EXPECT_EQ(g.node->drawnQuads, 0);
}

TEST_F(TXNimbrelNodeGL, ALayerNeedingSeveralSheetsAndAnImageWiderThanTheLimitStillDrawsWhole)
{
    // A texture limit of 16: twelve 9 × 9 images need several sheets, one
    // of 20 × 6 is drawn from its own texture.
    NodeFixture f;
    // Six columns and two rows at a pitch of 10, so glyph 7 stands at (10, 10). Two 9-pixel images
    // need 18 pixels in either direction, over the limit of 16, so no two can share a sheet.
    for (unsigned i = 0; i < 12; ++i)
        f.add(NBRectMake4i(0, 0, 9, 9), 20 + i, glyphRecord(i, i, 0, translation(10.0 * (i % 6), 10.0 * (i / 6))));
    f.add(NBRectMake4i(0, 0, 20, 6), 40, glyphRecord(12, 12, 0, translation(0, 22)));
    f.connect();
    f.node->textureLimit = 16;
    f.node->SetDOD(NBRectMake4i(0, 0, 60, 30));
    const Pixels gl = renderGL(f.node.get(), NBRectMake4i(0, 0, 60, 30));
    ASSERT_TRUE(f.node->atlas);
    EXPECT_GT(f.node->atlas->sheets.size(), 1u);
    // The oversized image still has an entry under its key, since at() would throw otherwise; the
    // -1 sends it to its own texture.
    EXPECT_EQ(f.node->atlas->rects.at(keyOf(12)).sheet, -1);
    // Twelve quads from the sheets and one from the separate texture: having no sheet is not the
    // same as having inAtlas cleared, which draws nothing.
    EXPECT_EQ(f.node->drawnQuads, 13);
    // The processor draws at most the tile's input count; compare the first
    // 13 inputs all the same.
    const Pixels cpu = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 60, 30));
    EXPECT_LT(maxDifference(gl, cpu), 2.0f / 255.0f);
}

TEST_F(TXNimbrelNodeGL, AScaledGlyphSamplesAlikeOnBothPaths)
{
    NodeFixture f;
    // The 8 × 8 image is stretched to 20 × 12. The factors are not whole, so output pixels fall
    // between image pixels and both paths have to interpolate.
    f.add(NBRectMake4i(0, 0, 8, 8), 50, glyphRecord(0, 0, 0, translation(2, 3), scaling(2.5, 1.5), scaling(1, 1)));
    f.connect();
    f.node->SetDOD(NBRectMake4i(0, 0, 24, 16));
    const Pixels gl = renderGL(f.node.get(), NBRectMake4i(0, 0, 24, 16));
    const Pixels cpu = renderPixelsCPU(f.node.get(), NBRectMake4i(0, 0, 24, 16));
    // One 8-bit step looser than the unscaled comparisons, because interpolated samples round
    // differently on the two paths.
    EXPECT_LT(maxDifference(gl, cpu), 3.0f / 255.0f);
}

} // namespace txnimbrelnode_test
