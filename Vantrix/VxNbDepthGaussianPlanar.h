#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The eight-tap depth blur of a layer measured by its eye-space depth.
/// Parameters 0–8 as `VxNbDepthGaussian` (index 1 kept as (0, 0, x, y));
/// 9–12: the columns of the screen-to-eye transform, of which only the z and
/// w rows are read (each kept as (z, w, 0, 0)); 13: (fallback distance,
/// maximum distance, ·, ·).
///
/// d = |e.z / e.w| (the fallback where e.w ≤ 0), clamped to [1, maximum
/// distance]; r = min(blur(d), gain) / 24; the output is the mean of input 0
/// at p + r · offset_k.
///
/// Input 0 is read at computed positions (placement in program slot 14).
class VX_EXPORT VxNbDepthGaussianPlanar : public NBGeneratedNode {
public:
    VxNbDepthGaussianPlanar();
    ~VxNbDepthGaussianPlanar() override;
    const char* GetClassName() const override { return "VxNbDepthGaussianPlanar"; }
    const char* GetGLSLText() const override;

    /// The radius the node blurs with at pixel centre p.
    float Radius(const NBVec4f& p) const;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
