#pragma once

#include <Vantrix/VxNbDepthCompareProgram.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBRef.h>

/// A warped shadow map compared against the receiver's depth: B maps the
/// receiver's pixels into the caster's space and A that space into the
/// light's eye space. The light's origin in the caster's space is A⁻¹ of the
/// eye origin; a singular A leaves it at its default.
class VX_EXPORT VxNbDepthCompare : public VxNbDepthCompareProgram {
public:
    VxNbDepthCompare(const NBRef<NBNode>& input, bool directional, const KWMatrix44Tmpl<double>& a,
                     const KWMatrix44Tmpl<double>& b);
    ~VxNbDepthCompare() override;
    const char* GetClassName() const override { return "VxNbDepthCompare"; }
    /// The rectangle asked about for input 0; null for other inputs.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
