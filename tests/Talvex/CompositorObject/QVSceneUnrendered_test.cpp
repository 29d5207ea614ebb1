// The elements a scene render leaves out: skipped at the root, and handed to
// every build below it through the render state.

#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace unrendered_test {

/// Records each build it is asked for and the left-out set it was handed.
class RecordingElement : public QVElement {
public:
    explicit RecordingElement(const char* name) : QVElement(nullptr, KWString(name), 0) {}
    RecordingElement(const RecordingElement& other, std::uint32_t flags) : QVElement(other, flags) {}
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = KWRect<double>(0, 0, 4, 4); }
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder&, QVRenderGraphState&) override
    {
        // The set is reached through a pointer that may be null, which is recorded as an empty
        // set. It is copied because the record has to outlast the render state.
        const std::set<QVSceneNode*>* left = params.getRenderState().nodeSet;
        handed.push_back(left ? *left : std::set<QVSceneNode*>());
    }
    // One entry for each build, so the size also counts the builds.
    std::vector<std::set<QVSceneNode*>> handed;
};

// Two root elements in an 8 by 8 scene, each recording what reaches it when build() makes the
// scene's render graph.
class SceneUnrenderedTest : public elementtest::ElementFixture {
protected:
    SceneUnrenderedTest()
    {
        scene().getSettings().width = 8;
        scene().getSettings().height = 8;
        // The loop runs over the addresses of the members so that it can fill them in. An extent
        // of 100 s from zero covers the time the build renders at.
        for (RecordingElement** e : {&a, &b}) {
            *e = new RecordingElement(e == &a ? "a" : "b");
            scene().addRootNode(*e);
            (*e)->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        }
    }
    void build()
    {
        // Fresh parameters for each build, so the left-out set can't come from an earlier call.
        QVRenderParams params;
        params.setWidth(8);
        params.setHeight(8);
        scene().buildSceneRenderGraph(&params);
    }
    RecordingElement* a = nullptr;
    RecordingElement* b = nullptr;
};

TEST_F(SceneUnrenderedTest, LeftOutRootElementsAreNotBuiltAndTheSetReachesTheOthers)
{
    build();
    EXPECT_EQ(a->handed.size(), 1u);
    ASSERT_EQ(b->handed.size(), 1u);
    EXPECT_TRUE(b->handed[0].empty());

    // The scene keeps the set between builds, so it holds until it is replaced.
    scene().setUnrenderedElements({a});
    EXPECT_EQ(scene().getUnrenderedElements(), std::set<QVElement*>{a});
    build();
    // The count stays at one from the first build, while b's goes on to two.
    EXPECT_EQ(a->handed.size(), 1u) << "a left-out element is not asked to build";
    ASSERT_EQ(b->handed.size(), 2u);
    EXPECT_EQ(b->handed[1], std::set<QVSceneNode*>{a}) << "the render state names the left-out element";

    scene().setUnrenderedElements({});
    build();
    EXPECT_EQ(a->handed.size(), 2u) << "an emptied set leaves nothing out";
    ASSERT_EQ(b->handed.size(), 3u);
    EXPECT_TRUE(b->handed[2].empty());
}

} // namespace unrendered_test
