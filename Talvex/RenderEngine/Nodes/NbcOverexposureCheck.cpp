/*
 * Measures how far a pixel's weighted brightness goes beyond 1.
 */
#include <Talvex/RenderEngine/Nodes/NbcOverexposureCheck.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <cmath>

NbcOverexposureCheck::NbcOverexposureCheck() : NBGeneratedNode(1, 1, 0, 0) {}

NbcOverexposureCheck::~NbcOverexposureCheck() = default;

const char* NbcOverexposureCheck::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcOverexposureCheck");
    return text;
}

NBVec4f NbcOverexposureCheck::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    const NBVec4f& a = in[0];
    const NBVec4f& w = ProgramSlot(0);
    // Negative components count as 0 and so cannot hide an excess in the others.
    const float y = std::fmax(a.x, 0.0f) * w.x + std::fmax(a.y, 0.0f) * w.y + std::fmax(a.z, 0.0f) * w.z;
    // With weights that sum to 1, (2, 2, 2) gives 1; sums up to 1 give 0.
    return NBVec4f{std::fmax(y - 1.0f, 0.0f), 0.0f, 0.0f, 1.0f};
}
