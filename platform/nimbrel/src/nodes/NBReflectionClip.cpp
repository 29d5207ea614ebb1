/*
 * Fades input 0 over the plane: FadeAt divides two linear functions of the position, clamps the
 * ratio to 0..1 and raises it to a power, and RenderTile scales all four channels by it at the
 * pixel centre.
 */
#include <nimbrel/nodes/NBReflectionClip.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBReflectionClip::NBReflectionClip() : NBNode(1, 3)
{
    OrFlags(kNBFlagPointwise);
    // Denominator 1 and exponent 1 make the fade a plain linear ramp.
    InitParameter(1, 0, 0, 0, 1);
    InitParameter(2, 1, 0, 0, 0);
}

NBRect NBReflectionClip::GetDOD(NBRenderer*, int input, NBRect rect) { return input == 0 ? rect : NBRectNull(); }

float NBReflectionClip::FadeAt(double x, double y) const
{
    const NBVec4f a = Param(0), b = Param(1);
    const double den = b.x * x + b.y * y + b.w;
    const double t = den != 0.0 ? (a.x * x + a.y * y + a.w) / den : 0.0;
    const double f = std::clamp(t, 0.0, 1.0);
    return static_cast<float>(std::pow(f, static_cast<double>(Param(2).x)));
}

int NBReflectionClip::RenderTile(NBTile* tile)
{
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        const NBVec4f p = nbpixel::same(tile, 0, x, y);
        const float k = FadeAt(x + 0.5, y + 0.5);
        out = NBVec4f{p.x * k, p.y * k, p.z * k, p.w * k};
    });
    return 0;
}
