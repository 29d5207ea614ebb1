#pragma once

#include <nimbrel/core/NBNode.h>

/// The simple two-input blend: input 1 over input 0. Parameter 0 = (kind, 0,
/// 0, 0): 0 over (the default), 1 add (the additive glow operator), 8 the
/// mix (input 1 replaces input 0 by the mix: a cross-fade), any other value
/// a blend mode number of the base library's table, blended with its
/// operator. Parameter 1 = (mix, 0, 0, 0), default 1: the foreground's
/// opacity.
class NB_EXPORT NBBlend : public NBNode {
public:
    NBBlend();
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBBlend"; }
    /// The operator parameter 0 selects.
    int GetOperator() const;
    float GetMix() const { return Param(1).x; }
};
