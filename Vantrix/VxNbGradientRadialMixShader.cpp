/*
 * Blends two images across a line, per pixel and on the CPU, beside the GLSL text for the same
 * node. RenderTile hands pixels to Shade, which asks RampCoordinate where to read the ramp; that
 * in turn divides by SeamWidth. The setters only fill parameters, which these methods read back
 * through ProgramSlot.
 */
#include <Vantrix/VxNbGradientRadialMixShader.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

VxNbGradientRadialMixShader::VxNbGradientRadialMixShader() : VxNbGradientDOFMix(3, 7, 0, 0, 2)
{
    SampleAt(2, 7, true);
}

VxNbGradientRadialMixShader::~VxNbGradientRadialMixShader() = default;

const char* VxNbGradientRadialMixShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbGradientRadialMixShader");
    return text;
}

void VxNbGradientRadialMixShader::SetInputA(NBNode* node) { SetInput(0, node); }

void VxNbGradientRadialMixShader::SetInputB(NBNode* node) { SetInput(1, node); }

void VxNbGradientRadialMixShader::SetInputKernel(NBNode* node) { SetInput(2, node); }

int VxNbGradientRadialMixShader::SetEq(float a, float b, float c, float d) { return SetParameter(0, a, b, c, d); }

int VxNbGradientRadialMixShader::SetTextureRange(float minimum, float maximum, float scale, float baseWidth)
{
    return SetParameter(1, minimum, maximum, scale, baseWidth);
}

int VxNbGradientRadialMixShader::SetDof(float near, float far, float gain, float fourth) { return SetParameter(6, near, far, gain, fourth); }

float VxNbGradientRadialMixShader::SeamWidth(const NBVec4f& p) const
{
    // The transform is passed the address of slot 2 and takes the matrix columns from there on, so
    // they must stay in consecutive slots.
    const NBVec4f e = VxNbDepthMath::transform(&ProgramSlot(2), p);
    const float d = e.w > 0.0f ? std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z) / e.w : 0.0f;
    // Where the eye-space weight is not positive (or the distance is 0) the
    // blur would divide by zero: the seam keeps its base width there.
    const float blur = d > 0.0f ? VxNbDepthMath::focusBlur(d, ProgramSlot(6)) : 0.0f;
    return blur + ProgramSlot(1).w;
}

float VxNbGradientRadialMixShader::RampCoordinate(const NBVec4f& p) const
{
    const NBVec4f& eq = ProgramSlot(0);
    const NBVec4f& range = ProgramSlot(1);
    // Adding 0.5 centres the seam on the line: distance 0 gives u = 0.5, and half a seam width
    // either side gives 0 or 1.
    const float u = (eq.x * p.x + eq.y * p.y + eq.z * p.z + eq.w * p.w) / SeamWidth(p) + 0.5f;
    // With range (0.5, 255.5, 255), u = 0.5 reads at 128 and u = 1 at 255.5. The minimum is
    // applied last, so it wins if the two limits cross.
    return std::max(std::min(u * range.z + range.x, range.y), range.x);
}

int VxNbGradientRadialMixShader::RenderTile(NBTile* tile)
{
    return VxNodeMath::renderPixelAligned(tile, 2, [&](const NBVec4f& p, const NBVec4f* in) { return Shade(*tile, p, in); });
}

NBVec4f VxNbGradientRadialMixShader::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    const float f = SampleInput(tile, 2, RampCoordinate(p), ProgramSlot(1).y).x;
    return VxNodeMath::mix(in[0], in[1], f);
}
