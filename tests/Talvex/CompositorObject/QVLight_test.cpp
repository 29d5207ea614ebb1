/*
 * Tests a compositor light from its channels to what the renderer receives. Values set on the
 * channels come back clamped, hidden by light type or turned into attenuation, radius, bounds and
 * shadow terms through buildVxLight and its helpers. Further tests cover copying, dragging,
 * creation through the factory, reading older files, concurrent reads and the timing of render.
 * The application pointer, the profiler and the animate switch outlive a single test, so the tests
 * that change them put them back before they end.
 */
#include "ChannelTableSupport.h"

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <paramlink/QVFactories.h>

#include <memory>
#include <Talvex/CompositorObject/QVScene.h>
#include <kernwell/KWRenderModel.h>
#include <paramlink/QVCurve.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWBox.h>

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Builds one flat table from three folders: the object folder's rows come first, then the spot
// folder's, then the shadow folder's. The fixture file must list its rows in that same order. The
// keys choose what is read for each channel and come from the fixture.
std::vector<std::string> lightRows(QVLight& light, const std::vector<std::string>& keys)
{
    std::vector<std::string> rows = channeltable::rows(light.getObjectFolder(), keys, false);
    // The two folders have different types, and a braced list in a range-for needs a single
    // element type, hence the casts to the common base pointer.
    for (QVChannelFolder* folder : {static_cast<QVChannelFolder*>(&light.getSpotFolder()),
                                    static_cast<QVChannelFolder*>(&light.getShadowFolder())})
        for (const std::string& row : channeltable::rows(*folder, keys, false))
            rows.push_back(row);
    return rows;
}

// Returns the expected rows and fills keys as a second result. Call it before lightRows, which
// needs those keys to produce comparable rows.
std::vector<std::string> lightFixture(std::vector<std::string>* keys)
{
    return channeltable::fixture(std::string(PLEXA_TEST_DATA_DIR "/Talvex/QVLight-channels.txt"), keys);
}

} // namespace

TEST(QVLight, ChannelTableMatchesTheFixture)
{
    std::vector<std::string> keys;
    const auto expected = lightFixture(&keys);
    QVLight light(nullptr, "Light", 0);
    channeltable::expectTable(lightRows(light, keys), expected);
}

// Copying must rebuild the whole channel structure, carry over edited values and hang the channels
// under the copy's own folders.
TEST(QVLight, ACopyHasTheSameTable)
{
    std::vector<std::string> keys;
    const auto expected = lightFixture(&keys);
    QVLight source(nullptr, "Light", 0);
    // A new light has intensity 1, so setting 2 before the copy lets the later check tell a copied
    // value from a default one.
    source.getIntensityChannel().setValue(kCMTimeZero, 2);
    QVLight copy(source, 0);
    channeltable::expectTable(lightRows(copy, keys), expected);
    EXPECT_EQ(copy.getIntensityChannel().getValueAsDouble(kCMTimeZero), 2);
    // A member-wise copy could leave the channel pointing at the source's folder. The parent must
    // be the folder inside the copy, or it would dangle once the source is gone.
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
    // With a second argument hasShadows sets the switch, with the time alone it reads it. The
    // shadow values checked below are the defaults a user meets on first turning shadows on.
    shadow.hasShadows(t, true);
    EXPECT_TRUE(shadow.hasShadows(t));
    EXPECT_EQ(shadow.opacity().getValueAsDouble(t), 1);
    EXPECT_EQ(shadow.opacity().getMax(), 10);
    EXPECT_EQ(shadow.softness().getValueAsDouble(t), 0);
    EXPECT_EQ(shadow.uniformSoftness().getValueAsInt(t), 1);
    EXPECT_EQ(shadow.color().getRed().getValueAsDouble(t), 0);
}

// Out-of-range values are clamped when set, not refused: opacity 12 is kept as 10, softness 750 as
// 500 and softness -3 as 0. Values on the limit, such as 10 and 500, pass unchanged.
TEST(QVLight, ShadowOpacityGoesUpToTenAndSoftnessUpTo500)
{
    // Values asked for and what the shadow folder's channels keep.
    QVLight light(nullptr, "Light", 0);
    QVFolderLightShadow& shadow = light.getShadowFolder();
    struct Row {
        QVChannel* channel;
        double asked, kept;
    };
    // The rows hold pointers to channels inside the light's shadow folder, so the light has to
    // outlive the table.
    const Row rows[] = {
        {&shadow.opacity(), 2.5, 2.5}, {&shadow.opacity(), 10, 10},   {&shadow.opacity(), 12, 10},
        {&shadow.softness(), 20, 20},  {&shadow.softness(), 500, 500}, {&shadow.softness(), 750, 500},
        {&shadow.softness(), -3, 0},
    };
    for (const Row& r : rows) {
        r.channel->setValue(kCMTimeZero, r.asked);
        EXPECT_EQ(r.channel->getValueAsDouble(kCMTimeZero), r.kept) << r.channel->getName().toUTF8() << " " << r.asked;
    }
    EXPECT_EQ(shadow.opacity().getMax(), 10);
    // The slider's end is not the channel's limit: the slider stops at 20, while the rows above
    // show 500 being accepted.
    EXPECT_EQ(shadow.softness().getSliderMax(), 20);
}

// refreshChannels takes the type as an argument and flips the hidden flag on channels and folders.
// The same light goes through the types in turn, so each call must also show again what an earlier
// type had hidden.
TEST(QVLight, VisibilityFollowsTheType)
{
    QVLight light(nullptr, "Light", 0);
    // Reads the flag from the common base class, so one helper serves both folders and single
    // channels.
    auto hidden = [](QVChannelBase& c) { return c.testFlag(0x400000); };
    // Stored state of a new light: point.
    EXPECT_TRUE(hidden(light.getSpotFolder()));
    EXPECT_TRUE(hidden(light.getRotationChannel()));
    EXPECT_FALSE(hidden(light.getAttenuationValueChannel()));

    // Ambient hides all six entries listed, including the whole transform folder, since such a
    // light has no use for a place or a direction.
    light.refreshChannels(QVLight::kAmbient);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(&light.getTransformFolder()),
                             static_cast<QVChannelBase*>(&light.getAttenuationDistanceChannel()),
                             static_cast<QVChannelBase*>(&light.getAttenuationValueChannel()),
                             static_cast<QVChannelBase*>(&light.getSpotFolder()),
                             static_cast<QVChannelBase*>(&light.getDiameterChannel()),
                             static_cast<QVChannelBase*>(&light.getShadowFolder())})
        EXPECT_TRUE(hidden(*c)) << c->getID();

    // Spot comes straight after ambient, so this proves that everything hidden there is shown
    // again, and that the rotation and spot folder hidden for a point light appear too.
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

    // 7 stands for a type outside the known ones. It must still give a defined result: shadows
    // hidden, diameter shown.
    light.refreshChannels(7);
    EXPECT_TRUE(hidden(light.getShadowFolder()));
    EXPECT_FALSE(hidden(light.getDiameterChannel()));
}

// The constant term stays 1, and the linear term is 0.05 times the value. For 0.03 and 0.2 the
// quadratic term is 0.00125 times the square: 0.2 gives 0.04 * 0.00125 = 0.00005. The value 1 does
// not follow that square rule and expects 0.00165, so the rows can't be replaced by one formula.
TEST(QVLight, Attenuation)
{
    struct Row { double value; double linear; double quadratic; };
    const Row rows[] = {{0.03, 0.0015, 0.000001125}, {1, 0.05, 0.00165}, {0.2, 0.01, 0.00005}, {0, 0, 0}};
    for (const Row& r : rows) {
        QVLight light(nullptr, "Light", 0);
        light.getAttenuationValueChannel().setValue(kCMTimeZero, r.value);
        const KWVector3<double> a = light.buildAttenuation(kCMTimeZero);
        EXPECT_EQ(a.x, 1) << r.value;
        // The terms are as small as about 1e-6, so the tolerance has to be far below that for the
        // check to mean anything.
        EXPECT_NEAR(a.y, r.linear, 1e-15) << r.value;
        EXPECT_NEAR(a.z, r.quadratic, 1e-15) << r.value;
    }
}

// Below 1 the old intensity is raised to the power 2.2, so 0.5 becomes about 0.2176. Above 1 a
// small term is added that fades as the value grows: 2 becomes 2 + e * exp(-4), about 2.0498. 0
// and 1 stay as they are.
TEST(QVLight, LegacyIntensityConversion)
{
    struct Row { double in; double out; };
    const Row rows[] = {{0.5, 0.217637640824031}, {2, 2.049787068367864}, {1, 1}, {0, 0}};
    for (const Row& r : rows)
        EXPECT_NEAR(QVLight::convertLegacyIntensity(r.in), r.out, 1e-14) << r.in;
}

// The local volume depends on the type number alone here, as each row starts from a fresh light.
// Type 2 reaches equally far both ways in z, types 1 and 3 lie on the negative side and end at 0,
// and type 0 gives an empty box at the origin.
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
    // Puts the light in front of the camera, so that the rays through both points meet the plane
    // through the light. The next test uses the opposite side.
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
    // Only a nonzero sideways move is asked for, as its size depends on the camera's zoom. The z
    // part must vanish because the plane faces the camera.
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
    // Exact zeros, not near ones: a missed plane must return a plain zero vector, so the light
    // stays put and does not jump to a meaningless point.
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.z, 0);
}

TEST(QVLight, CreateGoesThroughTheLightFactory)
{
    // Relies on theApp being null at this point, so any test that sets it has to clear it again.
    EXPECT_EQ(QVLight::create("Light", 0), nullptr); // no application
    QVApplication app;
    app.factories = &QVFactories::getInstance();
    // The factories must be registered before create is called, because create finds the light's
    // factory through the application.
    registerBuiltInFactories(*app.factories);
    theApp = &app;
    std::unique_ptr<QVLight> light(QVLight::create("Key Light", 0));
    // Cleared before the assertion below. A failing ASSERT leaves the test at once, and the global
    // would then point at a destroyed local application.
    theApp = nullptr;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getName().toUTF8(), "Key Light");
    EXPECT_EQ(light->getTypeChannel().getValueAsInt(kCMTimeZero), QVLight::kPoint);
}

// --- The renderer light ------------------------------------------------------------------------------------

TEST(QVLight, BuildVxLightSourceRadiusAndAttenuation)
{
    // The radius is half the diameter: 10 gives 5 for a point light. For a directional light the
    // diameter is an angle in degrees, so 10 gives 5 degrees in radians, and 1000 would give 500
    // degrees but is capped at a full turn, 2 * pi. The directional rows expect attenuation terms
    // as well, although that type hides the attenuation value channel.
    struct Case {
        std::int32_t type;
        double diameter;
        double attenuation;
        double radius;
        KWVector3<double> terms;
    };
    const double pi = 3.14159265358979323846;
    const Case cases[] = {
        {QVLight::kDirectional, 10, 0.03, 5 * pi / 180, {1, 0.0015, 0.000001125}},
        {QVLight::kDirectional, 1000, 0.03, 2 * pi, {1, 0.0015, 0.000001125}},
        {QVLight::kPoint, 10, 1, 5, {1, 0.05, 0.00165}},
        {QVLight::kSpot, 0, 0.2, 0, {1, 0.01, 0.00005}},
    };
    for (const Case& c : cases) {
        // Packs the type and diameter into one number, so a failure names its row: type times
        // 10000 plus the diameter.
        SCOPED_TRACE(c.type * 10000 + c.diameter);
        QVLight light(nullptr, "Light", 0);
        light.getTypeChannel().setValue(kCMTimeZero, c.type);
        light.getDiameterChannel().setValue(kCMTimeZero, c.diameter);
        light.getAttenuationValueChannel().setValue(kCMTimeZero, c.attenuation);
        const VxLight out = light.buildVxLight(QVRenderState());
        EXPECT_EQ(out.type, c.type);
        EXPECT_NEAR(out.radius, c.radius, 1e-9);
        EXPECT_EQ(out.attenuation.x, c.terms.x);
        EXPECT_NEAR(out.attenuation.y, c.terms.y, 1e-15);
        EXPECT_NEAR(out.attenuation.z, c.terms.z, 1e-15);
    }
}

TEST(QVLight, BuildVxLightPlacementColourAndShadows)
{
    auto holder = std::make_unique<QVLight>(nullptr, "Light", 0);
    QVLight* light = holder.get();
    const CMTime t = kCMTimeZero;
    light->getTypeChannel().setValue(t, QVLight::kSpot);
    light->setTranslation(10, 20, 30, t);
    light->setRotation(3.14159265358979323846 / 2, 0, 0, t); // local +Z turns to -Y
    light->getIntensityChannel().setValue(t, 2.5);
    light->getSpotAngleChannel().setValue(t, 0.5);
    light->getPenumbraAngleChannel().setValue(t, 0.25);
    light->getAttenuationDistanceChannel().setValue(t, 40);
    QVFolderLightShadow& shadow = light->getShadowFolder();
    shadow.hasShadows(t, true);
    shadow.opacity().setValue(t, 0.5);
    shadow.softness().setValue(t, 3);
    shadow.uniformSoftness().setValue(t, 0);

    const VxLight out = light->buildVxLight(QVRenderState());
    EXPECT_EQ(out.elementID, light->getInstanceID());
    EXPECT_NEAR(out.position.x, 10, 1e-9);
    EXPECT_NEAR(out.position.y, 20, 1e-9);
    EXPECT_NEAR(out.position.z, 30, 1e-9);
    // The absolute value accepts either sign of the axis. What counts is that the quarter turn
    // about x moved the direction from z onto y.
    EXPECT_NEAR(std::abs(out.direction.y), 1, 1e-9);
    EXPECT_NEAR(out.direction.z, 0, 1e-9);
    // The translation sits in the fourth column of the matrix, so element (0, 3) is the x
    // position.
    EXPECT_EQ(out.transform(0, 3), 10);
    EXPECT_EQ(out.intensity, 2.5);
    EXPECT_EQ(out.spotAngle, 0.5);
    EXPECT_EQ(out.spotPenumbraAngle, 0.25);
    EXPECT_EQ(out.spotExponent, 0);
    EXPECT_EQ(out.attenuationStartDist, 40);
    EXPECT_TRUE(out.enabled);
    EXPECT_TRUE(out.castsShadows);
    EXPECT_FALSE(out.uniformSoftness);
    EXPECT_EQ(out.shadowSoftness, 3);
    // Shadow opacity has no field of its own in the checks: it arrives as the alpha of the shadow
    // colour.
    EXPECT_FLOAT_EQ(out.shadowColor.alpha(), 0.5f);
    EXPECT_NEAR(out.color.red(), 1, 1e-5); // white stays white in the working space
    EXPECT_NEAR(out.color.green(), 1, 1e-5);
    EXPECT_EQ(out.color.alpha(), 1);
    EXPECT_EQ(out.solidSceneID, 0xFFFFFFFFu);

    // Off: still built, marked disabled, and a light set only notes it.
    light->getRootChannel()->enable(false, false);
    const VxLight off = light->buildVxLight(QVRenderState());
    EXPECT_FALSE(off.enabled);
    VxLightSet set;
    set.add(off);
    // A disabled light does not count in the set but does raise its flag, so the set can tell
    // having no lights from having lights that are switched off.
    EXPECT_EQ(set.count(), 0);
    EXPECT_TRUE(set.hasDisabledLights);
}

// Render threads build renderer lights and read camera adaptors while the
// main thread edits values and keys of both nodes.
TEST(QVLight, ConcurrentBuildVxLightAndAdaptorReadsWhileTheMainThreadEdits)
{
    QVScene scene(nullptr);
    auto* light = new QVLight(nullptr, "Light", 0);
    auto* camera = new QVCamera(nullptr, "Camera", 0);
    scene.addRootNode(light);
    scene.addRootNode(camera);
    const std::uint32_t cameraID = camera->getInstanceID();
    std::atomic<bool> done{false};
    // Both workers add to this counter, and it is checked once after they have ended.
    std::atomic<int> bad{0};
    auto worker = [&] {
        // Each worker makes its own adaptor and render state, so the two threads share only the
        // scene's nodes.
        QVSceneCamera adaptor(&scene, cameraID);
        QVRenderState state;
        int rounds = 0;
        // Runs until the main thread is done, but at least 50 rounds, so a worker that starts late
        // still does real reads.
        while (!done.load() || rounds < 50) {
            const VxLight out = light->buildVxLight(state);
            // The accepted ranges are those the main thread writes, so a torn or half-updated
            // value falls outside. Written as a negated range check, the test also counts NaN as
            // bad.
            if (!(out.intensity >= 1 && out.intensity <= 2) || out.type != QVLight::kPoint)
                bad.fetch_add(1);
            const double angle = adaptor.getAngleOfView();
            KWVector3<double> t;
            adaptor.getTranslation(&t);
            if (!(angle >= 10 && angle <= 90) || !std::isfinite(t.z) || !std::isfinite(adaptor.getNearPlane()))
                bad.fetch_add(1);
            ++rounds;
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    for (int i = 0; i < 200; ++i) {
        scene.getSettings().setAnimateFlag(i % 3 != 0); // keys on two rounds of three
        const CMTime at = CMTimeMake(i % 7, 30);
        // Gives 1.0 to 2.0 in steps of 0.1, at seven times from 0 to 6/30 s. Together with the
        // angle of 10 to 89 below, this must stay inside the workers' accepted ranges.
        light->getIntensityChannel().setValue(at, 1 + (i % 11) / 10.0);
        light->setTranslation(i, -i, 100 + i, kCMTimeZero);
        light->getShadowFolder().softness().setValue(kCMTimeZero, i % 5);
        camera->getAngleOfViewChannel().setValue(kCMTimeZero, 10 + i % 80);
        camera->setTranslation(0, i, -500, kCMTimeZero);
    }
    scene.getSettings().setAnimateFlag(false); // the switch is process-wide
    // Must be set before the joins, as the workers leave their loop only after seeing it. Both
    // have to be joined before the scene and the counters they refer to go out of scope.
    done = true;
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

// --- Reading ------------------------------------------------------------------------------------------------

namespace {

class LightFileTest : public doctest::ProjectFileFixture {
protected:
    LightFileTest() : ProjectFileFixture("plexa-light-file") {}

    // Returns the first light found in the document's scene, or null when there is no scene or no
    // light. The tests put in one light, so the first is the one meant.
    static QVLight* lightOf(QVDocument& document)
    {
        QVScene* scene = document.getScene();
        if (!scene)
            return nullptr;
        for (auto it = scene->begin_t<QVLight>(); it != scene->end_t<QVLight>(); ++it)
            return *it;
        return nullptr;
    }
};

} // namespace

TEST_F(LightFileTest, OlderFilesComeToTodaysIntensityAndDiameter)
{
    // Written today, then made into an older file: the file root's version,
    // the marker line taken out. Intensities of major version 4 and below
    // are converted, keys one by one; a file without the marker gives a
    // light without a source size.
    const double e = 2.718281828459045;
    struct Case {
        const char* what;
        const char* version; // of the file root
        bool keyed;          // intensity keys 0 s and 1 s (else a value)
        double first, second; // intensities written (second: the 1 s key)
        bool dropMarker;
        double wantFirst, wantSecond, wantDiameter;
    };
    // The 4.2 row shows that the major number decides, not the exact version. wantSecond is
    // checked for keyed rows only, so the others leave it 0.
    const Case cases[] = {
        {"version 4, 0.5", "4.0", false, 0.5, 0, false, std::pow(0.5, 2.2), 0, 25},
        {"version 4, 2", "4.2", false, 2, 0, false, 2 + e * std::exp(-4.0), 0, 25},
        {"version 4, 1", "4.0", false, 1, 0, false, 1, 0, 25},
        {"version 4, keys", "4.0", true, 0.5, 2, false, std::pow(0.5, 2.2), 2 + e * std::exp(-4.0), 25},
        {"version 5 keeps its intensity", "5.10", false, 0.5, 0, false, 0.5, 0, 25},
        {"version 5 keeps its keys", "5.10", true, 0.5, 2, false, 0.5, 2, 25},
        {"no marker: no source size", "5.10", false, 0.5, 0, true, 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument document(false);
        QVLight* light = QVLight::create("Light", 0);
        ASSERT_NE(light, nullptr);
        document.getScene()->addNode(light, KWString("Add"), 0, false, nullptr);
        // 25 is written in every case, so the 0 expected without the marker must come from reading
        // and not from a diameter that was never stored.
        light->getDiameterChannel().setValue(kCMTimeZero, 25);
        if (c.keyed) {
            light->getIntensityChannel().getCurve()->setKeyframe(kCMTimeZero, c.first);
            light->getIntensityChannel().getCurve()->setKeyframe(CMTimeMakeWithSeconds(1, 600), c.second);
        } else {
            light->getIntensityChannel().setValue(kCMTimeZero, c.first);
        }
        std::string xml = save(document);
        // Only the version number in the root tag is replaced. The rest stays as saved today, so
        // any difference after reading comes from the version alone.
        xml = std::regex_replace(xml, std::regex("<qvml version=\"[0-9.]+\""),
                                 std::string("<qvml version=\"") + c.version + "\"");
        if (c.dropMarker) {
            const std::regex marker("[ \t]*<parameter name=\"Hidden Channel\" id=\"111\"[^>]*/>\n");
            // Without a match the replacement would change nothing, and the case would quietly
            // read a file that still has its marker.
            ASSERT_TRUE(std::regex_search(xml, marker)) << "the marker is written";
            xml = std::regex_replace(xml, marker, "");
        }
        QVLight* read1 = lightOf(read(xml));
        ASSERT_NE(read1, nullptr);
        QVChannelDouble& intensity = read1->getIntensityChannel();
        EXPECT_NEAR(intensity.getValueAsDouble(kCMTimeZero), c.wantFirst, 1e-12);
        if (c.keyed) {
            // The conversion must change the values of the keys in place, without adding or losing
            // any.
            EXPECT_EQ(intensity.getNumberOfKeyframes(), 2u);
            EXPECT_NEAR(intensity.getValueAsDouble(CMTimeMakeWithSeconds(1, 600)), c.wantSecond, 1e-12);
        }
        EXPECT_EQ(read1->getDiameterChannel().getValueAsDouble(kCMTimeZero), c.wantDiameter);
        // The marker reads 1 even when the file had none, so a light saved again afterwards is no
        // longer taken for an old one.
        EXPECT_EQ(read1->getDiameterMarkerChannel().getValueAsDouble(kCMTimeZero), 1);
    }
}

TEST(QVLight, AnswersTheDefaultBlendingGammaWhateverTheScenes)
{
    QVScene scene(nullptr);
    // Keeps the scene's model type and working colour space and moves only the gamma, by 1.2 from
    // the default, so the two answers can't agree by chance.
    scene.setRenderModel(KWRenderModel(scene.getRenderModel().getType(), scene.getRenderModel().getWorkingColorSpace(),
                                       KWRenderModel::getDefaultBlendingGamma() + 1.2f));
    auto* light = new QVLight(nullptr, "Light", 0);
    scene.addRootNodeBefore(light, nullptr);
    ASSERT_NE(scene.getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    ASSERT_EQ(light->getScene(), &scene);
    EXPECT_EQ(light->getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    EXPECT_EQ(QVLight(nullptr, "Outside", 0).getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
}

namespace {

// A light whose draw answers a set code and notes whether the scene-render
// timing was running meanwhile.
class DrawCodeLight : public QVLight {
public:
    explicit DrawCodeLight(std::int64_t code) : QVLight(nullptr, "Light", 0), _code(code) {}
    std::int64_t draw(QVRenderParams&) override
    {
        // Looks at the timer from inside the draw, the one moment that shows whether render
        // started the timing before calling draw.
        timedDraws.push_back(QVProfiler::getInstance()->getTimeStat("QVScene::render")->getTimer().isRunning());
        return _code;
    }
    std::vector<bool> timedDraws;

private:
    std::int64_t _code;
};

} // namespace

TEST(QVLight, DrawsNothingOfItsOwn)
{
    QVLight light(nullptr, "Light", 0);
    QVRenderParams params;
    EXPECT_EQ(light.draw(params), 0);
    EXPECT_EQ(light.render(params), 0);
}

// render wraps draw in the scene-render statistic and then looks at the process control. An abort
// replaces the draw's code with 1, but the draw has run by then: draw code 5 with an aborted
// control answers 1, with one call counted.
TEST(QVLight, RenderIsTimedAsASceneRenderAndAnswersOneOnAnAbort)
{
    QVProfiler* profiler = QVProfiler::getInstance();
    QVProfilerTimeStat* stat = profiler->getTimeStat("QVScene::render");
    // The profiler and the statistic are shared by the whole process, so their state is remembered
    // here and restored at the end.
    const bool wasActive = profiler->isActive(), wasEnabled = stat->isEnabled();
    stat->setEnabled(true);
    struct Case {
        const char* name;
        bool profiling;
        bool control;
        bool aborted;
        std::int64_t drawCode;
        std::int64_t result;
        int calls;
    };
    const Case cases[] = {
        {"no process control: the draw's code", true, false, false, 5, 5, 1},
        {"a control that is not aborted", true, true, false, 0, 0, 1},
        {"an aborted request answers 1 over the draw's code", true, true, true, 5, 1, 1},
        {"profiling off: untimed", false, true, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        DrawCodeLight light(c.drawCode);
        QVProcessControl control;
        // A progress handler that answers 1 is how the request becomes aborted.
        if (c.aborted)
            control.setProgressHandler([]() -> int { return 1; });
        QVRenderParams params;
        params.setProcessControl(c.control ? &control : nullptr);
        profiler->setActive(c.profiling);
        // The call count keeps growing over the cases, so only the difference across one render is
        // compared.
        const int before = stat->getNumCalls();
        const std::int64_t result = light.render(params);
        profiler->setActive(wasActive);
        params.setProcessControl(nullptr);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(stat->getNumCalls() - before, c.calls) << c.name;
        // A one-element list checks two things at once: draw was called exactly once, and the
        // timer was running in it only when profiling was on.
        EXPECT_EQ(light.timedDraws, std::vector<bool>{c.profiling}) << c.name << ": the draw is inside the timing";
        EXPECT_FALSE(stat->getTimer().isRunning()) << c.name;
    }
    stat->setEnabled(wasEnabled);
}
