/*
 * Joins the colour of one pixel to the coverage of another in Shade, without rescaling the colour
 * to its new alpha; the GLSL text is looked up by name once and kept.
 */
#include <Vantrix/VxNbProgramDepthToColorNode.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

VxNbProgramDepthToColorNode::VxNbProgramDepthToColorNode() : NBGeneratedNode(2, 0, 0, 0, -1) {}

VxNbProgramDepthToColorNode::~VxNbProgramDepthToColorNode() = default;

const char* VxNbProgramDepthToColorNode::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbProgramDepthToColorNode");
    return text;
}

NBVec4f VxNbProgramDepthToColorNode::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    return NBVec4f{in[1].x, in[1].y, in[1].z, in[0].w};
}
