/*
 * Raises unpremultiplied colour and alpha to per-channel exponents from parameter 0, then
 * premultiplies colour by the new alpha; exponents of 1 pass pixels through.
 */
#include <nimbrel/nodes/NBGamma.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBGamma::NBGamma() : NBNode(1, 1) { OrFlags(kNBFlagPointwise); InitParameter(0, 1, 1, 1, 1); }

int NBGamma::RenderTile(NBTile* tile)
{
    const NBVec4f g = Param(0);
    const bool pass = g.x == 1.0f && g.y == 1.0f && g.z == 1.0f && g.w == 1.0f;
    nbpixel::map1(tile, [&](NBVec4f p) {
        if (pass)
            return p;
        const float a = std::pow(std::max(p.w, 0.0f), g.w);
        if (p.w <= 0.0f)
            return NBVec4f{0, 0, 0, 0};
        // With colour 0.25, alpha 0.5 and exponents 2 and 1, 0.25 / 0.5 = 0.5, squared is 0.25,
        // times 0.5 gives 0.125.
        const float k = 1.0f / p.w;
        auto f = [&](float c, float e) { return std::pow(std::max(c * k, 0.0f), e) * a; };
        return NBVec4f{f(p.x, g.x), f(p.y, g.y), f(p.z, g.z), a};
    });
    return 0;
}
