/*
 * Multiplies colour by alpha and leaves alpha as it is.
 */
#include <nimbrel/nodes/NBPremultiply.h>

#include "NBPixelLoop.h"

int NBPremultiply::RenderTile(NBTile* tile)
{
    nbpixel::map1(tile, [](NBVec4f p) { return NBVec4f{p.x * p.w, p.y * p.w, p.z * p.w, p.w}; });
    return 0;
}
