#include "ChannelTableSupport.h"

#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <paramlink/QVFactories.h>

#include <memory>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWBox.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<std::string> lightRows(QVLight& light, const std::vector<std::string>& keys)
{
    std::vector<std::string> rows = channeltable::rows(light.getObjectFolder(), keys, false);
    for (QVChannelFolder* folder : {static_cast<QVChannelFolder*>(&light.getSpotFolder()),
                                    static_cast<QVChannelFolder*>(&light.getShadowFolder())})
        for (const std::string& row : channeltable::rows(*folder, keys, false))
            rows.push_back(row);
    return rows;
}

std::vector<std::string> lightFixture(std::vector<std::string>* keys)
{
    return channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR) + "/Talvex/QVLight-channels.txt", keys);
}

} // namespace

TEST(QVLight, ChannelTableMatchesTheFixture)
{
    std::vector<std::string> keys;
    const auto expected = lightFixture(&keys);
    QVLight light(nullptr, "Light", 0);
    channeltable::expectTable(lightRows(light, keys), expected);
}

TEST(QVLight, ACopyHasTheSameTable)
{
    std::vector<std::string> keys;
    const auto expected = lightFixture(&keys);
    QVLight source(nullptr, "Light", 0);
    source.getIntensityChannel().setValue(kCMTimeZero, 2);
    QVLight copy(source, 0);
    channeltable::expectTable(lightRows(copy, keys), expected);
    EXPECT_EQ(copy.getIntensityChannel().getValueAsDouble(kCMTimeZero), 2);
    EXPECT_EQ(copy.getSpotAngleChannel().getParent(), &copy.getSpotFolder());
}

TEST(QVLight, ANewLightIsAPointLightWithShadowsOff)
{
    QVLight light(nullptr, "Light", 0);
    const CMTime t = kCMTimeZero;
    KWVector3<double> p;
    light.getTranslation(&p, t);
    EXPECT_EQ(p.z, 100);
    EXPECT_EQ(light.getTypeChannel().getValueAsInt(t), QVLight::kPoint);
    EXPECT_EQ(light.getIntensityChannel().getValueAsDouble(t), 1);
    EXPECT_EQ(light.getColorChannel().getRed().getValueAsDouble(t), 1);
    EXPECT_EQ(light.getColorChannel().getBlue().getValueAsDouble(t), 1);
    EXPECT_EQ(light.getDiameterMarkerChannel().getValueAsInt(t), 1);
    EXPECT_FALSE(light.getShadowFolder().hasShadows(t));
    EXPECT_FALSE(light.getRootChannel()->testFlag(0x80000));
    EXPECT_TRUE(light.getScaleChannel().testFlag(0x8002));
    EXPECT_FALSE(light.canHaveEffects());

    QVFolderLightShadow& shadow = light.getShadowFolder();
    // A plain channel folder's factory: the element shadow folder's class ID
    // names another class and must never rebuild a light's folder.
    EXPECT_EQ(shadow.getFactory(), QVChannelFolder_Factory::getInstance());
    EXPECT_NE(shadow.getFactory()->getClassID(), QVFolderElementShadows_Factory::kClassID);
    shadow.hasShadows(t, true);
    EXPECT_TRUE(shadow.hasShadows(t));
    EXPECT_EQ(shadow.opacity().getValueAsDouble(t), 1);
    EXPECT_EQ(shadow.opacity().getMax(), 10);
    EXPECT_EQ(shadow.softness().getValueAsDouble(t), 0);
    EXPECT_EQ(shadow.uniformSoftness().getValueAsInt(t), 1);
    EXPECT_EQ(shadow.color().getRed().getValueAsDouble(t), 0);
}

TEST(QVLight, VisibilityFollowsTheType)
{
    QVLight light(nullptr, "Light", 0);
    auto hidden = [](QVChannelBase& c) { return c.testFlag(0x400000); };
    // Stored state of a new light: point.
    EXPECT_TRUE(hidden(light.getSpotFolder()));
    EXPECT_TRUE(hidden(light.getRotationChannel()));
    EXPECT_FALSE(hidden(light.getAttenuationValueChannel()));

    light.refreshChannels(QVLight::kAmbient);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(&light.getTransformFolder()),
                             static_cast<QVChannelBase*>(&light.getAttenuationDistanceChannel()),
                             static_cast<QVChannelBase*>(&light.getAttenuationValueChannel()),
                             static_cast<QVChannelBase*>(&light.getSpotFolder()),
                             static_cast<QVChannelBase*>(&light.getDiameterChannel()),
                             static_cast<QVChannelBase*>(&light.getShadowFolder())})
        EXPECT_TRUE(hidden(*c)) << c->getID();

    light.refreshChannels(QVLight::kSpot);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(&light.getTransformFolder()),
                             static_cast<QVChannelBase*>(&light.getRotationChannel()),
                             static_cast<QVChannelBase*>(&light.getAttenuationValueChannel()),
                             static_cast<QVChannelBase*>(&light.getSpotFolder()),
                             static_cast<QVChannelBase*>(&light.getDiameterChannel()),
                             static_cast<QVChannelBase*>(&light.getShadowFolder())})
        EXPECT_FALSE(hidden(*c)) << c->getID();

    light.refreshChannels(QVLight::kDirectional);
    EXPECT_TRUE(hidden(light.getAttenuationValueChannel()));
    EXPECT_FALSE(hidden(light.getRotationChannel()));

    light.refreshChannels(7);
    EXPECT_TRUE(hidden(light.getShadowFolder()));
    EXPECT_FALSE(hidden(light.getDiameterChannel()));
}

TEST(QVLight, Attenuation)
{
    struct Row { double value; double linear; double quadratic; };
    const Row rows[] = {{0.03, 0.0015, 0.000001125}, {1, 0.05, 0.00165}, {0.2, 0.01, 0.00005}, {0, 0, 0}};
    for (const Row& r : rows) {
        QVLight light(nullptr, "Light", 0);
        light.getAttenuationValueChannel().setValue(kCMTimeZero, r.value);
        const KWVector3<double> a = light.buildAttenuation(kCMTimeZero);
        EXPECT_EQ(a.x, 1) << r.value;
        EXPECT_NEAR(a.y, r.linear, 1e-15) << r.value;
        EXPECT_NEAR(a.z, r.quadratic, 1e-15) << r.value;
    }
}

TEST(QVLight, LegacyIntensityConversion)
{
    struct Row { double in; double out; };
    const Row rows[] = {{0.5, 0.217637640824031}, {2, 2.049787068367864}, {1, 1}, {0, 0}};
    for (const Row& r : rows)
        EXPECT_NEAR(QVLight::convertLegacyIntensity(r.in), r.out, 1e-14) << r.in;
}

TEST(QVLight, VolumesAndBoundsByType)
{
    struct Row { int type; double x0, z0, z1; };
    const Row rows[] = {{1, -20, -40, 0}, {2, -20, -20, 20}, {3, -25, -25, 0}, {0, 0, 0, 0}};
    for (const Row& r : rows) {
        QVLight light(nullptr, "Light", 0);
        light.getTypeChannel().setValue(kCMTimeZero, r.type);
        KWBox<double> box;
        light.getLocalVolume(box, QVRenderState(kCMTimeZero));
        EXPECT_EQ(box.minX, r.x0) << r.type;
        EXPECT_EQ(box.minZ, r.z0) << r.type;
        EXPECT_EQ(box.maxZ, r.z1) << r.type;
    }
}

TEST(QVLight, DraggingFollowsThePlaneFacingTheCamera)
{
    QVLight light(nullptr, "Light", 0);
    light.setTranslation(0, 0, -500, kCMTimeZero);
    VxSimpleCamera camera;
    camera.setCameraModel(kCameraModelViewpoint);
    const QVRenderState state(kCMTimeZero);
    // No move, no translation.
    KWVector3<double> d = light.calcTranslationRelativeToCamera({0, 0, 0}, {0, 0, 0}, &camera, state);
    EXPECT_NEAR(d.x, 0, 1e-9);
    EXPECT_NEAR(d.z, 0, 1e-9);
    // A move stays in the plane facing the camera.
    d = light.calcTranslationRelativeToCamera({0, 0, 0}, {0.1, 0, 0}, &camera, state);
    EXPECT_GT(std::abs(d.x), 0);
    EXPECT_NEAR(d.z, 0, 1e-6);
}

TEST(QVLight, ARayMissingTheDragPlaneMovesNothing)
{
    // The light stands behind the camera: the current ray never meets the
    // plane through it.
    QVLight light(nullptr, "Light", 0);
    light.setTranslation(0, 0, 500, kCMTimeZero);
    VxSimpleCamera camera;
    camera.setCameraModel(kCameraModelViewpoint);
    const KWVector3<double> d =
        light.calcTranslationRelativeToCamera({0, 0, 0}, {0.3, 0.2, 0}, &camera, QVRenderState(kCMTimeZero));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.z, 0);
}

TEST(QVLight, CreateGoesThroughTheLightFactory)
{
    EXPECT_EQ(QVLight::create("Light", 0), nullptr); // no application
    QVApplication app;
    app.factories = &QVFactories::getInstance();
    registerBuiltInFactories(*app.factories);
    theApp = &app;
    std::unique_ptr<QVLight> light(QVLight::create("Key Light", 0));
    theApp = nullptr;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getName().toUTF8(), "Key Light");
    EXPECT_EQ(light->getTypeChannel().getValueAsInt(kCMTimeZero), QVLight::kPoint);
}
