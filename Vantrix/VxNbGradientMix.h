#pragma once

#include <Vantrix/VxNbGradientMixShader.h>

/// The soft seam as the layer renderer uses it: its domain is the union of
/// the two images' domains; each image is asked for the part of the area
/// inside its own domain, the ramp for its whole domain.
class VX_EXPORT VxNbGradientMix : public VxNbGradientMixShader {
public:
    VxNbGradientMix();
    ~VxNbGradientMix() override;
    const char* GetClassName() const override { return "VxNbGradientMix"; }
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
