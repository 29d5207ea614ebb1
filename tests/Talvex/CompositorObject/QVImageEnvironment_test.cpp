/*
 * Builds image and gradient environments, alone, copied, assigned or placed in a scene, and reads
 * back what they did to their own channels, time extent and geode. Nodes come from the shared
 * generator kit, and Project supplies a scene of known length for them to join. Whether something
 * counts as hidden rests mostly on unused(), while things that should stay visible are mostly
 * tested against kQVChannelFlagHidden. Several tests put a plain generator through the same steps,
 * so that a result can be pinned on the environment and not on behaviour common to elements.
 */
#include <Talvex/CompositorObject/QVImageEnvironment.h>

#include "GeneratorTestKit.h"

#include <Talvex/CompositorObject/QVGradientEnvironment.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxGenerator.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGradientSphere.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

#include <gtest/gtest.h>

#include <memory>

using namespace gentest;

namespace {

// A project of `seconds` at 30 frames a second.
struct Project {
    QVScene scene{nullptr};
    // The settings store the duration in frames, not seconds: Project(10) stores 300 frames at 30
    // a second.
    explicit Project(int seconds)
    {
        scene.getSettings().frameRate = 30;
        scene.getSettings().duration = static_cast<std::uint32_t>(seconds * 30);
    }
    // Worked out from the settings just as stored: 300 frames of 1/30 s give 10 s. The tests
    // compare it with CMTimeCompare, so the two times may have different timescales and still
    // match.
    CMTime length() const
    {
        return CMTimeMultiply(scene.getSettings().getFrameDuration(), int(scene.getSettings().duration));
    }
};

// The caller owns the node. The tests that use this helper join it with didAddToScene or setScene
// and a raw scene pointer, and declare the Project first where the node outlives the call, so the
// node is destroyed before the scene.
std::unique_ptr<QVGradientEnvironment> newGradientEnvironment(const char* name = "Sky")
{
    return std::unique_ptr<QVGradientEnvironment>(make<QVGradientEnvironment>(kGradientEnvironmentClass, name));
}

// Both bits of the mask must be set, hence the comparison with the mask and not with zero. A
// channel carrying one of the two bits gives false, so EXPECT_FALSE(unused(...)) is a weaker
// statement than a test of the hidden flag alone.
bool unused(const QVChannelBase& channel) { return (channel.getFlags() & 0x8002) == 0x8002; }

TEST(QVImageEnvironment, ANewEnvironmentLastsTheWholeProjectAndShowsOnlyItsRotation)
{
    Project project(10);
    auto environment = newGradientEnvironment();
    // Called directly, without inserting the node into the scene's tree, so only the node's own
    // reaction to joining is under test.
    environment->didAddToScene(&project.scene);
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().duration, project.length()), 0);
    EXPECT_TRUE(environment->isTimeExtentSet());
    EXPECT_TRUE(unused(environment->getPositionChannel()));
    EXPECT_TRUE(unused(environment->getScaleChannel()));
    EXPECT_TRUE(unused(environment->getShearChannel()));
    EXPECT_TRUE(unused(environment->getAnchorPointChannel()));
    EXPECT_FALSE(environment->getRotationChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(environment->getWidthChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(environment->getHeightChannel().testFlag(kQVChannelFlagHidden));
    EXPECT_TRUE(environment->getPixelAspectRatioChannel().testFlag(kQVChannelFlagHidden));

    // The second time the extent is the user's.
    environment->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(3, 1)));
    // The extent is now 3 s in a 10 s project. If joining filled in the extent every time, this
    // second call would put it back to 10 s and lose the edit.
    environment->didAddToScene(&project.scene);
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().duration, CMTimeMake(3, 1)), 0);
}

// The element's option folders an environment hides and the ones it keeps,
// for a new environment of each class, its copy and an assigned one. The
// image environment hides them again after any assignment (here from a plain
// generator, whose folders are all shown); the gradient environment takes the
// element's assignment only, so its hidden folders come from its source.
TEST(QVImageEnvironment, EveryEnvironmentHidesTheElementsOptionFoldersAndKeepsBlendingAndShadows)
{
    // The plain generator is the source for the image environment's assignment because its
    // reflection folder is visible. A hidden folder after that assignment can then only be the
    // target's own doing, and the ASSERT below guards this premise.
    std::unique_ptr<QVSceneNode> plain(makeNode(kImageGeneratorClass, "Plain"));
    std::unique_ptr<QVSceneNode> otherGradient(makeNode(kGradientEnvironmentClass, "Noon"));
    ASSERT_FALSE(unused(dynamic_cast<QVElement&>(*plain).getReflectionFolder())) << "a generator shows its reflection";
    // assignedFrom is borrowed: the two source nodes above own the objects and outlive the loop.
    struct Case {
        const char* name;
        KWUUID classID;
        const QVSceneNode* assignedFrom;
    };
    for (const Case& c : {Case{"ImageEnvironment", kImageEnvironmentClass, plain.get()},
                          Case{"GradientEnvironment", kGradientEnvironmentClass, otherGradient.get()}}) {
        std::unique_ptr<QVSceneNode> made(makeNode(c.classID, "Sky"));
        auto* environment = dynamic_cast<QVImageEnvironment*>(made.get());
        ASSERT_NE(environment, nullptr) << c.name;
        // The copy is a separate road from construction and assignment. All three nodes then go
        // through the same checks, so a class that hides its folders on one road alone fails with
        // its name in the message.
        std::unique_ptr<QVSceneNode> copied(copyNode(environment, 0));
        auto* copy = dynamic_cast<QVImageEnvironment*>(copied.get());
        ASSERT_NE(copy, nullptr) << c.name;
        std::unique_ptr<QVSceneNode> assignedNode(makeNode(c.classID, "Dusk"));
        auto* assigned = dynamic_cast<QVImageEnvironment*>(assignedNode.get());
        ASSERT_NE(assigned, nullptr) << c.name;
        *assigned = *c.assignedFrom;
        for (QVImageEnvironment* node : {environment, copy, assigned}) {
            const std::string where = std::string(c.name) + " " + node->getName().toUTF8();
            EXPECT_TRUE(unused(node->getReflectionFolder())) << where << ": reflection";
            EXPECT_TRUE(unused(node->getLightingFolder())) << where << ": lighting";
            EXPECT_TRUE(unused(node->getDropShadowFolder())) << where << ": drop shadow";
            EXPECT_TRUE(unused(node->getFourCornerChannel())) << where << ": four corner";
            EXPECT_TRUE(unused(node->getCropChannel())) << where << ": crop";
            // For these three the hidden flag alone is tested, because unused() would also be
            // false for a folder that carries just that flag.
            EXPECT_FALSE(node->getBlendingFolder().testFlag(kQVChannelFlagHidden)) << where << ": blending";
            EXPECT_FALSE(node->getElementShadowsFolder().testFlag(kQVChannelFlagHidden)) << where << ": shadows";
            EXPECT_FALSE(node->getRotationChannel().testFlag(kQVChannelFlagHidden)) << where << ": rotation";
            // The hidden state is the default one, so a reset keeps it.
            node->getReflectionFolder().resetToDefault();
            EXPECT_TRUE(unused(node->getReflectionFolder())) << where << ": reflection after a reset";
        }
    }
}

// Placed in a project, at its root or in a 3D group (where an element's
// reflection and lighting are shown), an environment keeps the element's
// option folders hidden; the group's lights still reach its shadow folder.
TEST(QVImageEnvironment, APlacedEnvironmentKeepsTheElementsOptionFoldersHidden)
{
    for (const bool inGroup : {false, true}) {
        SCOPED_TRACE(inGroup ? "in a 3D group" : "at the root");
        // Each round gets a fresh project and fresh nodes, so the flags set at the root cannot
        // carry over into the group round.
        Project project(10);
        auto* environment = dynamic_cast<QVImageEnvironment*>(makeNode(kGradientEnvironmentClass, "Sky"));
        ASSERT_NE(environment, nullptr);
        auto* plain = dynamic_cast<QVElement*>(makeNode(kImageGeneratorClass, "Plain"));
        ASSERT_NE(plain, nullptr);
        if (inGroup) {
            auto* group = dynamic_cast<QVGroup*>(makeNode(kGroupClass, "Group"));
            ASSERT_NE(group, nullptr);
            project.scene.addRootNodeBefore(group, nullptr);
            // The group becomes 3D before the two nodes go in, so they join a parent that already
            // shows reflection and lighting. The ASSERT on the plain element proves the parent has
            // that effect; otherwise the environment's hidden folders would say nothing about this
            // case.
            group->setDimensionType(QVGroup::kDimension3D, false);
            group->addDescendantAfter(environment, nullptr);
            group->addDescendantAfter(plain, nullptr);
            ASSERT_FALSE(plain->getReflectionFolder().testFlag(kQVChannelFlagHidden))
                << "a plain element shows its reflection here";
        } else {
            project.scene.addRootNodeBefore(environment, nullptr);
            project.scene.addRootNodeBefore(plain, nullptr);
        }
        // The result is ignored here since this first call may still have something to change. It
        // settles the flags, so that the two calls at the end of the loop can be expected to
        // report no change.
        environment->updateHiddenChannels(false);
        EXPECT_TRUE(unused(environment->getReflectionFolder()));
        EXPECT_TRUE(unused(environment->getLightingFolder()));
        EXPECT_TRUE(unused(environment->getDropShadowFolder()));
        EXPECT_TRUE(unused(environment->getFourCornerChannel()));
        EXPECT_TRUE(unused(environment->getCropChannel()));
        EXPECT_FALSE(environment->getRotationChannel().testFlag(kQVChannelFlagHidden));
        // Compared with the plain neighbour and not with a fixed value, since the rule depends on
        // the parent and the loop runs with two different ones.
        EXPECT_EQ(environment->getElementShadowsFolder().testFlag(kQVChannelFlagHidden),
                  plain->getElementShadowsFolder().testFlag(kQVChannelFlagHidden))
            << "the shadow folder follows the element's rule";
        // False means no flag was altered. An environment that let the element's rule show a
        // folder and then hid it again, counting that as a change, would return true here.
        EXPECT_FALSE(environment->setLightChannels()) << "nothing left to change";
        EXPECT_FALSE(environment->updateHiddenChannels(false)) << "nothing left to change";
    }
}

TEST(QVImageEnvironment, ZeroDurationGivesTheProjectsFullDuration)
{
    Project project(10);
    auto environment = newGradientEnvironment();
    // The scene has to be set first: a zero duration is replaced by the project's length, which is
    // looked up there.
    environment->setScene(&project.scene);
    environment->setTimeOffsetAndDuration(CMTimeMake(1, 1), kCMTimeZero);
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().duration, project.length()), 0);
    // Only the duration is replaced. The start stays at 1 s, so the extent runs from 1 s to 11 s,
    // past the end of the 10 s project, and is not clipped.
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().start, CMTimeMake(1, 1)), 0);
    // Detaches the node while the scene is still alive.
    environment->setScene(nullptr);
}

TEST(QVImageEnvironment, NeverLitNoBoundsNeverVarying)
{
    auto environment = newGradientEnvironment();
    EXPECT_FALSE(environment->isLit(QVRenderParams()));
    EXPECT_FALSE(environment->variesOverTime());
    EXPECT_FALSE(environment->hasDescendants());
    EXPECT_FALSE(environment->isPluginMissing(nullptr));
    QVRenderState state;
    // The rectangle is filled with distinct values because the call leaves part of it alone: x and
    // y stay 5 and 6, while width and height become -1, which stands for no bounds. A caller must
    // therefore not read the origin as a result.
    KWRect<double> bounds(5, 6, 7, 8);
    environment->getOriginalBounds(bounds, state);
    EXPECT_EQ(bounds, KWRect<double>(5, 6, -1, -1));
    EXPECT_FALSE(environment->shouldDepthClip());
    EXPECT_TRUE(environment->doesTransformFromLocalToScreenSpace());
    EXPECT_FALSE(QVGradientEnvironment::isLocalized());
}

TEST(QVImageEnvironment, TwoFoldersWithIDOneStayApartThroughRenameAndCopy)
{
    auto environment = newGradientEnvironment("Sky");
    QVChannelFolder& objects = environment->getObjectFolder();
    // Both folders carry ID 1, so the second argument picks between them by position: 0 is the
    // first child with that ID and 1 the next. The order in which the folders are added is thus
    // part of what must be kept.
    EXPECT_EQ(objects.getChildWithID(1, 0), &environment->getGeneratorFolder());
    EXPECT_EQ(objects.getChildWithID(1, 1), &environment->getEnvironmentFolder());

    // The new name goes to the environment folder alone. In a plain generator the same call
    // renames the generator folder, which here keeps the name given at construction.
    environment->setName(KWString("Dusk"));
    EXPECT_EQ(environment->getEnvironmentFolder().getName(), KWString("Dusk"));
    EXPECT_EQ(environment->getGeneratorFolder().getName(), KWString("Sky")) << "the generator folder keeps its name";

    Project project(10);
    // Joining sets the time extent before the copy is made. The copy itself never joins a scene,
    // so its isTimeExtentSet() below can only come from the source.
    environment->didAddToScene(&project.scene);
    std::unique_ptr<QVSceneNode> copy(copyNode(environment.get(), 0));
    auto* other = dynamic_cast<QVGradientEnvironment*>(copy.get());
    ASSERT_NE(other, nullptr);
    // Equal counts show that the copy did not end up with both the folders its constructor makes
    // and those cloned from the source.
    EXPECT_EQ(other->getObjectFolder().getNumberOfChildren(), objects.getNumberOfChildren());
    // Compared with the copy's own getters: its cached folders must be children of its own object
    // folder and not still those of the source.
    EXPECT_EQ(other->getObjectFolder().getChildWithID(1, 0), &other->getGeneratorFolder());
    EXPECT_EQ(other->getObjectFolder().getChildWithID(1, 1), &other->getEnvironmentFolder());
    EXPECT_EQ(other->getEnvironmentFolder().getName(), KWString("Dusk"));
    EXPECT_TRUE(other->isTimeExtentSet()) << "copied from a placed environment";
    EXPECT_TRUE(unused(other->getPositionChannel()));
}

TEST(QVImageEnvironment, GeodeIsFarAwayAndUnlit)
{
    auto environment = newGradientEnvironment();
    std::unique_ptr<QVImageGenerator> generator(make<QVImageGenerator>(kImageGeneratorClass, "Plain"));
    QVRenderParams params;
    QVRenderGraphState state;
    struct Case {
        QVImageGenerator* node;
        bool farAway;
    };
    for (const Case& c : {Case{environment.get(), true}, Case{generator.get(), false}}) {
        KWPtr<VxImageSource> source = c.node->makeRenderImageSource(params, state, false);
        // The gradient environment draws its own sphere; a plain generator
        // renders through the generator source.
        if (c.farAway)
            ASSERT_NE(dynamic_cast<VxGradientSphere*>(source.get()), nullptr);
        else
            ASSERT_NE(dynamic_cast<QVVxGenerator*>(source.get()), nullptr);
        // A new geode for each node, so farAway reflects this one call to setGeodeProperties. The
        // plain generator's false shows that the flag is not simply on by default.
        VxGeode geode(source);
        c.node->setGeodeProperties(params, state, geode);
        EXPECT_EQ(geode.farAway, c.farAway);
    }
    // Through the element's render graph: one geode, far away, not lit.
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    environment->buildRenderGraph(params, builder, state);
    int geodes = 0;
    // Only direct children of the root are looked at. A geode placed inside a nested group would
    // leave the count at 0 and fail the check after the loop.
    for (int i = 0; i < root->children().count(); ++i)
        if (auto* geode = dynamic_cast<VxGeode*>(root->children()[i].get())) {
            ++geodes;
            EXPECT_TRUE(geode->farAway);
            EXPECT_FALSE(geode->isLit());
        }
    EXPECT_EQ(geodes, 1);
}

} // namespace
