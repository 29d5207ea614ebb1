#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Flow-compensated in-between of frame A (input 0) and frame B (input 1)
/// along the vectors V (input 2). Parameters: 0 (t, s, selector, unused),
/// 1 the clamp rectangle (xmin, ymin, xmax, ymax), 2 the vector scale. With
/// p the pixel centre: v = V(p)·P2; d = v.zw when the selector is negative,
/// else v.xy; a = A at clamp(p + t·d), b = B at clamp(p − s·d); the result
/// is a + t·(b − a). A and B are read nearest when the node's filter mode
/// is 0, bilinearly otherwise; their placements go to program parameters 3
/// and 4. The frames' domains are unbounded for the output and needed
/// whole.
class QV_EXPORT NbcRetimeOpticalFlow : public NBGeneratedNode {
public:
    NbcRetimeOpticalFlow();
    ~NbcRetimeOpticalFlow() override;
    const char* GetClassName() const override { return "NbcRetimeOpticalFlow"; }
    const char* GetGLSLText() const override;
    /// The target rule applied to the effective target: the renderer's, or
    /// 0x60320 below 0x60600 when the node's filter mode is 0. The GLSL text
    /// filters bilinearly itself when the filter mode is non-zero.
    const char* GetProgram(NBRenderer* renderer) override;
    int BindTexture(NBHandler* handler, int unit) override;

    /// The effective program target for a raw target and filter mode.
    static int EffectiveTarget(int target, int filter);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;

private:
    const char* GLSLFor(int filter) const;
};
