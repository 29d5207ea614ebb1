// The look-up helpers the layer kinds share, evaluated on the CPU and drawn
// on llvmpipe: the triplanar blend weights of the object-space normal, the
// outside-the-image mask of wrap mode 0 at the image's edges, and the
// neutral answer of a map without a texture.

#include "ShadingGLSupport.h"

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace Tintwork;
using namespace shadingtest;

namespace layerlookuptest {

using Var = VarT<Node>;
using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;

/// The expression's value on the CPU with the given normal attribute and
/// uniform values, and at every pixel of a quad drawn with that normal.
struct Evaluation {
    V4 cpu;
    std::vector<float> gpu;
};

// The expression must be three or four components wide. The normal and the settings go to both
// routes, the visitor for the CPU and GL state plus uniforms for the draw, so the two results are
// comparable.
Evaluation evaluate(const Var& e, const V3& normal, const std::vector<UniformSetting>& settings)
{
    Evaluation out;
    ValueVisitor visitor;
    visitor.addResult(vertex.gl_Normal.get(), floatValue(ShapeVec3, {normal[0], normal[1], normal[2]}));
    for (const auto& s : settings)
        visitor.addResult(s.uniform.get(), s.value);
    Value v;
    e->getValue(v, visitor);
    // Components beyond the expression's width are stored as 0, so cpu is filled for a vec3 too.
    for (int k = 0; k < 4; ++k)
        out.cpu[static_cast<std::size_t>(k)] = k < shapeGetWidth(v.shape) ? v.elementAsDouble(k) : 0.0;
    Rasterine::GL gl;
    // This sets GL's current normal, which applies to vertices drawn without a normal of their
    // own. It has to be set before drawProgram to reach gl_Normal there.
    gl.normal3f(static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2]));
    KWPtr<Program> program(new Program());
    // gl_FragColor takes four components, so a narrower expression gets a trailing 0. Callers with
    // a vec3 therefore compare three components and leave the fourth alone.
    const Var wide = e.width() == 4 ? e : Vec4(e, Var(0.0));
    program->fragmentProgram.gl_FragColor = wide;
    out.gpu = drawProgram(*program, settings);
    return out;
}

// Compares the first "components" entries of both results with the wanted ones. The drawn pixels
// get a wider tolerance, 1e-5 against 1e-6.
void expectBoth(const Evaluation& got, const V4& want, int components, const std::string& what)
{
    for (int k = 0; k < components; ++k)
        EXPECT_NEAR(got.cpu[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)], 1e-6)
            << what << ": CPU component " << k;
    int misses = 0;
    for (std::size_t p = 0; p < got.gpu.size() / 4; ++p)
        for (int k = 0; k < components; ++k) {
            const float g = got.gpu[4 * p + static_cast<std::size_t>(k)];
            // The negated <= makes a NaN count as a miss, which a plain > would let through.
            // misses goes up only for a bad component, and reporting stops after three so that a
            // wrong image doesn't flood the log.
            if (!(std::fabs(g - want[static_cast<std::size_t>(k)]) <= 1e-5) && ++misses <= 3)
                ADD_FAILURE() << what << ": GPU pixel " << p << " component " << k << " is " << g << ", want "
                              << want[static_cast<std::size_t>(k)];
        }
}

// Fixture of the tests that draw. The CPU-only tests use plain TEST and need a different suite
// name, because googletest doesn't allow TEST and TEST_F in one suite.
class VxMaterialLayerGL : public plexa::test::GLContextTest {};

TEST_F(VxMaterialLayerGL, TriplanarWeightsKeepOnlyAxesNearTheLargest)
{
    const double r = 1 / std::sqrt(2.0);
    struct Case {
        V3 normal;
        V3 weights;
    };
    // Signs are dropped and nonzero weights add up to 1. An axis far below the largest vanishes:
    // 0.6 beside 1 gets 0. One close to it is kept but reduced: 0.9 and 0.8 give 0.6 and 0.4, a
    // ratio of 3 : 2 and not 9 : 8. The zero normal must give zeros and not the NaN of a division
    // by a zero sum.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 1}},      {{r, r, 0}, {0.5, 0.5, 0}}, {{1, 0.6, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},      {{0, -2, 0}, {0, 1, 0}},    {{1, 1, 1}, {1 / 3.0, 1 / 3.0, 1 / 3.0}},
        {{-0.9, 0.8, 0}, {0.6, 0.4, 0}},
    };
    for (const Case& c : cases) {
        const Evaluation e = evaluate(VxMaterialLayer::calculateTriplanarNormal(), c.normal, {});
        expectBoth(e, {c.weights[0], c.weights[1], c.weights[2], 0}, 3,
                   "normal (" + std::to_string(c.normal[0]) + ", " + std::to_string(c.normal[1]) + ", " +
                       std::to_string(c.normal[2]) + ")");
    }
}

TEST_F(VxMaterialLayerGL, WrapModeZeroBlanksOutsideTheImage)
{
    const Uniform u("lookupU", TypeFloat, ShapeVec2, material);
    const Uniform size("lookupSize", TypeFloat, ShapeVec2, material);
    // A constant colour, so a difference in the result can come only from the mask.
    const Var colour = Vec4(Var(0.2), Var(0.4), Var(0.6), Var(0.8));
    struct Case {
        WrapMode mode;
        double ux, uy;
        bool kept;
    };
    // An image 4 wide and 2 high: [−2, 2) × [−1, 1) is inside.
    const Case cases[] = {
        {WrapNone, 2.0, 0.0, false},  {WrapNone, -2.0, 0.0, true},   {WrapNone, 1.99, 0.99, true},
        {WrapNone, 0.0, 1.0, false},  {WrapNone, 0.0, -1.01, false}, {WrapNone, -2.01, 0.0, false},
        {WrapClamp, 2.0, 0.0, true},  {WrapClamp, -3.0, 5.0, true},  {WrapRepeat, 9.0, 0.0, true},
    };
    for (const Case& c : cases) {
        // Only WrapNone blanks. Its lower edge belongs to the image and its upper edge doesn't:
        // -2.0 keeps the colour, 2.0 loses it. The other modes pass the colour through even at
        // (-3, 5).
        const Var e = VxMaterialLayer::clampColorToEdge(c.mode, colour, Var(size), Var(u));
        const Evaluation got = evaluate(e, {0, 0, 1},
                                        {{u, floatValue(ShapeVec2, {c.ux, c.uy})}, {size, floatValue(ShapeVec2, {4, 2})}});
        // Blanking clears alpha along with the colour.
        const V4 want = c.kept ? V4{0.2, 0.4, 0.6, 0.8} : V4{0, 0, 0, 0};
        expectBoth(got, want, 4,
                   "mode " + std::to_string(c.mode) + " at (" + std::to_string(c.ux) + ", " + std::to_string(c.uy) + ")");
    }
}

TEST(VxMaterialLayer, MapsWithoutATextureGiveTheirNeutralValue)
{
    VxLayeredMaterial m;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, 0);
    SamplerAttributes unused;
    // Both options are switched on to show that they leave the neutral answer alone: it stays (0,
    // 0, 0, 1) and is not inverted to white.
    unused.invert = true;
    unused.triplanar = true;
    const Var sample = VxMaterialLayer::sampleTextureMap(u.textureMap, {true, true, true}, Var(u.textureMapMatrix), unused);
    // No values are registered, as the neutral answer must not depend on the map's matrix or on a
    // coordinate.
    ValueVisitor visitor;
    Value v;
    sample->getValue(v, visitor);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(v.elementAsDouble(k), k == 3 ? 1.0 : 0.0) << k;
    // The layer colour without a texture is "color" with alpha 1.
    m.addUniformValue(u.color, 0.1, 0.2, 0.3, 0.25);
    const Var colour = VxMaterialLayer::sampleLayerColor(m, u, true, true);
    ValueVisitor withColour;
    // The CPU evaluation reads uniforms from the visitor, so the colour is given here as well as
    // on the material. Its alpha of 0.25 must not show up in the result.
    withColour.addResult(u.color.get(), floatValue(ShapeVec4, {0.1, 0.2, 0.3, 0.25}));
    colour->getValue(v, withColour);
    const double want[4] = {0.1, 0.2, 0.3, 1.0};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(v.elementAsDouble(k), want[k], 1e-12) << k;
}

TEST_F(VxMaterialLayerGL, TangentSpaceNormalsTurnIntoEyeSpaceOnTheOrthogonalisedFrame)
{
    struct Case {
        const char* what;
        V3 t, b, n, N;
        V3 want;
    };
    const double r = 1 / std::sqrt(2.0);
    // The result is unit length. With the tangent along N, its 0.6 share drops out and leaves 0.8
    // * N, which is normalised to (0, 0, 1). In the last row the bitangent (1, 1, 0) loses its
    // part along the tangent and becomes (0, 1, 0); left slanted, it would put about 0.42 into x.
    const Case cases[] = {
        {"the plain frame", {1, 0, 0}, {0, 1, 0}, {0.6, 0, 0.8}, {0, 0, 1}, {0.6, 0, 0.8}},
        {"n along z gives the normal", {0.3, 0.2, 0.1}, {0, 1, 0.5}, {0, 0, 1}, {r, 0, r}, {r, 0, r}},
        {"a tangent along the normal drops out", {0, 0, 2}, {0, 1, 0}, {0.6, 0, 0.8}, {0, 0, 1}, {0, 0, 1}},
        {"a slanted bitangent is straightened", {1, 0, 0}, {1, 1, 0}, {0, 0.6, 0.8}, {0, 0, 1}, {0, 0.6, 0.8}},
    };
    // The inputs are uniforms, as the map samples they stand for are not
    // constants.
    const Uniform t("tangentT", TypeFloat, ShapeVec3, material);
    const Uniform b("tangentB", TypeFloat, ShapeVec3, material);
    const Uniform n("tangentN", TypeFloat, ShapeVec3, material);
    const Uniform N("tangentEyeN", TypeFloat, ShapeVec3, material);
    const Var e = VxMaterialLayer::tangentSpaceToEyeSpace(Var(t), Var(b), Var(n), Var(N));
    auto value = [](const V3& v) { return floatValue(ShapeVec3, {v[0], v[1], v[2]}); };
    // The frame's normal arrives through the uniform N; the attribute normal passed here is only
    // there to satisfy evaluate.
    for (const Case& c : cases)
        expectBoth(evaluate(e, {0, 0, 1}, {{t, value(c.t)}, {b, value(c.b)}, {n, value(c.n)}, {N, value(c.N)}}),
                   {c.want[0], c.want[1], c.want[2], 0}, 3, c.what);
}

TEST(VxMaterialLayer, SpecularFactorsWithoutAMapAreTheirDefaults)
{
    VxLayeredMaterial m;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, 0);
    // Evaluates with an empty visitor, so it suits only expressions that need no uniform or
    // attribute value, such as these defaults.
    auto valueOf = [](const Var& e) {
        ValueVisitor visitor;
        Value v;
        e->getValue(v, visitor);
        return v.elementAsDouble(0);
    };
    EXPECT_EQ(valueOf(VxMaterialLayer::getSurfaceSpecularShininess(m, u)), 1.0);
    EXPECT_EQ(valueOf(VxMaterialLayer::getSurfaceSpecularIntensity(m, u)), 1.0);
    EXPECT_EQ(valueOf(VxMaterialLayer::getSurfaceSpecularAnisotropicAngle(m, u)), 0.0);
    SurfaceProperties surface;
    // Unlike the three factors above, this call answers with an empty handle and not with a
    // default expression, so a caller has to test empty() before using it.
    EXPECT_TRUE(VxMaterialLayer::getSurfaceSpecularColor(9, m, u, surface).empty());
}

} // namespace layerlookuptest
