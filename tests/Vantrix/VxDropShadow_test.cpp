// The drop shadow: support levels, the shadow's colour, the blend order and
// the shadow alone, pulled through a root agent and rendered on the CPU.

#include "VxAgentTestSupport.h"
#include "VxNodeTestSupport.h"

#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxSimpleCamera.h>

namespace {

using namespace vxagenttest;
using vxnodetest::Pixels;
using vxnodetest::px;

struct Shadowed {
    KWPtr<RecordingSource> source{new RecordingSource()};
    KWPtr<VxDropShadow> shadow{new VxDropShadow()};
    Shadowed()
    {
        source->node = box(0, 0, 10, 10); // (0.5, 0.25, 0.125, 1)
        shadow->setInput(source.get());
        shadow->offsetTransform = translation(20, 0);
        shadow->color = KWWorkingColorVector(1.0f, 0.5f, 0.0f, 0.5f);
    }
    Pixels render()
    {
        VxRenderParameters p;
        VxAgent root(p, true);
        NBRef<NBNode> n = root.getNimbrel(shadow.get());
        EXPECT_TRUE(n);
        return vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 40, 10));
    }
};

TEST(VxDropShadow, Levels)
{
    VxDropShadow s;
    VxRenderParameters p;
    EXPECT_EQ(s.pixelTransformSupport(p), 6);
    s.blurRadius = KWVector2<double>(0.5, 0.0);
    EXPECT_EQ(s.pixelTransformSupport(p), 4);
    VxAgent agent(p, true);
    KWRect<double> r;
    EXPECT_THROW(s.getBoundary(agent, &r), KWNullPointerException);
}

TEST(VxDropShadow, ShadowColourAndBlendOrder)
{
    Shadowed s;
    s.shadow->compositeWithSource = false;
    Pixels out = s.render();
    EXPECT_EQ(px(out.at(25, 5)), "(0.5000, 0.2500, 0.0000, 0.2500)"); // (r·a, g·a, b·a, a·a)
    EXPECT_EQ(px(out.at(5, 5)), "(0.0000, 0.0000, 0.0000, 0.0000)");  // the shadow alone

    s.shadow->compositeWithSource = true;
    s.shadow->opacity = 0.5;
    out = s.render();
    EXPECT_EQ(px(out.at(25, 5)), "(0.2500, 0.1250, 0.0000, 0.1250)");
    EXPECT_EQ(px(out.at(5, 5)), "(0.5000, 0.2500, 0.1250, 1.0000)"); // the source in front

    // Overlapping, sourceInput 0 keeps the source in front; 1 puts the
    // shadow in front.
    s.shadow->offsetTransform = translation(5, 0);
    out = s.render();
    EXPECT_EQ(px(out.at(7, 5)), "(0.5000, 0.2500, 0.1250, 1.0000)");
    s.shadow->sourceInput = 1;
    out = s.render();
    const float k = 1.0f - 0.125f;
    EXPECT_NEAR(out.at(7, 5).x, 0.25f + 0.5f * k, 1e-5f) << px(out.at(7, 5));
    EXPECT_NEAR(out.at(7, 5).z, 0.125f * k, 1e-5f);
}

TEST(VxDropShadow, BlurSpreadsTheShadow)
{
    Shadowed s;
    s.shadow->compositeWithSource = false;
    s.shadow->blurRadius = KWVector2<double>(2.0, 2.0);
    const Pixels out = s.render();
    EXPECT_GT(out.at(18, 5).w, 0.0f); // beyond the moved box
    EXPECT_LT(out.at(20, 5).w, 0.25f);
    EXPECT_NEAR(out.at(25, 5).w, 0.25f, 0.01f);
}

TEST(VxDropShadow, AnAnamorphicFilmNarrowsTheOffsetByItsPixelAspect)
{
    // Film-space offsets are meant in square film units: with pixels twice
    // as wide as high, 20 across becomes 10 pixels.
    Shadowed s;
    s.shadow->compositeWithSource = false;
    KWPtr<VxSimpleCamera> camera = KWMakePtr<VxSimpleCamera>();
    camera->setPixelAspectRatio(2.0);
    VxRenderParameters p;
    p.camera = camera.get();
    VxAgent root(p, true);
    NBRef<NBNode> n = root.getNimbrel(s.shadow.get());
    ASSERT_TRUE(n);
    Pixels out = vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 40, 10));
    EXPECT_EQ(px(out.at(15, 5)), "(0.5000, 0.2500, 0.0000, 0.2500)");
    EXPECT_EQ(px(out.at(25, 5)), "(0.0000, 0.0000, 0.0000, 0.0000)");

    // Meant in film space only: in the object's own space it stays 20.
    s.shadow->inFilmSpace = false;
    VxAgent own(p, true);
    n = own.getNimbrel(s.shadow.get());
    ASSERT_TRUE(n);
    out = vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 40, 10));
    EXPECT_EQ(px(out.at(25, 5)), "(0.5000, 0.2500, 0.0000, 0.2500)");
    EXPECT_EQ(px(out.at(15, 5)), "(0.0000, 0.0000, 0.0000, 0.0000)");
}

TEST(VxDropShadow, RenderParametersThatOverrideTheCameraGetTheInputAlone)
{
    // The shadow passes render with the camera overridden: the input's node
    // comes back as it was pulled, no shadow drawn.
    Shadowed s;
    VxRenderParameters p;
    p.overrideRenderCamera = true;
    VxAgent root(p, true);
    NBRef<NBNode> n = root.getNimbrel(s.shadow.get());
    ASSERT_TRUE(n);
    EXPECT_EQ(s.source->pulls, 1);
    EXPECT_EQ(n.get(), s.source->node.get()) << treeText(n.get());
    const Pixels out = vxnodetest::renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 40, 10));
    EXPECT_EQ(px(out.at(5, 5)), "(0.5000, 0.2500, 0.1250, 1.0000)");
    EXPECT_EQ(px(out.at(25, 5)), "(0.0000, 0.0000, 0.0000, 0.0000)");
}

TEST(VxDropShadow, CloneCopiesEveryField)
{
    Shadowed s;
    s.shadow->setPriority(3);
    s.shadow->opacity = 0.25;
    s.shadow->sourceInput = 1;
    KWPtr<VxImageSource> c = s.shadow->clone();
    auto* copy = dynamic_cast<VxDropShadow*>(c.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getInput(), s.source.get());
    EXPECT_EQ(copy->getPriority(), 3);
    EXPECT_EQ(copy->opacity, 0.25);
    EXPECT_EQ(copy->sourceInput, 1);
    EXPECT_EQ(copy->color, s.shadow->color);
}

} // namespace
