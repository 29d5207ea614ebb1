/*
 * Computes one output pixel by mapping it into the rectangle's plane, folding it there and mapping
 * it back to a sampling position. Shade leaves the fold to foldCoordinate, which a derived class
 * supplies, and relies on ProgramForm having repacked three of the matrix columns. Because a fold
 * can send an output pixel far across the input, GetROI ignores the requested rectangle and asks
 * for the input's whole domain.
 */
#include <Talvex/RenderEngine/Nodes/NbcWrapNode.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>

#include <cmath>

namespace {

// A denominator of 0.004 becomes 0.01 and −0.004 becomes −0.01, so the sign survives and the
// magnitude of the reciprocal stays near 100 at most.
float wrapGuard(float v)
{
    if (v == 0.0f)
        return 0.01f;
    return v > 0.0f ? std::fmax(v, 0.01f) : std::fmin(v, -0.01f);
}

} // namespace

NbcWrapNode::NbcWrapNode() : NBGeneratedNode(1, 9, 0, 3, 0)
{
    KeepRaw(5, 0);
    KeepRaw(6, 1);
    KeepRaw(7, 2);
    // The picture is read across its edges and always bilinearly, whatever
    // filter mode the node is given: linear sampling on the units where the
    // hardware filters, the program's own filtering elsewhere, and on the
    // processor.
    OrFlags(kNBFlagWrapSampling);
    SampleAt(0, 9, true);
    FilterInput(0, true);
    SetFlags(0, 1);
}

NbcWrapNode::~NbcWrapNode() = default;

NBRect NbcWrapNode::GetDOD(NBRenderer*, int input, NBRect) { return input == 0 ? NBRectInfinite() : NBRectNull(); }

NBRect NbcWrapNode::GetROI(NBRenderer* renderer, int input, NBRect)
{
    if (input != 0 || !renderer)
        return NBRectNull();
    return NBRectGrow(renderer->GetDOD(renderer->GetInput(this, 0)), NBRectMake4i(-1, -1, 1, 1));
}

NBVec4f NbcWrapNode::ProgramForm(int index, const NBVec4f& v) const
{
    // The w lane moves into z, which is why Shade reads g0.z, g1.z and g2.z but g3.w for the
    // homogeneous part: parameter 8 is left as set.
    if (index >= 5 && index <= 7)
        return NBVec4f{v.x, v.y, v.w, 0.0f};
    return v;
}

NBVec4f NbcWrapNode::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& rect = ProgramSlot(0);
    // An empty rectangle has nothing to tile.
    if (!(rect.z > 0.0f && rect.w > 0.0f))
        return NBVec4f{};
    const NBVec4f &f0 = ProgramSlot(1), &f1 = ProgramSlot(2), &f2 = ProgramSlot(3), &f3 = ProgramSlot(4);
    const float hx = f0.x * p.x + f1.x * p.y + f2.x * p.z + f3.x;
    const float hy = f0.y * p.x + f1.y * p.y + f2.y * p.z + f3.y;
    const float hz = f0.z * p.x + f1.z * p.y + f2.z * p.z + f3.z;
    const float hw = f0.w * p.x + f1.w * p.y + f2.w * p.z + f3.w;
    const float rw = Reciprocal(wrapGuard(hw));
    const float qx = rect.x + foldCoordinate(hx * rw - rect.x, rect.z);
    const float qy = rect.y + foldCoordinate(hy * rw - rect.y, rect.w);
    const float qz = hz * rw;
    const NBVec4f &g0 = ProgramSlot(5), &g1 = ProgramSlot(6), &g2 = ProgramSlot(7), &g3 = ProgramSlot(8);
    const float gx = g0.x * qx + g1.x * qy + g2.x * qz + g3.x;
    const float gy = g0.y * qx + g1.y * qy + g2.y * qz + g3.y;
    const float gw = g0.z * qx + g1.z * qy + g2.z * qz + g3.w;
    const float rg = Reciprocal(wrapGuard(gw));
    const float sx = gx * rg, sy = gy * rg;
    // An infinite or NaN position gives a zero pixel instead of reaching the sampler.
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return NBVec4f{};
    return SampleInput(tile, 0, sx, sy);
}
