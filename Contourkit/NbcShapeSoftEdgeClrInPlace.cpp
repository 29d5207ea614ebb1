/*
 * Multiplies an image by two colour parameters, component by component, in GLSL and on tiles.
 * Domain and region requests both go through the same one-pixel growth, so the two answers stay
 * alike. The product has to be kept the same in the program text and in Shade.
 */
#include <Contourkit/NbcShapeSoftEdgeClrInPlace.h>

#include <nimbrel/core/NBProgramText.h>

#include <string>

namespace {

const char* const kTwoColoursGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
void main()
{
    gl_FragColor = nb_ProgramLocal0 * texture2D(nb_Texture0, nb_TexCoord0.xy) * nb_ProgramLocal1;
}
)";

// A rectangle from (0, 0) to (10, 10) becomes (-1, -1) to (11, 11). The margin leaves room for
// bilinear reads that reach a neighbouring texel.
NBRect grown(NBRect r) { return NBRectUnion(NBRectGrow(r, NBRectMake4i(-1, -1, 1, 1)), NBRectNull()); }

} // namespace

NbcShapeSoftEdgeClrInPlace::NbcShapeSoftEdgeClrInPlace() : NBGeneratedNode(1, 2, 0, 0, -1)
{
    // Both colours start at zero, and either one left at zero makes the whole product zero.
    InitProgramSlot(0, 0, 0, 0, 0);
    InitProgramSlot(1, 0, 0, 0, 0);
}

NbcShapeSoftEdgeClrInPlace::~NbcShapeSoftEdgeClrInPlace() = default;

const char* NbcShapeSoftEdgeClrInPlace::GetGLSLText() const
{
    // Kept past exit: a render still running then may ask for it.
    static const std::string& text = *new const std::string(
        NBProgramText::Make("//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kTwoColoursGLSL,
                            NBProgramText::MakeSignature(0x101, 3, 1, 0, 2, 1, 1, 1)));
    return text.c_str();
}

NBRect NbcShapeSoftEdgeClrInPlace::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? grown(rect) : NBRectNull();
}

NBRect NbcShapeSoftEdgeClrInPlace::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? grown(rect) : NBRectNull();
}

NBVec4f NbcShapeSoftEdgeClrInPlace::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f a = ProgramSlot(0), b = ProgramSlot(1);
    // No step clamps: 0.5 times an input of 0.8 times 0.5 gives 0.2, and factors above 1 or below
    // 0 carry through.
    return NBVec4f{a.x * in[0].x * b.x, a.y * in[0].y * b.y, a.z * in[0].z * b.z, a.w * in[0].w * b.w};
}
