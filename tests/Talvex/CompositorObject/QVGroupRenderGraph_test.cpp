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
#include <Vantrix/VxEquirectReorient.h>
#include <Vantrix/VxFixedSize.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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

/// An effect whose answer to "can be applied to each member" is set.
class MemberEffect : public qvnodetest::TestEffect {
public:
    MemberEffect(const char* name, bool forMembers) : qvnodetest::TestEffect(name), forMembers(forMembers) {}
    bool canBeAppliedToChildren(const CMTime&) override { return forMembers; }
    bool forMembers;
};

std::string names(const QVEffectList& effects)
{
    std::string text;
    for (QVEffect* e : effects)
        text += (text.empty() ? "" : " ") + e->getName().toUTF8();
    return text;
}

// The effect list is walked from its last effect: the active effects that
// qualify go to the members up to the first active one that does not; that
// one and every one before it go to the group's image. A group below
// version 4.0 judges pass-through by its raw blend mode even when an
// effect forces it to precompose.
TEST_F(QVGroupRenderGraphTest, EffectsForMembersAndForTheGroupImage)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, bool>> effects; // name, qualifies
        const char* inactive;                              // the effect switched off, or null
        double version;
        int dimension;
        const char* members;
        const char* image;
    };
    const Case cases[] = {
        {"one qualifying effect", {{"A", true}}, nullptr, 5.0, 1, "A", ""},
        {"walk stops at the first that does not qualify",
         {{"A", true}, {"B", false}, {"C", true}}, nullptr, 3.9, 1, "C", "B A"},
        {"an effect that cannot go to the members forces the group to precompose",
         {{"A", true}, {"B", false}, {"C", true}}, nullptr, 5.0, 1, "", "C B A"},
        {"an inactive qualifying effect at the end is in neither list",
         {{"A", false}, {"B", true}}, "B", 3.9, 1, "", "A"},
        {"version 3.9 judges the raw blend mode",
         {{"A", false}, {"B", true}}, nullptr, 3.9, 1, "B", "A"},
        {"a 2D group gives its members nothing", {{"A", true}}, nullptr, 5.0, 0, "", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVGroup* g = group(nullptr, c.what, c.dimension);
        g->setIsFlattened(false);
        g->getVersionChannel().setValue(kCMTimeZero, c.version);
        // Each effect goes in front of the list: added last to first.
        for (auto it = c.effects.rbegin(); it != c.effects.rend(); ++it) {
            const auto& [name, qualifies] = *it;
            auto* effect = new MemberEffect(name, qualifies);
            ASSERT_TRUE(g->addEffect(effect, nullptr));
            if (c.inactive && std::string(c.inactive) == name)
                effect->disable(false);
        }
        EXPECT_EQ(names(g->getEffectListForChildren(kCMTimeZero)), c.members);
        EXPECT_EQ(names(g->getEffectListForGeodeAtTime(kCMTimeZero)), c.image);
        QVRenderGraphState state;
        g->addGeodeEffectsToState(state, kCMTimeZero);
        EXPECT_EQ(state.filterSources.size(), g->getEffectListForChildren(kCMTimeZero).size());
    }
}

// The members' geodes show the effects passed down to them.
TEST_F(QVGroupRenderGraphTest, MembersSeeTheEffectsPassedDown)
{
    QVGroup* g = group(nullptr, "effects", QVGroup::kDimension3D);
    g->setIsFlattened(false);
    auto* effect = new MemberEffect("blur", true);
    ASSERT_TRUE(g->addEffect(effect, nullptr));
    probe(g, "m");
    expectGolden("group-effects-for-members", sceneDump(camera()));
}

// A fixed-resolution 2D group crops its precomposed image; an odd width of
// 101 becomes 102 starting at -51.
TEST_F(QVGroupRenderGraphTest, FixedWidth101IsRoundedUp)
{
    QVGroup* g = group(nullptr, "fixed", QVGroup::kDimension2D);
    g->setBlendMode(0, kCMTimeZero);
    g->getFixedResolutionChannel().setValue(kCMTimeZero, 1);
    g->updateHiddenChannels(false); // unlocks the width and height
    g->getFixedWidthChannel().setValue(kCMTimeZero, 101);
    g->getFixedHeightChannel().setValue(kCMTimeZero, 51);
    probe(g, "m");
    ASSERT_TRUE(g->isPrecomposed(kCMTimeZero));
    QVRenderParams params;
    params.setCamera(camera());
    QVRenderGraphState state;
    const KWPtr<VxImageSource> image = g->makeRenderImageSource(params, state, false);
    auto* fixed = dynamic_cast<VxFixedSize*>(image.get());
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->x, -51);
    EXPECT_EQ(fixed->y, -26);
    EXPECT_EQ(fixed->width, 102);
    EXPECT_EQ(fixed->height, 52);
    expectGolden("group-fixed-101", sceneDump(camera()));
}

// A 360 group rendered for a flat view is rendered at resolution (1, 1),
// its members unlit, and projected into the view; for 360 output through an
// unrotated camera its image passes through unchanged.
TEST_F(QVGroupRenderGraphTest, A360GroupIsProjectedOrPassedThrough)
{
    QVGroup* g = group(nullptr, "sphere", QVGroup::kDimension360);
    probe(g, "m");
    QVRenderParams flat;
    flat.setDisplay3DGrid(false);
    flat.setCamera(camera());
    flat.setResolution(KWVector2<double>(0.5, 0.5));
    const std::string view = VxGraphBuilder::dump(*scene->buildSceneRenderGraph(&flat));
    EXPECT_EQ(flat.getResolution().x, 0.5); // the caller's resolution is untouched
    expectGolden("group-360-flat-view", view);

    KWPtr<VxSimpleCamera> source(new VxSimpleCamera());
    source->setFilmback(KWVector2<double>(200, 100));
    const KWPtr<VxImageSource> input(new rendergraphtest::ProbeSource());
    QVRenderParams output;
    output.getRenderState().set360(true);
    output.setCamera(KWPtr<VxCamera>(source));
    EXPECT_EQ(g->addPostEffects(output, input), input);
    KWPtr<VxSimpleCamera> turned(new VxSimpleCamera());
    turned->setRotation(KWQuat<double>(std::cos(0.25), 0, std::sin(0.25), 0));
    output.setCamera(KWPtr<VxCamera>(turned));
    EXPECT_NE(dynamic_cast<VxEquirectReorient*>(g->addPostEffects(output, input).get()), nullptr);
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
