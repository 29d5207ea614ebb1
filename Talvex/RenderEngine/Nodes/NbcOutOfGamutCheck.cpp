/*
 * Measures negative colour components and writes their weighted total to red.
 */
#include <Talvex/RenderEngine/Nodes/NbcOutOfGamutCheck.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <cmath>

NbcOutOfGamutCheck::NbcOutOfGamutCheck() : NBGeneratedNode(1, 1, 0, 0) {}

NbcOutOfGamutCheck::~NbcOutOfGamutCheck() = default;

const char* NbcOutOfGamutCheck::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcOutOfGamutCheck");
    return text;
}

NBVec4f NbcOutOfGamutCheck::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& a = in[0];
    const NBVec4f& w = ProgramSlot(0);
    // Each component is floored separately, so positive ones cannot offset negative ones: (−0.2,
    // 0.5, 0) with weights of 1 gives 0.2.
    const float d = std::fmax(-a.x, 0.0f) * w.x + std::fmax(-a.y, 0.0f) * w.y + std::fmax(-a.z, 0.0f) * w.z;
    return NBVec4f{d, 0.0f, 0.0f, 1.0f};
}
