// The jitter texture: its texels (unit directions and numbers in [0, 1],
// alike on every run and spread over the sphere) and the one GL texture per
// virtual screen that holds them; the transparency tests of a scene and of
// a texture, the summed-area table, the layer composite, the copy and the
// separable blur, each against sums worked out here.

#include "support/GLTestContext.h"

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSolidUtils.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace solidutilstest {

TEST(VxSolidUtils, JitterTexelsAreUnitDirectionsWithANumberInZeroToOne)
{
    const std::vector<float>& t = VxSolidUtils::jitterTexels();
    ASSERT_EQ(t.size(), 256u * 256u * 4u);
    double mean[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < t.size(); i += 4) {
        const double len = std::sqrt(double(t[i]) * t[i] + double(t[i + 1]) * t[i + 1] + double(t[i + 2]) * t[i + 2]);
        ASSERT_NEAR(len, 1.0, 1e-6) << "texel " << i / 4;
        ASSERT_GE(t[i + 3], 0.0f);
        ASSERT_LE(t[i + 3], 1.0f);
        for (int k = 0; k < 4; ++k)
            mean[k] += t[i + static_cast<std::size_t>(k)];
    }
    // Directions spread evenly: means near 0; the numbers' mean near 1/2.
    const double n = 256.0 * 256.0;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mean[k] / n, 0.0, 0.01) << k;
    EXPECT_NEAR(mean[3] / n, 0.5, 0.01);
    EXPECT_NE(t[0], t[4]) << "neighbouring texels differ";
}

class VxSolidUtilsGL : public plexa::test::GLContextTest {};

TEST_F(VxSolidUtilsGL, OneJitterTexturePerVirtualScreenHoldsTheTexels)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    const unsigned name = VxSolidUtils::getJitterTexture(gl);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(VxSolidUtils::getJitterTexture(gl), name);
    std::vector<float> back(256u * 256u * 4u, -9.0f);
    gl.bindTexture(gle::kTexture2D, name);
    gl.getTexImage(gle::kTexture2D, 0, gle::kRGBA, gle::kFloat, back.data());
    gl.bindTexture(gle::kTexture2D, 0);
    EXPECT_EQ(gl.getError(), 0u);
    EXPECT_EQ(back, VxSolidUtils::jitterTexels());
}

TEST(VxSolidUtils, SceneTransparencyComesFromMaterialAlphaAndGroupOpacity)
{
    struct Case {
        const char* what;
        VxMaterialAlpha alpha;
        bool groupOverride;
        float opacity;
        int expected;
    };
    const Case cases[] = {
        {"opaque material", {1, 1, 1}, false, 1.0f, 0},
        {"alpha 1, 1, 0.99999999 is within 1e-7 of 1", {1, 1, 0.99999999}, false, 1.0f, 0},
        {"alpha 0.5 × 1 × 1", {0.5, 1, 1}, false, 1.0f, 2},
        {"alpha 0.9 × 0.9 × 1", {0.9, 0.9, 1}, false, 1.0f, 2},
        {"group opacity 0.999999 is opaque", {1, 1, 1}, true, 0.999999f, 0},
        {"group opacity 0.9999 is transparent", {1, 1, 1}, true, 0.9999f, 2},
        {"opacity 0.5 without the override on", {1, 1, 1}, false, 0.5f, 0},
    };
    for (const Case& c : cases) {
        KWPtr<VxGroup> root(new VxGroup());
        KWPtr<VxGroup> inner(new VxGroup());
        KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
        material->setAlpha(c.alpha);
        inner->addChild(material);
        inner->getAttributesPerRenderInstance().flag0 = c.groupOverride;
        inner->getAttributesPerRenderInstance().value = c.opacity;
        root->addChild(inner);
        EXPECT_EQ(VxSolidUtils::anyTransparencyInScene(root.get()), c.expected) << c.what;
    }
    EXPECT_EQ(VxSolidUtils::anyTransparencyInScene(nullptr), 0);
    EXPECT_EQ(VxSolidUtils::anyTransparencyInScene(KWPtr<VxGroup>(new VxGroup()).get()), 0) << "empty scene";
}

namespace gle = Rasterine::GLenums;

/// A W × H RGBA32F texture of the given texels (bottom row first).
Rasterine::TextureHandle floatTexture(Rasterine::GL& gl, int w, int h, const std::vector<float>& texels)
{
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, w, h, gle::kRGBA32F});
    t.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, texels.data());
    gl.bindTexture(gle::kTexture2D, t.getName());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, 0x813D /* GL_TEXTURE_MAX_LEVEL */, 0);
    gl.bindTexture(gle::kTexture2D, 0);
    return t;
}

std::vector<float> readBack(Rasterine::GL& gl, const Rasterine::TextureHandle& t)
{
    std::vector<float> v(std::size_t(t.getWidth()) * std::size_t(t.getHeight()) * 4, -9.0f);
    gl.bindTexture(gle::kTexture2D, t.getName());
    gl.getTexImage(gle::kTexture2D, 0, gle::kRGBA, gle::kFloat, v.data());
    gl.bindTexture(gle::kTexture2D, 0);
    return v;
}

TEST_F(VxSolidUtilsGL, TextureTransparencyStartsAtOnePercentOfTexels)
{
    // 50 × 40 = 2000 texels: 20 below alpha 1 is exactly 1 %.
    struct Case {
        int transparent;
        bool expected;
    };
    Rasterine::GL gl;
    for (const Case& c : {Case{0, false}, Case{19, false}, Case{20, true}, Case{2000, true}}) {
        std::vector<float> texels(2000u * 4u, 1.0f);
        for (int i = 0; i < c.transparent; ++i)
            texels[std::size_t(i * 97 % 2000) * 4 + 3] = i % 2 ? 0.0f : 0.999f;
        const Rasterine::TextureHandle t = floatTexture(gl, 50, 40, texels);
        EXPECT_DOUBLE_EQ(VxSolidUtils::getTransparencyPercent(gl, t), c.transparent / 2000.0) << c.transparent;
        EXPECT_EQ(VxSolidUtils::hasTransparency(gl, t), c.expected) << c.transparent;
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, SummedAreaTableSumsEveryTexelBelowAndLeft)
{
    struct Case {
        int size;
        int passes;
    };
    Rasterine::GL gl;
    for (const Case& c : {Case{1, 0}, Case{2, 2}, Case{5, 6}, Case{8, 6}, Case{9, 8}}) {
        const int n = c.size;
        std::vector<float> texels(std::size_t(n * n * 4));
        for (int i = 0; i < n * n * 4; ++i)
            texels[std::size_t(i)] = float((i * 7) % 11); // small integers: float sums stay exact
        const Rasterine::TextureHandle t = floatTexture(gl, n, n, texels);
        EXPECT_EQ(VxSolidUtils::summedAreaTable(gl, t.getName(), n), c.passes) << n;
        const std::vector<float> got = readBack(gl, t);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                for (int k = 0; k < 4; ++k) {
                    double sum = 0;
                    for (int yy = 0; yy <= y; ++yy)
                        for (int xx = 0; xx <= x; ++xx)
                            sum += texels[std::size_t((yy * n + xx) * 4 + k)];
                    ASSERT_EQ(got[std::size_t((y * n + x) * 4 + k)], float(sum))
                        << "size " << n << " texel " << x << "," << y << " channel " << k;
                }
    }
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, LayersCompositeBackToFrontAndCopiesKeepTexels)
{
    Rasterine::GL gl;
    // Premultiplied layers, front first: half-covering red over half-covering
    // green over opaque blue.
    const float layer[3][4] = {{0.5f, 0, 0, 0.5f}, {0, 0.25f, 0, 0.5f}, {0, 0, 1, 1}};
    std::vector<Rasterine::TextureHandle> textures;
    std::vector<unsigned> names;
    for (const auto& c : layer) {
        std::vector<float> texels;
        for (int i = 0; i < 16; ++i)
            texels.insert(texels.end(), c, c + 4);
        textures.push_back(floatTexture(gl, 4, 4, texels));
        names.push_back(textures.back().getName());
    }
    const Rasterine::TextureHandle target = floatTexture(gl, 4, 4, std::vector<float>(64, 0.7f));
    VxSolidUtils::compositeColorPasses(gl, 3, names.data(), 4, 4, target.getName());
    // over(a, b) = a + (1 − αa)·b, from the back: blue, then green, then red.
    float expect[4] = {0, 0, 1, 1};
    for (int l = 1; l >= 0; --l)
        for (int k = 0; k < 4; ++k)
            expect[k] = layer[l][k] + (1 - layer[l][3]) * expect[k];
    std::vector<float> got = readBack(gl, target);
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expect[i % 4], 1e-6) << i;

    const Rasterine::TextureHandle copy = floatTexture(gl, 4, 4, std::vector<float>(64, 0.0f));
    VxSolidUtils::copyTexture(gl, target.getName(), 4, 4, copy.getName());
    EXPECT_EQ(readBack(gl, copy), got);
    EXPECT_EQ(gl.getError(), 0u);
}

TEST_F(VxSolidUtilsGL, BlurSpreadsAPointAndPreservingEnergyKeepsTheSum)
{
    Rasterine::GL gl;
    constexpr int n = 33;
    struct Case {
        bool preserve;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        std::vector<float> texels(std::size_t(n * n * 4), 0.0f);
        for (int k = 0; k < 4; ++k)
            texels[std::size_t(((n / 2) * n + n / 2) * 4 + k)] = 1.0f;
        Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {gle::kTexture2D, n, n, gle::kRGBA16F});
        t.texImage2D(gl, 0, gle::kRGBA, gle::kFloat, texels.data());
        VxSolidUtils::blur(gl, t.getName(), n, n, 1, 1.0f, true, c.preserve);
        const std::vector<float> got = readBack(gl, t);
        double sum = 0;
        for (std::size_t i = 0; i < got.size(); i += 4)
            sum += got[i];
        // One 9-tap step along each axis with weights summing to 1 keeps the
        // point's energy; without preserving it, the same (the kernel sums
        // to 1 already): either way the point spreads to its neighbours.
        EXPECT_NEAR(sum, 1.0, 2e-3) << c.preserve;
        const float centre = got[std::size_t(((n / 2) * n + n / 2) * 4)];
        EXPECT_LT(centre, 0.1f) << c.preserve;
        EXPECT_GT(got[std::size_t(((n / 2) * n + n / 2 + 1) * 4)], 0.0f) << c.preserve;
        EXPECT_EQ(got[std::size_t(((n / 2) * n + n / 2 + 6) * 4)], 0.0f) << "beyond four taps";
    }
    EXPECT_EQ(gl.getError(), 0u);
}

} // namespace solidutilstest
