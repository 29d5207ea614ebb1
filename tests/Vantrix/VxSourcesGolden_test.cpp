// Golden images of the renderer's own sources, pulled through root agents
// and rendered by the processor and the GL renderer (llvmpipe): a drop
// shadow over a solid background, the grid at the identity and a radial
// gradient environment. Each render must stay within 2/255 per channel of
// its PNG in tests/data/Vantrix/golden, with at most 0.1 % of the pixels off
// by more than 1/255. PLEXA_UPDATE_GOLDEN=1 writes the PNGs again after a
// deliberate change.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGrid.h>
#include <Vantrix/VxNbGradientSphere.h>
#include <Vantrix/VxSolidSource.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <nimbrel/nodes/NBGLBlend.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace vxagenttest;

constexpr int kSize = 96;

std::string goldenPath(const std::string& name)
{
    return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/golden/").append(name).append(".png");
}

std::shared_ptr<KWBitmap> renderBytes(NBRenderer* renderer, NBNode* node)
{
    auto bitmap = std::make_shared<KWBitmap>(kSize, kSize, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, kSize, kSize);
    out.format = kNBFormatRGBA8;
    out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return bitmap;
}

void compareGolden(const KWBitmap& got, const std::string& name)
{
    plexa::test::expectGoldenImage(got, goldenPath(name), name);
}

/// A 64 × 64 picture with transparent corners: a disc of radius 30 with a
/// colour ramp, placed at (16, 16).
struct Disc {
    vxnodetest::Pixels pixels;
    KWPtr<RecordingSource> source{new RecordingSource()};
    Disc()
    {
        pixels.rect = NBRectMake4i(16, 16, 80, 80);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const double d = std::hypot(x + 0.5 - 32, y + 0.5 - 32);
                const float a = static_cast<float>(std::clamp(30.5 - d, 0.0, 1.0));
                pixels.v.push_back(NBVec4f{a * x / 63.0f, a * 0.6f, a * y / 63.0f, a});
            }
        source->node = vxnodetest::sourceOf(pixels);
    }
};

NBRef<NBNode> dropShadowScene(NBRenderer* renderer, Disc& disc, VxRenderParameters& p)
{
    VxAgent root(p, true);
    VxAgentRendererSentry sentry(root, renderer);
    KWPtr<VxDropShadow> shadow(new VxDropShadow());
    shadow->setInput(disc.source.get());
    const double angle = 315.0 * M_PI / 180.0;
    shadow->offsetTransform = translation(10 * std::cos(angle), 10 * std::sin(angle));
    shadow->blurRadius = KWVector2<double>(4.0, 4.0);
    shadow->opacity = 0.75;
    shadow->color = KWWorkingColorVector(0.0f, 0.0f, 0.0f, 1.0f);
    NBRef<NBNode> front = root.getNimbrel(shadow.get());
    VxSolidSource background(KWWorkingColorVector(0.9f, 0.85f, 0.6f, 1.0f));
    NBRef<NBNode> back = root.getNimbrel(&background);
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    blend->SetInput(0, back);
    blend->SetInput(1, front);
    return blend;
}

NBRef<NBNode> gridScene(VxRenderParameters& p)
{
    // The grid at the identity, its origin moved to the middle.
    const Matrix pixel = translation(kSize / 2, kSize / 2);
    VxAgent root(p, &pixel, true);
    VxGrid grid;
    grid.setGeom(40, 8);
    return grid.getNimbrel(root);
}

/// A radial gradient environment seen through a 60° view.
struct Environment {
    vxnodetest::Pixels ramp;
    NBRef<VxNbGradientSphere> node = NBMakeRef<VxNbGradientSphere>();
    Environment()
    {
        ramp.rect = NBRectMake4i(0, 0, 256, 1);
        for (int i = 0; i < 256; ++i) {
            const float t = i / 255.0f;
            ramp.v.push_back(NBVec4f{1.0f - t, 0.4f + 0.4f * t, t, 1.0f});
        }
        const float f = static_cast<float>(kSize / 2 / std::tan(30.0 * M_PI / 180.0));
        node->SetParameter(0, 1.0f / f, 0.0f, 0.0f, -kSize / 2.0f / f);
        node->SetParameter(1, 0.0f, 1.0f / f, 0.0f, -kSize / 2.0f / f);
        node->SetParameter(2, 0.0f, 0.0f, 0.0f, -1.0f);
        node->SetParameter(3, 0.3f, -0.2f, -0.933f, 0.0f);
        node->SetParameter(4, 0.0f, 0.6f, 0.0f, 0.0f);
        node->SetInput(0, vxnodetest::sourceOf(ramp));
    }
};

TEST(VxSourcesGolden, ProcessorRenders)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    Disc disc;
    VxRenderParameters p;
    compareGolden(*renderBytes(cpu.get(), dropShadowScene(cpu.get(), disc, p).get()), "dropshadow");
    VxRenderParameters q;
    NBRef<NBNode> grid = gridScene(q);
    ASSERT_TRUE(grid);
    compareGolden(*renderBytes(cpu.get(), grid.get()), "grid");
    Environment env;
    compareGolden(*renderBytes(cpu.get(), env.node.get()), "gradientenv");
}

class VxSourcesGoldenGL : public plexa::test::GLContextTest {};

TEST_F(VxSourcesGoldenGL, GLRenders)
{
    if (plexa::test::updatingGoldenImages())
        return; // the processor's renders are written
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    Disc disc;
    VxRenderParameters p;
    compareGolden(*renderBytes(gl.get(), dropShadowScene(gl.get(), disc, p).get()), "dropshadow");
    EXPECT_GE(gl->GetLastStats().programPages, 1);
    VxRenderParameters q;
    NBRef<NBNode> grid = gridScene(q);
    ASSERT_TRUE(grid);
    compareGolden(*renderBytes(gl.get(), grid.get()), "grid");
    EXPECT_GE(gl->GetLastStats().programPages, 1);
    Environment env;
    compareGolden(*renderBytes(gl.get(), env.node.get()), "gradientenv");
    EXPECT_GE(gl->GetLastStats().programPages, 1);
}

} // namespace
