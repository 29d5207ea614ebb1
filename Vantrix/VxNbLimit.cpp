/*
 * Rescales image B by a ratio of alphas, all four channels alike.
 */
#include <Vantrix/VxNbLimit.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

VxNbLimit::VxNbLimit() : NBGeneratedNode(2, 0, 0, 0, -1)
{
}

VxNbLimit::~VxNbLimit() = default;

const char* VxNbLimit::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbLimit");
    return text;
}

NBVec4f VxNbLimit::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    // The small term avoids 0 / 0: where both alphas are 0 the factor is 1.
    return VxNodeMath::mul(in[1], (in[0].w + 1e-7f) / (in[1].w + 1e-7f));
}
