// Drawing a shape into the image graph: which nodes the gradient pass and
// the soft-edge falloff add, and the pixels of a gradient fill on the
// processor.

#include "ShapeTestSupport.h"

#include <Contourkit/HRotoshapeGradientBlend.h>
#include <Contourkit/NbcShapeAlphaBias.h>
#include <Contourkit/QVGradient1D.h>
#include <Contourkit/QVGradientGroupShader.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBGLNode.h>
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
    // Unmanaged, so the components reach the drawing as they are.
    shape.getFillColorChannel()->setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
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
    // Unmanaged, so the components reach the drawing as they are.
    shape.getFillColorChannel()->setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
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

TEST(QVShapeRender, theParticleSwitchesReadTheFoldersAndTheStrokeModeAtTheStatesTime)
{
    // "Shape Stroke Mode" 0 up to 1 s, then 1 (particles) from 2 s on.
    struct Row {
        bool stroke, fill;
        int seconds;
        bool particles, only, fillAndParticles;
        const char* what;
    };
    const std::vector<Row> rows = {
        {true, false, 0, false, false, false, "geometry outline"},
        {true, false, 2, true, true, false, "particles, no fill"},
        {true, true, 2, true, false, true, "particles over the fill"},
        {true, true, 3, true, false, true, "the mode held after its last key"},
        {false, true, 2, false, false, false, "stroke folder off"},
        {false, false, 2, false, false, false, "both folders off"},
        {true, true, 0, false, false, false, "fill and a geometry outline"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        OwnedShape shape;
        shape.setInterpolation(QVShape::kLinear);
        shapetest::addPoints(shape, {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}});
        shape.getClosedChannel()->setValue(kCMTimeZero, 1);
        shape.getStrokeFolder()->enable(r.stroke, false);
        shape.getFillFolder()->enable(r.fill, false);
        auto* mode = dynamic_cast<QVChannel*>(shape.getChannel(QVShape::kStrokeModeID));
        ASSERT_NE(mode, nullptr);
        mode->getCurve()->setKeyframe(CMTimeMake(1, 1), 0);
        mode->getCurve()->setKeyframe(CMTimeMake(2, 1), 1);
        const QVShapeRenderState state(CMTimeMake(r.seconds, 1));
        EXPECT_EQ(shape.shouldDrawParticles(state), r.particles);
        EXPECT_EQ(shape.shouldDrawOnlyParticles(state), r.only);
        EXPECT_EQ(shape.shouldDrawFillAndParticles(state), r.fillAndParticles);
        // The fill pass leaves out a shape that is nothing but particles,
        // whatever its fill drawing would give.
        QVShapeRenderParams& P = shape.getCurrentRenderParams(state);
        shape.validateChannels(state, P, false, true);
        Matrix geometry, gradient;
        P.renderContour = *shape.getRenderContour(state, P, &geometry);
        P.fillEnabled = 1;
        const NBRef<NBNode> fill = shape.getShapeNimbrelNode(state, geometry, gradient, &P);
        EXPECT_EQ(!fill, r.only);
    }
}


// An open linear line from (−40, 0) to (40, 0), stroked 10 wide in red and
// not filled.
void makeRedLine(OwnedShape& shape)
{
    shape.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(shape, {{-40, 0}, {40, 0}});
    shape.getFillFolder()->enable(false, false);
    shape.getStrokeFolder()->enable(true, false);
    shape.getStrokeWidthChannel()->setValue(kCMTimeZero, 10);
    shape.getStrokeColorChannel()->setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, KWColorSpaceHandle()));
}
TEST(QVShapeRender, anOpenCompletedShapeWithoutFillDrawsOnlyItsGeometryOutline)
{
    // A line from (−40, 0) to (40, 0), open and completed, fill off, stroked
    // 10 wide in red: stroke mode 0 draws the outline, 1 and 2 nothing here.
    struct Row {
        int mode;
        bool drawn;
    };
    for (const Row r : {Row{0, true}, Row{1, false}, Row{2, false}}) {
        SCOPED_TRACE(r.mode);
        OwnedShape shape;
        makeRedLine(shape);
        dynamic_cast<QVChannel*>(shape.getChannel(QVShape::kStrokeModeID))->setValue(kCMTimeZero, r.mode);
        const NBRef<NBNode> node = draw(shape);
        ASSERT_EQ(static_cast<bool>(node), r.drawn);
        if (!r.drawn)
            continue;
        auto* outline = dynamic_cast<NBGLNode*>(body(node));
        ASSERT_NE(outline, nullptr) << "the outline pass alone";
        ASSERT_NE(outline->GetFragment(), nullptr);
        EXPECT_STREQ(outline->GetFragment()->GetClassName(), "NbcShapeSoftEdgeClr");
        float k[4];
        ASSERT_EQ(outline->GetFragment()->GetParameter(0, k), 0);
        EXPECT_EQ(k[0], 1.0f);
        EXPECT_EQ(k[1], 0.0f);
        EXPECT_EQ(k[3], 1.0f);
        const std::vector<NBVec4f> on = renderRow(node.get(), 0, 0, 1);
        EXPECT_NEAR(on[0].x, 1.0f, 1e-4);
        EXPECT_NEAR(on[0].w, 1.0f, 1e-4);
        const std::vector<NBVec4f> off = renderRow(node.get(), 20, 0, 1);
        EXPECT_NEAR(off[0].w, 0.0f, 1e-6);
    }
}

TEST(QVShapeRender, theCapsDecideHowFarAStrokeReachesPastItsEnds)
{
    // The red line from (−40, 0) to (40, 0), 10 wide (inner half-width 3,
    // fringe 2), on the processor. A square end covers 3 beyond the last
    // sample and fades over the 2 after; a plain end reaches 0.05 beyond
    // and fades over 2; a rounded end is a half disc. Each end has its own
    // cap. Row y = 0 .. 1, pixel x covering x .. x + 1.
    struct Row {
        int left, right;
        int x;            // the pixel looked at
        double low, high; // its alpha
        const char* what;
    };
    const std::vector<Row> rows = {
        {4, 0, 41, 0.999, 1.001, "square right: inside the cap"},
        {4, 0, 45, 0.0, 1e-6, "square right: beyond the fringe"},
        {4, 4, 41, 0.05, 0.95, "plain right: in the fading fringe"},
        {4, 4, 43, 0.0, 1e-6, "plain right: beyond the fringe"},
        {0, 4, -42, 0.999, 1.001, "square left: inside the cap"},
        {4, 4, -42, 0.05, 0.95, "plain left: in the fringe"},
        {1, 4, -46, 0.0, 1e-6, "rounded left: past the half disc and its fringe"},
        {0, 4, -46, 0.0, 1e-6, "square left: past the cap and its fringe"},
        {1, 4, -42, 0.5, 1.001, "rounded left: inside the disc on the centre line"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        OwnedShape shape;
        makeRedLine(shape);
        dynamic_cast<QVChannel*>(shape.getChannel(QVShape::kLeftCapID))->setValue(kCMTimeZero, r.left);
        dynamic_cast<QVChannel*>(shape.getChannel(QVShape::kRightCapID))->setValue(kCMTimeZero, r.right);
        const NBRef<NBNode> node = draw(shape);
        ASSERT_TRUE(node);
        const std::vector<NBVec4f> px = renderRow(node.get(), 0, r.x, r.x + 1);
        EXPECT_GE(px[0].w, r.low);
        EXPECT_LE(px[0].w, r.high);
        // Premultiplied red: red follows the coverage.
        EXPECT_NEAR(px[0].x, px[0].w, 1e-5);
    }
}

// The colour a drawing node's fill shader carries.
float shaderRed(NBNode* node)
{
    auto* drawing = dynamic_cast<NBGLNode*>(node);
    EXPECT_NE(drawing, nullptr);
    if (!drawing || !drawing->GetFragment())
        return NAN;
    float k[4];
    EXPECT_EQ(drawing->GetFragment()->GetParameter(0, k), 0);
    return k[0];
}

// A flat fill under an outline: the outline pass over the fill for shape
// type 0, the fill over the outline for type 1 (input 1 of the multi-blend
// lies over input 0).
TEST(QVShapeRender, theOutlinePassStacksTheFillAndTheOutlineByTheShapeType)
{
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        OwnedShape shape;
        shape.setInterpolation(QVShape::kRectangle);
        shape.getEllipseRadiusChannel()->setValue(kCMTimeZero, 100, 100);
        shape.getFillColorChannel()->setColor(kCMTimeZero, KWColor(1.0f, 0.0f, 0.0f, KWColorSpaceHandle()));
        shape.getStrokeFolder()->enable(true, false);
        shape.getStrokeWidthChannel()->setValue(kCMTimeZero, 4);
        shape.getStrokeColorChannel()->setColor(kCMTimeZero, KWColor(0.0f, 0.0f, 1.0f, KWColorSpaceHandle()));
        dynamic_cast<QVChannelEnum*>(shape.getChannel(QVShape::kShapeTypeID))->setValue(kCMTimeZero, type);
        const NBRef<NBNode> node = draw(shape);
        NBNode* top = body(node);
        ASSERT_NE(top, nullptr);
        ASSERT_STREQ(top->GetClassName(), "NBGLMultiBlend");
        float mode[4];
        ASSERT_EQ(top->GetParameter(0, mode), 0);
        EXPECT_EQ(mode[0], 9.0f);
        const float fill = 1.0f, outline = 0.0f;
        EXPECT_EQ(shaderRed(top->GetInput(0)), type == 1 ? outline : fill) << "under";
        EXPECT_EQ(shaderRed(top->GetInput(1)), type == 1 ? fill : outline) << "over";
    }
}

// The fill pass of an open shape: drawn when the outline is completed and
// the shape is no mask; nothing for a mask or while it is being drawn.
TEST(QVShapeRender, anOpenShapeIsFilledOnlyWhenCompletedAndNoMask)
{
    struct Row {
        bool completed, mask, filled;
        const char* what;
    };
    const Row rows[] = {{true, false, true, "completed"},
                        {false, false, false, "still being drawn"},
                        {true, true, false, "a mask"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        OwnedShape shape;
        shape.setInterpolation(QVShape::kLinear);
        shapetest::addPoints(shape, {{-40, -40}, {40, -40}, {40, 40}});
        if (r.completed)
            shape.completeCurve();
        if (r.mask)
            shape.setIsMask();
        const QVShapeRenderState state;
        QVShapeRenderParams& P = shape.getCurrentRenderParams(state);
        shape.validateChannels(state, P, false, true);
        ASSERT_EQ(P.closed, 0);
        ASSERT_EQ(P.fillEnabled, 1);
        Matrix geometry, gradient;
        P.renderContour = *shape.getRenderContour(state, P, &geometry);
        EXPECT_EQ(static_cast<bool>(shape.getShapeNimbrelNode(state, geometry, gradient, &P)), r.filled);
    }
}

// A colour with a negative component on a simple contour (convex, not
// self-intersecting, counter-clockwise) goes straight into the fill shader.
TEST(QVShapeRender, aNegativeColourOnASimpleContourIsTheFillShadersOwn)
{
    OwnedShape shape;
    shape.setInterpolation(QVShape::kLinear);
    shapetest::addPoints(shape, {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}});
    // A completed outline, closed (closing gives it its winding).
    shape.completeCurve();
    shape.closeCurve(kCMTimeZero);
    shape.getFillColorChannel()->setColorSpaceIDNoConversion(QVChannelColorNoAlpha::kNoColorSpaceID);
    shape.getFillColorChannel()->setColor(kCMTimeZero, KWColor(-0.5f, 1.0f, 0.0f, KWColorSpaceHandle()));
    {
        const QVShapeRenderState state;
        QVShapeRenderParams& P = shape.getCurrentRenderParams(state);
        shape.validateChannels(state, P, false, true);
        Matrix geometry;
        const QVShapeContour& C = *shape.getRenderContour(state, P, &geometry);
        ASSERT_TRUE(C.convex && !C.selfIntersecting && C.counterClockwise) << "a simple contour";
    }
    const NBRef<NBNode> node = draw(shape);
    NBNode* top = body(node);
    ASSERT_NE(top, nullptr);
    auto* drawing = dynamic_cast<NBGLNode*>(top);
    ASSERT_NE(drawing, nullptr) << top->GetClassName() << ": no multiply after the drawing";
    ASSERT_NE(drawing->GetFragment(), nullptr);
    EXPECT_STREQ(drawing->GetFragment()->GetClassName(), "NbcShapeSoftEdgeClr");
    float k[4];
    ASSERT_EQ(drawing->GetFragment()->GetParameter(0, k), 0);
    EXPECT_EQ(k[0], -0.5f);
    EXPECT_EQ(k[1], 1.0f);
    EXPECT_EQ(k[3], 1.0f);
}

} // namespace qvshaperender_test
