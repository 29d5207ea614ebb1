/*
 * Merges two input pixels in Shade through the shared vmax helper, with no parameters involved;
 * the GLSL text is looked up by name on first use and kept.
 */
#include <Vantrix/VxNbProgramMaxBlend.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

VxNbProgramMaxBlend::VxNbProgramMaxBlend() : NBGeneratedNode(2, 0, 0, 0, -1) {}

VxNbProgramMaxBlend::~VxNbProgramMaxBlend() = default;

const char* VxNbProgramMaxBlend::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbProgramMaxBlend");
    return text;
}

NBVec4f VxNbProgramMaxBlend::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    return VxNodeMath::vmax(in[0], in[1]);
}
