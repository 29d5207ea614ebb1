// The caching image source: a render that gives no texture leaves the
// element dirty.

#include "RenderSourceTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVVxCachingImageSource.h>

#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <rasterine/RSTexture.h>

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
    std::shared_ptr<KWBitmap> frame(CachedElement& element, const KWPtr<VxImageSource>& inner)
    {
        QVRenderParams params = frameParams(false, kWidth, kHeight);
        KWPtr<QVVxCachingImageSource> caching(new QVVxCachingImageSource(params, &element));
        if (inner)
            caching->setSource(inner);
        Matrix m;
        m(0, 3) = -kWidth / 2.0;
        m(1, 3) = -kHeight / 2.0;
        return renderWorld(params, worldOf(KWPtr<VxImageSource>(caching), m));
    }
};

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

} // namespace cachingsourcetest
