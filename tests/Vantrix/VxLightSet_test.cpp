// A light set: which lights it takes, and the lighting graph it builds over a
// surface in its two branches, rendered on the processor.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbLightPointSet.h>
#include <Vantrix/VxNbLightSurfaceFinalPass.h>
#include <Vantrix/VxNbRGBAdditionNode.h>

#include <kernwell/KWVector4.h>

#include <nimbrel/nodes/NBBlend.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBStencil.h>

#include <support/GLTestContext.h>

#include <random>
#include <string>

namespace vxlightset_test {

using namespace vxnodetest;
using V3 = KWVector3<double>;
using Matrix = KWMatrix44Tmpl<double>;

VxLight lightOf(int type, float level = 0.5f)
{
    VxLight light;
    light.type = type;
    light.color = KWWorkingColorVector(level, level, level, 1);
    return light;
}

TEST(VxLightSet, DisabledLightsAreLeftOutButRemembered)
{
    VxLightSet set;
    VxLight off = lightOf(VxLight::kPoint);
    off.enabled = false;
    set.add(lightOf(VxLight::kAmbient));
    set.add(off);
    EXPECT_EQ(set.count(), 1);
    EXPECT_TRUE(set.hasDisabledLights);
    VxLightSet other;
    other.add(lightOf(VxLight::kSpot));
    other.add(set);
    EXPECT_EQ(other.count(), 2);
    EXPECT_EQ(other.lights[1].type, VxLight::kAmbient) << "appended in order";
    EXPECT_TRUE(other.hasDisabledLights) << "the flag carries over";
}

/// A grey surface facing the viewer, pixels (0..20, 0..10) on the plane z = −100
/// of eye space (world space with the viewer 100 units back).
struct Surface {
    VxMaterialProperties material;
    V3 normal{0, 0, 1};
    KWVector4<double> eye{0, 0, 0, 1};
    Matrix worldToEye;
    Matrix screenToEye;
    NBRef<NBNode> input;

    Surface()
    {
        worldToEye[2][3] = -100;
        screenToEye[0][3] = -10;
        screenToEye[1][3] = -5;
        screenToEye[2][3] = -100;
        material.lit = true;
        input = NBRef<NBNode>(new NBSolidColor(0.5f, 0.5f, 0.5f, 1));
        input->SetDOD(NBRectMake4i(0, 0, 20, 10));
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

float parameterX(NBNode* node, int index)
{
    float p[4] = {};
    node->GetParameter(index, p);
    return p[0];
}

TEST(VxLightSet, AnEmptySetLeavesTheImage)
{
    Surface s;
    EXPECT_EQ(VxLightSet().getNimbrelGraph(s.params()).get(), s.input.get());
}

TEST(VxLightSet, ALitSurfaceIsMultipliedByTheSummedLight)
{
    Surface s;
    VxLightSet set;
    set.add(lightOf(VxLight::kAmbient, 0.25f));
    VxLight point = lightOf(VxLight::kPoint, 1.0f);
    point.position = V3(0, 0, 10); // 10 units in front of the surface's centre
    point.attenuation = V3(1, 0, 0);
    set.add(point);
    set.add(lightOf(VxLight::kUnset)); // adds nothing
    NBRef<NBNode> graph = set.getNimbrelGraph(s.params());
    auto* final = dynamic_cast<VxNbLightSurfaceFinalPass*>(graph.get());
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(final->GetInput(0), s.input.get());
    auto* outer = dynamic_cast<VxNbRGBAdditionNode*>(final->GetInput(1));
    ASSERT_NE(outer, nullptr);
    auto* inner = dynamic_cast<VxNbRGBAdditionNode*>(outer->GetInput(0));
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(dynamic_cast<VxNbLightInitPass*>(inner->GetInput(0)), nullptr) << "the sum starts at transparent black";
    EXPECT_EQ(graph->GetFlags(-1) & 2u, 0u) << "no soft shadow, no flag";

    const Pixels out = renderPixelsCPU(graph.get(), NBRectMake4i(0, 0, 20, 10));
    // Pixel (10, 5) lies (0.5, 0.5) off the light's foot point.
    const double light = 0.25 + 10 / std::sqrt(100.5);
    const double surface = 0.5 + 0.002 * (light - 1) * (light - 0.5);
    EXPECT_NEAR(out.at(10, 5).x, surface * light, 1e-5);
    EXPECT_EQ(out.at(10, 5).w, 1.0f);
    EXPECT_LT(out.at(0, 0).x, out.at(10, 5).x) << "the corner sees the light at a slant";
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(graph.get()), NBRectMake4i(0, 0, 20, 10)) << "the surface bounds the lit image";
}

TEST(VxLightSet, ShadowOnlyBranch)
{
    struct Case {
        bool lit, shadowsOnly;
        bool blendsOverTheImage;
        const char* what;
    };
    const Case cases[] = {
        {false, false, true, "unlit, receiving: the image with the shadows blended over it"},
        {true, true, false, "lit in shadows-only mode: the stencilled shadows alone"},
        {false, true, false, "unlit in shadows-only mode"},
    };
    for (const Case& c : cases) {
        Surface s;
        s.material.lit = c.lit;
        s.material.shadowsOnly = c.shadowsOnly;
        s.material.receivesShadows = true;
        VxLightSet set;
        set.add(lightOf(VxLight::kPoint));
        set.add(lightOf(VxLight::kSpot));
        NBRef<NBNode> graph = set.getNimbrelGraph(s.params());
        EXPECT_NE(graph->GetFlags(-1) & 2u, 0u) << c.what;
        NBNode* stencil = graph.get();
        if (c.blendsOverTheImage) {
            ASSERT_NE(dynamic_cast<NBBlend*>(graph.get()), nullptr) << c.what;
            EXPECT_EQ(graph->GetInput(0), s.input.get()) << c.what;
            EXPECT_EQ(parameterX(graph.get(), 0), 0.0f) << c.what;
            stencil = graph->GetInput(1);
        }
        ASSERT_NE(dynamic_cast<NBStencil*>(stencil), nullptr) << c.what;
        EXPECT_EQ(stencil->GetInput(1), s.input.get()) << c.what;
        NBNode* sum = stencil->GetInput(0);
        ASSERT_NE(dynamic_cast<NBBlend*>(sum), nullptr) << c.what << ": the second light is added to the first";
        EXPECT_EQ(parameterX(sum, 0), 1.0f) << c.what;

        // Without shadow maps no light darkens anything.
        const Pixels out = renderPixelsCPU(graph.get(), NBRectMake4i(0, 0, 20, 10));
        EXPECT_EQ(px(out.at(3, 3)), c.blendsOverTheImage ? "(0.5000, 0.5000, 0.5000, 1.0000)"
                                                          : "(0.0000, 0.0000, 0.0000, 0.0000)")
            << c.what;
    }
    Surface s;
    s.material.lit = false;
    s.material.receivesShadows = false;
    VxLightSet set;
    set.add(lightOf(VxLight::kPoint));
    EXPECT_NE(dynamic_cast<VxNbLightSurfaceFinalPass*>(set.getNimbrelGraph(s.params()).get()), nullptr)
        << "a surface that receives no shadows takes the lit branch";
}

/// Lights over the 20 × 10 surface: "a" ambient, "s" spot, "p" a point light
/// somewhere 5 to 30 in front of it (a fixed seed), "-" a light of no kind.
VxLightSet setOf(const std::string& kinds)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(-10, 10), y(-5, 5), z(5, 30), level(0.1, 0.4);
    VxLightSet set;
    for (char k : kinds) {
        const float c = static_cast<float>(level(random));
        VxLight light = lightOf(k == 'a' ? VxLight::kAmbient : k == 's' ? VxLight::kSpot : k == 'p' ? VxLight::kPoint
                                                                                                    : VxLight::kUnset,
                                c);
        light.position = V3(x(random), y(random), z(random));
        light.direction = V3(0, 0, -1);
        light.attenuation = V3(1, 0.01, 0.0005);
        light.spotAngle = 0.6;
        set.add(light);
    }
    return set;
}

/// The light sum under a lit graph, from its start: "p8" a shared pass of
/// eight point lights, "+VxNbLightProgramAmbient" an addition of one light.
std::string sumShape(NBNode* graph)
{
    std::vector<std::string> steps;
    NBNode* node = graph->GetInput(1);
    while (node && !dynamic_cast<VxNbLightInitPass*>(node)) {
        if (auto* pass = dynamic_cast<VxNbLightPointSet*>(node))
            steps.push_back("p" + std::to_string(pass->count()));
        else if (dynamic_cast<VxNbRGBAdditionNode*>(node))
            steps.push_back(std::string("+") + node->GetInput(1)->GetClassName());
        else
            return "unexpected " + std::string(node->GetClassName());
        node = node->GetInput(0);
    }
    std::string shape = node ? "start" : "no start";
    for (auto i = steps.rbegin(); i != steps.rend(); ++i)
        shape += " " + *i;
    return shape;
}

/// The graph as each light's own pass and an addition would build it.
NBRef<NBNode> passByPass(const VxLightSet& set, const VxLight::NodeParams& params)
{
    NBRef<NBNode> sum(new VxNbLightInitPass(KWWorkingColorVector(0, 0, 0, 0)));
    for (const VxLight& light : set.lights)
        if (NBRef<NBNode> c = light.buildNimbrelGraphSurface(params))
            sum = NBRef<NBNode>(new VxNbRGBAdditionNode(sum, c));
    return NBRef<NBNode>(new VxNbLightSurfaceFinalPass(params.input, sum));
}

TEST(VxLightSet, ConsecutivePointLightsShareOnePass)
{
    const std::string point = "+VxNbLightProgramPointSurface";
    struct Case {
        std::string lights;
        bool specular;
        std::string shape;
    };
    const Case cases[] = {
        {"pppppppp", false, "start p8"},
        {"pppppppp", true, "start p8"},
        {"pppppppppp", true, "start p8 p2"},
        {"ppppppppp", false, "start p8 +VxNbLightProgramPointSurfaceDiffuse"},
        {"appspp-p", true, "start +VxNbLightProgramAmbient p2 +VxNbLightProgramSpotSurface p3"},
        {"pap", true, "start " + point + " +VxNbLightProgramAmbient " + point},
    };
    for (const Case& c : cases) {
        Surface s;
        s.material.specular = c.specular;
        s.material.specularColor = KWWorkingColorVector(0.8f, 0.9f, 1.0f, 1);
        s.material.shininess = 12;
        const VxLightSet set = setOf(c.lights);
        NBRef<NBNode> graph = set.getNimbrelGraph(s.params());
        ASSERT_NE(dynamic_cast<VxNbLightSurfaceFinalPass*>(graph.get()), nullptr) << c.lights;
        EXPECT_EQ(sumShape(graph.get()), c.shape) << c.lights;
        EXPECT_EQ(graph->GetFlags(-1) & 2u, 0u) << c.lights;
        const NBRect area = NBRectMake4i(0, 0, 20, 10);
        const Pixels shared = renderPixelsCPU(graph.get(), area);
        const Pixels own = renderPixelsCPU(passByPass(set, s.params()).get(), area);
        EXPECT_LE(maxDifference(shared, own), 1e-6f) << c.lights << ": as pass by pass";
        EXPECT_GT(shared.at(10, 5).x, 0.3f) << c.lights << ": the lights add up";
    }
}

class VxLightSetGL : public plexa::test::GLContextTest {};

TEST_F(VxLightSetGL, EightPointLightsDrawInOnePassAsOnTheProcessor)
{
    for (bool specular : {false, true}) {
        Surface s;
        s.material.specular = specular;
        s.material.specularColor = KWWorkingColorVector(1, 1, 1, 1);
        s.material.shininess = 8;
        const VxLightSet set = setOf("pppppppp");
        NBRef<NBNode> graph = set.getNimbrelGraph(s.params());
        const NBRect area = NBRectMake4i(0, 0, 20, 10);
        NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
        const Pixels gpu = renderPixels(gl.get(), graph.get(), area);
        // The surface, the start, the lights, the final pass.
        EXPECT_LE(gl->GetLastStats().pages, 4);
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(graph.get(), area)), 1e-3f);
        NBRef<NBGLRenderer> own = NBMakeRef<NBGLRenderer>();
        EXPECT_LE(maxDifference(gpu, renderPixels(own.get(), passByPass(set, s.params()).get(), area)), 1e-3f);
        EXPECT_GE(own->GetLastStats().pages, 20) << "pass by pass: a start, a pass and an addition a light";
    }
}

} // namespace vxlightset_test
