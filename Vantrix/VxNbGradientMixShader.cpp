/*
 * Mixes two pixel-aligned images by the x channel of a ramp. For each pixel, RampCoordinate
 * evaluates the line function and clamps it, Shade samples the ramp there, and the sample becomes
 * the mix factor.
 */
#include <Vantrix/VxNbGradientMixShader.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <nimbrel/core/NBTile.h>

VxNbGradientMixShader::VxNbGradientMixShader() : NBGeneratedNode(3, 2, 0, 0, 2) { SampleAt(2, 2, true); }

VxNbGradientMixShader::~VxNbGradientMixShader() = default;

const char* VxNbGradientMixShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbGradientMixShader");
    return text;
}

int VxNbGradientMixShader::RenderTile(NBTile* tile)
{
    // Two inputs are read at the pixel; Shade samples the ramp, input 2, by itself.
    return VxNodeMath::renderPixelAligned(tile, 2, [&](const NBVec4f& p, const NBVec4f* in) { return Shade(*tile, p, in); });
}

float VxNbGradientMixShader::RampCoordinate(const NBVec4f& p) const
{
    const NBVec4f& e = ProgramSlot(0);
    const NBVec4f& range = ProgramSlot(1);
    const float v = e.x * p.x + e.y * p.y + e.z * p.z + e.w * p.w;
    // The clamp holds the lookup within the ramp: with a range of 0.5 to 255.5, a value of 300
    // reads at 255.5.
    return std::max(std::min(v, range.y), range.x);
}

NBVec4f VxNbGradientMixShader::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    const float f = SampleInput(tile, 2, RampCoordinate(p), ProgramSlot(1).y).x;
    return VxNodeMath::mix(in[0], in[1], f);
}
