/*
 * Stores the slope of each normal with its squares, so (0.6, 0, 0.8) has slope 0.75 and gives
 * (0.75, 0, 0.5625, 0).
 */
#include <Vantrix/NbcLean2.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

NbcLean2::NbcLean2() : NBGeneratedNode(1, 0, 0, 0, -1) {}

NbcLean2::~NbcLean2() = default;

const char* NbcLean2::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("NbcLean2");
    return text;
}

NBVec4f NbcLean2::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const float bx = in[0].x / in[0].z;
    const float by = in[0].y / in[0].z;
    return NBVec4f{bx, by, bx * bx, by * by};
}
