// The gradient environment's own image: its gradient channel, the vector a
// new environment gets when placed, the gradient sphere it renders through,
// and its channel in project files.

#include "../Document/ProjectFileFixture.h"
#include "GeneratorTestKit.h"

#include <Talvex/CompositorObject/QVGradientEnvironment.h>

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGradientSphere.h>
#include <Vantrix/VxNbGradientSphere.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qvgradientenvironment_test {

// The gradient's points are set in degrees while the sphere's angles are compared in radians, so
// expected values are written as fractions of this: 45 degrees is kPi / 4, 10 degrees is kPi / 18.
constexpr double kPi = std::numbers::pi;

// Walks the built-in factory rows for a matching name, so the tests need no class IDs of their
// own. An unknown name records a failure without stopping the test and gives a default KWUUID.
KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

// Makes environments through the application's own factory, then lets a test look at them from two
// sides: expectPoint reads the channel's points, sphereOf reads what the render source made of
// them. The base fixture supplies the application and the save and read used for project files.
class QVGradientEnvironmentTest : public doctest::ProjectFileFixture {
protected:
    QVGradientEnvironmentTest() : ProjectFileFixture("qvgradientenv") {}

    // The caller takes charge of the returned node: a test either wraps it in a unique_ptr or adds
    // it to a layer.
    QVGradientEnvironment* makeEnvironment(const char* name)
    {
        auto* node = dynamic_cast<QVGradientEnvironment*>(
            _app.createSceneNode(classOf("QVGradientEnvironment_Factory"), KWString(name), 0));
        EXPECT_NE(node, nullptr);
        return node;
    }

    // Reads at time zero, the time at which the tests write. The comparison is exact, which suits
    // values such as 12.5 or -33.25 that a double holds without rounding.
    static void expectPoint(QVChannel2D& point, double x, double y, const char* what)
    {
        double px = 0, py = 0;
        point.getValue(kCMTimeZero, px, py);
        EXPECT_EQ(px, x) << what;
        EXPECT_EQ(py, y) << what;
    }

    /// The environment's image source (kept alive by `keep`) as a sphere.
    static VxGradientSphere* sphereOf(QVGradientEnvironment& environment, KWPtr<VxImageSource>& keep)
    {
        QVRenderParams params;
        params.setWorkingColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        QVRenderGraphState state;
        keep = environment.makeRenderImageSource(params, state, false);
        // The cast gives a plain pointer that holds no reference, so it must not be used after
        // `keep` is released or given another source.
        auto* sphere = dynamic_cast<VxGradientSphere*>(keep.get());
        EXPECT_NE(sphere, nullptr);
        return sphere;
    }
};

} // namespace qvgradientenvironment_test

using namespace qvgradientenvironment_test;

TEST_F(QVGradientEnvironmentTest, ChannelAndPlacedDefaults)
{
    std::unique_ptr<QVGradientEnvironment> environment(makeEnvironment("Sky"));
    QVChannelGradientPositioned& gradient = environment->getGradientChannel();
    EXPECT_EQ(gradient.getID(), 310u);
    EXPECT_EQ(gradient.getName(), KWString("Gradient Environment"));
    EXPECT_EQ(gradient.getParent(), &environment->getGeneratorFolder());
    EXPECT_TRUE(gradient.testFoldFlag(4));
    EXPECT_EQ(gradient.getGradientType(kCMTimeZero), 0);
    expectPoint(gradient.getEndChannel(), 0, 100, "the channel's own end point before placing");

    QVScene scene(nullptr);
    scene.getSettings().frameRate = 30;
    scene.getSettings().duration = 300;
    // The hook is called directly, without adding the node to the scene's tree, so the unique_ptr
    // keeps ownership. This first call replaces the channel's own end point (0, 100) with (0,
    // -10).
    environment->didAddToScene(&scene);
    expectPoint(gradient.getStartChannel(), 0, 10, "new: start");
    expectPoint(gradient.getEndChannel(), 0, -10, "new: end");

    // Placed again after the user moved the points: they stay.
    gradient.getStartChannel().getX().setValue(kCMTimeZero, 20, false);
    // Just the start's x was moved, so (20, 10) shows that the second call did not write (0, 10)
    // again.
    environment->didAddToScene(&scene);
    expectPoint(gradient.getStartChannel(), 20, 10, "placed again");

    // A copy of a placed environment keeps its points.
    std::unique_ptr<QVSceneNode> copied(gentest::copyNode(environment.get(), 0));
    auto* copy = dynamic_cast<QVGradientEnvironment*>(copied.get());
    ASSERT_NE(copy, nullptr);
    // This is the first placing of the copy itself. It must not be taken for a new environment, or
    // the start would go back to (0, 10).
    copy->didAddToScene(&scene);
    expectPoint(copy->getGradientChannel().getStartChannel(), 20, 10, "copy");
    // The copied channel has to hang in the copy's own folder, not in that of the environment it
    // was copied from.
    EXPECT_EQ(copy->getGradientChannel().getParent(), &copy->getGeneratorFolder());
}

TEST_F(QVGradientEnvironmentTest, SphereFromTypeAndPointsInDegrees)
{
    std::unique_ptr<QVGradientEnvironment> environment(makeEnvironment("Sky"));
    QVChannelGradientPositioned& gradient = environment->getGradientChannel();
    // Type 1 is the radial gradient: the start point gives the direction of the centre and the
    // end's x the angular radius. With start x 30 and end x 45 the end angle is 45 degrees, not
    // the 15 between the two. The end's y still holds the channel's own 100 and has no part in the
    // expected angle.
    gradient.getTypeChannel().setValue(kCMTimeZero, 1, false);
    gradient.getStartChannel().getX().setValue(kCMTimeZero, 30, false);
    gradient.getStartChannel().getY().setValue(kCMTimeZero, 0, false);
    gradient.getEndChannel().getX().setValue(kCMTimeZero, 45, false);
    KWPtr<VxImageSource> keepRadial;
    VxGradientSphere* radial = sphereOf(*environment, keepRadial);
    ASSERT_TRUE(radial);
    const KWVector3<double> centre = VxGradientSphere::sphereDirection(KWVector2<double>(kPi / 6, 0));
    EXPECT_NEAR(radial->axis.x, centre.x, 1e-12);
    EXPECT_NEAR(radial->axis.z, centre.z, 1e-12);
    EXPECT_EQ(radial->startAngle, 0.0);
    EXPECT_NEAR(radial->endAngle, kPi / 4, 1e-12);
    EXPECT_TRUE(radial->gradient);

    // The same channel is turned into a linear gradient, so both coordinates of each point are
    // written again; otherwise 30, 45 and the end's own y of 100 would remain from the radial
    // case.
    gradient.getTypeChannel().setValue(kCMTimeZero, 0, false);
    gradient.getStartChannel().getX().setValue(kCMTimeZero, 0, false);
    gradient.getStartChannel().getY().setValue(kCMTimeZero, 10, false);
    gradient.getEndChannel().getX().setValue(kCMTimeZero, 0, false);
    gradient.getEndChannel().getY().setValue(kCMTimeZero, -10, false);
    KWPtr<VxImageSource> keepLinear;
    VxGradientSphere* linear = sphereOf(*environment, keepLinear);
    ASSERT_TRUE(linear);
    // The reference needs no gradient node, since just its axis and angles are compared. It
    // receives the points already in radians, which leaves the conversion from degrees to the
    // environment.
    VxGradientSphere expected{NBRef<NBNode>()};
    expected.setLinear(KWVector2<double>(0, kPi / 18), KWVector2<double>(0, -kPi / 18));
    EXPECT_NEAR(linear->axis.y, expected.axis.y, 1e-12);
    EXPECT_NEAR(linear->startAngle, expected.startAngle, 1e-12);
    EXPECT_NEAR(linear->endAngle, expected.endAngle, 1e-12);
}

// The environment's image over a 64 × 48 view looking down −z: a radial
// gradient around the view direction from red to blue over 45°, read from
// the 512-entry row at the angle of each pixel's ray.
TEST_F(QVGradientEnvironmentTest, RadialImageOnTheProcessor)
{
    std::unique_ptr<QVGradientEnvironment> environment(makeEnvironment("Sky"));
    QVChannelGradientPositioned& gradient = environment->getGradientChannel();
    // Red falls as blue rises, so either component alone tells how far along the gradient a pixel
    // was read.
    gradient.setColorStops({{0.0, 1, 0, 0}, {1.0, 0, 0, 1}});
    // The start point is left at the channel's own value. The angles expected below are measured
    // from -z, so they hold only if that start point looks along -z.
    gradient.getTypeChannel().setValue(kCMTimeZero, 1, false);
    gradient.getEndChannel().getX().setValue(kCMTimeZero, 45, false);
    KWPtr<VxImageSource> keep;
    VxGradientSphere* sphere = sphereOf(*environment, keep);
    ASSERT_TRUE(sphere);

    NBRef<VxNbGradientSphere> node = NBMakeRef<VxNbGradientSphere>();
    // Pixel (x, y) looks along ((x − 32) / 40, (y − 24) / 40, −1).
    node->SetParameter(0, 1.0f / 40, 0.0f, 0.0f, -32.0f / 40);
    // These rows carry the fourth column as an offset: at x = 32, y = 24 the first two give 0 and
    // the third gives -1, the middle of the view.
    node->SetParameter(1, 0.0f, 1.0f / 40, 0.0f, -24.0f / 40);
    node->SetParameter(2, 0.0f, 0.0f, 0.0f, -1.0f);
    node->SetParameter(3, float(sphere->axis.x), float(sphere->axis.y), float(sphere->axis.z), 0.0f);
    node->SetParameter(4, float(sphere->startAngle), float(sphere->endAngle), 0.0f, 0.0f);
    node->SetInput(0, sphere->gradient);
    node->SetFilter(0);

    const NBRect rect = NBRectMake4i(0, 0, 64, 48);
    std::vector<NBVec4f> pixels(64 * 48);
    NBRendererOutput out;
    out.node = node.get();
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    // The bitmap is laid over the vector's memory, 64 four-float pixels to a row, so the result is
    // read straight from `pixels`, which has to outlive the rendering.
    out.bitmap = NBMakeRef<NBBitmap>(pixels.data(), sizeof(NBVec4f) * 64, rect, kNBFormatRGBAFloat);
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    ASSERT_EQ(renderer->RenderNode(out), 0);

    struct Point {
        int x, y;
    };
    for (const Point& p : {Point{32, 24}, Point{0, 0}, Point{63, 47}, Point{10, 30}, Point{50, 5}}) {
        // Rays go through pixel centres, hence the added half. Pixel (32, 24) is therefore
        // slightly off the axis, with dx and dy of 0.0125.
        const double dx = (p.x + 0.5 - 32) / 40, dy = (p.y + 0.5 - 24) / 40;
        const double angle = std::acos(1.0 / std::sqrt(dx * dx + dy * dy + 1.0));
        // One whole entry is expected, without blending between neighbours. Pixel (32, 24) has an
        // angle of about 0.0177, which gives 11.5 and so entry 11, red 1 - 11/511. Corner (0, 0)
        // has about 0.7766, which gives entry 506, almost blue.
        const double texel = std::clamp(std::floor(angle / (kPi / 4) * 512), 0.0, 511.0);
        const NBVec4f& v = pixels[std::size_t(p.y * 64 + p.x)];
        EXPECT_NEAR(v.x, 1.0 - texel / 511.0, 1e-5) << p.x << ", " << p.y;
        EXPECT_NEAR(v.z, texel / 511.0, 1e-5) << p.x << ", " << p.y;
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.w, 1.0f);
    }
}

TEST_F(QVGradientEnvironmentTest, GradientChannelComesBackByteForByte)
{
    QVDocument document(false);
    QVScene& scene = *document.getScene();
    auto* layer = dynamic_cast<QVLayer*>(_app.createSceneNode(classOf("QVLayer_Factory"), KWString("Layer"), 0));
    ASSERT_NE(layer, nullptr);
    scene.addRootNodeBefore(layer, nullptr);
    QVGradientEnvironment* environment = makeEnvironment("Sky");
    // The environment is added before its points are edited, because the first placing writes both
    // points. The 10 and the 0 expected at the end of the test come from that placing.
    layer->addDescendantAfter(environment, nullptr);
    QVChannelGradientPositioned& gradient = environment->getGradientChannel();
    // Two stops share position 0.5 to make a hard edge from red to green, so both must survive in
    // this order. Values such as 0.1f have no exact binary form and test that the text keeps
    // enough digits.
    gradient.setColorStops({{0.0, 0.1f, 0.2f, 0.3f}, {0.5, 1, 0, 0}, {0.5, 0, 1, 0}, {1.0, 0.25f, 0.5f, 0.75f}});
    gradient.setOpacityStops({{0.0, 1}, {0.7, 0.125f}});
    gradient.getTypeChannel().setValue(kCMTimeZero, 1, false);
    gradient.getStartChannel().getX().setValue(kCMTimeZero, 12.5, false);
    gradient.getEndChannel().getY().setValue(kCMTimeZero, -33.25, false);

    const std::string first = save(document);
    EXPECT_NE(first.find("colorStops=\""), std::string::npos);
    QVDocument& again = read(first);
    const std::string second = save(again);
    // The gradient channel's element, from its start to the end of its
    // end point.
    auto element = [](const std::string& text) {
        // Cuts from the gradient's opening tag to the first closing tag after the \"End\"
        // parameter opens, which takes in the stops and the points. A missing piece carries npos
        // through the searches and gives an empty string.
        const std::size_t from = text.find("<parameter name=\"Gradient Environment\"");
        const std::size_t to = text.find("</parameter>", text.find("<parameter name=\"End\"", from));
        return from == std::string::npos || to == std::string::npos ? std::string() : text.substr(from, to - from);
    };
    // Two empty cuts would compare equal, so the first must be shown to hold something.
    EXPECT_FALSE(element(first).empty());
    EXPECT_EQ(element(second), element(first));
    EXPECT_EQ(element(save(read(second))), element(second));

    // The lookup by instance ID also requires the ID to survive the file. From here on the local
    // `read` hides the fixture's method of that name.
    auto* read = dynamic_cast<QVGradientEnvironment*>(again.getScene()->getNode(environment->getInstanceID()));
    ASSERT_NE(read, nullptr);
    QVChannelGradientPositioned& back = read->getGradientChannel();
    EXPECT_EQ(back.getColorStops(), gradient.getColorStops());
    EXPECT_EQ(back.getOpacityStops(), gradient.getOpacityStops());
    EXPECT_EQ(back.getGradientType(kCMTimeZero), 1);
    expectPoint(back.getStartChannel(), 12.5, 10, "start read back");
    expectPoint(back.getEndChannel(), 0, -33.25, "end read back");
}
