/*
 * Gives the same premultiplied colour at every position.
 */
#include <Letterloom/Nodes/NbcTXPremulColor.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

NbcTXPremulColor::NbcTXPremulColor() : NBGeneratedNode(0, 1, 0, 0) {}

NbcTXPremulColor::~NbcTXPremulColor() = default;

const char* NbcTXPremulColor::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXPremulColor");
    return text;
}

NBVec4f NbcTXPremulColor::Shade(const NBTile&, const NBVec4f&, const NBVec4f*) const
{
    const NBVec4f& c = ProgramSlot(0);
    // Parameter (1, 0.5, 0, 0.5) comes out as (0.5, 0.25, 0, 0.5); alpha itself stays as set.
    return NBVec4f{c.x * c.w, c.y * c.w, c.z * c.w, c.w};
}
