/*
 * Divides colour by alpha; a pixel with zero alpha becomes all zeros instead of being divided.
 */
#include <nimbrel/nodes/NBUnpremultiply.h>

#include "NBPixelLoop.h"

int NBUnpremultiply::RenderTile(NBTile* tile)
{
    nbpixel::map1(tile, [](NBVec4f p) {
        if (p.w == 0.0f)
            return NBVec4f{0.0f, 0.0f, 0.0f, 0.0f};
        const float k = 1.0f / p.w;
        return NBVec4f{p.x * k, p.y * k, p.z * k, p.w};
    });
    return 0;
}
