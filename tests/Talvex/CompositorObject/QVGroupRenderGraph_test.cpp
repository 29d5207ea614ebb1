// How a group adds itself to the renderer's scene: golden dumps of the
// builder's result for the group's modes, with probe members that add one
// geode each and write into its name what the group handed them.

#include "Talvex/CompositorObject/RenderGraphTestKit.h"
#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qvgrouprendergraphtest {
namespace {

using qvcommandtest::SceneCommandTest;
using rendergraphtest::Probe;
using rendergraphtest::expectGolden;

class QVGroupRenderGraphTest : public SceneCommandTest {
protected:
    QVGroupRenderGraphTest()
    {
        VxGraphBuilder::reserveAutomaticCompositeOrders();
        scene->getSettings().width = 200;
        scene->getSettings().height = 100;
    }

    QVGroup* group(QVSceneNode* parent, const char* name, int dimension)
    {
        auto* g = make<QVGroup>(qvcommandtest::kGroupClass, name);
        if (parent)
            parent->addDescendantBefore(g, nullptr);
        else
            scene->addRootNodeBefore(g, nullptr);
        g->setDimensionType(dimension, false);
        place(g, kCMTimeZero, qvcommandtest::secs(10));
        return g;
    }
    Probe* probe(QVSceneNode* parent, const char* name, int blendMode = 0)
    {
        auto* p = new Probe(name);
        if (parent)
            parent->addDescendantBefore(p, nullptr);
        else
            scene->addRootNodeBefore(p, nullptr);
        place(p, kCMTimeZero, qvcommandtest::secs(10));
        if (blendMode != 0)
            p->setBlendMode(blendMode, kCMTimeZero);
        return p;
    }

    /// The camera a render looks through: model 0, 400 in front of the
    /// scene, turned a little.
    static KWPtr<VxCamera> camera()
    {
        KWPtr<VxSimpleCamera> c(new VxSimpleCamera());
        c->setFilmback(KWVector2<double>(200, 100));
        c->setTranslation(KWVector3<double>(10, 20, 400));
        return KWPtr<VxCamera>(c);
    }

    /// The scene's graph for a request through the camera (none: the
    /// scene's own camera).
    std::string sceneDump(const KWPtr<VxCamera>& through)
    {
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.setDisplay3DGrid(false);
        if (through)
            params.setCamera(through);
        return VxGraphBuilder::dump(*scene->buildSceneRenderGraph(&params));
    }
};

// A 2D group at the top of the scene carries the render camera's matrix;
// the same group inside another group does not.
TEST_F(QVGroupRenderGraphTest, TopLevel2DGroupLocksToTheCamera)
{
    QVGroup* top = group(nullptr, "top", QVGroup::kDimension2D);
    probe(top, "a");
    QVGroup* holder = group(nullptr, "holder", QVGroup::kDimension3D);
    QVGroup* inner = group(holder, "inner", QVGroup::kDimension2D);
    probe(inner, "b");
    ASSERT_FALSE(top->isPrecomposed(kCMTimeZero));
    expectGolden("group-2d-camera-lock", sceneDump(camera()));
}

// Without a render camera a group that should lock to the camera keeps its
// own transform.
TEST_F(QVGroupRenderGraphTest, WithoutACameraNothingIsLocked)
{
    QVGroup* top = group(nullptr, "top", QVGroup::kDimension2D);
    top->setTranslation(5, 6, 0, kCMTimeZero);
    probe(top, "a");
    QVRenderParams params;
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    QVRenderGraphState state;
    top->buildRenderGraph(params, builder, state);
    ASSERT_EQ(root->numChildren(), 1);
    KWMatrix44Tmpl<double> moved;
    moved.leftTranslate(5, 6, 0);
    EXPECT_EQ(root->child(0)->transform, moved);
}

// A layer-ordered 3D group that is not flattened sits between two
// partitions; without layer order its members share the surrounding one.
class QVGroupLayerOrderTest : public QVGroupRenderGraphTest, public testing::WithParamInterface<bool> {};

TEST_P(QVGroupLayerOrderTest, LayerOrdered3DGroupSitsBetweenPartitions)
{
    const bool layerOrder = GetParam();
    probe(nullptr, "below");
    QVGroup* g = group(nullptr, "depth", QVGroup::kDimension3D);
    g->setIsFlattened(false);
    g->setIsLayerOrder(layerOrder);
    probe(g, "m1");
    probe(g, "m2");
    probe(nullptr, "above");
    expectGolden(layerOrder ? "group-3d-layer-order" : "group-3d-no-layer-order", sceneDump(camera()));
}

INSTANTIATE_TEST_SUITE_P(LayerOrder, QVGroupLayerOrderTest, testing::Bool());

// Members with blend mode 25 then 26: a partition before the first and one
// after each.
TEST_F(QVGroupRenderGraphTest, IsolatingBlendModesSitInPartitions)
{
    QVGroup* g = group(nullptr, "modes", QVGroup::kDimension3D);
    g->setIsFlattened(false);
    g->setIsLayerOrder(false);
    probe(g, "normal");
    probe(g, "mode25", 25);
    probe(g, "mode26", 26);
    probe(g, "last");
    expectGolden("group-blend-25-26", sceneDump(camera()));
}

} // namespace
} // namespace qvgrouprendergraphtest

namespace qvgrouprendergraphtest {
namespace {

// Two render threads build graphs of one scene while the main thread edits
// channel values of the groups and members they read.
TEST_F(QVGroupRenderGraphTest, ConcurrentBuildsWhileTheMainThreadEditsChannels)
{
    QVGroup* top = group(nullptr, "top", QVGroup::kDimension2D);
    Probe* a = probe(top, "a");
    QVGroup* depth = group(nullptr, "depth", QVGroup::kDimension3D);
    depth->setIsFlattened(false);
    Probe* b = probe(depth, "b", 25);
    probe(depth, "c");

    std::atomic<bool> stop{false};
    std::atomic<int> builds{0};
    auto render = [&] {
        while (!stop.load()) {
            QVRenderParams params;
            params.setDisplay3DGrid(false);
            params.setCamera(camera());
            const KWPtr<VxGroup> root = scene->buildSceneRenderGraph(&params);
            if (root && root->numChildren() > 0)
                builds.fetch_add(1);
        }
    };
    std::thread first(render);
    std::thread second(render);
    for (int i = 0; i < 200; ++i) {
        top->setTranslation(i, -i, 0, kCMTimeZero);
        a->setBlendMode(i % 2 ? 25 : 0, kCMTimeZero);
        b->setTranslation(0, i, 2.0 * i, kCMTimeZero);
        depth->setIsLayerOrder(i % 3 == 0);
    }
    // Let both threads finish at least a few builds after the last edit.
    const int seen = builds.load();
    while (builds.load() < seen + 4)
        std::this_thread::yield();
    stop.store(true);
    first.join();
    second.join();
    EXPECT_GE(builds.load(), 4);
}

} // namespace
} // namespace qvgrouprendergraphtest
