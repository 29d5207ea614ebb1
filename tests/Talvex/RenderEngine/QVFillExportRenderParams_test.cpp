// Render parameters of an exported frame: the host depth and quality tables,
// the region of interest and the export settings' switches.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWRect.h>

#include <gtest/gtest.h>

namespace qvfillexportrenderparamstest {
namespace {

using qvcommandtest::SceneCommandTest;
using qvcommandtest::secs;

class QVFillExportRenderParamsTest : public SceneCommandTest {
protected:
    QVFillExportRenderParamsTest()
    {
        // Both sizes are odd so that scaling by a half shows how the region of interest is
        // rounded.
        scene->getSettings().width = 41;
        scene->getSettings().height = 21;
    }
    // Fills fresh parameters for the frame at 2 s, using the one scale for both directions. The
    // technology starts at 16 bits on the processor, which lets a test tell a depth that overrides
    // it from one that leaves it alone.
    QVRenderParams fill(int quality, int depth, float scale = 1.0f, int imageType = 1)
    {
        QVRenderParams params;
        VxRenderingTechnology technology;
        technology.setBitDepth(KWBitDepth::k16Bit);
        technology.setIsCPU(true);
        QVFillExportRenderParams(*window.getDocument(), secs(2), quality, false, scale, scale, depth,
                                 KWColorSpaceCache::sRGB(), KWColorSpaceCache::linearRec709(), imageType, technology,
                                 0, params);
        return params;
    }
};

TEST_F(QVFillExportRenderParamsTest, DepthTable)
{
    struct Case {
        int depth;
        KWPixelFormat::ChannelOrder format;
        int bits;
        KWBitDepth::Type technologyDepth;
    };
    // Depths 0 and 2 prove that the technology's depth is written, since both differ from the 16
    // bits it starts with. Depth 7 is outside the table: the image falls back to 8 bits per
    // channel while the technology stays at 16.
    const Case cases[] = {
        {0, KWPixelFormat::kARGB8, 8, KWBitDepth::k8Bit},
        {1, KWPixelFormat::kRGBAHalf, 16, KWBitDepth::k16Bit},
        {2, KWPixelFormat::kRGBAFloat, 32, KWBitDepth::k32Bit},
        {7, KWPixelFormat::kARGB8, 8, KWBitDepth::k16Bit}, // the technology keeps its own
    };
    for (const Case& c : cases) {
        const QVRenderParams params = fill(0, c.depth);
        EXPECT_EQ(params.getImagePixelFormat(), c.format) << c.depth;
        EXPECT_EQ(params.state._renderFormat, c.format) << c.depth;
        EXPECT_EQ(params.getDepth(), c.bits) << c.depth;
        EXPECT_EQ(params.getRenderingTechnology().getBitDepth(), c.technologyDepth) << c.depth;
        // The processor flag passes through unchanged whatever the depth.
        EXPECT_TRUE(params.getRenderingTechnology().getIsCPU()) << c.depth;
    }
}

TEST_F(QVFillExportRenderParamsTest, QualityTable)
{
    struct Case {
        int quality;
        int render, text;
        bool resampling, shapes, intersections;
    };
    // Shape antialiasing already comes on at quality 1, while high quality resampling and
    // intersection antialiasing wait for quality 2.
    const Case cases[] = {
        {0, 0, 0, false, false, false},
        {1, 2, 2, false, true, false},
        {2, 6, 6, true, true, true},
        {5, 0, 0, false, false, false}, // any other value is draft
    };
    // The depth stays at 1, so only the quality differs between rows.
    for (const Case& c : cases) {
        const QVRenderParams params = fill(c.quality, 1);
        EXPECT_EQ(params.getRenderQuality(), c.render) << c.quality;
        EXPECT_EQ(params.getTextRenderQuality(), c.text) << c.quality;
        EXPECT_EQ(params.getDoHighQualityResampling(), c.resampling) << c.quality;
        EXPECT_EQ(params.getDoShapeAntialiasing(), c.shapes) << c.quality;
        EXPECT_EQ(params.getDo3DIntersectionAntialiasing(), c.intersections) << c.quality;
    }
    // Without a quality of its own the export settings decide: a level that
    // is not 10 gives its render quality and the settings' switches.
    QVExportSettings settings;
    // The settings are read, changed and written back, so that only the render quality differs
    // from what the scene had.
    scene->getExportSettings(settings);
    settings.setRenderQuality(2);
    scene->setExportSettings(&settings);
    // Unlike 5 in the table, which falls back to draft, -1 hands the choice to the export
    // settings. Their level 2 becomes both the render and the text quality, a pairing that the
    // table reaches only with quality 1.
    const QVRenderParams params = fill(-1, 1);
    EXPECT_EQ(params.getRenderQuality(), 2);
    EXPECT_EQ(params.getTextRenderQuality(), 2);
    EXPECT_TRUE(params.getDoShapeAntialiasing());
}

TEST_F(QVFillExportRenderParamsTest, RequestSizeTimeSpacesAndSwitches)
{
    const QVRenderParams params = fill(1, 1, 0.5f, 2);
    // Compared as times rather than field by field, so a different timescale for the same 2 s
    // would still match.
    EXPECT_EQ(CMTimeCompare(params.getTime(), secs(2)), 0);
    // Width and height stay at the full scene size; the scale shows up only in the region of
    // interest and the resolution.
    EXPECT_EQ(params.getWidth(), 41);
    EXPECT_EQ(params.getHeight(), 21);
    EXPECT_EQ(params.getImageType(), KWImageAttributes::kImageTypeTexture);
    EXPECT_EQ(params.getImageAttr().textureTarget, 0x84F5u);
    const KWRect<int> roi = params.getROI();
    EXPECT_EQ(roi.x, 0);
    EXPECT_EQ(roi.width, 21); // ceil(41 x 0.5)
    // The height rounds up as well: 21 x 0.5 = 10.5 becomes 11.
    EXPECT_EQ(roi.height, 11);
    // One half is exact in both float and double, so plain equality holds here.
    EXPECT_EQ(params.getResolution().x, 0.5);
    // The two spaces differ, so output and working space passed in the wrong order would fail one
    // of these checks.
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(params.getOutputColorSpaceField()), KWColorSpaceCache::kSRGB);
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(params.getWorkingColorSpace()),
              KWColorSpaceCache::kLinearRec709);
    EXPECT_FALSE(params.getRenderFields());
    EXPECT_FALSE(params.getDisplay3DGrid());
    // No camera in the scene: the request keeps none (the scene's build
    // gives it one).
    EXPECT_FALSE(params.getCamera());
}

} // namespace
} // namespace qvfillexportrenderparamstest
