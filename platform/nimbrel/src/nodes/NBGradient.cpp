/*
 * Fills a tile with a linear or radial gradient, either as plain grey or looked up in the first
 * row of input 0. RenderTile asks ParameterAt for a position at each pixel centre, clamps it to
 * 0..1 and uses it to blend two neighbouring table pixels. GetROI requests just the one table row
 * that RenderTile reads, so the two must agree.
 */
#include <nimbrel/nodes/NBGradient.h>

#include <nimbrel/core/NBRenderer.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBGradient::NBGradient(int mode) : NBNode(1, 6), _mode(mode == 1 ? 1 : 0)
{
    InitParameter(0, 1, 0, 0, 0);
    InitParameter(2, 1, 0, 0, 0);
    InitParameter(3, 1, 0, 0, 0);
    InitParameter(4, 0, 1, 0, 0);
    InitParameter(5, 0, 0, 0, 1);
}

void NBGradient::SetMode(int mode)
{
    _mode = mode == 1 ? 1 : 0;
    ClearBits();
}

NBRect NBGradient::GetDOD(NBRenderer*, int input, NBRect)
{
    return input == 0 ? NBRectInfinite() : NBRectNull();
}

NBRect NBGradient::GetROI(NBRenderer* renderer, int input, NBRect)
{
    if (input != 0 || !GetInput(0) || !renderer)
        return NBRectNull();
    const NBRect lut = renderer->GetDOD(GetInput(0));
    return NBRectIsNull(lut) ? NBRectNull() : NBRect{lut.x0, lut.y0, lut.x1, lut.y0 + 1};
}

float NBGradient::ParameterAt(double x, double y) const
{
    const NBVec4f r3 = Param(3), r4 = Param(4), r5 = Param(5);
    // Parameters 3 to 5 are the rows of a projective matrix; the constructor's defaults make it
    // the identity.
    const double w = r5.x * x + r5.y * y + r5.w;
    const double qx = (r3.x * x + r3.y * y + r3.w) / w;
    const double qy = (r4.x * x + r4.y * y + r4.w) / w;
    const NBVec4f s = Param(1);
    const NBVec4f e = Param(2);
    if (_mode == 0) {
        const double dx = e.x - s.x;
        const double dy = e.y - s.y;
        const double dd = dx * dx + dy * dy;
        // Projects onto the start-to-end line: from (0,0) to (10,0), x = 2.5 gives 25 / 100 =
        // 0.25. Coincident points give 0.
        return dd > 0.0 ? static_cast<float>(((qx - s.x) * dx + (qy - s.y) * dy) / dd) : 0.0f;
    }
    // Only x is scaled, before the centre is subtracted, so the centre's x is in scaled units.
    const double vx = Param(0).x * qx - s.x;
    const double vy = qy - s.y;
    return e.x > 0.0f ? static_cast<float>(std::sqrt(vx * vx + vy * vy) / e.x) : 1.0f;
}

int NBGradient::RenderTile(NBTile* tile)
{
    const bool lut = tile->numInputs > 0 && tile->input[0] && !NBRectIsNull(tile->inputRect[0]);
    const NBRect lr = lut ? tile->inputRect[0] : NBRectNull();
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        float t = ParameterAt(x + 0.5, y + 0.5);
        // A zero divisor w can yield NaN or infinity, which becomes 0 before the index arithmetic.
        t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
        if (!lut) {
            out = NBVec4f{t, t, t, t};
            return;
        }
        // The half shift puts table samples at pixel centres: four pixels from 0 with t = 0.5 give
        // u = 1.5, an even mix of pixels 1 and 2.
        const double u = lr.x0 + t * static_cast<double>(lr.x1 - lr.x0) - 0.5;
        const int i = std::clamp(static_cast<int>(std::floor(u)), lr.x0, lr.x1 - 1);
        const int j = std::min(i + 1, lr.x1 - 1);
        const float f = static_cast<float>(std::clamp(u - std::floor(u), 0.0, 1.0));
        const NBVec4f a = tile->InputPixel(0, i, lr.y0);
        const NBVec4f b = tile->InputPixel(0, u < lr.x0 ? i : j, lr.y0);
        const float k = u < lr.x0 ? 0.0f : f;
        out = NBVec4f{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k, a.w + (b.w - a.w) * k};
    });
    return 0;
}
