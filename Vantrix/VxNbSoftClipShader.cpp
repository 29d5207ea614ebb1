/*
 * Fades a pixel along a direction in Shade, blending an exact perspective ramp with a linear one.
 */
#include <Vantrix/VxNbSoftClipShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

VxNbSoftClipShader::VxNbSoftClipShader() : NBGeneratedNode(1, 4, 0, 0, 1)
{
}

VxNbSoftClipShader::~VxNbSoftClipShader() = default;

const char* VxNbSoftClipShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbSoftClipShader");
    return text;
}

NBVec4f VxNbSoftClipShader::Shade(const NBTile&, const NBVec4f& p, const NBVec4f* in) const
{
    using namespace VxNodeMath;
    const float w = safeWeight(dot4(p, ProgramSlot(2)));
    const float t1 = dot4(p, ProgramSlot(0)) / w;
    const float t2 = clamp01(dot4(p, ProgramSlot(1)));
    const float e = clamp01(t1);
    // t1 is compared unclamped, so far outside the ramp t2 wins. With t1 = 0.9 and t2 = 0.7, c is
    // 0.7, and k = 0.5 gives a factor of 0.8.
    const float c = std::fabs(t2 - 0.5f) < std::fabs(t1 - 0.5f) ? t2 : e;
    return mul(in[0], mixf(e, c, ProgramSlot(3).x));
}
