/*
 * Blurs input 0 by a level that may be fractional. Whole levels stand for fixed radii that double
 * from step to step, and a level in between mixes the blurs of its two neighbours.
 */
#include <nimbrel/nodes/NBBlurGroup.h>

#include "NBGaussian.h"

#include <algorithm>
#include <cmath>
#include <vector>

float NBBlurGroup::LevelRadius(int level)
{
    level = std::clamp(level, 0, kLevels - 1);
    // Levels 1, 2 and 3 give radii 2, 4 and 8.
    return level == 0 ? 0.0f : std::ldexp(1.0f, level);
}

NBBlurGroup::NBBlurGroup() : NBNode(1, 1) {}

float NBBlurGroup::GetLevel() const
{
    const float l = Param(0).x;
    // NaN has to be caught here, as clamp would let it through to the integer conversions.
    return std::isfinite(l) ? std::clamp(l, 0.0f, static_cast<float>(kLevels - 1)) : 0.0f;
}

int NBBlurGroup::GetReach() const
{
    // Rounded up so that the wider of the two blurs fits: level 2.3 mixes radii 4 and 8 and needs
    // the reach of 8.
    return nbgauss::reach(LevelRadius(static_cast<int>(std::ceil(GetLevel()))));
}

NBRect NBBlurGroup::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input != 0)
        return NBRectNull();
    const int g = GetReach();
    return NBRectGrow(rect, NBRect{-g, -g, g, g});
}

NBRect NBBlurGroup::GetROI(NBRenderer* renderer, int input, NBRect rect) { return GetDOD(renderer, input, rect); }

int NBBlurGroup::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    const float level = GetLevel();
    const int lo = static_cast<int>(std::floor(level));
    const float f = level - static_cast<float>(lo);
    nbgauss::blur(*tile, 0, LevelRadius(lo), LevelRadius(lo), tile->output, tile->outputStride);
    // The highest level always leaves here, so lo + 1 stays a real level.
    if (f == 0.0f)
        return 0;
    const int w = r.x1 - r.x0;
    const int h = r.y1 - r.y0;
    std::vector<NBVec4f> hi(static_cast<std::size_t>(w) * h);
    nbgauss::blur(*tile, 0, LevelRadius(lo + 1), LevelRadius(lo + 1), hi.data(), w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The output has its own stride, whereas hi is packed at w pixels per row.
            NBVec4f& o = tile->output[static_cast<long>(y) * tile->outputStride + x];
            const NBVec4f& b = hi[static_cast<std::size_t>(y) * w + x];
            o = NBVec4f{o.x + (b.x - o.x) * f, o.y + (b.y - o.y) * f, o.z + (b.z - o.z) * f, o.w + (b.w - o.w) * f};
        }
    return 0;
}
