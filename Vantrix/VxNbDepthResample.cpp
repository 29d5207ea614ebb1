/*
 * Chooses between eight inputs per pixel by how far the surface lies outside the focus range. Blur
 * turns the pixel position into a blur amount using the matrix in slots 3 to 6, and Shade looks
 * that amount up in the eight thresholds of slots 1 and 2, then mixes two neighbouring inputs.
 */
#include <Vantrix/VxNbDepthResample.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

namespace {
// Entry i is the program slot for input i; the order is not ascending, so it cannot be replaced by
// 7 + i.
constexpr int kSlots[8] = {9, 7, 8, 10, 11, 12, 13, 14};
}

VxNbDepthResample::VxNbDepthResample() : NBGeneratedNode(8, 7, 0, 0, 0)
{
    for (int i = 0; i < 8; ++i)
        SampleAt(i, kSlots[i], false);
}

VxNbDepthResample::~VxNbDepthResample() = default;

const char* VxNbDepthResample::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthResample");
    return text;
}

NBRect VxNbDepthResample::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input < 8 ? rect : NBRectNull();
}

NBRect VxNbDepthResample::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input < 8 ? rect : NBRectNull();
}

float VxNbDepthResample::Blur(const NBVec4f& p) const
{
    const NBVec4f e = VxNbDepthMath::transform(&ProgramSlot(3), p);
    const float d = std::max(VxNbDepthMath::sphericalDistance(e), 1.0f);
    return VxNbDepthMath::focusBlur(d, ProgramSlot(0));
}

NBVec4f VxNbDepthResample::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& a = ProgramSlot(1);
    const NBVec4f& b = ProgramSlot(2);
    const float t[8] = {a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w};
    // With thresholds starting 0, 1, 2, 4, an amount of 3 gives k = 2 and f = (3 - 2) / (4 - 2) =
    // 0.5, an even mix of inputs 2 and 3.
    const VxNbDepthMath::Levels l = VxNbDepthMath::resampleLevels(Blur(p), t);
    const int x = static_cast<int>(Floor(p.x));
    const int y = static_cast<int>(Floor(p.y));
    const NBVec4f lo = tile.InputPixel(l.k, x, y);
    // Level 7 has no successor; going on would ask for an input 8.
    if (l.k == 7)
        return lo;
    return VxNodeMath::mix(lo, tile.InputPixel(l.k + 1, x, y), l.f);
}
