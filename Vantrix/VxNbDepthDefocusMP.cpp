/*
 * Blurs input 0 with 23 weighted taps whose spread follows the pixel's eye distance, then adds
 * input 1 weighted per channel.
 */
#include <Vantrix/VxNbDepthDefocusMP.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

VxNbDepthDefocusMP::VxNbDepthDefocusMP() : NBGeneratedNode(2, 29, 0, 0, 0) { SampleAt(0, 29, true); }

VxNbDepthDefocusMP::~VxNbDepthDefocusMP() = default;

const char* VxNbDepthDefocusMP::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbDepthDefocusMP");
    return text;
}

float VxNbDepthDefocusMP::Radius(const NBVec4f& p) const
{
    const NBVec4f e = VxNbDepthMath::transform(&ProgramSlot(25), p);
    // The lower bound of 1 keeps the division by d in the blur formula away from zero.
    const float d = std::max(VxNbDepthMath::sphericalDistance(e), 1.0f);
    const NBVec4f& f = ProgramSlot(24);
    // The blur is capped before the division: blur 6, gain 4 and divisor 2 give radius 2.
    return std::fabs(std::min(VxNbDepthMath::focusBlur(d, f), f.z) / f.w);
}

NBVec4f VxNbDepthDefocusMP::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    const float r = Radius(p);
    const bool linear = GetFilter(tile.Renderer()) > 0;
    NBVec4f sum{};
    for (int k = 0; k < 23; ++k) {
        const NBVec4f& tap = ProgramSlot(k);
        // A zero radius puts every tap on the pixel itself.
        const NBVec4f s = VxNbDepthMath::sampleTile(tile, 0, p.x + r * tap.x, p.y + r * tap.y, linear);
        sum = VxNodeMath::add(sum, VxNodeMath::mul(s, tap.w));
    }
    return VxNodeMath::add(sum, VxNodeMath::mul(ProgramSlot(23), in[1]));
}
