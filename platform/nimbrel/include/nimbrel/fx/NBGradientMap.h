#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0's colours mapped through a gradient row (input 1, as
/// `NBGradient`'s lookup row) by their luma: out = row(t) * alpha with t the
/// luma of the unpremultiplied colour, clamped to [0, 1].
class NB_EXPORT NBGradientMap : public NBNode {
public:
    NBGradientMap();
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBGradientMap"; }
};
