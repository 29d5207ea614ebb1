// Footage as an image node: its picture straight into the image graph.

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <footloom/FLClipFinalizer.h>
#include <footloom/FLMediaLimits.h>
#include <footloom/FLStillClip.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>

namespace qvfootagetest {

class FootageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-footage-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(_folder); }

    /// A 2 x 2 still: top row opaque red and half-transparent white, bottom
    /// row opaque green and transparent.
    std::shared_ptr<FLClip> still()
    {
        KWBitmap bitmap(2, 2, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
        const unsigned char top[8] = {255, 0, 0, 255, 255, 255, 255, 128};
        const unsigned char bottom[8] = {0, 255, 0, 255, 0, 0, 0, 0};
        std::memcpy(bitmap.getRowAddress(0), top, 8);
        std::memcpy(bitmap.getRowAddress(1), bottom, 8);
        const KWURL url(KWString(_folder + "/still.png"));
        KWImageIO::writePNG(bitmap, url);
        std::shared_ptr<FLStillClip> clip;
        EXPECT_EQ(FLStillClip::open(url, FLMediaLimits(), clip), 0);
        return clip;
    }

    std::string _folder;
};

/// The node's pixels over (0, 0, 2, 2), premultiplied RGBA8, row 0 first.
std::array<unsigned char, 16> pixels(const NBRef<NBNode>& node)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
        cpu.get(), node, KWRect<int>(0, 0, 2, 2), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), technology);
    std::array<unsigned char, 16> out{};
    if (bitmap) {
        std::memcpy(out.data(), bitmap->getRowAddress(0), 8);
        std::memcpy(out.data() + 8, bitmap->getRowAddress(1), 8);
    }
    return out;
}

TEST_F(FootageTest, RendersItsStillPremultipliedAndNotesTheClip)
{
    QVFootage footage(nullptr, "still", 0);
    const std::shared_ptr<FLClip> clip = still();
    footage.setClip(clip, false, false, false);

    KWRect<double> bounds;
    footage.getBounds(&bounds, QVRenderState());
    EXPECT_EQ(bounds.x, -1.0);
    EXPECT_EQ(bounds.y, -1.0);
    EXPECT_EQ(bounds.width, 2.0);
    EXPECT_EQ(bounds.height, 2.0);

    QVRenderParams params;
    KWColorSpaceHandle space = KWColorSpaceCache::linearRec709();
    KWMatrix44Tmpl<double> transform;
    transform[0][0] = 3.0; // asked for; the footage applies no scale
    NBRef<NBNode> node;
    {
        FLClipFinalizer build;
        node = footage.getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_EQ(build.getClips().size(), 1u);
        EXPECT_EQ(build.getClips()[0], clip);
    }
    ASSERT_TRUE(node);
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(space), KWColorSpaceCache::kSRGB);
    // No scaling; only the move from the picture's corner to its centre,
    // where the bounds put the picture.
    KWMatrix44Tmpl<double> corner;
    corner[0][3] = 1.0;
    corner[1][3] = 1.0;
    EXPECT_TRUE(transform == corner);
    const std::array<unsigned char, 16> seen = pixels(node);
    const std::array<unsigned char, 16> top = {255, 0, 0, 255, 128, 128, 128, 128, 0, 255, 0, 255, 0, 0, 0, 0};
    const std::array<unsigned char, 16> bottom = {0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 128, 128, 128, 128};
    // The picture's rows in either order of the graph's rows, its colour
    // premultiplied.
    EXPECT_TRUE(seen == top || seen == bottom);
}

TEST_F(FootageTest, NoClipGivesNoGraphAndNoBounds)
{
    QVFootage footage(nullptr, "missing", 0);
    KWRect<double> bounds(5, 6, 7, 8);
    footage.getBounds(&bounds, QVRenderState());
    EXPECT_EQ(bounds.x, 5.0);
    EXPECT_EQ(bounds.width, -1.0);
    EXPECT_EQ(bounds.height, -1.0);
    QVRenderParams params;
    KWColorSpaceHandle space = KWColorSpaceCache::linearRec709();
    KWMatrix44Tmpl<double> transform;
    EXPECT_FALSE(footage.getNimbrelGraph(params, nullptr, space, transform));
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(space), KWColorSpaceCache::kLinearRec709);
}

} // namespace qvfootagetest
