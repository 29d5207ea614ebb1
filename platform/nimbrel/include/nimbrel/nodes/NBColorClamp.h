#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 with its every channel clamped to [0, 1] and colour to at most alpha.
class NB_EXPORT NBColorClamp : public NBNode {
public:
    NBColorClamp() : NBNode(1, 0) { OrFlags(kNBFlagPointwise); }
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBColorClamp"; }
};
