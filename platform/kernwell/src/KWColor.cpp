/*
 * Holds a colour together with the space its numbers belong to, and converts on reading. Storing
 * never converts: setRGBA() replaces the numbers and keeps the space.
 */
#include <kernwell/KWColor.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include "KWColorSpaceHandleImpl.h"

KWColor::KWColor() = default;

KWColor::KWColor(float red, float green, float blue, const KWColorSpaceHandle& space)
    : KWColor(red, green, blue, 1.0f, space)
{
}

KWColor::KWColor(float red, float green, float blue, float alpha, const KWColorSpaceHandle& space)
    : _red(red), _green(green), _blue(blue), _alpha(alpha), _space(space)
{
}

KWColor KWColor::WHITE()
{
    return KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceCache::sRGB());
}

void KWColor::getRGB(const KWColorSpaceHandle& space, float& red, float& green, float& blue) const
{
    // Both spaces are needed; the throw comes before any output is written.
    if (_space.isNull() || space.isNull())
        throw_KWNullPointerException(false);
    if (KWColorSpaceHandle::isSameColorSpace(_space, space)) {
        // In a grey space only red carries the value, so it is copied to all three outputs.
        if (space.getModel() == KWColorSpaceHandle::kModelGray)
            red = green = blue = _red;
        else
            red = _red, green = _green, blue = _blue;
        return;
    }
    const float in[3] = {_red, _green, _blue};
    float out[3] = {0.0f, 0.0f, 0.0f};
    _space.getImpl()->convert(in, out, *space.getImpl());
    // The converted grey is taken from the first slot and spread, so callers get a full triple.
    if (space.getModel() == KWColorSpaceHandle::kModelGray)
        out[1] = out[2] = out[0];
    red = out[0], green = out[1], blue = out[2];
}

void KWColor::getRGBA(const KWColorSpaceHandle& space, float& red, float& green, float& blue, float& alpha) const
{
    getRGB(space, red, green, blue);
    // Alpha takes no part in the conversion and passes through as stored.
    alpha = _alpha;
}

void KWColor::setRGBA(float red, float green, float blue, float alpha)
{
    _red = red, _green = green, _blue = blue, _alpha = alpha;
}
