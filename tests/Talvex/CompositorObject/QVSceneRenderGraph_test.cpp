// The scene's renderer scene: the frozen camera of a request and the root
// elements' geodes, rendered through the layer renderer on the processor.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"
#include "Talvex/CompositorObject/RenderGraphTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxLight.h>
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

#include <array>
#include <atomic>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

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
        EXPECT_EQ(footage->openURL(url), 0);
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
    params.setDisplay3DGrid(false);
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

    // The layer's group holding one geode for the still, 10 x 10 in the
    // middle of the 40 x 20 frame, then the grid's group (empty with the
    // grid switched off).
    ASSERT_EQ(world->numChildren(), 2);
    auto* layer = dynamic_cast<VxGroup*>(world->child(0).get());
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->numChildren(), 1);
    EXPECT_NE(dynamic_cast<VxGeode*>(layer->child(0).get()), nullptr);
    auto* gridGroup = dynamic_cast<VxGroup*>(world->child(1).get());
    ASSERT_NE(gridGroup, nullptr);
    EXPECT_EQ(gridGroup->numChildren(), 0);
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

    // A disabled element adds nothing: its layer's group stays empty.
    element->disable(false);
    QVRenderParams again;
    again.setDisplay3DGrid(false);
    const KWPtr<VxGroup> empty = scene->buildSceneRenderGraph(&again);
    ASSERT_EQ(empty->numChildren(), 2);
    EXPECT_EQ(static_cast<VxGroup&>(*empty->child(0)).numChildren(), 0);
    EXPECT_EQ(static_cast<VxGroup&>(*empty->child(1)).numChildren(), 0);
}


// --- Evaluation and footage durations ----------------------------------------------------------------

/// A root element that answers its evaluation with a set value and notes
/// that it was asked.
class EvalProbe : public QVElement {
public:
    EvalProbe(const char* name, long answer, std::vector<std::string>& asked)
        : QVElement(nullptr, KWString(name), 0), _answer(answer), _asked(asked)
    {
    }
    long eval(const QVRenderParams&) override
    {
        _asked.push_back(getName().toUTF8());
        return _answer;
    }

private:
    long _answer;
    std::vector<std::string>& _asked;
};

TEST_F(QVSceneRenderGraphTest, EvalAsksTheActiveRootElementsFromTheTopAndStopsAtOne)
{
    struct Row {
        const char* what;
        long bottom, middle, top;
        long answer;
        std::vector<std::string> asked;
    };
    // Root order bottom, middle (outside its time range), top.
    const Row rows[] = {
        {"the last answer", 3, 1, 2, 3, {"top", "bottom"}},
        {"a 1 stops the walk", 3, 0, 1, 1, {"top"}},
        {"a 1 further down", 1, 0, 0, 1, {"top", "bottom"}},
    };
    QVRenderParams params;
    params.setTime(qvcommandtest::secs(1));
    EXPECT_EQ(scene->eval(params), 0) << "no element, no answer";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QVScene own(nullptr);
        std::vector<std::string> asked;
        auto* bottom = new EvalProbe("bottom", row.bottom, asked);
        auto* middle = new EvalProbe("middle", row.middle, asked);
        auto* top = new EvalProbe("top", row.top, asked);
        for (QVSceneNode* node : {static_cast<QVSceneNode*>(bottom), static_cast<QVSceneNode*>(middle),
                                  static_cast<QVSceneNode*>(top)})
            own.addRootNodeBefore(node, nullptr);
        place(bottom, kCMTimeZero, qvcommandtest::secs(10));
        place(middle, qvcommandtest::secs(5), qvcommandtest::secs(10));
        place(top, kCMTimeZero, qvcommandtest::secs(10));
        EXPECT_EQ(own.eval(params), row.answer);
        EXPECT_EQ(asked, row.asked);
    }
}

TEST_F(QVSceneRenderGraphTest, FootageFollowsAChangedFrameRateThroughTheSettingsUndo)
{
    // Two stills (no media: one frame each) last one frame of the scene.
    std::vector<QVFootage*> stills;
    for (const char* name : {"one", "two"}) {
        auto* footage = new QVFootage(nullptr, KWString(name), 0);
        scene->addRootNodeBefore(footage, nullptr);
        stills.push_back(footage);
    }
    scene->getSettings().setFrameRate(30.0, false);
    scene->adjustFootageDurationsForFrameRate();
    for (QVFootage* still : stills)
        EXPECT_EQ(CMTimeCompare(still->getTimeExtent().duration, scene->getFrameDuration()), 0);

    // Changing the rate and undoing the change: the stills follow each time.
    QVSceneSettingsUndo undo(*scene);
    scene->getSettings().setFrameRate(25.0, false);
    undo.Swap();
    EXPECT_EQ(scene->getSettings().frameRate, 30.0);
    for (QVFootage* still : stills)
        EXPECT_NEAR(CMTimeGetSeconds(still->getTimeExtent().duration), 1.0 / 30.0, 1e-9);
    undo.Swap();
    EXPECT_EQ(scene->getSettings().frameRate, 25.0);
    for (QVFootage* still : stills)
        EXPECT_NEAR(CMTimeGetSeconds(still->getTimeExtent().duration), 1.0 / 25.0, 1e-9);
}

// --- Lights, collecting groups and the grid ----------------------------------------------------------

class QVSceneRenderGraphLayersTest : public QVSceneRenderGraphTest {
protected:
    QVSceneRenderGraphLayersTest() { VxGraphBuilder::reserveAutomaticCompositeOrders(); }

    QVGroup* rootGroup(const char* name, int dimension)
    {
        auto* g = make<QVGroup>(qvcommandtest::kGroupClass, name);
        scene->addRootNodeBefore(g, nullptr);
        g->setDimensionType(dimension, false);
        if (dimension == QVGroup::kDimension3D)
            g->setIsFlattened(false);
        place(g, kCMTimeZero, qvcommandtest::secs(10));
        auto* member = new rendergraphtest::Probe(name);
        g->addDescendantBefore(member, nullptr);
        place(member, kCMTimeZero, qvcommandtest::secs(10));
        return g;
    }
    QVLight* rootLight(const char* name, bool shadows)
    {
        auto* light = new QVLight(nullptr, KWString(name), 0);
        scene->addRootNodeBefore(light, nullptr);
        place(light, kCMTimeZero, qvcommandtest::secs(10));
        light->getShadowFolder().hasShadows(kCMTimeZero, shadows);
        return light;
    }
};

// 3D, 3D, 2D, inactive 2D, 3D: the first two share a collecting group, the
// 2D layer closes it, the inactive one changes nothing, the last opens a
// second one, and the grid follows the last 3D layer.
TEST_F(QVSceneRenderGraphLayersTest, RunsOf3DRootGroupsShareACollectingGroup)
{
    rootGroup("d1", QVGroup::kDimension3D);
    rootGroup("d2", QVGroup::kDimension3D);
    rootGroup("flat", QVGroup::kDimension2D);
    rootGroup("off", QVGroup::kDimension2D)->disable(false);
    rootGroup("d3", QVGroup::kDimension3D);
    theApp->noUI = false; // a window application: the grid is drawn
    QVRenderParams params;
    params.setTime(kCMTimeZero);
    rendergraphtest::expectGolden("scene-collecting-groups",
                                  VxGraphBuilder::dump(*scene->buildSceneRenderGraph(&params)));
}

// Without an active 3D root group the grid stands in a group of its own
// after every layer; with the grid off that group is still there, empty.
TEST_F(QVSceneRenderGraphLayersTest, WithoutA3DRootGroupTheGridHasItsOwnGroup)
{
    rootGroup("flat", QVGroup::kDimension2D);
    theApp->noUI = false;
    for (const bool grid : {true, false}) {
        QVRenderParams params;
        params.setDisplay3DGrid(grid);
        const KWPtr<VxGroup> world = scene->buildSceneRenderGraph(&params);
        ASSERT_EQ(world->numChildren(), 2) << grid;
        auto* own = dynamic_cast<VxGroup*>(world->child(1).get());
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(own->layerOrder());
        EXPECT_EQ(own->numChildren(), grid ? 1 : 0);
    }
}

// The grid belongs to the application's own canvas: one running without its
// interface (the quiet flag, as under the host render interface) draws none,
// whether or not it is also an effect host; an effect host with its
// interface still draws it.
TEST_F(QVSceneRenderGraphLayersTest, AQuietApplicationDrawsNoGrid)
{
    rootGroup("flat", QVGroup::kDimension2D);
    struct Case {
        bool quiet;
        bool hosted;
        int gridObjects;
    };
    for (const Case c : {Case{false, false, 1}, Case{false, true, 1}, Case{true, false, 0}, Case{true, true, 0}}) {
        theApp->noUI = c.quiet;
        theApp->hosted = c.hosted;
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        ASSERT_TRUE(params.getDisplay3DGrid());
        const KWPtr<VxGroup> world = scene->buildSceneRenderGraph(&params);
        ASSERT_EQ(world->numChildren(), 2) << c.quiet << c.hosted;
        auto* own = dynamic_cast<VxGroup*>(world->child(1).get());
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->numChildren(), c.gridObjects) << "quiet " << c.quiet << " hosted " << c.hosted;
    }
    theApp->hosted = false;
}

// Shadows switched off: the lights reach the layers with their shadows off
// and none joins the request's shared lights; with shadows on the
// shadow-casting ones are appended after what the set held.
TEST_F(QVSceneRenderGraphLayersTest, ShadowsOffKeepLightsOutOfTheSharedSet)
{
    rootLight("casting", true);
    rootLight("plain", false);
    rootGroup("d1", QVGroup::kDimension3D);
    struct Case {
        bool shadows;
        int shared;
    };
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        QVRenderParams params;
        params.setDisplay3DGrid(false);
        params.setShowShadows(c.shadows);
        VxLight earlier;
        earlier.type = VxLight::kAmbient;
        params.getSharedInfo()->lights.add(earlier);
        const KWPtr<VxGroup> world = scene->buildSceneRenderGraph(&params);
        const VxLightSet& shared = params.getSharedInfo()->lights;
        ASSERT_EQ(shared.count(), c.shared) << c.shadows;
        EXPECT_EQ(shared.lights[0].type, VxLight::kAmbient);
        if (c.shadows) {
            EXPECT_TRUE(shared.lights[1].castsShadows);
        }
        // The 3D group's member saw both lights.
        const std::string text = VxGraphBuilder::dump(*world);
        EXPECT_NE(text.find("d1 lights=2"), std::string::npos) << text;
    }
}

// A 360 request looks through a 90-degree camera at the scene's centre and
// collects 3D root groups into equirectangular groups.
TEST_F(QVSceneRenderGraphLayersTest, A360RequestUsesEquirectangularCollectingGroups)
{
    rootGroup("d1", QVGroup::kDimension3D);
    QVRenderParams params;
    params.setDisplay3DGrid(false);
    params.getRenderState().set360(true);
    const KWPtr<VxGroup> world = scene->buildSceneRenderGraph(&params);
    ASSERT_TRUE(params.getCamera());
    EXPECT_DOUBLE_EQ(params.getCamera()->getAngleOfView(), 90.0);
    KWVector3<double> t;
    params.getCamera()->getTranslation(&t);
    EXPECT_DOUBLE_EQ(t.z, 20.0);
    EXPECT_EQ(params.getCamera()->getCameraModel(), 0);
    ASSERT_TRUE(params.getActiveCamera());
    ASSERT_GE(world->numChildren(), 1);
    EXPECT_NE(dynamic_cast<Vx3DGroupForEquirect*>(world->child(0).get()), nullptr);
}

// A frame builder on a render thread walks the trees while the main thread
// adds root layers, members and filters-free groups and takes them out again:
// the builds see whole lists (the edits wait for the walk), and every build
// ends with a world.
TEST_F(QVSceneRenderGraphLayersTest, BuildsOnAnotherThreadWalkTheTreesWhileTheMainThreadEditsThem)
{
    rootGroup("steady", QVGroup::kDimension2D);
    std::atomic<bool> stop{false};
    std::atomic<int> builds{0}, empty{0};
    std::thread builder([&] {
        while (!stop.load()) {
            QVRenderParams params;
            params.setTime(kCMTimeZero);
            if (!scene->buildSceneRenderGraph(&params))
                empty.fetch_add(1);
            builds.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Each object is made whole before it joins the scene, as a paste
        // or a drop makes it: only the lists change under the builds.
        auto* g = make<QVGroup>(qvcommandtest::kGroupClass, "passing");
        place(g, kCMTimeZero, qvcommandtest::secs(10));
        auto* member = new rendergraphtest::Probe("member");
        place(member, kCMTimeZero, qvcommandtest::secs(10));
        g->addDescendantBefore(member, nullptr);
        scene->addRootNodeBefore(g, nullptr);
        auto* extra = new rendergraphtest::Probe("extra");
        place(extra, kCMTimeZero, qvcommandtest::secs(10));
        g->addDescendantBefore(extra, nullptr);
        g->removeDescendant(extra);
        delete extra;
        scene->removeRootNode(g);
        delete g;
    }
    // At least one build ran beside the edits before the builder stops.
    while (builds.load() == 0)
        std::this_thread::yield();
    stop.store(true);
    builder.join();
    EXPECT_EQ(empty.load(), 0);
    EXPECT_EQ(scene->getRootNodes().size(), 2u) << "the project and the steady group";
}

// The tree lock: reads nest on their thread, an edit inside a read (or a
// read inside an edit) on one thread takes nothing more, and an edit on
// another thread waits until the read ends.
TEST(QVSceneGrid, EachCameraWeighsItsPlaneAndATransitionCrossFadesItsEnds)
{
    const KWVector2<double> size(640, 480);
    KWPtr<VxSimpleCamera> still(new VxSimpleCamera());
    KWPtr<QVOrthoCamera> left(new QVOrthoCamera(2, size)), right(new QVOrthoCamera(3, size));
    KWPtr<QVOrthoCamera> top(new QVOrthoCamera(4, size)), bottom(new QVOrthoCamera(5, size));
    KWPtr<QVOrthoCamera> front(new QVOrthoCamera(6, size)), back(new QVOrthoCamera(7, size));
    // A transition stopped at its start, its middle and its end.
    auto clockAt = [](double seconds) {
        return [seconds] { return KWTime(1000 + std::int64_t(seconds), std::int32_t((seconds - std::floor(seconds)) * 1e6)); };
    };
    struct Case {
        const char* what;
        const VxCamera* camera;
        double w;
        std::array<double, 3> want;
    };
    std::vector<KWPtr<VxAnimCamera>> transitions;
    auto transition = [&](VxCamera* from, VxCamera* to, double at) {
        // Made at time 1000, read at 1000 + at, over 2 seconds.
        auto now = std::make_shared<double>(0.0);
        KWPtr<VxAnimCamera> a(new VxAnimCamera(from, to, 2.0, [now, clockAt] { return clockAt(*now)(); }));
        *now = at;
        transitions.push_back(a);
        return a.get();
    };
    VxAnimCamera* halfway = transition(left.get(), front.get(), 1.0);
    const double t = halfway->getTime();
    ASSERT_GT(t, 0.0);
    ASSERT_LT(t, 1.0);
    const Case cases[] = {
        {"no camera", nullptr, 1, {0, 1, 0}},
        {"a perspective camera", still.get(), 1, {0, 1, 0}},
        {"left", left.get(), 1, {1, 0, 0}},
        {"right", right.get(), 0.5, {0.5, 0, 0}},
        {"top", top.get(), 1, {0, 1, 0}},
        {"bottom", bottom.get(), 1, {0, 1, 0}},
        {"front", front.get(), 1, {0, 0, 1}},
        {"back", back.get(), 1, {0, 0, 1}},
        {"a negative weight adds nothing", front.get(), -2, {0, 0, 0}},
        {"a tiny weight adds nothing", front.get(), 5e-8, {0, 0, 0}},
        {"half way from left to front", halfway, 1, {1 - t, 0, t}},
        {"at the start", transition(left.get(), front.get(), 0.0), 1, {1, 0, 0}},
        {"over", transition(left.get(), front.get(), 3.0), 1, {0, 0, 1}},
        {"a transition into a transition", transition(top.get(), halfway, 1.0), 1, {t * (1 - t), 1 - t, t * t}},
        {"one plane at both ends", transition(top.get(), bottom.get(), 1.0), 1, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double weights[3] = {0, 0, 0};
        QVScene::addGrids(c.camera, c.w, weights);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(weights[i], c.want[std::size_t(i)], 1e-12) << "plane " << i;
    }
    // Weights add up to 1 at most.
    double weights[3] = {0.75, 0.75, 0};
    QVScene::addGrids(left.get(), 0.5, weights);
    QVScene::addGrids(nullptr, 0.125, weights);
    EXPECT_EQ(weights[0], 1.0);
    EXPECT_EQ(weights[1], 0.875);
    EXPECT_EQ(weights[2], 0.0);
}

TEST(QVSceneTreeLock, ReadsNestAndAnEditWaitsForTheReadOfAnotherThread)
{
    {
        QVSceneTreeRead outer;
        QVSceneTreeRead inner;
        QVSceneTreeEdit withinRead;
    }
    {
        QVSceneTreeEdit outer;
        QVSceneTreeEdit inner;
        QVSceneTreeRead withinEdit;
    }
    std::atomic<bool> edited{false}, editedWhileRead{false};
    std::promise<void> reading, release;
    std::thread reader([&] {
        QVSceneTreeRead read;
        reading.set_value();
        release.get_future().wait();
        editedWhileRead.store(edited.load());
    });
    reading.get_future().wait();
    std::thread editor([&] {
        QVSceneTreeEdit edit;
        edited.store(true);
    });
    release.set_value();
    reader.join();
    editor.join();
    EXPECT_FALSE(editedWhileRead.load()) << "the edit came only after the read";
    EXPECT_TRUE(edited.load());
}

} // namespace
} // namespace qvscenerendergraphtest
