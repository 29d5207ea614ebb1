/*
 * Multiplies each pixel by a 4x4 matrix held in four parameters, initially the identity.
 */
#include <nimbrel/nodes/NBColorMatrix.h>

#include "NBPixelLoop.h"

NBColorMatrix::NBColorMatrix() : NBNode(1, 4)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, 1, 0, 0, 0);
    InitParameter(1, 0, 1, 0, 0);
    InitParameter(2, 0, 0, 1, 0);
    InitParameter(3, 0, 0, 0, 1);
}

int NBColorMatrix::RenderTile(NBTile* tile)
{
    const NBVec4f c0 = Param(0), c1 = Param(1), c2 = Param(2), c3 = Param(3);
    nbpixel::map1(tile, [&](NBVec4f p) {
        // The parameters are columns, not rows: c0 is what p.x adds to each output channel, and c3
        // acts as an offset scaled by alpha.
        return NBVec4f{p.x * c0.x + p.y * c1.x + p.z * c2.x + p.w * c3.x,
                       p.x * c0.y + p.y * c1.y + p.z * c2.y + p.w * c3.y,
                       p.x * c0.z + p.y * c1.z + p.z * c2.z + p.w * c3.z,
                       p.x * c0.w + p.y * c1.w + p.z * c2.w + p.w * c3.w};
    });
    return 0;
}
