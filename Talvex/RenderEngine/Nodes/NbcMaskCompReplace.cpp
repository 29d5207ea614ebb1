/*
 * Outputs a mask's own coverage and drops what came before, which is why the node has just one
 * input.
 */
#include <Talvex/RenderEngine/Nodes/NbcMaskCompReplace.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>
#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcMaskCompReplace::NbcMaskCompReplace() : NBGeneratedNode(1, 2, 1, 0)
{
    MutableConstant(0) = NBVec4f{1.0f, -2.0f, 2.0f, 0.0f};
}

NbcMaskCompReplace::~NbcMaskCompReplace() = default;

const char* NbcMaskCompReplace::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcMaskCompReplace");
    return text;
}

NBVec4f NbcMaskCompReplace::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const QVMaskCoverage c = qvMaskCoverage(in[0], ProgramSlot(0), ProgramSlot(1));
    // The two values differ only for a mode value between 0 and 2, where z is 1 − y.
    const float v = c.h > 0.0f ? c.z : c.y;
    return NBVec4f{v, v, v, v};
}
