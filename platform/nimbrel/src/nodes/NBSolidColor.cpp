/*
 * Fills its rectangle with the colour in Param(0) and reads no input.
 */
#include <nimbrel/nodes/NBSolidColor.h>

#include "NBPixelLoop.h"

NBSolidColor::NBSolidColor() : NBNode(0, 1) { OrFlags(kNBFlagPointwise); }

NBSolidColor::NBSolidColor(float r, float g, float b, float a) : NBNode(0, 1) { OrFlags(kNBFlagPointwise); InitParameter(0, r, g, b, a); }

int NBSolidColor::RenderTile(NBTile* tile)
{
    const NBVec4f c = Param(0);
    nbpixel::forEach(tile, [&](int, int, NBVec4f& out) { out = c; });
    return 0;
}

NBRect NBSolidColor::GetDOD(NBRenderer*, int input, NBRect)
{
    if (input != 0)
        return NBRectNull();
    const NBVec4f c = Param(0);
    // Four zero channels cover nothing, so the domain is empty; black with alpha 1 still covers
    // the infinite plane.
    return c.x == 0 && c.y == 0 && c.z == 0 && c.w == 0 ? NBRectNull() : NBRectInfinite();
}

NBRect NBSolidColor::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }
