/*
 * Checks that a group built from a camera, a light set and a pixel size prepares its own renderer,
 * and that a lights-only copy gets a separate renderer with equal settings. Two helpers supply the
 * camera and lights, with distinctive values that the tests then look for in the renderer. The
 * group hands out its renderer and a geode textured with it, and neither counts as a child.
 */
#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cstring>

namespace vxequirect_test {

KWPtr<const VxCamera> equirectViewingCamera()
{
    KWPtr<VxSimpleCamera> c = KWMakePtr<VxSimpleCamera>();
    c->setAngleOfView(70);
    c->setPixelAspectRatio(2);
    c->setTranslation(KWVector3<double>(1, 2, 3));
    return KWPtr<const VxCamera>(c);
}

VxLightSet equirectTwoLights()
{
    VxLightSet lights;
    lights.add(VxLight());
    lights.add(VxLight());
    // Set by hand, so the flag has to travel with the light set and cannot be worked out from the
    // two default lights.
    lights.hasDisabledLights = true;
    return lights;
}

} // namespace vxequirect_test
using namespace vxequirect_test;

TEST(Vx3DGroupForEquirect, setsUpItsRendererWithCopies)
{
    KWPtr<const VxCamera> camera = equirectViewingCamera();
    Vx3DGroupForEquirect g(camera, equirectTwoLights(), 4096, 2048);
    const KWPtr<VxRenderer>& r = g.getRenderer();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isRenderingToEquirect());
    EXPECT_EQ(r->getEquirectWidth(), 4096);
    EXPECT_EQ(r->getEquirectHeight(), 2048);
    EXPECT_EQ(r->getLightSet().count(), 2);
    EXPECT_TRUE(r->getLightSet().hasDisabledLights);
    ASSERT_TRUE(r->getCamera());
    EXPECT_NE(r->getCamera().get(), camera.get()); // copied, not shared
    EXPECT_EQ(r->getCamera()->getAngleOfView(), 70.0);
    EXPECT_EQ(r->getCamera()->getPixelAspectRatio(), 2.0);
    KWPtr<VxGroup> scene;
    scene = r->getScene();
    // The scene exists from construction but is empty; filling it is left to later code.
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->layerOrder());
    EXPECT_EQ(scene->numChildren(), 0);
    ASSERT_TRUE(g.getGeode());
    EXPECT_EQ(g.getGeode()->texture(), KWPtr<VxImageSource>(r));
    EXPECT_STREQ(g.className(), "Vx3DGroupForEquirect");
    EXPECT_EQ(g.numChildren(), 0);
}

TEST(Vx3DGroupForEquirect, lightOnlyCopies)
{
    KWPtr<Vx3DGroupForEquirect> g = KWMakePtr<Vx3DGroupForEquirect>(equirectViewingCamera(), equirectTwoLights(), 4096, 2048);
    g->name = "equirect";
    KWPtr<VxSceneObject> light(KWMakePtr<VxLight>());
    g->addChild(light);
    // A child that is not a light, which both copies must drop: each ends with one child out of
    // two.
    g->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxGroup>()));

    KWPtr<VxGroup> first = g->createCopyWithJustLights(true);
    KWPtr<Vx3DGroupForEquirect> copy;
    // The copy comes back typed as a plain group. The check after this assignment stops the test
    // before a null pointer is used if the object is of another class.
    copy = first;
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->name.c_str(), "equirect");
    ASSERT_EQ(copy->numChildren(), 1);
    // The light itself is shared, as the pointers are equal, whereas the renderer is a new object.
    EXPECT_EQ(copy->child(0), light);
    EXPECT_NE(copy->getRenderer(), g->getRenderer());
    EXPECT_EQ(copy->getRenderer()->getEquirectWidth(), 4096);
    EXPECT_EQ(copy->getRenderer()->getEquirectHeight(), 2048);
    EXPECT_EQ(copy->getRenderer()->getLightSet().count(), 2);
    EXPECT_EQ(copy->getRenderer()->getCamera()->getAngleOfView(), 70.0);
    EXPECT_EQ(copy->getRenderer()->getCamera()->getPixelAspectRatio(), 2.0);

    // With false the result loses the derived class and with it the renderer, but still keeps the
    // light.
    KWPtr<VxGroup> plain = g->createCopyWithJustLights(false);
    EXPECT_STREQ(plain->className(), "VxGroup");
    EXPECT_EQ(plain->numChildren(), 1);
}

TEST(Vx3DGroupForEquirect, needsACamera)
{
    EXPECT_THROW(Vx3DGroupForEquirect(KWPtr<const VxCamera>(), VxLightSet(), 16, 8), KWNullPointerException);
}
