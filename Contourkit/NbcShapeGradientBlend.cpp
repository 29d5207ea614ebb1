/*
 * Multiplies two images component by component, with the same product written in GLSL for the
 * program and in C++ for tiles. The program reads each input at its own texture coordinates.
 * Neither version clamps or divides, so they must be changed together.
 */
#include <Contourkit/NbcShapeGradientBlend.h>

#include <nimbrel/core/NBProgramText.h>

#include <string>

namespace {

const char* const kGradientBlendGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * texture2D(nb_Texture1, nb_TexCoord1.xy);
}
)";

} // namespace

NbcShapeGradientBlend::NbcShapeGradientBlend() : NBGeneratedNode(2, 1, 0, 0, -1) {}

NbcShapeGradientBlend::~NbcShapeGradientBlend() = default;

// The text is put together on the first call only, and the returned pointer stays valid because
// the string is never destroyed.
const char* NbcShapeGradientBlend::GetGLSLText() const
{
    // Kept past exit: a render still running then may ask for it.
    static const std::string& text = *new const std::string(
        NBProgramText::Make("//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kGradientBlendGLSL,
                            NBProgramText::MakeSignature(0x303, 3, 2, 0, 0, 2, 2, 2)));
    return text.c_str();
}

NBRect NbcShapeGradientBlend::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

NBRect NbcShapeGradientBlend::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 || input == 1 ? rect : NBRectNull();
}

NBVec4f NbcShapeGradientBlend::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    // Alpha is multiplied like the colours, so premultiplied inputs give a premultiplied result:
    // (0.5, 0.5, 0.5, 0.5) times (0.4, 0, 0, 0.8) is (0.2, 0, 0, 0.4).
    return NBVec4f{in[0].x * in[1].x, in[0].y * in[1].y, in[0].z * in[1].z, in[0].w * in[1].w};
}
