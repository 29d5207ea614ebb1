#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 with its colour divided by alpha (0 where alpha is 0).
class NB_EXPORT NBUnpremultiply : public NBNode {
public:
    NBUnpremultiply() : NBNode(1, 0) { OrFlags(kNBFlagPointwise); }
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBUnpremultiply"; }
};
