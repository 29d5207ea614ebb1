/*
 * Passes interface colours to GL and builds them from loose components. Nothing is kept between
 * calls; the one real conversion goes through the colour cache's sRGB space and narrows the
 * components to float on the way.
 */
#include <Talvex/UI/QVColorConversion.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <rasterine/GL.h>

#include <algorithm>
#include <cmath>

void SetGLColorFromNSColor(const ui::Color& color)
{
    Rasterine::GL gl;
    const bool finite = std::isfinite(color.red) && std::isfinite(color.green) && std::isfinite(color.blue) &&
                        std::isfinite(color.alpha);
    // One NaN or infinite component discards the whole colour, its alpha included.
    if (!finite) {
        gl.color4f(0, 0, 0, 0);
        return;
    }
    // The GL layer's colour call takes single precision; interface colours
    // are 8-bit at most in what they show.
    gl.color4f(static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
               static_cast<float>(color.alpha));
}

ui::Color MultiplyByExternalAlpha(const ui::Color& color, double factor)
{
    ui::Color c = color;
    // The product is not clamped here: alpha 0.8 with factor 2 gives 1.6.
    c.alpha = color.alpha * factor;
    return c;
}

ui::Color getNSColorInSRGBSpace(double red, double green, double blue, double alpha)
{
    return ui::Color::rgb(red, green, blue, alpha);
}

std::optional<ui::Color> getNSColorInColorSpace(double red, double green, double blue, double alpha,
                                                const KWColorSpaceHandle& space)
{
    if (space.getModel() != KWColorSpaceHandle::kModelRGB)
        return std::nullopt;
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    // Returning early keeps the caller's doubles free of the float round trip and of the clamping
    // below.
    if (KWColorSpaceHandle::isSameColorSpace(space, srgb))
        return ui::Color::rgb(red, green, blue, alpha);
    float r = 0, g = 0, b = 0, a = 0;
    KWColor(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), static_cast<float>(alpha),
            space)
        .getRGBA(srgb, r, g, b, a);
    // Interface colours are plain sRGB: what lies outside its gamut is
    // clamped into it.
    const auto unit = [](float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); };
    // The caller's alpha is used, neither clamped nor taken from the converted a.
    return ui::Color::rgb(unit(r), unit(g), unit(b), alpha);
}
