/*
 * Copies one channel of the input, alpha by default, into all four channels of the output.
 */
#include <nimbrel/nodes/NBChannelDuplicate.h>

#include "NBPixelLoop.h"

#include <algorithm>

NBChannelDuplicate::NBChannelDuplicate() : NBChannelDuplicate(3) {}

NBChannelDuplicate::NBChannelDuplicate(int channel) : NBNode(1, 1)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, static_cast<float>(channel), 0, 0, 0);
}

// Fractions are cut off and out-of-range numbers clamped: 1.9 picks y, 7 picks w.
int NBChannelDuplicate::GetChannel() const { return std::clamp(static_cast<int>(Param(0).x), 0, 3); }

int NBChannelDuplicate::RenderTile(NBTile* tile)
{
    const int c = GetChannel();
    nbpixel::map1(tile, [c](NBVec4f p) {
        const float v = c == 0 ? p.x : c == 1 ? p.y : c == 2 ? p.z : p.w;
        return NBVec4f{v, v, v, v};
    });
    return 0;
}
