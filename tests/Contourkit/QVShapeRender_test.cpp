// Drawing a shape into the image graph: which nodes the gradient pass and
// the soft-edge falloff add, and the pixels of a gradient fill on the
// processor.

#include "ShapeTestSupport.h"

#include <Contourkit/HRotoshapeGradientBlend.h>
#include <Contourkit/NbcShapeAlphaBias.h>
#include <Contourkit/QVGradient1D.h>
#include <Contourkit/QVGradientGroupShader.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGradientPositioned.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBGradient.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qvshaperender_test {

using Matrix = KWMatrix44Tmpl<double>;
using shapetest::OwnedShape;

KWColorSpaceHandle linear() { return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709); }

// A 100 × 100 square centred on the origin, filled with a black-to-white
// gradient from x = −50 to x = 50.
void makeGradientSquare(OwnedShape& shape)
{
    shape.setInterpolation(QVShape::kRectangle);
    shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, 100, 100);
    shape.getFillModeChannel()->setValue(kCMTimeZero, 1);
    QVChannelGradientPositioned* g = shape.getGradientChannel();
    g->setColorStops({{0.0, 0, 0, 0}, {1.0, 1, 1, 1}});
    g->getStartChannel().setValue(kCMTimeZero, -50, 0);
    g->getEndChannel().setValue(kCMTimeZero, 50, 0);
}

NBRef<NBNode> draw(OwnedShape& shape, QVShapeRenderState state = QVShapeRenderState())
{
    state.colorSpace = linear();
    Matrix geometry, gradient;
    NBRef<NBNode> node = shape.getNimbrel(state, geometry, gradient, true);
    return node;
}

// The node under the crop.
NBNode* body(const NBRef<NBNode>& node)
{
    EXPECT_TRUE(node && std::string(node->GetClassName()) == "NBCrop");
    return node ? node->GetInput(0) : nullptr;
}

std::vector<NBVec4f> renderRow(NBNode* node, int y, int x0, int x1)
{
    std::vector<NBVec4f> px(static_cast<std::size_t>(x1 - x0));
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(x0, y, x1, y + 1);
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(px.data(), sizeof(NBVec4f) * px.size(), out.rect, kNBFormatRGBAFloat);
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return px;
}

TEST(QVShapeRender, theGradientPassTakesTheFillsPlace)
{
    struct Row {
        bool outline;
        int shapeType;
        const char* top;     // class of the node under the crop
        int gradientInput;   // the multi-blend input holding the gradient (−1: none)
    };
    const Row rows[] = {
        {false, 0, "HRotoshapeGradientBlend", -1},
        {true, 0, "NBGLMultiBlend", 0},
        {true, 1, "NBGLMultiBlend", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.top) + " type " + std::to_string(r.shapeType));
        OwnedShape shape;
        makeGradientSquare(shape);
        if (r.outline) {
            shape.getStrokeFolder()->enable(true, false);
            shape.getStrokeWidthChannel()->setValue(kCMTimeZero, 4);
        }
        auto* type = dynamic_cast<QVChannelEnum*>(shape.getChannel(QVShape::kShapeTypeID));
        ASSERT_NE(type, nullptr);
        type->setValue(kCMTimeZero, r.shapeType);
        const NBRef<NBNode> node = draw(shape);
        NBNode* top = body(node);
        ASSERT_NE(top, nullptr);
        EXPECT_STREQ(top->GetClassName(), r.top);
        if (r.gradientInput >= 0) {
            EXPECT_STREQ(top->GetInput(r.gradientInput)->GetClassName(), "HRotoshapeGradientBlend");
            EXPECT_STRNE(top->GetInput(1 - r.gradientInput)->GetClassName(), "HRotoshapeGradientBlend");
        }
    }
}

TEST(QVShapeRender, aLinearGradientFillIsHalfGreyAtItsMiddle)
{
    OwnedShape shape;
    makeGradientSquare(shape);
    NBRef<NBNode> node = draw(shape);
    const std::vector<NBVec4f> row = renderRow(node.get(), 10, -60, 60);
    const auto at = [&](int x) { return row[static_cast<std::size_t>(x + 60)]; };
    // Pixel centres x + 0.5; the gradient runs over 100 units from −50, and
    // the lookup row holds 256 samples.
    for (int x : {-45, -20, 0, 20, 45}) {
        const double t = (x + 0.5 + 50) / 100;
        EXPECT_NEAR(at(x).x, t, 1.0 / 255) << x;
        EXPECT_NEAR(at(x).w, 1.0, 1e-6) << "the fill stays opaque at " << x;
    }
    EXPECT_NEAR(at(0).x, 0.5, 0.01);
    // Nothing beyond the 2-pixel border of the fill, though the gradient
    // itself has no end.
    EXPECT_EQ(at(-55).w, 0.0f);
    EXPECT_EQ(at(55).w, 0.0f);
    EXPECT_EQ(at(55).x, 0.0f);
}

TEST(QVShapeRender, theGradientRefillsOnlyWhenItChanges)
{
    OwnedShape shape;
    makeGradientSquare(shape);
    draw(shape);
    QVGradientGroupShader* shader = shape.getGradientShader(linear());
    ASSERT_NE(shader, nullptr);
    QVGradient1D* linearGradient = shader->getCurrentGradient();
    ASSERT_EQ(linearGradient, shader->getLinearGradient());
    EXPECT_FALSE(linearGradient->update(kCMTimeZero)) << "drawing brought it up to the time";
    draw(shape);
    EXPECT_FALSE(linearGradient->update(kCMTimeZero)) << "a second draw at the same time refills nothing";
    EXPECT_EQ(shape.getGradientShader(linear()), shader) << "kept for the shape's life";
    // The type switch selects the radial gradient.
    shape.getGradientChannel()->getTypeChannel().setValue(kCMTimeZero, 1);
    draw(shape);
    EXPECT_EQ(shader->getCurrentGradient(), static_cast<QVGradient1D*>(shader->getRadialGradient()));
}

TEST(QVShapeRender, theSoftEdgeFalloffBiasesTheFillsAlpha)
{
    struct Row {
        double falloff;
        bool biased;
        float exponent;
    };
    for (const Row& r : {Row{0, false, 1}, Row{5e-8, false, 1}, Row{100, true, 2}, Row{-100, true, 0.5f},
                         Row{50, true, static_cast<float>(std::sqrt(2.0))}}) {
        OwnedShape shape;
        shape.setInterpolation(QVShape::kRectangle);
        shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, 40, 40);
        auto* falloff = dynamic_cast<QVChannelDouble*>(shape.getChannel(QVShape::kSoftEdgeFalloffID));
        ASSERT_NE(falloff, nullptr);
        falloff->setValue(kCMTimeZero, r.falloff);
        const NBRef<NBNode> node = draw(shape);
        NBNode* top = body(node);
        ASSERT_NE(top, nullptr);
        auto* bias = dynamic_cast<NbcShapeAlphaBias*>(top);
        EXPECT_EQ(bias != nullptr, r.biased) << r.falloff;
        if (bias) {
            float v[4];
            ASSERT_EQ(bias->GetParameter(0, v), 0);
            EXPECT_NEAR(v[0], r.exponent, 1e-6) << r.falloff;
        }
    }
}

} // namespace qvshaperender_test

namespace qvshaperender_test {

TEST(QVShapeRender, aColourWithANegativeComponentIsDrawnWhiteThenMultiplied)
{
    // A concave arrow-head (complex: not convex) filled with (−0.5, 1, 0).
    OwnedShape shape;
    shape.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(shape, {{-40, -40}, {40, 0}, {-40, 40}, {-10, 0}});
    shape.getClosedChannel()->setValue(kCMTimeZero, 1);
    shape.getFillColorChannel()->setColor(kCMTimeZero, KWColor(-0.5f, 1.0f, 0.0f, KWColorSpaceHandle()));
    const NBRef<NBNode> node = draw(shape);
    NBNode* top = body(node);
    ASSERT_NE(top, nullptr);
    ASSERT_STREQ(top->GetClassName(), "NbcShapeSoftEdgeClr") << "the multiply by the colour";
    float k[4];
    ASSERT_EQ(top->GetParameter(0, k), 0);
    EXPECT_EQ(k[0], -0.5f);
    auto* drawing = dynamic_cast<NBGLNode*>(top->GetInput(0));
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(drawing->GetFragment(), nullptr);
    EXPECT_STREQ(drawing->GetFragment()->GetClassName(), "NbcShapeSoftEdgeFalloff") << "drawn white";
    float white[4];
    ASSERT_EQ(drawing->GetFragment()->GetParameter(0, white), 0);
    EXPECT_EQ(white[0], 1.0f);
    // Inside, the pixel is the colour itself, red below 0 included.
    const std::vector<NBVec4f> row = renderRow(node.get(), 0, 0, 10);
    EXPECT_NEAR(row[5].x, -0.5f, 1e-5);
    EXPECT_NEAR(row[5].y, 1.0f, 1e-5);
    EXPECT_NEAR(row[5].w, 1.0f, 1e-5);
}

TEST(QVShapeRender, anInwardFeatherOfANegativeColourIsTheFillsAlphaLessTheBand)
{
    // The concave arrow-head filled with (−0.5, 1, 0) and feathered inwards
    // by 10: the band is drawn white through the falloff shader and taken
    // out of the white fill by subtract-alpha, and the colour multiplies
    // the result.
    OwnedShape shape;
    shape.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(shape, {{-40, -40}, {40, 0}, {-40, 40}, {-10, 0}});
    shape.getClosedChannel()->setValue(kCMTimeZero, 1);
    shape.getFillColorChannel()->setColor(kCMTimeZero, KWColor(-0.5f, 1.0f, 0.0f, KWColorSpaceHandle()));
    shape.getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, -10);
    const NBRef<NBNode> node = draw(shape);
    NBNode* top = body(node);
    ASSERT_NE(top, nullptr);
    ASSERT_STREQ(top->GetClassName(), "NbcShapeSoftEdgeClr");
    NBNode* subtract = top->GetInput(0);
    ASSERT_NE(subtract, nullptr);
    ASSERT_STREQ(subtract->GetClassName(), "NbcShapeSoftEdgeSubtractAlpha");
    auto* band = dynamic_cast<NBGLNode*>(subtract->GetInput(0));
    auto* fill = dynamic_cast<NBGLNode*>(subtract->GetInput(1));
    ASSERT_NE(band, nullptr);
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(band->GetFragment(), nullptr);
    EXPECT_STREQ(band->GetFragment()->GetClassName(), "NbcShapeSoftEdgeFalloff");
    // (10, 0) lies more than 10 inside every edge; (−9, 0) is about one
    // pixel inside the notch.
    const std::vector<NBVec4f> row = renderRow(node.get(), 0, -60, 60);
    const NBVec4f deep = row[10 + 60], edge = row[-9 + 60];
    EXPECT_NEAR(deep.x, -0.5f, 1e-4);
    EXPECT_NEAR(deep.y, 1.0f, 1e-4);
    EXPECT_NEAR(deep.w, 1.0f, 1e-4);
    EXPECT_LT(edge.w, 0.3f);
    for (std::size_t i = 0; i < row.size(); ++i) {
        EXPECT_GE(row[i].w, 0.0f) << i;
        EXPECT_LE(row[i].w, 1.0f + 1e-5f) << i;
        EXPECT_NEAR(row[i].x, -0.5f * row[i].w, 1e-5) << i;
    }
}

} // namespace qvshaperender_test
