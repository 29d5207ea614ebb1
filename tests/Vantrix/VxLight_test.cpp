// A light's values (copies, shadow faces and angles) and the lighting nodes
// it makes for a surface.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxNbLightAmbient.h>
#include <Vantrix/VxNbLightDirectional.h>
#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightPointSurface.h>
#include <Vantrix/VxNbLightPointSurfaceDiffuse.h>
#include <Vantrix/VxNbLightSpotSurface.h>
#include <Vantrix/VxNbLightSpotSurfaceDiffuse.h>
#include <Vantrix/VxNbDepthCompare.h>
#include <Vantrix/VxNbMaxBlend.h>
#include <Vantrix/VxNbModulatedBlurBuffered.h>
#include <Vantrix/VxNbPointLightStencil.h>
#include <Vantrix/VxNbShadowBlendAdd.h>
#include <Vantrix/VxNbShadowSoft.h>
#include <Vantrix/VxNbSpotLightStencil.h>
#include <Vantrix/VxSoftShadow.h>

#include <nimbrel/nodes/NBBlur.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/nodes/NBSolidColor.h>

#include <cmath>
#include <sstream>
#include <limits>
#include <numbers>
#include <vector>
#include <typeinfo>

namespace vxlight_test {

using V3 = KWVector3<double>;
using Matrix = KWMatrix44Tmpl<double>;

// Sets just the kind and leaves the rest at the defaults, so a test states only the values it
// depends on.
VxLight lightOf(int type)
{
    VxLight light;
    light.type = type;
    return light;
}

// Copy construction and assignment both work out the shadow flag from the light's kind instead of
// taking it over as it stands. With the flag set on each source, ambient and unset lights still
// come out with false, while the object ID is copied as it is.
TEST(VxLight, ACopyCastsShadowsOnlyForLightsThatCanThrowThem)
{
    struct Case {
        int type;
        bool casts;
    };
    for (const Case& c : {Case{VxLight::kAmbient, false}, Case{VxLight::kDirectional, true}, Case{VxLight::kPoint, true},
                          Case{VxLight::kSpot, true}, Case{VxLight::kUnset, false}}) {
        VxLight light = lightOf(c.type);
        // Set by hand after the kind, so even an ambient source says true here; a false in the
        // copy can only come from the copying.
        light.castsShadows = true;
        light.elementID = 12;
        const VxLight copy(light);
        EXPECT_EQ(copy.castsShadows, c.casts) << "type " << c.type;
        EXPECT_EQ(copy.elementID, 12u);
        // The target starts as a fresh light, whose own flag is true, so a false after the
        // assignment shows that the operator cleared it.
        VxLight assigned;
        assigned = light;
        EXPECT_EQ(assigned.castsShadows, c.casts) << "type " << c.type;
    }
}

TEST(VxLight, AFreshLightHasNoKindAndLightsWhiteAtFullIntensity)
{
    const VxLight light;
    // The ID is unsigned, so -1 reads back as the largest 32-bit value.
    EXPECT_EQ(light.elementID, 0xFFFFFFFFu) << "object ID -1";
    EXPECT_EQ(light.attenuation, V3(1, 0, 0));
    EXPECT_EQ(light.attenuationStartDist, 0.0);
    EXPECT_EQ(light.color, KWWorkingColorVector(1, 1, 1, 1));
    EXPECT_EQ(light.direction, V3(0, 0, 0));
    EXPECT_EQ(light.intensity, 1.0);
    EXPECT_EQ(light.type, VxLight::kUnset);
    // Pins the number behind the constant as well, so renumbering the kinds shows up here.
    EXPECT_EQ(light.type, 100);
    EXPECT_EQ(light.position, V3(0, 0, 0));
    EXPECT_EQ(light.radius, 0.0);
    // Ninety degrees is wider than the 60 degree limit for one shadow face, so a fresh light
    // turned into a spot has six faces until its angle is narrowed.
    EXPECT_EQ(light.spotAngle, std::numbers::pi / 2);
    EXPECT_EQ(light.spotPenumbraAngle, 0.0);
    EXPECT_EQ(light.spotExponent, 0.0);
    EXPECT_TRUE(light.enabled);
    // The flag is true although the light has no kind yet; a copy made in this state gets false.
    EXPECT_TRUE(light.castsShadows);
    EXPECT_EQ(light.shadowColor, KWWorkingColorVector(0, 0, 0, 1));
    EXPECT_EQ(light.shadowSoftness, 0.0);
    EXPECT_FALSE(light.uniformSoftness);
    EXPECT_TRUE(light.transform.isIdentity());
    EXPECT_EQ(light.solidSceneID, 0xFFFFFFFFu) << "solid-scene ID -1";
}

// A spot's half-angle is its angle plus its penumbra, 0.3 + 0.1 = 0.4 in the last case. Up to and
// including 60 degrees one face covers it; beyond that it is treated like a point light, with six
// faces of 45 degrees to each side.
TEST(VxLight, ShadowFacesAndAngles)
{
    // This is pi / 3 in radians. The spot cases split it into an angle of 0.7 and a penumbra for
    // the rest, so that the sum, and not either part, has to meet the limit.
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
        // The angles are set for each kind, but the point, directional and ambient rows expect
        // values that 0.2 has no part in: those kinds ignore them.
        light.spotAngle = c.angle;
        light.spotPenumbraAngle = c.penumbra;
        EXPECT_EQ(light.numShadowCubeFaces(), c.faces) << c.what;
        // The sum of the two angles is rounded, so it is compared with a tolerance, one far below
        // the 1e-9 that separates the two 60 degree cases.
        EXPECT_NEAR(light.shadowAngleOfView(), c.half, 1e-12) << c.what;
    }
}

TEST(VxLight, AsASceneObjectALightIsAPointThatNothingHitsAndThatMatricesMove)
{
    VxLight light = lightOf(VxLight::kSpot);
    light.position = V3(1, 2, 3);
    light.direction = V3(0, 0, -1);
    KWBox<double> box;
    light.localBoundingBox(box);
    EXPECT_EQ(box, KWBox<double>(1, 1, 2, 2, 3, 3)) << "the single point of its position";
    EXPECT_EQ(light.plane(), KWVector4<double>(0, 0, 0, 0));
    // The ray starts 7 units above the light and runs down through its exact position, so a miss
    // means that lights cannot be hit, not that the ray was badly aimed.
    const VxRayHit hit = light.cast(KWRay3<double>(V3(1, 2, 10), V3(0, 0, -1)), nullptr);
    EXPECT_FALSE(hit.hit) << "a ray straight through the light";
    std::ostringstream printed;
    light.print(printed, 4);
    EXPECT_TRUE(printed.str().empty());

    // A turn of 90 degrees about z and a move by (10, 20, 30): the position
    // turns and moves, the direction only turns.
    Matrix m;
    // The matrix starts as the identity, and a point is multiplied as a column with the move in
    // the last column. Position (1, 2, 3) turns to (-2, 1, 3) and then moves to (8, 21, 33).
    m[0][0] = 0;
    m[0][1] = -1;
    m[1][0] = 1;
    m[1][1] = 0;
    m[0][3] = 10;
    m[1][3] = 20;
    m[2][3] = 30;
    // The earlier direction lies along the z axis, which this turn leaves alone, so a direction
    // along x is needed to see any change.
    light.direction = V3(1, 0, 0);
    light.transformBy(m);
    EXPECT_EQ(light.position, V3(10 - 2, 20 + 1, 33));
    EXPECT_EQ(light.direction, V3(0, 1, 0));
}

// Every entry has its own value, so a swap of rows and columns cannot pass: column 1 must arrive
// in parameter 4 as (1.5, 11.5, 21.5, 31.5), whereas row 1 would read 10.5, 11.5, 12.5, 13.5.
TEST(VxLight, TheColumnsOfAMatrixBecomeFourParametersOfANode)
{
    Matrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = 10 * r + c + 0.5;
    NBRef<NBNode> node(new NBNode(0, 8));
    VxLight::copyPCMatrixToVec4(m, *node, 3);
    for (int i = 0; i < 4; ++i) {
        float p[4];
        node->GetParameter(3 + i, p);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(p[r], static_cast<float>(m[r][i])) << "column " << i << " row " << r;
        }
    }
}

/// A surface seen straight on: eye space is world space moved 100 back.
struct Surface {
    VxMaterialProperties material;
    V3 normal{0, 0, 1};
    KWVector4<double> eye{0, 0, 0, 1};
    Matrix worldToEye;
    Matrix screenToEye;
    // Tests compare this node by address to tell a light that passed its input through from one
    // that put a node on top of it.
    NBRef<NBNode> input = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));

    Surface()
    {
        // Both matrices start as the identity, so these entries are pure moves: world z = 30
        // becomes eye z = -70, and pixel (10, 10) lands at (0, 0, -100) in eye space.
        worldToEye[2][3] = -100;
        screenToEye[0][3] = -10;
        screenToEye[1][3] = -10;
        screenToEye[2][3] = -100;
        material.lit = true;
    }
    // The result holds pointers to this object's members, so the surface has to outlive each call
    // that uses it, and a later change to the material is seen through it. The shadow matrices are
    // not filled in, so these parameters serve the surface nodes and not the shadow ones.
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

// For point and spot lights the material's specular switch picks between a full node and a diffuse
// one. Whichever is made, the incoming light is its input 0, which is how several lights can be
// chained.
TEST(VxLight, EachKindMakesItsNode)
{
    struct Case {
        int type;
        bool specular;
        // Objects named by typeid live until the program ends, so keeping a reference to one in
        // the table is fine.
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
        // Applied to a reference to a polymorphic object, typeid gives the run-time class. The
        // match is exact, so a class derived from the expected one would fail, which dynamic_cast
        // would let through.
        const NBNode& made = *node;
        EXPECT_EQ(typeid(made), c.node) << "type " << c.type << (c.specular ? " specular" : "");
        EXPECT_EQ(node->GetInput(0), s.input.get());
    }
    Surface s;
    // A light of no kind gives a null node. That differs from a light that merely adds nothing,
    // which hands its input back, so callers have to tell the two apart.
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
    // With shadows only, a light counts if it can cast, whatever its colour would add; otherwise
    // the material's lit switch decides. The ambient row has its flag set by hand after the light
    // was made, so it is the kind that rules it out, not a cleared flag.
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
        // A light that adds something sits on top of the start and has it as input 0; otherwise
        // the start is the whole graph. In both cases the graph begins with its own node and not
        // with the input in the parameters.
        NBNode* start = c.adds ? whole->GetInput(0) : whole.get();
        ASSERT_NE(dynamic_cast<VxNbLightInitPass*>(start), nullptr) << c.what;
        float p[4];
        start->GetParameter(0, p);
        EXPECT_EQ(vxnodetest::px(NBVec4f{p[0], p[1], p[2], p[3]}), "(0.0000, 0.0000, 0.0000, 0.0000)") << c.what;
    }
}

// The light is given in world space, and the node must receive it converted: the position through
// worldToEye, 30 - 100 = -70, the direction normalised and negated, the colour multiplied by the
// intensity and the angles as cosines.
TEST(VxLight, NodesTakeTheLightInEyeSpace)
{
    Surface s;
    // Selects the specular spot node, and the parameter numbers read below are those of that
    // class.
    s.material.specular = true;
    s.material.specularColor = KWWorkingColorVector(0.5f, 0.5f, 0.5f, 1);
    s.material.shininess = 7;
    VxLight light = lightOf(VxLight::kSpot);
    light.position = V3(1, 2, 30);
    light.direction = V3(0, 0, 5); // towards the light, not normalised
    // Times the intensity of 2 this gives red 1 and blue 2, which may exceed 1 without being
    // clamped. The alpha of 0.75 is not passed on; the node gets 0 there.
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
    // (0, 0, 5) has to become (0, 0, -1). The move in worldToEye must not touch it, because a
    // direction has no position.
    EXPECT_EQ(p[2], -1.0f) << "the spot shines along the negated direction, normalised";
    node->GetParameter(13, p);
    // The node takes cosines and not angles: 0.25 + 0.5 = 0.75, and its cosine is what arrives.
    EXPECT_EQ(p[0], std::cos(0.75f)) << "the outer cone is the angle plus the penumbra";
    node->GetParameter(7, p);
    EXPECT_EQ(p[0], 3.0f);

    light.type = VxLight::kDirectional;
    // Normalising this would give (0, 0, 1) and light the surface fully. Left as it is, its dot
    // product with the normal is 1e-9, and the colour all but vanishes, within the tolerance
    // below.
    light.direction = V3(0, 0, 1e-9); // degenerate: kept as it is
    NBRef<NBNode> flat = light.getNimbrelNodeSurface(s.params());
    flat->GetParameter(0, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-6f) << "N·L of a degenerate direction is nothing";

    // Normalised to (0, 0, 1) it meets the normal with a dot product of 1, so the node's colour is
    // just colour times intensity: 0.5 * 2 = 1 and 1 * 2 = 2. Without normalising, both would come
    // out doubled.
    light.direction = V3(0, 0, 2);
    s.material.specular = false;
    NBRef<NBNode> front = light.getNimbrelNodeSurface(s.params());
    front->GetParameter(0, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f) << "straight on, no specular colour without specular";
    EXPECT_FLOAT_EQ(p[2], 2.0f);
}

// ---- The shadow half ----

TEST(VxLightShadows, BlurRadiiOfContactHardeningSoftness)
{
    struct Case {
        double softness;
        std::vector<float> radii;
    };
    // The finite cases from 2 upwards start at 0, grow, and end one past the softness: 10 gives 0,
    // 4, 11. Anything too small, negative or not finite gives the single radius 0, so the list is
    // never empty.
    const Case cases[] = {
        {1.5, {0}},
        {2, {0, 3}},
        {10, {0, 4, 11}},
        {100, {0, 4, 14, 40, 101}},
        {250, {0, 8, 29, 92, 251}},
        {-1, {0}},
        {std::numeric_limits<double>::quiet_NaN(), {0}},
        {std::numeric_limits<double>::infinity(), {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VxLight::shadowBlurRadii(c.softness), c.radii) << c.softness;
}

TEST(VxLightShadows, HugeSoftnessEndsAtOnce)
{
    // 1e12 would loop 1e10 times: it counts as the largest softness.
    const std::vector<float> huge = VxLight::shadowBlurRadii(1e12);
    // A huge but finite softness is cut down to 99500 and still gives a full list, unlike
    // infinity, which gives just 0. The last radius is again one past the softness, 99501.
    EXPECT_EQ(huge, VxLight::shadowBlurRadii(99500));
    EXPECT_LE(huge.size(), 1002u);
    EXPECT_EQ(huge.back(), 99501.0f);
}

/// A floor (the plane z = 0 of world space, object space the same) under a
/// light 50 units above it looking straight down, and a card 10 above the
/// floor. Receiver pixels are world units.
struct Floor {
    // World, object and screen space coincide for the floor, so most matrices can stay the
    // identity, and expected values can be read straight off the world coordinates.
    VxMaterialProperties material;
    V3 normal{0, 0, 1};
    KWVector4<double> eye{0, 0, 0, 1};
    Matrix identity;
    Matrix worldToEye;
    Matrix blur;
    NBRef<NBNode> input = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));
    VxLight light;

    Floor()
    {
        worldToEye[2][3] = -100;
        material.lit = true;
        material.receivesShadows = true;
        // Differs from the card's caster ID of 5; a map whose caster has the receiver's own ID is
        // left out.
        material.elementID = 2;
        material.bounds = KWRect<double>(0, 0, 100, 100);
        material.polygon.setPlane(KWPlane<double>(V3(0, 0, 0), V3(0, 0, 1)));
        light.type = VxLight::kSpot;
        // The same ID as in the maps made by card(); setShadowMaps drops maps that carry another
        // light's ID.
        light.elementID = 9;
        light.position = V3(50, 50, 50);
        light.direction = V3(0, 0, -1);
        light.spotAngle = 0.5;
        // One face, as a spot of 0.5 radians has. The tests that add a map directly to face 0 need
        // this slot to exist.
        light.shadowMaps.init(1);
    }
    // Makes the map of a caster at height z. Only the caster's matrix and plane follow z; the
    // depths stay at 40, which is right for the default height, so a test with another height can
    // vary geometry and depth separately.
    ShadowMap card(double z = 10) const
    {
        ShadowMap m;
        m.lightID = 9;
        m.casterID = VxLightElementID(5, 0);
        m.node = NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1));
        m.casterToWorld[2][3] = z;
        // Moves the light at z = 50 to the origin of its own eye space. The card at z = 10 then
        // lies at -40, a depth of 40, and the floor at a depth of 50.
        m.worldToLightEye[2][3] = -50;
        m.nearDepth = 40;
        m.farDepth = 40;
        m.rect = KWRect<double>(0, 0, 20, 20);
        m.casterRect = KWRect<double>(0, 0, 20, 20);
        m.casterPolygon.setPlane(KWPlane<double>(V3(0, 0, z), V3(0, 0, 1)));
        return m;
    }
    VxLight::NodeParams params() const
    {
        VxLight::NodeParams p;
        p.input = input;
        p.material = &material;
        p.normal = &normal;
        p.eyePosition = &eye;
        p.worldToEye = &worldToEye;
        // Receiver pixels are world units, so going from screen to eye is the same move as going
        // from world to eye.
        p.screenToEye = &worldToEye;
        p.screenToWorld = &identity;
        p.screenToWorldScaled = &identity;
        p.worldToScreen = &identity;
        p.worldToObject = &identity;
        p.objectToWorld = &identity;
        p.objectToScreenBlur = &blur;
        return p;
    }
};

// Each row but the first and fourth breaks one condition for a shadow: the caster must be another
// element, lie above the receiver's plane by more than the tolerance, be nearer the light than the
// receiver, and have a map matrix that can be inverted.
TEST(VxLightShadows, MapsThatCannotShadowTheReceiverAreLeftOut)
{
    struct Case {
        const char* what;
        int caster;
        double casterZ;
        double nearDepth;
        bool singular;
        bool shadow;
    };
    const Case cases[] = {
        {"a card above the floor", 5, 10, 40, false, true},
        {"the receiver itself", 2, 10, 40, false, false},
        {"coplanar within 0.015", 5, 0.01, 40, false, false},
        {"a little above that", 5, 0.02, 40, false, true},
        {"the floor nearer the light than the caster", 5, 10, 50, false, false},
        {"the caster under the floor", 5, -10, 40, false, false},
        {"a map that cannot be warped", 5, 10, 40, true, false},
    };
    for (const Case& c : cases) {
        Floor f;
        ShadowMap m = f.card(c.casterZ);
        m.casterID = VxLightElementID(c.caster, 0);
        // The floor is at a depth of 50, so a near depth of 40 puts the caster in front of it, and
        // 50 no longer does.
        m.nearDepth = c.nearDepth;
        if (c.singular)
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    m.worldToMap[i][j] = 0;
        // Both start out null, and a map that cannot shadow the receiver leaves them so; callers
        // can test the pointer to see whether there is a shadow.
        NBRef<NBNode> shadow, softness;
        f.light.getShadowFromMap(f.params(), m, shadow, softness);
        EXPECT_EQ(static_cast<bool>(shadow), c.shadow) << c.what;
        if (shadow) {
            EXPECT_NE(dynamic_cast<VxNbDepthCompare*>(shadow.get()), nullptr) << c.what;
        }
        EXPECT_FALSE(softness) << c.what << ": hard shadows have no softness estimate";
    }
}

// Two filters work together: the light's ID and the number of faces it has at the time of the
// call. For a narrow spot just the first map passes; once there are six faces, the third finds its
// place in face 1.
TEST(VxLightShadows, SetShadowMapsKeepsThisLightsMapsPerFace)
{
    Floor f;
    std::vector<ShadowMap> maps{f.card(), f.card(), f.card()};
    maps[1].lightID = 8; // another light's
    maps[2].face = 1;    // a face a narrow spot has not got
    f.light.setShadowMaps(maps);
    ASSERT_EQ(f.light.shadowMaps.size(), 1u);
    EXPECT_EQ(f.light.shadowMaps[0].size(), 1u);
    f.light.spotAngle = 1.2; // wider than 60°: six faces
    // Widening the angle does not by itself give the light more faces; the maps have to be set
    // again for that.
    f.light.setShadowMaps(maps);
    ASSERT_EQ(f.light.shadowMaps.size(), 6u);
    EXPECT_EQ(f.light.shadowMaps[1].size(), 1u);
    VxLight copy = f.light;
    EXPECT_EQ(copy.shadowMaps.size(), 6u) << "copies carry their maps";
}

// Softness 0 or NaN sends the depth compare straight into the shadow node. Otherwise a blur goes
// between them: a plain one of a single radius for uniform softness, or one steered by a penumbra
// estimate for softness that grows with distance.
TEST(VxLightShadows, SoftnessChoosesTheBlur)
{
    struct Case {
        double softness;
        bool uniform;
        const char* blurClass; // null: no blur
        double cap;
    };
    // The plain blur is capped at 30 and the steered one at 15. With the stretch of 1000 set
    // below, softness 2 and 10 both run into the cap, which is why they expect the same number.
    const Case cases[] = {
        {0, false, nullptr, 0},
        {2, true, "NBBlur", 30},
        {2, false, "VxNbModulatedBlurBuffered", 15},
        {10, false, "VxNbModulatedBlurBuffered", 15},
        {std::numeric_limits<double>::quiet_NaN(), false, nullptr, 0},
    };
    for (const Case& c : cases) {
        Floor f;
        // A blur measure that stretches everything far beyond any cap.
        f.blur[0][0] = f.blur[1][1] = 1000;
        f.light.shadowSoftness = c.softness;
        f.light.uniformSoftness = c.uniform;
        ShadowMap m = f.card();
        f.light.shadowMaps[0].add(m);
        NBRef<NBNode> out = f.light.getNimbrelNodeShadows(f.params());
        auto* soft = dynamic_cast<VxNbShadowSoft*>(out.get());
        ASSERT_NE(soft, nullptr) << c.softness;
        EXPECT_EQ(soft->GetInput(0), f.input.get()) << "a lit floor keeps its light under the shadow";
        NBNode* shadow = soft->GetInput(1);
        if (!c.blurClass) {
            EXPECT_NE(dynamic_cast<VxNbDepthCompare*>(shadow), nullptr) << c.softness;
            continue;
        }
        EXPECT_STREQ(shadow->GetClassName(), c.blurClass) << c.softness;
        float p[4] = {};
        // The two blur classes keep their horizontal and vertical radius in different parameters,
        // 0 for the plain one and 1 for the steered one.
        shadow->GetParameter(c.uniform ? 0 : 1, p);
        EXPECT_FLOAT_EQ(p[0], static_cast<float>(c.cap)) << c.softness;
        EXPECT_FLOAT_EQ(p[1], static_cast<float>(c.cap)) << c.softness;
        if (!c.uniform) {
            EXPECT_NE(shadow->GetInput(1), nullptr) << "the blur follows the penumbra estimate";
            // The steered blur gets its list of radii from the softness itself, without the
            // stretch or the cap.
            EXPECT_EQ(dynamic_cast<NBModulatedBlur*>(shadow)->GetBlurList(), VxLight::shadowBlurRadii(c.softness));
        }
    }
}

// The expected graph is max(add(map, map), map). Maps in one face are added together first, then
// the faces are joined by their maximum. The four faces without maps contribute no node at all.
TEST(VxLightShadows, MapsOfAFaceAddAndFacesMax)
{
    Floor f;
    f.light.type = VxLight::kPoint;
    // A point light has six faces, and face 3 needs its slot before a map can be added to it.
    f.light.shadowMaps.init(6);
    for (unsigned face : {0u, 0u, 3u}) {
        ShadowMap m = f.card();
        m.face = face;
        ASSERT_TRUE(f.light.shadowMaps.add(m));
    }
    NBRef<NBNode> out = f.light.getNimbrelNodeShadows(f.params());
    auto* soft = dynamic_cast<VxNbShadowSoft*>(out.get());
    ASSERT_NE(soft, nullptr);
    auto* faces = dynamic_cast<VxNbMaxBlend*>(soft->GetInput(1));
    ASSERT_NE(faces, nullptr) << "two faces max-blend";
    EXPECT_NE(dynamic_cast<VxNbShadowBlendAdd*>(faces->GetInput(0)), nullptr) << "two maps of face 0 add";
    EXPECT_NE(dynamic_cast<VxNbDepthCompare*>(faces->GetInput(1)), nullptr);
}

TEST(VxLightShadows, WhenShadowsDoNotApplyTheInputComesBack)
{
    struct Case {
        const char* what;
        int type;
        bool casts, receives, shadowsOnly, maps;
        bool input; // else the transparent start
    };
    // Normally the lit input is returned untouched when there is no shadow to draw. For a receiver
    // that shows shadows only, that would draw the surface itself, so it gets the transparent
    // start instead.
    const Case cases[] = {
        {"ambient", VxLight::kAmbient, true, true, false, true, true},
        {"not casting", VxLight::kSpot, false, true, false, true, true},
        {"not receiving", VxLight::kSpot, true, false, false, true, true},
        {"no maps", VxLight::kSpot, true, true, false, false, true},
        {"no maps, shadows only", VxLight::kSpot, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        Floor f;
        // The floor's one slot stays in place whatever the kind, so the ambient light does hold a
        // map here and is still passed over.
        f.light.type = c.type;
        f.light.castsShadows = c.casts;
        f.material.receivesShadows = c.receives;
        f.material.shadowsOnly = c.shadowsOnly;
        if (c.maps) {
            ShadowMap m = f.card();
            f.light.shadowMaps[0].add(m);
        }
        NBRef<NBNode> out = f.light.getNimbrelNodeShadows(f.params());
        if (c.input)
            EXPECT_EQ(out.get(), f.input.get()) << c.what;
        else
            EXPECT_NE(dynamic_cast<VxNbLightInitPass*>(out.get()), nullptr) << c.what;
    }
}

// The flag has the value 2 in the graph's flags. The two floors differ in the shadow map alone, so
// the second half shows that the flag comes with the shadow and not with the lighting.
TEST(VxLightShadows, ALitSurfaceUnderAShadowIsFlaggedAsShadowed)
{
    Floor f;
    ShadowMap m = f.card();
    f.light.shadowMaps[0].add(m);
    VxLightSet shadowed;
    shadowed.add(f.light);
    EXPECT_NE(shadowed.getNimbrelGraph(f.params())->GetFlags(-1) & 2u, 0u);
    Floor plain;
    VxLightSet unshadowed;
    unshadowed.add(plain.light); // no maps: no soft-shadow node
    EXPECT_EQ(unshadowed.getNimbrelGraph(plain.params())->GetFlags(-1) & 2u, 0u);
}

/// The four components of one of a node's parameters.
std::vector<float> parameterOf(NBNode& node, int index)
{
    // Cleared first, so a component that GetParameter leaves alone compares as 0 and not as
    // whatever was on the stack.
    float p[4] = {};
    node.GetParameter(index, p);
    return {p[0], p[1], p[2], p[3]};
}

TEST(VxLightShadows, AnUnlitReceiverTakesTheShadowCutToTheLightsReach)
{
    // The floor's eye space is world space moved 100 back: the light at
    // (50, 50, 50) is at (50, 50, -50) there, and the spot's beam, (0, -3, -4)
    // in world space, points back at the light along (0, 0.6, 0.8).
    struct Case {
        const char* what;
        int type;
        bool lit, shadowsOnly;
        const char* stencil; // null: the depth compare itself
        bool flag;
    };
    // The shadow-only flag is set when the receiver is unlit or shows shadows only. The stencil is
    // for unlit receivers alone, and just for point and spot lights, whose reach is limited; a
    // directional light reaches everywhere, so its shadow needs no cutting.
    const Case cases[] = {
        {"unlit under a point light", VxLight::kPoint, false, false, "VxNbPointLightStencil", true},
        {"unlit under a spot light", VxLight::kSpot, false, false, "VxNbSpotLightStencil", true},
        {"unlit under a directional light", VxLight::kDirectional, false, false, nullptr, true},
        {"lit, shadows only", VxLight::kSpot, true, true, nullptr, true},
        {"lit", VxLight::kSpot, true, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Floor f;
        f.light.type = c.type;
        // Its length is 5, so normalising and negating gives the round values (0, 0.6, 0.8).
        f.light.direction = V3(0, -3, -4);
        f.light.spotAngle = 0.5;
        f.light.spotPenumbraAngle = 0.25;
        f.light.shadowColor = KWWorkingColorVector(0.25f, 0.5f, 0.75f, 1);
        f.material.lit = c.lit;
        f.material.shadowsOnly = c.shadowsOnly;
        ShadowMap m = f.card();
        ASSERT_TRUE(f.light.shadowMaps[0].add(m));
        NBRef<NBNode> out = f.light.getNimbrelNodeShadows(f.params());
        auto* soft = dynamic_cast<VxNbShadowSoft*>(out.get());
        ASSERT_NE(soft, nullptr);
        EXPECT_EQ(soft->shadowOnly(), c.flag);
        EXPECT_EQ(parameterOf(*soft, 1), (std::vector<float>{c.flag ? 1.0f : 0.0f, 0, 0, 0}));
        EXPECT_EQ(parameterOf(*soft, 0), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
        if (c.lit) {
            EXPECT_EQ(soft->GetInput(0), f.input.get()) << "a lit receiver keeps its light under the shadow";
        } else {
            auto* base = dynamic_cast<VxNbLightInitPass*>(soft->GetInput(0));
            ASSERT_NE(base, nullptr) << "an unlit receiver starts from white";
            // White lets the shadow colour show unchanged on a receiver without lighting, and the
            // alpha of 0 keeps the base itself transparent.
            EXPECT_EQ(parameterOf(*base, 0), (std::vector<float>{1, 1, 1, 0}));
        }
        NBNode* shadow = soft->GetInput(1);
        ASSERT_NE(shadow, nullptr);
        if (!c.stencil) {
            EXPECT_NE(dynamic_cast<VxNbDepthCompare*>(shadow), nullptr) << "the shadow goes in uncut";
            continue;
        }
        const bool stencilKind = c.type == VxLight::kPoint ? dynamic_cast<VxNbPointLightStencil*>(shadow) != nullptr
                                                           : dynamic_cast<VxNbSpotLightStencil*>(shadow) != nullptr;
        EXPECT_TRUE(stencilKind) << "want " << c.stencil;
        EXPECT_NE(dynamic_cast<VxNbDepthCompare*>(shadow->GetInput(0)), nullptr) << "the stencil cuts the shadow";
        EXPECT_EQ(parameterOf(*shadow, 0), (std::vector<float>{50, 50, -50, 0})) << "the light in eye space";
        EXPECT_EQ(parameterOf(*shadow, 1), (std::vector<float>{0, 0, 1, 0})) << "the receiver's normal";
        // The spot stencil has three parameters more than the point one, the direction and two
        // cosines in 2 to 4, so its matrix begins at 5 instead of 2.
        const int matrix = c.type == VxLight::kSpot ? 5 : 2;
        EXPECT_EQ(parameterOf(*shadow, matrix), (std::vector<float>{1, 0, 0, 0}));
        // The matrix is stored column by column, so its move, (0, 0, -100), is found in the fourth
        // of its parameters.
        EXPECT_EQ(parameterOf(*shadow, matrix + 3), (std::vector<float>{0, 0, -100, 1})) << "screen to eye";
        if (c.type == VxLight::kSpot) {
            const std::vector<float> d = parameterOf(*shadow, 2);
            EXPECT_FLOAT_EQ(d[0], 0);
            EXPECT_FLOAT_EQ(d[1], 0.6f);
            EXPECT_FLOAT_EQ(d[2], 0.8f);
            EXPECT_FLOAT_EQ(parameterOf(*shadow, 3)[0], std::cos(0.5f)) << "inside the cone";
            EXPECT_FLOAT_EQ(parameterOf(*shadow, 4)[0], std::cos(0.75f)) << "to the edge of the penumbra";
        }
    }
}

TEST(VxLightShadows, TheStencilOfAnotherKindOfLightIsItsInput)
{
    Floor f;
    // The parameters can be made once for both kinds, because the light's type is not part of
    // them. Their input stands in for the shadow that would be cut.
    VxLight::NodeParams p = f.params();
    for (int type : {VxLight::kAmbient, VxLight::kDirectional}) {
        f.light.type = type;
        EXPECT_EQ(f.light.stencilShadowByLight(p).get(), f.input.get()) << type;
    }
}

TEST(VxLightShadows, TheDepthCompareTakesBothMatricesTheLightsOriginAndItsKind)
{
    // B: pixels to the caster's space; A: that space to the light's eye
    // space, here a scale by 2 and a move by (1, 2, 3), so the light's eye
    // origin is at (-0.5, -1, -1.5) in the caster's space.
    Matrix b;
    b[0][0] = 3;
    b[0][3] = 7;
    b[1][2] = 5;
    Matrix a;
    a[0][0] = a[1][1] = a[2][2] = 2;
    a[0][3] = 1;
    a[1][3] = 2;
    a[2][3] = 3;
    Matrix singular = a;
    // With no scale along z the matrix has no inverse, so no origin can be found. The node then
    // gets four zeros, and the w of 0 sets that apart from a real origin, whose w is 1.
    singular[2][2] = 0;
    struct Case {
        const char* what;
        bool directional;
        const Matrix* a;
        std::vector<float> origin;
    };
    const Case cases[] = {
        {"a spot light", false, &a, {-0.5f, -1, -1.5f, 1}},
        {"a directional light", true, &a, {-0.5f, -1, -1.5f, 1}},
        {"a singular A", false, &singular, {0, 0, 0, 0}},
    };
    NBRef<NBNode> map(new NBSolidColor(1, 1, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The parameters are laid out as the four columns of B, the four columns of A, the light's
        // origin and the directional flag. The shader side relies on these positions, so they are
        // checked one by one.
        NBRef<VxNbDepthCompare> n(new VxNbDepthCompare(map, c.directional, *c.a, b));
        EXPECT_EQ(n->GetInput(0), map.get());
        EXPECT_EQ(parameterOf(*n, 0), (std::vector<float>{3, 0, 0, 0})) << "B's columns first";
        EXPECT_EQ(parameterOf(*n, 2), (std::vector<float>{0, 5, 1, 0}));
        EXPECT_EQ(parameterOf(*n, 3), (std::vector<float>{7, 0, 0, 1}));
        EXPECT_EQ(parameterOf(*n, 4), (std::vector<float>{2, 0, 0, 0})) << "then A's";
        EXPECT_EQ(parameterOf(*n, 6), (std::vector<float>{0, 0, static_cast<float>((*c.a)[2][2]), 0}));
        EXPECT_EQ(parameterOf(*n, 7), (std::vector<float>{1, 2, 3, 1}));
        // Solves 2p + (1, 2, 3) = 0, which gives p = (-0.5, -1, -1.5). It is worked out for a
        // directional light too.
        EXPECT_EQ(parameterOf(*n, 8), c.origin) << "the light's origin";
        EXPECT_EQ(parameterOf(*n, 9), (std::vector<float>{c.directional ? 1.0f : 0.0f, 0, 0, 0}));
        const NBRect r = NBRectMake4i(2, 3, 40, 50);
        // An output pixel needs just the same pixel of the map, so the rectangle passes through
        // unchanged in both directions. Any input but the first has no area.
        EXPECT_EQ(n->GetDOD(nullptr, 0, r), r);
        EXPECT_EQ(n->GetROI(nullptr, 0, r), r);
        EXPECT_TRUE(NBRectIsNull(n->GetDOD(nullptr, 1, r)));
        EXPECT_TRUE(NBRectIsNull(n->GetROI(nullptr, 1, r)));
    }
}

} // namespace vxlight_test
