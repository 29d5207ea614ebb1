/*
 * Blurs one input by averaging eight taps around each pixel. Shade asks Radius how far the taps
 * spread, and Radius derives that from the eye-space distance found through the matrix in slots 10
 * to 13. ProgramForm and Shade must agree on where tap 1 is kept.
 */
#include <Vantrix/VxNbDepthGaussian.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

VxNbDepthGaussian::VxNbDepthGaussian() : NBGeneratedNode(1, 14, 0, 1, 0)
{
    OrFlags(0x0001);
    KeepRaw(1, 0);
    SampleAt(0, 14, true);
}

VxNbDepthGaussian::~VxNbDepthGaussian() = default;

const char* VxNbDepthGaussian::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthGaussian");
    return text;
}

NBVec4f VxNbDepthGaussian::ProgramForm(int index, const NBVec4f& v) const
{
    if (index == 1)
        return NBVec4f{0.0f, 0.0f, v.x, v.y};
    return v;
}

float VxNbDepthGaussian::Radius(const NBVec4f& p) const
{
    const NBVec4f e = VxNbDepthMath::transform(&ProgramSlot(10), p);
    const NBVec4f& limits = ProgramSlot(9);
    float d = e.w > 0.0f ? VxNbDepthMath::sphericalDistance(e) : limits.y;
    // The lower bound is applied last, so d is at least 1 even for a smaller maximum, and
    // focusBlur can divide by it.
    d = std::max(std::min(d, limits.y), 1.0f);
    const NBVec4f& f = ProgramSlot(8);
    // For focus (100, 200, 48) and d = 400 the blur is 200 · 48 / 400 = 24, which gives a radius
    // of 1 if limits.w allows it.
    return std::min(std::min(VxNbDepthMath::focusBlur(d, f), f.z), limits.w) * 0.041666668f;
}

NBVec4f VxNbDepthGaussian::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f*) const
{
    const float r = Radius(p);
    NBVec4f sum{};
    for (int k = 0; k < 8; ++k) {
        const NBVec4f& o = ProgramSlot(k);
        // ProgramForm moved tap 1 into z and w, so it alone is read from there.
        const float ox = k == 1 ? o.z : o.x;
        const float oy = k == 1 ? o.w : o.y;
        sum = VxNodeMath::add(sum, VxNbDepthMath::sampleTile(tile, 0, p.x + r * ox, p.y + r * oy, GetFilter(tile.Renderer()) > 0));
    }
    return VxNodeMath::mul(sum, 0.125f);
}
