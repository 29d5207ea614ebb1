#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBNode.h>

/// mix(input 0, input 1, alpha of input 2): input 1 wins where input 2 is
/// opaque. Its domain is input 0's united with input 1's cut to input 2's.
class VX_EXPORT VxNbMix : public NBNode {
public:
    VxNbMix();
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "VxNbMix"; }
};
