/*
 * Produces the starting coverage from a single mask picture, leaving the arithmetic to
 * qvMaskCoverage.
 */
#include <Talvex/RenderEngine/Nodes/NbcMaskCompFirstPass.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>
#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcMaskCompFirstPass::NbcMaskCompFirstPass() : NBGeneratedNode(1, 2, 1, 0)
{
    MutableConstant(0) = NBVec4f{1.0f, -2.0f, 2.0f, 0.0f};
}

NbcMaskCompFirstPass::~NbcMaskCompFirstPass() = default;

const char* NbcMaskCompFirstPass::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcMaskCompFirstPass");
    return text;
}

NBVec4f NbcMaskCompFirstPass::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const QVMaskCoverage c = qvMaskCoverage(in[0], ProgramSlot(0), ProgramSlot(1));
    // Here z is used whatever the pass switch says, as there is no earlier coverage input to
    // combine with.
    return NBVec4f{c.z, c.z, c.z, c.z};
}
