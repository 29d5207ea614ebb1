// A glyph's matrix when its layer faces the camera (the glyph's plane turns
// to the camera, its inverse still undoes it, a flattened layer does not
// turn, a mirrored scene camera is looked through unmirrored), the matrices
// built from explicit sequence values or explicit scale, offset and
// rotation, and the metrics read from the style's own font, checked against
// the font file through FreeType.

#include "TextLayerFixture.h"
#include "TextReferenceSupport.h"

#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace txtextobjectfacecamera_test {

constexpr double kTurn = 40.0 * std::numbers::pi / 180.0;

class TXTextObjectFaceCameraTest : public txtest::TextLayerFixture {
protected:
    static void setLayer(TXTextLayout& layer, std::uint32_t id, double value)
    {
        auto* channel = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(id));
        ASSERT_NE(channel, nullptr) << id;
        channel->setValue(kCMTimeZero, value);
    }
    /// Parameters whose camera sits turned `angle` about y, its parent
    /// transform scaled by (1, ySign, 1).
    static QVRenderParams withCamera(double angle, double ySign)
    {
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        KWPtr<VxCamera> camera(new VxSimpleCamera());
        KWMatrix44Tmpl<double> parent;
        parent.rightRotate(angle, KWMatrix44Tmpl<double>::kYAxis);
        parent.rightScale(1.0, ySign, 1.0);
        camera->setParentTransform(parent);
        params.setCamera(camera);
        return params;
    }
    /// The glyph plane's normal (the matrix's z column), unit length.
    static KWVector3<double> normal(const KWMatrix44Tmpl<double>& m)
    {
        KWVector3<double> z{m(0, 2), m(1, 2), m(2, 2)};
        return z / z.length();
    }
};

TEST_F(TXTextObjectFaceCameraTest, TheGlyphPlaneTurnsToTheCameraAndTheInverseFollows)
{
    auto layer = laidOutLayer(u"Hi", "DejaVuSans", 48.0);
    const TXTextObject& glyph = *layer->getTextObjects().front();
    struct Case {
        const char* name;
        bool face, flatten;
        double nx, nz;
    };
    const Case cases[] = {
        {"facing", true, false, std::sin(kTurn), std::cos(kTurn)},
        {"not facing", false, false, 0.0, 1.0},
        {"flattened", true, true, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        setLayer(*layer, TXTextLayout::kFaceCameraID, c.face ? 1.0 : 0.0);
        setLayer(*layer, TXTextLayout::kFlattenID, c.flatten ? 1.0 : 0.0);
        const QVRenderParams params = withCamera(kTurn, 1.0);
        KWMatrix44Tmpl<double> forward, inverse;
        glyph.getTransformMatrix(forward, params, true, true, 0.0, 0.0, nullptr);
        const KWVector3<double> n = normal(forward);
        EXPECT_NEAR(n.x, c.nx, 1e-9) << c.name;
        EXPECT_NEAR(n.y, 0.0, 1e-9) << c.name;
        EXPECT_NEAR(n.z, c.nz, 1e-9) << c.name;
        glyph.getInvTransformMatrix(inverse, params, true);
        const KWMatrix44Tmpl<double> product = inverse * forward;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(product(r, k), r == k ? 1.0 : 0.0, 1e-9) << c.name << " " << r << k;
    }
}

TEST_F(TXTextObjectFaceCameraTest, AMirroredSceneCameraIsLookedThroughUnmirrored)
{
    auto layer = laidOutLayer(u"H", "DejaVuSans", 48.0);
    const TXTextObject& glyph = *layer->getTextObjects().front();
    setLayer(*layer, TXTextLayout::kFaceCameraID, 1.0);
    KWMatrix44Tmpl<double> plain, mirrored, throughAnyCamera;
    QVRenderParams straight = withCamera(kTurn, 1.0);
    straight.state.eyeMatrixSet = true;
    glyph.getTransformMatrix(plain, straight, true, true, 0.0, 0.0, nullptr);
    QVRenderParams flipped = withCamera(kTurn, -1.0);
    flipped.state.eyeMatrixSet = true;
    glyph.getTransformMatrix(mirrored, flipped, true, true, 0.0, 0.0, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(mirrored(r, k), plain(r, k), 1e-9) << r << k;
    // Outside a render through the scene camera the camera is taken as it is.
    QVRenderParams asGiven = withCamera(kTurn, -1.0);
    glyph.getTransformMatrix(throughAnyCamera, asGiven, true, true, 0.0, 0.0, nullptr);
    EXPECT_NEAR(normal(throughAnyCamera).x, std::sin(kTurn), 1e-9);
    EXPECT_GT(std::fabs(throughAnyCamera(1, 1) - plain(1, 1)), 0.5);
}

TEST_F(TXTextObjectFaceCameraTest, ExplicitSequenceValuesAndExplicitParametersBuildTheMatrix)
{
    auto layer = laidOutLayer(u"AB", "DejaVuSans", 48.0);
    const TXTextObject& glyph = *layer->getTextObjects()[1];
    const QVRenderParams params{QVRenderState(kCMTimeZero)};
    KWMatrix44Tmpl<double> rest, moved, turned, scaled;
    glyph.getTransformMatrixWithSequenceValues(rest, params, true, 0, 0, 0, 0, 0, 0, 1, 1, 1);
    glyph.getTransformMatrixWithSequenceValues(moved, params, true, 10, 20, 30, 0, 0, 0, 1, 1, 1);
    glyph.getTransformMatrixWithSequenceValues(turned, params, true, 0, 0, 0, 0, 0, std::numbers::pi / 2, 1, 1, 1);
    glyph.getTransformMatrixWithSequenceValues(scaled, params, true, 0, 0, 0, 0, 0, 0, 2, 3, 1);
    // The sequence position moves the glyph; the rotation turns its x axis
    // onto y; the sequence scale stretches it about its pivot.
    EXPECT_NEAR(moved(0, 3) - rest(0, 3), 10.0, 1e-9);
    EXPECT_NEAR(moved(1, 3) - rest(1, 3), 20.0, 1e-9);
    EXPECT_NEAR(moved(2, 3) - rest(2, 3), 30.0, 1e-9);
    EXPECT_NEAR(turned(0, 0), 0.0, 1e-9);
    EXPECT_NEAR(turned(1, 0), rest(0, 0), 1e-9);
    EXPECT_NEAR(scaled(0, 0), 2.0 * rest(0, 0), 1e-9);
    EXPECT_NEAR(scaled(1, 1), 3.0 * rest(1, 1), 1e-9);
    // Without sequence behaviours the values at rest give the glyph's own
    // matrix less its line origin.
    KWMatrix44Tmpl<double> own;
    glyph.getTransformMatrix(own, params, true, true, 0.0, 0.0, nullptr);
    EXPECT_NEAR(own(0, 3), rest(0, 3), 1e-9);
    EXPECT_NEAR(own(1, 3) - glyph.lineOrigin[1], rest(1, 3), 1e-9);

    // From the line position, the baseline and the offsets.
    QVRenderParams p{QVRenderState(kCMTimeZero)};
    layer->getStyleList().front()->getBaselineChannel().setValue(kCMTimeZero, 5.0);
    const KWMatrix44Tmpl<double> m = glyph.getTransformWithParams(p, 1, 1, 1, 7, 8, 9, 0, 0, 0);
    EXPECT_NEAR(m(0, 3), glyph.linePosition.x + 7.0, 1e-9);
    EXPECT_NEAR(m(1, 3), glyph.linePosition.y + 5.0 + 8.0, 1e-9);
    EXPECT_NEAR(m(2, 3), glyph.linePosition.z + 9.0, 1e-9);
    const KWMatrix44Tmpl<double> big = glyph.getTransformWithParams(p, 2, 2, 2, 0, 0, 0, 0, 0, 0);
    EXPECT_NEAR(big(0, 0), 2.0, 1e-9);
    EXPECT_NEAR(big(2, 2), 2.0, 1e-9);
}

TEST_F(TXTextObjectFaceCameraTest, MetricsComeFromTheStylesOwnFont)
{
    // The font file's own figures: the ink heights of "H" (the cap height)
    // and "x" (the x-height), and the ink width of "H".
    const auto [path, face] = textreference::fontFile("DejaVuSans");
    ASSERT_FALSE(path.empty());
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(library, path.c_str(), face, &ft), 0);
    const double em = ft->units_per_EM;
    ASSERT_EQ(FT_Load_Char(ft, 'x', FT_LOAD_NO_SCALE), 0);
    const double xHeight = ft->glyph->metrics.height * 48.0 / em;
    ASSERT_EQ(FT_Load_Char(ft, 'H', FT_LOAD_NO_SCALE), 0);
    const double capHeight = ft->glyph->metrics.height * 48.0 / em;
    const double inkWidth = ft->glyph->metrics.width * 48.0 / em;
    const double bearing = ft->glyph->metrics.horiBearingX * 48.0 / em;
    FT_Done_Face(ft);
    FT_Done_FreeType(library);

    auto layer = laidOutLayer(u"H", "DejaVuSans", 48.0);
    TXTextObject& glyph = *layer->getTextObjects().front();
    EXPECT_NEAR(glyph.getCapHeight(48.0), capHeight, 0.05);
    EXPECT_NEAR(glyph.getXHeight(48.0), xHeight, 0.05);
    const KWRect<double> box = glyph.getBoundingRectForGlyph(48.0);
    EXPECT_NEAR(box.height, capHeight, 0.05);
    EXPECT_NEAR(box.width, inkWidth, 0.05);
    // The font glyph's advance is its image's width, margins included: from
    // the margin left of the origin to the margin right of the ink.
    const double advance = glyph.getAdvanceWidth(kCMTimeZero);
    ASSERT_GT(bearing, 0.0);
    EXPECT_GE(advance, bearing + inkWidth + 4.0 - 0.05);
    EXPECT_LE(advance, bearing + inkWidth + 5.0 + 0.05);
    double px = -9, py = -9, pz = -9, front = 0, back = 0;
    glyph.getUnscaledPivot(&px, &py, &pz, kCMTimeZero);
    glyph.getFacePositionsInLocalSpace(kCMTimeZero, &front, &back);
    EXPECT_GT(px, -4.0);
    EXPECT_LT(px, advance);
    EXPECT_EQ(pz, front);
}

} // namespace txtextobjectfacecamera_test
