#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A soft seam between two images: image A (input 0) and image B (input 1)
/// mixed by the red channel of a ramp (input 2) read at (u, ramp maximum),
/// u = clamp(a·x + b·y + d, ramp minimum, ramp maximum). Parameters: 0 the
/// ramp coordinate function (a, b, c, d); 1 (ramp minimum, ramp maximum,
/// ·, ·).
///
/// The ramp is read at computed positions (placement in program slot 2).
class VX_EXPORT VxNbGradientMixShader : public NBGeneratedNode {
public:
    VxNbGradientMixShader();
    ~VxNbGradientMixShader() override;
    const char* GetClassName() const override { return "VxNbGradientMixShader"; }
    const char* GetGLSLText() const override;
    int RenderTile(NBTile* tile) override;

    /// The ramp's x coordinate at pixel centre p.
    float RampCoordinate(const NBVec4f& p) const;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
