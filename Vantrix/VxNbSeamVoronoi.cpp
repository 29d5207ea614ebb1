/*
 * Splits the plane between two segments: Shade keeps a pixel by the sign of Margin, which
 * subtracts the distance to its own segment from the distance to the other one. A tie, Margin 0,
 * is kept.
 */
#include <Vantrix/VxNbSeamVoronoi.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

namespace {

float segmentDistance(const NBVec4f& s, const NBVec4f& axes, float qx, float qy)
{
    const float dx = qx - s.x, dy = qy - s.y;
    const float t = dx * axes.x + dy * axes.y;
    const float L = (s.z - s.x) * axes.x + (s.w - s.y) * axes.y;
    const float n = dx * axes.z + dy * axes.w;
    // For a segment from (0, 0) to (10, 0) with axes (1, 0, 0, 1), the point (13, 2) has t = 13, L
    // = 10 and n = 2, so the distance is max(-13, 3, 2) = 3. Points on the segment get 0.
    return std::max(std::max(-t, t - L), std::fabs(n));
}

} // namespace

VxNbSeamVoronoi::VxNbSeamVoronoi() : NBGeneratedNode(1, 4, 0, 0, 1) {}

VxNbSeamVoronoi::~VxNbSeamVoronoi() = default;

const char* VxNbSeamVoronoi::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbSeamVoronoi");
    return text;
}

float VxNbSeamVoronoi::Margin(const NBVec4f& p) const
{
    return segmentDistance(ProgramSlot(2), ProgramSlot(3), p.x, p.y) -
           segmentDistance(ProgramSlot(0), ProgramSlot(1), p.x, p.y);
}

NBVec4f VxNbSeamVoronoi::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    return Margin(p) >= 0.0f ? in[0] : NBVec4f{};
}
