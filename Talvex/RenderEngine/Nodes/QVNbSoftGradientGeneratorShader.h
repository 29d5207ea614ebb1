#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A soft round spot of one colour seen through a projective map. No inputs.
///
/// Parameters 0, 1, 2: the rows of the 3×3 map H from output pixels to the
/// spot's plane, each set as (a, b, ·, c) and used as (a, b, c, 0); 3: the
/// colour; 4: (k, ·, ·, ·), the fall-off rate (the reciprocal of the radius),
/// used as (−k, −k, −k, −k). What was set is answered back by GetParameter.
///
/// For the output pixel centre p: (u, v) = (H₀·(p, 1), H₁·(p, 1)) / H₂·(p, 1);
/// d = (u² + v²) / √(u² + v² + 0.000001); t = clamp(1 − k·d, 0, 1); the
/// result is colour · t²(3 − 2t) in every component. The domain is
/// unbounded and the node reads nothing.
class QV_EXPORT QVNbSoftGradientGeneratorShader : public NBGeneratedNode {
public:
    QVNbSoftGradientGeneratorShader();
    ~QVNbSoftGradientGeneratorShader() override;
    const char* GetClassName() const override { return "QVNbSoftGradientGeneratorShader"; }
    const char* GetGLSLText() const override;
    /// −1: there is no texture to bind.
    int BindTexture(NBHandler* handler, int unit) override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
