/*
 * Turns each normal into the first LEAN map, with the product of its two slopes in alpha because
 * the normal fills the other channels.
 */
#include <Vantrix/NbcLean1.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

NbcLean1::NbcLean1() : NBGeneratedNode(1, 0, 0, 0, -1) {}

NbcLean1::~NbcLean1() = default;

const char* NbcLean1::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("NbcLean1");
    return text;
}

NBVec4f NbcLean1::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& n = in[0];
    return NBVec4f{n.x, n.y, n.z, (n.x / n.z) * (n.y / n.z)};
}
