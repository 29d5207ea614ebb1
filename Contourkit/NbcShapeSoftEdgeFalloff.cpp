/*
 * Multiplies by a colour parameter, either over an input image or as the fragment shader of a
 * drawing node. The image role has its own GLSL text and tile code here. The drawing role borrows
 * both the coverage lookup and the program text from NbcShapeSoftEdgeClr, so its results follow
 * any change made there.
 */
#include <Contourkit/NbcShapeSoftEdgeFalloff.h>

#include <Contourkit/NbcShapeSoftEdgeClr.h>

#include <nimbrel/core/NBProgramText.h>

#include <string>

namespace {

const char* const kFalloffGLSL = R"(uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * nb_ProgramLocal0;
}
)";

} // namespace

NbcShapeSoftEdgeFalloff::NbcShapeSoftEdgeFalloff() : NBGeneratedNode(1, 1, 0, 0, -1)
{
    InitProgramSlot(0, 0, 0, 0, 0);
}

NbcShapeSoftEdgeFalloff::~NbcShapeSoftEdgeFalloff() = default;

const char* NbcShapeSoftEdgeFalloff::GetGLSLText() const
{
    // Kept past exit: a render still running then may ask for it.
    static const std::string& text = *new const std::string(
        NBProgramText::Make("//GLfs2.0", std::string(NBProgramText::GLSLPrelude()) + kFalloffGLSL,
                            NBProgramText::MakeSignature(0x101, 2, 1, 0, 1, 1, 1, 1)));
    return text.c_str();
}

NBRect NbcShapeSoftEdgeFalloff::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? rect : NBRectNull();
}

NBRect NbcShapeSoftEdgeFalloff::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 ? rect : NBRectNull();
}

NBVec4f NbcShapeSoftEdgeFalloff::Shade(const NBTile& tile, int, int, float s, float t, const NBVec4f& colour) const
{
    // The lookup reads the tile's input NbcShapeSoftEdgeClr::kEdgeInput and answers 1 when there
    // is no edge texture.
    const float k = NbcShapeSoftEdgeClr::edgeCoverage(tile, s, t);
    const NBVec4f p = ProgramSlot(0);
    // Negative parameters pass through unclamped: a white primitive with parameter -0.4 and
    // coverage 0.5 gives -0.2.
    return NBVec4f{colour.x * p.x * k, colour.y * p.y * k, colour.z * p.z * k, colour.w * p.w * k};
}

// This text must compute the same product as the coordinate Shade above, or the GLSL and tile
// results would differ.
const char* NbcShapeSoftEdgeFalloff::ShadeGLSL() const { return NbcShapeSoftEdgeClr::coverageProgram(); }

NBVec4f NbcShapeSoftEdgeFalloff::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f p = ProgramSlot(0);
    return NBVec4f{in[0].x * p.x, in[0].y * p.y, in[0].z * p.z, in[0].w * p.w};
}
