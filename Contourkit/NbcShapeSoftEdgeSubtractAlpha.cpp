/*
 * Takes the coverage of input 0 out of input 1 and scales input 1's colour by what is left, in
 * GLSL and on tiles. The order of the inputs matters: swapping them subtracts the other way round.
 * Both versions clamp the difference at zero and must stay in step.
 */
#include <Contourkit/NbcShapeSoftEdgeSubtractAlpha.h>

#include <nimbrel/core/NBProgramText.h>

#include <algorithm>
#include <string>

namespace {

const char* const kSubtractAlphaGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    highp vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp float k = max(b.w - a.w, 0.0);
    gl_FragColor = vec4(b.xyz * k, k);
}
)";

} // namespace

NbcShapeSoftEdgeSubtractAlpha::NbcShapeSoftEdgeSubtractAlpha() : NBGeneratedNode(2, 1, 0, 0, -1) {}

NbcShapeSoftEdgeSubtractAlpha::~NbcShapeSoftEdgeSubtractAlpha() = default;

const char* NbcShapeSoftEdgeSubtractAlpha::GetGLSLText() const
{
    // Kept past exit: a render still running then may ask for it.
    static const std::string& text = *new const std::string(
        NBProgramText::Make("//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kSubtractAlphaGLSL,
                            NBProgramText::MakeSignature(0x303, 5, 2, 1, 0, 3, 2, 2)));
    return text.c_str();
}

NBRect NbcShapeSoftEdgeSubtractAlpha::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

NBRect NbcShapeSoftEdgeSubtractAlpha::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

NBVec4f NbcShapeSoftEdgeSubtractAlpha::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    // With alpha 0.8 in input 1 and 0.3 in input 0, 0.5 is left, and a white colour (1, 1, 1)
    // becomes (0.5, 0.5, 0.5). With the alphas exchanged the difference is clamped to 0 and the
    // whole pixel is zero.
    const float a = std::max(in[1].w - in[0].w, 0.0f);
    return NBVec4f{in[1].x * a, in[1].y * a, in[1].z * a, a};
}
