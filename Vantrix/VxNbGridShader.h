#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The ground-plane grid: anti-aliased minor and major lines of a plane seen
/// through a projective map, axis lines through the origin in their own
/// colours, fading to flat colour where lines get denser than pixels.
/// Parameters: 0 (major spacing, ·), 1 (minor spacing, ·), 2 major colour,
/// 3 minor colour, 4 and 5 the colours of the lines v = 0 and u = 0 (all
/// premultiplied), 6, 7, 8 rows 0, 1 and 3 of the pixel-to-plane map as
/// (m_r0, m_r1, 0, m_r3), 9 (coverage offset, ·), 10 (gamma, gamma, gamma, 0).
/// No inputs; the domain is unbounded.
class VX_EXPORT VxNbGridShader : public NBGeneratedNode {
public:
    VxNbGridShader();
    ~VxNbGridShader() override;
    const char* GetClassName() const override { return "VxNbGridShader"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
