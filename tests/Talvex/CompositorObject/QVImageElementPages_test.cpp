// A document's pages on an image element: the page-number channel follows
// the page count, each time shows the page the channel names, and the count
// is kept through copies.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLResult.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>

#include <support/PDFFixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qvimageelementpagestest {

using qvnodetest::NodeTestScene;

/// Background colours of the three pages, as bytes.
constexpr int kPageColour[3][3] = {{230, 26, 26}, {26, 204, 51}, {26, 51, 230}};

// googletest builds a fresh fixture for each test, so each test gets a temporary folder of its
// own, and a clip opened from it has its file on disk until the test ends.
class PagesTest : public ::testing::Test {
protected:
    PagesTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvimageelementpages-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so it needs a writable string. The folder name is
        // taken over only when the directory was really created; otherwise _folder stays empty.
        if (mkdtemp(pattern.data()))
            _folder = pattern;
    }
    ~PagesTest() override
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // since an exception leaving a destructor would end the whole test program.
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }

    /// A document of three 40 x 20 pages filled with kPageColour.
    std::shared_ptr<FLClip> document() const
    {
        std::vector<pdffixture::Page> pages(3);
        for (int i = 0; i < 3; ++i) {
            pages[i].width = 40;
            pages[i].height = 20;
            // Background and band get the same colour, so the page is uniform and the pixel
            // sampled does not matter. The fixture takes fractions: 230 becomes 230 / 255, about
            // 0.902.
            for (int k = 0; k < 3; ++k)
                pages[i].background[k] = pages[i].band[k] = kPageColour[i][k] / 255.0;
        }
        const std::string path = _folder + "/pages.pdf";
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file. A named stream could still hold unwritten bytes when the file is
        // opened below.
        std::ofstream(path, std::ios::binary) << pdffixture::document(pages);
        std::shared_ptr<FLClip> clip;
        std::string reason;
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed open is
        // recorded here and the test goes on with whatever clip holds, possibly null.
        EXPECT_EQ(FLMediaManager::getInstance().open(KWURL(KWString::fromUTF8(path)), clip, nullptr, true, &reason),
                  kFLNoErr)
            << reason;
        return clip;
    }

    std::string _folder;
};

/// The element's picture at the time, rendered on the processor: the colour
/// of pixel (5, 5) as sRGB bytes, or -1s without a picture.
std::array<int, 3> colourAt(QVImageElement& element, const CMTime& time)
{
    QVRenderParams params;
    params.setTime(time);
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    // The transform is received but not applied: the node is drawn in its own coordinates, where a
    // page covers 0, 0 to 40, 20.
    NBRef<NBNode> node = element.getNimbrelGraph(params, nullptr, space, transform);
    // The -1s cannot pass for a page's colour: the smallest component is 26 and the comparison
    // allows a difference of 2.
    if (!node)
        return {-1, -1, -1};
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
        cpu.get(), node, KWRect<int>(0, 0, 40, 20), KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), technology);
    if (!bitmap)
        return {-1, -1, -1};
    // Four bytes a pixel in the order red, green, blue, alpha put pixel 5 at byte 20 of its row.
    // Alpha is not returned.
    const unsigned char* pixel = bitmap->getRowAddress(5) + 4 * 5;
    return {pixel[0], pixel[1], pixel[2]};
}

TEST_F(PagesTest, EachTimeShowsThePageTheChannelNames)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 25));
    auto* footage = new QVFootage(nullptr, "document", 7101);
    scene.addRootNodeBefore(footage, nullptr);
    footage->setClip(document());
    auto* element = new QVImageElement(nullptr, "pages", 7102);
    scene.addRootNodeBefore(element, nullptr);

    // The reference is taken before the footage is bound and used to the end of the test, so it
    // also shows that binding and unbinding change this same channel and do not replace it.
    QVChannelUint32& channel = element->getPageNumberChannel();
    EXPECT_TRUE(channel.testFlag(kQVChannelFlagHidden)) << "no pages before footage";
    element->setFootage(footage, false, 0);
    // Fatal, because the rows below rely on all three pages. The count comes from binding the
    // footage; the test has not set it.
    ASSERT_EQ(element->getPageCount(), 3u);
    EXPECT_FALSE(channel.testFlag(kQVChannelFlagHidden));
    // The channel counts pages from 1, so its maximum equals the page count, while getPageIndex
    // and the request count from 0.
    EXPECT_EQ(channel.getMax(), 3.0);

    // Page 1 at frame 0, page 3 at frame 10, page 2 at frame 20.
    const CMTime frame = CMTimeMake(1, 25);
    // Key values are page numbers from 1: the 3.0 at frame 10 is expected as index 2.
    channel.getCurve()->setKeyframe(kCMTimeZero, 1.0);
    channel.getCurve()->setKeyframe(CMTimeMultiply(frame, 10), 3.0);
    channel.getCurve()->setKeyframe(CMTimeMultiply(frame, 20), 2.0);
    struct Row {
        int frame;
        std::uint32_t page; // from 0
    };
    // Frames 0, 10 and 20 lie exactly on the keys, so no row depends on interpolation. Frame 40
    // lies past the last key and keeps its value 2.0, which is index 1.
    for (const Row& row : {Row{0, 0}, Row{10, 2}, Row{20, 1}, Row{40, 1}}) {
        SCOPED_TRACE("frame " + std::to_string(row.frame));
        const CMTime time = CMTimeMultiply(frame, row.frame);
        EXPECT_EQ(element->getPageIndex(time), row.page);
        FLFrameRequest request;
        element->fillFrameRequest(time, request);
        EXPECT_EQ(request.page, row.page);
        const std::array<int, 3> seen = colourAt(*element, time);
        // Two steps of 255 leave room for rounding in the colour conversion and cannot confuse
        // pages: any two of them differ by at least 179 in some component.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[k], kPageColour[row.page][k], 2) << "channel " << k;
    }

    // A copy keeps the count; unbinding hides the channel again.
    QVImageElement copy(*element, 0);
    // The copy was made while the element still had its three pages; after setPageCount(0) below
    // there would be no count to keep.
    EXPECT_EQ(copy.getPageCount(), 3u);
    EXPECT_EQ(copy.getPageNumberChannel().getMax(), 3.0);
    element->setPageCount(0);
    EXPECT_TRUE(channel.testFlag(kQVChannelFlagHidden));
    // With no pages the maximum falls back to 1, not 0, so page number 1 stays within the range.
    EXPECT_EQ(channel.getMax(), 1.0);
    // The curve still has its key of 3.0 at frame 10, which gave index 2 above. The missing pages
    // decide here, not the key.
    EXPECT_EQ(element->getPageIndex(CMTimeMultiply(frame, 10)), 0u) << "without pages the first";
}

TEST_F(PagesTest, TheFrameRequestTakesThePageTheRenderSizeAndTheScaleToIt)
{
    // A document of 40 x 20 pages showing page 3, asked for at frame 12 at
    // several sizes, on the processor and on the graphics card.
    NodeTestScene scene(nullptr, CMTimeMake(1, 25));
    auto* footage = new QVFootage(nullptr, "document", 7111);
    scene.addRootNodeBefore(footage, nullptr);
    footage->setClip(document());
    auto* element = new QVImageElement(nullptr, "pages", 7112);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    ASSERT_TRUE(footage->isResolutionIndependent());
    const CMTime frame = CMTimeMake(1, 25);
    // One key at time zero holds for the whole curve, so frame 12 also shows page 3, expected
    // below as index 2.
    element->getPageNumberChannel().getCurve()->setKeyframe(kCMTimeZero, 3.0);
    // The transform is a 3 x 3 matrix whose diagonal scales the page to the render size: a render
    // 10 wide gives 10 / 40 = 0.25 across and 20 / 20 = 1 down. The location is 0 for a processor
    // render and 1 for the graphics card.
    struct Case {
        const char* what;
        int width, height;
        bool cpu;
        std::array<double, 9> transform;
        std::int32_t location;
    } cases[] = {
        {"the page's own size", 40, 20, true, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
        {"twice the size", 80, 40, true, {2, 0, 0, 0, 2, 0, 0, 0, 1}, 0},
        {"a quarter of the width", 10, 20, false, {0.25, 0, 0, 0, 1, 0, 0, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        QVRenderParams params;
        params.setTime(CMTimeMultiply(frame, 12));
        params.setWidth(c.width);
        params.setHeight(c.height);
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(c.cpu);
        params.setRenderingTechnology(technology);
        // Taken after the last setter, so it is the hash of the parameters exactly as they are
        // passed in.
        const KWHash128 before = params.getHash();
        FLFrameRequest request;
        // A layer number the element does not show, so that the 0 expected below proves the call
        // overwrites the field.
        request.layer = 7;
        QVRenderParams* adjusted = nullptr;
        float width = 0, height = 0;
        element->calculateFrameRequestSettings(params, *footage, adjusted, request, width, height);
        ASSERT_NE(adjusted, nullptr) << c.what;
        // The call hands back its adjusted parameters through a raw pointer that the caller must
        // delete; the owner frees them at the end of each pass.
        const std::unique_ptr<QVRenderParams> owned(adjusted);
        EXPECT_EQ(CMTimeCompare(adjusted->getTime(), element->globalToFootageTime(params.getTime())), 0) << c.what;
        EXPECT_EQ(adjusted->getWidth(), c.width) << c.what;
        EXPECT_NE(adjusted->getHash(), before) << c.what << ": the hash is made afresh at the new time";
        // Width and height report the page's own size, the same in all three cases, while the
        // requested size further down follows the render.
        EXPECT_EQ(width, 40.0f) << c.what;
        EXPECT_EQ(height, 20.0f) << c.what;
        EXPECT_EQ(request.page, 2u) << c.what;
        EXPECT_EQ(request.layer, 0) << c.what;
        EXPECT_EQ(request.transform, c.transform) << c.what;
        EXPECT_EQ(request.requestedWidth, static_cast<std::uint32_t>(c.width)) << c.what;
        EXPECT_EQ(request.requestedHeight, static_cast<std::uint32_t>(c.height)) << c.what;
        EXPECT_EQ(CMTimeCompare(request.frameDuration, frame), 0) << c.what;
        EXPECT_EQ(request.imageLocationHint, c.location) << c.what;
        EXPECT_EQ(request.hostStream, nullptr) << c.what;
    }
}

TEST_F(PagesTest, TheFrameRequestTakesTheElementsBackgroundColourAsItsMatte)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 25));
    auto* footage = new QVFootage(nullptr, "document", 7121);
    scene.addRootNodeBefore(footage, nullptr);
    footage->setClip(document());
    auto* element = new QVImageElement(nullptr, "pages", 7122);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    QVChannelColor& background = element->getBackgroundColorChannel();
    EXPECT_EQ(background.getID(), QVImageElement::kBackgroundColorID);
    EXPECT_EQ(background.getParent(), &element->getPropertiesFolder());
    EXPECT_TRUE(background.testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(background.testFlag(kQVChannelFlagSubChannel));
    struct Case {
        const char* what;
        bool set;
        std::array<float, 4> matte;
    } cases[] = {{"white unless told", false, {1, 1, 1, 1}}, {"the colour set", true, {0.25f, 0.5f, 0.75f, 0.5f}}};
    // The order of the cases matters: both use one element, and the colour set in the second stays
    // on its channel, so the default white must be read first.
    for (const Case& c : cases) {
        // The colour is built in the channel's own space so that its components can be expected
        // back unchanged. They are also not multiplied by alpha: red stays 0.25 and does not
        // become 0.125.
        if (c.set)
            background.setColor(kCMTimeZero, KWColor(0.25f, 0.5f, 0.75f, 0.5f, background.getColorSpace()));
        QVRenderParams params;
        params.setTime(CMTimeMake(12, 25));
        params.setWidth(40);
        params.setHeight(20);
        FLFrameRequest request;
        QVRenderParams* adjusted = nullptr;
        float width = 0, height = 0;
        element->calculateFrameRequestSettings(params, *footage, adjusted, request, width, height);
        const std::unique_ptr<QVRenderParams> owned(adjusted);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(request.matteColor[i], c.matte[i]) << c.what << " component " << i;
    }
}

TEST_F(PagesTest, TheFrameRequestCarriesTheRenderFlagAndTheFootagesOverrideColourSpace)
{
    // A 64 x 48 movie offering Rec. 709 (tag 3) and sRGB (tag 5) as
    // override spaces; each case sets the render's flag and the item's
    // override, and the request carries both into the frame key.
    NodeTestScene scene(nullptr, CMTimeMake(1, 25));
    auto* footage = new QVFootage(nullptr, "movie", 7131);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/override.mov")));
    clip->setVideo(64, 48, 10, CMTimeMake(1, 25));
    clip->setSupportedColorSpaces({KWColorSpaceCache::kRec709, KWColorSpaceCache::kSRGB});
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "movie", 7132);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    // The flag and the tag vary independently, so neither can be derived from the other. Tag 0
    // means no override, and the last case returns to it after tag 3 on the same footage, so an
    // override left over from the case before would show.
    struct Case {
        bool renderFlag;
        std::int32_t tag;
        std::uint32_t expectedOverride;
    } cases[] = {{false, 0, 0}, {true, 5, 5}, {false, 3, 3}, {true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "render flag " << c.renderFlag << ", override tag " << c.tag);
        footage->getColorSpaceOverrideChannel().setValue(kCMTimeZero, static_cast<double>(c.tag));
        QVRenderParams params;
        params.setTime(CMTimeMake(3, 25));
        params.setWidth(64);
        params.setHeight(48);
        params.setRenderFlag(c.renderFlag);
        FLFrameRequest request;
        QVRenderParams* adjusted = nullptr;
        float width = 0, height = 0;
        element->calculateFrameRequestSettings(params, *footage, adjusted, request, width, height);
        ASSERT_NE(adjusted, nullptr);
        const std::unique_ptr<QVRenderParams> owned(adjusted);
        EXPECT_EQ(adjusted->getRenderFlag(), c.renderFlag) << "the adjusted copy keeps the flag";
        EXPECT_EQ(request.renderFlag, c.renderFlag);
        EXPECT_EQ(request.overrideColorSpace, c.expectedOverride);
        // The footage keys frames of the two flags apart.
        FLFrameRequest other = request;
        // Only the flag differs between the two requests, and time and parameters are the same in
        // both calls, so unequal keys can come from nothing but the flag.
        other.renderFlag = !request.renderFlag;
        EXPECT_NE(footage->getCacheHashKey(kCMTimeZero, request, *adjusted),
                  footage->getCacheHashKey(kCMTimeZero, other, *adjusted));
    }
}

} // namespace qvimageelementpagestest
