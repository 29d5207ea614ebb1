// The kit's drawing classes: the handle images of its bundle at 1x and 2x,
// drawn as textures on Mesa at both backing scales; the brushes' bands, the
// dash pattern's run and a dashed frame stroked into a framebuffer.

#include <handlewick/HKBrush.h>
#include <handlewick/HKDrawing.h>
#include <handlewick/HKKeyframeAsset.h>
#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKOnScreenControl.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace GLenums = Rasterine::GLenums;

// The bundle test loads each of these names, so a name added here needs an image at 1x and at 2x,
// or that test fails.
const char* const kHandleImages[] = {
    "Shared_OSC_TransformScale_8x_Normal",    "Shared_OSC_TransformScale_8x_Pressed",
    "Shared_OSC_TransformScale_8x_Disabled",  "Shared_OSC_TransformCenter_8x_Normal",
    "Shared_OSC_TransformCenter_8x_Pressed",  "Shared_OSC_TransformCenter_8x_Disabled",
    "Shared_OSC_TransformRotate_8x_Normal",   "Shared_OSC_TransformRotate_8x_Pressed",
    "Shared_OSC_TransformRotate_8x_Disabled", "Shared_OSC_ShapeMaskCornerRadius_8x_Normal",
    "Shared_OSC_Handle_Round_Normal",         "Shared_OSC_Handle_Round_Rollover",
    "Shared_OSC_Handle_Round_Pressed",        "Shared_OSC_Handle_Frame_Normal",
    "Shared_OSC_Handle_Frame_Rollover",       "Shared_OSC_Handle_Frame_Pressed",
    "Shared_OSC_Handle_Distort_Normal",       "Shared_OSC_Handle_Distort_Rollover",
    "Shared_OSC_Handle_Distort_Pressed",      "Shared_OSC_Handle_Square_Normal",
    "Shared_OSC_Handle_Square_Rollover",      "Shared_OSC_Handle_Square_Pressed",
    "Shared_OSC_EffectCenterPoint_8x_Normal", "Shared_OSC_EffectCenterPoint_8x_Pressed",
};

/// A 64 x 64 framebuffer in view pixels (y up), cleared to transparent black.
class KitDrawingTest : public plexa::test::GLContextTest {
protected:
    // The base SetUp comes first because the GL calls after it need a current context. The
    // projection maps 64 units onto 64 pixels, so coordinates given to the kit's drawing calls are
    // pixel positions in the buffer, whatever the backing scale.
    void SetUp() override
    {
        plexa::test::GLContextTest::SetUp();
        Rasterine::GL gl;
        target = std::make_unique<plexa::test::OffscreenTarget>(gl, 64, 64);
        target->bind(gl);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLenums::kColorBufferBit);
        gl.matrixMode(GLenums::kProjection);
        gl.loadIdentity();
        gl.ortho(0, 64, 0, 64, -1, 1);
        gl.matrixMode(GLenums::kModelview);
        gl.loadIdentity();
        HKSetContextAttributes();
    }
    // The backing scale is set through a free function and would outlast this test, so it goes
    // back to 1 for the next one. The target is released before the base TearDown, while a context
    // is still current.
    void TearDown() override
    {
        HKSetBackingScaleFactor(1.0f);
        if (Rasterine::currentContext())
            target.reset();
        plexa::test::GLContextTest::TearDown();
    }
    /// The alpha of pixel (x, y).
    float alphaAt(const std::vector<float>& px, int x, int y) const { return px[(std::size_t(y) * 64 + x) * 4 + 3]; }
    // Four floats make a pixel and 64 pixels a row: pixel (10, 14) starts at (14 * 64 + 10) * 4 =
    // 3624, with red there and alpha at 3627. Nothing checks the range, so x and y must stay
    // within 0 to 63.
    float redAt(const std::vector<float>& px, int x, int y) const { return px[(std::size_t(y) * 64 + x) * 4]; }
    /// The columns that hold any opaque pixel in row y.
    int opaqueColumns(const std::vector<float>& px, int y) const
    {
        // Each comparison adds 0 or 1, so an edge pixel blended to half alpha or less is not
        // counted.
        int n = 0;
        for (int x = 0; x < 64; ++x)
            n += alphaAt(px, x, y) > 0.5f;
        return n;
    }

    std::unique_ptr<plexa::test::OffscreenTarget> target;
};

} // namespace

TEST(HandlewickBundle, EveryHandleImageIsThereAtOneAndTwoPixelsPerPoint)
{
    for (const char* name : kHandleImages) {
        const std::shared_ptr<HKMultiResTexture> t = HKMakeTextureFromAssetName(name, handlewickBundle());
        // This has to be an ASSERT: the texture is dereferenced next, and a missing image comes
        // back as null.
        ASSERT_NE(t, nullptr) << name;
        EXPECT_TRUE(t->hasLevel2x()) << name;
        // Level 0 holds the 1x pixels and level 1 the 2x ones, while width() and height() stay in
        // points: an image 9 points wide has 18 pixels across in level 1.
        EXPECT_EQ(t->level(1).width, 2 * t->width()) << name;
        EXPECT_EQ(t->level(0).rgba.size(), std::size_t(t->width() * t->height() * 4)) << name;
        // A drawn handle: a fair share of its pixels opaque.
        const auto& l = t->level(0);
        std::size_t opaque = 0;
        // Starting at 3 and stepping by 4 visits the alpha values alone. More than a fifth of the
        // pixels must exceed 200: of 81 pixels, 17 are enough (17 * 5 = 85) and 16 are not (80).
        for (std::size_t i = 3; i < l.rgba.size(); i += 4)
            opaque += l.rgba[i] > 200;
        EXPECT_GT(opaque * 5, l.rgba.size() / 4) << name;
    }
    EXPECT_EQ(HKMakeTextureFromAssetName("Shared_OSC_TransformScale_8x_Normal")->width(), 9);
    EXPECT_EQ(HKMakeTextureFromAssetName("Shared_OSC_TransformCenter_8x_Normal")->height(), 13);
    EXPECT_EQ(HKMakeTextureFromAssetName("No Such Image"), nullptr);
    EXPECT_EQ(HKMakeTextureFromAssetName("Shared_OSC_TransformScale_8x_Normal", nullptr)->level(0).rgba,
              HKMakeTextureFromAssetName("Shared_OSC_TransformScale_8x_Normal", handlewickBundle())->level(0).rgba)
        << "no bundle is the kit's";
}

// A point's two images: each from its name, the normal one standing in
// for a missing selected one, none when neither is there.
TEST(HandlewickBundle, APointsImagesComeInPairs)
{
    const auto both = HKMakeSimpleKeyframeAsset("Shared_OSC_Handle_Round_Normal", "Shared_OSC_Handle_Round_Pressed");
    ASSERT_NE(both, nullptr);
    ASSERT_NE(both->normal, nullptr);
    ASSERT_NE(both->selected, nullptr);
    EXPECT_EQ(both->image(false), both->normal.get());
    EXPECT_EQ(both->image(true), both->selected.get());
    const auto half = HKMakeSimpleKeyframeAsset("Shared_OSC_Handle_Round_Normal", "No_Such_Image");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->selected, nullptr);
    EXPECT_EQ(half->image(true), half->normal.get());
    EXPECT_EQ(HKMakeSimpleKeyframeAsset("No_Such_Image", "Nor_This"), nullptr);
}

TEST(HandlewickBrush, BandsKeepToTheExtentAndTheRunRepeats)
{
    // The extent clips what is added: -6 to 0.8 becomes -4 to 0.8, 0.8 to 3 is kept whole, and 5
    // to 6 lies past 4 and leaves no band.
    HKMultiResBrush1D brush(-4, 4);
    brush.addBand(-6, 0.8, "playerOSCBlack");
    brush.addBand(0.8, 3, "playerOSCRotateLineStroke");
    brush.addBand(5, 6, "playerOSCRotateLineShadow");
    ASSERT_EQ(brush.bands().size(), 2u) << "a band outside the extent is dropped";
    EXPECT_EQ(brush.bands()[0].from, -4.0);
    EXPECT_TRUE(brush.bands()[1].colour.set);
    // An unknown colour name does not fail; it yields a colour whose set flag is false, and that
    // flag is the way to tell.
    EXPECT_FALSE(HKColorNamed("noSuchColour").set);

    // The stroke is 1 wide and the shadow adds 2 in all, one on each side. Centred on the line,
    // that gives -1.5 to 1.5 for the shadow and -0.5 to 0.5 for the stroke.
    const HKOutlineBrush outline(1, 2, "playerOSCRotateLineStroke", "playerOSCRotateLineShadow");
    ASSERT_EQ(outline.bands().size(), 2u);
    EXPECT_EQ(outline.bands()[0].from, -1.5) << "the shadow under the stroke";
    EXPECT_EQ(outline.bands()[1].to, 0.5);

    HKDashPattern dash;
    dash.addEntry(HKColor{1, 1, 1, 0.7f, true}, 3);
    dash.addEntry(HKColor{0, 0, 0, 0.4f, true}, 3);
    EXPECT_EQ(dash.period(), 6.0);
    double rest = 0;
    // The position falls in the first entry, 0 to 3, and rest receives what is left of that entry:
    // 3 - 1 = 2.
    EXPECT_EQ(dash.entryAt(1, &rest)->colour.r, 1.0f);
    EXPECT_EQ(rest, 2.0);
    EXPECT_EQ(dash.entryAt(4)->colour.r, 0.0f);
    // Positions wrap by the period: 13 is two runs of 6 plus 1, so it lands in the first entry
    // again. An empty pattern has no entry to give and answers null.
    EXPECT_EQ(dash.entryAt(13)->colour.r, 1.0f) << "the run repeats";
    EXPECT_EQ(HKDashPattern().entryAt(1), nullptr);
}

TEST_F(KitDrawingTest, AHandleImageCoversItsPointsAtEitherBackingScale)
{
    const std::shared_ptr<HKMultiResTexture> t = HKMakeTextureFromAssetName("Shared_OSC_TransformScale_8x_Normal");
    ASSERT_NE(t, nullptr);
    Rasterine::GL gl;
    // At scale 1 a point is a pixel, so 9 points from x 10 fill columns 10 to 18 and column 20
    // stays clear.
    t->draw(10, 10);
    std::vector<float> px = target->readRGBA(gl);
    EXPECT_GT(alphaAt(px, 14, 14), 0.9f) << "the 9-point square from (10, 10)";
    EXPECT_GT(redAt(px, 14, 14), 0.9f) << "white inside its black edge";
    EXPECT_LT(redAt(px, 10, 14), 0.2f) << "the edge";
    EXPECT_LT(alphaAt(px, 20, 14), 0.1f);
    EXPECT_EQ(opaqueColumns(px, 14), 9);

    gl.clear(GLenums::kColorBufferBit);
    HKSetBackingScaleFactor(2.0f);
    EXPECT_EQ(t->levelForBackingScale(2.0), 1);
    // The centre is still given in buffer pixels; only the image's size doubles. Its 18 pixels
    // reach 9 to each side of 32, which makes column 23 the first one covered and 22 the last one
    // clear.
    t->drawCentred(32, 32);
    px = target->readRGBA(gl);
    EXPECT_EQ(opaqueColumns(px, 32), 18) << "18 pixels across at two per point";
    EXPECT_GT(alphaAt(px, 23, 32), 0.9f);
    EXPECT_LT(alphaAt(px, 22, 32), 0.1f);
}

// A filled full turn of radii 20 and 10 about (32, 32) covers the ellipse
// and nothing past it; a half turn from 0 to pi only the upper half.
TEST_F(KitDrawingTest, AFilledArcCoversItsEllipseAndItsSweepOnly)
{
    Rasterine::GL gl;
    // The arc call takes no colour, so it paints with the current GL colour set here.
    gl.color4f(1, 1, 1, 1);
    HKGLArcf(32, 32, 20, 10, 0.0f, 6.2831853f, true);
    std::vector<float> px = target->readRGBA(gl);
    EXPECT_GT(alphaAt(px, 32, 32), 0.9f) << "the centre";
    EXPECT_GT(alphaAt(px, 50, 32), 0.9f) << "inside along X";
    EXPECT_LT(alphaAt(px, 54, 32), 0.1f) << "past the X radius";
    EXPECT_GT(alphaAt(px, 32, 40), 0.9f) << "inside along Y";
    EXPECT_LT(alphaAt(px, 32, 44), 0.1f) << "past the Y radius";
    // The X radius of 20 spans 12 to 52, hence 40 columns; the tolerance of 2 allows for how the
    // curve's ends fall on pixels.
    EXPECT_NEAR(opaqueColumns(px, 32), 40, 2);

    // Without this clear the full ellipse would still fill the lower half, and the check at (32,
    // 26) would fail.
    gl.clear(GLenums::kColorBufferBit);
    HKGLArcf(32, 32, 20, 10, 0.0f, 3.1415927f, true);
    px = target->readRGBA(gl);
    EXPECT_GT(alphaAt(px, 32, 38), 0.9f) << "the upper half";
    EXPECT_LT(alphaAt(px, 32, 26), 0.1f) << "not the lower";
}

TEST_F(KitDrawingTest, ADashedFrameAlternatesItsColoursAndABrushPaintsItsWidth)
{
    Rasterine::GL gl;
    auto dash = std::make_shared<HKDashPattern>();
    // Both colours are opaque, so alpha must hold along the whole line, and they differ in red, so
    // that channel alone tells a white dash from a blue one.
    dash->addEntry(HKColor{1, 1, 1, 1, true}, 3);
    dash->addEntry(HKColor{0, 0, 1, 1, true}, 3);
    HKShape shape;
    // The half coordinates run the line through the centres of pixel row 10. The dashes then
    // change at 5.5, 8.5 and so on, in the middle of pixels 5 and 8, which is why the loop skips
    // every third column.
    shape.moveTo(2.5, 10.5);
    shape.lineTo(62.5, 10.5);
    shape.setDashPattern(dash);
    shape.stroke();
    const HKOutlineBrush outline(1, 2, "playerOSCRotateLineStroke", "playerOSCBlack");
    // Centred on 40.5, the shadow covers 39 to 42 and the stroke 40 to 41: three columns, with
    // only column 40 white. The dashed line lies in row 10 and does not touch the row counted
    // here.
    HKGLOSCLine(40.5, 20, 40.5, 60, HKColor{1, 1, 1, 1, true}, &outline);
    const std::vector<float> px = target->readRGBA(gl);
    // Three white, three blue, three white … from x = 2.
    for (int x = 3; x < 60; ++x) {
        // Column 3 gives 1 / 3 = 0, even and white; column 6 gives 4 / 3 = 1, odd and blue; column
        // 9 gives 7 / 3 = 2, white again.
        const bool white = ((x - 2) / 3) % 2 == 0;
        if ((x - 2) % 3 == 0)
            continue; // a dash boundary may blend
        EXPECT_EQ(redAt(px, x, 10) > 0.5f, white) << "at x " << x;
        EXPECT_GT(alphaAt(px, x, 10), 0.9f) << "at x " << x;
    }
    // The brush: 3 points across (the shadow), the stroke white in the middle.
    EXPECT_EQ(opaqueColumns(px, 40), 3);
    EXPECT_GT(redAt(px, 40, 40), 0.9f);
    EXPECT_LT(redAt(px, 39, 40), 0.1f);
}

TEST_F(KitDrawingTest, AnImageDrawnOverAQuadTakesItsCornersTextureAndTint)
{
    const std::shared_ptr<HKMultiResTexture> t = HKMakeTextureFromAssetName("Shared_OSC_TransformScale_8x_Normal");
    ASSERT_NE(t, nullptr);
    const double w = t->width(), h = t->height();
    Rasterine::GL gl;
    // The whole image stretched over 36 x 36 pixels from (10, 10).
    const double corners[4][2] = {{10, 10}, {46, 10}, {46, 46}, {10, 46}};
    // Texture corners are in the image's points, not 0 to 1, and each goes with the quad corner of
    // the same index. Nine points over 36 pixels make 4 pixels a point, so the one-point edge
    // covers columns 10 to 13.
    const double whole[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    t->drawQuad(corners, whole);
    std::vector<float> px = target->readRGBA(gl);
    EXPECT_GT(redAt(px, 28, 28), 0.9f) << "the white face in the middle";
    EXPECT_LT(redAt(px, 11, 28), 0.2f) << "its black edge, four pixels wide now";
    EXPECT_GT(alphaAt(px, 11, 28), 0.9f);
    EXPECT_LT(alphaAt(px, 50, 28), 0.1f) << "nothing past the quad";

    // Tinted half grey: the face drawn grey.
    gl.clear(GLenums::kColorBufferBit);
    // The tint multiplies the image's colour: the white face, 1.0, comes out at 0.5.
    t->drawQuad(corners, whole, 0.5f, 0.5f, 0.5f, 1.0f);
    px = target->readRGBA(gl);
    EXPECT_NEAR(redAt(px, 28, 28), 0.5f, 0.02f);

    // The left half of the image over the whole quad: the left edge
    // stretched to eight pixels, no right edge.
    gl.clear(GLenums::kColorBufferBit);
    // Now 4.5 points fill the 36 pixels, 8 to a point, so the left edge covers columns 10 to 17
    // and includes 14. Column 44 falls at point 4.25, in the face; with the whole image it would
    // be at 8.5, in the right edge.
    const double left[4][2] = {{0, 0}, {w / 2, 0}, {w / 2, h}, {0, h}};
    t->drawQuad(corners, left);
    px = target->readRGBA(gl);
    EXPECT_LT(redAt(px, 14, 28), 0.2f);
    EXPECT_GT(redAt(px, 44, 28), 0.9f) << "the face reaches the quad's right side";
}

TEST(HandlewickBrush, TheOutlineBrushIsAWhiteLineOverAWiderHalfDarkShadow)
{
    // Bands are kept in painting order, so the shadow has to be at index 0 for the line to show on
    // top of it. The ASSERT guards the two index reads that follow.
    ASSERT_EQ(gHKOutlineBrush.bands().size(), 2u);
    const HKMultiResBrush1D::Band& shadow = gHKOutlineBrush.bands()[0];
    const HKMultiResBrush1D::Band& line = gHKOutlineBrush.bands()[1];
    EXPECT_DOUBLE_EQ(shadow.from, -1.5);
    EXPECT_DOUBLE_EQ(shadow.to, 1.5);
    EXPECT_DOUBLE_EQ(line.from, -0.5);
    EXPECT_DOUBLE_EQ(line.to, 0.5);
    EXPECT_EQ(line.colour.r, 1.0f);
    EXPECT_EQ(line.colour.a, 1.0f);
    EXPECT_EQ(shadow.colour.r, 0.0f);
    EXPECT_EQ(shadow.colour.a, 0.5f);
}
