/*
 * Scales the coverage so far by a new mask's coverage, or starts afresh from the mask alone when
 * the pass switch is on.
 */
#include <Talvex/RenderEngine/Nodes/NbcMaskCompIntersect.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>
#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

NbcMaskCompIntersect::NbcMaskCompIntersect() : NBGeneratedNode(2, 2, 1, 0)
{
    MutableConstant(0) = NBVec4f{1.0f, -2.0f, 2.0f, 0.0f};
}

NbcMaskCompIntersect::~NbcMaskCompIntersect() = default;

const char* NbcMaskCompIntersect::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcMaskCompIntersect");
    return text;
}

NBVec4f NbcMaskCompIntersect::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const QVMaskCoverage c = qvMaskCoverage(in[0], ProgramSlot(0), ProgramSlot(1));
    if (c.h > 0.0f)
        return NBVec4f{c.z, c.z, c.z, c.z};
    const NBVec4f& b = in[1];
    // The product can only keep or lower coverage between 0 and 1: y = 0.5 over 0.8 gives 0.4.
    return NBVec4f{c.y * b.x, c.y * b.y, c.y * b.z, c.y * b.w};
}
