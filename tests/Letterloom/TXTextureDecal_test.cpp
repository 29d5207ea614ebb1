// The texture decal: the texture centred on its boundary, moved to the
// offset and scaled about the pivot, continued by its wrap setting and cut
// out by the glyph's alpha; drawn on the processor and checked pixel by
// pixel against where the texture's stripes must land.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextureDecal.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBTextureWrap.h>
#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <set>
#include <string>

namespace txtexturedecal_test {

/// A picture in its own space, drawn by the agent's transforms (support 0):
/// rect filled by colourAt(x, y) at pixel centres; a boundary when `bounded`.
class PictureSource : public VxImageSource {
public:
    PictureSource(NBRect rect, std::function<NBVec4f(int, int)> colourAt, bool bounded = true)
        : _rect(rect), _colourAt(std::move(colourAt)), _bounded(bounded)
    {
    }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (!_bounded)
            return false;
        *out = KWRect<double>(_rect.x0, _rect.y0, _rect.x1 - _rect.x0, _rect.y1 - _rect.y0);
        return true;
    }
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(_rect, kNBFormatRGBAFloat);
        auto* out = static_cast<float*>(pixels->GetData());
        const std::size_t stride = pixels->GetRowBytes() / sizeof(float);
        for (int y = _rect.y0; y < _rect.y1; ++y)
            for (int x = _rect.x0; x < _rect.x1; ++x) {
                const NBVec4f c = _colourAt(x, y);
                float* p = out + static_cast<std::size_t>(y - _rect.y0) * stride + 4 * (x - _rect.x0);
                p[0] = c.x, p[1] = c.y, p[2] = c.z, p[3] = c.w;
            }
        return NBRef<NBNode>(new NBBitmapLoader(pixels.get(), false));
    }
    using VxImageSource::getNimbrel;
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 100; }

private:
    NBRect _rect;
    std::function<NBVec4f(int, int)> _colourAt;
    bool _bounded;
};

// Four stripes of 16 pixels across a 64 × 16 texture about its centre.
const NBVec4f kStripes[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};

KWPtr<VxImageSource> stripes()
{
    return KWPtr<VxImageSource>(
        new PictureSource(NBRectMake4i(-32, -8, 32, 8), [](int x, int) { return kStripes[(x + 32) / 16]; }));
}

/// A glyph stand-in: opaque white over (0, 0)–(100, 50), half alpha in its
/// last column.
KWPtr<VxImageSource> glyph()
{
    return KWPtr<VxImageSource>(new PictureSource(NBRectMake4i(0, 0, 100, 50), [](int x, int) {
        return x == 99 ? NBVec4f{0.5f, 0.5f, 0.5f, 0.5f} : NBVec4f{1, 1, 1, 1};
    }));
}

std::shared_ptr<KWBitmap> draw(TXTextureDecal& decal, const KWMatrix44Tmpl<double>& m)
{
    VxRenderParameters parameters;
    VxAgent agent(parameters, &m, true);
    NBRef<NBNode> node = decal.getNimbrel(agent);
    EXPECT_TRUE(node);
    if (!node)
        return nullptr;
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    return RSNimbrel::renderNodeToBitmap(cpu.get(), node.get(), NBRectMake4i(-20, -20, 120, 70),
                                         KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), 32);
}

const float* pixel(const KWBitmap& b, int x, int y)
{
    // The bitmap's first row is the top of (-20, -20)–(120, 70).
    return reinterpret_cast<const float*>(b.getRowAddress(69 - y)) + 4 * (x + 20);
}

class TXTextureDecalTest : public txtest::TextLayerFixture {};

TEST_F(TXTextureDecalTest, TheTextureIsPlacedWrappedAndCutOutByTheGlyph)
{
    struct Case {
        const char* what;
        int wrap;
        double scale;
        // (x, y) in the glyph's pixels and the stripe expected there.
        std::vector<std::array<int, 3>> expected;
    };
    // Offset (50, 25): the texture covers x 18–82, y 17–33.
    const Case cases[] = {
        {"clamped: edge stripes beyond the sides, above and below",
         0,
         1.0,
         {{{20, 25, 0}}, {{40, 25, 1}}, {{60, 25, 2}}, {{80, 25, 3}}, {{5, 2, 0}}, {{95, 45, 3}}, {{60, 45, 2}}}},
        {"repeated: the stripes start again past the side", 2, 1.0, {{{86, 25, 0}}, {{10, 25, 3}}, {{40, 47, 1}}}},
        {"mirrored: the stripes turn back at the side", 1, 1.0, {{{86, 25, 3}}, {{10, 25, 0}}}},
        {"scaled by 0.5 about the offset: 32 pixels wide", 0, 0.5, {{{36, 25, 0}}, {{45, 25, 1}}, {{53, 25, 2}}, {{62, 25, 3}}}},
    };
    KWMatrix44Tmpl<double> identity;
    for (const Case& c : cases) {
        TXTextureDecal decal(stripes());
        decal.setInput(glyph().get());
        decal.offsetX = 50, decal.offsetY = 25;
        decal.wrapMode = c.wrap;
        decal.scaleX = decal.scaleY = c.scale;
        decal.pivotX = 50, decal.pivotY = 25;
        std::shared_ptr<KWBitmap> out = draw(decal, identity);
        ASSERT_TRUE(out) << c.what;
        for (const auto& [x, y, stripe] : c.expected) {
            const float* p = pixel(*out, x, y);
            EXPECT_NEAR(p[0], kStripes[stripe].x, 1e-4) << c.what << " at " << x << ", " << y;
            EXPECT_NEAR(p[1], kStripes[stripe].y, 1e-4) << c.what << " at " << x << ", " << y;
            EXPECT_NEAR(p[2], kStripes[stripe].z, 1e-4) << c.what << " at " << x << ", " << y;
            EXPECT_NEAR(p[3], 1.0, 1e-4) << c.what << " at " << x << ", " << y;
        }
        // Cut out by the glyph: nothing outside it, half at its half-alpha
        // column.
        EXPECT_EQ(pixel(*out, -5, 25)[3], 0.0f) << c.what;
        EXPECT_EQ(pixel(*out, 50, 55)[3], 0.0f) << c.what;
        EXPECT_NEAR(pixel(*out, 99, 25)[3], 0.5, 1e-4) << c.what;
    }
}

TEST_F(TXTextureDecalTest, PlacementWrapModesAndFailures)
{
    struct Row {
        int setting, mode;
    };
    for (const Row& r : {Row{0, NBTextureWrap::kClamp}, Row{1, NBTextureWrap::kMirror}, Row{2, NBTextureWrap::kRepeat},
                         Row{7, NBTextureWrap::kClamp}, Row{-1, NBTextureWrap::kClamp}})
        EXPECT_EQ(TXTextureDecal::wrapModeFor(r.setting), r.mode) << r.setting;

    TXTextureDecal decal(stripes());
    decal.offsetX = 10, decal.offsetY = 20;
    const KWRect<double> b(4, 6, 64, 16); // centre (36, 14)
    KWMatrix44Tmpl<double> m = decal.placement(b);
    EXPECT_DOUBLE_EQ(m[0][3], 10 - 36.0);
    EXPECT_DOUBLE_EQ(m[1][3], 20 - 14.0);
    decal.keepPosition = true;
    m = decal.placement(b);
    EXPECT_DOUBLE_EQ(m[0][3], 10.0) << "kept where it stands";
    decal.scaleX = 2, decal.scaleY = 3, decal.pivotX = 1, decal.pivotY = 1;
    m = decal.placement(b);
    // (0, 0) → moved by the offset, then scaled about (1, 1).
    EXPECT_DOUBLE_EQ(m[0][3], 1 + 2 * (10 - 1.0));
    EXPECT_DOUBLE_EQ(m[1][3], 1 + 3 * (20 - 1.0));
    EXPECT_DOUBLE_EQ(m[0][0], 2.0);

    // Input estimate plus the texture's.
    decal.setInput(glyph().get());
    std::set<KWHash128> counted;
    EXPECT_EQ(decal.estimateRenderMemory(counted), 200u);
    EXPECT_EQ(decal.pixelTransformSupport(VxRenderParameters()), 6);
    EXPECT_TRUE(decal.filteredEdges());
    KWPtr<VxImageSource> copy = decal.clone();
    auto* cloned = dynamic_cast<TXTextureDecal*>(copy.get());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->scaleY, 3.0);
    EXPECT_TRUE(cloned->keepPosition);
    EXPECT_EQ(cloned->getInput(), decal.getInput());

    // A texture without a boundary cannot be placed.
    TXTextureDecal unbounded(KWPtr<VxImageSource>(
        new PictureSource(NBRectMake4i(0, 0, 4, 4), [](int, int) { return NBVec4f{1, 1, 1, 1}; }, false)));
    unbounded.setInput(glyph().get());
    KWMatrix44Tmpl<double> identity;
    VxRenderParameters parameters;
    VxAgent agent(parameters, &identity, true);
    try {
        unbounded.getNimbrel(agent);
        ADD_FAILURE() << "no exception";
    } catch (const KWException& e) {
        EXPECT_NE(std::string(e.what()).find("TXTextureDecal::getNimbrel: _texture->getBoundary failed"), std::string::npos)
            << e.what();
    }
    // No texture: the glyph itself.
    TXTextureDecal bare{KWPtr<VxImageSource>()};
    bare.setInput(glyph().get());
    VxAgent again(parameters, &identity, true);
    EXPECT_TRUE(bare.getNimbrel(again));
}

} // namespace txtexturedecal_test
