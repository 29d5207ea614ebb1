/*
 * Adds a mask to the coverage below it, with qvMaskCoverage supplying the mask's values and Shade
 * combining them with input 1.
 */
#include <Talvex/RenderEngine/Nodes/NbcMaskCompAdd.h>

#include <Talvex/RenderEngine/Nodes/QVMaskCoverage.h>
#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <algorithm>

NbcMaskCompAdd::NbcMaskCompAdd() : NBGeneratedNode(2, 2, 1, 0)
{
    MutableConstant(0) = NBVec4f{1.0f, -2.0f, 2.0f, 0.0f};
}

NbcMaskCompAdd::~NbcMaskCompAdd() = default;

const char* NbcMaskCompAdd::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcMaskCompAdd");
    return text;
}

NBVec4f NbcMaskCompAdd::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const QVMaskCoverage c = qvMaskCoverage(in[0], ProgramSlot(0), ProgramSlot(1));
    // With the pass switch on, the mask counts as the first one and input 1 is ignored.
    if (c.h > 0.0f)
        return NBVec4f{c.z, c.z, c.z, c.z};
    const NBVec4f& b = in[1];
    // Overlapping masks can exceed full coverage: 0.7 + 0.5 is held at 1.
    const auto sat = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return NBVec4f{sat(c.y + b.x), sat(c.y + b.y), sat(c.y + b.z), sat(c.y + b.w)};
}
