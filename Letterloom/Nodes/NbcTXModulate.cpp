/*
 * Multiplies input 1 by input 0's alpha and by a tint, which cuts one image out by the other.
 */
#include <Letterloom/Nodes/NbcTXModulate.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

NbcTXModulate::NbcTXModulate() : NBGeneratedNode(2, 1, 0, 0) {}

NbcTXModulate::~NbcTXModulate() = default;

const char* NbcTXModulate::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXModulate");
    return text;
}

NBVec4f NbcTXModulate::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& c = ProgramSlot(0);
    // Input 0's colour lanes have no effect on the result.
    const float a = in[0].w;
    return NBVec4f{in[1].x * a * c.x, in[1].y * a * c.y, in[1].z * a * c.z, in[1].w * a * c.w};
}
