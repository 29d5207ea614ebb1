/*
 * Blurs input 0 through nbgauss::blur with separate horizontal and vertical radii. The reach
 * computed from each radius is the margin by which the domain and the read region grow.
 */
#include <nimbrel/nodes/NBBlur.h>

#include "NBGaussian.h"

NBBlur::NBBlur() : NBNode(1, 1) { OrFlags(kNBFlagCheckedReads); }

NBBlur::NBBlur(float rx, float ry) : NBNode(1, 1)
{
    OrFlags(kNBFlagCheckedReads);
    InitParameter(0, rx, ry, 0, 0);
}

int NBBlur::GetReachX() const { return nbgauss::reach(GetRadiusX()); }
int NBBlur::GetReachY() const { return nbgauss::reach(GetRadiusY()); }

NBRect NBBlur::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    return NBRectGrow(rect, NBRect{-GetReachX(), -GetReachY(), GetReachX(), GetReachY()});
}

NBRect NBBlur::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    // The margins are equal on opposite sides, so an output area needs the same growth on its
    // input as an input area causes in the output.
    return GetDOD(renderer, input, rect);
}

int NBBlur::RenderTile(NBTile* tile)
{
    if (tile->rect.y0 >= tile->rect.y1 || tile->rect.x0 >= tile->rect.x1)
        return 0;
    nbgauss::blur(*tile, 0, GetRadiusX(), GetRadiusY(), tile->output, tile->outputStride);
    return 0;
}
