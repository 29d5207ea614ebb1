#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Fades input 0 along a direction: parameters 0, 1 and 2 are rows 0, 1 and 3
/// of a clip matrix (each as (m_r0, m_r1, 0, m_r3)), parameter 3 is (k, k, k, k).
/// With p the pixel centre, t1 = (p · P0) / (p · P2) is the exact fade and
/// t2 = clamp(p · P1) its linear approximation; the nearer of the two to 0.5
/// (clamped) is c, and the output is input × mix(clamp(t1), c, k).
class VX_EXPORT VxNbSoftClipShader : public NBGeneratedNode {
public:
    VxNbSoftClipShader();
    ~VxNbSoftClipShader() override;
    const char* GetClassName() const override { return "VxNbSoftClipShader"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
