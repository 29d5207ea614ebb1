/*
 * Raises an image's alpha to a power and scales the colour by the same ratio, once as GLSL text
 * and once per pixel on tiles. ProgramForm moves the exponent from the first value of parameter 0
 * to lane w, where both versions read it. A change to the formula or the threshold has to be made
 * in both.
 */
#include <Contourkit/NbcShapeAlphaBias.h>

#include <nimbrel/core/NBProgramText.h>

#include <cmath>
#include <string>

namespace {

// exp2(log2(a) * n) is a to the power n: alpha 0.25 with exponent 0.5 gives exp2(-1) = 0.5, and
// the colour is doubled to match.
const char* const kAlphaBiasGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    highp vec4 c = texture2D(nb_Texture0, nb_TexCoord0.xy);
    if (c.w > 1e-6) {
        highp float a = exp2(log2(c.w) * nb_ProgramLocal0.w);
        c = vec4(c.xyz * (a / c.w), a);
    }
    gl_FragColor = c;
}
)";

} // namespace

NbcShapeAlphaBias::NbcShapeAlphaBias() : NBGeneratedNode(1, 1, 0, 1, -1)
{
    KeepRaw(0, 0);
    InitProgramSlot(0, 0, 0, 0, 0);
}

NbcShapeAlphaBias::~NbcShapeAlphaBias() = default;

const char* NbcShapeAlphaBias::GetGLSLText() const
{
    // Kept past exit: a render still running then may ask for it.
    static const std::string& text = *new const std::string(
        NBProgramText::Make("//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kAlphaBiasGLSL,
                            NBProgramText::MakeSignature(0x101, 8, 1, 1, 1, 2, 1, 1)));
    return text.c_str();
}

NBVec4f NbcShapeAlphaBias::ProgramForm(int, const NBVec4f& v) const { return NBVec4f{0, 0, 0, v.x}; }

NBRect NbcShapeAlphaBias::GetDOD(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

NBRect NbcShapeAlphaBias::GetROI(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

NBVec4f NbcShapeAlphaBias::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f c = in[0];
    // Keeps zero out of the logarithm and the division below; written negated, the test also
    // returns a NaN alpha unchanged.
    if (!(c.w > 1e-6f))
        return c;
    const float a = std::exp2(std::log2(c.w) * ProgramSlot(0).w);
    const float k = a / c.w;
    return NBVec4f{c.x * k, c.y * k, c.z * k, a};
}
