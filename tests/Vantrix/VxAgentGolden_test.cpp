// Golden images of pulls: the 64 x 48 picture tests/data/Vantrix/agent_source.png
// pulled as an object-space source through a root agent (turned by 30
// degrees, scaled by 1.5, pixel aspect 2, moved to the middle), cut by a
// pixel-aligned rectangle and by a triangle of clip planes, rendered to
// 160 x 120 by the processor and the GL renderer. Both renders must stay
// within 2/255 per channel of one PNG in tests/data/Vantrix/golden, with at
// most 0.1 % of the pixels off by more than 1/255. PLEXA_UPDATE_GOLDEN=1
// writes the PNGs again (from the processor) after a deliberate change.

#include "VxAgentTestSupport.h"

#include <Vantrix/VxClipSet.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <support/GLTestContext.h>
#include <support/GoldenImage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace vxagenttest;

constexpr int kWidth = 160, kHeight = 120;

std::string dataPath(const std::string& name)
{
    return std::string(PLEXA_VANTRIX_TEST_DATA_DIR "/").append(name);
}

/// The fixture picture, as an object-space source that renders only the
/// identity (like a texture): the agent resamples it.
class PictureSource : public VxImageSource {
public:
    PictureSource()
    {
        setImageSpace(kImageSpaceObject);
        picture = KWImageIO::readPNG(KWURL(KWString(dataPath("agent_source.png"))));
        if (picture) {
            const NBRect r = NBRectMake4i(0, 0, picture->getWidth(), picture->getHeight());
            bitmap = NBMakeRef<NBBitmap>(picture->getData(), picture->getBytesPerRow(), r, kNBFormatRGBA8);
        }
    }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        return bitmap ? NBRef<NBNode>(new NBBitmapLoader(bitmap.get())) : NBRef<NBNode>();
    }

    std::shared_ptr<KWBitmap> picture;
    NBRef<NBBitmap> bitmap;
};

struct Crop {
    const char* name;
    void (*planes)(VxClipSet&);
};

// The half-plane on the inside of a → b for a clockwise outline (image
// space, y down).
void edge(VxClipSet& set, double ax, double ay, double bx, double by, int kind)
{
    const double nx = ay - by, ny = bx - ax;
    set.add(KWVector4<double>(nx, ny, 0.0, -(nx * ax + ny * ay)), kind);
}

const Crop kCrops[] = {
    {"rect",
     [](VxClipSet& s) {
         s.add(KWVector4<double>(1, 0, 0, -56), 0);
         s.add(KWVector4<double>(-1, 0, 0, 104), 0);
         s.add(KWVector4<double>(0, 1, 0, -44), 0);
         s.add(KWVector4<double>(0, -1, 0, 76), 0);
     }},
    {"triangle",
     [](VxClipSet& s) {
         edge(s, 30.3, 20.6, 138.7, 38.2, 0);
         edge(s, 138.7, 38.2, 70.2, 104.1, 1);
         edge(s, 70.2, 104.1, 30.3, 20.6, 0);
     }},
};

/// The pull of the picture through a root agent, with the crop's planes.
NBRef<NBNode> pull(NBRenderer* renderer, PictureSource& source, const Crop& crop, VxRenderParameters& p)
{
    p.setWorkingColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
    p.setRasterizeEdges(true);
    VxAgent root(p, false);
    VxAgentRendererSentry sentry(root, renderer);
    const Matrix objectToImage =
        translation(80, 60) * scaling(2, 1) * rotationZ(30) * scaling(1.5, 1.5) * translation(-32, -24);
    root.objectToImage = &objectToImage;
    crop.planes(root.clipPlanes);
    return root.getNimbrel(&source);
}

std::shared_ptr<KWBitmap> render(NBRenderer* renderer, NBNode* node)
{
    auto bitmap = std::make_shared<KWBitmap>(kWidth, kHeight, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    out.format = kNBFormatRGBA8;
    out.bitmap = NBMakeRef<NBBitmap>(bitmap->getData(), bitmap->getBytesPerRow(), out.rect, kNBFormatRGBA8);
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return bitmap;
}

void compareWithGolden(const KWBitmap& got, const std::string& name)
{
    plexa::test::expectGoldenImage(got, dataPath("golden/" + name + ".png"), name);
}

TEST(VxAgentGolden, ProcessorRenders)
{
    PictureSource source;
    ASSERT_TRUE(source.picture) << "cannot read " << dataPath("agent_source.png");
    for (const Crop& crop : kCrops) {
        NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
        VxRenderParameters p;
        NBRef<NBNode> node = pull(renderer.get(), source, crop, p);
        ASSERT_TRUE(node) << crop.name;
        compareWithGolden(*render(renderer.get(), node.get()), std::string("agent_") + crop.name);
    }
}

class VxAgentGoldenGL : public plexa::test::GLContextTest {};

TEST_F(VxAgentGoldenGL, GLRenders)
{
    PictureSource source;
    ASSERT_TRUE(source.picture) << "cannot read " << dataPath("agent_source.png");
    for (const Crop& crop : kCrops) {
        NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
        VxRenderParameters p;
        NBRef<NBNode> node = pull(renderer.get(), source, crop, p);
        ASSERT_TRUE(node) << crop.name;
        if (plexa::test::updatingGoldenImages())
            continue; // the processor's render is written
        compareWithGolden(*render(renderer.get(), node.get()), std::string("agent_") + crop.name);
        // The picture, its transform and the rasterised crop with its edge
        // texture are all drawn by GL.
        const NBGLRenderer::Stats stats = renderer->GetLastStats();
        EXPECT_GE(stats.programPages + stats.selfDrawnPages, 3) << crop.name;
        EXPECT_EQ(stats.tilePathPages, 0) << crop.name;
    }
}

TEST(VxAgentGolden, PixelAlignedCropIsAPlainCrop)
{
    PictureSource source;
    NBRef<NBRenderer> renderer = NBMakeRef<NBCPURenderer>();
    VxRenderParameters p;
    NBRef<NBNode> rect = pull(renderer.get(), source, kCrops[0], p);
    ASSERT_TRUE(rect);
    EXPECT_EQ(std::string(rect->GetClassName()), "NBCrop") << treeText(rect.get());
    NBRef<NBNode> triangle = pull(renderer.get(), source, kCrops[1], p);
    ASSERT_TRUE(triangle);
    EXPECT_EQ(std::string(triangle->GetClassName()), "VxNbEdge") << treeText(triangle.get());
}

} // namespace
