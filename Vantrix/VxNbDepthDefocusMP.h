#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// One pass of a multi-pass defocus. Parameters 0–22: taps (offset x,
/// offset y, ·, weight), offsets in pixels per unit radius; 23: the weight of
/// input 1 per channel; 24: the focus (near, far, gain, radius divisor);
/// 25–28: the columns of the screen-to-eye transform M.
///
/// With e = M·p and d = max(|e.xyz / e.w|, 1), the radius is
/// r = |min(blur(d), gain) / divisor|, blur(d) = max(near − d, 0, d − far) ·
/// gain / d, and the output is Σ weight_k · input0(p + r · offset_k) plus
/// P23 times input 1 at the pixel, channel by channel.
///
/// Input 0 is read at computed positions (placement in program slot 29);
/// input 1 at the pixel.
class VX_EXPORT VxNbDepthDefocusMP : public NBGeneratedNode {
public:
    VxNbDepthDefocusMP();
    ~VxNbDepthDefocusMP() override;
    const char* GetClassName() const override { return "VxNbDepthDefocusMP"; }
    const char* GetGLSLText() const override;

    /// The radius the node blurs with at pixel centre p.
    float Radius(const NBVec4f& p) const;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
