#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 cut by input 1: parameter 0 = (channel, 0, 0, 0) chooses what of
/// input 1 keeps input 0 (0 its alpha, 1 its luma), parameter 1 =
/// (strength, 0, 0, 0), default 1. out = in0 * (1 - s + s * k), k the
/// chosen channel of input 1 (transparent outside its domain).
class NB_EXPORT NBStencil : public NBNode {
public:
    NBStencil();
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBStencil"; }
    int GetChannel() const { return Param(0).x >= 0.5f ? 1 : 0; }
    float GetStrength() const { return Param(1).x; }
};
