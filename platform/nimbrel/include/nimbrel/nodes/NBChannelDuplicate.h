#pragma once

#include <nimbrel/core/NBNode.h>

/// One channel of input 0 in all four: parameter 0 = (channel, 0, 0, 0),
/// channel 0 red, 1 green, 2 blue, 3 alpha (the default).
class NB_EXPORT NBChannelDuplicate : public NBNode {
public:
    NBChannelDuplicate();
    explicit NBChannelDuplicate(int channel);
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBChannelDuplicate"; }
    int GetChannel() const;
};
