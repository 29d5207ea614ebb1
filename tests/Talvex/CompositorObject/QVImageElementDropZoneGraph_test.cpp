// What a drop zone draws: the empty zone's grid, its footage through the
// zone's transform (pan, scale and fit), nothing for a singular transform,
// the fill beneath an opaque zone's footage, and the fit scale of zones
// that are not background zones.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qvimageelementdropzonegraphtest {

using qvnodetest::NodeTestScene;

/// The sRGB byte of a linear byte value.
int srgbByte(int linear)
{
    const double v = linear / 255.0;
    return static_cast<int>(std::lround(255.0 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055)));
}

QVRenderParams paramsOf(int width, int height, double resolution)
{
    QVRenderParams params;
    params.setWidth(width);
    params.setHeight(height);
    params.setResolution(KWVector2<double>(resolution, resolution));
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
    return params;
}

/// A scene with one element, with a w x h still when w is not 0.
struct Zone {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;

    Zone(std::uint32_t width, std::uint32_t height)
    {
        element = new QVImageElement(nullptr, "zone", 7202);
        if (width != 0) {
            footage = new QVFootage(nullptr, "media", 7201);
            scene.addRootNodeBefore(footage, nullptr);
            auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/zone.png")));
            clip->setVideo(width, height);
            footage->setClip(clip);
        }
        scene.addRootNodeBefore(element, nullptr);
        if (footage)
            element->setFootage(footage, false, 0);
    }
};

TEST(ImageElementDropZoneGraph, TheGridDrawsWhiteLinesEveryFiftyPixelsOverGrey)
{
    // Grey 150 of linear Rec. 709 in sRGB; lines on rows and columns 0, 50,
    // 100 at scale 1; every pixel a line at 0.01 (spacing held to 1).
    const int grey = srgbByte(150);
    const std::shared_ptr<KWBitmap> grid =
        QVImageElement::createDropZoneGrid(paramsOf(120, 60, 1.0), KWColorSpaceCache::sRGB());
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->getWidth(), 120);
    ASSERT_EQ(grid->getHeight(), 60);
    struct Probe {
        int x, y;
        bool line;
    };
    for (const Probe& p : {Probe{0, 0, true}, Probe{50, 7, true}, Probe{100, 30, true}, Probe{7, 50, true},
                           Probe{1, 1, false}, Probe{49, 49, false}, Probe{119, 59, false}, Probe{51, 51, false}}) {
        const unsigned char* pixel = grid->getRowAddress(p.y) + 4 * p.x; // alpha, red, green, blue
        EXPECT_EQ(pixel[0], 255) << p.x << ", " << p.y;
        for (int c = 1; c < 4; ++c)
            EXPECT_NEAR(pixel[c], p.line ? 255 : grey, 1) << p.x << ", " << p.y;
    }
    const std::shared_ptr<KWBitmap> small =
        QVImageElement::createDropZoneGrid(paramsOf(1000, 500, 0.01), KWColorSpaceCache::sRGB());
    ASSERT_EQ(small->getWidth(), 10);
    ASSERT_EQ(small->getHeight(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(small->getRowAddress(y)[4 * x + 1], 255) << x << ", " << y;
    // Nothing to draw still gives one pixel.
    EXPECT_EQ(QVImageElement::createDropZoneGrid(paramsOf(0, -3, 1.0), KWColorSpaceCache::sRGB())->getWidth(), 1);
}

TEST(ImageElementDropZoneGraph, AnEmptyZoneShowsItsGridAndAPlainElementTheErrorPicture)
{
    Zone zone(0, 0);
    QVRenderParams params = paramsOf(200, 100, 1.0);
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> m;
    EXPECT_TRUE(zone.element->getNimbrelGraph(params, nullptr, space, m)) << "not a drop zone: the error picture";
    space = KWColorSpaceHandle();
    m = KWMatrix44Tmpl<double>();
    zone.element->setIsDropZone(1);
    NBRef<NBNode> grid = zone.element->getNimbrelGraph(params, nullptr, space, m);
    EXPECT_TRUE(grid);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, KWColorSpaceCache::linearRec709()))
        << "an unset space becomes the working one";
    // Centred on the zone: local (-100, -50) is the grid's pixel (0, 0).
    EXPECT_DOUBLE_EQ(m[0][3], 100.0);
    EXPECT_DOUBLE_EQ(m[1][3], 50.0);
}

TEST(ImageElementDropZoneGraph, FootageComesThroughTheZonesTransform)
{
    Zone zone(400, 200);
    zone.element->setIsDropZone(1);
    zone.element->setDropZoneType(QVImageElement::kDropZonePlain);
    zone.element->getDropFitFactorChannel().setValue(kCMTimeZero, 0.5, 0.5);
    zone.element->getDropPanChannel().setValue(kCMTimeZero, 10.0, 20.0);
    zone.element->getDropScaleChannel().setValue(kCMTimeZero, 2.0, 3.0);
    QVRenderParams params = paramsOf(200, 100, 1.0);
    // Translate(10, 20) · Scale(2, 3) · fit (0.5, 0.5).
    const KWMatrix44Tmpl<double> t = zone.element->getDropZoneTransform(params);
    EXPECT_DOUBLE_EQ(t[0][0], 1.0);
    EXPECT_DOUBLE_EQ(t[1][1], 1.5);
    EXPECT_DOUBLE_EQ(t[0][3], 10.0);
    EXPECT_DOUBLE_EQ(t[1][3], 20.0);
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> m;
    ASSERT_TRUE(zone.element->getNimbrelGraph(params, nullptr, space, m));
    // The footage's pixels (its 400 x 200 picture centred: pixel = local +
    // (200, 100)) seen from the zone: footage local = inverse(t) · zone.
    EXPECT_DOUBLE_EQ(m[0][0], 1.0);
    EXPECT_DOUBLE_EQ(m[1][1], 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(m[0][3], 200.0 - 10.0);
    EXPECT_DOUBLE_EQ(m[1][3], 100.0 - 20.0 / 1.5);

    // Drop scale 0 in x: no inverse, an empty picture.
    zone.element->getDropScaleChannel().setValue(kCMTimeZero, 0.0, 3.0);
    KWMatrix44Tmpl<double> inverse;
    EXPECT_FALSE(zone.element->getInverseDropZoneTransform(inverse, params));
    NBRef<NBNode> empty = zone.element->getNimbrelGraph(params, nullptr, space, m);
    ASSERT_TRUE(empty) << "a node that shows nothing, not none";
    EXPECT_EQ(empty->GetInput(0), nullptr) << "nothing of the footage in it";
}

TEST(ImageElementDropZoneGraph, TheFitScaleOfZonesThatAreNotBackgrounds)
{
    struct Row {
        double width, height;
        double wantX, wantY;
    };
    // 1919.99999 + 1e-5 + 1e-7 floors to 1920; 1919.5 to 1919.
    for (const Row& row : {Row{1919.99999, 1080, 1.0, 1.0}, Row{1919.5, 1080, 1919.0 / 1920.0, 1.0},
                           Row{960, 540, 0.5, 0.5}}) {
        Zone zone(1920, 1080);
        zone.element->setIsDropZone(1);
        zone.element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
        zone.element->getDropWidthChannel().setValue(kCMTimeZero, row.width);
        zone.element->getDropHeightChannel().setValue(kCMTimeZero, row.height);
        const KWVector2<double> fit = zone.element->getFitScale(QVRenderState());
        EXPECT_NEAR(fit.x, row.wantX, 1e-7) << row.width;
        EXPECT_NEAR(fit.y, row.wantY, 1e-7) << row.width;
    }
    Zone none(0, 0);
    none.element->setIsDropZone(1);
    none.element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
    EXPECT_EQ(none.element->getFitScale(QVRenderState()).x, 1.0) << "without footage";
}

TEST(ImageElementDropZoneGraph, FootageWithAlphaThrowsItsShadowTwiceAsFar)
{
    struct Row {
        bool footage;
        int alphaType;
        int quality;
        double scale;
    };
    const Row rows[] = {{false, 0, 0, 2.0}, {true, 0, 0, 2.0}, {true, 1, 0, 4.0}, {true, 2, 6, 10.0}, {true, 0, 6, 5.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "footage " << row.footage << " alpha " << row.alphaType << " quality "
                                          << row.quality);
        Zone zone(row.footage ? 64 : 0, row.footage ? 36 : 0);
        if (zone.footage)
            zone.footage->getAlphaTypeChannel().setValue(kCMTimeZero, row.alphaType);
        QVRenderParams params = paramsOf(64, 36, 1.0);
        params.setRenderQuality(row.quality);
        EXPECT_DOUBLE_EQ(zone.element->castShadowMaxScale(params), row.scale);
    }
}

/// A movie whose every frame is transparent on its left half and opaque
/// grey 100 on its right half.
class HalfClearClip : public FLTestClip {
public:
    HalfClearClip() : FLTestClip(KWURL(KWString("/media/half-clear.mov"))) { setVideo(8, 4, 3, CMTimeMake(1, 30)); }
    std::int32_t getFrameAsBitmap(CMTime, const FLFrameRequest&, std::shared_ptr<KWBitmap>& bitmap) override
    {
        auto frame = std::make_shared<KWBitmap>(8, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::linearRec709(), true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                unsigned char* pixel = frame->getRowAddress(y) + 4 * x;
                const unsigned char value = x < 4 ? 0 : 100;
                pixel[0] = pixel[1] = pixel[2] = value;
                pixel[3] = x < 4 ? 0 : 255;
            }
        bitmap = frame;
        return 0;
    }
};

TEST(ImageElementDropZoneGraph, AnOpaqueZoneDrawsItsFootageOverItsFillAcrossItsBounds)
{
    // An 8 x 4 zone of footage clear on its left half. Filled opaque with
    // linear (0.4, 0, 0), the fill shows through the clear half and the
    // footage covers it on the other, in the working space or conformed to
    // the space asked for; not filled, the footage alone is drawn, clear
    // where it is clear, in its own space.
    struct Row {
        const char* what;
        bool fill;
        KWColorSpaceHandle asked;
        KWColorSpaceHandle delivered;
        int left[4];  // red, green, blue, alpha at pixel (1, 1)
        int right[4]; // at pixel (6, 1)
    };
    const int fillRed = 102; // 0.4 of 255
    const Row rows[] = {
        {"filled, no space asked for", true, KWColorSpaceHandle(), KWColorSpaceCache::linearRec709(),
         {fillRed, 0, 0, 255}, {100, 100, 100, 255}},
        {"filled, sRGB asked for", true, KWColorSpaceCache::sRGB(), KWColorSpaceCache::sRGB(),
         {srgbByte(fillRed), 0, 0, 255}, {srgbByte(100), srgbByte(100), srgbByte(100), 255}},
        {"not filled", false, KWColorSpaceHandle(), KWColorSpaceCache::linearRec709(), {0, 0, 0, 0},
         {100, 100, 100, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Zone zone(0, 0);
        zone.footage = new QVFootage(nullptr, "media", 7201);
        zone.scene.addRootNodeBefore(zone.footage, nullptr);
        zone.footage->setClip(std::make_shared<HalfClearClip>());
        zone.footage->getAlphaTypeChannel().setValue(kCMTimeZero, 1);
        zone.element->setFootage(zone.footage, false, 0);
        zone.element->setIsDropZone(1);
        zone.element->setDropZoneType(QVImageElement::kDropZonePlain);
        zone.element->getDropFillOpaqueChannel().setValue(kCMTimeZero, row.fill ? 1 : 0);
        zone.element->getDropFillColorChannel().setColor(
            kCMTimeZero, KWColor(0.4f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::linearRec709()));
        QVRenderParams params = paramsOf(8, 4, 1.0);
        KWColorSpaceHandle space = row.asked;
        KWMatrix44Tmpl<double> m;
        NBRef<NBNode> node = zone.element->getNimbrelGraph(params, nullptr, space, m);
        ASSERT_TRUE(node);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, row.delivered));
        NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
        VxRenderingTechnology technology;
        technology.setBitDepth(KWBitDepth::k32Bit);
        std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
            cpu.get(), node, KWRect<int>(0, 0, 8, 4), KWPixelFormat::kRGBA8, KWColorSpaceHandle(), technology);
        ASSERT_TRUE(bitmap);
        const unsigned char* left = bitmap->getRowAddress(1) + 4 * 1;
        const unsigned char* right = bitmap->getRowAddress(1) + 4 * 6;
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(left[c], row.left[c], 1) << "left, component " << c;
            EXPECT_NEAR(right[c], row.right[c], 1) << "right, component " << c;
        }
    }
}

} // namespace qvimageelementdropzonegraphtest
