#pragma once

#include <Vantrix/VxNbMixShader.h>

/// mix(input 0, input 1, alpha of input 2) as the multi-blender uses it.
/// Its domain is the union of the two images' domains; images 0 and 1 are
/// asked for the area inside that union, the mask for the area itself.
class VX_EXPORT VxNbMix : public VxNbMixShader {
public:
    VxNbMix();
    ~VxNbMix() override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "VxNbMix"; }
};
