// The lighting expressions of one light, evaluated on the CPU and drawn on
// the GPU against hand-computed values: distance falloff, the spot cone,
// the direction turned towards the mirror direction for sized lights, and
// the shadowed light colour.

#include "ShadingGLSupport.h"

#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLightProperties.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <rasterine/GLConstants.h>

namespace GLe = Rasterine::GLenums;

using namespace Tintwork;
using namespace shadingtest;

namespace {

using Var = VarT<Node>;

constexpr double kPi = 3.14159265358979323846;

/// A light and the surface point it shines on, as uniform values of one
/// draw. The surface varies over the quad by `spread` (0 in hand-computed
/// cases) so that the GPU, not the uniform pre-computation, evaluates it.
struct Scene {
    VxLight light;
    double P[3] = {0, 0, 0};
    double V[3] = {0, 0, 1};
    double N[3] = {0, 0, 1};
    double lightPosition[4] = {0, 0, 5, 1};
    double attenuation[3] = {1, 0, 0};
    double startDistance = 0;
    double spotDirection[3] = {0, 0, -1};
    double umbra = 0;    // cosine
    double penumbra = 0; // cosine
    double exponent = 0;
    double diffuse[4] = {0.5, 0.25, 1, 1};
};

class Harness {
public:
    explicit Harness(const Scene& s) : scene(s), info(VxLightInfo::get(7))
    {
        scene.light.solidSceneID = 7;
        const Var x(vertex.gl_MultiTexCoord[0].x);
        const Var y(vertex.gl_MultiTexCoord[0].y);
        const Var wobble = Vec3(x, y, x * y) * Var(spread);
        surface.position = Var(p) + wobble;
        surface.eyeVector = normalize(Var(v) + wobble);
        surface.normal = normalize(Var(n) + wobble);
        add(p, ShapeVec3, {s.P[0], s.P[1], s.P[2]});
        add(v, ShapeVec3, {s.V[0], s.V[1], s.V[2]});
        add(n, ShapeVec3, {s.N[0], s.N[1], s.N[2]});
        add(spread, ShapeScalar, {0.0});
        add(info.position, ShapeVec4, {s.lightPosition[0], s.lightPosition[1], s.lightPosition[2], s.lightPosition[3]});
        add(info.attenuation, ShapeVec3, {s.attenuation[0], s.attenuation[1], s.attenuation[2]});
        add(info.attenuationStartDist, ShapeScalar, {s.startDistance});
        add(info.spotDirection, ShapeVec3, {s.spotDirection[0], s.spotDirection[1], s.spotDirection[2]});
        add(info.spotCosUmbraCutoff, ShapeScalar, {s.umbra});
        add(info.spotCosPenumbraCutoff, ShapeScalar, {s.penumbra});
        add(info.spotExponent, ShapeScalar, {s.exponent});
        add(info.radius, ShapeScalar, {s.light.radius});
        add(info.diffuse, ShapeVec4, {s.diffuse[0], s.diffuse[1], s.diffuse[2], s.diffuse[3]});
    }

    void add(const Uniform& u, Shape shape, std::vector<double> values)
    {
        settings.push_back({u, floatValue(shape, values)});
    }

    /// The value at the quad's first pixel, on the CPU.
    Value cpu(const Var& color) const
    {
        ValueVisitor visitor;
        visitor.addResult(vertex.gl_MultiTexCoord[0].get(), floatValue(ShapeVec4, {pixelX(0), pixelY(0), 0, 1}));
        for (const auto& s : settings)
            visitor.addResult(s.uniform.get(), s.value);
        Value out;
        color->getValue(out, visitor);
        return out;
    }

    /// Every pixel, on the GPU.
    std::vector<float> gpu(const Var& color)
    {
        KWPtr<Program> program(new Program());
        program->fragmentProgram.gl_FragColor = color;
        return drawProgram(*program, settings);
    }

    Scene scene;
    VxLightInfo& info;
    SurfaceProperties surface;
    Uniform p{"lpP", TypeFloat, ShapeVec3, material};
    Uniform v{"lpV", TypeFloat, ShapeVec3, material};
    Uniform n{"lpN", TypeFloat, ShapeVec3, material};
    Uniform spread{"lpSpread", TypeFloat, ShapeScalar, material};
    std::vector<UniformSetting> settings;
};

/// Checks color's first three components against want on the CPU and at
/// every pixel on the GPU (the surface is the same everywhere).
/// (The shading library evaluates no cross product on the CPU: graphs with
/// one are checked on the GPU only.)
void expectEverywhere(Harness& h, const Var& color, const std::vector<double>& want, double tolerance,
                      bool onTheCPU = true)
{
    if (onTheCPU) {
        const Value cpu = h.cpu(color);
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(cpu.elementAsDouble(int(k)), want[k], tolerance) << "CPU component " << k;
    }
    const std::vector<float> pixels = h.gpu(color);
    int mismatches = 0;
    for (std::size_t i = 0; i < pixels.size() / 4; ++i)
        for (std::size_t k = 0; k < want.size(); ++k)
            if (!(std::fabs(pixels[4 * i + k] - want[k]) <= tolerance) && ++mismatches <= 3)
                ADD_FAILURE() << "GPU pixel " << i << " component " << k << ": " << pixels[4 * i + k] << ", want "
                              << want[k];
}

double smooth(double e0, double e1, double x)
{
    const double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return u * u * (3 - 2 * u);
}

class VxLightPropertiesGL : public plexa::test::GLContextTest {};

TEST_F(VxLightPropertiesGL, AttenuationAndSpotCone)
{
    const double c30 = std::cos(30 * kPi / 180), c40 = std::cos(40 * kPi / 180);
    // The surface point off the spot axis at angle t, the spot 5 above the origin.
    auto offAxis = [](Scene s, double degrees) {
        s.P[0] = 5 * std::tan(degrees * kPi / 180);
        return s;
    };
    Scene point;
    point.light.type = VxLight::kPoint;
    Scene spot = point;
    spot.light.type = VxLight::kSpot;
    spot.umbra = c30;
    spot.penumbra = c40;
    spot.exponent = 2;
    Scene hard = spot;
    hard.penumbra = hard.umbra;

    struct Case {
        const char* what;
        Scene scene;
        double expected;
    };
    auto with = [](Scene s, std::function<void(Scene&)> f) {
        f(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"(1, 0, 0): unattenuated", point, 1.0},
        {"(0, 0, 0): divisor floored, result capped at 1", with(point, [](Scene& s) { s.attenuation[0] = 0; }), 1.0},
        {"linear over distance 5", with(point, [](Scene& s) { s.attenuation[0] = 0, s.attenuation[1] = 1; }), 0.2},
        {"linear from start distance 2",
         with(point, [](Scene& s) { s.attenuation[0] = 0, s.attenuation[1] = 1, s.startDistance = 2; }), 1.0 / 3},
        {"closer than the start distance",
         with(point, [](Scene& s) { s.attenuation[0] = 0, s.attenuation[1] = 1, s.startDistance = 10; }), 1.0},
        {"ambient", with(point, [](Scene& s) { s.light.type = VxLight::kAmbient; }), 1.0},
        {"directional", with(point, [](Scene& s) { s.light.type = VxLight::kDirectional; }), 1.0},
        {"spot on its axis: c^exponent", spot, 1.0},
        {"spot inner cone at 20 degrees", offAxis(spot, 20), std::pow(std::cos(20 * kPi / 180), 2)},
        {"spot band at 35 degrees", offAxis(spot, 35), smooth(c40, c30, std::cos(35 * kPi / 180))},
        {"spot outside at 45 degrees", offAxis(spot, 45), 0.0},
        {"hard cone (penumbra 0) inside", offAxis(hard, 25), std::pow(std::cos(25 * kPi / 180), 2)},
        {"hard cone (penumbra 0) outside", offAxis(hard, 35), 0.0},
        {"spot exponent 0 inside", with(offAxis(spot, 20), [](Scene& s) { s.exponent = 0; }), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(c.scene);
        VxLightProperties lp(h.scene.light, h.info, h.surface, false);
        expectEverywhere(h, Vec4(lp.getAttenuation(), Var(0.0), Var(0.0), Var(1.0)), {c.expected}, 2e-6);
    }
}

TEST_F(VxLightPropertiesGL, SizedLightsTurnTowardsTheMirrorDirection)
{
    Scene s;
    s.light.type = VxLight::kDirectional;
    s.lightPosition[0] = 0, s.lightPosition[1] = 0, s.lightPosition[2] = 1, s.lightPosition[3] = 0;
    struct Case {
        const char* what;
        double radius;
        double viewAngle; // radians from the normal, in the x-z plane
        std::vector<double> expected;
    };
    const double t = 0.5;
    const std::vector<Case> cases = {
        {"no radius", 0.0, t, {0, 0, 1}},
        {"radius 1e-8 counts as none", 1e-8, t, {0, 0, 1}},
        // R = (−sin t, 0, cos t) lies t from L; the turn stops at the radius.
        {"turned by the light's angle", 0.1, t, {-std::sin(0.1), 0, std::cos(0.1)}},
        {"turned all the way inside the disc", 0.8, t, {-std::sin(t), 0, std::cos(t)}},
        // The mirror direction is the light direction: nothing to turn about.
        {"mirror along the light", 0.1, 0.0, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = s;
        scene.light.radius = c.radius;
        scene.V[0] = std::sin(c.viewAngle), scene.V[2] = std::cos(c.viewAngle);
        Harness h(scene);
        VxLightProperties lp(h.scene.light, h.info, h.surface, false);
        // The GPU's acos is good to about 3e-5.
        expectEverywhere(h, Vec4(lp.specularLightDirection, Var(1.0)), c.expected, 1e-4, c.radius < 1e-7);
    }
    Scene ambient = s;
    ambient.light.type = VxLight::kAmbient;
    Harness h(ambient);
    VxLightProperties lp(h.scene.light, h.info, h.surface, false);
    EXPECT_EQ(h.cpu(Vec4(lp.lightAngle())).elementAsDouble(0), 0.0);
}

TEST_F(VxLightPropertiesGL, ShadowColourReplacesTheLightByItsAlpha)
{
    // A 2-D shadow map holding depth `stored`; the fragment's shadow depth is
    // 0.5 (the light projection moves z by 0.5), so 0.25 shadows and 0.75 lights it.
    Rasterine::GL gl;
    auto mapOf = [&gl](float stored) {
        Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {GLe::kTexture2D, 1, 1, kRGBA32F});
        const float texel[4] = {stored, stored, stored, 1};
        gl.bindTexture(GLe::kTexture2D, t.getName());
        gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, 1, 1, GLe::kRGBA, GLe::kFloat, texel);
        gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, GLe::kNearest);
        gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, GLe::kNearest);
        gl.bindTexture(GLe::kTexture2D, 0);
        return t;
    };
    Rasterine::TextureHandle shadowed = mapOf(0.25f), lit = mapOf(0.75f), noise = mapOf(0.5f);
    KWMatrix44Tmpl<double> identity, lift;
    lift.rightTranslate(0, 0, 0.5);

    struct Case {
        const char* what;
        Rasterine::TextureHandle* map;
        double shadowAlpha;
        double receives;
        std::vector<double> expected;
    };
    const std::vector<double> diffuse = {0.5, 0.25, 1};
    const std::vector<double> shade = {0.1, 0.2, 0.3};
    const std::vector<Case> cases = {
        {"shadowed, alpha 1: the shadow colour", &shadowed, 1.0, 1.0, shade},
        {"shadowed, alpha 0: no effect", &shadowed, 0.0, 1.0, diffuse},
        {"shadowed, alpha 0.5: half way",
         &shadowed,
         0.5,
         1.0,
         {0.5 * diffuse[0] + 0.5 * shade[0], 0.5 * diffuse[1] + 0.5 * shade[1], 0.5 * diffuse[2] + 0.5 * shade[2]}},
        {"lit", &lit, 1.0, 1.0, diffuse},
        {"object receives no shadows", &shadowed, 1.0, 0.0, diffuse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.light.type = VxLight::kSpot;
        s.light.castsShadows = true;
        Harness h(s);
        VxLightProperties lp(h.scene.light, h.info, h.surface, true);
        const Var color = Vec4(lp.getLightColor(), Var(1.0));
        h.info.shadowMap.setTexture(static_cast<int>(c.map->getName()));
        h.info.jitter->setTexture(static_cast<int>(noise.getName()));
        h.add(h.info.shadowColor, ShapeVec4, {shade[0], shade[1], shade[2], c.shadowAlpha});
        h.add(h.info.shadowBlurScale, ShapeScalar, {0.1});
        h.settings.push_back({h.info.eyeToShadow, floatValue(ShapeMat4, std::vector<double>(identity.data(), identity.data() + 16))});
        h.settings.push_back({h.info.lightProjectionMatrix, floatValue(ShapeMat4, std::vector<double>(lift.data(), lift.data() + 16))});
        for (const Uniform* u : {&VxMaterial::viewMatrix(), &VxMaterial::modelMatrix()})
            h.settings.push_back({*u, floatValue(ShapeMat4, std::vector<double>(identity.data(), identity.data() + 16))});
        h.add(VxMaterial::perObjectRecvShadows(), ShapeScalar, {c.receives});
        const std::vector<float> pixels = h.gpu(color);
        for (std::size_t i = 0; i < pixels.size() / 4; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(pixels[4 * i + k], c.expected[k], 1e-6) << "pixel " << i << " component " << k;
    }
}

TEST_F(VxLightPropertiesGL, SummedAreaRegionIsTheMeanOfItsSquare)
{
    // A 4 × 4 summed-area table of the values v(i, j) = 1 + i + 3 j + i j:
    // texel (i, j) holds the sum of v over [0, i) × [0, j) (row and column 0
    // hold zeros). Read at the centre of texel (a, b) with texel size 1/4,
    // the region of n × n texels averages v over [a, a + n) × [b, b + n)
    // (a + n and b + n at most 3, inside the table).
    Rasterine::GL gl;
    auto v = [](int i, int j) { return 1.0 + i + 3 * j + i * j; };
    std::vector<float> table;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double sum = 0;
            for (int y = 0; y < j; ++y)
                for (int x = 0; x < i; ++x)
                    sum += v(x, y);
            table.insert(table.end(), {static_cast<float>(sum), 0.0f, 0.0f, 1.0f});
        }
    Rasterine::TextureHandle sat = Rasterine::TextureHandle::create(gl, {GLe::kTexture2D, 4, 4, kRGBA32F});
    gl.bindTexture(GLe::kTexture2D, sat.getName());
    gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, 4, 4, GLe::kRGBA, GLe::kFloat, table.data());
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, GLe::kNearest);
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, GLe::kNearest);
    gl.bindTexture(GLe::kTexture2D, 0);
    struct Case {
        int a, b, n;
    };
    for (const Case& c : {Case{0, 0, 2}, Case{1, 1, 2}, Case{0, 0, 3}, Case{2, 0, 1}, Case{1, 2, 1}}) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b) + ", " + std::to_string(c.n));
        double sum = 0;
        for (int y = c.b; y < c.b + c.n; ++y)
            for (int x = c.a; x < c.a + c.n; ++x)
                sum += v(x, y);
        const double mean = sum / (c.n * c.n);
        const Sampler2D sampler;
        sampler.setTexture(static_cast<int>(sat.getName()));
        const Var corner = Vec2(Var((c.a + 0.5) / 4), Var((c.b + 0.5) / 4));
        const Var region = satMapRegion(corner, Vec2(Var(0.25), Var(0.25)), sampler, c.n);
        KWPtr<Program> program(new Program());
        program->fragmentProgram.gl_FragColor = Vec4(region, Var(0.0), Var(0.0), Var(1.0));
        const std::vector<float> pixels = drawProgram(*program);
        for (std::size_t i = 0; i < pixels.size() / 4; ++i)
            ASSERT_NEAR(pixels[4 * i], mean, 1e-5) << "pixel " << i;
    }
}

} // namespace
