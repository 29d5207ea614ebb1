#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 with each unpremultiplied channel raised to a power: parameter
/// 0 = (red, green, blue, alpha exponents); (1, 1, 1, 1), the default,
/// passes the input through. Negative values become 0 first.
class NB_EXPORT NBGamma : public NBNode {
public:
    NBGamma();
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBGamma"; }
};
