// Footage as an image node: its picture straight into the image graph.

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <footloom/FLClipFinalizer.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaLimits.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLStillClip.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelCrop.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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

    /// A one-page document of 40 x 20 points: a white page with a black
    /// diagonal band, so that its edges show how sharply it is drawn.
    std::shared_ptr<FLClip> page()
    {
        pdffixture::Page one;
        one.width = 40;
        one.height = 20;
        for (int k = 0; k < 3; ++k) {
            one.background[k] = 1.0;
            one.band[k] = 0.0;
        }
        const std::string path = _folder + "/page.pdf";
        std::ofstream(path, std::ios::binary) << pdffixture::document({one});
        std::shared_ptr<FLPDFClip> clip;
        EXPECT_EQ(FLPDFClip::open(KWURL(KWString::fromUTF8(path)), FLMediaLimits(), clip), 0);
        return clip;
    }

    std::string _folder;
};

/// The node's pixels over (0, 0, width, height) as sRGB RGBA8.
std::shared_ptr<KWBitmap> rendered(const NBRef<NBNode>& node, int width, int height)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    return VxNimbrel::renderNodeToBitmap(cpu.get(), node, KWRect<int>(0, 0, width, height), KWPixelFormat::kRGBA8,
                                         KWColorSpaceCache::sRGB(), technology);
}

/// The largest difference of a channel between `a` over its whole size and
/// `b` from (dx, dy) on, taking a's rows in either order (the graph's first
/// row is its lowest).
int largestDifference(const KWBitmap& a, const KWBitmap& b, int dx, int dy)
{
    int best = 256;
    for (bool flipped : {false, true}) {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y) {
            const unsigned char* row = a.getRowAddress(flipped ? a.getHeight() - 1 - y : y);
            const unsigned char* other = b.getRowAddress(y + dy) + 4 * dx;
            for (int x = 0; x < 4 * a.getWidth(); ++x)
                worst = std::max(worst, std::abs(int(row[x]) - int(other[x])));
        }
        best = std::min(best, worst);
    }
    return best;
}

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

TEST_F(FootageTest, ResolutionIndependentMediaIsDrawnAtTheSizeItIsShownAtAndOtherMediaAtItsOwn)
{
    const std::shared_ptr<FLClip> document = page();
    ASSERT_TRUE(document);
    // The page drawn by the clip itself at twice its size: the reference a
    // sharp picture matches.
    FLFrameRequest twice;
    twice.requestedWidth = 80;
    twice.requestedHeight = 40;
    twice.backgroundMode = 2;
    std::shared_ptr<KWBitmap> reference;
    ASSERT_EQ(document->getFrameAsBitmap(kCMTimeZero, twice, reference), 0);
    ASSERT_EQ(reference->getWidth(), 80);

    struct Row {
        const char* name;
        bool isPage;
        double cropLeft, cropTop;
        int renderWidth, renderHeight;
        // The picture's size and the scale from the item's space to it.
        int width, height;
        double sx, sy;
    };
    const Row rows[] = {
        {"a still at twice its size comes at its own", false, 0, 0, 4, 4, 2, 2, 1, 1},
        {"the page at its own size", true, 0, 0, 40, 20, 40, 20, 1, 1},
        {"the page at twice its size", true, 0, 0, 80, 40, 80, 40, 2, 2},
        {"the page at twice its size, 10 cropped on the left and 4 on top", true, 10, 4, 60, 32, 60, 32, 2, 2},
    };
    for (const Row& row : rows) {
        QVFootage footage(nullptr, "footage", 0);
        footage.setClip(row.isPage ? document : still(), false, false, false);
        dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(QVChannelCrop::kLeftID))
            ->setValue(kCMTimeZero, row.cropLeft);
        dynamic_cast<QVChannel*>(footage.getCropChannel().getChildWithID(QVChannelCrop::kTopID))
            ->setValue(kCMTimeZero, row.cropTop);
        QVRenderParams params;
        params.setWidth(row.renderWidth);
        params.setHeight(row.renderHeight);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        const NBRef<NBNode> node = footage.getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(node) << row.name;
        EXPECT_EQ(transform[0][0], row.sx) << row.name;
        EXPECT_EQ(transform[1][1], row.sy) << row.name;
        EXPECT_EQ(transform[0][3], row.width / 2.0) << row.name << ": the item's centre is the picture's";
        EXPECT_EQ(transform[1][3], row.height / 2.0) << row.name;
        // The picture covers exactly its size (the still's right column is
        // partly transparent).
        const std::shared_ptr<KWBitmap> around = rendered(node, row.width + 2, row.height + 2);
        ASSERT_TRUE(around) << row.name;
        const int inside = row.isPage ? row.width - 1 : 0;
        EXPECT_NE(around->getRowAddress(row.height - 1)[4 * inside + 3], 0) << row.name;
        EXPECT_EQ(around->getRowAddress(row.height)[4 * row.width + 3], 0) << row.name;
        if (!row.isPage || row.sx != 2)
            continue;
        const std::shared_ptr<KWBitmap> picture = rendered(node, row.width, row.height);
        ASSERT_TRUE(picture) << row.name;
        EXPECT_LE(largestDifference(*picture, *reference, static_cast<int>(2 * row.cropLeft),
                                    static_cast<int>(2 * row.cropTop)),
                  2)
            << row.name << ": the page drawn at that size";
    }

    // Not the page at its own size made larger: every pixel of that doubled
    // differs from the sharp drawing somewhere along the band's edges.
    QVFootage footage(nullptr, "footage", 0);
    footage.setClip(document, false, false, false);
    QVRenderParams own;
    own.setWidth(40);
    own.setHeight(20);
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    const std::shared_ptr<KWBitmap> small = rendered(footage.getNimbrelGraph(own, nullptr, space, transform), 40, 20);
    ASSERT_TRUE(small);
    KWBitmap doubled(80, 40, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            std::memcpy(doubled.getRowAddress(y) + 4 * x, small->getRowAddress(y / 2) + 4 * (x / 2), 4);
    EXPECT_GT(largestDifference(doubled, *reference, 0, 0), 60);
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

TEST(FootagePixelAspect, AFramesUnitsTakeTheInterpretedShapeWhateverTheMediaStates)
{
    // A 4 x 4 frame's graph: one unit of the item is 1 / interpreted pixels
    // across (the element that draws it takes the ratio back), centred on
    // the frame; a clip that states no ratio has square pixels.
    const struct {
        const char* what;
        double clipRatio; // 0: says nothing
        double interpreted;
    } cases[] = {
        {"as stated", 0.9, 0.9},       {"stated 0.9, taken as 0.6", 0.9, 0.6},
        {"square taken as 1.5", 1.0, 1.5}, {"none stated, taken as 0.9", 0.0, 0.9},
        {"none stated, left square", 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = std::make_shared<FLTestClip>();
        clip->setVideo(4, 4);
        clip->setPixelAspectRatio(c.clipRatio);
        QVFootage footage(nullptr, "clip", 0);
        footage.setClip(clip, true, true, false);
        footage.getPixelAspectRatioChannel().setValue(kCMTimeZero, c.interpreted);
        QVRenderParams params;
        params.setWidth(4);
        params.setHeight(4);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        ASSERT_TRUE(footage.getNimbrelGraph(params, nullptr, space, transform));
        EXPECT_NEAR(transform[0][0], 1.0 / c.interpreted, 1e-12);
        EXPECT_NEAR(transform[1][1], 1.0, 1e-12);
        EXPECT_NEAR(transform[0][3], 2.0, 1e-12) << "the frame's centre at the origin";
        EXPECT_NEAR(transform[1][3], 2.0, 1e-12);
    }
}

} // namespace qvfootagetest
