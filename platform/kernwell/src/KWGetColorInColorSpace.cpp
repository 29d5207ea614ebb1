/*
 * Converts 8-bit RGB between color spaces by way of KWColor floats, then rounds and clamps back to
 * bytes.
 */
#include <kernwell/KWGetColorInColorSpace.h>

#include <kernwell/KWColor.h>

#include <cmath>

unsigned char KWColorComponentToUInt8(float component)
{
    const float scaled = component * 255.0f;
    double value = static_cast<double>(scaled);
    value += 0.5;
    // Tips a product just under a half upward: 0.49999997 becomes 1, not 0. A component of 0.5
    // scales to 127.5 and ends as 128.
    value += 0.0000001;
    value = std::floor(value);
    // Clamp while still in floating point: converting NaN or a value far
    // outside the int range to an integer would be undefined.
    if (!(value >= 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(value));
}

template <>
void KWGetColorInColorSpace<unsigned char, unsigned char>(const KWColorSpaceHandle& from,
    unsigned char red, unsigned char green, unsigned char blue, const KWColorSpaceHandle& to,
    unsigned char* outRed, unsigned char* outGreen, unsigned char* outBlue)
{
    // Equal spaces skip the float round trip, so the bytes come back exactly as given.
    if (KWColorSpaceHandle::isSameColorSpace(from, to)) {
        *outRed = red;
        *outGreen = green;
        *outBlue = blue;
        return;
    }
    const KWColor color(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
        static_cast<float>(blue) / 255.0f, from);
    float r = 0.0f, g = 0.0f, b = 0.0f;
    color.getRGB(to, r, g, b);
    *outRed = KWColorComponentToUInt8(r);
    *outGreen = KWColorComponentToUInt8(g);
    *outBlue = KWColorComponentToUInt8(b);
}
