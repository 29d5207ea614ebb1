/*
 * Subtracts one input from the other, alpha included.
 */
#include <Letterloom/Nodes/NbcTXSubtract.h>

#include <Letterloom/Nodes/TXNodePrograms.h>

NbcTXSubtract::NbcTXSubtract() : NBGeneratedNode(2, 0, 0, 0) {}

NbcTXSubtract::~NbcTXSubtract() = default;

const char* NbcTXSubtract::GetGLSLText() const
{
    static const char* const text = txNodeProgramGLSL("NbcTXSubtract");
    return text;
}

NBVec4f NbcTXSubtract::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    // Values below zero are passed on: 0.25 less 0.75 gives -0.5.
    return NBVec4f{in[0].x - in[1].x, in[0].y - in[1].y, in[0].z - in[1].z, in[0].w - in[1].w};
}
