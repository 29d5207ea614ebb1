// The environment look-ups of layered materials: the colour correction and
// the cube level of detail drawn on llvmpipe against the values worked out
// here, the switches and samplers that leave a term black, and programs
// with environment maps bound that build and link.

#include "LayerTestSupport.h"

#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>

using namespace layertest;
using namespace shadingtest;
using Var = Tintwork::VarT<Tintwork::Node>;

namespace environmenttest {

// Fixture for the tests that draw or link a program. The test that merely inspects expression
// nodes is a plain TEST and does without it.
class VxLayeredMaterialEnvironmentGL : public plexa::test::GLContextTest {};

/// Draws the vec3 expression as the fragment colour with the settings.
std::vector<float> drawTerm(const Var& term, const std::vector<UniformSetting>& settings)
{
    KWPtr<Tintwork::Program> program(new Tintwork::Program());
    // Alpha is fixed at 1, so the fourth component expected by both callers is 1 whatever the term
    // holds.
    program->fragmentProgram.gl_FragColor = Tintwork::Vec4(term, Var(1.0));
    return drawProgram(*program, settings);
}

TEST_F(VxLayeredMaterialEnvironmentGL, ColourCorrectionKeepsMidGreyAndLiftsBlackAtGammaZero)
{
    struct Case {
        V4 in;
        double gamma, normalization, intensity;
    };
    // Black at gamma 0 takes the guard: every channel comes to 0.375 · 3 = 1.125 instead of 0.
    // Grey 0.375 at gamma 0.5 gives √0.375 · √0.375, which is 0.375 again.
    const Case cases[] = {
        {{0.375, 0.375, 0.375, 1}, 0.5, 1, 1}, {{0.375, 0.375, 0.375, 1}, 2.2, 1, 1},
        {{0.2, 0.5, 0.8, 1}, 1, 1, 1},         {{0.2, 0.5, 0.8, 1}, 2, 1.5, 0.5},
        {{0, 0, 0, 1}, 0, 2, 3},               {{-0.3, 0.5, 0, 1}, 1, 1, 1},
        {{0.2, 0.0, 0.8, 1}, 0, 1, 1},         {{0.2, 0.5, 0.8, 1}, -1, 1, 1},
    };
    for (const Case& c : cases) {
        const Var in = Tintwork::Vec3(Var(c.in[0]), Var(c.in[1]), Var(c.in[2]));
        const Var term = VxLayeredMaterial::colorCorrectEnvironment(in);
        const std::vector<UniformSetting> settings = {
            {VxLayeredMaterial::environmentGamma(), floatValue(Tintwork::ShapeScalar, {c.gamma})},
            {VxLayeredMaterial::environmentNormalization(), floatValue(Tintwork::ShapeScalar, {c.normalization})},
            {VxLayeredMaterial::environmentIntensity(), floatValue(Tintwork::ShapeScalar, {c.intensity})}};
        // Worked out: the guard, the clamp at 0, the gamma about 0.375.
        const double smallest = std::min({c.in[0], c.in[1], c.in[2]});
        // A zero raised to a gamma of zero or less has no usable value, so the floor rises to
        // 1e-5. The smallest channel decides for all three; with a positive gamma the floor is 0
        // and merely clips negatives, as for the input −0.3.
        const double guard = (smallest < 1e-5 && c.gamma <= 0) ? 1e-5 : 0.0;
        V4 want{0, 0, 0, 1};
        for (int k = 0; k < 3; ++k) {
            const double v = std::max(guard, c.in[static_cast<std::size_t>(k)]) * c.normalization;
            const double p = c.gamma == 0 ? 1.0 : std::pow(v, c.gamma);
            want[static_cast<std::size_t>(k)] = p * std::pow(0.375, 1 - c.gamma) * c.intensity;
        }
        // The tolerance grows with the sum of the wanted channels, since a float's error grows
        // with the value. The black case sums to 3.375 and is allowed 6.75e-5.
        expectEverywhere(drawTerm(term, settings), want, 2e-5 * std::max(1.0, want[0] + want[1] + want[2]),
                         "gamma " + std::to_string(c.gamma) + ", input " + std::to_string(c.in[0]));
    }
}

TEST_F(VxLayeredMaterialEnvironmentGL, CubeLevelIsEightForARoughSurfaceAndZeroForAGlossyFlatOne)
{
    // A constant direction changes nowhere between pixels: L = 8·(1 − g).
    const Var R = Tintwork::Vec3(Var(0.0), Var(0.6), Var(0.8));
    for (double g : {0.0, 0.25, 1.0}) {
        const Var L = VxLayeredMaterial::envCubeMapLevel(Var(g), R);
        const std::vector<UniformSetting> settings = {
            {VxLayeredMaterial::environmentQuality(), floatValue(Tintwork::ShapeScalar, {1.0})}};
        // The level travels in the red channel: glossiness 0.25 must read 8 · 0.75 = 6 at every
        // pixel.
        expectEverywhere(drawTerm(Tintwork::Vec3(L, Var(0.0), Var(0.0)), settings), {8 * (1 - g), 0, 0, 1}, 1e-5,
                         "glossiness " + std::to_string(g));
    }
}

/// The sampler marked as bound (its attributes' used flag).
void markUsed(VxLayeredMaterial& m, const Tintwork::Sampler& s)
{
    // Sets flags and attaches no texture, so the tests that use it check expressions and linking,
    // not sampled colours.
    VxMaterialSamplerInfo* info = m.obtainSamplerInfo(s.get());
    info->attributes.used = true;
    info->hasAttributes = true;
}

TEST(VxLayeredMaterialEnvironment, TermsAreBlackWithoutMapsOrWithTheirSwitchesOff)
{
    SurfaceProperties surface;
    surface.normal = Tintwork::Vec3(Var(0.0), Var(0.0), Var(1.0));
    surface.eyeVector = surface.normal;
    surface.position = surface.normal;
    surface.envShininess = Var(0.5);
    surface.envIntensity = Var(1.0);
    // Judges the kind of node and not its value: a term left out is a lone vec3 node, whereas a
    // look-up is built from other nodes.
    auto isBlack = [](const Var& v) { return v->atomic() && v->shape == Tintwork::ShapeVec3; };
    VxLayeredMaterial none;
    none.useEnvironmentMap = true;
    // The switch by itself is not enough; with no sampler bound the material reports no
    // environment.
    EXPECT_FALSE(none.usesEnvironmentMap());
    EXPECT_TRUE(isBlack(none.sampleDiffEnvironment(surface)));
    EXPECT_TRUE(isBlack(none.sampleSpecEnvironment(surface, false)));

    VxLayeredMaterial bound;
    // The casts give the braced list one common pointer type, without which the loop could not
    // deduce it.
    for (const Tintwork::Sampler* s :
         {static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvCubeMap()),
          static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureDiffEnvCubeMap())})
        markUsed(bound, *s);
    EXPECT_FALSE(isBlack(bound.sampleDiffEnvironment(surface)));
    EXPECT_FALSE(isBlack(bound.sampleSpecEnvironment(surface, true)));
    bound.useSpecularContributions = false;
    EXPECT_TRUE(isBlack(bound.sampleSpecEnvironment(surface, false)));
    EXPECT_FALSE(isBlack(bound.sampleDiffEnvironment(surface)));
    // Restored before the diffuse switch goes off, so that each check sees the effect of a single
    // switch.
    bound.useSpecularContributions = true;
    bound.useDiffuseContributions = false;
    EXPECT_TRUE(isBlack(bound.sampleDiffEnvironment(surface)));
    EXPECT_FALSE(isBlack(bound.sampleSpecEnvironment(surface, false)));
    bound.useEnvironmentMap = false;
    // The diffuse switch is still off at this point, so the specular term is the one that can show
    // what useEnvironmentMap does.
    EXPECT_TRUE(isBlack(bound.sampleSpecEnvironment(surface, false)));
}

TEST_F(VxLayeredMaterialEnvironmentGL, ProgramsWithEachEnvironmentChoiceCompileAndLink)
{
    // The three-level cube, the sharp cube alone (limited samplers), the
    // gradients, and the diffuse cube or gradient.
    struct Case {
        // The name checks at the end of the loop read the first letter of this label: 't', 's' or
        // 'g'. Rewording a label so that it starts differently changes what is expected.
        const char* what;
        std::vector<const Tintwork::Sampler*> samplers;
        bool unlimited;
    };
    const Case cases[] = {
        {"three cube levels",
         {&VxLayeredMaterial::textureSpecEnvCubeMap(), &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(),
          &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh(), &VxLayeredMaterial::textureDiffEnvCubeMap()},
         true},
        {"sharp cube only",
         {&VxLayeredMaterial::textureSpecEnvCubeMap(), &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(),
          &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh()},
         false},
        {"gradients",
         {&VxLayeredMaterial::textureSpecEnvGradient(), &VxLayeredMaterial::textureSpecEnvGradientBlurLow(),
          &VxLayeredMaterial::textureSpecEnvGradientBlurHigh(), &VxLayeredMaterial::textureDiffEnvGradient()},
         true},
    };
    for (const Case& c : cases) {
        VxLayeredMaterial m;
        addOpaqueBase(m, 0.5, 0.5, 0.5);
        KWPtr<SpecularMaterialLayer> spec(new SpecularMaterialLayer(2));
        spec->colorModel = VxMaterialLayer::Solid;
        // The operator is constructed from the layer's pointer, so the layer has to exist before
        // its operator.
        spec->colorOperator =
            KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(spec.get()));
        m.appendLayer(spec);
        // Comes after the layers are appended, because the call passes the flag on to the layers
        // in the stack.
        m.setUnlimitedSamplers(c.unlimited);
        for (const Tintwork::Sampler* s : c.samplers)
            markUsed(m, *s);
        VxContext context;
        addDirectional(m, context, 91, 0, 0, 1, {1, 1, 1, 1});
        KWPtr<Tintwork::Program> program = m.makeProgram(context);
        try {
            program->link();
        } catch (const KWException& e) {
            ADD_FAILURE() << c.what << ": " << e.message().toUTF8() << "\n" << program->wholeFragmentShader().str();
            // A program that failed to link is reported and its names are not examined.
            continue;
        }
        const std::set<std::string> names = programNames(*program);
        EXPECT_EQ(names.count("specEnv"), 1u) << c.what;
        // The sharp cube case binds no diffuse sampler, so its program must hold no diffuse
        // environment term.
        EXPECT_EQ(names.count("diffEnv"), c.what[0] == 's' ? 0u : 1u) << c.what;
        // The second cube level appears when its sampler is bound and samplers are unlimited. The
        // sharp case binds the blurred cubes too, yet must not read them.
        EXPECT_EQ(names.count("cubeMapB"), c.unlimited && c.what[0] == 't' ? 1u : 0u) << c.what;
        // The explicit level look-up stands in for the blurred cubes when samplers are limited;
        // the gradient case is unlimited and has none.
        EXPECT_EQ(names.count("cubeColorLod"), c.unlimited ? 0u : 1u) << c.what;
    }
}

} // namespace environmenttest
