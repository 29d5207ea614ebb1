/*
 * Blends two images by a mask's alpha, with RenderTile running Shade through renderPixelAligned.
 */
#include <Vantrix/VxNbMixShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

VxNbMixShader::VxNbMixShader() : NBGeneratedNode(3, 0, 0, 0, -1) {}

VxNbMixShader::~VxNbMixShader() = default;

const char* VxNbMixShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbMixShader");
    return text;
}

int VxNbMixShader::RenderTile(NBTile* tile)
{
    // The 3 has to match the input count given to the base, because Shade reads in[2].
    return VxNodeMath::renderPixelAligned(tile, 3, [&](const NBVec4f& p, const NBVec4f* in) { return Shade(*tile, p, in); });
}

NBVec4f VxNbMixShader::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    // A mask alpha of 0.25 gives three quarters of input 0 and one quarter of input 1.
    return VxNodeMath::mix(in[0], in[1], in[2].w);
}
