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
    explicit Project(int seconds)
    {
        scene.getSettings().frameRate = 30;
        scene.getSettings().duration = static_cast<std::uint32_t>(seconds * 30);
    }
    CMTime length() const
    {
        return CMTimeMultiply(scene.getSettings().getFrameDuration(), int(scene.getSettings().duration));
    }
};

std::unique_ptr<QVGradientEnvironment> newGradientEnvironment(const char* name = "Sky")
{
    return std::unique_ptr<QVGradientEnvironment>(make<QVGradientEnvironment>(kGradientEnvironmentClass, name));
}

bool unused(const QVChannelBase& channel) { return (channel.getFlags() & 0x8002) == 0x8002; }

TEST(QVImageEnvironment, ANewEnvironmentLastsTheWholeProjectAndShowsOnlyItsRotation)
{
    Project project(10);
    auto environment = newGradientEnvironment();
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
    environment->didAddToScene(&project.scene);
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().duration, CMTimeMake(3, 1)), 0);
}

TEST(QVImageEnvironment, ZeroDurationGivesTheProjectsFullDuration)
{
    Project project(10);
    auto environment = newGradientEnvironment();
    environment->setScene(&project.scene);
    environment->setTimeOffsetAndDuration(CMTimeMake(1, 1), kCMTimeZero);
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().duration, project.length()), 0);
    EXPECT_EQ(CMTimeCompare(environment->getTimeExtent().start, CMTimeMake(1, 1)), 0);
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
    EXPECT_EQ(objects.getChildWithID(1, 0), &environment->getGeneratorFolder());
    EXPECT_EQ(objects.getChildWithID(1, 1), &environment->getEnvironmentFolder());

    environment->setName(KWString("Dusk"));
    EXPECT_EQ(environment->getEnvironmentFolder().getName(), KWString("Dusk"));
    EXPECT_EQ(environment->getGeneratorFolder().getName(), KWString("Sky")) << "the generator folder keeps its name";

    Project project(10);
    environment->didAddToScene(&project.scene);
    std::unique_ptr<QVSceneNode> copy(copyNode(environment.get(), 0));
    auto* other = dynamic_cast<QVGradientEnvironment*>(copy.get());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getObjectFolder().getNumberOfChildren(), objects.getNumberOfChildren());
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
        VxGeode geode(source);
        c.node->setGeodeProperties(params, state, geode);
        EXPECT_EQ(geode.farAway, c.farAway);
    }
    // Through the element's render graph: one geode, far away, not lit.
    KWPtr<VxGroup> root(new VxGroup());
    VxGraphBuilder builder(root, VxAASettings());
    environment->buildRenderGraph(params, builder, state);
    int geodes = 0;
    for (int i = 0; i < root->children().count(); ++i)
        if (auto* geode = dynamic_cast<VxGeode*>(root->children()[i].get())) {
            ++geodes;
            EXPECT_TRUE(geode->farAway);
            EXPECT_FALSE(geode->isLit());
        }
    EXPECT_EQ(geodes, 1);
}

} // namespace
