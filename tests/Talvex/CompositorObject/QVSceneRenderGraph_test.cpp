// The scene's renderer scene: the frozen camera of a request and the root
// elements' geodes, rendered through the layer renderer on the processor.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <footloom/FLMediaManager.h>
#include <footloom/FLTestClip.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

namespace qvscenerendergraphtest {
namespace {

using qvcommandtest::SceneCommandTest;

class QVSceneRenderGraphTest : public SceneCommandTest {
protected:
    QVSceneRenderGraphTest()
    {
        scene->getSettings().width = 40;
        scene->getSettings().height = 20;
        scene->getSettings().pixelAspectRatio = 1.0;
    }
    ~QVSceneRenderGraphTest() override
    {
        for (const KWURL& url : _registered)
            FLMediaManager::getInstance().unregisterClip(url);
    }
    /// A 10 x 10 still of layer grey 0 (opaque black) shown by an image
    /// element in a new layer.
    QVImageElement* still()
    {
        const KWURL url{KWString("render-graph-still")};
        auto clip = std::make_shared<FLTestClip>(url);
        clip->setVideo(10, 10, 1);
        FLMediaManager::getInstance().registerClip(url, clip);
        _registered.push_back(url);
        auto* footage = make<QVFootage>(qvcommandtest::kFootageClass, "still");
        EXPECT_EQ(footage->openMedia(url), 0);
        EXPECT_TRUE(scene->addFootageNode(footage, nullptr, KWVector2<float>(0.0f, 0.0f), true,
                                          QVScene::kFootageVisual, kCMTimeZero, kCMTimeNegativeInfinity, 0,
                                          nullptr, false, nullptr));
        for (auto it = scene->begin_t<QVImageElement>(); it != scene->end_t<QVImageElement>(); ++it)
            return *it;
        return nullptr;
    }

    std::vector<KWURL> _registered;
};

/// Alpha of each pixel of the world seen through the request's camera.
std::vector<float> alphas(const KWPtr<VxGroup>& world, const QVRenderParams& params, int width, int height)
{
    KWPtr<VxRenderer> renderer(new VxRenderer());
    renderer->setScene(KWPtr<VxSceneObject>(world));
    renderer->setCamera(params.getCamera());
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderParameters p(KWColorSpaceCache::linearRec709(), 1.0f);
    p.setNimbrelRenderer(cpu.get());
    KWRect<double> rect(0, 0, width, height);
    KWMatrix44Tmpl<double> pixel;
    params.getCamera()->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    agent.clientROISet = true;
    agent.clientROI = KWRect<int>(0, 0, width, height);
    NBRef<NBNode> node = renderer->getNimbrel(agent);
    std::vector<float> out;
    if (!node)
        return out;
    KWBitmap bitmap(width, height, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), true);
    NBRendererOutput o;
    o.node = node;
    o.rect = NBRectMake4i(0, 0, width, height);
    o.format = kNBFormatRGBA8;
    o.bitmap = NBMakeRef<NBBitmap>(bitmap.getData(), bitmap.getBytesPerRow(), o.rect, kNBFormatRGBA8);
    EXPECT_EQ(cpu->RenderNode(o), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(bitmap.getRowAddress(y)[4 * x + 3] / 255.0f);
    return out;
}

TEST_F(QVSceneRenderGraphTest, WithoutACameraTheSceneSizeFramesTheStill)
{
    QVImageElement* element = still();
    ASSERT_NE(element, nullptr);
    QVRenderParams params;
    params.setShowDepthOfField(true);
    params.setTime(kCMTimeZero);
    const KWPtr<VxGroup> world = scene->buildSceneRenderGraph(&params);
    ASSERT_TRUE(world);
    EXPECT_TRUE(world->layerOrder());

    // No camera: a frozen simple camera of the scene's size, depth of field
    // off.
    auto* camera = dynamic_cast<VxSimpleCamera*>(params.getCamera().get());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getFilmback().x, 40.0);
    EXPECT_EQ(camera->getFilmback().y, 20.0);
    EXPECT_FALSE(params.getShowDepthOfField());

    // One geode for the still, 10 x 10 in the middle of the 40 x 20 frame.
    ASSERT_EQ(world->numChildren(), 1);
    EXPECT_NE(dynamic_cast<VxGeode*>(world->child(0).get()), nullptr);
    const std::vector<float> a = alphas(world, params, 40, 20);
    ASSERT_EQ(a.size(), 800u);
    int covered = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (a[static_cast<std::size_t>(y * 40 + x)] > 0.5f) {
                ++covered;
                EXPECT_TRUE(x >= 15 && x < 25 && y >= 5 && y < 15) << x << ", " << y;
            }
    EXPECT_EQ(covered, 100);

    // A disabled element adds nothing.
    element->disable(false);
    QVRenderParams again;
    const KWPtr<VxGroup> empty = scene->buildSceneRenderGraph(&again);
    EXPECT_EQ(empty->numChildren(), 0);
}

} // namespace
} // namespace qvscenerendergraphtest
