// A light's values (copies, shadow faces and angles) and the lighting nodes
// it makes for a surface.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxLight.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxNbLightAmbient.h>
#include <Vantrix/VxNbLightDirectional.h>
#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightPointSurface.h>
#include <Vantrix/VxNbLightPointSurfaceDiffuse.h>
#include <Vantrix/VxNbLightSpotSurface.h>
#include <Vantrix/VxNbLightSpotSurfaceDiffuse.h>

#include <kernwell/KWVector4.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <numbers>
#include <typeinfo>

namespace vxlight_test {

using V3 = KWVector3<double>;
using Matrix = KWMatrix44Tmpl<double>;

VxLight lightOf(int type)
{
    VxLight light;
    light.type = type;
    return light;
}

TEST(VxLight, ACopyCastsShadowsOnlyForLightsThatCanThrowThem)
{
    struct Case {
        int type;
        bool casts;
    };
    for (const Case& c : {Case{VxLight::kAmbient, false}, Case{VxLight::kDirectional, true}, Case{VxLight::kPoint, true},
                          Case{VxLight::kSpot, true}, Case{VxLight::kUnset, false}}) {
        VxLight light = lightOf(c.type);
        light.castsShadows = true;
        light.elementID = 12;
        const VxLight copy(light);
        EXPECT_EQ(copy.castsShadows, c.casts) << "type " << c.type;
        EXPECT_EQ(copy.elementID, 12u);
        VxLight assigned;
        assigned = light;
        EXPECT_EQ(assigned.castsShadows, c.casts) << "type " << c.type;
    }
}

TEST(VxLight, ShadowFacesAndAngles)
{
    const double sixty = 1.0471975511965976;
    struct Case {
        int type;
        double angle, penumbra;
        int faces;
        double half;
        const char* what;
    };
    const Case cases[] = {
        {VxLight::kPoint, 0.2, 0, 6, std::numbers::pi / 4, "point"},
        {VxLight::kDirectional, 0.2, 0, 1, 0, "directional"},
        {VxLight::kAmbient, 0.2, 0, 0, 0, "ambient"},
        {VxLight::kSpot, 0.7, sixty - 0.7, 1, sixty, "spot of exactly 60 degrees"},
        {VxLight::kSpot, 0.7, sixty - 0.7 + 1e-9, 6, std::numbers::pi / 4, "spot slightly wider"},
        {VxLight::kSpot, 0.3, 0.1, 1, 0.4, "narrow spot"},
    };
    for (const Case& c : cases) {
        VxLight light = lightOf(c.type);
        light.spotAngle = c.angle;
        light.spotPenumbraAngle = c.penumbra;
        EXPECT_EQ(light.numShadowCubeFaces(), c.faces) << c.what;
        EXPECT_NEAR(light.shadowAngleOfView(), c.half, 1e-12) << c.what;
    }
}

/// A surface seen straight on: eye space is world space moved 100 back.
struct Surface {
    VxMaterialProperties material;
    V3 normal{0, 0, 1};
    KWVector4<double> eye{0, 0, 0, 1};
    Matrix worldToEye;
    Matrix screenToEye;
    NBRef<NBNode> input = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));

    Surface()
    {
        worldToEye[2][3] = -100;
        screenToEye[0][3] = -10;
        screenToEye[1][3] = -10;
        screenToEye[2][3] = -100;
        material.lit = true;
    }
    VxLight::NodeParams params() const
    {
        VxLight::NodeParams p;
        p.input = input;
        p.material = &material;
        p.normal = &normal;
        p.eyePosition = &eye;
        p.worldToEye = &worldToEye;
        p.screenToEye = &screenToEye;
        return p;
    }
};

TEST(VxLight, EachKindMakesItsNode)
{
    struct Case {
        int type;
        bool specular;
        const std::type_info& node;
    };
    const Case cases[] = {
        {VxLight::kAmbient, false, typeid(VxNbLightAmbient)},
        {VxLight::kDirectional, true, typeid(VxNbLightDirectional)},
        {VxLight::kPoint, true, typeid(VxNbLightPointSurface)},
        {VxLight::kPoint, false, typeid(VxNbLightPointSurfaceDiffuse)},
        {VxLight::kSpot, true, typeid(VxNbLightSpotSurface)},
        {VxLight::kSpot, false, typeid(VxNbLightSpotSurfaceDiffuse)},
    };
    for (const Case& c : cases) {
        Surface s;
        s.material.specular = c.specular;
        NBRef<NBNode> node = lightOf(c.type).getNimbrelNodeSurface(s.params());
        ASSERT_TRUE(node);
        EXPECT_EQ(typeid(*node), c.node) << "type " << c.type << (c.specular ? " specular" : "");
        EXPECT_EQ(node->GetInput(0), s.input.get());
    }
    Surface s;
    EXPECT_FALSE(lightOf(VxLight::kUnset).getNimbrelNodeSurface(s.params())) << "a light of no kind lights nothing";
}

TEST(VxLight, WhenTheLightAddsNothingTheInputComesBack)
{
    struct Case {
        int type;
        bool casts, lit, shadowsOnly;
        bool adds;
        const char* what;
    };
    const Case cases[] = {
        {VxLight::kPoint, false, true, true, false, "shadows only, the light casts none"},
        {VxLight::kPoint, true, true, true, true, "shadows only, a casting light"},
        {VxLight::kAmbient, true, true, true, false, "an ambient light never casts"},
        {VxLight::kPoint, true, false, false, false, "an unlit material"},
        {VxLight::kPoint, false, true, false, true, "a lit material"},
    };
    for (const Case& c : cases) {
        Surface s;
        s.material.lit = c.lit;
        s.material.shadowsOnly = c.shadowsOnly;
        VxLight light = lightOf(c.type);
        light.castsShadows = c.casts;
        NBRef<NBNode> node = light.getNimbrelNodeSurface(s.params());
        EXPECT_EQ(node.get() != s.input.get(), c.adds) << c.what;

        // The contribution starts from transparent black; a light that adds
        // nothing leaves just that start.
        NBRef<NBNode> whole = light.buildNimbrelGraphSurface(s.params());
        ASSERT_TRUE(whole) << c.what;
        NBNode* start = c.adds ? whole->GetInput(0) : whole.get();
        ASSERT_NE(dynamic_cast<VxNbLightInitPass*>(start), nullptr) << c.what;
        float p[4];
        start->GetParameter(0, p);
        EXPECT_EQ(vxnodetest::px(NBVec4f{p[0], p[1], p[2], p[3]}), "(0.0000, 0.0000, 0.0000, 0.0000)") << c.what;
    }
}

TEST(VxLight, NodesTakeTheLightInEyeSpace)
{
    Surface s;
    s.material.specular = true;
    s.material.specularColor = KWWorkingColorVector(0.5f, 0.5f, 0.5f, 1);
    s.material.shininess = 7;
    VxLight light = lightOf(VxLight::kSpot);
    light.position = V3(1, 2, 30);
    light.direction = V3(0, 0, 5); // towards the light, not normalised
    light.color = KWWorkingColorVector(0.5f, 0.25f, 1, 0.75f);
    light.intensity = 2;
    light.spotAngle = 0.25;
    light.spotPenumbraAngle = 0.5;
    light.attenuation = V3(1, 0.5, 0.25);
    light.attenuationStartDist = 3;
    NBRef<NBNode> node = light.getNimbrelNodeSurface(s.params());
    float p[4];
    node->GetParameter(0, p);
    EXPECT_EQ(p[2], -70.0f) << "the position in eye space";
    node->GetParameter(1, p);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[2], 2.0f) << "the colour times the intensity";
    EXPECT_EQ(p[3], 0.0f);
    node->GetParameter(15, p);
    EXPECT_EQ(p[2], -1.0f) << "the spot shines along the negated direction, normalised";
    node->GetParameter(13, p);
    EXPECT_EQ(p[0], std::cos(0.75f)) << "the outer cone is the angle plus the penumbra";
    node->GetParameter(7, p);
    EXPECT_EQ(p[0], 3.0f);

    light.type = VxLight::kDirectional;
    light.direction = V3(0, 0, 1e-9); // degenerate: kept as it is
    NBRef<NBNode> flat = light.getNimbrelNodeSurface(s.params());
    flat->GetParameter(0, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-6f) << "N·L of a degenerate direction is nothing";

    light.direction = V3(0, 0, 2);
    s.material.specular = false;
    NBRef<NBNode> front = light.getNimbrelNodeSurface(s.params());
    front->GetParameter(0, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f) << "straight on, no specular colour without specular";
    EXPECT_FLOAT_EQ(p[2], 2.0f);
}

} // namespace vxlight_test
