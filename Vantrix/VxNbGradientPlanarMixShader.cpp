/*
 * Mixes two images across a seam whose width varies with eye-space distance. Shade asks
 * RampCoordinate for a position, which divides the seam line's value by SeamWidth, and the ramp
 * sample there becomes the mix factor. The line, range, eye columns and focus must be set before
 * rendering, since every pixel reads them.
 */
#include <Vantrix/VxNbGradientPlanarMixShader.h>

#include <Vantrix/VxNbDepthMath.h>

#include <nimbrel/core/NBTile.h>

VxNbGradientPlanarMixShader::VxNbGradientPlanarMixShader() : VxNbGradientDOFMix(3, 7, 0, 4, 2)
{
    // ProgramForm keeps half of each eye column, so the full columns 2 to 5 go to raw slots 0 to
    // 3.
    for (int i = 2; i <= 5; ++i)
        KeepRaw(i, i - 2);
    SampleAt(2, 7, true);
}

VxNbGradientPlanarMixShader::~VxNbGradientPlanarMixShader() = default;

const char* VxNbGradientPlanarMixShader::GetGLSLText() const
{
    static const char* const text = vxNodeProgramGLSL("VxNbGradientPlanarMixShader");
    return text;
}

NBVec4f VxNbGradientPlanarMixShader::ProgramForm(int index, const NBVec4f& v) const
{
    if (index >= 2 && index <= 5)
        return NBVec4f{v.z, v.w, 0.0f, 0.0f};
    return v;
}

void VxNbGradientPlanarMixShader::SetInputA(NBNode* node) { SetInput(0, node); }

void VxNbGradientPlanarMixShader::SetInputB(NBNode* node) { SetInput(1, node); }

void VxNbGradientPlanarMixShader::SetInputKernel(NBNode* node) { SetInput(2, node); }

int VxNbGradientPlanarMixShader::SetEq(float a, float b, float c, float d) { return SetParameter(0, a, b, c, d); }

int VxNbGradientPlanarMixShader::SetTextureRange(float minimum, float maximum, float scale, float baseWidth)
{
    return SetParameter(1, minimum, maximum, scale, baseWidth);
}

int VxNbGradientPlanarMixShader::SetDof(float near, float far, float gain, float fourth) { return SetParameter(6, near, far, gain, fourth); }

float VxNbGradientPlanarMixShader::SeamWidth(const NBVec4f& p) const
{
    const NBVec4f& c0 = ProgramSlot(2);
    const NBVec4f& c1 = ProgramSlot(3);
    const NBVec4f& c2 = ProgramSlot(4);
    const NBVec4f& c3 = ProgramSlot(5);
    // After that packing, x holds the matrix's z row and y its w row, so these sums are the
    // eye-space z and w of the pixel.
    const float ez = c0.x * p.x + c1.x * p.y + c2.x * p.z + c3.x * p.w;
    const float ew = c0.y * p.x + c1.y * p.y + c2.y * p.z + c3.y * p.w;
    // The absolute value makes the distance independent of which way the eye's z axis points.
    const float d = ew > 0.0f ? std::fabs(ez / ew) : 0.0f;
    // Where the eye-space weight is not positive (or the distance is 0) the
    // blur would divide by zero: the seam keeps its base width there.
    const float blur = d > 0.0f ? VxNbDepthMath::focusBlur(d, ProgramSlot(6)) : 0.0f;
    return blur + ProgramSlot(1).w;
}

float VxNbGradientPlanarMixShader::RampCoordinate(const NBVec4f& p) const
{
    const NBVec4f& eq = ProgramSlot(0);
    const NBVec4f& range = ProgramSlot(1);
    // The line value is measured in seam widths and centred on 0.5. At width 6, values of -3, 0
    // and 3 give u = 0, 0.5 and 1. The width must not be zero, so a base width is needed wherever
    // the blur is 0.
    const float u = (eq.x * p.x + eq.y * p.y + eq.z * p.z + eq.w * p.w) / SeamWidth(p) + 0.5f;
    // With minimum 0.5, maximum 255.5 and scale 255, the seam's centre reads at 0.5 × 255 + 0.5 =
    // 128. Beyond either side of the seam the clamp holds the end value.
    return std::max(std::min(u * range.z + range.x, range.y), range.x);
}

int VxNbGradientPlanarMixShader::RenderTile(NBTile* tile)
{
    return VxNodeMath::renderPixelAligned(tile, 2, [&](const NBVec4f& p, const NBVec4f* in) { return Shade(*tile, p, in); });
}

NBVec4f VxNbGradientPlanarMixShader::Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const
{
    // The ramp's y coordinate is the range maximum for every pixel, so the lookup varies along x
    // alone.
    const float f = SampleInput(tile, 2, RampCoordinate(p), ProgramSlot(1).y).x;
    return VxNodeMath::mix(in[0], in[1], f);
}
