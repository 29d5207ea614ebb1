// The flattened layer's image sources: the background rectangle and its
// node, the texture blend's domain, and the text render's frozen glyph
// list.

#include "../Vantrix/VxNodeTestSupport.h"
#include "TextLayerFixture.h"

#include <Letterloom/Nodes/HBackgroundColor.h>
#include <Letterloom/Nodes/HTextureBlend.h>
#include <Letterloom/TXBackgroundRectImageSource.h>
#include <Letterloom/TXTextRender.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

namespace txtextrender_test {

using namespace vxnodetest;

// The origin and the size are each cut to whole numbers before they are added: x runs from 10 to
// 10 + 5 = 15. Cutting the sum 10.7 + 5.9 = 16.6 instead would give 16, so the 15 below tells the
// two apart.
TEST(TXBackgroundRectImageSource, TruncatesEachSideAndPaintsThePremultipliedColourInsideOnly)
{
    const KWColorSpaceHandle space = KWColorSpaceCache::getColorSpaceByID(0);
    VxRenderParameters parameters;
    parameters.setWorkingColorSpace(space);
    VxAgent agent(parameters, true);
    KWPtr<TXBackgroundRectImageSource> source(new TXBackgroundRectImageSource());
    EXPECT_EQ(source->rect.width, -1.0);
    source->rect = KWRect<double>(10.7, 20.2, 5.9, 3.5);
    source->color = KWColor(1.0f, 0.0f, 0.0f, 0.5f, space);
    const NBRef<NBNode> node = source->getNimbrel(agent);
    auto* background = dynamic_cast<HBackgroundColor*>(node.get());
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->dod.x0, 10);
    EXPECT_EQ(background->dod.y0, 20);
    EXPECT_EQ(background->dod.x1, 15);
    EXPECT_EQ(background->dod.y1, 23);
    EXPECT_FALSE(source->filteredEdges());
    EXPECT_EQ(source->pixelTransformSupport(parameters), 0);

    // The rendered area reaches two or three pixels past the rectangle on each side, so paint that
    // spills over an edge shows up too.
    const Pixels out = renderPixelsCPU(node.get(), NBRectMake4i(8, 18, 18, 26));
    for (int y = 18; y < 26; ++y)
        for (int x = 8; x < 18; ++x) {
            const bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
            const NBVec4f p = out.at(x, y);
            // Red 1.0 at alpha 0.5 is 0.5 once premultiplied, which is why red and alpha expect
            // the same number.
            EXPECT_NEAR(p.x, inside ? 0.5f : 0.0f, 1e-5f) << x << ", " << y;
            EXPECT_NEAR(p.y, 0.0f, 1e-5f);
            EXPECT_NEAR(p.w, inside ? 0.5f : 0.0f, 1e-5f) << x << ", " << y;
        }
}

TEST(HTextureBlend, ATextureCoveringHalfTheGlyphGivesOutputOnThatHalfOnly)
{
    // The glyph spans x 0 to 10 and the texture 5 to 15, so they share only 5 to 10, and the
    // blend's domain must shrink to that.
    Pixels glyph = randomPixels(NBRectMake4i(0, 0, 10, 10), 3);
    Pixels texture = randomPixels(NBRectMake4i(5, 0, 15, 10), 4);
    NBRef<HTextureBlend> blend = NBMakeRef<HTextureBlend>();
    blend->SetParameter(0, 1, 1, 1, 1);
    blend->SetInput(0, sourceOf(glyph));
    blend->SetInput(1, sourceOf(texture));
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    const NBRect dod = renderer->GetDOD(blend.get());
    EXPECT_EQ(dod.x0, 5);
    EXPECT_EQ(dod.x1, 10);
    EXPECT_EQ(dod.y0, 0);
    EXPECT_EQ(dod.y1, 10);
    const NBRect glyphDomain = blend->GetDODOfGlyph(renderer.get());
    EXPECT_EQ(glyphDomain.x1, 10);
    // Index 2 lies past the two inputs set above and must yield the null rectangle, even though
    // the rectangle passed in is not empty.
    EXPECT_TRUE(NBRectIsNull(blend->GetDOD(renderer.get(), 2, NBRectMake4i(0, 0, 10, 10))));
    const Pixels out = renderPixelsCPU(blend.get(), NBRectMake4i(0, 0, 15, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 15; ++x) {
            const NBVec4f p = out.at(x, y);
            // Outside the overlap one of the two sources has no pixel to compare with, so the loop
            // checks for zero alpha and moves on before reading either.
            if (x < 5 || x >= 10) {
                EXPECT_EQ(p.w, 0.0f) << x << ", " << y;
                continue;
            }
            const float a = glyph.at(x, y).w;
            EXPECT_NEAR(p.w, texture.at(x, y).w * a, 1e-5f) << x << ", " << y;
        }
}

class TXTextRenderTest : public txtest::TextLayerFixture {};

TEST_F(TXTextRenderTest, ARenderMadeBeforeAnEditKeepsTheGlyphsOfItsTime)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "DejaVu Sans", 40.0);
    // This copies the shared pointers, which keeps the two old glyph objects alive through the
    // edit. A new glyph therefore can't reuse an old address and pass the pointer comparison below
    // by chance.
    const std::vector<std::shared_ptr<TXTextObject>> before = layer->getTextObjects();
    ASSERT_EQ(before.size(), 2u);
    QVRenderParams params;
    KWPtr<TXTextRender> render(new TXTextRender(layer.get(), params));
    // The new string reaches the glyph list only after the display string is updated and the layer
    // is laid out. The size check of 5 proves that the layer moved on while the render still holds
    // 2.
    layer->setString(KWString(u"ABCDE"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_EQ(layer->getTextObjects().size(), 5u);
    ASSERT_EQ(render->textObjects.size(), 2u);
    EXPECT_EQ(render->textObjects[0], before[0]);
    EXPECT_EQ(render->textObjects[1], before[1]);
    EXPECT_TRUE(render->filteredEdges());
    std::set<KWHash128> counted;
    EXPECT_EQ(render->estimateRenderMemory(counted), 0u);
}

} // namespace txtextrender_test
