#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Applies a light's shadow to the light's contribution (input 0) from a
/// shadow map (input 1, its red channel: 0 unshadowed, 1 fully shadowed).
/// Parameter 0: the shadow colour K (its alpha scales the shadow amount); 1:
/// (shadow-only flag, ·, ·, ·).
///
/// With m the mean of the contribution's red, green and blue, s = S · K.a
/// and T = s · min(m, 1) · K.rgb: the output is ((1 − s) · C.rgb + T, C.a),
/// or with the flag (T, s · K.a · m).
class VX_EXPORT VxNbShadowProgramSoft : public NBGeneratedNode {
public:
    VxNbShadowProgramSoft();
    ~VxNbShadowProgramSoft() override;
    const char* GetClassName() const override { return "VxNbShadowProgramSoft"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
