// Glyph images of glyph objects: images at a render's scale, mipmap
// chains, the scale a glyph is drawn at and the layer scale in the glyph's
// turned frame.

#include "TextLayerFixture.h"

#include <Letterloom/TXCoreTextGlyph.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <Talvex/RenderEngine/QVCacheManager.h>

#include <rasterine/Context.h>
#include <rasterine/RSInfo.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace txtextobjectimages_test {

// Shared helpers for tests that ask one laid-out glyph for its images, textures, scales and cache
// keys. The tests hold glyphs by reference, so the layer returned by makeLayer has to stay alive
// for as long as its glyphs are used.
class TXTextObjectImagesTest : public txtest::TextLayerFixture {
protected:
    // Builds a one-style layer in a fixed order: the string first, then the run's range, font and
    // size, and the layout last, so that the glyphs it produces already have the wanted font and
    // size. The returned pointer owns the layer.
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text, double size = 40.0)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // The range counts UTF-16 code units, as size() does for a u16string. It has to span the
        // whole text, or some glyphs would fall outside the run whose style is set below.
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(size);
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }
    // Relies on a default-constructed matrix being the identity, so setting two diagonal entries
    // is enough: scale(2, 1) doubles x and leaves y and z alone.
    static KWMatrix44Tmpl<double> scale(double sx, double sy)
    {
        KWMatrix44Tmpl<double> m;
        m(0, 0) = sx;
        m(1, 1) = sy;
        return m;
    }
    // Sums the ink as an area in fully covered pixels: two pixels of 128 and 127 add up to 255 and
    // count as 1.0. It reads one byte per pixel, so it fits single-channel images; in an RGBA
    // image it would read just the first quarter of a row's pixels.
    static double coverage(const KWBitmap& bitmap)
    {
        const auto* p = static_cast<const std::uint8_t*>(bitmap.getData());
        double sum = 0.0;
        // Rows are stepped by the bitmap's bytes per row and not by its width, so any padding at
        // the end of a row stays out of the sum.
        for (int y = 0; y < bitmap.getHeight(); ++y)
            for (int x = 0; x < bitmap.getWidth(); ++x)
                sum += p[static_cast<std::size_t>(y) * bitmap.getBytesPerRow() + static_cast<std::size_t>(x)];
        return sum / 255.0;
    }
};

TEST_F(TXTextObjectImagesTest, ImagesAtTheScaleARenderNeeds)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = *layer->getTextObjects().front();
    QVRenderParams params;
    KWMatrix44Tmpl<double> identity;
    KWRect<double> rect;
    bool flag = false;
    // The matrix and the rectangle are both handed back through references. The calls below
    // therefore start from a fresh matrix, so that a scale changed by one request cannot leak into
    // the next.
    std::shared_ptr<KWBitmap> one = g.getBitmap(params, false, 1.0, identity, rect, flag);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->getChannelOrder(), KWPixelFormat::kGray8) << "GL renders take one alpha channel";
    EXPECT_EQ(one->getWidth(), static_cast<int>(rect.width));
    EXPECT_EQ(one->getHeight(), static_cast<int>(rect.height));
    // The "H" covers about its stems and bar: far more than nothing, less
    // than its whole box.
    const double inked = coverage(*one);
    // Taking 4 pixels off both dimensions loosens the lower bound, so blank pixels along the edges
    // cannot fail it. For a 34 by 34 rectangle the ink would have to lie between 0.2 × 30 × 30 =
    // 180 and 0.8 × 34 × 34 = 924.8 pixels.
    EXPECT_GT(inked, 0.2 * (rect.width - 4) * (rect.height - 4));
    EXPECT_LT(inked, 0.8 * rect.width * rect.height);

    // Twice the scale: about four times the ink, the transform told back.
    KWMatrix44Tmpl<double> twice = scale(2.0, 2.0);
    KWRect<double> rect2;
    std::shared_ptr<KWBitmap> two = g.getBitmap(params, false, 1.0, twice, rect2, flag);
    ASSERT_TRUE(two);
    // The call may write a smaller scale into the matrix; an unchanged 2.0 shows that the image
    // was drawn at the full scale asked for.
    EXPECT_DOUBLE_EQ(twice(0, 0), 2.0);
    // Ink is an area, so doubling both directions multiplies it by 2 × 2 = 4. The tolerance leaves
    // room for partly covered edge pixels, which do not scale exactly.
    EXPECT_NEAR(coverage(*two) / inked, 4.0, 0.25);

    // Squashed to nothing in one direction: no image.
    KWMatrix44Tmpl<double> flat = scale(1.0, 1e-9);
    EXPECT_FALSE(g.getBitmap(params, false, 1.0, flat, rect2, flag));

    // Processor renders take premultiplied RGBA.
    QVRenderParams cpu;
    // This is a copy, so changing it does nothing to the parameters until it is set back on them.
    VxRenderingTechnology technology = cpu.getRenderingTechnology();
    technology.setIsCPU(true);
    cpu.setRenderingTechnology(technology);
    KWMatrix44Tmpl<double> same;
    std::shared_ptr<KWBitmap> rgba = g.getBitmap(cpu, false, 1.0, same, rect2, flag);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->getChannelOrder(), KWPixelFormat::kRGBA8);

    // Drawn once: the render cache hands the same image back for the same
    // request, and never the alpha image to an RGBA request.
    KWMatrix44Tmpl<double> again;
    std::shared_ptr<KWBitmap> cached = g.getBitmap(params, false, 1.0, again, rect2, flag);
    // Compares pointers, not pixels: a redrawn image with equal content would fail here.
    EXPECT_EQ(cached, one) << "from the render cache";
    // A request answered from the cache still has to fill in the rectangle, since callers place
    // the image by it.
    EXPECT_EQ(rect2.width, rect.width);
    KWMatrix44Tmpl<double> sameAgain;
    EXPECT_EQ(g.getBitmap(cpu, false, 1.0, sameAgain, rect2, flag), rgba);
    EXPECT_NE(rgba, one);
    // The cache is one shared instance, so this drops the images of both renders. The test still
    // holds the first image, which keeps its address from being reused and makes the pointer
    // comparison below meaningful.
    QVCacheManager::Instance()->clearImageCache();
    KWMatrix44Tmpl<double> fresh;
    std::shared_ptr<KWBitmap> redrawn = g.getBitmap(params, false, 1.0, fresh, rect2, flag);
    ASSERT_TRUE(redrawn);
    EXPECT_NE(redrawn, one) << "drawn anew once the cache dropped it";
    EXPECT_DOUBLE_EQ(coverage(*redrawn), inked);
}

TEST_F(TXTextObjectImagesTest, GlyphTexturesAreUploadedOnceForEachVirtualScreenAndRequest)
{
    auto layer = makeLayer(u"e");
    TXTextObject& g = *layer->getTextObjects().front();
    QVRenderParams params;
    // Starts as true so that the check after the first request proves the call itself wrote false.
    bool flag = true;
    KWRect<double> rect;
    // Uploading needs a GL context current on this thread. The sentry is declared before the
    // textures, so the test's own references to them are released first, while the context is
    // still current.
    Rasterine::PerThreadContextSentry current;
    ASSERT_TRUE(Rasterine::currentContext()) << "a GL context of this thread (EGL surfaceless on llvmpipe)";
    // Textures left by an earlier test could answer the first request and spoil the exact count of
    // one upload.
    QVCacheManager::Instance()->clearTextureCache();

    KWMatrix44Tmpl<double> identity;
    // The upload counter is static and keeps running across tests, so the checks compare
    // differences and not absolute values.
    const unsigned before = TXCoreTextGlyph::textureUploads();
    std::shared_ptr<RSTexture> first = g.getTexture(params, false, 1.0, identity, rect, flag, nullptr);
    ASSERT_TRUE(first);
    EXPECT_FALSE(flag);
    EXPECT_EQ(TXCoreTextGlyph::textureUploads(), before + 1);
    EXPECT_EQ(first->getWidth(), static_cast<int>(rect.width));
    EXPECT_EQ(first->getHeight(), static_cast<int>(rect.height));
    EXPECT_EQ(first->getInternalFormat(), Rasterine::GLenums::kAlpha8) << "one alpha byte a texel";
    // The texture holds the glyph's image for the same request.
    auto* backed = dynamic_cast<RSTextureRect*>(first.get());
    // The source bitmap is reached through RSTextureRect, so another texture type has to end the
    // test here, before the pointer is used.
    ASSERT_TRUE(backed);
    KWMatrix44Tmpl<double> same;
    KWRect<double> bitmapRect;
    std::shared_ptr<KWBitmap> bitmap = g.getBitmap(params, false, 1.0, same, bitmapRect, flag);
    ASSERT_TRUE(bitmap && backed->getBitmapRef());
    EXPECT_EQ(bitmapRect.width, rect.width);
    // Compares the ink of the uploaded bitmap with that of a separately requested one. Equal sums,
    // together with the equal widths above, tie the texture to the same glyph image.
    EXPECT_DOUBLE_EQ(coverage(*backed->getBitmapRef()), coverage(*bitmap));

    struct Case {
        const char* what;
        int screen;
        double scale;
        bool uploads;
    };
    // The order of the rows matters, because each one runs against the cache the earlier ones
    // left. Screen 1 at scale 1 uploads in the second row and is found in the third; the last row
    // shows that the uploads in between did not push out the first texture.
    const Case cases[] = {
        {"the same request again", 0, 1.0, false},
        {"another virtual screen", 1, 1.0, true},
        {"that screen again", 1, 1.0, false},
        {"another scale", 0, 2.0, true},
        {"the first once more", 0, 1.0, false},
    };
    // New parameters and a new matrix are built on each pass, so a hit proves that requests are
    // matched by their values and not by the objects passed in.
    for (const Case& c : cases) {
        QVRenderParams p;
        p.setVirtualScreen(c.screen);
        KWMatrix44Tmpl<double> m = scale(c.scale, c.scale);
        KWRect<double> r;
        const unsigned uploads = TXCoreTextGlyph::textureUploads();
        std::shared_ptr<RSTexture> texture = g.getTexture(p, false, 1.0, m, r, flag, nullptr);
        ASSERT_TRUE(texture) << c.what;
        EXPECT_EQ(TXCoreTextGlyph::textureUploads(), uploads + (c.uploads ? 1 : 0)) << c.what;
        EXPECT_EQ(texture->getWidth(), static_cast<int>(r.width)) << c.what;
        // Screen 0 at scale 1 is the request made before the loop, so it has to give that very
        // texture and the same rectangle; a different screen or scale has to give another one.
        if (c.screen == 0 && c.scale == 1.0) {
            EXPECT_EQ(texture, first) << c.what;
            EXPECT_EQ(r.x, rect.x) << c.what;
            EXPECT_EQ(r.height, rect.height) << c.what;
        } else {
            EXPECT_NE(texture, first) << c.what;
        }
    }

    // Dropped from the render cache: uploaded anew.
    QVCacheManager::Instance()->clearTextureCache();
    KWMatrix44Tmpl<double> fresh;
    const unsigned uploads = TXCoreTextGlyph::textureUploads();
    std::shared_ptr<RSTexture> again = g.getTexture(params, false, 1.0, fresh, rect, flag, nullptr);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(TXCoreTextGlyph::textureUploads(), uploads + 1);
}

TEST_F(TXTextObjectImagesTest, MipmapLevelsHalveUntilBelowTheSamplingScale)
{
    auto layer = makeLayer(u"W", 100.0);
    TXTextObject& g = *layer->getTextObjects().front();
    QVRenderParams params;
    // Runs the chain for a filled and a stroked glyph, because the size at which the chain stops
    // differs by one pixel between the two.
    for (const bool outline : {false, true}) {
        SCOPED_TRACE(outline ? "stroked" : "filled");
        std::vector<std::pair<KWRect<int>, TXSyncedGlyphRequest>> levels;
        KWMatrix44Tmpl<double> levelZero;
        KWRect<double> levelZeroRect;
        g.getMipmap(params, KWMatrix44Tmpl<double>(), &levelZero, &levelZeroRect, nullptr, outline, 2.0, &levels);
        // Guards the front() and back() calls below, and makes sure that the loop compares at
        // least three pairs of neighbouring levels.
        ASSERT_GE(levels.size(), 4u);
        EXPECT_EQ(levels.front().first.width, static_cast<int>(levelZeroRect.width));
        const double threshold = g.minMipmapSize + (outline ? 1.0 : 0.0);
        for (std::size_t i = 1; i < levels.size(); ++i) {
            // Level rectangles are whole pixels, so a width is rarely exactly half the one before:
            // 101 halves to 50.5, and 50, 51 or 52 would all pass.
            EXPECT_NEAR(levels[i].first.width, levels[i - 1].first.width / 2.0, 1.5) << i;
            // The scale, unlike the rounded size, halves exactly: level 3 has to draw at 2^-3 =
            // 0.125.
            EXPECT_DOUBLE_EQ(levels[i].second.transform(0, 0), std::ldexp(1.0, -static_cast<int>(i)));
            // One side at or above the threshold is enough to keep a level, so a tall, narrow
            // glyph goes on halving until its height is too small as well.
            EXPECT_TRUE(levels[i].first.width >= threshold || levels[i].first.height >= threshold) << i;
        }
        // The level after the last would have been below the threshold
        // both ways.
        EXPECT_LT(levels.back().first.width / 2.0, threshold + 1.0);
        // Each level draws at its own scale.
        std::shared_ptr<KWBitmap> last = g.getBitmap(levels.back().second);
        // A level may give no image at this size, so the width is compared just when there is one.
        if (last) {
            EXPECT_EQ(last->getWidth(), levels.back().first.width);
        }
    }
}

TEST_F(TXTextObjectImagesTest, TheRenderedScaleOverWhatTheClipKeeps)
{
    auto layer = makeLayer(u"H");
    TXTextObject& g = *layer->getTextObjects().front();
    QVRenderParams params;
    const KWMatrix44Tmpl<double> wide = scale(2.0, 1.0);
    const KWRect<double> noClip(0, 0, -1, -1);
    // The clip with a width and height of -1 stands for no clip at all, so the glyph is measured
    // whole and the transform's own scales of 2 and 1 come back.
    KWMatrix33Tmpl<double> m = g.getRenderedGlyphTransform(params, wide, noClip, 0, 0);
    EXPECT_DOUBLE_EQ(m(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(m(1, 1), 1.0);

    const KWRect<double> box = g.getImageBounds(params.getRenderState());
    // A clip just beyond the glyph's right edge: nothing is left, but
    // grown by 2 × 5 on each side it touches: the whole glyph is measured.
    const KWRect<double> beside(2.0 * (box.x + box.width) + 4.0, 2.0 * box.y, 10.0, 2.0 * box.height);
    // The clip is laid out in scaled coordinates. If the glyph's right edge were at 30, it would
    // land at 60 and the clip would start at 64; that gap of 4 is smaller than the growth, so the
    // two overlap again.
    m = g.getRenderedGlyphTransform(params, wide, beside, 5.0, 5.0);
    EXPECT_DOUBLE_EQ(m(0, 0), 2.0);
    // Far away even when grown: the smallest positive double.
    const KWRect<double> far(1e5, 1e5, 10.0, 10.0);
    double sx = 0, sy = 0;
    g.getRenderedGlyphScale(params, wide, far, 5.0, 5.0, &sx, &sy);
    // numeric_limits<double>::min() is the smallest positive normal value, not the most negative
    // one. The result is compared exactly, since it marks a glyph out of view and is not a
    // measured scale.
    EXPECT_EQ(sx, std::numeric_limits<double>::min());
    EXPECT_EQ(sy, std::numeric_limits<double>::min());

    // Best quality with sharp text: both the larger.
    QVRenderParams sharp;
    sharp.setTextRenderQuality(6);
    VxRenderingTechnology technology = sharp.getRenderingTechnology();
    technology.setSharpText(true);
    sharp.setRenderingTechnology(technology);
    // The transform scales by 2 and 1, so taking the larger for both directions gives 2 and 2.
    m = g.getRenderedGlyphTransform(sharp, wide, noClip, 0, 0);
    EXPECT_DOUBLE_EQ(m(0, 0), 2.0);
    EXPECT_DOUBLE_EQ(m(1, 1), 2.0);
}

TEST_F(TXTextObjectImagesTest, TheLayerScaleInTheGlyphsTurnedFrame)
{
    auto layer = makeLayer(u"a");
    TXTextObject& g = *layer->getTextObjects().front();
    auto* scaleFolder = dynamic_cast<QVChannelFolder*>(&layer->getScaleChannel());
    ASSERT_NE(scaleFolder, nullptr);
    // Just the x scale is changed, leaving y at 1, so that the two directions can be told apart
    // after the turn.
    dynamic_cast<QVChannel*>(scaleFolder->getChild(0))->setValue(kCMTimeZero, 3.0);
    auto* rotation = dynamic_cast<QVChannelFolder*>(&layer->getStyleList().front()->getRotation3DChannel());
    dynamic_cast<QVChannel*>(rotation->getChild(2))->setValue(kCMTimeZero, std::numbers::pi / 2.0);
    KWMatrix33Tmpl<double> m;
    g.getScaleMatrix(&m, QVRenderState(kCMTimeZero));
    // In the turned frame the glyph's x axis lies along the layer's y axis, so scales of 3 and 1
    // come out as 1 and 3. The tolerance is needed because the cosine of a rounded π/2 is tiny but
    // not zero.
    EXPECT_NEAR(m(0, 0), 1.0, 1e-12) << "a quarter turn swaps the layer's x and y scales";
    EXPECT_NEAR(m(1, 1), 3.0, 1e-12);
    // Compared exactly, unlike the diagonal: the rounding residue of the turn must not show up as
    // a skew.
    EXPECT_EQ(m(0, 1), 0.0);
    EXPECT_TRUE(g.isBaseCharacter());
}

// An outline too large for the largest texture of the render's depth is
// drawn at the largest whole number of outline pixels that fits that
// texture: at 32 bits a channel the side is the texture budget's (8192
// here), not the glyph object's own limit.
TEST_F(TXTextObjectImagesTest, AnOutlineTooLargeForTheTextureFitsTheRendersLargestTexture)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for the texture limits: " << why;
    Rasterine::PerThreadContextSentry current;
    auto layer = makeLayer(u"O");
    TXTextObject& g = *layer->getTextObjects().front();
    TXTextStyle& style = *layer->getStyleList().front();
    style.getRootChannel()->getChildWithID(TXTextStyle::kOutlineFolderID)->enable(true, false);
    const double w = 1.5;
    style.getOutlineWidthChannel().setValue(kCMTimeZero, w);
    QVRenderParams params;
    params.setDepth(32);
    const int side = RSInfo::getMaxTextureSize(params.getVirtualScreen(), params.getDepth());
    ASSERT_GT(side, 0) << "the GL context gave no texture limits";
    // If the glyph object's own limit were the smaller one, it would decide the size and the test
    // would say nothing about the render's texture limit.
    ASSERT_LT(side, TXCoreTextGlyph::kMaxImageSide) << "the case needs a depth whose texture side is the smaller";
    // Past the largest texture: the glyph's sizing reduces the scale until
    // its image fits, and hands the reduced scale back.
    KWMatrix44Tmpl<double> huge;
    huge(0, 0) = huge(1, 1) = 1024.0;
    // getTextureBounds writes the reduced scale into the matrix it is given, so it works on a
    // copy; the request further down still needs the full 1024.
    KWMatrix44Tmpl<double> copy = huge;
    const KWRect<double> box = g.getTextureBounds(params, false, 0.0, copy, true, true);
    ASSERT_LT(copy(0, 0), 1024.0);
    // Gives the glyph's longer side in pixels per unit of scale, from a box measured at the
    // reduced scale: 8192 pixels at a scale of 256 would be 32 per unit.
    const double perUnit = std::max(box.width, box.height) / copy(0, 0);
    double sx = 0, sy = 0;
    KWRect<int> rect;
    g.getScaleAndHashForPixelTransform(params, sx, sy, &huge, 1, rect);
    ASSERT_GT(sx, 0.0);
    EXPECT_NEAR(w * sx, std::round(w * sx), 1e-9) << "a whole number of outline pixels";
    // The stroke adds its width on both sides. With 32 pixels per unit and a width of 1.5 that is
    // 35 × sx; at sx = 234 the outline is exactly 351 pixels and the image 8190 wide, just inside
    // 8192.
    const double width = perUnit * sx + 2.0 * w * sx;
    EXPECT_LE(width, side + 2.0) << "the outline image fits the largest texture";
    // Stepping down to a whole outline pixel costs little. In the same example one outline pixel
    // less lowers the scale by 1 / 1.5 and the width by about 23 pixels, far less than a tenth of
    // the side.
    EXPECT_GT(width, 0.9 * side) << "and is no smaller than it needs to be";
}

} // namespace txtextobjectimages_test

namespace txtextobjectimages_test {

TEST_F(TXTextObjectImagesTest, CacheKeysFollowWhatChangesThePixels)
{
    auto layer = makeLayer(u"ab");
    TXTextObject& a = *layer->getTextObjects().at(0);
    TXTextObject& b = *layer->getTextObjects().at(1);
    QVRenderParams params;

    // Same font, glyph and size, another character: another face key, the
    // same mipmap key.
    const std::uint16_t glyph = a.glyphID;
    const std::uint16_t character = a.uniChar;
    // Turns the second glyph into the first one's shape by overwriting its public field, so that
    // the character code set below is what separates their keys.
    b.glyphID = glyph;
    const KWHash128 faceA = a.getCacheHash(params);
    b.uniChar = static_cast<std::uint16_t>(character + 1);
    EXPECT_NE(b.getCacheHash(params), faceA);
    EXPECT_EQ(b.getMipmapCacheHash(params, false, 0.0), a.getMipmapCacheHash(params, false, 0.0));
    EXPECT_NE(a.getMipmapCacheHash(params, true, 2.0), a.getMipmapCacheHash(params, false, 0.0));

    // The mipmap key ignores the layer's scale; the texture key follows it
    // at text quality 2 and not at 6.
    double sx = 0, sy = 0;
    params.setTextRenderQuality(2);
    const KWHash128 mip = a.getMipmapCacheHash(params, false, 0.0);
    // The scale arguments are outputs: the key function writes the glyph's scale into them at
    // qualities that draw it into the image, and leaves them untouched otherwise.
    const KWHash128 tex2 = a.getTextureCacheHashForAttribute(params, 0, sx, sy, true);
    params.setTextRenderQuality(6);
    const KWHash128 tex6 = a.getTextureCacheHashForAttribute(params, 0, sx, sy, true);
    // This is the x scale of the style, not the layer's own scale channel.
    auto* scaleFolder = dynamic_cast<QVChannelFolder*>(&layer->getStyleList().front()->getScaleChannel());
    dynamic_cast<QVChannel*>(scaleFolder->getChild(0))->setValue(kCMTimeZero, 2.0);
    // The stored key was taken at text quality 2 and this one at 6, so the equality also shows
    // that the mipmap key does not depend on the quality.
    EXPECT_EQ(a.getMipmapCacheHash(params, false, 0.0), mip);
    // No real scale is -1, so finding it again after the call proves that nothing was written.
    sx = sy = -1.0;
    EXPECT_EQ(a.getTextureCacheHashForAttribute(params, 0, sx, sy, true), tex6);
    EXPECT_EQ(sx, -1.0) << "quality 6 leaves the scale alone";
    params.setTextRenderQuality(2);
    EXPECT_NE(a.getTextureCacheHashForAttribute(params, 0, sx, sy, true), tex2);
    EXPECT_DOUBLE_EQ(sx, 2.0);

    // The glow's colour counts even without colour; the face's does not.
    TXTextStyle& style = *layer->getStyleList().front();
    const KWHash128 glowBefore = a.getTextureCacheHashForAttribute(params, 2, sx, sy, false);
    const KWHash128 faceBefore = a.getTextureCacheHashForAttribute(params, 0, sx, sy, false);
    // Both colours change before either key is taken again, so the glow's key has to react to its
    // own colour while the face's ignores both.
    style.getColorChannel(2)->setColor(kCMTimeZero, KWColor(0.2f, 0.9f, 0.1f, KWColorSpaceCache::sRGB()));
    style.getColorChannel(0)->setColor(kCMTimeZero, KWColor(0.7f, 0.1f, 0.4f, KWColorSpaceCache::sRGB()));
    EXPECT_NE(a.getTextureCacheHashForAttribute(params, 2, sx, sy, false), glowBefore);
    EXPECT_EQ(a.getTextureCacheHashForAttribute(params, 0, sx, sy, false), faceBefore);
    // Asking for the key with or without colour has to matter by itself, or a coloured image could
    // be handed to a request for a plain one.
    EXPECT_NE(a.getTextureCacheHashForAttribute(params, 0, sx, sy, true),
              a.getTextureCacheHashForAttribute(params, 0, sx, sy, false));

    // The open font menu changes every outline key.
    const KWHash128 outline = a.getTextureCacheHashForAttribute(params, 1, sx, sy, true);
    layer->setFontMenuOpen(true);
    EXPECT_NE(a.getTextureCacheHashForAttribute(params, 1, sx, sy, true), outline);
    layer->setFontMenuOpen(false);
    // Closing the menu has to bring back the very same key, so that images drawn before it opened
    // can be found again.
    EXPECT_EQ(a.getTextureCacheHashForAttribute(params, 1, sx, sy, true), outline);

    // Blurred images are coloured: their keys take the colour in the
    // working space, so a render in another space never reuses them.
    style.getColorChannel(1)->setColor(kCMTimeZero, KWColor(0.8f, 0.3f, 0.1f, KWColorSpaceCache::sRGB()));
    QVRenderParams linear, srgb;
    linear.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
    srgb.setWorkingColorSpace(KWColorSpaceCache::sRGB());
    EXPECT_EQ(a.getCacheHash(linear), a.getCacheHash(srgb)) << "the face key holds no colour";
    // The same sRGB colour has other numbers in another space: a red of 0.8 is about 0.604 in
    // linear Rec. 709. An image painted with one set would look wrong in a render working in the
    // other.
    EXPECT_NE(a.getCacheHashForOutlineBlur(linear), a.getCacheHashForOutlineBlur(srgb));
    EXPECT_NE(a.getCacheHashForFaceBlur(linear), a.getCacheHashForFaceBlur(srgb));
    // Asks twice for the same key, so that the differences above cannot come from keys that simply
    // change on every call.
    EXPECT_EQ(a.getCacheHashForOutlineBlur(linear), a.getCacheHashForOutlineBlur(linear));
}

// Keys that carry the glyph's scale carry the layer's scale in it: two
// renders that differ only in how the layer is scaled never share an image
// where that scale is drawn into it.
TEST_F(TXTextObjectImagesTest, KeysThatCarryTheScaleFollowTheLayersScale)
{
    auto layer = makeLayer(u"a");
    TXTextObject& a = *layer->getTextObjects().front();
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelBase* shadow = style.getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID);
    ASSERT_NE(shadow, nullptr);
    // The shadow is switched on and given a blur for the sake of the last case below, where a
    // blurred image has to follow the scale even at best quality.
    shadow->enable(true, false);
    auto* blur = dynamic_cast<QVChannelFolder*>(style.getDropShadowBlur());
    ASSERT_NE(blur, nullptr);
    dynamic_cast<QVChannel*>(blur->getChild(0))->setValue(kCMTimeZero, 2.0);
    auto* layerScale = dynamic_cast<QVChannelFolder*>(&layer->getScaleChannel());
    ASSERT_NE(layerScale, nullptr);
    auto* scaleX = dynamic_cast<QVChannel*>(layerScale->getChild(0));
    ASSERT_NE(scaleX, nullptr);

    // One row for each kind of key. The callable hides the different signatures and passes the x
    // scale back through its reference; the face image keys return no scale, so their rows expect
    // 0 and skip that check.
    struct Case {
        const char* what;
        int quality;
        std::function<KWHash128(const QVRenderParams&, double&)> key;
        bool follows;
        double scaled; // the scale the key hands back for a layer scaled by 3, or 0
    };
    const Case cases[] = {
        {"face image at normal quality", 2, [&](const QVRenderParams& p, double&) { return a.getCacheHash(p); },
         true, 0.0},
        {"face image at best quality", 6, [&](const QVRenderParams& p, double&) { return a.getCacheHash(p); },
         false, 0.0},
        {"face texture at normal quality", 2,
         [&](const QVRenderParams& p, double& sx) {
             double sy = 0.0;
             return a.getTextureCacheHashForAttribute(p, 0, sx, sy, true);
         },
         true, 3.0},
        {"face texture at best quality", 6,
         [&](const QVRenderParams& p, double& sx) {
             double sy = 0.0;
             return a.getTextureCacheHashForAttribute(p, 0, sx, sy, true);
         },
         false, 0.0},
        {"outline texture at draft quality", 0,
         [&](const QVRenderParams& p, double& sx) {
             double sy = 0.0;
             return a.getTextureCacheHashForAttribute(p, 1, sx, sy, true);
         },
         true, 3.0},
        {"blurred drop-shadow texture at best quality", 6,
         [&](const QVRenderParams& p, double& sx) {
             double sy = 0.0;
             return a.getTextureCacheHashForAttribute(p, 3, sx, sy, true);
         },
         true, 3.0},
    };
    for (const Case& c : cases) {
        QVRenderParams params;
        params.setTextRenderQuality(c.quality);
        double sx = 0.0;
        // The previous case left the scale at 3, so it is put back to 1 before the unscaled key is
        // taken.
        scaleX->setValue(kCMTimeZero, 1.0);
        const KWHash128 unscaled = c.key(params, sx);
        scaleX->setValue(kCMTimeZero, 3.0);
        // Cleared again because the first call may have written a 1; a 3 found afterwards can then
        // come just from the scaled request.
        sx = 0.0;
        const KWHash128 scaled = c.key(params, sx);
        if (c.follows) {
            EXPECT_NE(scaled, unscaled) << c.what;
        } else {
            EXPECT_EQ(scaled, unscaled) << c.what;
        }
        if (c.scaled != 0.0) {
            EXPECT_DOUBLE_EQ(sx, c.scaled) << c.what;
        }
    }
    scaleX->setValue(kCMTimeZero, 1.0);
}

TEST_F(TXTextObjectImagesTest, AnOutlineIsDrawnAtAWholeNumberOfPixels)
{
    auto layer = makeLayer(u"O");
    TXTextObject& g = *layer->getTextObjects().front();
    TXTextStyle& style = *layer->getStyleList().front();
    style.getRootChannel()->getChildWithID(TXTextStyle::kOutlineFolderID)->enable(true, false);
    style.getOutlineWidthChannel().setValue(kCMTimeZero, 1.5);
    QVRenderParams params;
    KWMatrix44Tmpl<double> identity;
    double sx = 0, sy = 0;
    KWRect<int> rect;
    // The scale is rounded so that the stroke fills whole pixels: 1.5 × 1 goes up to 2, which
    // gives 2 / 1.5 ≈ 1.333. Both directions take that factor, so the glyph grows by a third
    // without being stretched.
    g.getScaleAndHashForPixelTransform(params, sx, sy, &identity, 1, rect);
    EXPECT_NEAR(sx, 2.0 / 1.5, 1e-12) << "1.5 points become 2 whole pixels";
    EXPECT_NEAR(sy, 2.0 / 1.5, 1e-12);
}

} // namespace txtextobjectimages_test
