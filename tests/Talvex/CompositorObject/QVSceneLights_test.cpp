// Whether a scene holds lights that reach a group from outside: the root
// lights active at the scene's current time, then the lights of the root
// groups that share the root's 3D world.

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

enum class Where { root, in2DGroup, in3DGroup, inFlattened3DGroup, inAskingGroup, nowhere };

struct LightCase {
    const char* what;
    Where where;
    bool enabled;
    bool coversNow; ///< the light's time extent covers the scene's current time
    bool shadows;
    bool lights;       ///< containsActiveLights
    bool shadowLights; ///< containsActiveShadowLights
};

class QVSceneLightsTest : public ::testing::TestWithParam<LightCase> {
protected:
    QVScene scene{nullptr};
};

TEST_P(QVSceneLightsTest, AnswersForTheLightsThatShareTheRootWorld)
{
    const LightCase& c = GetParam();
    scene.setCurrentTime(CMTimeMake(5, 1));

    // The group that asks: left out of the walk whatever it holds.
    auto* asking = new QVGroup(nullptr, "Asking", 0);
    scene.addRootNode(asking);
    asking->setDimensionType(QVGroup::kDimension3D, false);
    asking->setIsFlattened(false);

    auto* light = new QVLight(nullptr, "L", 0);
    light->setTimeExtent(c.coversNow ? KWTimeRange(kCMTimeZero, CMTimeMake(10, 1))
                                     : KWTimeRange(CMTimeMake(6, 1), CMTimeMake(4, 1)),
                         false);
    light->getShadowFolder().hasShadows(kCMTimeZero, c.shadows);
    if (!c.enabled)
        light->disable(false);

    auto holder = [&](int dimension, bool flattened) {
        auto* group = new QVGroup(nullptr, "G", 0);
        scene.addRootNode(group);
        group->setDimensionType(dimension, false);
        group->setIsFlattened(flattened);
        group->addDescendantBefore(light, nullptr);
    };
    switch (c.where) {
    case Where::root: scene.addRootNode(light); break;
    case Where::in2DGroup: holder(QVGroup::kDimension2D, false); break;
    case Where::in3DGroup: holder(QVGroup::kDimension3D, false); break;
    case Where::inFlattened3DGroup: holder(QVGroup::kDimension3D, true); break;
    case Where::inAskingGroup: asking->addDescendantBefore(light, nullptr); break;
    case Where::nowhere: delete light; break;
    }
    // A light that is on stays on wherever it is held: the answers below
    // come from where it lies, not from a switch turned off on the way.
    if (c.where != Where::nowhere && c.enabled && c.coversNow) {
        ASSERT_TRUE(light->isActiveAtTime(scene.getCurrentTime(), true, true, true));
    }

    EXPECT_EQ(scene.containsActiveLights(asking), c.lights);
    EXPECT_EQ(scene.containsActiveShadowLights(asking), c.shadowLights);
}

// The light in the asking group counts once nothing is left out.
TEST(QVSceneLights, WithoutAnExcludedGroupEveryRootGroupCounts)
{
    QVScene scene(nullptr);
    auto* group = new QVGroup(nullptr, "G", 0);
    scene.addRootNode(group);
    group->setDimensionType(QVGroup::kDimension3D, false);
    group->setIsFlattened(false);
    auto* light = new QVLight(nullptr, "L", 0);
    light->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 1)), false);
    group->addDescendantBefore(light, nullptr);
    EXPECT_TRUE(scene.containsActiveLights(nullptr));
    EXPECT_FALSE(scene.containsActiveLights(group));
    EXPECT_FALSE(scene.containsActiveShadowLights(nullptr)) << "a new light casts no shadows";
}

const LightCase kLightCases[] = {
    {"root light", Where::root, true, true, false, true, false},
    {"root light with shadows", Where::root, true, true, true, true, true},
    {"switched-off root light", Where::root, false, true, true, false, false},
    {"root light outside its time", Where::root, true, false, true, false, false},
    {"light in a 3D group", Where::in3DGroup, true, true, true, true, true},
    {"light in a 3D group without shadows", Where::in3DGroup, true, true, false, true, false},
    {"light in a 2D group", Where::in2DGroup, true, true, true, false, false},
    {"light in a flattened 3D group", Where::inFlattened3DGroup, true, true, true, false, false},
    {"light in the asking group", Where::inAskingGroup, true, true, true, false, false},
    {"no light", Where::nowhere, true, true, true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, QVSceneLightsTest, ::testing::ValuesIn(kLightCases),
                         [](const ::testing::TestParamInfo<LightCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
