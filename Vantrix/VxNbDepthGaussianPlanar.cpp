/*
 * Blurs one input with eight taps whose spread follows the planar eye depth rather than the
 * straight-line distance. ProgramForm packs the z and w rows of the matrix columns into x and y,
 * Radius reads them back in that layout, and Shade averages the taps at the resulting offsets.
 */
#include <Vantrix/VxNbDepthGaussianPlanar.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

VxNbDepthGaussianPlanar::VxNbDepthGaussianPlanar() : NBGeneratedNode(1, 14, 0, 5, 0)
{
    OrFlags(0x0001);
    KeepRaw(1, 0);
    // Raw places 1 to 4 follow place 0, one for each parameter that ProgramForm rewrites.
    for (int i = 9; i <= 12; ++i)
        KeepRaw(i, i - 8);
    SampleAt(0, 14, true);
}

VxNbDepthGaussianPlanar::~VxNbDepthGaussianPlanar() = default;

const char* VxNbDepthGaussianPlanar::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthGaussianPlanar");
    return text;
}

NBVec4f VxNbDepthGaussianPlanar::ProgramForm(int index, const NBVec4f& v) const
{
    if (index == 1)
        return NBVec4f{0.0f, 0.0f, v.x, v.y};
    if (index >= 9 && index <= 12)
        return NBVec4f{v.z, v.w, 0.0f, 0.0f};
    return v;
}

float VxNbDepthGaussianPlanar::Radius(const NBVec4f& p) const
{
    const NBVec4f& c0 = ProgramSlot(9);
    const NBVec4f& c1 = ProgramSlot(10);
    const NBVec4f& c2 = ProgramSlot(11);
    const NBVec4f& c3 = ProgramSlot(12);
    // After packing, .x of each column holds its z row and .y its w row, so these two sums are e.z
    // and e.w.
    const float ez = c0.x * p.x + c1.x * p.y + c2.x * p.z + c3.x * p.w;
    const float ew = c0.y * p.x + c1.y * p.y + c2.y * p.z + c3.y * p.w;
    const NBVec4f& limits = ProgramSlot(13);
    // The fallback is clamped below like a measured distance, so it cannot exceed limits.y unless
    // that is under 1.
    float d = ew > 0.0f ? std::fabs(ez / ew) : limits.x;
    d = std::max(std::min(d, limits.y), 1.0f);
    const NBVec4f& f = ProgramSlot(8);
    // With ez = -600, ew = 2 and focus (100, 200, 48), d is 300, the blur 100 · 48 / 300 = 16 and
    // the radius 16 / 24, about 0.67.
    return std::min(VxNbDepthMath::focusBlur(d, f), f.z) * 0.041666668f;
}

NBVec4f VxNbDepthGaussianPlanar::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const float r = Radius(p);
    NBVec4f sum{};
    for (int k = 0; k < 8; ++k) {
        const NBVec4f& o = ProgramSlot(k);
        const float ox = k == 1 ? o.z : o.x;
        const float oy = k == 1 ? o.w : o.y;
        sum = VxNodeMath::add(sum, VxNbDepthMath::sampleTile(tile, 0, p.x + r * ox, p.y + r * oy, GetFilter(tile.Renderer()) > 0));
    }
    return VxNodeMath::mul(sum, 0.125f);
}
