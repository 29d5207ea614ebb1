/*
 * Sums two pixels in Shade without a clamp, so reds of 0.7 and 0.6 give 1.3, while alphas of 1 and
 * 0.5 give 1 and coverage does not grow past its larger input.
 */
#include <Vantrix/VxNbProgramRGBAdditionNode.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBTile.h>

VxNbProgramRGBAdditionNode::VxNbProgramRGBAdditionNode() : NBGeneratedNode(2, 0, 0, 0, -1)
{}

VxNbProgramRGBAdditionNode::~VxNbProgramRGBAdditionNode() = default;

const char* VxNbProgramRGBAdditionNode::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbProgramRGBAdditionNode");
    return text;
}

NBVec4f VxNbProgramRGBAdditionNode::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    return NBVec4f{in[0].x + in[1].x, in[0].y + in[1].y, in[0].z + in[1].z, std::max(in[0].w, in[1].w)};
}
