// The gradient-envView generator: its blurred and diffuse maps, the
// textures it builds, and a radial gradient envView drawn from its
// blurred map (golden images, as in VxSourcesGolden_test.cpp).

#include "VxNodeTestSupport.h"

#include <Vantrix/VxGradientEnvGenerator.h>
#include <Vantrix/VxNbGradientSphere.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBTexture.h>

#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

// The view is square and the size must stay even: envView halves it once as an integer and once as
// a float, and the two agree only for even values. The golden image has this size too.
constexpr int kEnvSize = 96;

// Builds 256 interleaved RGBA texels from f(texel, channel). The plain function pointer accepts
// only lambdas without captures.
std::vector<float> envRamp(float (*f)(int, int))
{
    std::vector<float> r(256 * 4);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c)
            r[4 * i + c] = f(i, c);
    return r;
}

// Sums the absolute steps between neighbouring texels over the four channels. A channel that only
// falls contributes its first value minus its last, however soft the slope.
float envVariation(const std::vector<float>& v)
{
    float total = 0.0f;
    for (std::size_t i = 4; i < v.size(); i += 4)
        total += std::fabs(v[i] - v[i - 4]);
    return total;
}

TEST(VxGradientEnvGenerator, StartsEmpty)
{
    // The maps have their full size before any gradient is set: 256 × 4 floats for the three
    // specular ones, 64 × 4 for the diffuse one. So valid, not the sizes, tells whether they are
    // filled.
    VxGradientEnvGenerator g;
    EXPECT_EQ(g.valid, 0);
    EXPECT_EQ(g.specular.size(), 1024u);
    EXPECT_EQ(g.specularBlurLow.size(), 1024u);
    EXPECT_EQ(g.specularBlurHigh.size(), 1024u);
    EXPECT_EQ(g.diffuse.size(), 256u);
}

TEST(VxGradientEnvGenerator, DiffuseOfABrightPoleFallsToZeroByTheEquator)
{
    // White in texel 0 only: directions 90° or more from that pole get no light.
    std::vector<float> s(64 * 4, 0.0f);
    for (int c = 0; c < 4; ++c)
        s[c] = 1.0f;
    // Filled with −1 so that a texel left unwritten shows up: in the second half it is not 0, and
    // before that the next written texel would rise above it.
    std::vector<float> d(64 * 4, -1.0f);
    VxGradientEnvGenerator::computeDiffuse(s.data(), d.data());
    EXPECT_GT(d[0], 0.0f);
    for (int i = 1; i < 64; ++i)
        EXPECT_LE(d[4 * i], d[4 * (i - 1)] + 1e-7f) << "texel " << i;
    for (int i = 32; i < 64; ++i)
        EXPECT_EQ(d[4 * i], 0.0f) << "texel " << i;
}

TEST(VxGradientEnvGenerator, GradientImageBuildsAllMaps)
{
    // One generator takes both ramps, so the second call must replace every map of the first.
    VxGradientEnvGenerator g;
    // A constant ramp stays constant through the blurs and the irradiance.
    const std::vector<float> flat = envRamp([](int, int c) { return c == 3 ? 1.0f : 0.25f * (c + 1); });
    g.setGradientImage(flat.data());
    EXPECT_EQ(g.valid, 1);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        ASSERT_NEAR(g.specularBlurLow[i], flat[i], 1e-4f) << i;
        ASSERT_NEAR(g.specularBlurHigh[i], flat[i], 1e-4f) << i;
    }
    // Each texel of the flat ramp is (0.25, 0.5, 0.75, 1), so i % 4 picks the expected channel
    // although the diffuse map has fewer texels. Matching it means the irradiance keeps the
    // brightness of a uniform surrounding.
    for (std::size_t i = 0; i < g.diffuse.size(); ++i)
        ASSERT_NEAR(g.diffuse[i], flat[i % 4], 1e-4f) << i;

    // A hard step: each blur smooths it further, and the ends keep their
    // values' order (clamped, not wrapped).
    const std::vector<float> step = envRamp([](int i, int c) { return c == 3 || i < 128 ? 1.0f : 0.0f; });
    g.setGradientImage(step.data());
    EXPECT_EQ(g.specular, step);
    std::vector<float> red(256), low(256), high(256);
    for (int i = 0; i < 256; ++i) {
        red[i] = step[4 * i];
        low[i] = g.specularBlurLow[4 * i];
        high[i] = g.specularBlurHigh[4 * i];
    }
    // The step lies between texels 127 and 128, so red drops by a full 1 from 126 to 129. A wider
    // blur leaves less of that drop inside the same four texels.
    EXPECT_LT(std::fabs(low[129] - low[126]), std::fabs(red[129] - red[126]));
    EXPECT_LT(std::fabs(high[129] - high[126]), std::fabs(low[129] - low[126]));
    EXPECT_GT(low[0], low[255]);
    EXPECT_GT(high[0], high[255]);
    EXPECT_GT(g.diffuse[0], g.diffuse[4 * 63]);
    // The step totals 3: a drop of 1 in red, green and blue, none in alpha. A blurred map that
    // falls steadily gets below that only if its ends have moved closer together.
    EXPECT_GT(envVariation(g.specular), envVariation(g.specularBlurLow));
}

/// A radial gradient envView seen through a 60° view, lit from `rampNode`.
NBRef<NBNode> envView(const NBRef<NBNode>& rampNode)
{
    NBRef<VxNbGradientSphere> node = NBMakeRef<VxNbGradientSphere>();
    // The focal length in pixels: 48 / tan 30° ≈ 83.1. Column 0 then looks along x = −48 / 83.1 ≈
    // −0.577, which is 30° off the centre.
    const float f = static_cast<float>(kEnvSize / 2 / std::tan(30.0 * M_PI / 180.0));
    node->SetParameter(0, 1.0f / f, 0.0f, 0.0f, -kEnvSize / 2.0f / f);
    node->SetParameter(1, 0.0f, 1.0f / f, 0.0f, -kEnvSize / 2.0f / f);
    node->SetParameter(2, 0.0f, 0.0f, 0.0f, -1.0f);
    // The axis is close to unit length and about 21° off the view's centre, so the rings are not
    // centred in the image.
    node->SetParameter(3, 0.3f, -0.2f, -0.933f, 0.0f);
    // Start and end angle in radians: the ramp runs from the axis out to 0.6, about 34°.
    node->SetParameter(4, 0.0f, 0.6f, 0.0f, 0.0f);
    node->SetInput(0, rampNode);
    return node;
}

std::vector<float> envColourRamp()
{
    return envRamp([](int i, int c) {
        const float t = i / 255.0f;
        // Past the cap the colour jumps from white to about (0.75, 0.5, 0.25) at texel 64, which
        // gives the blur a sharp edge to soften.
        const float v[4] = {1.0f - t, 0.4f + 0.4f * t, t, 1.0f};
        return i < 64 ? 1.0f : v[c]; // a white cap round the first pole
    });
}

// Must return void, because ASSERT_EQ leaves the function with a plain return. A failed render
// therefore skips the comparison.
void compareEnvGolden(NBRenderer* renderer, NBNode* node, const std::string& name)
{
    auto got = std::make_shared<KWBitmap>(kEnvSize, kEnvSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, kEnvSize, kEnvSize);
    out.format = kNBFormatRGBA8;
    // Wraps the memory of got instead of allocating, so the renderer writes straight into the
    // bitmap compared below. Row bytes, rectangle and pixel format have to describe that same
    // memory.
    out.bitmap = NBMakeRef<NBBitmap>(got->getData(), got->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    ASSERT_EQ(renderer->RenderNode(out), 0);
    plexa::test::expectGoldenImage(got, std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name).append(".png"), name);
}

TEST(VxGradientEnvGenerator, RadialEnvironmentFromTheBlurredMapOnTheProcessor)
{
    VxGradientEnvGenerator g;
    const std::vector<float> r = envColourRamp();
    g.setGradientImage(r.data());
    vxnodetest::Pixels low;
    low.rect = NBRectMake4i(0, 0, 256, 1);
    for (int i = 0; i < 256; ++i)
        low.v.push_back(NBVec4f{g.specularBlurLow[4 * i], g.specularBlurLow[4 * i + 1], g.specularBlurLow[4 * i + 2],
                                g.specularBlurLow[4 * i + 3]});
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    // The temporary node reference lives until the end of this statement, which keeps the raw
    // pointer valid throughout the render.
    compareEnvGolden(cpu.get(), envView(vxnodetest::sourceOf(low)).get(), "gradientenv_generated");
}

class VxGradientEnvGeneratorGL : public plexa::test::GLContextTest {};

TEST_F(VxGradientEnvGeneratorGL, TexturesHoldTheMapsWithMipmaps)
{
    VxGradientEnvGenerator g;
    const std::vector<float> r = envColourRamp();
    g.setGradientImage(r.data());
    Rasterine::TextureHandle specular = g.getSpecularTexture();
    Rasterine::TextureHandle diffuse = g.getDiffuseTexture();
    ASSERT_FALSE(specular.isNull());
    EXPECT_FALSE(specular == g.getSpecularTexture()); // nothing cached
    Rasterine::GL gl;
    // The −1 fill lies outside the range of the map, so a read that returns nothing fails the
    // comparison.
    std::vector<float> back(256 * 4, -1.0f);
    gl.bindTexture(GLe::kTexture2D, specular.getName());
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kFloat, back.data());
    // Internal format RGBA: the driver keeps 8 bits a channel.
    for (std::size_t i = 0; i < back.size(); ++i)
        ASSERT_NEAR(back[i], g.specular[i], 0.5f / 255 + 1e-6f) << i;
    // Level 1 was generated: 128 texels, each near the mean of its two.
    std::vector<float> level1(128 * 4, -1.0f);
    gl.getTexImage(GLe::kTexture2D, 1, GLe::kRGBA, GLe::kFloat, level1.data());
    // Red is 55/255 at texel 200 and 54/255 at 201. Their mean, 54.5/255, has no 8-bit value, so
    // the tolerance has to allow for rounding either way.
    EXPECT_NEAR(level1[4 * 100], 0.5f * (g.specular[4 * 200] + g.specular[4 * 201]), 1.5f / 255);
    std::vector<float> d(64 * 4, -1.0f);
    gl.bindTexture(GLe::kTexture2D, diffuse.getName());
    gl.getTexImage(GLe::kTexture2D, 0, GLe::kRGBA, GLe::kFloat, d.data());
    for (std::size_t i = 0; i < d.size(); ++i)
        ASSERT_NEAR(d[i], g.diffuse[i], 0.5f / 255 + 1e-6f) << i;
    // GL keeps an error recorded until it is asked for, so one check at the end covers the calls
    // above.
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxGradientEnvGeneratorGL, RadialEnvironmentFromTheBlurredTexture)
{
    if (plexa::test::updatingGoldenImages())
        return; // the processor's render is written
    VxGradientEnvGenerator g;
    const std::vector<float> r = envColourRamp();
    g.setGradientImage(r.data());
    Rasterine::TextureHandle low = g.getSpecularBlurLowTexture();
    NBRef<NBNode> rampNode = NBMakeRef<NBTexture>(low, kNBFormatRGBAFloat, 256, 1);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    // Uses the same golden name as the processor test, which holds both renderers to one picture.
    compareEnvGolden(gl.get(), envView(rampNode).get(), "gradientenv_generated");
}

} // namespace
