#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The penumbra width of a soft shadow cast by a flat layer, by the
/// percentage-closer estimate. No inputs. Parameters 0–3: the columns of
/// the receiver matrix R (output pixel to the caster's space, the caster in
/// z = 0); 4–7: the columns of the light matrix A (caster's space to the
/// light's, the light at the origin); 8: (light size, ·, ·, ·); 9: the
/// light's position in the caster's space; 10: (directional flag, ·, ·, ·).
///
/// Positional light: with dB and dR the light's distances of the blocker
/// (where the line from the receiving point to the light crosses z = 0) and
/// of the receiving point, the width is size · (dR − dB) / dB where dB < dR,
/// else 0. Directional light: with z' = −p.z / A[2][2], 0.0001 · size · z'²
/// where z' > 0, else 0. The output is (width, 0, 0, 1).
class VX_EXPORT VxNbShadowProgramPCSS : public NBGeneratedNode {
public:
    VxNbShadowProgramPCSS();
    ~VxNbShadowProgramPCSS() override;
    const char* GetClassName() const override { return "VxNbShadowProgramPCSS"; }
    const char* GetGLSLText() const override;

    /// The width at pixel centre p.
    float Width(const NBVec4f& p) const;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
