#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxNbGradientRadialMixShader.h>

/// The seam mix of two out-of-focus layers whose ramp widens with the blur
/// (depth as the distance from the eye); the screen-to-eye matrix goes to parameters
/// 2–5, the depth-of-field values to 6.
class VX_EXPORT VxNbGradientRadialMix : public VxNbGradientRadialMixShader {
public:
    VxNbGradientRadialMix();
    ~VxNbGradientRadialMix() override;
    const char* GetClassName() const override { return "VxNbGradientRadialMix"; }
    int GetEyeLocation() override { return 2; }
};
