// Separable compositing evaluated on the CPU and drawn on the GPU against
// hand-computed colours, the transparent-over-transparent case included.

#include "ShadingGLSupport.h"

#include <Vantrix/Shading/VxMaterialBlend.h>
#include <Vantrix/Shading/YDOp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Tintwork;
using namespace shadingtest;

namespace {

using Var = VarT<Node>;
using RGBA = std::array<double, 4>;

/// The composite by hand, in doubles.
RGBA byHand(const RGBA& d, const RGBA& s, bool multiply)
{
    // The alpha is the union of the two coverages: 0.5 and 0.5 give 0.5 + 0.5 - 0.25 = 0.75.
    const double ra = d[3] + s[3] - d[3] * s[3];
    RGBA r{0, 0, 0, ra};
    for (int k = 0; k < 3; ++k) {
        const double b = multiply ? d[k] * s[k] : d[k] + s[k];
        // Guards the 0 / 0 of two fully transparent inputs. With share 0 the result is d's own
        // colour, which is black in the table's empty-start rows.
        const double share = ra > 0 ? s[3] / ra : 0;
        // Colours are not premultiplied. For half over half, share = 0.5 / 0.75 = 2/3, and the
        // first component is 1/3 * 0.4 + 2/3 * (0.5 * 0.1 + 0.5 * 0.04) = 0.18.
        r[k] = (1 - share) * d[k] + share * ((1 - d[3]) * s[k] + d[3] * b);
    }
    return r;
}

class VxMaterialBlendGL : public plexa::test::GLContextTest {};

TEST_F(VxMaterialBlendGL, CompositeOnTheCPUAndTheGPU)
{
    struct Case {
        const char* what;
        RGBA d, s;
        bool multiply;
        RGBA expected; // checked against byHand as well
    };
    const std::vector<Case> cases = {
        {"multiply, both opaque", {0.5, 0.25, 1, 1}, {0.5, 1, 0.5, 1}, true, {0.25, 0.25, 0.5, 1}},
        {"multiply over transparent: the source", {0, 0, 0, 0}, {0.2, 0.4, 0.6, 1}, true, {0.2, 0.4, 0.6, 1}},
        {"transparent source: the destination", {0.3, 0.2, 0.1, 1}, {0, 0, 0, 0}, true, {0.3, 0.2, 0.1, 1}},
        {"half over half", {0.4, 0.2, 0.0, 0.5}, {0.1, 0.3, 0.5, 0.5}, true, byHand({0.4, 0.2, 0.0, 0.5}, {0.1, 0.3, 0.5, 0.5}, true)},
        {"add, both opaque", {0.25, 0.5, 0, 1}, {0.25, 0.25, 0.5, 1}, false, {0.5, 0.75, 0.5, 1}},
        {"add over the empty start: transparent black", {0, 0, 0, 0}, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
        {"multiply over the empty start: transparent black", {0, 0, 0, 0}, {0, 0, 0, 0}, true, {0, 0, 0, 0}},
    };
    const Uniform du("blendD", TypeFloat, ShapeVec4, material);
    const Uniform su("blendS", TypeFloat, ShapeVec4, material);
    const Var x(vertex.gl_MultiTexCoord[0].x);
    const Uniform zero("blendZero", TypeFloat, ShapeScalar, material);
    // The varying term (times a zero uniform) keeps the work on the GPU.
    const Var d = Var(du) + Vec4(x) * Var(zero);
    // The expressions d and s are built once and shared by all cases; only the uniform values
    // change from one case to the next.
    const Var s = Var(su) + Vec4(x) * Var(zero);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Var out = c.multiply ? VxMaterialBlend::composite(d, s, VxMaterialBlend::Multiply())
                                   : VxMaterialBlend::composite(d, s, VxMaterialBlend::Add());
        const RGBA hand = byHand(c.d, c.s, c.multiply);
        std::vector<UniformSetting> settings = {{du, floatValue(ShapeVec4, {c.d[0], c.d[1], c.d[2], c.d[3]})},
                                                {su, floatValue(ShapeVec4, {c.s[0], c.s[1], c.s[2], c.s[3]})},
                                                {zero, floatValue(ShapeScalar, {0.0})}};
        ValueVisitor visitor;
        // The CPU evaluation needs a value for this attribute because x occurs in both inputs. The
        // number has no effect on the result, since x is multiplied by blendZero.
        visitor.addResult(vertex.gl_MultiTexCoord[0].get(), floatValue(ShapeVec4, {0.5, 0.5, 0, 1}));
        for (const auto& st : settings)
            visitor.addResult(st.uniform.get(), st.value);
        Value cpu;
        out->getValue(cpu, visitor);
        KWPtr<Program> program(new Program());
        program->fragmentProgram.gl_FragColor = out;
        const std::vector<float> pixels = drawProgram(*program, settings);
        // The hand result is compared in doubles to 1e-12, while the evaluated and drawn colours
        // get 1e-6 to leave room for float rounding.
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(hand[k], c.expected[k], 1e-12) << k;
            EXPECT_NEAR(cpu.elementAsDouble(k), c.expected[k], 1e-6) << "CPU " << k;
            // Pixels come as four consecutive floats each. ASSERT ends the whole test at the first
            // wrong pixel, so a bad draw reports once and not for the entire image.
            for (std::size_t i = 0; i < pixels.size() / 4; ++i)
                ASSERT_NEAR(pixels[4 * i + k], c.expected[k], 1e-6) << "GPU pixel " << i << " component " << k;
        }
    }
}

} // namespace
