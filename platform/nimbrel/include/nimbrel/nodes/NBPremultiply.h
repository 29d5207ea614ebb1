#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 with its colour multiplied by alpha.
class NB_EXPORT NBPremultiply : public NBNode {
public:
    NBPremultiply() : NBNode(1, 0) { OrFlags(kNBFlagPointwise); }
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBPremultiply"; }
};
