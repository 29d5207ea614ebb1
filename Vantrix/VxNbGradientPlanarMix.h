#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxNbGradientPlanarMixShader.h>

/// The seam mix of two out-of-focus layers whose ramp widens with the blur
/// (depth along the view axis); the screen-to-eye matrix goes to parameters
/// 2–5, the depth-of-field values to 6.
class VX_EXPORT VxNbGradientPlanarMix : public VxNbGradientPlanarMixShader {
public:
    VxNbGradientPlanarMix();
    ~VxNbGradientPlanarMix() override;
    const char* GetClassName() const override { return "VxNbGradientPlanarMix"; }
    int GetEyeLocation() override { return 2; }
};
