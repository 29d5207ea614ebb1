#pragma once

#include <Vantrix/VxNbShadowProgramPCSS.h>

#include <kernwell/KWMatrix44Tmpl.h>

/// The penumbra width map of one shadow map: the light's size and kind, the
/// light matrix (caster's space to light space) and the receiver matrix
/// (output pixels to the caster's space, scaled so its bottom-right element
/// is 1). The light's position in the caster's space comes from the light
/// matrix's inverse, and stays (0, 0, 0, 0) when it has none.
class VX_EXPORT VxNbShadowPCSS : public VxNbShadowProgramPCSS {
public:
    VxNbShadowPCSS(double lightSize, bool directional, const KWMatrix44Tmpl<double>& light,
                   const KWMatrix44Tmpl<double>& receiver);
    ~VxNbShadowPCSS() override;
    const char* GetClassName() const override { return "VxNbShadowPCSS"; }

    /// Formats below the half-float working format become it.
    NBFormat IntermediateFormat(NBFormat format) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
