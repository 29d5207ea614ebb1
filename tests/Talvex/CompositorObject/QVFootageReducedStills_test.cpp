// Large stills shown small: decoded at the size the frame needs, so that a
// picture of a gigabyte takes megabytes of the image cache, and drawn as the
// whole picture scaled would be.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"
#include "Talvex/RenderEngine/ImageCacheTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVElementRender.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLMediaLimits.h>
#include <footloom/FLStillClip.h>
#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <support/GoldenImage.h>
#include <support/ZeroStill.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvfootagereducedstillstest {

class ReducedStillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _folder = std::filesystem::temp_directory_path() / ("plexa-reduced-stills-" + std::to_string(::getpid()));
        std::filesystem::create_directories(_folder);
        // The application's own image cache, whatever ran before (_ownCache).
        ASSERT_FALSE(QVCacheManager::isHosted());
        QVCacheManager* cache = QVCacheManager::Instance();
        _cacheLimit = cache->getImageCacheLimit();
        cache->clearImageCache();
        // Room for every frame these tests read, so that none is left out.
        cache->setImageCache(std::uint64_t(1) << 30);
    }
    void TearDown() override
    {
        QVCacheManager* cache = QVCacheManager::Instance();
        cache->clearImageCache();
        cache->setImageCache(_cacheLimit);
        std::filesystem::remove_all(_folder);
    }
    std::string path(const std::string& name) const { return (_folder / name).string(); }

    static void writeFile(const std::string& file, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path _folder;
    qvtest::OwnImageCache _ownCache;
    std::uint64_t _cacheLimit = 0;
};

/// The pixel transform of a picture drawn at `scale`, centred on the origin.
KWMatrix44Tmpl<double> drawnAt(double scale)
{
    KWMatrix44Tmpl<double> m;
    m[0][0] = m[1][1] = scale;
    return m;
}

std::shared_ptr<KWBitmap> renderGraph(const NBRef<NBNode>& node, int width, int height)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    return VxNimbrel::renderNodeToBitmap(cpu.get(), node, KWRect<int>(0, 0, width, height), KWPixelFormat::kRGBA8,
                                         KWColorSpaceHandle(), technology);
}

TEST_F(ReducedStillTest, AGigabyteOfZerosShownAtAFrameOf1080RowsTakesMegabytesOfTheImageCache)
{
    // Within the pixel bound, 1024 MiB decoded whole; shown 1080 pixels
    // high it needs at most one picture pixel in eight.
    const std::string file = path("bomb.png");
    writeFile(file, plexa::test::zeroPNG(16384));
    EXPECT_LT(std::filesystem::file_size(file), 2u << 20);
    std::shared_ptr<FLStillClip> clip;
    std::string reason;
    ASSERT_EQ(FLStillClip::open(KWURL(KWString::fromUTF8(file)), FLMediaLimits{}, clip, &reason), kFLNoErr) << reason;
    QVFootage footage(nullptr, "bomb", 0);
    footage.setClip(clip);

    // Its fixed size is held to the largest, 8192 x 8192, and the picture
    // fitted to it: two picture pixels to a unit of the item.
    EXPECT_EQ(footage.getFixedWidth(kCMTimeZero), 8192u);
    EXPECT_EQ(footage.getFixedHeight(kCMTimeZero), 8192u);

    QVCacheManager* cache = QVCacheManager::Instance();
    const std::uint64_t before = cache->getImageBytes();
    QVRenderParams params;
    KWColorSpaceHandle space;
    EXPECT_EQ(QVFootage::stillReductionFor(drawnAt(1080.0 / 16384.0)), 8u);
    KWMatrix44Tmpl<double> transform = drawnAt(1080.0 / 8192.0);
    const NBRef<NBNode> node = footage.getNimbrelGraph(params, nullptr, space, transform);
    ASSERT_TRUE(node) << clip->getLastError();
    // 2048 x 2048 at four bytes: 16 MiB, against 1024 MiB whole.
    const std::uint64_t added = cache->getImageBytes() - before;
    EXPECT_GT(added, 0u) << "the frame is cached";
    EXPECT_LE(added, std::uint64_t(2048) * 2048 * 4 + 4096);
    // Graph pixels per unit: 2 picture pixels, each an eighth of a graph
    // pixel.
    EXPECT_EQ(transform[0][0], 1.0 / 4.0);
    EXPECT_EQ(transform[1][1], 1.0 / 4.0);
    EXPECT_EQ(transform[0][3], 1024.0);
    EXPECT_EQ(transform[1][3], 1024.0);
    const std::shared_ptr<KWBitmap> corner = renderGraph(node, 16, 16);
    ASSERT_TRUE(corner);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(std::memcmp(corner->getRowAddress(y) + 4 * x, "\0\0\0\0", 4), 0) << x << ", " << y;

    // Shown at its own pixels (twice the item's size) the picture would
    // pass the budget: refused with the reason, nothing drawn and nothing
    // more cached.
    QVFootage whole(nullptr, "bomb at full size", 0);
    whole.setClip(clip);
    KWMatrix44Tmpl<double> ownPixels = drawnAt(2.0);
    EXPECT_FALSE(whole.getNimbrelGraph(params, nullptr, space, ownPixels));
    EXPECT_NE(clip->getLastError().find("(16384 x 16384, 8 bits a component) would take 1024 MiB decoded at the "
                                        "size the frame shows it, more than the 512 MiB a still may take"),
              std::string::npos)
        << clip->getLastError();
    EXPECT_EQ(cache->getImageBytes() - before, added);
}

TEST_F(ReducedStillTest, AStillDecodedReducedDrawsAsItsWholePictureScaledWithinTheGoldenBounds)
{
    // Colour ramps, hard edges and alpha from clear to opaque.
    const int width = 256, height = 192;
    KWBitmap picture(width, height, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = picture.getRowAddress(y) + 4 * x;
            const bool square = ((x / 24) + (y / 20)) % 2 == 0;
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(square ? 230 : 20);
            p[2] = static_cast<unsigned char>((x * y) % 256);
            p[3] = static_cast<unsigned char>(y < 16 ? 0 : y > 170 ? 255 : (y * 3 + x) % 256);
        }
    // Two files, so that the two items' frames are cached apart.
    const std::vector<unsigned char> bytes = KWImageIO::encodePNG(picture);
    writeFile(path("reduced.png"), bytes);
    writeFile(path("whole.png"), bytes);

    // Every still counts as large here, so that it is decoded reduced.
    FLMediaLimits reducing;
    reducing.reduceAboveBytes = 0;
    std::shared_ptr<FLStillClip> reducedClip, wholeClip;
    ASSERT_EQ(FLStillClip::open(KWURL(KWString::fromUTF8(path("reduced.png"))), reducing, reducedClip), kFLNoErr);
    ASSERT_EQ(FLStillClip::open(KWURL(KWString::fromUTF8(path("whole.png"))), FLMediaLimits{}, wholeClip), kFLNoErr);
    QVRenderParams params;
    for (const int f : {2, 4, 8}) {
        SCOPED_TRACE("a reduction of " + std::to_string(f));
        QVFootage reduced(nullptr, "reduced", 0);
        reduced.setClip(reducedClip);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform = drawnAt(1.0 / f);
        const NBRef<NBNode> small = reduced.getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(small);
        EXPECT_EQ(transform[0][0], 1.0 / f);
        EXPECT_EQ(transform[0][3], width / 2.0 / f);
        const std::shared_ptr<KWBitmap> got = renderGraph(small, width / f, height / f);

        QVFootage whole(nullptr, "whole", 0);
        whole.setClip(wholeClip);
        KWMatrix44Tmpl<double> same = drawnAt(1.0 / f);
        const NBRef<NBNode> large = whole.getNimbrelGraph(params, nullptr, space, same);
        ASSERT_TRUE(large);
        EXPECT_EQ(same[0][0], 1.0) << "a small still comes whole";
        const std::shared_ptr<KWBitmap> full = renderGraph(large, width, height);
        ASSERT_TRUE(got && full);
        // The whole picture's render scaled down by averaging its f x f
        // blocks (premultiplied, as rendered).
        KWBitmap want(width / f, height / f, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), true);
        for (int y = 0; y < height / f; ++y)
            for (int x = 0; x < width / f; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < f; ++dy)
                        for (int dx = 0; dx < f; ++dx)
                            sum += full->getRowAddress(y * f + dy)[4 * (x * f + dx) + c];
                    want.getRowAddress(y)[4 * x + c] = static_cast<unsigned char>((sum + f * f / 2) / (f * f));
                }
        const plexa::test::ImageDifference d = plexa::test::imageDifference(*got, want);
        EXPECT_TRUE(d.withinGoldenBounds()) << "worst " << d.worst << " at " << d.worstX << ", " << d.worstY
                                            << " channel " << d.worstChannel << "; " << d.beyondOne << " of "
                                            << d.pixels << " pixels beyond 1";
    }
}

TEST_F(ReducedStillTest, AnElementShowingAStillFittedToItsFixedSizeAsksForThePixelsItsDrawnSizeNeeds)
{
    // Stills larger than the largest fixed size, 8192, are fitted to it: two
    // picture pixels to a unit of the item. Shown at element scale 2 (its
    // own pixels) a still is decoded whole, shown smaller as reduced as its
    // drawn size allows. Each case goes the way a render pulls the element:
    // its source fixes the proposed pixel transform, then draws through it.
    const std::string square = path("square.png"), panorama = path("panorama.png");
    writeFile(square, plexa::test::zeroPNG(16384));
    writeFile(panorama, plexa::test::zeroPNG(16384, 2000));
    struct Case {
        const char* what;
        const std::string* file;
        std::uint32_t fixedWidth, fixedHeight;
        double scale;
        // Graph pixels per unit the element asks for and the frame comes at
        // (2 picture pixels a unit, decoded at 1/reduction).
        double asked;
        std::uint32_t reduction; // 0: refused over the still budget
        const char* refusal;
    };
    const Case cases[] = {
        {"the square still at its own pixels", &square, 8192, 8192, 2.0, 2.0, 0,
         "(16384 x 16384, 8 bits a component) would take 1024 MiB decoded at the size the frame shows it, more "
         "than the 512 MiB a still may take"},
        {"the square still at half the item's size", &square, 8192, 8192, 0.5, 0.5, 4, nullptr},
        {"the panorama at its own pixels", &panorama, 8192, 1000, 2.0, 2.0, 1, nullptr},
        {"the panorama at the item's size", &panorama, 8192, 1000, 1.0, 1.0, 2, nullptr},
    };
    QVCacheManager* cache = QVCacheManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache->clearImageCache();
        std::shared_ptr<FLStillClip> clip;
        std::string reason;
        ASSERT_EQ(FLStillClip::open(KWURL(KWString::fromUTF8(*c.file)), FLMediaLimits{}, clip, &reason), kFLNoErr)
            << reason;
        ASSERT_TRUE(clip->decodesAtFrameSize());
        qvnodetest::NodeTestScene scene(nullptr, CMTimeMake(1, 25));
        auto* footage = new QVFootage(nullptr, "still", 9301);
        scene.addRootNodeBefore(footage, nullptr);
        footage->setClip(clip);
        EXPECT_EQ(footage->getFixedWidth(kCMTimeZero), c.fixedWidth);
        EXPECT_EQ(footage->getFixedHeight(kCMTimeZero), c.fixedHeight);
        auto* element = new QVImageElement(nullptr, "still", 9302);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);

        QVRenderParams params;
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(true);
        params.setRenderingTechnology(technology);
        QVElementRender source(element, element, params);
        VxRenderParameters vx(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
        VxAgent agent(vx, true);
        KWMatrix44Tmpl<double> m = drawnAt(c.scale);
        source.fixPixelTransform(agent, &m, vx);
        EXPECT_EQ(m[0][0], c.asked);
        EXPECT_EQ(m[1][1], c.asked);
        agent.setPixelTransform(m);

        const std::uint64_t before = cache->getImageBytes();
        const NBRef<NBNode> node = source.getNimbrel(agent);
        const std::uint64_t added = cache->getImageBytes() - before;
        if (c.reduction == 0) {
            EXPECT_FALSE(node);
            EXPECT_NE(clip->getLastError().find(c.refusal), std::string::npos) << clip->getLastError();
            EXPECT_EQ(added, 0u) << "nothing cached";
            continue;
        }
        ASSERT_TRUE(node) << clip->getLastError();
        ASSERT_NE(agent.pixelTransform, nullptr);
        EXPECT_EQ((*agent.pixelTransform)[0][0], 2.0 / c.reduction);
        EXPECT_EQ((*agent.pixelTransform)[1][1], 2.0 / c.reduction);
        // The picture's pixels at that reduction, rounded up, four bytes each.
        const std::uint64_t w = (clip->getWidth() + c.reduction - 1) / c.reduction;
        const std::uint64_t h = (clip->getHeight() + c.reduction - 1) / c.reduction;
        EXPECT_GE(added, w * h * 4);
        EXPECT_LE(added, w * h * 4 + 4096);
        const std::shared_ptr<KWBitmap> corner = renderGraph(node, 16, 16);
        ASSERT_TRUE(corner);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(std::memcmp(corner->getRowAddress(y) + 4 * x, "\0\0\0\0", 4), 0) << x << ", " << y;
    }
}

} // namespace qvfootagereducedstillstest
