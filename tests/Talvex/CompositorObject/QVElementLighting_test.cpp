// The element's lighting decisions: shadow participation, the material
// properties it hands the renderer and the lighting of its geode.

#include "ElementTestSupport.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using elementtest::BoxElement;

// Turns each number into one light of that type and leaves every other light property at its
// default. Duplicates are kept as separate set.add calls, and an empty list gives an empty set,
// which is how the no-lights cases below are built.
VxLightSet lightsOf(std::initializer_list<int> types)
{
    VxLightSet set;
    for (int type : types) {
        VxLight light;
        light.type = type;
        set.add(light);
    }
    return set;
}

// The cast is to a reference, so a folder of another class throws std::bad_cast and fails the test
// at once instead of handing back a null to write through.
QVFolderElementShadows& shadowsOf(QVElement& element)
{
    return dynamic_cast<QVFolderElementShadows&>(element.getElementShadowsFolder());
}

// The plane that receives shadows: the element's X and Y turn, moved to the
// point of its plane nearest to the parent's origin; its Z turn, scale and
// shear play no part.
TEST(QVElementLighting, TheShadowPlaneKeepsOnlyTheTiltAndTheNearestPoint)
{
    // The inputs mix what must survive with what must vanish. The X turn of 0.5 has to show in the
    // matrix, while the Z turn of 0.3 and the scales 2 and 3 would disturb the upper left entries
    // if they leaked in.
    QVElement element(nullptr, KWString("E"), 0);
    const double ax = 0.5;
    element.setTranslation(0, 0, 10, kCMTimeZero);
    element.setRotation(ax, 0, 0.3, kCMTimeZero);
    element.setScale(2, 3, 1, kCMTimeZero);
    const KWMatrix44Tmpl<double> m = element.getShadowMat(QVRenderState(kCMTimeZero));
    // n = Rx(ax)·(0, 0, 1); q = (n·(0, 0, 10)) n.
    const double ny = -std::sin(ax), nz = std::cos(ax);
    // The translation has only a Z part, so the dot product with n shrinks to 10 * nz. With ax =
    // 0.5 that is about 8.776, which puts the nearest point at about (0, -4.207, 7.702), the last
    // column below.
    const double k = 10 * nz;
    const double expected[4][4] = {{1, 0, 0, 0},
                                   {0, std::cos(ax), -std::sin(ax), k * ny},
                                   {0, std::sin(ax), std::cos(ax), k * nz},
                                   {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m(r, c), expected[r][c], 1e-9) << r << "," << c;
}

TEST(QVElementLighting, ShadowParticipationAndMaterials)
{
    // The fields run from inputs to results: the lights, whether shadows are shown, the three
    // folder switches, then the expected answer of canBeAffectedByShadows and the three expected
    // material flags.
    struct Case {
        std::initializer_list<int> lights;
        bool showShadows;
        bool cast, receive, only;
        bool affected;
        bool casts, receives, shadowsOnly;
        const char* what;
    };
    // Two rows carry most of the weight. With two lights of type 0 every switch is on and still
    // nothing takes part, so a non-empty light set is not enough. In the last row the element
    // counts as affected although shadows are not shown, yet all three material flags stay false,
    // so the two methods must not be merged into one test.
    const Case cases[] = {
        {{}, true, true, true, false, false, false, false, false, "no lights"},
        {{0, 0}, true, true, true, true, false, false, false, false, "only ambient lights"},
        {{2}, true, true, false, false, true, true, false, false, "a point light, casting"},
        {{3}, true, false, true, true, true, false, true, true, "a spot light, receiving, shadows only"},
        {{1}, true, false, false, false, false, false, false, false, "switches off"},
        {{1}, false, true, true, true, true, false, false, false, "shadows not shown: lit element still takes part"},
    };
    for (const Case& c : cases) {
        BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
        element.setIsLit(kCMTimeZero, QVElement::kLightingLit);
        shadowsOf(element).cast().setValue(kCMTimeZero, c.cast ? 1 : 0, false);
        shadowsOf(element).receive().setValue(kCMTimeZero, c.receive ? 1 : 0, false);
        shadowsOf(element).only().setValue(kCMTimeZero, c.only ? 1 : 0, false);
        QVRenderParams params;
        params.setShowShadows(c.showShadows);
        const VxLightSet lights = lightsOf(c.lights);
        EXPECT_EQ(element.canBeAffectedByShadows(lights, params), c.affected) << c.what;
        VxGeode geode;
        // The width of 3 acts as a marker. The checks at the end of the loop read it back from the
        // material to tell whether the bounds were taken from this geode or left alone.
        geode.shadowBounds = KWRect<double>(1, 2, 3, 4);
        const VxMaterialProperties m = element.buildMaterials(params, lights, geode);
        EXPECT_TRUE(m.lit) << c.what;
        EXPECT_EQ(m.castsShadows, c.casts) << c.what;
        EXPECT_EQ(m.receivesShadows, c.receives) << c.what;
        EXPECT_EQ(m.shadowsOnly, c.shadowsOnly) << c.what;
        EXPECT_FALSE(m.filterCastShadows) << c.what;
        EXPECT_DOUBLE_EQ(m.shininess, 50.0) << "from the lighting folder";
        // Either flag alone is enough to copy the bounds: the point light row only casts and the
        // spot light row only receives. When neither is set the width stays negative, which no
        // geode bounds used here could produce.
        if (c.casts || c.receives)
            EXPECT_DOUBLE_EQ(m.bounds.width, 3.0) << "the geode's bounds: " << c.what;
        else
            EXPECT_LT(m.bounds.width, 0.0) << "bounds left as the folder gave them: " << c.what;
    }
}

TEST(QVElementLighting, CastShadowScaleFollowsTheQuality)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    QVRenderParams params;
    // Nothing has set a quality yet, so 2.0 is the answer for the default parameters; quality 6
    // then raises it to 5.0. The last check makes sure buildMaterials passes the same number on as
    // the shadow scale.
    EXPECT_DOUBLE_EQ(element.castShadowMaxScale(params), 2.0);
    params.setRenderQuality(6);
    EXPECT_DOUBLE_EQ(element.castShadowMaxScale(params), 5.0);
    VxGeode geode;
    EXPECT_DOUBLE_EQ(element.buildMaterials(params, lightsOf({2}), geode).shadowScale.x, 5.0);
}

TEST(QVElementLighting, GeodeLitOnlyWithLights)
{
    BoxElement element(KWString("E"), KWRect<double>(0, 0, 100, 50));
    element.setIsLit(kCMTimeZero, QVElement::kLightingLit);
    QVRenderParams params;
    VxGeode dark;
    // The geode starts out lit, so a false result afterwards proves that buildLighting cleared the
    // flag and did not merely leave it untouched.
    dark.setLit(true);
    element.buildLighting(dark, VxLightSet(), params);
    EXPECT_FALSE(dark.isLit()) << "an empty light set switches lighting off";
    VxGeode lit;
    element.buildLighting(lit, lightsOf({2}), params);
    EXPECT_TRUE(lit.isLit());

    // The light set stays non-empty here, so the result can only come from the element being unlit
    // together with shadows being hidden.
    element.setIsLit(kCMTimeZero, QVElement::kLightingNotLit);
    params.setShowShadows(false);
    VxGeode unlit;
    unlit.setLit(true);
    element.buildLighting(unlit, lightsOf({2}), params);
    EXPECT_FALSE(unlit.isLit()) << "not lit and no shadows shown";
}

} // namespace
