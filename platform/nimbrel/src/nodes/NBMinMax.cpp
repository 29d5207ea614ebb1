/*
 * Takes the per-channel minimum or maximum over a box around each pixel, with nbgauss::minMax
 * doing the filtering and the same clamped reaches sizing the regions.
 */
#include <nimbrel/nodes/NBMinMax.h>

#include "NBGaussian.h"

#include <algorithm>
#include <cmath>

NBMinMax::NBMinMax() : NBNode(1, 2) { InitParameter(0, 1, 0, 0, 0); }

// Rounds to the nearest whole pixel, halves away from zero: 2.5 becomes 3, and negatives become 0.
int NBMinMax::GetReachX() const { return std::clamp(static_cast<int>(std::lround(Param(1).x)), 0, 4096); }
int NBMinMax::GetReachY() const { return std::clamp(static_cast<int>(std::lround(Param(1).y)), 0, 4096); }

NBRect NBMinMax::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    // A maximum spreads the image; a minimum only shrinks it.
    return IsMax() ? NBRectGrow(rect, NBRect{-GetReachX(), -GetReachY(), GetReachX(), GetReachY()}) : rect;
}

NBRect NBMinMax::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    // Both modes read neighbours on every side, so even a minimum needs the grown area.
    return NBRectGrow(rect, NBRect{-GetReachX(), -GetReachY(), GetReachX(), GetReachY()});
}

int NBMinMax::RenderTile(NBTile* tile)
{
    if (tile->rect.y0 >= tile->rect.y1 || tile->rect.x0 >= tile->rect.x1)
        return 0;
    nbgauss::minMax(*tile, 0, GetReachX(), GetReachY(), IsMax(), tile->output, tile->outputStride);
    return 0;
}
