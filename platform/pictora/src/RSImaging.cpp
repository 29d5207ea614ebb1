/*
 * Grows a rectangle equally on all sides, copying the input first so early returns leave it
 * unchanged.
 */
#include <pictora/RSImaging.h>

#include <cmath>

void RSImaging::gaussianBlurRect(double radius, bool, const KWRect<double>& in, KWRect<double>& out)
{
    out = in;
    // Written negated so that a NaN radius also returns here.
    if (!(radius > 0.0) || in.isEmpty())
        return;
    // Radius 5 gives ceil(7.5) = 8, adding 16 to each dimension.
    const double grow = std::ceil(3.0 * (radius / 2.0));
    out = KWRect<double>(in.x - grow, in.y - grow, in.width + 2.0 * grow, in.height + 2.0 * grow);
}

void RSImaging::outlineRect(double width, const KWRect<double>& in, KWRect<double>& out)
{
    out = in;
    if (!(width > 0.0) || in.isEmpty())
        return;
    out = KWRect<double>(in.x - width, in.y - width, in.width + 2.0 * width, in.height + 2.0 * width);
}
