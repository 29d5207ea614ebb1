/*
 * Holds four float components together with the colour space they are expressed in, and converts
 * between that pair and KWColor. Assigning a KWColor reads it in the stored space, toColor() hands
 * components and space back, and over() composites two such colours, converting the background
 * first when its space differs.
 */
#include <kernwell/KWWorkingColor.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWException.h>

KWWorkingColor::KWWorkingColor() = default;

// The space is initialized before the body runs because the assignment converts into _space.
KWWorkingColor::KWWorkingColor(const KWColor& color, const KWColorSpaceHandle& workingSpace) : _space(workingSpace)
{
    *this = color;
}

KWWorkingColor::KWWorkingColor(const KWWorkingColorVector& rgba, const KWColorSpaceHandle& workingSpace)
    : _rgba(rgba), _space(workingSpace)
{
}

KWWorkingColor::KWWorkingColor(float red, float green, float blue, float alpha, const KWColorSpaceHandle& workingSpace)
    : _rgba(red, green, blue, alpha), _space(workingSpace)
{
}

KWWorkingColor KWWorkingColor::WHITE(const KWColorSpaceHandle& workingSpace)
{
    return KWWorkingColor(1.0f, 1.0f, 1.0f, 1.0f, workingSpace);
}

// Replaces the components only; the object keeps its own space.
KWWorkingColor& KWWorkingColor::operator=(const KWColor& color)
{
    float r, g, b, a;
    color.getRGBA(_space, r, g, b, a);
    _rgba = KWWorkingColorVector(r, g, b, a);
    return *this;
}

void KWWorkingColor::getRGBA(float& red, float& green, float& blue, float& alpha) const
{
    red = _rgba[0], green = _rgba[1], blue = _rgba[2], alpha = _rgba[3];
}

void KWWorkingColor::getRGB(float& red, float& green, float& blue) const
{
    red = _rgba[0], green = _rgba[1], blue = _rgba[2];
}

void KWWorkingColor::setRGBA(float red, float green, float blue, float alpha)
{
    _rgba = KWWorkingColorVector(red, green, blue, alpha);
}

KWColor KWWorkingColor::toColor() const
{
    return KWColor(_rgba[0], _rgba[1], _rgba[2], _rgba[3], _space);
}

KWWorkingColor KWWorkingColor::over(const KWWorkingColor& background) const
{
    KWWorkingColorVector below = background._rgba;
    if (!KWColorSpaceHandle::isSameColorSpace(_space, background._space)) {
        float r, g, b, a;
        background.toColor().getRGBA(_space, r, g, b, a);
        below = KWWorkingColorVector(r, g, b, a);
    }
    // The components are not premultiplied: each is weighted by its alpha and divided by the
    // combined alpha. Red 1 at alpha 0.5 over opaque red 0 gives behind 0.5, alpha 1 and red 0.5.
    const double a = _rgba[3];
    const double b = below[3];
    const double behind = b * (1.0 - a);
    const double alpha = a + behind;
    // A combined alpha of 0 would divide by zero below; the negated test also catches NaN.
    if (!(alpha > 0.0))
        return KWWorkingColor(0.0f, 0.0f, 0.0f, 0.0f, _space);
    KWWorkingColor result;
    result._space = _space;
    for (int i = 0; i < 3; ++i)
        result._rgba[i] = static_cast<float>((_rgba[i] * a + below[i] * behind) / alpha);
    result._rgba[3] = static_cast<float>(alpha);
    return result;
}

bool KWWorkingColor::operator==(const KWWorkingColor& other) const
{
    return _rgba == other._rgba && KWColorSpaceHandle::isSameColorSpace(_space, other._space);
}
