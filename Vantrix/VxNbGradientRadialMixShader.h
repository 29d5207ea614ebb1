#pragma once

#include <Vantrix/VxNbGradientDOFMix.h>

/// A soft seam whose width grows with the depth-of-field blur: images A and
/// B (inputs 0 and 1) mixed by the red channel of a ramp (input 2). Parameters:
/// 0 the seam line (a, b, c, d), a·x + b·y + d being a pixel's signed
/// distance from it; 1 (ramp minimum, ramp maximum, ramp scale, base width);
/// 2–5 the columns of the screen-to-eye transform M; 6 the focus (near, far, gain, ·).
///
/// With d the distance from the eye |e.xyz| / e.w where e.w > 0, the seam is
/// W = blur(d) + base width pixels wide (the blur counting as 0 where e.w ≤ 0
/// or d is 0); v = clamp((distance / W + 0.5) · scale + minimum, minimum,
/// maximum) is where the ramp is read, at (v, maximum).
///
/// The ramp is read at computed positions (placement in program slot 7).
class VX_EXPORT VxNbGradientRadialMixShader : public VxNbGradientDOFMix {
public:
    VxNbGradientRadialMixShader();
    ~VxNbGradientRadialMixShader() override;
    const char* GetClassName() const override { return "VxNbGradientRadialMixShader"; }
    const char* GetGLSLText() const override;
    int RenderTile(NBTile* tile) override;

    void SetInputA(NBNode* node) override;
    void SetInputB(NBNode* node) override;
    void SetInputKernel(NBNode* node) override;
    int SetEq(float a, float b, float c, float d) override;
    int SetTextureRange(float minimum, float maximum, float scale, float baseWidth) override;
    int SetDof(float near, float far, float gain, float fourth) override;

    /// The seam width W and the ramp coordinate v at pixel centre p.
    float SeamWidth(const NBVec4f& p) const;
    float RampCoordinate(const NBVec4f& p) const;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
