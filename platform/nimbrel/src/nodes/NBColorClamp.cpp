/*
 * Limits alpha to 0..1 and then each colour to 0..alpha, as premultiplied colour requires.
 */
#include <nimbrel/nodes/NBColorClamp.h>

#include "NBPixelLoop.h"

#include <algorithm>

int NBColorClamp::RenderTile(NBTile* tile)
{
    nbpixel::map1(tile, [](NBVec4f p) {
        const float a = std::clamp(p.w, 0.0f, 1.0f);
        return NBVec4f{std::clamp(p.x, 0.0f, a), std::clamp(p.y, 0.0f, a), std::clamp(p.z, 0.0f, a), a};
    });
    return 0;
}
