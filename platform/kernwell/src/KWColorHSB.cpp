/*
 * Converts between RGB and hue, saturation and brightness, with hue counted in turns, so 0 and 1
 * are both red. The two functions undo each other up to rounding, except that greys lose their hue
 * and black its saturation too.
 */
#include <kernwell/KWColorHSB.h>

#include <algorithm>
#include <cmath>

void KWHSBToRGB(float hue, float saturation, float brightness, float& red, float& green, float& blue)
{
    const double h = static_cast<double>(hue);
    const double s = static_cast<double>(saturation);
    const double v = static_cast<double>(brightness);
    // Wraps any hue into one turn: 1.25 becomes 0.25 and -0.25 becomes 0.75. An infinite or NaN
    // hue ends as 0.
    double turns = h - std::floor(h);
    if (!std::isfinite(turns))
        turns = 0.0;
    const double sector = turns * 6.0;
    int i = static_cast<int>(std::floor(sector));
    // Taken before i wraps, or sector 6 would give f = 6. Hue 0.25 at full saturation and
    // brightness has sector 1.5, i = 1 and f = 0.5, giving (0.5, 1, 0).
    const double f = sector - i;
    i %= 6; // turns just below 1 may round up to sector 6
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    double r, g, b;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    red = static_cast<float>(r);
    green = static_cast<float>(g);
    blue = static_cast<float>(b);
}

void KWRGBToHSB(float red, float green, float blue, float& hue, float& saturation, float& brightness)
{
    const double r = red, g = green, b = blue;
    const double largest = std::max({r, g, b});
    const double smallest = std::min({r, g, b});
    const double range = largest - smallest;
    brightness = static_cast<float>(largest);
    saturation = largest != 0.0 ? static_cast<float>(range / largest) : 0.0f;
    if (!(range > 0.0)) {
        hue = 0.0f;
        return;
    }
    double h;
    if (largest == r)
        h = (g - b) / range;
    else if (largest == g)
        h = 2.0 + (b - r) / range;
    else
        h = 4.0 + (r - g) / range;
    h /= 6.0;
    if (h < 0.0)
        h += 1.0;
    // A hue just below 1 can round up to 1 as a float, so it wraps to 0.
    float result = static_cast<float>(h);
    if (result >= 1.0f)
        result = 0.0f;
    hue = result;
}
