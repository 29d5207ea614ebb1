// The soft-gradient generator's node: a radius-100 spot rendered by the
// processor and by GL (llvmpipe) against its golden image and against the
// fall-off (the colour at the centre, half of it 50 pixels out, nothing from
// 100 pixels on), the domain and its rounding, a perspective map whose
// square cannot be mapped, and radii too small to divide by.
// PLEXA_UPDATE_GOLDEN=1 writes the golden PNG again after a deliberate change.

#include <Talvex/CompositorObject/QVSoftGradientGenerator.h>

#include "GeneratorTestKit.h"
#include "../../Vantrix/VxNodeTestSupport.h"

#include <Talvex/CompositorObject/QVNbSoftGradientGenerator.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxGenerator.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace vxnodetest;
using Matrix = KWMatrix44Tmpl<double>;

// Renders cover 0 to kSize on both axes. The radius-100 spot spans 27.5 to 227.5, so it fits whole
// and leaves an empty border in which stray colour would show.
constexpr int kSize = 256;
// The spot's centre lands on the centre of pixel (127, 127).
constexpr double kCentre = 127.5;

using KWMath::translation;

// One generator with the parameters it is rendered with. No radius or colour is set here, so a
// test that sets neither checks the defaults: radius 100, opaque white.
struct Spot {
    QVSoftGradientGenerator node{gentest::factoryOf(gentest::kImageGeneratorClass), KWString("Spot"), 0};
    QVRenderParams params;
    VxRenderParameters rp;

    // The matrix maps the spot's own space, centred on the origin, to pixels. It is passed by
    // address to an agent that lives only for this call. Channel values are picked up when the
    // node is built, so set them first and build again after a change.
    NBRef<NBNode> build(const Matrix& pixel)
    {
        VxAgent agent(rp, &pixel, true);
        return node.getNimbrel(agent, params);
    }
    void setColor(double r, double g, double b, double a)
    {
        node.getColorChannel().getRed().setValue(kCMTimeZero, r);
        node.getColorChannel().getGreen().setValue(kCMTimeZero, g);
        node.getColorChannel().getBlue().setValue(kCMTimeZero, b);
        node.getColorChannel().getAlpha().setValue(kCMTimeZero, a);
    }
};

// Takes a built node. The generator's static function of the same name, tested in
// DomainEdgesRound, takes a rectangle of doubles instead.
NBRect domainOf(NBNode* node) { return node->GetDOD(nullptr, 0, NBRectNull()); }

// Reads pixels 0 to kSize - 1 on both axes, so the render must cover that whole square. Row y of
// the render becomes row y of the bitmap, with no flip.
std::shared_ptr<KWBitmap> toBytes(const Pixels& p)
{
    auto bitmap = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < kSize; ++y) {
        auto* row = bitmap->getRowAddress(y);
        for (int x = 0; x < kSize; ++x) {
            const NBVec4f& v = p.at(x, y);
            const float c[4] = {v.x, v.y, v.z, v.w};
            // Clamping comes before the conversion because a value outside 0 to 1 would not fit in
            // a byte. Halves round away from zero: 0.5 gives 127.5, stored as 128.
            for (int k = 0; k < 4; ++k)
                row[4 * x + k] = static_cast<unsigned char>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
        }
    }
    return bitmap;
}

// The data directory macro must expand to a string literal, since it is joined to the rest of the
// path at compile time. Three tests pass the same name, so one image holds the processor, GL and
// render source results to the same picture.
void compareGolden(const Pixels& render, const std::string& name)
{
    const std::string path = std::string(PLEXA_TEST_DATA_DIR "/Talvex/CompositorObject/golden/").append(name).append(".png");
    std::shared_ptr<KWBitmap> got = toBytes(render);
    plexa::test::expectGoldenImage(got, path, name);
}

// The spot's defining points: colour C at the centre, 0.5·C at 50 pixels
// along both axes, nothing at 100 pixels and beyond, nothing outside the
// domain.
void expectFallOff(const Pixels& p, const NBVec4f& c, const char* what)
{
    // The tolerance of 0.004 is about one step of an 8-bit channel (1/255 is roughly 0.0039).
    const auto near = [&](int x, int y, float w) {
        const NBVec4f v = p.at(x, y);
        EXPECT_NEAR(v.x, c.x * w, 4e-3f) << what << " at " << x << ", " << y;
        EXPECT_NEAR(v.y, c.y * w, 4e-3f) << what << " at " << x << ", " << y;
        EXPECT_NEAR(v.z, c.z * w, 4e-3f) << what << " at " << x << ", " << y;
        EXPECT_NEAR(v.w, c.w * w, 4e-3f) << what << " at " << x << ", " << y;
    };
    near(127, 127, 1.0f);
    // Pixel centres lie at +0.5, so column 177 is sampled at 177.5, exactly 50 from the centre at
    // 127.5. Likewise 227 and 27 are sampled exactly 100 away, where the weight has just reached
    // zero.
    near(177, 127, 0.5f);
    near(77, 127, 0.5f);
    near(127, 177, 0.5f);
    near(127, 77, 0.5f);
    near(227, 127, 0.0f);
    near(127, 27, 0.0f);
    // Inside the square domain but outside the circle: 73 pixels away on both axes, about 103.2
    // along the diagonal. A fall-off measured per axis would leave colour here.
    near(200, 200, 0.0f);
    near(5, 5, 0.0f);
}

TEST(QVSoftGradientGenerator, RadiusOneHundredOnTheProcessor)
{
    Spot spot;
    NBRef<NBNode> node = spot.build(translation(kCentre, kCentre));
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->GetClassName(), "QVNbSoftGradientGenerator");
    // (−100, −100, 200, 200) moved by 127.5: (27.5, 27.5) to (227.5, 227.5).
    EXPECT_EQ(domainOf(node.get()), NBRectMake4i(27, 27, 228, 228));
    const Pixels p = renderPixelsCPU(node.get(), NBRectMake4i(0, 0, kSize, kSize));
    expectFallOff(p, NBVec4f{1, 1, 1, 1}, "white spot");
    compareGolden(p, "softgradient_r100");

    // Every component, alpha included, is weighted alike.
    spot.setColor(0.2, 0.6, 1.0, 0.5);
    // The colour is not multiplied by its alpha: blue is expected to stay 1.0 at the centre while
    // alpha is 0.5, and 50 pixels out they become 0.5 and 0.25.
    NBRef<NBNode> tinted = spot.build(translation(kCentre, kCentre));
    expectFallOff(renderPixelsCPU(tinted.get(), NBRectMake4i(0, 0, kSize, kSize)), NBVec4f{0.2f, 0.6f, 1.0f, 0.5f},
                  "tinted spot");
}

// GL tests need this fixture for their context; the processor tests run without one.
class QVSoftGradientGeneratorGL : public plexa::test::GLContextTest {};

TEST_F(QVSoftGradientGeneratorGL, RadiusOneHundredOnGL)
{
    Spot spot;
    NBRef<NBNode> node = spot.build(translation(kCentre, kCentre));
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    const Pixels p = renderPixels(gl.get(), node.get(), NBRectMake4i(0, 0, kSize, kSize));
    EXPECT_GE(gl->GetLastStats().programPages, 1);
    expectFallOff(p, NBVec4f{1, 1, 1, 1}, "white spot (GL)");
    compareGolden(p, "softgradient_r100");
}

TEST(QVSoftGradientGenerator, NodeParametersComeFromTheInversePixelTransform)
{
    Spot spot;
    spot.node.getRadiusChannel().setValue(kCMTimeZero, 40.0);
    Matrix pixel = translation(10, 20);
    pixel(0, 0) = 2;
    pixel(1, 1) = 4;
    NBRef<NBNode> node = spot.build(pixel);
    // The first three rows undo the pixel transform: x' = (x - 10) / 2 = 0.5x - 5 and y' = (y -
    // 20) / 4 = 0.25y - 5, with a divisor of 1. Then come the colour and the reciprocal of the
    // radius, 1/40 = 0.025.
    const float want[5][4] = {
        {0.5f, 0, 0, -5}, {0, 0.25f, 0, -5}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0.025f, 0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        float p[4];
        ASSERT_EQ(node->GetParameter(i, p), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(p[k], want[i][k], 1e-7f) << "parameter " << i << " lane " << k;
    }
    // (−40, −40, 80, 80) scaled by (2, 4) and moved by (10, 20).
    EXPECT_EQ(domainOf(node.get()), NBRectMake4i(-70, -140, 90, 180));
}

TEST(QVSoftGradientGenerator, DomainEdgesRound)
{
    struct Case {
        KWRect<double> bounds;
        NBRect domain;
        const char* what;
    };
    // Bounds are given as origin and size, domains as left, bottom, right, top. Lower edges round
    // down, except that one within 1e-7 below an integer snaps up to it: 2.99999995 gives 3, but
    // 2.9999998 gives 2. In the last case the right edge is 1.2 + 2.1 = 3.3, which gives 4.
    const Case cases[] = {
        {{-100, -100, 200, 200}, NBRectMake4i(-100, -100, 100, 100), "integer edges stay"},
        {{2.99999995, 4.99999996, 10, 10}, NBRectMake4i(3, 5, 13, 15), "within 1e-7 below an integer"},
        {{2.9999998, 4.9999998, 10, 10}, NBRectMake4i(2, 4, 13, 15), "further below"},
        {{-0.00000005, -0.5, 0.5, 1.2}, NBRectMake4i(0, -1, 1, 1), "a hair below zero"},
        {{1.2, 1.7, 2.1, 0.2}, NBRectMake4i(1, 1, 4, 2), "right and top round up"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVSoftGradientGenerator::domainOf(c.bounds), c.domain) << c.what;
}

TEST(QVSoftGradientGenerator, UnmappableSquareTakesTheRegionOfInterestOrEverything)
{
    // A perspective map whose divisor changes sign inside the square.
    Matrix pixel;
    // The divisor becomes 1 + 0.02x: -1 at x = -100, zero at x = -50 and 3 at x = 100. The
    // square's corners therefore have no usable bounding box.
    pixel(3, 0) = 0.02;
    Spot spot;
    EXPECT_EQ(domainOf(spot.build(pixel).get()), NBRectInfinite());
    VxAgent agent(spot.rp, &pixel, true);
    // With a region of interest the domain falls back to that region: origin (5, 6) and size 30 by
    // 40 give edges 5, 6, 35, 46. Without one, as above, it is infinite.
    agent.setClientROI(KWRect<int>(5, 6, 30, 40));
    NBRef<NBNode> node = spot.node.getNimbrel(agent, spot.params);
    EXPECT_EQ(domainOf(node.get()), NBRectMake4i(5, 6, 35, 46));
}

TEST(QVSoftGradientGenerator, RadiusTooSmallDrawsNothing)
{
    // The limit itself, 1e-7, counts as too small, and so does a negative radius, which is not
    // taken as its absolute value. A node is still returned, with an empty domain.
    for (double radius : {1e-7, 5e-8, 0.0, -20.0}) {
        Spot spot;
        spot.node.getRadiusChannel().setValue(kCMTimeZero, radius);
        NBRef<NBNode> node = spot.build(translation(kCentre, kCentre));
        ASSERT_TRUE(node) << radius;
        EXPECT_EQ(domainOf(node.get()), NBRectNull()) << radius;
        // These 16 by 16 pixels surround the centre, where a spot would be brightest.
        const Pixels p = renderPixelsCPU(node.get(), NBRectMake4i(120, 120, 136, 136));
        for (const NBVec4f& v : p.v)
            ASSERT_EQ(px(v), "(0.0000, 0.0000, 0.0000, 0.0000)") << radius;
    }
    // Just above the limit the spot is drawn.
    Spot spot;
    spot.node.getRadiusChannel().setValue(kCMTimeZero, 2.0);
    // 127.5 plus or minus 2 gives 125.5 to 129.5, rounded outwards to 125 and 130.
    EXPECT_EQ(domainOf(spot.build(translation(kCentre, kCentre)).get()), NBRectMake4i(125, 125, 130, 130));
}

TEST(QVSoftGradientGenerator, PulledThroughItsRenderSource)
{
    Spot spot;
    QVRenderGraphState state;
    // Here the node is reached through a source and an agent instead of by calling the generator
    // directly. The picture and the source's answers must match those of the direct route.
    KWPtr<VxImageSource> source = spot.node.makeRenderImageSource(spot.params, state, false);
    ASSERT_NE(dynamic_cast<QVVxGenerator*>(source.get()), nullptr);
    EXPECT_EQ(source->pixelTransformSupport(spot.rp), 6);
    EXPECT_TRUE(source->filteredEdges());
    const Matrix pixel = translation(kCentre, kCentre);
    VxAgent root(spot.rp, &pixel, true);
    NBRef<NBNode> node = root.getNimbrel(source.get());
    ASSERT_TRUE(node);
    const Pixels p = renderPixelsCPU(node.get(), NBRectMake4i(0, 0, kSize, kSize));
    expectFallOff(p, NBVec4f{1, 1, 1, 1}, "through the render source");
    compareGolden(p, "softgradient_r100");
}

TEST(QVSoftGradientGenerator, BareGeneratorCannotRender)
{
    std::unique_ptr<QVImageGenerator> node(
        gentest::make<QVImageGenerator>(gentest::kImageGeneratorClass, "Plain"));
    QVRenderParams params;
    QVRenderGraphState state;
    VxRenderParameters rp;
    // Making the source succeeds even for the base class. The exception comes only when the source
    // is asked for its transform support or a node, while filteredEdges still answers, with false.
    KWPtr<VxImageSource> source = node->makeRenderImageSource(params, state, false);
    ASSERT_TRUE(source);
    EXPECT_THROW(source->pixelTransformSupport(rp), KWUnsupportedOperationException);
    VxAgent agent(rp, true);
    EXPECT_THROW(source->getNimbrel(agent), KWUnsupportedOperationException);
    EXPECT_FALSE(source->filteredEdges());
}

TEST(QVSoftGradientGenerator, RenderAnswers)
{
    Spot spot;
    EXPECT_EQ(spot.node.pixelTransformSupport(spot.rp, spot.params), 6);
    EXPECT_TRUE(spot.node.filteredEdges());
}

} // namespace
