/*
 * Recolours a picture by looking up each pixel's brightness in the first row of a second input.
 * GetROI asks for just that row, and RenderTile takes its extent from the tile's input rectangle.
 * Without a gradient the result is grey.
 */
#include <nimbrel/fx/NBGradientMap.h>

#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBBlendOperators.h>

#include "nodes/NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBGradientMap::NBGradientMap() : NBNode(2, 0) {}

NBRect NBGradientMap::GetDOD(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

NBRect NBGradientMap::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input == 0)
        return rect;
    if (input != 1 || !GetInput(1) || !renderer)
        return NBRectNull();
    const NBRect row = renderer->GetDOD(GetInput(1));
    return NBRectIsNull(row) ? NBRectNull() : NBRect{row.x0, row.y0, row.x1, row.y0 + 1};
}

int NBGradientMap::RenderTile(NBTile* tile)
{
    const bool hasRow = tile->numInputs > 1 && tile->input[1] && !NBRectIsNull(tile->inputRect[1]);
    const NBRect lr = hasRow ? tile->inputRect[1] : NBRectNull();
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const NBVec4f p = nbpixel::same(tile, 0, x, y);
        if (p.w <= 0.0f) {
            out = NBVec4f{};
            return;
        }
        // Luma of premultiplied colour divided by alpha is the brightness of the straight colour;
        // the test above rules out division by zero.
        const float t = std::clamp(NBLuma(p) / p.w, 0.0f, 1.0f);
        NBVec4f c{t, t, t, 1.0f};
        if (hasRow) {
            // For a row from 0 to 256, t = 0.5 gives u = 127.5, an even blend of texels 127 and
            // 128. At t = 0, u is -0.5 and f is forced to 0, giving texel 0 alone.
            const double u = lr.x0 + t * static_cast<double>(lr.x1 - lr.x0) - 0.5;
            const int i = std::clamp(static_cast<int>(std::floor(u)), lr.x0, lr.x1 - 1);
            const int j = std::min(i + 1, lr.x1 - 1);
            const float f = u < lr.x0 ? 0.0f : static_cast<float>(std::clamp(u - std::floor(u), 0.0, 1.0));
            const NBVec4f a = tile->InputPixel(1, i, lr.y0);
            const NBVec4f b = tile->InputPixel(1, j, lr.y0);
            c = NBVec4f{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
        }
        // The gradient colour is scaled by the pixel's alpha, so the picture's shape survives.
        out = NBVec4f{c.x * p.w, c.y * p.w, c.z * p.w, c.w * p.w};
    });
    return 0;
}
