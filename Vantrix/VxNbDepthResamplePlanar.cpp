/*
 * Chooses between eight inputs per pixel by a blur amount taken from planar eye depth. ProgramForm
 * packs the matrix columns, Blur unpacks them and applies the focus, and Shade turns the amount
 * into a pair of inputs and a mixing weight. Each input is read at the shaded pixel only, which is
 * why GetDOD and GetROI pass the rectangle through without growing it.
 */
#include <Vantrix/VxNbDepthResamplePlanar.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

namespace {
// Inputs 1 and 2 use slots 8 and 7 here but 7 and 8 in VxNbDepthResample, so the two tables are
// not interchangeable.
constexpr int kPlanarSlots[8] = {9, 8, 7, 10, 11, 12, 13, 14};
}

VxNbDepthResamplePlanar::VxNbDepthResamplePlanar() : NBGeneratedNode(8, 7, 0, 4, 0)
{
    for (int i = 3; i <= 6; ++i)
        KeepRaw(i, i - 3);
    for (int i = 0; i < 8; ++i)
        SampleAt(i, kPlanarSlots[i], false);
}

VxNbDepthResamplePlanar::~VxNbDepthResamplePlanar() = default;

const char* VxNbDepthResamplePlanar::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthResamplePlanar");
    return text;
}

NBVec4f VxNbDepthResamplePlanar::ProgramForm(int index, const NBVec4f& v) const
{
    // A column (1, 2, 3, 4) is stored as (3, 4, 0, 0); Blur depends on this layout.
    if (index >= 3 && index <= 6)
        return NBVec4f{v.z, v.w, 0.0f, 0.0f};
    return v;
}

NBRect VxNbDepthResamplePlanar::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input < 8 ? rect : NBRectNull();
}

NBRect VxNbDepthResamplePlanar::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input >= 0 && input < 8 ? rect : NBRectNull();
}

float VxNbDepthResamplePlanar::Blur(const NBVec4f& p) const
{
    const NBVec4f& c0 = ProgramSlot(3);
    const NBVec4f& c1 = ProgramSlot(4);
    const NBVec4f& c2 = ProgramSlot(5);
    const NBVec4f& c3 = ProgramSlot(6);
    const float ez = c0.x * p.x + c1.x * p.y + c2.x * p.z + c3.x * p.w;
    const float ew = c0.y * p.x + c1.y * p.y + c2.y * p.z + c3.y * p.w;
    // The sign of the depth is dropped and the result held to at least 1, the divisor in
    // focusBlur. With focus (100, 200, 2), ez = 400 and ew = -1, d is 400 and the blur 200 · 2 /
    // 400 = 1.
    const float d = std::max(std::fabs(ez / ew), 1.0f);
    return VxNbDepthMath::focusBlur(d, ProgramSlot(0));
}

NBVec4f VxNbDepthResamplePlanar::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const NBVec4f& a = ProgramSlot(1);
    const NBVec4f& b = ProgramSlot(2);
    const float t[8] = {a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w};
    const VxNbDepthMath::Levels l = VxNbDepthMath::resampleLevels(Blur(p), t);
    // The pixel centre 10.5 floors back to texel 10.
    const int x = static_cast<int>(Floor(p.x));
    const int y = static_cast<int>(Floor(p.y));
    const NBVec4f lo = tile.InputPixel(l.k, x, y);
    // At k = 7 there is no next input to mix with.
    if (l.k == 7)
        return lo;
    return VxNodeMath::mix(lo, tile.InputPixel(l.k + 1, x, y), l.f);
}
