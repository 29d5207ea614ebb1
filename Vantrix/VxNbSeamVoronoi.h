#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A hard seam: input 0 keeps the pixels at least as near its own segment S
/// as the other layer's segment T, and is transparent elsewhere. Parameters:
/// 0 S as (start x, start y, end x, end y) in pixels; 1 S's axes (along x,
/// along y, across x, across y); 2 and 3 T likewise. A segment's distance
/// is max(−t, t − L, |n|), t and n the point's coordinates along and across
/// it from its start and L its length along the axis.
class VX_EXPORT VxNbSeamVoronoi : public NBGeneratedNode {
public:
    VxNbSeamVoronoi();
    ~VxNbSeamVoronoi() override;
    const char* GetClassName() const override { return "VxNbSeamVoronoi"; }
    const char* GetGLSLText() const override;

    /// D_T − D_S at pixel centre p.
    float Margin(const NBVec4f& p) const;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
