/*
 * Builds a shader that turns geometry into biased window depth: the vertex stage sets the clip
 * position, and the fragment colour is derived from that same value, with no texture or other
 * material input.
 */
#include <Vantrix/VxShadowGenMaterial.h>

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWHashWriteStream.h>

VxShadowGenMaterial::VxShadowGenMaterial() = default;
VxShadowGenMaterial::~VxShadowGenMaterial() = default;

KWHash128 VxShadowGenMaterial::getHash() const
{
    KWHashWriteStream out;
    out.writeValue(std::int32_t(123456));
    return out.getHash();
}

KWPtr<Tintwork::Program> VxShadowGenMaterial::makeProgram(const VxContext&)
{
    using Var = Tintwork::VarT<Tintwork::Node>;
    KWPtr<Tintwork::Program> program(new Tintwork::Program());
    const Var clip = modelViewProjectionMatrix() * Var(Tintwork::vertex.gl_Vertex);
    program->vertexProgram.gl_Position = clip;
    const Var s = 0.5 * (clip / Var(clip.w)) + Tintwork::Vec4(Var(0.5), Var(0.5), Var(0.5), Var(0.0));
    const Var z(s.z);
    const Var dx = Tintwork::dFdx(z);
    const Var dy = Tintwork::dFdy(z);
    // On a surface parallel to the screen the slope term is 0, so z = 0.5 gives 0.5 + 0.125 × 0.25
    // = 0.53125, while z = 1 gets no bias.
    const Var bias = 4.0 * Tintwork::sqrt(dx * dx + dy * dy) * z + 0.125 * (1.0 - z) * (1.0 - z);
    const Var d = z + bias;
    program->fragmentProgram.gl_FragColor = Tintwork::Vec4(d, d, d, Var(1.0));
    return program;
}

bool VxShadowGenMaterial::isOpaque(const VxTextureEvaluator*) const { return true; }
