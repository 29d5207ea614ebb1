#pragma once

#include <nimbrel/nodes/NBXForm.h>

/// A transform that reads its input by level of detail with anisotropic
/// filtering: parameter 0 = (-log2 s, 0, last level, largest anisotropy),
/// default (0, 0, 0, 16). On the CPU it averages the footprint of each
/// output pixel (up to 16 samples a side), which is what sampling the
/// mipmap anisotropically approximates; the GL side samples the levels.
class NB_EXPORT NBAnisotropicXForm : public NBXForm {
public:
    NBAnisotropicXForm();
    int SetParameter(int index, float x, float y, float z, float w) override;
    const char* GetClassName() const override { return "NBAnisotropicXForm"; }
    bool SupportsEarlyConcatenation() const override { return false; }
};
