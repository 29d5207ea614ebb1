// The caching image source: a dirty element renders once into a texture
// stored on it and the frame reads that texture, a clean one is drawn from
// its texture without being pulled, and a render that gives no texture
// leaves the element dirty.

#include "RenderSourceTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVVxCachingImageSource.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <rasterine/RSTexture.h>

#include <array>
#include <set>

namespace cachingsourcetest {

using namespace rendersourcetest;

constexpr int kWidth = 32;
constexpr int kHeight = 16;

/// Red over the frame, in the plane of its layer; counts its pulls. With
/// `empty` it yields no picture.
class CountingSource : public VxImageSource {
public:
    explicit CountingSource(bool empty = false) : empty(empty) { setImageSpace(kImageSpaceObject); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        ++pulls;
        if (empty)
            return {};
        NBRef<NBNode> solid(new NBSolidColor(1.0f, 0.0f, 0.0f, 1.0f));
        NBRef<NBNode> crop(new NBCrop(0, 0, kWidth, kHeight));
        crop->SetInput(0, solid);
        return crop;
    }
    bool empty;
    int pulls = 0;
};

class CachedElement : public QVElement {
public:
    CachedElement() : QVElement(nullptr, KWString("cached"), 0) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override
    {
        rect = KWRect<double>(-kWidth / 2.0, -kHeight / 2.0, kWidth, kHeight);
    }
    void buildRenderGraph(const QVRenderParams&, VxGraphBuilder&, QVRenderGraphState&) override {}
};

class QVVxCachingImageSourceTest : public RenderSourceFixture {
protected:
    /// The frame with the element drawn through a caching source (with
    /// `inner` as its source when given), centred.
    std::shared_ptr<KWBitmap> frame(CachedElement& element, const KWPtr<VxImageSource>& inner,
                                    KWRect<int> roi = KWRect<int>(0, 0, -1, -1),
                                    const KWColorSpaceHandle& working = KWColorSpaceHandle())
    {
        QVRenderParams params = frameParams(false, kWidth, kHeight);
        if (roi.width > 0)
            params.setROI(roi);
        if (working) {
            params.setWorkingColorSpace(working);
            params.clearHashes();
        }
        KWPtr<QVVxCachingImageSource> caching(new QVVxCachingImageSource(params, &element));
        if (inner)
            caching->setSource(inner);
        Matrix m;
        m(0, 3) = -kWidth / 2.0;
        m(1, 3) = -kHeight / 2.0;
        return renderWorld(params, worldOf(KWPtr<VxImageSource>(caching), m));
    }
};

/// The frame's pixel (x, y) as RGBA bytes.
std::array<int, 4> rgbaAt(const KWBitmap& bitmap, int x, int y)
{
    const unsigned char* p = bitmap.getRowAddress(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

/// Red over the top rows of the frame, green over its bottom rows: a
/// picture that shows which way up it is drawn.
class TwoBandSource : public CountingSource {
public:
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        ++pulls;
        NBRef<NBNode> red(new NBSolidColor(1.0f, 0.0f, 0.0f, 1.0f));
        NBRef<NBNode> top(new NBCrop(0, 0, kWidth, kHeight / 4));
        top->SetInput(0, red);
        NBRef<NBNode> green(new NBSolidColor(0.0f, 1.0f, 0.0f, 1.0f));
        NBRef<NBNode> whole(new NBCrop(0, 0, kWidth, kHeight));
        whole->SetInput(0, green);
        NBRef<NBNode> blend(new NBBlend());
        blend->SetInput(0, whole);
        blend->SetInput(1, top);
        return blend;
    }
};

/// The frame's background (sRGB 0.2, 0.4, 0.6), not the red picture.
bool isBackground(const std::array<int, 4>& p) { return p == std::array<int, 4>{51, 102, 153, 255}; }

TEST_F(QVVxCachingImageSourceTest, ADirtyElementRendersOnceIntoATextureStoredOnIt)
{
    requireGL();
    const std::array<int, 4> red{255, 0, 0, 255};
    struct Row {
        const char* what;
        KWRect<int> roi;
        float textureWidth;
    };
    // Before the mend a render asking for no region cut the picture to the
    // unset rectangle and stored nothing.
    const Row rows[] = {{"no region asked", {0, 0, -1, -1}, kWidth},
                        {"the whole frame", {0, 0, kWidth, kHeight}, kWidth},
                        {"the left half", {0, 0, kWidth / 2, kHeight}, kWidth / 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CachedElement element;
        element.dirtyCachedRender(true);
        KWPtr<CountingSource> source(new CountingSource());
        std::shared_ptr<KWBitmap> first = frame(element, KWPtr<VxImageSource>(source), row.roi);
        EXPECT_EQ(source->pulls, 1);
        const std::shared_ptr<RSTexture> texture = element.cachedTexture();
        ASSERT_TRUE(texture) << "the render is stored on the element";
        EXPECT_FALSE(element.isCachedRenderDirty());
        float coords[4] = {0, 0, -1, -1};
        texture->getTexCoords(coords);
        EXPECT_EQ(coords[2], row.textureWidth);
        EXPECT_EQ(coords[3], kHeight);
        ASSERT_TRUE(first);
        EXPECT_EQ(rgbaAt(*first, 3, 3), red);

        // Clean: no inner source, the stored texture is drawn as it is.
        std::shared_ptr<KWBitmap> second = frame(element, KWPtr<VxImageSource>());
        EXPECT_EQ(source->pulls, 1) << "a clean element is never pulled";
        EXPECT_EQ(element.cachedTexture(), texture);
        ASSERT_TRUE(second);
        EXPECT_EQ(rgbaAt(*second, 3, 3), red);
        EXPECT_EQ(rgbaAt(*second, kWidth / 2 - 1, kHeight - 1), red);
        if (row.textureWidth == kWidth)
            EXPECT_EQ(rgbaAt(*second, kWidth - 1, 0), red);
        else
            EXPECT_TRUE(isBackground(rgbaAt(*second, kWidth - 1, 0))) << "only the region asked for was stored";
    }
}

/// An inner source with answers of its own.
class AnsweringSource : public CountingSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 2; }
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 777; }
};

TEST_F(QVVxCachingImageSourceTest, SupportAndMemoryAreTheInnersOrTheCachedTexturesOwn)
{
    requireGL();
    const QVRenderParams params = frameParams(false, kWidth, kHeight);
    const VxRenderParameters renderer;
    std::set<KWHash128> counted;
    CachedElement element;
    KWPtr<QVVxCachingImageSource> bare(new QVVxCachingImageSource(params, &element));
    EXPECT_EQ(bare->pixelTransformSupport(renderer), 6) << "no inner source: any transform";
    EXPECT_EQ(bare->estimateRenderMemory(counted), 0u) << "no inner source and no texture";

    KWPtr<QVVxCachingImageSource> refreshing(new QVVxCachingImageSource(params, &element));
    refreshing->setSource(KWPtr<VxImageSource>(new AnsweringSource()));
    EXPECT_EQ(refreshing->pixelTransformSupport(renderer), 2);
    EXPECT_EQ(refreshing->estimateRenderMemory(counted), 777u);

    // Once a render stored a texture, a source without an inner one counts it.
    element.dirtyCachedRender(true);
    frame(element, KWPtr<VxImageSource>(new CountingSource()));
    const std::shared_ptr<RSTexture> texture = element.cachedTexture();
    ASSERT_TRUE(texture);
    ASSERT_GT(texture->getMemorySize(), 0u);
    EXPECT_EQ(bare->estimateRenderMemory(counted), texture->getMemorySize());
    EXPECT_EQ(bare->pixelTransformSupport(renderer), 6);
}

TEST_F(QVVxCachingImageSourceTest, ACleanElementWithoutATextureDrawsNothing)
{
    requireGL();
    CachedElement element;
    element.dirtyCachedRender(false);
    QVRenderParams params = frameParams(false, kWidth, kHeight);
    QVVxCachingImageSource caching(params, &element);
    EXPECT_EQ(caching.pixelTransformSupport(VxRenderParameters()), 6);
    std::set<KWHash128> counted;
    EXPECT_EQ(caching.estimateRenderMemory(counted), 0u);
    std::shared_ptr<KWBitmap> got = frame(element, KWPtr<VxImageSource>());
    ASSERT_TRUE(got);
    EXPECT_TRUE(isBackground(rgbaAt(*got, 3, 3))) << "nothing drawn over the background";
}

TEST_F(QVVxCachingImageSourceTest, ARenderWithoutATextureLeavesTheElementDirty)
{
    requireGL();
    CachedElement element;
    element.dirtyCachedRender(true);
    KWPtr<CountingSource> source(new CountingSource(true));
    frame(element, KWPtr<VxImageSource>(source));
    EXPECT_EQ(source->pulls, 1);
    EXPECT_FALSE(element.cachedTexture());
    EXPECT_TRUE(element.isCachedRenderDirty());
}

// The stored texture is drawn the way up the element was rendered: the
// clean frame shows the same rows as the dirty one.
TEST_F(QVVxCachingImageSourceTest, TheStoredTextureIsDrawnTheRightWayUp)
{
    requireGL();
    CachedElement element;
    element.dirtyCachedRender(true);
    KWPtr<TwoBandSource> source(new TwoBandSource());
    std::shared_ptr<KWBitmap> first = frame(element, KWPtr<VxImageSource>(source));
    ASSERT_TRUE(first);
    std::shared_ptr<KWBitmap> second = frame(element, KWPtr<VxImageSource>());
    ASSERT_TRUE(second);
    EXPECT_EQ(source->pulls, 1);
    for (int y : {0, 1, kHeight / 2, kHeight - 2, kHeight - 1})
        for (int x : {0, kWidth / 2, kWidth - 1}) {
            EXPECT_EQ(rgbaAt(*second, x, y), rgbaAt(*first, x, y)) << x << ", " << y;
        }
    EXPECT_NE(rgbaAt(*first, 3, 0), rgbaAt(*first, 3, kHeight - 1)) << "the two bands differ";
}

TEST_F(QVVxCachingImageSourceTest, TheStoredTextureIsInTheRendersWorkingSpace)
{
    requireGL();
    struct Row {
        const char* what;
        KWColorSpaceHandle working;
    };
    const Row rows[] = {
        {"linear light", linearSpace()},
        {"a wide-gamut working space", KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kAdobeRGB1998)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.working);
        CachedElement element;
        element.dirtyCachedRender(true);
        KWPtr<CountingSource> source(new CountingSource());
        ASSERT_TRUE(frame(element, KWPtr<VxImageSource>(source), KWRect<int>(0, 0, -1, -1), row.working));
        const std::shared_ptr<RSTexture> texture = element.cachedTexture();
        ASSERT_TRUE(texture);
        const KWColorSpaceHandle stored = VxNimbrel::getTextureColorSpace(texture->getHandle());
        ASSERT_TRUE(stored) << "the texture says which space its pixels are in";
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(stored, row.working));
    }
}

} // namespace cachingsourcetest
