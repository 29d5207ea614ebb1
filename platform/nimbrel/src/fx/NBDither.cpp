/*
 * Adds an ordered 4x4 pattern, within half an 8-bit step either way, to premultiplied colour and
 * leaves alpha as it was.
 */
#include <nimbrel/fx/NBDither.h>

#include "nodes/NBPixelLoop.h"

#include <algorithm>

NBDither::NBDither() : NBNode(1, 0) { OrFlags(kNBFlagPointwise); }

float NBDither::Offset(int x, int y)
{
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (static_cast<float>(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f;
}

int NBDither::RenderTile(NBTile* tile)
{
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const NBVec4f p = nbpixel::same(tile, 0, x, y);
        if (p.w <= 0.0f) {
            out = p;
            return;
        }
        const float d = Offset(x, y) / 255.0f;
        // Holding colour between 0 and alpha keeps the pixel validly premultiplied after the
        // offset.
        out = NBVec4f{std::clamp(p.x + d, 0.0f, p.w), std::clamp(p.y + d, 0.0f, p.w), std::clamp(p.z + d, 0.0f, p.w), p.w};
    });
    return 0;
}
