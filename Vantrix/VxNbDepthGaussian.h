#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// An eight-tap blur whose radius follows the distance of a layer's surface
/// from the eye. Parameters 0–7: tap offsets (x, y) in pixels per unit
/// radius (index 1 kept as (0, 0, x, y)); 8: the focus (near, far, gain, ·);
/// 9: (·, maximum distance, ·, maximum blur); 10–13: the columns of the
/// screen-to-eye transform M.
///
/// With e = M·p, d = |e.xyz / e.w| (the maximum distance where e.w ≤ 0),
/// clamped to [1, maximum distance]; r = min(blur(d), gain, maximum blur) /
/// 24, and the output is the mean of input 0 at p + r · offset_k.
///
/// Input 0 is read at computed positions (placement in program slot 14).
class VX_EXPORT VxNbDepthGaussian : public NBGeneratedNode {
public:
    VxNbDepthGaussian();
    ~VxNbDepthGaussian() override;
    const char* GetClassName() const override { return "VxNbDepthGaussian"; }
    const char* GetGLSLText() const override;

    /// The radius the node blurs with at pixel centre p.
    float Radius(const NBVec4f& p) const;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
