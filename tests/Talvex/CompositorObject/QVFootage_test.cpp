// Footage as an image node: its picture straight into the image graph.

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <footloom/FLClipFinalizer.h>
#include <footloom/FLMediaLimits.h>
#include <footloom/FLStillClip.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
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

TEST_F(FootageTest, NoClipGivesThePlaceholderAtTheRememberedBounds)
{
    // A missing file keeps its place with the size it is remembered at
    // (256 x 256 until a project says otherwise).
    QVFootage footage(nullptr, "missing", 0);
    KWRect<double> bounds(5, 6, 7, 8);
    footage.getBounds(&bounds, QVRenderState());
    EXPECT_EQ(bounds.x, -128.0);
    EXPECT_EQ(bounds.width, 256.0);
    EXPECT_EQ(bounds.height, 256.0);
    // Its graph is the missing-media pattern at that size.
    QVRenderParams params;
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    EXPECT_TRUE(footage.getNimbrelGraph(params, nullptr, space, transform));
    EXPECT_EQ(KWColorSpaceCache::identifyColorSpace(space), KWColorSpaceCache::kLinearRec709);
    EXPECT_EQ(transform[1][3], 128.0);
}

TEST(FootagePixelAspect, TheChannelHoldsTheInterpretationAndZeroDefersToTheMedia)
{
    auto clipSaying = [](double ratio) {
        auto clip = std::make_shared<FLTestClip>();
        clip->setVideo(4, 4);
        clip->setPixelAspectRatio(ratio);
        return clip;
    };
    const struct {
        const char* what;
        double clipRatio;     // what the first clip states (0: says nothing)
        double setChannel;    // set after binding; negative: left alone
        bool unbindAndRebind; // then missing, then a clip stating 1.25
        double channel;       // the channel afterwards
        double reported;      // getPixelAspectRatio
    } cases[] = {
        {"a new clip's ratio is adopted", 0.9, -1, false, 0.9, 0.9},
        {"a clip that says nothing leaves the default", 0, -1, false, 1.0, 1.0},
        {"the user's value wins over the clip's", 0.9, 2.0, false, 2.0, 2.0},
        {"0 defers to the clip", 0.9, 0.0, false, 0.0, 0.9},
        {"0 with a clip that says nothing is square", 0, 0.0, false, 0.0, 1.0},
        {"media found again keeps the user's value", 0.9, 2.0, true, 2.0, 2.0},
        {"media found again under 0 reports the new clip's", 0.9, 0.0, true, 0.0, 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVFootage footage(nullptr, "clip", 0);
        QVChannelAspectRatioFootage& channel = footage.getPixelAspectRatioChannel();
        EXPECT_EQ(channel.getInstanceID(), QVFootage::kPixelAspectRatioID);
        EXPECT_FALSE(channel.isKeyframable());
        EXPECT_DOUBLE_EQ(footage.getPixelAspectRatio(), 1.0) << "missing";
        footage.setClip(clipSaying(c.clipRatio), true, true, false);
        if (c.setChannel >= 0)
            channel.setValue(kCMTimeZero, c.setChannel);
        if (c.unbindAndRebind) {
            footage.setClip(nullptr);
            EXPECT_DOUBLE_EQ(footage.getPixelAspectRatio(), 1.0) << "missing";
            footage.setClip(clipSaying(1.25));
        }
        EXPECT_DOUBLE_EQ(channel.getValueAsDouble(kCMTimeZero), c.channel);
        EXPECT_DOUBLE_EQ(footage.getPixelAspectRatio(), c.reported);
        // A copy carries the channel (and the pointer is its own).
        QVFootage copy(footage, 0);
        EXPECT_NE(&copy.getPixelAspectRatioChannel(), &channel);
        EXPECT_DOUBLE_EQ(copy.getPixelAspectRatioChannel().getValueAsDouble(kCMTimeZero), c.channel);
    }
}

} // namespace qvfootagetest
