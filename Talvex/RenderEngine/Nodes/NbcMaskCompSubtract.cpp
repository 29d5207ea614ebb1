/*
 * Cuts a mask out of the coverage so far, or starts from the mask alone when the pass switch is
 * on.
 */
#include <Talvex/RenderEngine/Nodes/NbcMaskCompSubtract.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>
#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcMaskCompSubtract::NbcMaskCompSubtract() : NBGeneratedNode(2, 2, 1, 0)
{
    MutableConstant(0) = NBVec4f{1.0f, -2.0f, 2.0f, 0.0f};
}

NbcMaskCompSubtract::~NbcMaskCompSubtract() = default;

const char* NbcMaskCompSubtract::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcMaskCompSubtract");
    return text;
}

NBVec4f NbcMaskCompSubtract::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const QVMaskCoverage c = qvMaskCoverage(in[0], ProgramSlot(0), ProgramSlot(1));
    if (c.h > 0.0f)
        return NBVec4f{c.z, c.z, c.z, c.z};
    const NBVec4f& b = in[1];
    // The share that survives the cut: y = 0.25 leaves 0.75, so an earlier coverage of 0.8 becomes
    // 0.6.
    const float k = 1.0f - c.y;
    return NBVec4f{k * b.x, k * b.y, k * b.z, k * b.w};
}
